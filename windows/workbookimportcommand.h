#pragma once

#include "importoutcome.h"
#include "workbookconnection.h"

#include <QString>
#include <functional>
#include <memory>

class Connection;
class ImportTarget;
class QProgressBar;
class QWidget;
struct WorkbookImportKind;

// 调价标签 as an import's closing message offers it.
struct RepricedLabelsOffer {
    std::function<int()> goods;     // how many goods it would put into the print list now
    std::function<void()> accept;   // puts them there
};

// A workbook import as a window runs it: the file dialog, the question whether to update
// the goods the file holds already, the import with its progress on the window's bar,
// and the message that ends it with the counts. The window reloads its view after run()
// in every case, also when the dialog was cancelled.
class WorkbookImportCommand {
public:
    WorkbookImportCommand(Connection &cnn, const WorkbookImportKind &kind, QProgressBar *pgb);

    // `repriced`, when given, is offered in the closing message of an import that changed
    // prices while there are labels to change, and accepted on Yes.
    void run(QWidget *window, const RepricedLabelsOffer &repriced = {});
    // Where the rows go instead of the station's file: a chain's server.
    void setTarget(std::function<std::unique_ptr<ImportTarget>()> target) { m_target = std::move(target); }

    // What the file dialog offers: Excel 97-2003 workbooks first, then .xlsx, .csv, and
    // every file an import reads.
    static QString fileFilter();

private:
    Connection &m_cnn;
    const WorkbookImportKind &m_kind;
    QProgressBar *m_pgb;
    WorkbookConnection m_incnn;
    QString m_lastFile;   // the dialog starts here next time
    std::function<std::unique_ptr<ImportTarget>()> m_target;
};
