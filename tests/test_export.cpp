// The exports to a spreadsheet program: the workbooks they build, read back from the .xlsx
// files by an independent reader (openpyxl) and opened by LibreOffice; which program they
// reach, and what happens when there is none.
#include "gridexport.h"
#include "workbookconnection.h"
#include "workbookimport.h"
#include "query.h"
#include "scriptedspreadsheets.h"
#include "spreadsheetapplication.h"
#include "testdatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The grid's visible columns in its order; one title with a blank in it.
const QList<ExportColumn> columns = {
    {"药品编号", "药品编号"}, {"药品全名", "药品 名称"}, {"供应商", "供应商"}, {"规格", "规格"}, {"生产厂家", "生产厂家"},
    {"条形码", "条形码"},     {"单位", "单位"},          {"售价", "售价"},     {"份数", "份数"},
};

void addRows(const TestDatabase &db, const QString &table)
{
    db.exec(QStringLiteral("insert into %1 (药品编号, 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价, 份数) values "
                           "('0001', '阿莫西林胶囊', '国药', '0.25g*24粒', '石药', '6901234567890', '盒', 12.5, 2),"
                           "('YP2', '板蓝根颗粒', NULL, '10g*20袋', '白云山', '00123456789012345678', '袋', 15, NULL),"
                           "('YP3', '维生素C', '华润', NULL, NULL, NULL, NULL, NULL, 1)").arg(table));
}

const ExportProgress ignored = [](int, int) {};

// A test database, with the goods rows in `table` unless it is empty, a view over it as a
// window holds one, and the spreadsheet programs stood in for.
struct Fixture {
    TestDatabase db;
    std::unique_ptr<Connection> cnn;
    Query view;
    ScriptedSpreadsheets programs;

    static std::unique_ptr<Connection> filled(const TestDatabase &db, const char *table)
    {
        if (*table)
            addRows(db, QString::fromUtf8(table));
        return db.connect();
    }

    Fixture(const char *table, const char *sql, bool open = true)
        : cnn(filled(db, table)), view(*cnn, Query::UpdateMode::HoldUntilCommit)
    {
        view.setSql(QString::fromUtf8(sql));
        if (open)
            view.open();
    }
};

// The cells of the first sheet of the only file the program was handed.
QJsonObject handedCells(const ScriptedSpreadsheets &programs, int start = 0)
{
    if (programs.starts.size() <= start || programs.starts.at(start).files.size() != 1)
        return {};
    return readXlsx(programs.starts.at(start).files.first())["sheets"].toArray().first().toObject()["cells"].toObject();
}

QStringList rowTexts(const QJsonObject &cells, int row, const QString &lastColumn = QStringLiteral("I"))
{
    QStringList texts;
    for (QChar c = u'A'; c <= lastColumn.at(0); c = QChar(c.unicode() + 1)) {
        const QJsonValue value = cells[QStringLiteral("%1%2").arg(c).arg(row)].toObject()["value"];
        texts << (value.isDouble() ? QString::number(value.toDouble(), 'g', 15) : value.toString());
    }
    return texts;
}

// What the spreadsheet holds in each cell of a row, columns A to I: s a text, n a number
// it can compute with, - nothing.
QString rowTypes(const QJsonObject &cells, int row)
{
    QString types;
    for (QChar c = u'A'; c <= u'I'; c = QChar(c.unicode() + 1)) {
        const QJsonObject cell = cells[QStringLiteral("%1%2").arg(c).arg(row)].toObject();
        types += cell["value"].isNull() || cell["value"].isUndefined() ? QStringLiteral("-") : cell["type"].toString();
    }
    return types;
}

} // namespace

class TestExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void printListLayout();
    void emptyPrintListHasTitleAndDateOnly();
    void catalogueExportsTheViewOnly();
    void emptyCatalogueGivesAnEmptyWorkbook();
    void twoExportsGiveTwoWorkbooks();
    void wpsExport();
    void wpsWithAnEmptyViewAddsNoWorkbook();
    void missingProgramsAreReported();
    void dateAndTimeInTheSystemsFormats_data();
    void dateAndTimeInTheSystemsFormats();
    void libreOfficeOpensTheWorkbook();
    void exportedCatalogueEditedImportsBack();
    void handedWorkbooksStayInTheOperatorsFolderForAWeek();
    void programEndingWithAnErrorIsReported();
    void workbookTheWriterRefusesIsNotWritten();
};

