// Printing the ticked rows through the template menu of the main window: order, copies,
// direct or preview, the selection afterwards and the failures; one real print job to
// the print system's PDF queue.
#include "mainwindow.h"
#include "connection.h"
#include "designerwindow.h"
#include "labeloutput.h"
#include "labelprices.h"
#include "loginwindow.h"
#include "exports.h"
#include "modal.h"
#include "previewwindow.h"
#include "printqueue.h"
#include "printservice.h"
#include "query.h"
#include "reporthost.h"
#include "reportobject.h"
#include "reportfile.h"
#include "reporterror.h"
#include "scriptedenginedialogs.h"
#include "scriptedprompts.h"
#include "sqlite.h"
#include "testdatabase.h"
#include "windowset.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QThread>
#include <QScopeGuard>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <cups/cups.h>
#include <tuple>

namespace {

struct Run {
    QString id;          // the row the run showed
    int copies;
    bool dialog;
    bool progress;
    int pages;
    QString texts = {};  // of its first page
};

QString idOf(const PreparedReport &prepared)
{
    return prepared.data.rows.isEmpty() ? QStringLiteral("none") : prepared.data.value(0, QStringLiteral("id")).toString();
}

class RecordingPrinter : public StandIn<PrintService> {
public:
    QList<Run> runs;
    QList<PreparedReport> jobs;
    QString refusing;   // the row (id) whose job the printer's queue does not take
    std::optional<PrintSetup> setUp(const PreparedReport &, bool showDialog, QWidget *) override
    {
        m_dialog = showDialog;
        PrintSetup setup;
        setup.printer = QStringLiteral("PDF");
        return setup;
    }
    JobOutcome submit(const PreparedReport &prepared, const PrintSetup &) override
    {
        if (idOf(prepared) == refusing)
            return JobOutcome::refused(QStringLiteral("打印机“PDF”不接受作业"));
        runs << Run{idOf(prepared), prepared.report.printOptions.copies, m_dialog, false, int(prepared.pages.size()),
                    prepared.pages.isEmpty() ? QString() : pageTexts(prepared, 0).join(QLatin1Char('|'))};
        jobs << prepared;
        return JobOutcome::queuedAs(int(runs.size()));
    }

private:
    bool m_dialog = false;
};

struct Fixture {
    TestDatabase db;
    ScriptedPrompts prompts;
    RecordingPrinter printer;
    QList<Run> previews;
    PreparedReport lastPreview;
    QStringList printedFromPreview;   // the rows (ids) whose previews the operator prints from
    QString cancellingRestAt;         // the row (id) whose preview cancels the rest of the run
    QList<RunPlace> places;           // where each preview stood in its run
    std::unique_ptr<WindowSet> windows;

    Fixture()
    {
        for (const QString &name : QDir(qEnvironmentVariable("BQ_TEMPLATES")).entryList({QStringLiteral("*.fr3")}))
            QFile::copy(QDir(qEnvironmentVariable("BQ_TEMPLATES")).filePath(name), db.folder() + name);
        db.exec(QStringLiteral("insert into bqdy (id, 选择, 药品编号, 药品全名, 条形码, 售价, 份数) values "
                               "(7, 1, 'YP7', '维C', '6901234567892', 3, 2), (8, 0, 'YP8', '甘草片', '6901234567885', 4, 1),"
                               "(9, 1, 'YP9', '板蓝根', '6901234567878', 5, 1), (12, 1, 'YP12', '阿莫西林', '6901234567861', 6, 5)"));
        ProgramReportHost::setPreviewOpener([this](ReportObject &report, RunPlace place, QWidget *) {
            previews << Run{idOf(report.prepared()), report.printOptions().copies, report.printOptions().showDialog,
                            report.showProgress(), int(report.prepared().pages.size())};
            places << place;
            lastPreview = report.prepared();
            return PreviewOutcome{printedFromPreview.contains(idOf(report.prepared())), cancellingRestAt == idOf(report.prepared())};
        });
        windows = std::make_unique<WindowSet>(db.folder());
    }
    ~Fixture() { ProgramReportHost::setPreviewOpener(nullptr); }

    MainWindow &main() const { return windows->main(); }
    void run(const std::function<void()> &body)
    {
        windows->login().show();
        QVERIFY(whileModal(main(), [&] { windows->login().findChild<QPushButton *>(QStringLiteral("dlbtn"))->click(); }, body));
    }
    void choose(const char *entry) { main().templateMenu()->findChild<QAction *>(QString::fromLatin1(entry))->trigger(); }
    // A design command of the menu that sjbtn opens, with `body` run in the designer.
    bool design(const char *entry, const std::function<void(DesignerWindow &)> &body)
    {
        bool shown = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *designer = qobject_cast<DesignerWindow *>(top); designer && designer->isVisible()) {
                    poll.stop();
                    shown = true;
                    body(*designer);
                    designer->close();
                }
        });
        poll.start();
        main().designMenu()->findChild<QAction *>(QString::fromLatin1(entry))->trigger();
        return shown;
    }
    void direct(bool on) { main().findChild<QCheckBox *>(QStringLiteral("zjdy"))->setChecked(on); }
    QString ticked() const { return db.scalar(QStringLiteral("select group_concat(id) from (select id from bqdy where 选择=true order by id)")).toString(); }
    static QString ids(const QList<Run> &runs)
    {
        QStringList out;
        for (const Run &r : runs)
            out << QStringLiteral("%1x%2").arg(r.id).arg(r.copies);
        return out.join(QLatin1Char(' '));
    }
};

} // namespace

class TestPrintJob : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { prepareApplication(); }
    void templateMenuHasItsEntries();
    void directPrintingSendsOneJobPerRowNewestFirst();
    void previewShowsEachRowAndUnticksWhatWasPrintedFromIt();
    void directTickIsReadForEveryRow();
    void rowsThatCannotPrintAreNamedAndTheOthersPrint();
    void printedLabelsAreRememberedForThePriceChange();
    void databaseHeldByAnotherProgramAfterThePrintSaysTheLabelsWerePrinted();
    void sheetTemplateTakesTheSelectionInOneRun();
    void sheetRunLeavesOutARowThatCannotPrint();
    void missingTemplateSaysSoAndKeepsTheTicks();
    void copiesBeingTypedCountForTheRun();
    void noRowTickedPrintsNothingAndSaysSo();
    void labelRunTellsWhichRowsWerePrinted_data();
    void labelRunTellsWhichRowsWerePrinted();
    void listPrintsEveryRowOnceAndKeepsTheTicks();
    void realPrintReachesThePdfQueue();
    void nothingToPrintFeedsNoPaper();
    void jobsAreNamedAfterTemplateAndGoods();
    void printDialogKeepsTheTemplatesPaper();
    void printDialogChoicesArePrinted_data();
    void printDialogChoicesArePrinted();
    void noDefaultPrinterIsChosenOnceAndRemembered();
    void noPrinterAtAllSaysHowToAddOne();
    void queueThatDoesNotSayItsResolutionIsAskedOnce();
    void designMenuTakesTheNewestRowFirst();
    void savedDesignIsWhatTheNextRunPrints();
    void missingTemplateIsDesignedFromNothing();
    void designMenuIsNotShownWhenTheListCannotBeRead();
    void renderToolGivesTheListsPages();
    void renderToolRunsTheWindowsJobsOnACopyOfTheDatabase();
    void refusingQueueLeavesTheRowsTickedAndSaysWhy();
    void pausedQueueIsSaidBeforeTheRunAndTakesTheJobs();
    void longRunGoesOutWhileTheWindowPaintsAndCanBeCancelled();
    void previewsSayTheirPlaceAndTheRestCanBeCancelled();
    void sheetPrintedDirectlyBeginsWhereTheLastRunEnded();
    void codeThatNoBarcodeCarriesIsSaidAfterTheRun();
    void previewShowsEveryToolOnASmallScreen();
};

void TestPrintJob::templateMenuHasItsEntries()
{
    Fixture f;
    QStringList entries;
    for (QAction *action : f.main().templateMenu()->actions())
        entries << action->objectName() + QLatin1Char('=') + action->text();
    QCOMPARE(entries, (QStringList{"MenuItem1=标签 100", "MenuItem2=标签 65", "MenuItem4=标签 97", "N10111=标签 101-1",
                                   "N10121=标签 101-2", "A41=清单 A4"}));
}

