#pragma once

#include "joboutcome.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class Connection;
struct PreparedReport;
class PrintList;
class Query;
class ReportObject;

// What a label run did with the ticked rows of the print list (bqdy ids, newest first): the
// rows whose labels the printer's queue took (straight, or from the preview), and those
// whose labels it did not, each with the reason. Nothing in either: no row was ticked.
struct LabelRun {
    struct NotPrinted {
        qint64 id;
        QString reason;
        QString goods;   // its code and name, for the operator
    };
    // A printed row the operator should look at: its label shows its code as text, since no
    // barcode carries it.
    struct Note {
        qint64 id;
        QString goods;
        QString text;
    };
    QList<qint64> printed;
    QList<NotPrinted> notPrinted;
    QList<Note> notes;

    bool nothingTicked() const { return printed.isEmpty() && notPrinted.isEmpty(); }
    // What the operator is told after the run: the rows that could not print and why (for
    // what they hold, or the queue refused them), and the printed rows with notes. Rows the
    // operator chose not to print (a preview closed, a run cancelled) and those the engine
    // has told of itself (no printer) are not listed. Empty when there is nothing to tell.
    QString message() const;
    static QString previewClosed() { return QStringLiteral("预览关闭时没有打印"); }
    static QString notSent() { return QStringLiteral("没有送到打印机"); }
    static QString cancelled() { return QStringLiteral("打印已取消"); }
};

// The print list through the label templates: the ticked rows through a label template,
// one report run per row, newest first, each with the row's copies, after which the rows
// printed are no longer ticked; a template of sheets of labels takes them all in one run
// instead, so that the labels fill the sheets (one job, one preview). Or the whole list on
// A4 in one run, straight to the printer or into the preview; and a template opened in the
// designer over the newest row. No window is needed to run it.
class LabelOutput {
public:
    LabelOutput(Connection &cnn, Query &bqqry, Query &dyqry, PrintList &printList, ReportObject &bqprn);
    ~LabelOutput();

    // `templatePath`: the program's folder followed by the file name. `directPrint` is
    // asked anew for every row (the 直接打印 tick) until it says yes: the rows from there on
    // go to the printer together, off the window's thread. Previews show which row of the
    // run they are, and the operator may cancel the rest of them. A run never stops on one
    // row: a row of no copies, or of a 份数 that is no whole number, has no label, and such a
    // row, a row whose preview was closed without printing, one whose job the printer's
    // queue did not take and one the operator cancelled stay ticked for the next run, the
    // others printing. The price and copies of every goods printed are remembered as its
    // last label's (调价标签). A sheet's labels begin where the last run on the template
    // ended. A template that is not there prints nothing and fails with a ReportError naming
    // it; a database that will not take the run once the labels are printed fails with an
    // error naming the rows printed.
    LabelRun printSelectedLabels(const QString &templatePath, const std::function<bool()> &directPrint);

    // Every row of the list, newest first, in one run of the list template, with the copies
    // the template stores. The ticks stay as they are. A template that is not there fails
    // as for the labels, and so does a job the printer's queue refuses.
    void printListA4(const QString &templatePath, bool directPrint);

    // The newest row of the list into dyqry (no row when the list is empty): the sample the
    // designer shows.
    void loadSampleRow();
    // Loads the template and opens the designer on it; returns when it is closed. Only what
    // the designer saved reaches a later run, which loads the file again.
    void designTemplate(const QString &templatePath);

private:
    void commitGridEdit();
    void loadTemplate(const QString &templatePath);
    JobOutcome printDirectly();                // the report prepared anew, one job
    // The selection in m_sqry, a run a row, or as one run.
    void printRowByRow(const std::function<bool()> &directPrint, LabelRun &done);
    void printOnSheets(bool directPrint, LabelRun &done);
    // The rows whose labels show their codes as text, by id.
    static void noteBarcodesAsText(const PreparedReport &prepared, QHash<qint64, LabelRun::Note> &notes);
    static void keepNotesOfPrinted(const QHash<qint64, LabelRun::Note> &notes, LabelRun &done);
    QString printedButNotNoted(const QList<qint64> &printed, const QString &why);
    Connection &m_cnn;
    Query &m_bqqry;
    Query &m_dyqry;
    PrintList &m_printList;
    ReportObject &m_bqprn;
    std::unique_ptr<Query> m_sqry;
};