void TestExport::printListLayout()
{
    Fixture f("bqdy", "select * from bqdy order by id desc");
    Query &bqqry = f.view;
    ScriptedSpreadsheets &programs = f.programs;
    ExcelConnectors excel;
    excel.start();
    QList<int> progress;
    const QDateTime now(QDate(2026, 12, 11), QTime(9, 5, 7));
    exportPrintList(excel.worksheet(), bqqry, columns, now, QLocale(QLocale::Chinese, QLocale::China),
                    [&](int done, int total) { progress << done << total; });
    excel.application().handOver("打印清单");

    QCOMPARE(progress, (QList<int>{1, 3, 2, 3, 3, 3}));
    QVERIFY(bqqry.eof());
    QCOMPARE(bqqry.currentRow(), 2);   // left after its last record
    QCOMPARE(excel.application().caption(), "数据导出窗口");
    QCOMPARE(programs.starts.size(), 1);
    QCOMPARE(programs.starts.first().program, "/opt/office/soffice");

    const QJsonObject cells = handedCells(programs);
    QCOMPARE(cells["C1"].toObject()["value"].toString(), "Orlesk医药产品信息");
    QCOMPARE(cells["C1"].toObject()["font"].toString(), "宋体");
    QCOMPARE(cells["C1"].toObject()["size"].toDouble(), 22.0);
    QCOMPARE(cells["E2"].toObject()["value"].toString(), "2026/12/11 09:05:07");
    QCOMPARE(cells["E2"].toObject()["format"].toString(), "@");
    QCOMPARE(rowTexts(cells, 4), (QStringList{"药品编号", "药品名称", "供应商", "规格", "生产厂家", "条形码", "单位", "售价", "份数"}));
    // Newest first, as the list shows them; codes and barcodes as their exact texts, prices
    // and copies as numbers, a field without value as an empty cell.
    QCOMPARE(rowTexts(cells, 5), (QStringList{"YP3", "维生素C", "华润", "", "", "", "", "", "1"}));
    QCOMPARE(rowTexts(cells, 6), (QStringList{"YP2", "板蓝根颗粒", "", "10g*20袋", "白云山", "00123456789012345678", "袋", "15", ""}));
    QCOMPARE(rowTexts(cells, 7), (QStringList{"0001", "阿莫西林胶囊", "国药", "0.25g*24粒", "石药", "6901234567890", "盒", "12.5", "2"}));
    QCOMPARE(rowTypes(cells, 5), "sss-----n");
    QCOMPARE(rowTypes(cells, 6), "ss-ssssn-");
    QCOMPARE(rowTypes(cells, 7), "sssssssnn");
    QCOMPARE(rowTypes(cells, 4), "sssssssss");
    QVERIFY(!cells.contains("A8") && !cells.contains("J4") && !cells.contains("A3"));
    for (auto cell = cells.begin(); cell != cells.end(); ++cell) {
        const QJsonObject c = cell.value().toObject();
        const QString name = cell.key();
        const int row = name.mid(1).toInt();
        if (row >= 4)
            QVERIFY2(c["border"].toString() == "thin", qPrintable(name));
        const bool text = name == "E2" || (row >= 5 && (name.startsWith('A') || name.startsWith('F')));
        QCOMPARE(c["format"].toString(), text ? QString("@") : QString("General"));
    }
}

void TestExport::emptyPrintListHasTitleAndDateOnly()
{
    Fixture f("", "select * from bqdy order by id desc");
    Query &bqqry = f.view;
    ScriptedSpreadsheets &programs = f.programs;
    ExcelConnectors excel;
    excel.start();
    exportPrintList(excel.worksheet(), bqqry, columns, QDateTime(QDate(2026, 1, 2), QTime(0, 0)), QLocale::c(), ignored);
    excel.application().handOver("打印清单");
    const QJsonObject cells = handedCells(programs);
    QCOMPARE(cells.keys(), (QStringList{"C1", "E2"}));
    QCOMPARE(cells["E2"].toObject()["value"].toString(), QLocale::c().toString(QDate(2026, 1, 2), QLocale::ShortFormat));
}