void TestPrintJob::directPrintingSendsOneJobPerRowNewestFirst()
{
    Fixture f;
    const QString elsewhere = QDir::currentPath();
    QDir::setCurrent(QDir::rootPath()); // templates come from the program's folder, not from here
    f.run([&] {
        f.direct(true);
        f.choose("N10111");
    });
    QDir::setCurrent(elsewhere);
    QCOMPARE(Fixture::ids(f.printer.runs), QStringLiteral("12x5 9x1 7x2"));
    for (const Run &run : f.printer.runs) {
        QVERIFY(!run.dialog);
        QCOMPARE(run.pages, 1);
    }
    QCOMPARE(f.ticked(), QString());
    QVERIFY(f.prompts.shown.isEmpty());
    QCOMPARE(f.main().bqprn()->fileName(), f.db.folder() + QStringLiteral("标签101-1.fr3"));
    QVERIFY(!f.main().dyqry().isOpen()); // the engine closed it after the last run
}

// Each row in a preview of its own; a row stays ticked unless it was printed from its
// preview.
void TestPrintJob::previewShowsEachRowAndUnticksWhatWasPrintedFromIt()
{
    Fixture f;
    f.printedFromPreview = {QStringLiteral("9")};
    f.run([&] { f.choose("MenuItem1"); });
    QCOMPARE(Fixture::ids(f.previews), QStringLiteral("12x5 9x1 7x2"));
    QVERIFY(f.previews[0].dialog); // printing from it asks first, starting at 5 copies
    QVERIFY(f.previews[0].progress);
    QVERIFY(f.printer.runs.isEmpty());
    QCOMPARE(f.ticked(), QStringLiteral("7,12"));

    // After a direct print the progress window stays off, for previews too.
    f.db.exec(QStringLiteral("update bqdy set 选择 = (id in (7, 9))"));
    f.previews.clear();
    f.run([&] {
        f.main().printList().reloadPrintList();
        f.direct(true);
        f.choose("MenuItem4");
        f.main().printList().selectAll();
        f.direct(false);
        f.choose("MenuItem4");
    });
    QCOMPARE(Fixture::ids(f.printer.runs), QStringLiteral("9x1 7x2"));
    QCOMPARE(f.previews.size(), 4);
    QVERIFY(!f.previews[0].progress);
    QVERIFY(f.previews[0].dialog); // the dialog comes back with the next load
}

void TestPrintJob::directTickIsReadForEveryRow()
{
    Fixture f;
    f.run([&] {
        auto *zjdy = f.main().findChild<QCheckBox *>(QStringLiteral("zjdy"));
        ProgramReportHost::setPreviewOpener([&](ReportObject &report, RunPlace, QWidget *) {
            f.previews << Run{idOf(report.prepared()), report.printOptions().copies, true, true, 1};
            zjdy->setChecked(true); // ticked while the first preview is open
            return PreviewOutcome{};
        });
        zjdy->setChecked(false);
        f.choose("MenuItem4");
    });
    QCOMPARE(Fixture::ids(f.previews), QStringLiteral("12x5"));
    QCOMPARE(Fixture::ids(f.printer.runs), QStringLiteral("9x1 7x2"));
}

// A run never stops on one row: a row whose 份数 is empty or below one has no label and is
// named after the run, still ticked, and the rows after it print.
void TestPrintJob::rowsThatCannotPrintAreNamedAndTheOthersPrint()
{
    Fixture f;
    f.db.exec(QStringLiteral("update bqdy set 份数 = NULL where id = 9"));
    f.db.exec(QStringLiteral("update bqdy set 选择 = 1, 份数 = -1 where id = 8"));
    f.run([&] {
        f.direct(true);
        f.choose("MenuItem1");
    });
    QCOMPARE(Fixture::ids(f.printer.runs), QStringLiteral("12x5 7x2"));
    QCOMPARE(f.prompts.shown.size(), 1);
    QCOMPARE(f.prompts.shown[0].text, QStringLiteral("这些行的标签没有打印，仍然勾选着：\rYP9 板蓝根：份数为空，没有标签"
                                                     "\rYP8 甘草片：份数为 -1，没有标签"));
    QCOMPARE(f.prompts.shown[0].icon, Prompts::Icon::Exclamation);
    QCOMPARE(f.ticked(), QStringLiteral("8,9"));
}

// Labels of a sheet template fill the sheets: the ticked rows, newest first, each as many
// labels as its copies, are one job (or one preview) of one copy. A row of no copies has no
// label and stays ticked.
void TestPrintJob::sheetTemplateTakesTheSelectionInOneRun()
{
    Fixture f;
    f.db.exec(QStringLiteral("update bqdy set 选择 = 1, 份数 = 0 where id = 8"));   // no labels
    QString tickedAfterPrinting;
    f.run([&] {
        f.direct(true);
        f.choose("MenuItem2");
        tickedAfterPrinting = f.ticked();
        f.main().printList().selectAll();
        f.direct(false);
        f.choose("MenuItem2");
    });
    QCOMPARE(f.printer.runs.size(), 1);
    QCOMPARE(f.printer.runs[0].copies, 1);
    QCOMPARE(f.printer.runs[0].pages, 1);
    QStringList labels;
    for (const auto &[name, price, copies] : {std::tuple{"阿莫西林", "6.00", 5}, std::tuple{"板蓝根", "5.00", 1}, std::tuple{"维C", "3.00", 2}})
        for (int i = 0; i < copies; ++i)
            labels << QString::fromUtf8(name) << QStringLiteral("¥") + QString::fromUtf8(price);
    QCOMPARE(f.printer.runs[0].texts, labels.join(QLatin1Char('|')));
    QCOMPARE(f.previews.size(), 1);
    QCOMPARE(f.lastPreview.pages.size(), 1);
    QCOMPARE(f.lastPreview.pages[0].bands.size(), 8);
    QCOMPARE(tickedAfterPrinting, QStringLiteral("8"));
    QCOMPARE(f.ticked(), QStringLiteral("7,8,9,12")); // the preview was closed without printing
}

// Every label printed, straight or from its preview, is remembered with its price: goods
// repriced since come back with 调价标签, and once printed again they are current.
void TestPrintJob::printedLabelsAreRememberedForThePriceChange()
{
    Fixture f;
    f.db.exec(QStringLiteral("insert into sp (药品编号, 药品全名, 售价) values ('YP7', '维C', 3), ('YP9', '板蓝根', 5), ('YP12', '阿莫西林', 6)"));
    f.printedFromPreview = {QStringLiteral("12")};
    int repriced = -1, again = -1;
    f.run([&] {
        f.choose("MenuItem1");   // previews: 12 printed from its own, 9 and 7 closed
        f.main().printList().selectAll();
        f.direct(true);
        f.choose("MenuItem1");   // 7, 9 and 12 straight to the printer; 8 (YP8) has no goods
        f.db.exec(QStringLiteral("update sp set 售价 = 5.5 where 药品编号 = 'YP9'"));
        f.db.exec(QStringLiteral("delete from bqdy"));
        repriced = LabelPrices::addRepriced(f.main().cnn().database());
        f.main().printList().reloadPrintList();
        f.choose("MenuItem1");
        again = LabelPrices::addRepriced(f.main().cnn().database());
    });
    QCOMPARE(repriced, 1);
    QCOMPARE(Fixture::ids(f.printer.runs).section(' ', 4), QStringLiteral("13x1"));   // YP9 anew, one copy as before
    QVERIFY(f.printer.runs.last().texts.startsWith(QStringLiteral("板蓝根|")));
    QVERIFY(f.printer.runs.last().texts.endsWith(QStringLiteral("|¥5.50")));
    QCOMPARE(again, 0);
    QCOMPARE(f.db.scalar(QStringLiteral("select group_concat(药品编号 || '=' || 售价 || 'x' || 份数, ' ') from"
                                        " (select * from lastlabel order by 药品编号)")).toString(),
             QStringLiteral("YP12=6.0x5 YP7=3.0x2 YP8=4.0x1 YP9=5.5x1"));
}

// Another program holds the database while the labels print: they are on paper all the
// same, and the operator is told so, with why the run could not be noted, so that the rows
// still ticked are not printed twice.
void TestPrintJob::databaseHeldByAnotherProgramAfterThePrintSaysTheLabelsWerePrinted()
{
    Fixture f;
    f.printedFromPreview = {QStringLiteral("12"), QStringLiteral("9")};
    f.run([&] {
        const std::unique_ptr<Connection> other = f.db.connect();
        SqliteTransaction held(other->database());
        f.choose("MenuItem1");
    });
    QCOMPARE(Fixture::ids(f.previews), QStringLiteral("12x5 9x1 7x2"));
    QCOMPARE(f.prompts.shown.size(), 1);
    const QString told = f.prompts.shown.first().text;
    QVERIFY2(told.contains(QStringLiteral("2 行的标签已经打印")), qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("数据库正被其他程序使用")), qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("YP12 阿莫西林")) && told.contains(QStringLiteral("YP9 板蓝根")), qPrintable(told));
    QVERIFY2(!told.contains(QStringLiteral("YP7")), qPrintable(told));
}

