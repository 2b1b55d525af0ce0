// bq-render: a label run rendered without a window, into one PDF or PNG files.
//
//   bq-render --db trfp.mdb --template 标签100.fr3 --out run.pdf [--all] [--png-dpi N]
//
// The run is the program's own: without --all, the ticked rows of the print list, newest
// first, one job per row with the row's copies (a template of sheets of labels takes them
// all in one job); with --all, every row in one run, as the A4 list prints them. The jobs'
// pages, with their copies, go into the output in the order the printer would take them.
// An output ending in .png writes one picture per page (run-1.png ...).
//
// A print run un-ticks the rows afterwards: the tool runs on a copy of the database and of
// its workgroup file (Security.mdw) in a temporary folder, so the database given is never
// changed.
#include "connection.h"
#include "connectionstring.h"
#include "engineerror.h"
#include "exports.h"
#include "fonts.h"
#include "labeloutput.h"
#include "printlist.h"
#include "query.h"
#include "reporterror.h"
#include "reportobject.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// The printer of the tool: every job's pages, with the job's copies, collected into one
// document. The runs share the template; each brings its own rows.
class CollectingHost : public ReportHost {
public:
    void engineMessage(const QString &text) override { throw ReportError(text); }
    QList<JobOutcome> printJobs(const QList<PreparedReport> &jobs, bool, bool) override
    {
        QList<JobOutcome> outcomes;
        for (const PreparedReport &job : jobs) {
            collect(job);
            outcomes << JobOutcome::queuedAs(int(outcomes.size()) + 1);
        }
        return outcomes;
    }
    PreviewOutcome preview(ReportObject &, RunPlace) override { throw ReportError(QStringLiteral("bq-render 不显示预览")); }
    void design(ReportObject &) override { throw ReportError(QStringLiteral("bq-render 不打开设计器")); }

    const PreparedReport &pages() const { return m_pages; }

private:
    void collect(const PreparedReport &job)
    {
        const ReportModel::PrintOptions &options = job.report.printOptions;
        if (m_pages.pages.isEmpty() && m_pages.data.rows.isEmpty()) {
            m_pages.report = job.report;
            m_pages.data.name = job.data.name;
            m_pages.data.columns = job.data.columns;
        }
        const int rowOffset = int(m_pages.data.rows.size());
        m_pages.data.rows << job.data.rows;
        QList<PreparedReport::PreparedPage> pages = job.pages;
        for (PreparedReport::PreparedPage &page : pages)
            for (PreparedReport::PlacedBand &band : page.bands)
                if (band.row >= 0)
                    band.row += rowOffset;
        // As the printer feeds them: whole sets one after another, or each page repeated.
        if (options.collate) {
            for (int copy = 0; copy < options.copies; ++copy)
                m_pages.pages << pages;
        } else {
            for (const PreparedReport::PreparedPage &page : pages)
                for (int copy = 0; copy < options.copies; ++copy)
                    m_pages.pages << page;
        }
    }

    PreparedReport m_pages;
};

// The tool has no boxes and no prompts; a print run asks nothing of them.
class NoWindow : public PrintListWindow {
public:
    QString scanBoxText() const override { return {}; }
    void clearScanBox() override {}
    void focusScanBox() override {}
    QString queryBoxText() const override { return {}; }
    void clearQueryBox() override {}
    void focusQueryBox() override {}
    void hidePickList() override {}
    void setDetailBox(DetailBox, const QString &) override {}
    bool confirm(const QString &) override { return false; }
    void scanFailed(const QString &) override {}
};

// The database with SQLite's log beside it, and the workgroup file, copied into `folder`;
// returns the copy of the database.
QString copyDatabase(const QString &databasePath, const QString &folder)
{
    const QFileInfo database(databasePath);
    if (!database.isFile())
        throw EngineError(QStringLiteral("找不到数据库文件“%1”").arg(databasePath));
    const QString copy = QDir(folder).filePath(database.fileName());
    for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
        const QString from = database.filePath() + suffix;
        if (QFile::exists(from) && !QFile::copy(from, copy + suffix))
            throw EngineError(QStringLiteral("不能复制文件“%1”").arg(from));
    }
    const QString workgroup = database.dir().filePath(QStringLiteral("Security.mdw"));
    if (QFile::exists(workgroup) && !QFile::copy(workgroup, QDir(folder).filePath(QStringLiteral("Security.mdw"))))
        throw EngineError(QStringLiteral("不能复制文件“%1”").arg(workgroup));
    return copy;
}

} // namespace

int main(int argc, char *argv[])
{
    // Fonts and pictures need the GUI library, not a screen.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    registerFontSubstitutes();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders a label run into one PDF or PNG files."));
    parser.addHelpOption();
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("the database"), QStringLiteral("trfp.mdb"));
    const QCommandLineOption templ(QStringLiteral("template"), QStringLiteral("the label template"), QStringLiteral("file.fr3"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("run.pdf, or run.png for pictures"), QStringLiteral("file"));
    const QCommandLineOption all(QStringLiteral("all"), QStringLiteral("every row, as the A4 list prints them"));
    const QCommandLineOption dpi(QStringLiteral("png-dpi"), QStringLiteral("resolution of pictures (default 300)"), QStringLiteral("N"), QStringLiteral("300"));
    parser.addOptions({db, templ, out, all, dpi});
    parser.process(app);

    QTextStream err(stderr);
    if (!parser.isSet(db) || !parser.isSet(templ) || !parser.isSet(out)) {
        err << "bq-render: --db, --template and --out are needed\n" << parser.helpText();
        return 2;
    }
    bool dpiOk = false;
    const int dotsPerInch = parser.value(dpi).toInt(&dpiOk);
    if (!dpiOk || dotsPerInch < 30 || dotsPerInch > 2400) {
        err << "bq-render: --png-dpi takes a number from 30 to 2400\n";
        return 2;
    }
    try {
        // A template that is not there would print empty labels in the program: here it fails.
        const QString templatePath = parser.value(templ);
        QFile file(templatePath);
        if (!file.open(QIODevice::ReadOnly))
            throw ReportError(QStringLiteral("不能打开模板文件“%1”：%2").arg(file.fileName(), file.errorString()));
        file.close();

        QTemporaryDir scratch;
        if (!scratch.isValid())
            throw EngineError(QStringLiteral("不能建立临时文件夹：%1").arg(scratch.errorString()));
        Connection connection;
        connection.setConnectionString(connectionStringFor(copyDatabase(parser.value(db), scratch.path())));
        connection.open();
        Query bqqry(connection);
        bqqry.setSql(printListViewSql());
        Query wzdqry(connection);
        NoWindow noWindow;
        PrintList printList(connection, bqqry, wzdqry, noWindow);
        Query dyqry(connection);
        CollectingHost host;
        ReportObject bqprn(host);
        bqprn.setDataSet(QStringLiteral("dybst"), &dyqry);
        LabelOutput output(connection, bqqry, dyqry, printList, bqprn);
        bqqry.open();
        if (parser.isSet(all))
            output.printListA4(templatePath, true);
        else
            output.printSelectedLabels(templatePath, [] { return true; });

        const PreparedReport &prepared = host.pages();
        const QString target = parser.value(out);
        if (target.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) || target.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
            Exports::images(prepared, target, dotsPerInch);
        else
            Exports::pdf(prepared, target);
        QTextStream(stdout) << prepared.pages.size() << " pages\n";
    } catch (const ReportError &e) {
        err << "bq-render: " << e.text() << "\n";
        return 1;
    } catch (const EngineError &e) {
        err << "bq-render: " << e.text() << "\n";
        return 1;
    }
    return 0;
}