void TestExport::catalogueExportsTheViewOnly()
{
    Fixture f("sp", "select * from sp where 药品全名 like :mc order by 编号", false);
    Query &spqry = f.view;
    spqry.setParameter("mc", "%板蓝根%");
    spqry.open();
    ScriptedSpreadsheets &programs = f.programs;
    ExcelConnectors excel;
    excel.start();
    exportCatalogue(excel.worksheet(), spqry, columns, ignored);
    excel.application().handOver("商品资料");
    const QJsonObject cells = handedCells(programs);
    QCOMPARE(rowTexts(cells, 1), (QStringList{"药品编号", "药品名称", "供应商", "规格", "生产厂家", "条形码", "单位", "售价", "份数"}));
    QCOMPARE(rowTexts(cells, 2), (QStringList{"YP2", "板蓝根颗粒", "", "10g*20袋", "白云山", "00123456789012345678", "袋", "15", ""}));
    QCOMPARE(rowTypes(cells, 2), "ss-ssssn-");
    QCOMPARE(cells.size(), 16);   // no further rows, no formatted empty cells
    for (const QJsonValue &cell : cells)
        QCOMPARE(cell.toObject()["format"].toString(), "General");
}

void TestExport::emptyCatalogueGivesAnEmptyWorkbook()
{
    Fixture f("", "select * from sp");
    Query &spqry = f.view;
    ScriptedSpreadsheets &programs = f.programs;
    ExcelConnectors excel;
    excel.start();
    exportCatalogue(excel.worksheet(), spqry, columns, ignored);
    excel.application().handOver("商品资料");
    QCOMPARE(programs.starts.size(), 1);
    QVERIFY(handedCells(programs).isEmpty());
    QCOMPARE(readXlsx(programs.starts.first().files.first())["sheets"].toArray().size(), 1);
}

// The same Excel gets a second workbook; each holds only its own export.
void TestExport::twoExportsGiveTwoWorkbooks()
{
    Fixture f("sp", "select * from sp where 药品编号 = :bm", false);
    Query &spqry = f.view;
    ScriptedSpreadsheets &programs = f.programs;
    ExcelConnectors excel;
    for (const QString code : {"YP2", "YP3"}) {
        spqry.close();
        spqry.setParameter("bm", code);
        spqry.open();
        excel.start();
        exportCatalogue(excel.worksheet(), spqry, columns, ignored);
        excel.application().handOver("商品资料");
    }
    QCOMPARE(excel.application().workbookCount(), 2);
    QCOMPARE(programs.starts.size(), 2);
    QVERIFY(programs.starts.at(0).files != programs.starts.at(1).files);
    QCOMPARE(rowTexts(handedCells(programs, 0), 2).first(), "YP2");
    QCOMPARE(rowTexts(handedCells(programs, 1), 2).first(), "YP3");
    QVERIFY(!handedCells(programs, 1).contains("A3"));
}

void TestExport::wpsExport()
{
    Fixture f("sp", "select * from sp order by 编号");
    Query &spqry = f.view;
    ScriptedSpreadsheets &programs = f.programs;
    SpreadsheetApplication wps(SpreadsheetApplication::Kind::Wps);
    QVERIFY(exportCatalogueToWps(wps, spqry, columns, ignored));
    wps.handOver("商品资料");
    QCOMPARE(programs.starts.size(), 1);
    QCOMPARE(programs.starts.first().program, "/opt/wps/et");
    const QJsonObject book = readXlsx(programs.starts.first().files.first());
    QCOMPARE(book["sheets"].toArray().first().toObject()["name"].toString(), "Sheet1");
    const QJsonObject cells = handedCells(programs);
    QCOMPARE(rowTexts(cells, 1).at(1), "药品 名称");   // titles as they are
    QCOMPARE(rowTexts(cells, 2), (QStringList{"0001", "阿莫西林胶囊", "国药", "0.25g*24粒", "石药", "6901234567890", "盒", "12.5", "2"}));
    QCOMPARE(rowTypes(cells, 2), "sssssssnn");
    QCOMPARE(rowTexts(cells, 4).first(), "YP3");
    QVERIFY(!cells.contains("A5") && !cells.contains("J1"));
    QCOMPARE(spqry.currentRow(), 2);
}