// On sheets too: a row without copies to print has no label in the one job, which holds
// the rows before and after it.
void TestPrintJob::sheetRunLeavesOutARowThatCannotPrint()
{
    Fixture f;
    f.db.exec(QStringLiteral("update bqdy set 份数 = NULL where id = 9"));
    f.run([&] {
        f.direct(true);
        f.choose("MenuItem2");
    });
    QCOMPARE(f.printer.runs.size(), 1);
    QCOMPARE(f.printer.runs[0].texts.count(QStringLiteral("阿莫西林")), 5);
    QCOMPARE(f.printer.runs[0].texts.count(QStringLiteral("维C")), 2);
    QVERIFY(!f.printer.runs[0].texts.contains(QStringLiteral("板蓝根")));
    QCOMPARE(f.prompts.texts(), QStringList{"这些行的标签没有打印，仍然勾选着：\rYP9 板蓝根：份数为空，没有标签"});
    QCOMPARE(f.ticked(), QStringLiteral("9"));
}

// A template that is not beside the program prints nothing, says so and leaves the ticks;
// the A4 list likewise.
void TestPrintJob::missingTemplateSaysSoAndKeepsTheTicks()
{
    Fixture f;
    QFile::remove(f.db.folder() + QStringLiteral("标签65.fr3"));
    QFile::remove(f.db.folder() + QStringLiteral("清单A4.fr3"));
    f.run([&] {
        f.direct(true);
        f.choose("MenuItem2");
        f.direct(false);
        f.choose("MenuItem2");
        f.choose("A41");
    });
    QVERIFY(f.printer.runs.isEmpty());
    QVERIFY(f.previews.isEmpty());
    QCOMPARE(f.prompts.shown.size(), 3);
    for (const auto &[shown, name] : {std::pair{f.prompts.shown[0], "标签65.fr3"}, std::pair{f.prompts.shown[1], "标签65.fr3"},
                                      std::pair{f.prompts.shown[2], "清单A4.fr3"}}) {
        QCOMPARE(shown.icon, Prompts::Icon::Error);
        QVERIFY2(shown.text.contains(QStringLiteral("找不到标签模板")) && shown.text.contains(QString::fromUtf8(name)), qPrintable(shown.text));
    }
    QCOMPARE(f.ticked(), QStringLiteral("7,9,12"));
}

void TestPrintJob::copiesBeingTypedCountForTheRun()
{
    Fixture f;
    f.run([&] {
        auto *grid = f.main().findChild<QAbstractItemView *>(QStringLiteral("bqgrid"));
        grid->setFocus();
        grid->model()->setData(grid->model()->index(0, 10), QStringLiteral("4"), Qt::EditRole); // not yet saved
        f.direct(true);
        f.choose("MenuItem1");
    });
    QCOMPARE(Fixture::ids(f.printer.runs), QStringLiteral("12x4 9x1 7x2"));
    QCOMPARE(f.db.scalar(QStringLiteral("select 份数 from bqdy where id = 12")).toInt(), 4);
}

// Nothing ticked: nothing is printed, and the operator is told why, in either mode.
void TestPrintJob::noRowTickedPrintsNothingAndSaysSo()
{
    Fixture f;
    f.db.exec(QStringLiteral("update bqdy set 选择 = 0"));
    int current = -1;
    f.run([&] {
        f.main().bqqry().setCurrentRow(2);
        f.direct(true);
        f.choose("MenuItem1");
        current = f.main().bqqry().currentRow();
        f.direct(false);
        f.choose("MenuItem2");
    });
    QVERIFY(f.printer.runs.isEmpty());
    QVERIFY(f.previews.isEmpty());
    QCOMPARE(f.prompts.shown.size(), 2);
    for (const auto &shown : f.prompts.shown) {
        QCOMPARE(shown.caption, QStringLiteral("信息"));
        QCOMPARE(shown.icon, Prompts::Icon::Information);
        QVERIFY2(shown.text.contains(QStringLiteral("没有勾选要打印的商品")), qPrintable(shown.text));
    }
    QCOMPARE(current, 0); // reloaded, the top row current
}

void TestPrintJob::labelRunTellsWhichRowsWerePrinted_data()
{
    QTest::addColumn<bool>("direct");
    QTest::addColumn<QString>("refusing");             // the row the printer does not take
    QTest::addColumn<QStringList>("printedFromPreview");
    QTest::addColumn<QString>("shown");                // jobs or previews, with their copies
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QString>("notPrinted");
    QTest::addColumn<QString>("ticked");
    // Row 8 is ticked with no copies: it has no label, neither printed nor previewed.
    QTest::newRow("straight to a printer that refuses one job")
        << true << "9" << QStringList() << "12x5 7x2" << "12,7" << "9:打印机“PDF”不接受作业|8:份数为 0，没有标签" << "8,9";
    QTest::newRow("previews, one printed from")
        << false << "" << QStringList{"12"} << "12x5 9x1 7x2" << "12"
        << "9:预览关闭时没有打印|8:份数为 0，没有标签|7:预览关闭时没有打印" << "7,8,9";
}

// A label run knows which rows it printed and why the others were not: only those printed
// are unticked.
void TestPrintJob::labelRunTellsWhichRowsWerePrinted()
{
    QFETCH(bool, direct);
    QFETCH(QString, refusing);
    QFETCH(QStringList, printedFromPreview);
    QFETCH(QString, shown);
    QFETCH(QString, printed);
    QFETCH(QString, notPrinted);
    QFETCH(QString, ticked);
    Fixture f;
    f.db.exec(QStringLiteral("update bqdy set 选择 = 1, 份数 = 0 where id = 8"));
    f.printer.refusing = refusing;
    f.printedFromPreview = printedFromPreview;
    LabelRun done;
    f.run([&] {
        LabelOutput output(f.main().cnn(), f.main().bqqry(), f.main().dyqry(), f.main().printList(), *f.main().bqprn());
        done = output.printSelectedLabels(f.db.folder() + QStringLiteral("标签100.fr3"), [&] { return direct; });
    });
    QCOMPARE(Fixture::ids(direct ? f.printer.runs : f.previews), shown);
    QStringList printedIds, notPrintedRows;
    for (const qint64 id : std::as_const(done.printed))
        printedIds << QString::number(id);
    for (const LabelRun::NotPrinted &row : std::as_const(done.notPrinted))
        notPrintedRows << QStringLiteral("%1:%2").arg(row.id).arg(row.reason);
    QCOMPARE(printedIds.join(QLatin1Char(',')), printed);
    QCOMPARE(notPrintedRows.join(QLatin1Char('|')), notPrinted);
    QCOMPARE(f.ticked(), ticked);
    QVERIFY(f.prompts.shown.isEmpty());   // the run's message says it, once the run is over
    QCOMPARE(done.message().contains(QStringLiteral("板蓝根：打印机“PDF”不接受作业")), !refusing.isEmpty());
}

void TestPrintJob::listPrintsEveryRowOnceAndKeepsTheTicks()
{
    Fixture f;
    QStringList rows;
    f.run([&] {
        f.direct(true);
        f.choose("MenuItem1"); // a label run whose first row had 5 copies
        f.db.exec(QStringLiteral("update bqdy set 选择 = 1 where id in (8, 12)"));
        f.choose("A41");
        const PreparedReport &list = f.main().bqprn()->prepared();
        for (int r = 0; r < list.data.rows.size(); ++r)
            rows << list.data.value(r, QStringLiteral("id")).toString();
        f.direct(false);
        f.choose("A41");
    });
    QCOMPARE(rows, (QStringList{"12", "9", "8", "7"}));
    QCOMPARE(f.printer.runs.size(), 4);
    QCOMPARE(f.printer.runs.last().copies, 1); // the template's copies, not the last row's
    QCOMPARE(f.printer.runs.last().pages, 1);
    QCOMPARE(f.previews.size(), 1);
    QCOMPARE(f.ticked(), QStringLiteral("8,12"));
    QCOMPARE(f.main().bqprn()->fileName(), f.db.folder() + QStringLiteral("清单A4.fr3"));
}

// What the print system says to `lpstat` with these arguments.
QString lpstat(const QStringList &arguments)
{
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"), arguments);
    lpstat.waitForFinished();
    return QString::fromUtf8(lpstat.readAllStandardOutput());
}