void TestExport::wpsWithAnEmptyViewAddsNoWorkbook()
{
    Fixture f("", "select * from sp");
    Query &spqry = f.view;
    ScriptedSpreadsheets &programs = f.programs;
    SpreadsheetApplication wps(SpreadsheetApplication::Kind::Wps);
    QVERIFY(!exportCatalogueToWps(wps, spqry, columns, ignored));
    QCOMPARE(wps.workbookCount(), 0);
    wps.handOver("商品资料");
    QCOMPARE(programs.starts.size(), 1);   // WPS shows up, with nothing in it
    QVERIFY(programs.starts.first().files.isEmpty());
}

// Without a program on the search path, both kinds of application say so at once.
void TestExport::missingProgramsAreReported()
{
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", QFile::encodeName(empty.path()));
    ExcelConnectors excel;
    QVERIFY_THROWS_EXCEPTION(ProgramMissing, excel.start());
    SpreadsheetApplication wps(SpreadsheetApplication::Kind::Wps);
    QVERIFY_THROWS_EXCEPTION(ProgramMissing, wps.connect());
    qputenv("PATH", path);
    // This machine's LibreOffice stands for Excel.
    excel.start();
    QVERIFY(excel.application().isConnected());
}

void TestExport::dateAndTimeInTheSystemsFormats_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("text");
    const QLocale china(QLocale::Chinese, QLocale::China);
    QTest::newRow("afternoon") << china << QDateTime(QDate(2026, 3, 4), QTime(15, 30, 1)) << "2026/3/4 15:30:01";
    QTest::newRow("midnight") << china << QDateTime(QDate(2026, 3, 4), QTime(0, 0)) << "2026/3/4";
    QTest::newRow("a second past") << china << QDateTime(QDate(2026, 3, 4), QTime(0, 0, 1)) << "2026/3/4 00:00:01";
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << QDateTime(QDate(2026, 3, 4), QTime(15, 30, 1))
                           << "3/4/26 3:30:01 PM";
}

void TestExport::dateAndTimeInTheSystemsFormats()
{
    QFETCH(QLocale, locale);
    QFETCH(QDateTime, now);
    QFETCH(QString, text);
    QCOMPARE(exportDateTime(now, locale), text);
}

// A real spreadsheet program takes the file: LibreOffice turns it into CSV.
void TestExport::libreOfficeOpensTheWorkbook()
{
    Fixture f("bqdy", "select * from bqdy order by id");
    Query &bqqry = f.view;
    ScriptedSpreadsheets &programs = f.programs;
    ExcelConnectors excel;
    excel.start();
    exportPrintList(excel.worksheet(), bqqry, columns, QDateTime(QDate(2026, 1, 2), QTime(8, 0)), QLocale::c(), ignored);
    excel.application().handOver("打印清单");
    QTemporaryDir out;
    QProcess office;
    office.start("soffice", {"--headless", "-env:UserInstallation=file://" + out.filePath("profile"), "--convert-to",
                             "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", out.path(), programs.starts.first().files.first()});
    QVERIFY(office.waitForFinished(120000));
    QCOMPARE(office.exitCode(), 0);
    const QStringList csv = QDir(out.path()).entryList({"*.csv"});
    QCOMPARE(csv.size(), 1);
    QFile file(out.filePath(csv.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.value(4).trimmed(), "0001,阿莫西林胶囊,国药,0.25g*24粒,石药,6901234567890,盒,12.5,2");
    QCOMPARE(lines.value(5).trimmed(), "YP2,板蓝根颗粒,,10g*20袋,白云山,00123456789012345678,袋,15,");
}

// The round a shop makes on a price-change day: the catalogue exported, its prices edited
// in a spreadsheet program and saved as an older Excel workbook (one sheet, whatever its
// name; the export's 药品名称 header), then imported over the same goods, updating them.
void TestExport::exportedCatalogueEditedImportsBack()
{
    Fixture f("sp", "select * from sp order by 编号");
    ExcelConnectors excel;
    excel.start();
    exportCatalogue(excel.worksheet(), f.view, columns, ignored);
    excel.application().handOver("商品资料");
    QTemporaryDir out;
    const QString edited = out.filePath("调价后的商品资料.xls");
    QProcess script;
    script.start(qEnvironmentVariable("BQ_TEST_SUPPORT") + QStringLiteral("/reprice-xlsx.py"), {f.programs.starts.first().files.first(), "1", edited});
    QVERIFY(script.waitForFinished(120000));
    QVERIFY2(script.exitCode() == 0, script.readAllStandardError().constData());

    WorkbookConnection incnn;
    struct : ImportProgress {
        void reading(int) override {}
        void writing(int, int) override {}
    } progress;
    int asked = 0;
    const ImportOutcome outcome = importWorkbook(*f.cnn, incnn, goodsImport(), edited, progress, [&](int known) {
        asked = known;
        return true;
    });
    QCOMPARE(asked, 3);
    QCOMPARE(outcome.updated, 2);   // YP3 has no price to raise
    QCOMPARE(outcome.pricesChanged, 2);
    QCOMPARE(outcome.unchanged, 1);
    QCOMPARE(f.db.scalar("select group_concat(药品编号 || '=' || coalesce(售价, '-'), ' ') from (select * from sp order by 编号)").toString(),
             "0001=13.5 YP2=16.0 YP3=-");
    QCOMPARE(f.db.scalar("select count(*) from sp").toInt(), 3);
}

// The workbooks handed over go to the operator's own folder, not one every user of the
// computer shares; those of more than a week ago are removed as the next one is written.
void TestExport::handedWorkbooksStayInTheOperatorsFolderForAWeek()
{
    const QDir folder = handOverFolder();
    QVERIFY(folder.absolutePath().startsWith(QDir::homePath()));
    auto plant = [&](const QString &name, int daysAgo) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-daysAgo), QFileDevice::FileModificationTime));
    };
    plant("上月.xlsx", 30);
    plant("昨天.xlsx", 1);

    Fixture f("sp", "select * from sp");
    SpreadsheetApplication excel(SpreadsheetApplication::Kind::Excel);
    excel.connect();
    exportCatalogue(excel.addWorkbook().worksheet(1), f.view, columns, ignored);
    excel.handOver("商品资料");
    QCOMPARE(f.programs.starts.size(), 1);
    QCOMPARE(QFileInfo(f.programs.starts.first().files.first()).absolutePath(), folder.absolutePath());
    QVERIFY(!folder.exists("上月.xlsx"));
    QVERIFY(folder.exists("昨天.xlsx"));
    QFile::remove(folder.filePath("昨天.xlsx"));
}