// The jobs of a PDF queue after `jobId` named `name`, once every one of them is done.
QList<PrintQueue::Job> finishedJobs(int jobId, const QString &name, int expected, const QString &queue = QStringLiteral("PDF"))
{
    QList<PrintQueue::Job> jobs;
    const auto done = [&] {
        jobs = PrintQueue::jobsAfter(jobId, name, queue);
        for (const PrintQueue::Job &job : jobs)
            if (job.state != QLatin1String("completed") || PrintQueue::pdfOf(job.id).isEmpty())
                return false;
        return jobs.size() >= expected;
    };
    [&] { QTRY_VERIFY_WITH_TIMEOUT(done(), 60000); }();
    return jobs;
}

// Goods names of this run of the test alone: the queue is the machine's.
QString uniqueGoods(const QString &name)
{
    return QStringLiteral("%1%2").arg(name).arg(QDateTime::currentMSecsSinceEpoch() % 1000000007);
}

void TestPrintJob::realPrintReachesThePdfQueue()
{
    if (!PrintQueue::available())
        QSKIP("no print system with the PDF queue as its default (scripts/test.sh starts one and sets LPDEST=PDF)");
    Fixture f;
    const PrintService::Replacing systemPrinters(PrintService::standard()); // for real
    const QString goods = uniqueGoods(QStringLiteral("板蓝根颗粒"));
    f.db.exec(QStringLiteral("update bqdy set 选择 = 0 where id <> 7"));
    f.db.exec(QStringLiteral("update bqdy set 份数 = 3, 药品全名 = '%1' where id = 7").arg(goods));
    const int before = PrintQueue::lastJobId();
    f.run([&] {
        f.direct(true);
        f.choose("MenuItem1");
    });
    QVERIFY(f.prompts.shown.isEmpty());
    const QList<PrintQueue::Job> jobs = finishedJobs(before, QStringLiteral("标签100 · ") + goods, 1);
    QCOMPARE(jobs.size(), 1);
    // Three copies of the 60 x 40 mm label.
    QCOMPARE(PrintQueue::pageSizes(PrintQueue::pdfOf(jobs.first().id)), QStringList(3, QStringLiteral("170 x 113")));
}

// A missing template and a row of no copies put nothing on paper: the print system gets no
// job at all, where a blank page would come out of a label printer; the rows stay ticked.
void TestPrintJob::nothingToPrintFeedsNoPaper()
{
    if (!lpstat({QStringLiteral("-d")}).contains(QStringLiteral("PDF")))
        QSKIP("no print system with the PDF queue as its default (scripts/test.sh starts one and sets LPDEST=PDF)");
    const auto jobs = [] { return lpstat({QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o")}); };
    const QString before = jobs();
    Fixture f;
    const PrintService::Replacing systemPrinters(PrintService::standard()); // for real
    QFile::remove(f.db.folder() + QStringLiteral("标签65.fr3"));
    f.db.exec(QStringLiteral("update bqdy set 份数 = 0 where id = 7"));
    f.db.exec(QStringLiteral("update bqdy set 份数 = -2 where id = 9"));
    f.db.exec(QStringLiteral("update bqdy set 选择 = 0 where id = 12"));
    f.run([&] {
        f.direct(true);
        f.choose("MenuItem2");      // missing
        f.db.exec(QStringLiteral("update bqdy set 选择 = 1 where id in (7, 9)"));
        f.main().printList().reloadPrintList();
        f.choose("MenuItem1");      // 0 and -2 copies
    });
    // The missing template, then the rows without labels.
    QCOMPARE(f.prompts.texts().value(1), QStringLiteral("这些行的标签没有打印，仍然勾选着：\rYP9 板蓝根：份数为 -2，没有标签"
                                                        "\rYP7 维C：份数为 0，没有标签"));
    QCOMPARE(jobs(), before);
    QCOMPARE(f.ticked(), QStringLiteral("7,9"));
}

// The operator at the printer: whatever print dialog opens is accepted, as it stands or
// with the paper `paper` chosen in its properties (and the printer `printer` when given),
// a printer's resolution is answered with `dotsPerInch`, the position a sheet begins at with
// `firstPosition` (the one proposed when 0), and a preview is printed from once and then
// closed.
class PrintingOperator {
public:
    explicit PrintingOperator(const QString &paper = {}, int firstPosition = 0) : m_paper(paper), m_firstPosition(firstPosition)
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { step(); });
        m_poll.start();
    }
    int dialogsAccepted = 0;
    QString printer;
    QString dotsPerInch = QStringLiteral("203");
    QStringList resolutionsAsked;   // what each question said
    QList<int> positionsProposed;   // where on a sheet the labels were proposed to begin, each time asked

private:
    void step()
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("sheetPositionDialog") && top->isVisible()) {
                auto *position = top->findChild<QSpinBox *>(QStringLiteral("firstPosition"));
                positionsProposed << position->value();
                if (m_firstPosition > 0)
                    position->setValue(m_firstPosition);
                qobject_cast<QDialog *>(top)->accept();
                return;
            }
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("printerResolutionDialog") && top->isVisible()) {
                resolutionsAsked << top->findChild<QLabel *>()->text();
                top->findChild<QComboBox *>(QStringLiteral("printerResolution"))->setEditText(dotsPerInch);
                qobject_cast<QDialog *>(top)->accept();
                return;
            }
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *sizes = top->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
                sizes && sizes->window() == top && top->isVisible()) { // the properties window
                sizes->setCurrentIndex(sizes->findText(m_paper));
                qobject_cast<QDialog *>(top)->accept();
                return;
            }
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            if (auto *dialog = qobject_cast<QPrintDialog *>(top)) {
                if (auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers")); printers && !printer.isEmpty())
                    printers->setCurrentIndex(printers->findText(printer));
                if (m_paper.isEmpty() || dialog->property("paperChosen").toBool()) {
                    if (auto *position = dialog->findChild<QSpinBox *>(QStringLiteral("firstPosition")); position && m_firstPosition > 0)
                        position->setValue(m_firstPosition);
                    ++dialogsAccepted;
                    dialog->accept();
                } else {
                    dialog->setProperty("paperChosen", true);
                    QMetaObject::invokeMethod(dialog->findChild<QPushButton *>(QStringLiteral("properties")),
                                              &QPushButton::click, Qt::QueuedConnection);
                }
                return;
            }
        }
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *preview = qobject_cast<PreviewWindow *>(top); preview && preview->isVisible()) {
                if (preview->property("printed").toBool()) {
                    preview->close();
                } else {
                    preview->setProperty("printed", true);
                    // Queued: the dialog it opens is met by this timer's next round.
                    QMetaObject::invokeMethod(preview->findChild<QAction *>(QStringLiteral("printButton")), &QAction::trigger,
                                              Qt::QueuedConnection);
                }
                return;
            }
    }
    QString m_paper;
    int m_firstPosition;
    QTimer m_poll;
};

// In the print system's job list each job says which label and which goods it prints.
void TestPrintJob::jobsAreNamedAfterTemplateAndGoods()
{
    if (!PrintQueue::available())
        QSKIP("no print system with the PDF queue as its default (scripts/start-cups.sh starts one)");
    Fixture f;
    const PrintService::Replacing systemPrinters(PrintService::standard());
    const QString amoxicillin = uniqueGoods(QStringLiteral("阿莫西林胶囊")), vitamin = uniqueGoods(QStringLiteral("维C"));
    f.db.exec(QStringLiteral("update bqdy set 选择 = 0 where id not in (7, 12)"));
    f.db.exec(QStringLiteral("update bqdy set 药品全名 = '%1', 份数 = 1 where id = 12").arg(amoxicillin));
    f.db.exec(QStringLiteral("update bqdy set 药品全名 = '%1', 份数 = 1 where id = 7").arg(vitamin));
    const int before = PrintQueue::lastJobId();
    f.run([&] {
        f.direct(true);
        f.choose("MenuItem1");
    });
    for (const QString &goods : {amoxicillin, vitamin}) {
        const QList<PrintQueue::Job> jobs = finishedJobs(before, QStringLiteral("标签100 · ") + goods, 1);
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs.first().media, QStringLiteral("Custom.60x40mm"));
    }
}

// However a label reaches the printer (the preview's print button and its dialog, the list,
// the designer's preview), it is printed on the template's own paper: the job asks the
// printer for that paper and the pages the queue wrote have that size.
void TestPrintJob::printDialogKeepsTheTemplatesPaper()
{
    if (!PrintQueue::available())
        QSKIP("no print system with the PDF queue as its default (scripts/start-cups.sh starts one)");
    Fixture f;
    const PrintService::Replacing systemPrinters(PrintService::standard());
    ProgramReportHost::setPreviewOpener(nullptr); // the real preview window
    const QString goods = uniqueGoods(QStringLiteral("阿莫西林胶囊"));
    f.db.exec(QStringLiteral("update bqdy set 选择 = 0 where id <> 12"));
    f.db.exec(QStringLiteral("update bqdy set 药品全名 = '%1', 份数 = 2 where id = 12").arg(goods));
    f.db.exec(QStringLiteral("delete from bqdy where id in (7, 8)"));
    const int before = PrintQueue::lastJobId();
    PrintingOperator printing;
    f.run([&] {
        f.direct(false);
        f.choose("MenuItem1");                 // 标签100 from its preview
        f.db.exec(QStringLiteral("update bqdy set 选择 = 1 where id = 12"));
        f.main().printList().reloadPrintList();
        f.choose("MenuItem2");                 // 标签65 from its preview
        f.choose("A41");                       // the list from its preview
        f.main().findChild<QPushButton *>(QStringLiteral("sjbtn"))->click();
        f.main().designMenu()->hide();
        QVERIFY(f.design("MenuItem8", [&](DesignerWindow &designer) {   // 标签101-2 from the designer's preview
            designer.findChild<QAction *>(QStringLiteral("previewAction"))->trigger();
        }));
    });
    QCOMPARE(printing.dialogsAccepted, 4);
    const struct {
        QString name, media, pageSize;
        int pages;
    } expected[] = {
        {QStringLiteral("标签100 · ") + goods, QStringLiteral("Custom.60x40mm"), QStringLiteral("170 x 113"), 2},
        {QStringLiteral("标签65 · ") + goods, QStringLiteral("A4"), QStringLiteral("595 x 842"), 1},   // two labels on a sheet
        {QStringLiteral("清单A4 · %1 等 2 种").arg(goods), QStringLiteral("A4"), QStringLiteral("595 x 842"), 1},
        {QStringLiteral("标签101-2 · ") + goods, QStringLiteral("Custom.101.6x76.2mm"), QStringLiteral("288 x 216"), 1},
    };
    for (const auto &job : expected) {
        const QList<PrintQueue::Job> jobs = finishedJobs(before, job.name, 1);
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs.first().media, job.media);
        const QStringList sizes = PrintQueue::pageSizes(PrintQueue::pdfOf(jobs.first().id));
        QCOMPARE(sizes.size(), job.pages);
        for (const QString &size : sizes)
            QCOMPARE(size, job.pageSize);
    }
}

// What the operator chooses in the print dialog is what comes out: paper chosen in its
// properties is the paper of every page; on a partly used sheet the labels start at the
// position of the first free label and go on to a fresh sheet when this one is full.
void TestPrintJob::printDialogChoicesArePrinted_data()
{
    QTest::addColumn<QString>("paper");          // chosen in the dialog's properties; empty: kept
    QTest::addColumn<int>("firstPosition");      // asked for sheets of labels; 0: not asked
    QTest::addColumn<QString>("goods");
    QTest::addColumn<int>("copies");
    QTest::addColumn<QByteArray>("menuItem");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("media");
    QTest::addColumn<QStringList>("pageSizes");
    QTest::newRow("paper chosen in the properties")
        << "A5" << 0 << "板蓝根颗粒" << 2 << QByteArray("MenuItem1") << "标签100" << "A5" << QStringList{"421 x 595", "421 x 595"};
    // Positions 64 and 65, then 1 of a fresh sheet.
    QTest::newRow("sheet started at a later position")
        << QString() << 64 << "甘草片" << 3 << QByteArray("MenuItem2") << "标签65" << "A4" << QStringList{"595 x 842", "595 x 842"};
}

void TestPrintJob::printDialogChoicesArePrinted()
{
    QFETCH(QString, paper);
    QFETCH(int, firstPosition);
    QFETCH(QString, goods);
    QFETCH(int, copies);
    QFETCH(QByteArray, menuItem);
    QFETCH(QString, label);
    QFETCH(QString, media);
    QFETCH(QStringList, pageSizes);
    if (!PrintQueue::available())
        QSKIP("no print system with the PDF queue as its default (scripts/start-cups.sh starts one)");
    Fixture f;
    const PrintService::Replacing systemPrinters(PrintService::standard());
    ProgramReportHost::setPreviewOpener(nullptr);
    const QString named = uniqueGoods(goods);
    f.db.exec(QStringLiteral("update bqdy set 选择 = 0 where id <> 12"));
    f.db.exec(QStringLiteral("update bqdy set 药品全名 = '%1', 份数 = %2 where id = 12").arg(named).arg(copies));
    const int before = PrintQueue::lastJobId();
    PrintingOperator printing(paper, firstPosition);
    f.run([&] { f.choose(menuItem.constData()); });
    QCOMPARE(printing.dialogsAccepted, 1);
    const QList<PrintQueue::Job> jobs = finishedJobs(before, label + QStringLiteral(" · ") + named, 1);
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(jobs.first().media, media);
    QCOMPARE(PrintQueue::pageSizes(PrintQueue::pdfOf(jobs.first().id)), pageSizes);
}

// Runs `body` without a default printer: LPDEST unset, as on a machine where nobody chose
// one. False when the system names one all the same.
bool withoutDefaultPrinter(const std::function<void()> &body)
{
    const QByteArray lpdest = qgetenv("LPDEST");
    qunsetenv("LPDEST");
    const auto restore = qScopeGuard([&] { qputenv("LPDEST", lpdest); });
    if (!QPrinterInfo::defaultPrinter().isNull())
        return false;
    body();
    return true;
}

// Where the system names no default printer, the first print straight to the printer asks
// which one, in the print dialog; the station keeps the choice and later prints go there
// without asking.
void TestPrintJob::noDefaultPrinterIsChosenOnceAndRemembered()
{
    if (!PrintQueue::available())
        QSKIP("no print system with the PDF queue (scripts/start-cups.sh starts one)");
    Fixture f;
    const PrintService::Replacing systemPrinters(PrintService::standard());
    const QString goods = uniqueGoods(QStringLiteral("板蓝根颗粒"));
    f.db.exec(QStringLiteral("update bqdy set 选择 = 0 where id <> 7"));
    f.db.exec(QStringLiteral("update bqdy set 份数 = 1, 药品全名 = '%1' where id = 7").arg(goods));
    const int before = PrintQueue::lastJobId();
    PrintingOperator printing;
    printing.printer = QStringLiteral("PDF");
    const bool ran = withoutDefaultPrinter([&] {
        f.run([&] {
            f.direct(true);
            f.choose("MenuItem1");
            f.db.exec(QStringLiteral("update bqdy set 选择 = 1 where id = 7"));
            f.main().printList().reloadPrintList();
            f.choose("MenuItem1");
        });
    });
    if (!ran)
        QSKIP("this machine's print system names a default printer of its own");
    QVERIFY(f.prompts.shown.isEmpty());
    QCOMPARE(printing.dialogsAccepted, 1);
    QCOMPARE(finishedJobs(before, QStringLiteral("标签100 · ") + goods, 2).size(), 2);
    QCOMPARE(f.db.scalar(QStringLiteral("select group_concat(printer) from station_printer where chosen = 1")).toString(),
             QStringLiteral("PDF"));
    QCOMPARE(f.ticked(), QString());
}

// A machine without any printer (its print system is not there): nothing is printed, the
// engine says that no printer is installed and how to add one, and the row stays ticked.
void TestPrintJob::noPrinterAtAllSaysHowToAddOne()
{
    Fixture f;
    const PrintService::Replacing systemPrinters(PrintService::standard());
    QTemporaryDir nowhere;
    cupsSetServer(QFile::encodeName(nowhere.filePath(QStringLiteral("no-print-system"))).constData());
    const auto restore = qScopeGuard([] { cupsSetServer(nullptr); });
    QVERIFY(QPrinterInfo::availablePrinters().isEmpty());
    f.db.exec(QStringLiteral("update bqdy set 选择 = 0 where id <> 7"));
    f.run([&] {
        f.direct(true);
        f.choose("MenuItem1");
        f.direct(false);
        f.choose("MenuItem1");
    });
    QCOMPARE(f.prompts.shown.size(), 1);   // the preview was closed without printing
    QCOMPARE(f.prompts.shown[0].caption, QStringLiteral("报表引擎"));
    QVERIFY2(f.prompts.shown[0].text.contains(QStringLiteral("没有安装打印机")) && f.prompts.shown[0].text.contains(QStringLiteral("添加一台打印机")),
             qPrintable(f.prompts.shown[0].text));
    QCOMPARE(f.ticked(), QStringLiteral("7"));
}