// Whether a program started by this test still runs or waits to be collected. Its
// process object is deleted only once collected; a test that ended before would leave
// it behind.
static bool childProcessesRemain()
{
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();   // pid (name) state ppid …
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1) == self)
            return true;
    }
    return false;
}

// The program started, then gave up: the operator hears of it, with what it said.
void TestExport::programEndingWithAnErrorIsReported()
{
    QTemporaryDir dir;
    auto script = [&](const QString &name, const QByteArray &body) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n" + body);
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file.fileName();
    };
    const QString fine = script("fine", "exit 0\n");
    const QString failing = script("failing", "echo 'cannot open display' >&2\nexit 3\n");
    QStringList reports;
    SpreadsheetPrograms::setFailureReport([&](const QString &error) { reports << error; });
    SpreadsheetPrograms::current().open(fine, {dir.filePath("a.xlsx")});
    SpreadsheetPrograms::current().open(failing, {dir.filePath("b.xlsx")});
    QTRY_COMPARE(reports.size(), 1);
    QVERIFY2(reports.first().contains("failing") && reports.first().contains("退出码 3")
                 && reports.first().contains("cannot open display"), qPrintable(reports.first()));
    QVERIFY_THROWS_EXCEPTION(EngineError, SpreadsheetPrograms::current().open(dir.filePath("missing"), {}));
    QTRY_VERIFY(!childProcessesRemain());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(reports.size(), 1);
    SpreadsheetPrograms::setFailureReport(nullptr);
}

// A cell the writer refuses fails the export with the writer's reason, and leaves no
// workbook cut short where the file was to be.
void TestExport::workbookTheWriterRefusesIsNotWritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.xlsx"));
    Workbook workbook;
    workbook.worksheet(1).setValue(1, 1, QStringLiteral("药品编号"));
    workbook.worksheet(1).setValue(2, 1, QString(40000, QLatin1Char('x')));
    try {
        writeXlsx(workbook, path);
        QFAIL("the workbook was written");
    } catch (const EngineError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("不能写入工作簿“%1”").arg(path)) && e.text().contains(QStringLiteral("32,767")),
                 qPrintable(e.text()));
    }
    QVERIFY(!QFileInfo::exists(path));
}

QTEST_GUILESS_MAIN(TestExport)
#include "test_export.moc"