// What zbarimg reads in the PDF a queue wrote, drawn at `dotsPerInch` without smoothing as
// a printer's own dots are: one "SYMBOLOGY:text" a symbol, sorted.
QStringList decodedAt(const QString &pdf, int dotsPerInch)
{
    QTemporaryDir dir;
    QProcess raster;
    raster.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dotsPerInch), QStringLiteral("-aa"), QStringLiteral("no"),
                                              QStringLiteral("-aaVector"), QStringLiteral("no"), QStringLiteral("-png"), pdf,
                                              dir.filePath(QStringLiteral("page"))});
    raster.waitForFinished(60000);
    QStringList found;
    for (const QString &page : QDir(dir.path()).entryList({QStringLiteral("page*.png")})) {
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("-Supca.enable"), dir.filePath(page)});
        zbar.waitForFinished(60000);
        found << QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    found.sort();
    return found;
}

// A queue that does not say at what resolution it prints (a PPD without one): the first
// print asks, the station keeps the answer, and the barcodes are drawn on the dots of that
// resolution: the small ones of a sheet of 65 labels decode from the queue's PDF drawn at
// it, as a 203 dpi printer would print them.
void TestPrintJob::queueThatDoesNotSayItsResolutionIsAskedOnce()
{
    if (!PrintQueue::available() || !lpstat({QStringLiteral("-p"), QStringLiteral("LabelNoDpi")}).contains(QStringLiteral("LabelNoDpi")))
        QSKIP("no print system with the queue LabelNoDpi (scripts/start-cups.sh starts one)");
    Fixture f;
    const PrintService::Replacing systemPrinters(PrintService::standard());
    const QByteArray lpdest = qgetenv("LPDEST");
    qputenv("LPDEST", "LabelNoDpi");
    const auto restore = qScopeGuard([&] { qputenv("LPDEST", lpdest); });
    const QString goods = uniqueGoods(QStringLiteral("维C"));
    f.db.exec(QStringLiteral("update bqdy set 药品全名 = '%1' || id, 份数 = 1").arg(goods));
    f.db.exec(QStringLiteral("update bqdy set 条形码 = '036000291452' where id = 9"));
    f.db.exec(QStringLiteral("update bqdy set 条形码 = NULL where id = 7"));   // its code instead
    const int before = PrintQueue::lastJobId();
    PrintingOperator printing;
    printing.dotsPerInch = QStringLiteral("203");
    f.run([&] {
        f.direct(true);
        f.choose("MenuItem2");
        f.db.exec(QStringLiteral("update bqdy set 选择 = 1"));
        f.main().printList().reloadPrintList();
        f.choose("MenuItem2");
    });
    QVERIFY(f.prompts.shown.isEmpty());
    QCOMPARE(printing.resolutionsAsked.size(), 1);
    QVERIFY2(printing.resolutionsAsked.first().contains(QStringLiteral("LabelNoDpi")), qPrintable(printing.resolutionsAsked.first()));
    QCOMPARE(f.db.scalar(QStringLiteral("select dots_per_inch from station_printer where printer = 'LabelNoDpi'")).toInt(), 203);
    const QList<PrintQueue::Job> jobs = finishedJobs(before, QStringLiteral("标签65 · ") + goods + QStringLiteral("12 等 3 种"), 1, QStringLiteral("LabelNoDpi"));
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(decodedAt(PrintQueue::pdfOf(jobs.first().id), 203),
             (QStringList{"CODE-128:YP7", "EAN-13:6901234567861", "UPC-A:036000291452"}));
    QCOMPARE(finishedJobs(before, QStringLiteral("标签65 · ") + goods + QStringLiteral("12 等 4 种"), 1, QStringLiteral("LabelNoDpi")).size(), 1);
}

// Whatever is ticked, the designer shows the newest row, and the menu lists the six
// templates.
void TestPrintJob::designMenuTakesTheNewestRowFirst()
{
    Fixture f;
    f.db.exec(QStringLiteral("update bqdy set 选择 = 0 where id = 12"));
    QStringList entries;
    QString sampleWhileOpen, designed, fields;
    f.run([&] {
        f.main().findChild<QPushButton *>(QStringLiteral("sjbtn"))->click();
        QVERIFY(f.main().designMenu()->isVisible());
        for (QAction *action : f.main().designMenu()->actions())
            entries << action->objectName() + QLatin1Char('=') + action->text();
        f.main().designMenu()->hide();
        QVERIFY(f.design("MenuItem6", [&](DesignerWindow &designer) {
            sampleWhileOpen = QStringLiteral("%1/%2").arg(f.main().dyqry().recordCount()).arg(f.main().dyqry().text(QStringLiteral("id")));
            designed = designer.document().fileName();
            const QTreeWidgetItem *root = designer.findChild<QTreeWidget *>(QStringLiteral("fieldTree"))->topLevelItem(0);
            fields = root->text(0) + QLatin1Char(':') + QString::number(root->childCount());
        }));
    });
    QCOMPARE(entries, (QStringList{"MenuItem3=设计 标签 100", "MenuItem5=设计 标签 65", "MenuItem6=设计 标签 97",
                                   "MenuItem7=设计 标签 101-1", "MenuItem8=设计 标签 101-2", "A42=设计 清单 A4"}));
    QCOMPARE(sampleWhileOpen, QStringLiteral("1/12"));
    QCOMPARE(designed, f.db.folder() + QStringLiteral("标签97.fr3"));
    QCOMPARE(fields, QStringLiteral("dybst:11"));
}

// A layout saved in the designer is the one the next run prints; one closed without
// saving leaves the file as it was.
void TestPrintJob::savedDesignIsWhatTheNextRunPrints()
{
    Fixture f;
    ScriptedEngineDialogs dialogs;
    QFile original(f.db.folder() + QStringLiteral("标签97.fr3"));
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    f.run([&] {
        f.direct(true);
        f.main().findChild<QPushButton *>(QStringLiteral("sjbtn"))->click();
        f.main().designMenu()->hide();
        QVERIFY(f.design("MenuItem6", [&](DesignerWindow &designer) {
            designer.document().selectAll();
            designer.document().deleteSelection();
            dialogs.answers = {EngineDialogs::Answer::No};
        }));
        QFile unchanged(f.db.folder() + QStringLiteral("标签97.fr3"));
        QVERIFY(unchanged.open(QIODevice::ReadOnly));
        QCOMPARE(unchanged.readAll(), before);
        f.choose("MenuItem4");
        f.db.exec(QStringLiteral("update bqdy set 选择 = 1 where id = 12"));
        QVERIFY(f.design("MenuItem6", [&](DesignerWindow &designer) {
            const auto ref = designer.insert(DesignerWindow::Insert::Text);
            designer.document().changeObject(ref, [](ReportModel::Object &o) {
                std::get<ReportModel::Text>(o.content).text = QStringLiteral("会员价八折");
            });
            QVERIFY(designer.save());
        }));
        f.choose("MenuItem4");
    });
    QCOMPARE(f.printer.runs.size(), 4);   // 12, 9 and 7; then 12 again
    QVERIFY(f.printer.runs.first().texts.contains(QStringLiteral("阿莫西林")));
    QVERIFY(!f.printer.runs.first().texts.contains(QStringLiteral("会员价八折")));
    QVERIFY(f.printer.runs.last().texts.contains(QStringLiteral("会员价八折")));
    QVERIFY(dialogs.asked.contains(QStringLiteral("模板已修改，是否保存？")));
}

// On an empty list the menu still opens; the designer starts a new design over no rows,
// and saving it asks for a name rather than writing beside the program.
void TestPrintJob::missingTemplateIsDesignedFromNothing()
{
    Fixture f;
    ScriptedEngineDialogs dialogs;
    f.db.exec(QStringLiteral("delete from bqdy"));
    QVERIFY(QFile::remove(f.db.folder() + QStringLiteral("标签65.fr3")));
    QString designed;
    int sampleRows = -1;
    f.run([&] {
        f.main().findChild<QPushButton *>(QStringLiteral("sjbtn"))->click();
        QVERIFY(f.main().designMenu()->isVisible());
        f.main().designMenu()->hide();
        sampleRows = f.main().dyqry().recordCount();
        QVERIFY(f.design("MenuItem5", [&](DesignerWindow &designer) {
            designed = designer.document().fileName();
            QCOMPARE(designer.document().page().paper, 9);
            designer.insert(DesignerWindow::Insert::Text);
            QVERIFY(!designer.save());   // no name given
            dialogs.answers = {EngineDialogs::Answer::No};
        }));
    });
    QCOMPARE(sampleRows, 0);
    QVERIFY(designed.isEmpty());
    QCOMPARE(dialogs.asked.first(), QStringLiteral("模板另存为"));
    QVERIFY(!QFile::exists(f.db.folder() + QStringLiteral("标签65.fr3")));
}

void TestPrintJob::designMenuIsNotShownWhenTheListCannotBeRead()
{
    Fixture f;
    bool menuShown = true;
    f.run([&] {
        f.db.exec(QStringLiteral("alter table bqdy rename to bqdy_gone"));
        f.main().findChild<QPushButton *>(QStringLiteral("sjbtn"))->click();
        menuShown = f.main().designMenu()->isVisible();
    });
    QVERIFY(!menuShown);
    QCOMPARE(f.prompts.shown.size(), 1);
    QCOMPARE(f.prompts.shown.first().icon, Prompts::Icon::Error);
}

// bq-render --all gives the pages the window's "清单 A4" gives, picture for picture.
void TestPrintJob::renderToolGivesTheListsPages()
{
    Fixture f;
    for (int i = 0; i < 60; ++i)   // more than one page
        f.db.exec(QStringLiteral("insert into bqdy (选择, 药品编号, 药品全名, 售价, 份数) values (%1, 'X%2', '药品%2', %2, 1)").arg(i % 2).arg(i));
    f.run([&] { f.choose("A41"); });
    QCOMPARE(f.previews.size(), 1);
    QTemporaryDir dir;
    Exports::pdf(f.lastPreview, dir.filePath(QStringLiteral("window.pdf")));
    QProcess render;
    render.start(qEnvironmentVariable("BQ_RENDER"), {QStringLiteral("--db"), f.db.path(), QStringLiteral("--template"),
                                                     f.db.folder() + QStringLiteral("清单A4.fr3"), QStringLiteral("--all"),
                                                     QStringLiteral("--out"), dir.filePath(QStringLiteral("tool.pdf"))});
    QVERIFY(render.waitForFinished(60000));
    QCOMPARE(render.exitCode(), 0);
    for (const QString &name : {QStringLiteral("window"), QStringLiteral("tool")}) {
        QProcess raster;
        raster.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"),
                                                  dir.filePath(name + QStringLiteral(".pdf")), dir.filePath(name)});
        QVERIFY(raster.waitForFinished(60000));
    }
    const QStringList windowPages = QDir(dir.path()).entryList({QStringLiteral("window-*.png")});
    QCOMPARE(windowPages.size(), f.lastPreview.pages.size());
    QVERIFY(windowPages.size() >= 2);
    for (const QString &page : windowPages) {
        QFile a(dir.filePath(page)), b(dir.filePath(QString(page).replace(QStringLiteral("window"), QStringLiteral("tool"))));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QVERIFY2(QImage::fromData(a.readAll()) == QImage::fromData(b.readAll()), qPrintable(page));
    }
}

// bq-render over the ticked rows gives the pages of the window's print jobs, newest row
// first, each as many times as its copies; the database it was given keeps its ticks.
void TestPrintJob::renderToolRunsTheWindowsJobsOnACopyOfTheDatabase()
{
    Fixture f;
    QTemporaryDir dir;
    QProcess render;
    render.start(qEnvironmentVariable("BQ_RENDER"), {QStringLiteral("--db"), f.db.path(), QStringLiteral("--template"),
                                                     f.db.folder() + QStringLiteral("标签100.fr3"), QStringLiteral("--png-dpi"),
                                                     QStringLiteral("60"), QStringLiteral("--out"), dir.filePath(QStringLiteral("tool.png"))});
    QVERIFY(render.waitForFinished(60000));
    QCOMPARE(render.exitCode(), 0);
    QCOMPARE(render.readAllStandardOutput().trimmed(), QByteArray("8 pages"));
    QCOMPARE(f.ticked(), QStringLiteral("7,9,12"));

    f.run([&] {
        f.direct(true);
        f.choose("MenuItem1");
    });
    QCOMPARE(Fixture::ids(f.printer.runs), QStringLiteral("12x5 9x1 7x2"));
    int page = 0;
    for (qsizetype job = 0; job < f.printer.jobs.size(); ++job) {
        QCOMPARE(f.printer.jobs[job].pages.size(), 1);
        const QImage printed = Exports::image(f.printer.jobs[job], 0, 60).convertToFormat(QImage::Format_RGB32);
        for (int copy = 0; copy < f.printer.runs[job].copies; ++copy) {
            const QString name = dir.filePath(QStringLiteral("tool-%1.png").arg(++page));
            QVERIFY2(QImage(name).convertToFormat(QImage::Format_RGB32) == printed, qPrintable(name));
        }
    }
    QCOMPARE(page, 8);
}

// Runs `body` with the print system's queue `queue` as the default printer; false when the
// print system has no such queue (scripts/start-cups.sh makes it).
bool withDefaultQueue(const QString &queue, const std::function<void()> &body)
{
    if (!PrintQueue::available() || !lpstat({QStringLiteral("-p"), queue}).contains(queue))
        return false;
    const QByteArray lpdest = qgetenv("LPDEST");
    qputenv("LPDEST", queue.toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("LPDEST", lpdest); });
    body();
    return true;
}

// A queue that refuses jobs (cupsreject): no row counts as printed, every row stays ticked
// and keeps its last label, and the message after the run names each with the reason.
void TestPrintJob::refusingQueueLeavesTheRowsTickedAndSaysWhy()
{
    Fixture f;
    const PrintService::Replacing systemPrinters(PrintService::standard());
    f.db.exec(QStringLiteral("insert into sp (药品编号, 药品全名, 售价) values ('YP7', '维C', 3), ('YP9', '板蓝根', 5), ('YP12', '阿莫西林', 6)"));
    const bool ran = withDefaultQueue(QStringLiteral("LabelRefusing"), [&] {
        f.run([&] {
            f.direct(true);
            f.choose("MenuItem1");
        });
    });
    if (!ran)
        QSKIP("no print system with the queue LabelRefusing (scripts/start-cups.sh makes it)");
    QCOMPARE(f.prompts.shown.size(), 1);
    const QString told = f.prompts.shown.first().text;
    for (const char *goods : {"YP12 阿莫西林", "YP9 板蓝根", "YP7 维C"})
        QVERIFY2(told.contains(QString::fromUtf8(goods) + QStringLiteral("：打印机“LabelRefusing”不接受作业")), qPrintable(told));
    QCOMPARE(f.ticked(), QStringLiteral("7,9,12"));
    QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from lastlabel")).toInt(), 0);
}

// A paused queue (cupsdisable) takes the jobs and keeps them until it is resumed: the
// operator is told so before anything is sent, and the rows count as printed.
void TestPrintJob::pausedQueueIsSaidBeforeTheRunAndTakesTheJobs()
{
    Fixture f;
    const PrintService::Replacing systemPrinters(PrintService::standard());
    const QString goods = uniqueGoods(QStringLiteral("板蓝根颗粒"));
    f.db.exec(QStringLiteral("update bqdy set 选择 = 0 where id <> 7"));
    f.db.exec(QStringLiteral("update bqdy set 份数 = 1, 药品全名 = '%1' where id = 7").arg(goods));
    int jobsWhenTold = -1;
    f.prompts.onMessage = [&] { jobsWhenTold = int(PrintQueue::jobsAfter(0, QStringLiteral("标签100 · ") + goods, QStringLiteral("LabelPaused")).size()); };
    QList<PrintQueue::Job> held;
    const bool ran = withDefaultQueue(QStringLiteral("LabelPaused"), [&] {
        f.run([&] {
            f.direct(true);
            f.choose("MenuItem1");
        });
        held = PrintQueue::jobsAfter(0, QStringLiteral("标签100 · ") + goods, QStringLiteral("LabelPaused"));
        QProcess::execute(QStringLiteral("cancel"), {QStringLiteral("-a"), QStringLiteral("-x"), QStringLiteral("LabelPaused")});
    });
    if (!ran)
        QSKIP("no print system with the queue LabelPaused (scripts/start-cups.sh makes it)");
    QCOMPARE(f.prompts.shown.size(), 1);
    QVERIFY2(f.prompts.shown.first().text.startsWith(QStringLiteral("打印机已暂停：作业会排队等候")), qPrintable(f.prompts.shown.first().text));
    QCOMPARE(jobsWhenTold, 0);   // told before the job went
    QCOMPARE(held.size(), 1);
    QCOMPARE(held.first().state, QStringLiteral("pending"));   // waiting for the queue to be resumed
    QCOMPARE(f.ticked(), QString());
}

// A printer that takes a while over each job.
class SlowPrinter : public RecordingPrinter {
public:
    JobOutcome submit(const PreparedReport &prepared, const PrintSetup &setup) override
    {
        QThread::msleep(40);
        return RecordingPrinter::submit(prepared, setup);
    }
};

// A long direct run goes out while the window goes on painting, its progress shown; 取消
// stops it: the rows sent by then are printed, the others stay ticked and are not listed
// as failures.
void TestPrintJob::longRunGoesOutWhileTheWindowPaintsAndCanBeCancelled()
{
    Fixture f;
    SlowPrinter slow;
    for (int i = 0; i < 100; ++i)
        f.db.exec(QStringLiteral("insert into bqdy (选择, 药品编号, 药品全名, 售价, 份数) values (1, 'X%1', '药品%1', 1, 1)").arg(i));
    const int ticked = f.db.scalar(QStringLiteral("select count(*) from bqdy where 选择")).toInt();
    int ticksDuringRun = 0, sentWhenCancelled = -1;
    QTimer windowThread;   // stands for the window's painting: it runs only while the thread is free
    QObject::connect(&windowThread, &QTimer::timeout, [&] {
        ++ticksDuringRun;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *progress = qobject_cast<QProgressDialog *>(top); progress && progress->isVisible() && sentWhenCancelled < 0
                && slow.runs.size() >= 3) {
                sentWhenCancelled = int(slow.runs.size());
                progress->findChild<QPushButton *>()->click();
            }
    });
    f.run([&] {
        f.direct(true);
        windowThread.start(20);
        f.choose("MenuItem1");
        windowThread.stop();
    });
    QVERIFY2(sentWhenCancelled >= 3, "the progress window never showed");
    QVERIFY(ticksDuringRun > 0);   // the thread was free while the jobs went out
    const int printed = int(slow.runs.size());
    QVERIFY(printed >= sentWhenCancelled && printed < ticked);   // the job under way when cancelled goes out whole
    QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from bqdy where 选择")).toInt(), ticked - printed);
    QVERIFY(f.prompts.shown.isEmpty());
}

// Each row has its preview, which says which row of the run it shows; 全部取消 in one of
// them closes the rest of the run, whose rows stay ticked.
void TestPrintJob::previewsSayTheirPlaceAndTheRestCanBeCancelled()
{
    Fixture f;
    f.db.exec(QStringLiteral("update bqdy set 选择 = 1, 份数 = 0 where id = 8"));   // no label, no preview
    f.printedFromPreview = {QStringLiteral("12")};
    f.cancellingRestAt = QStringLiteral("9");
    f.run([&] { f.choose("MenuItem1"); });
    QCOMPARE(Fixture::ids(f.previews), QStringLiteral("12x5 9x1"));
    QStringList places;
    for (const RunPlace &place : std::as_const(f.places))
        places << QStringLiteral("%1/%2").arg(place.row).arg(place.rows);
    QCOMPARE(places, (QStringList{"1/3", "2/3"}));
    QCOMPARE(f.ticked(), QStringLiteral("7,8,9"));
    QCOMPARE(f.prompts.texts(), QStringList{"这些行的标签没有打印，仍然勾选着：\rYP8 甘草片：份数为 0，没有标签"});
}

// Where the first word of a PDF's first page stands, its centre in mm from the page's top
// left, as pdftotext finds it (the words of a queue's PDF are glyphs without their text).
QPointF firstWordCentre(const QString &pdf)
{
    QProcess words;
    words.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    words.waitForFinished(60000);
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)")re"));
    const QRegularExpressionMatch found = word.match(QString::fromUtf8(words.readAllStandardOutput()));
    if (!found.hasMatch())
        return {-1, -1};
    const auto at = [&](int n) { return found.captured(n).toDouble() * 25.4 / 72; };
    return {(at(1) + at(3)) / 2, (at(2) + at(4)) / 2};
}

// 标签65 straight to the printer asks where on the partly used sheet the labels begin,
// proposing where the last run on it ended; the labels begin there.
void TestPrintJob::sheetPrintedDirectlyBeginsWhereTheLastRunEnded()
{
    if (!PrintQueue::available())
        QSKIP("no print system with the PDF queue as its default (scripts/start-cups.sh starts one)");
    Fixture f;
    const PrintService::Replacing systemPrinters(PrintService::standard());
    const QString goods = uniqueGoods(QStringLiteral("甘草片"));
    f.db.exec(QStringLiteral("update bqdy set 选择 = 0 where id <> 8"));
    f.db.exec(QStringLiteral("update bqdy set 选择 = 1, 份数 = 8, 药品全名 = '%1' where id = 8").arg(goods));
    const int before = PrintQueue::lastJobId();
    PrintingOperator printing;   // takes the position proposed, as Enter does
    f.run([&] {
        f.direct(true);
        f.choose("MenuItem2");   // 8 labels from position 1
        f.db.exec(QStringLiteral("update bqdy set 选择 = 1, 份数 = 1 where id = 8"));
        f.main().printList().reloadPrintList();
        f.choose("MenuItem2");   // 1 label, at position 9
    });
    QVERIFY(f.prompts.shown.isEmpty());
    QCOMPARE(printing.positionsProposed, (QList<int>{1, 9}));
    const QList<PrintQueue::Job> jobs = finishedJobs(before, QStringLiteral("标签65 · ") + goods, 2);
    QCOMPARE(jobs.size(), 2);
    // Position 9: the fourth label of the second row of five, 40.6 mm a column, 21.2 mm a row.
    const QPointF label = firstWordCentre(PrintQueue::pdfOf(jobs.last().id));
    QVERIFY2(label.x() > 4.7 + 3 * 40.6 && label.x() < 4.7 + 4 * 40.6, qPrintable(QString::number(label.x())));
    QVERIFY2(label.y() > 10.7 + 21.2 && label.y() < 10.7 + 2 * 21.2, qPrintable(QString::number(label.y())));
    QCOMPARE(f.db.scalar(QStringLiteral("select next_position from station_sheet where template = '标签65'")).toInt(), 10);
}

// Goods whose code is not Latin (中药0003) and that have no barcode of their own print the
// code as text: no barcode carries it, and the message after the run says so.
void TestPrintJob::codeThatNoBarcodeCarriesIsSaidAfterTheRun()
{
    Fixture f;
    f.db.exec(QStringLiteral("update bqdy set 药品编号 = '中药0003', 条形码 = NULL where id = 9"));
    f.run([&] {
        f.direct(true);
        f.choose("MenuItem1");
    });
    QCOMPARE(Fixture::ids(f.printer.runs), QStringLiteral("12x5 9x1 7x2"));
    QCOMPARE(f.prompts.texts(), QStringList{"这些行的标签已经打印，但没有条码：\r"
                                            "中药0003 板蓝根：条码“中药0003”印成了文字（Code 128 条码只能含西文字母、数字和符号）"});
    QCOMPARE(f.ticked(), QString());
}

// On a screen of 1024 × 768 the preview, as the program draws it, shows every one of its
// tools, none behind the toolbar's » (a preview in a run of several, of a sheet of labels,
// has them all).
void TestPrintJob::previewShowsEveryToolOnASmallScreen()
{
    PreviewWindow::Settings settings;
    settings.rowInRun = 3;
    settings.rowsInRun = 98;
    Fixture f;
    f.run([&] { f.choose("MenuItem2"); });   // the sheet's preview, its pages kept
    PreviewWindow preview(f.lastPreview, settings);
    preview.setWindowState(Qt::WindowNoState);
    preview.resize(1024, 768);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    const QList<QToolBar *> bars = preview.findChildren<QToolBar *>();
    QVERIFY(!bars.isEmpty());
    int tools = 0;
    for (QToolBar *bar : bars) {
        QVERIFY2(!bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"))->isVisible(), qPrintable(bar->objectName()));
        for (QAction *action : bar->actions()) {
            QWidget *tool = bar->widgetForAction(action);
            if (action->isSeparator() || !tool)
                continue;
            QVERIFY2(tool->isVisible() && bar->rect().contains(tool->geometry()), qPrintable(action->objectName() + action->text()));
            ++tools;
        }
    }
    for (const char *name : {"printButton", "closeButton", "cancelRestButton", "exportButton", "quickExportButton", "findButton",
                             "outlineButton", "pageSetupButton", "toolsButton", "editButton", "openButton", "saveButton",
                             "firstPageButton", "lastPageButton"})
        QVERIFY2(preview.findChild<QAction *>(QString::fromLatin1(name)), name);
    QVERIFY(tools >= 20);
}

QTEST_MAIN(TestPrintJob)
#include "test_printjob.moc"
