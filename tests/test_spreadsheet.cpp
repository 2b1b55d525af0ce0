// The workbook reader on files written by real spreadsheet writers, and the imports
// into the catalogue and the print list without their windows.
#include "biffworkbook.h"
#include "checkdigit.h"
#include "connection.h"
#include "engineerror.h"
#include "importsheet.h"
#include "shopnumbers.h"
#include "query.h"
#include "recordedprogress.h"
#include "sqlite.h"
#include "testdatabase.h"
#include "workbookconnection.h"
#include "workbookerror.h"
#include "workbookimport.h"
#include "workbookquery.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>
#include <algorithm>

namespace {

QString workbook(const QString &name)
{
    return qEnvironmentVariable("BQ_FIXTURES") + QStringLiteral("/workbooks/") + name;
}

// The rows of a table as "field=value" texts, in storage order.
QStringList rowsOf(Connection &cnn, const QString &table, const QStringList &fields)
{
    Query query(cnn);
    query.setSql(QStringLiteral("select * from %1 order by 1").arg(table));
    query.open();
    QStringList rows;
    for (query.first(); !query.eof(); query.next()) {
        QStringList cells;
        for (const QString &field : fields) {
            const QVariant value = query.value(field);
            cells << (value.isNull() ? QStringLiteral("Null") : value.toString());
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

const QStringList goodsFields = {"药品编号", "药品全名", "条形码", "售价", "份数"};
const QStringList listFields = {"选择", "药品编号", "条形码", "份数", "售价"};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// The records of an Excel 97-2003 workbook stream, written byte by byte.
class BiffWriter {
public:
    void record(quint16 type, const QByteArray &data)
    {
        bytes += u16(type) + u16(quint16(data.size())) + data;
    }
    static QByteArray u16(quint16 value)
    {
        QByteArray out(2, '\0');
        qToLittleEndian(value, out.data());
        return out;
    }
    static QByteArray u32(quint32 value)
    {
        QByteArray out(4, '\0');
        qToLittleEndian(value, out.data());
        return out;
    }
    QByteArray bytes;
};

// A workbook stream with one sheet, 表, whose column A holds the shared strings in order.
// The shared string table is written as the SST record's data followed by a CONTINUE
// record for each further piece.
QByteArray sharedStringWorkbook(int count, const QList<QByteArray> &pieces)
{
    const QByteArray bof = BiffWriter::u16(0x0600) + BiffWriter::u16(0x0005) + QByteArray(12, '\0');
    BiffWriter globals;
    globals.record(0x0809, bof);
    const QByteArray name = QByteArray("\x01\x01", 2) + QByteArray::fromRawData(reinterpret_cast<const char *>(u"表"), 2);
    const qsizetype boundSheetAt = globals.bytes.size() + 4;
    globals.record(0x0085, BiffWriter::u32(0) + QByteArray(2, '\0') + name);
    globals.record(0x00FC, BiffWriter::u32(count) + BiffWriter::u32(count) + pieces.first());
    for (qsizetype i = 1; i < pieces.size(); ++i)
        globals.record(0x003C, pieces.at(i));
    globals.record(0x000A, {});
    qToLittleEndian(quint32(globals.bytes.size()), globals.bytes.data() + boundSheetAt);

    BiffWriter sheet;
    sheet.record(0x0809, BiffWriter::u16(0x0600) + BiffWriter::u16(0x0010) + QByteArray(12, '\0'));
    for (int i = 0; i < count; ++i)
        sheet.record(0x00FD, BiffWriter::u16(quint16(i)) + BiffWriter::u16(0) + BiffWriter::u16(15) + BiffWriter::u32(quint32(i)));
    sheet.record(0x000A, {});
    return globals.bytes + sheet.bytes;
}

QByteArray latin1(const char *text) { return QByteArray(text); }
QByteArray utf16(const QString &text) { return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2); }

// The LibreOffice-written goods list of `rows` rows: the one kept with the fixtures, or the
// one the fixtures' script writes (once) into the folder of generated workbooks every build
// shares; empty when LibreOffice is not there.
QString libreOfficeGoodsList(int rows)
{
    const QString kept = workbook(QStringLiteral("商品清单%1.xls").arg(rows));
    if (QFile::exists(kept))
        return kept;
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        return {};
    const QString folder = qEnvironmentVariable("BQ_GENERATED", QDir::temp().filePath(QStringLiteral("bq-generated")));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("商品清单%1.xls").arg(rows));
    QProcess script;
    script.start(workbook("make-workbooks.py"), {"--libreoffice-rows", QString::number(rows), path});
    if (!script.waitForFinished(240000) || script.exitCode() != 0)
        qFatal("the fixtures' script failed: %s", script.readAllStandardError().constData());
    return path;
}

} // namespace

class TestSpreadsheet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsEveryKindOfCell();
    void readsLibreOfficeFiles();
    void sharedStringsRunOverRecords_data();
    void sharedStringsRunOverRecords();
    void libreOfficeGoodsListsImportWhole_data();
    void libreOfficeGoodsListsImportWhole();
    void sparseSheetHoldsOnlyItsCells();
    void refusesWithItsOwnReason_data();
    void refusesWithItsOwnReason();
    void refusesWhatIsNotAWorkbook_data();
    void refusesWhatIsNotAWorkbook();
    void refusesTheProgramsOwnDatabase();
    void readsNumbersAsShopsWriteThem_data();
    void readsNumbersAsShopsWriteThem();
    void findsTheSheetAndItsColumnNames_data();
    void findsTheSheetAndItsColumnNames();
    void refusesAFormulaWithoutItsResult();
    void goodsImportAsksOnceAndUpdatesWhenTold();
    void goodsAddedAgainMarkTheirLastLabels();
    void printListImportKeysOnBarcodesThenCodes();
    void failuresWriteNothing_data();
    void failuresWriteNothing();
    void largestSheetImportsCompletely();
    void sampleWorkbookImportsWhole();
};

void TestSpreadsheet::readsEveryKindOfCell()
{
    WorkbookConnection incnn;
    incnn.setConnectionString(workbookConnectionString(workbook("类型.xls")));
    incnn.open();
    WorkbookQuery sheet(incnn);
    sheet.setSql(QStringLiteral("select * from [类型$]"));
    sheet.open();
    QCOMPARE(sheet.recordCount(), 3);

    sheet.first();
    QCOMPARE(sheet.value("混合"), QVariant("1001"));   // numbers and text in a column: text
    QCOMPARE(sheet.value("日期"), QVariant(QDate(2026, 12, 11)));
    QCOMPARE(sheet.text("日期"), "2026-12-11");
    QCOMPARE(sheet.text("编号"), "00123");
    QCOMPARE(sheet.text("长文本"), QString(32767, QChar(u'药')));
    QCOMPARE(sheet.value("数字").typeId(), QMetaType::Double);
    QCOMPARE(sheet.text("数字"), "6901234567890");
    sheet.next();
    QCOMPARE(sheet.text("混合"), "A-1");
    QCOMPARE(sheet.text("长文本"), QString());
    QVERIFY(sheet.value("长文本").isNull());
    QCOMPARE(sheet.text("数字"), "12.5");
    sheet.next();
    QVERIFY(sheet.value("混合").isNull());
    QCOMPARE(sheet.text("数字"), "0.3");   // 0.30000000000000004 to 15 digits
    sheet.next();
    QVERIFY(sheet.eof());

    sheet.first();
    QVERIFY_THROWS_EXCEPTION(WorkbookError, sheet.text("没有的列"));
}

void TestSpreadsheet::readsLibreOfficeFiles()
{
    WorkbookConnection incnn;
    incnn.setConnectionString(workbookConnectionString(workbook("药品目录.xls")));
    incnn.open();
    WorkbookQuery sheet(incnn);
    sheet.setSql(QStringLiteral("select * from [药品目录$]"));
    sheet.open();
    QCOMPARE(sheet.recordCount(), 3);
    sheet.first();
    QCOMPARE(sheet.text("药品编号"), "0001");
    QCOMPARE(sheet.text("药品全名"), "复方甘草片");
    QCOMPARE(sheet.value("售价"), QVariant(6.5));   // the formula's last result
    sheet.next();
    QCOMPARE(sheet.text("售价"), "22.8");
    QVERIFY(sheet.value("份数").isNull());
    sheet.next();
    QCOMPARE(sheet.text("药品全名"), QString());   // an empty text
    QVERIFY(sheet.value("药品全名").isNull());
    QCOMPARE(sheet.text("条形码"), "6903333333330");

    // The other sheet is there, and one not in the file is an error.
    WorkbookQuery other(incnn);
    other.setSql(QStringLiteral("SELECT * FROM [第二页$]"));
    other.open();
    QCOMPARE(other.recordCount(), 0);
    other.setSql(QStringLiteral("select * from [Sheet1$]"));
    QVERIFY_THROWS_EXCEPTION(WorkbookError, other.open());
}

void TestSpreadsheet::sharedStringsRunOverRecords_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QStringList>("strings");
    const QByteArray runs = BiffWriter::u16(0) + BiffWriter::u16(5) + BiffWriter::u16(2) + BiffWriter::u16(6);
    // A phonetic block: its size, font, the phonetic text "ce" and the run it stands over.
    const QByteArray phonetic = BiffWriter::u16(1) + BiffWriter::u16(20) + QByteArray(4, '\0') + BiffWriter::u16(1)
        + BiffWriter::u16(2) + BiffWriter::u16(2) + utf16(QStringLiteral("ce")) + BiffWriter::u16(0) + BiffWriter::u16(0)
        + BiffWriter::u16(2);
    const QByteArray rich = BiffWriter::u16(4) + QByteArray(1, 0x08) + BiffWriter::u16(2) + latin1("10mg");
    const QByteArray east = BiffWriter::u16(2) + QByteArray(1, 0x05) + BiffWriter::u32(quint32(phonetic.size()))
        + utf16(QStringLiteral("测试"));
    const QByteArray next = BiffWriter::u16(4) + QByteArray(1, 0x00) + latin1("next");

    QTest::newRow("characters, narrow then wide")
        << QList<QByteArray>{BiffWriter::u16(5) + QByteArray(1, 0x00) + latin1("ab"), QByteArray(1, 0x01) + utf16("c测d") + next}
        << QStringList{"abc测d", "next"};
    QTest::newRow("characters, wide then narrow")
        << QList<QByteArray>{BiffWriter::u16(4) + QByteArray(1, 0x01) + utf16("测"), QByteArray(1, 0x00) + latin1("xyz") + next}
        << QStringList{"测xyz", "next"};
    QTest::newRow("rich-text runs") << QList<QByteArray>{rich + runs.left(4), runs.mid(4) + next} << QStringList{"10mg", "next"};
    QTest::newRow("rich-text runs after the characters")
        << QList<QByteArray>{rich, runs + next} << QStringList{"10mg", "next"};
    QTest::newRow("phonetic block") << QList<QByteArray>{east + phonetic.left(7), phonetic.mid(7) + next}
                                    << QStringList{"测试", "next"};
    QTest::newRow("phonetic block over three records")
        << QList<QByteArray>{east + phonetic.left(3), phonetic.mid(3, 8), phonetic.mid(11) + next}
        << QStringList{"测试", "next"};
    QTest::newRow("a string starting a record") << QList<QByteArray>{rich + runs, next} << QStringList{"10mg", "next"};
}

// Character data, rich-text runs and the phonetic block of a shared string may each go on
// in the next CONTINUE record; only character data starts there with a fresh option byte.
void TestSpreadsheet::sharedStringsRunOverRecords()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QStringList, strings);
    QStringList read;
    try {
        const BiffWorkbook book(sharedStringWorkbook(int(strings.size()), pieces));
        const CellGrid cells = book.worksheet(QStringLiteral("表"), nullptr);
        for (int row = 0; row < strings.size(); ++row)
            read << cells.value(row, 0).toString();
    } catch (const EngineError &e) {
        QFAIL(qPrintable(e.text()));
    }
    QCOMPARE(read, strings);
}

void TestSpreadsheet::libreOfficeGoodsListsImportWhole_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("1,000 rows") << 1000;
    QTest::newRow("10,000 rows") << 10000;
    QTest::newRow("65,535 rows") << 65535;
}

// Goods lists as LibreOffice saves them: names and pack sizes that mix Chinese with
// Latin letters and digits carry rich-text runs, and the shared strings fill many records.
void TestSpreadsheet::libreOfficeGoodsListsImportWhole()
{
    QFETCH(int, rows);
    const QString path = libreOfficeGoodsList(rows);
    if (path.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed: scripts/install-deps.sh installs it");
    TestDatabase db;
    auto cnn = db.connect();
    WorkbookConnection incnn;
    RecordedProgress progress;
    try {
        importWorkbook(*cnn, incnn, goodsImport(), path, progress);
    } catch (const ProgramError &e) {
        QFAIL(qPrintable(e.text()));
    }
    QCOMPARE(progress.steps, QStringList({"reading", QStringLiteral("writing %1").arg(rows)}));
    QVERIFY(std::is_sorted(progress.read.cbegin(), progress.read.cend()));
    QVERIFY(progress.read.last() <= 1000);
    QCOMPARE(progress.advanced, rows);
    QCOMPARE(db.scalar("select count(distinct 药品编号) from sp").toInt(), rows);
    // Every row's texts belong to that row: a string read wrongly would shift the rest.
    QCOMPARE(db.scalar("select count(*) from sp where 药品全名 like '测试商品' || cast(substr(药品编号, 3) as integer) || '号 %'"
                       " and 规格 like '%mg*%片' and length(条形码) = 13 and typeof(售价) = 'real' and 份数 between 1 and 3").toInt(),
             rows);
    QCOMPARE(db.scalar("select 药品全名 || '|' || 规格 || '|' || 生产厂家 || '|' || 条形码 || '|' || 售价 from sp where 药品编号 = 'YP000937'")
                 .toString(),
             "测试商品937号 维生素C片|90mg*12片|拜耳医药保健有限公司|6900074201034|347.19");
}

// One cell at the last row and column of the format is one cell in memory.
void TestSpreadsheet::sparseSheetHoldsOnlyItsCells()
{
    const QVector<WorksheetCells> sheets = readWorkbook(fileBytes(workbook("稀疏.xls")));
    QCOMPARE(sheets.size(), 1);
    const WorksheetCells &sheet = sheets.first();
    QCOMPARE(sheet.columns.size(), 256);
    QCOMPARE(sheet.columns.last(), "F256");
    QCOMPARE(sheet.rows.rowCount(), 65535);
    QCOMPARE(sheet.rows.cellCount(), 1);
    QCOMPARE(sheet.rows.value(65534, 255), QVariant("最后一格"));

    WorkbookConnection incnn;
    incnn.setConnectionString(workbookConnectionString(workbook("稀疏.xls")));
    incnn.open();
    WorkbookQuery query(incnn);
    query.setSql(QStringLiteral("select * from [稀疏$]"));
    query.open();
    QCOMPARE(query.recordCount(), 65535);
    query.first();
    QVERIFY(query.value("F256").isNull());
    for (int i = 1; i < 65535; ++i)
        query.next();
    QCOMPARE(query.text("F256"), "最后一格");
}

void TestSpreadsheet::refusesWithItsOwnReason_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    const QString passwordToOpen = "工作簿设有打开密码（已加密），无法读取。请在电子表格程序中取消密码后另存，再导入。";
    const QString saveAs = "请用电子表格程序打开它，另存为“Excel 97-2003 工作簿（.xls）”或“Excel 工作簿（.xlsx）”后再导入。";
    QTest::newRow("encrypted") << "加密.xls" << passwordToOpen;
    QTest::newRow("encrypted .xlsx") << "formats/xlsx/加密.xlsx" << passwordToOpen;
    QTest::newRow("Excel 5.0/95") << "旧格式.xls"
                                  << "工作簿是 Excel 5.0/95 的旧格式，无法读取。请在电子表格程序中另存为 Excel 97-2003 工作簿（.xls），再导入。";
    QTest::newRow("empty file") << "formats/not-workbooks/空文件.xls" << "“空文件.xls”是空文件（0 字节），里面没有工作表。";
    QTest::newRow("web page") << "formats/not-workbooks/网页.xls" << "“网页.xls”是网页（HTML）文件，不是 Excel 工作簿。" + saveAs;
    QTest::newRow("XML Spreadsheet 2003") << "formats/not-workbooks/XML表格.xls"
                                          << "“XML表格.xls”是“XML 电子表格 2003”文件，不是 Excel 工作簿。" + saveAs;
    QTest::newRow("header only") << "仅表头.xls" << "工作表“仅表头”只有列名，没有一行数据。";
    QTest::newRow("several sheets, none named like the file")
        << "商品资料.xls under another name" << "工作簿中没有名为“其它”的工作表（它有：说明、商品资料）。";
}

void TestSpreadsheet::refusesWithItsOwnReason()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    TestDatabase db;
    auto cnn = db.connect();
    WorkbookConnection incnn;
    RecordedProgress progress;
    QTemporaryDir dir;
    QString path = workbook(file);
    if (file.endsWith(" under another name")) {
        path = dir.filePath("其它.xls");
        QVERIFY(QFile::copy(workbook(file.section(' ', 0, 0)), path));
    }
    try {
        importWorkbook(*cnn, incnn, goodsImport(), path, progress);
        QFAIL("the workbook was read");
    } catch (const WorkbookError &e) {
        QVERIFY2(e.text().startsWith(reason), qPrintable(e.text()));
    }
    QCOMPARE(progress.steps, QStringList{"reading"});
    QVERIFY(!incnn.isOpen());
}

void TestSpreadsheet::refusesWhatIsNotAWorkbook_data()
{
    QTest::addColumn<QByteArray>("content");
    QFile good(workbook("商品资料.xls"));
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    QFile newer(workbook("新格式.xls"));
    QVERIFY(newer.open(QIODevice::ReadOnly));

    QByteArray scrambled = bytes;
    for (int i = 512; i < scrambled.size(); i += 7)
        scrambled[i] = char(0xA5 ^ i);
    QTest::newRow("text") << QByteArray("药品编号,药品全名\n1001,阿莫西林\n");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("half") << bytes.left(bytes.size() / 2);
    QTest::newRow("header only") << bytes.left(512);
    QTest::newRow("scrambled") << scrambled;
    QTest::newRow("xlsx") << newer.readAll();
}

// A file that is not a readable workbook is refused, never a crash and never rows made up.
void TestSpreadsheet::refusesWhatIsNotAWorkbook()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath("商品资料.xls");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    TestDatabase db;
    auto cnn = db.connect();
    WorkbookConnection incnn;
    RecordedProgress progress;
    QVERIFY_THROWS_EXCEPTION(WorkbookError, importWorkbook(*cnn, incnn, goodsImport(), path, progress));
    QVERIFY(!incnn.isOpen());
    QCOMPARE(db.scalar("select count(*) from sp").toInt(), 0);
}

// The database and SQLite's files beside it are refused before they are opened: a
// workbook reader closing its handle on them would drop the locks SQLite holds.
void TestSpreadsheet::refusesTheProgramsOwnDatabase()
{
    TestDatabase db;
    auto cnn = db.connect();
    db.exec("insert into sp (药品编号) values ('YP1')");
    QVERIFY(QFile::link(db.path(), db.folder() + "link.xls"));
    WorkbookConnection incnn;
    RecordedProgress progress;
    for (const QString &path : {db.path(), db.path() + "-wal", db.path() + "-shm", db.folder() + "link.xls"}) {
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        try {
            importWorkbook(*cnn, incnn, goodsImport(), path, progress);
            QFAIL("the database was imported");
        } catch (const WorkbookError &e) {
            QVERIFY2(e.text().contains("本程序的数据库文件"), qPrintable(e.text()));
        }
    }
    QCOMPARE(db.scalar("select count(*) from sp").toInt(), 1);
}

void TestSpreadsheet::readsNumbersAsShopsWriteThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("decimalComma");   // a file separating its fields by semicolons
    QTest::addColumn<QVariant>("number");     // none: no number
    const QVariant none;
    QTest::newRow("plain") << "12.50" << false << QVariant(12.5);
    QTest::newRow("yuan sign") << "￥12.50" << false << QVariant(12.5);
    QTest::newRow("half-width yuan sign, blank") << "¥ 12.5" << false << QVariant(12.5);
    QTest::newRow("yuan after") << "12.50元" << false << QVariant(12.5);
    QTest::newRow("thousands") << "1,234.00" << false << QVariant(1234.0);
    QTest::newRow("full-width digits") << "１２.５" << false << QVariant(12.5);
    QTest::newRow("blanks around") << "  8 " << false << QVariant(8.0);
    QTest::newRow("decimal comma") << "12,5" << true << QVariant(12.5);
    QTest::newRow("decimal point in a semicolon file") << "12.5" << true << QVariant(12.5);
    QTest::newRow("thousands and decimal comma") << "1.234,50" << true << QVariant(1234.5);
    QTest::newRow("comma not between thousands") << "12,5" << false << none;
    QTest::newRow("letters") << "abc" << false << none;
    QTest::newRow("Chinese numeral") << "三" << false << none;
    QTest::newRow("two points") << "1.2.3" << false << none;
    QTest::newRow("empty") << "" << false << none;
    QTest::newRow("sign alone") << "-" << false << none;
}

void TestSpreadsheet::readsNumbersAsShopsWriteThem()
{
    QFETCH(QString, text);
    QFETCH(bool, decimalComma);
    QFETCH(QVariant, number);
    const std::optional<double> read = shopNumber(text, decimalComma);
    QCOMPARE(read ? QVariant(*read) : QVariant(), number);
    QVERIFY(isScientificNotation("6.90123E+12"));
    QVERIFY(isScientificNotation("6E+12"));
    QVERIFY(!isScientificNotation("6931000000056"));
    QVERIFY(!isScientificNotation("2E10"));   // a code may read like that
}

void TestSpreadsheet::findsTheSheetAndItsColumnNames_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("codes");   // of the goods imported
    // The goods stand on Sheet1, the workbook's only sheet.
    QTest::newRow("one sheet of another name") << "价目表.xls" << QStringList{"2001"};
    // 商品资料.xls has a sheet of notes before the one named like the file.
    QTest::newRow("sheet named like the file") << "商品资料.xls" << QStringList{"1001", "A'1", "a'1x"};
    // A title and a date above the column names, as a printed price list has.
    QTest::newRow("title above the column names") << "标题行.xls" << QStringList{"4001", "4002"};
}

void TestSpreadsheet::findsTheSheetAndItsColumnNames()
{
    QFETCH(QString, file);
    QFETCH(QStringList, codes);
    TestDatabase db;
    auto cnn = db.connect();
    WorkbookConnection incnn;
    RecordedProgress progress;
    importWorkbook(*cnn, incnn, goodsImport(), workbook(file), progress);
    QCOMPARE(rowsOf(*cnn, "sp", {"药品编号"}), codes);
}

// openpyxl keeps no results of the formulas it writes: such a price is unknown, and the
// row is refused, not stored without a price.
void TestSpreadsheet::refusesAFormulaWithoutItsResult()
{
    TestDatabase db;
    auto cnn = db.connect();
    WorkbookConnection incnn;
    RecordedProgress progress;
    const ImportOutcome outcome = importWorkbook(*cnn, incnn, goodsImport(), workbook("formats/xlsx/未计算的公式.xlsx"), progress);
    QCOMPARE(outcome.added, 1);
    QCOMPARE(outcome.refused.size(), 1);
    QCOMPARE(outcome.refused.first().sheetRow, 3);
    QCOMPARE(outcome.refused.first().reason, "售价是公式，文件中没有它的计算结果（请在电子表格程序中重新计算并保存）");
    QCOMPARE(rowsOf(*cnn, "sp", {"药品编号", "售价"}), QStringList{"F001|8"});
}

// The question comes once, with the number of goods the catalogue knows, and only when
// there are any; No leaves them as they were, Yes gives them the file's values where these
// differ, and the counts tell which.
void TestSpreadsheet::goodsImportAsksOnceAndUpdatesWhenTold()
{
    TestDatabase db;
    // A stored code with a quote (A'1), and one in other letter case (A'1X, the file's a'1x).
    db.exec("insert into sp (药品编号, 药品全名, 条形码, 售价, 份数) values "
            "('A''1', '已有', '6904444444444', 1, 1), ('A''1X', '维生素C片', '6904444444444', 7, 3)");
    auto cnn = db.connect();
    WorkbookConnection incnn;
    QList<int> asked;
    const auto answer = [&](bool yes) {
        return [&asked, yes](int known) {
            asked << known;
            return yes;
        };
    };
    RecordedProgress skipping;
    const ImportOutcome skipped = importWorkbook(*cnn, incnn, goodsImport(), workbook("商品资料.xls"), skipping, answer(false));
    QCOMPARE(asked, QList<int>{2});
    QCOMPARE(importSummary(skipped).section('\r', 1, 1), "新增 1 行，更新 0 行，未变 2 行，未导入 1 行。");
    QCOMPARE(rowsOf(*cnn, "sp", goodsFields),
             QStringList({"A'1|已有|6904444444444|1|1", "A'1X|维生素C片|6904444444444|7|3", "1001|阿莫西林胶囊|6901234567890|12.5|2"}));
    QCOMPARE(skipping.steps, QStringList({"reading", "writing 3"}));

    asked.clear();
    RecordedProgress updating;
    const ImportOutcome updated = importWorkbook(*cnn, incnn, goodsImport(), workbook("商品资料.xls"), updating, answer(true));
    QCOMPARE(asked, QList<int>{3});
    // A'1 takes the file's values; a'1x its specification and unit, its empty price cell
    // leaving the price as it was, its code's letter case as the table compares it alike;
    // 1001 is as the file has it.
    QCOMPARE(updated.updated, 2);
    QCOMPARE(updated.unchanged, 1);
    QCOMPARE(updated.pricesChanged, 1);
    QCOMPARE(rowsOf(*cnn, "sp", goodsFields),
             QStringList({"A'1|板蓝根颗粒|6902222222222|18|1", "A'1X|维生素C片|6904444444444|7|3",
                          "1001|阿莫西林胶囊|6901234567890|12.5|2"}));
    QCOMPARE(db.scalar("select 规格 || 单位 from sp where 药品编号 = 'A''1X'").toString(), "100mg*100片瓶");
    // The search index follows the names the update changed.
    QCOMPARE(db.scalar("select count(*) from sp_search where sp_search match '板蓝根'").toInt(), 1);
    QCOMPARE(db.scalar("select count(*) from sp_search where sp_search match '已有'").toInt(), 0);

    // A file of none but new goods asks nothing.
    asked.clear();
    importWorkbook(*cnn, incnn, goodsImport(), workbook("价目表.xls"), updating, answer(true));
    QVERIFY(asked.isEmpty());
}

// Goods come back to the catalogue after their last label was printed: the import marks
// that label to change where the price it carried is not the new one, and takes the mark
// away where it is, as adding the goods one at a time does; other labels stay as they were.
void TestSpreadsheet::goodsAddedAgainMarkTheirLastLabels()
{
    TestDatabase db;
    db.exec("insert into sp (药品编号, 售价) values ('YP1', 5)");
    db.exec("insert into lastlabel (药品编号, 售价, 份数, 调价) values "
            "('YP1', 4, 1, 1), ('YP2', 12.5, 1, 1), ('yp3', 7, 2, 0), ('YP4', 3, 1, 0), ('YP6', 2, 1, 0)");
    QTemporaryDir dir;
    const QString path = dir.filePath("调价单.csv");
    QFile csv(path);
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("药品编号,药品名称,售价\nYP1,已有,6\nYP2,维C,12.50\nYP3,板蓝根,8\nYP5,新药,1\nYP6,无价,\n");
    csv.close();
    auto cnn = db.connect();
    WorkbookConnection incnn;
    RecordedProgress progress;
    importWorkbook(*cnn, incnn, goodsImport(), path, progress);
    QCOMPARE(rowsOf(*cnn, "lastlabel", {"药品编号", "调价"}), QStringList({"YP1|1", "YP2|0", "yp3|1", "YP4|0", "YP6|1"}));
}

void TestSpreadsheet::printListImportKeysOnBarcodesThenCodes()
{
    TestDatabase db;
    db.exec("insert into bqdy (药品编号, 条形码, 份数) values ('7001', NULL, 5)");
    auto cnn = db.connect();
    WorkbookConnection incnn;
    RecordedProgress progress;
    const ImportOutcome outcome = importWorkbook(*cnn, incnn, printListImport(), workbook("打印清单.xls"), progress);
    // The same code twice under two barcodes; the barcode seen twice is refused.
    QCOMPARE(rowsOf(*cnn, "bqdy", listFields),
             QStringList({"0|7001|Null|5|Null", "1|1001|6901234567890|2|12.5", "1|1001|6901234567891|1|12.5"}));
    QCOMPARE(outcome.refused.size(), 1);
    QCOMPARE(progress.advanced, 2);
}

void TestSpreadsheet::failuresWriteNothing_data()
{
    QTest::addColumn<QString>("stored");    // the catalogue's goods before the import
    QTest::addColumn<QString>("trigger");   // makes the database fail at goods 3003, after 3001 is added
    QTest::addColumn<bool>("update");
    QTest::newRow("the disk fills while adding") << "" << "before insert on sp when new.药品编号 = '3003'" << false;
    QTest::newRow("the disk fills while updating") << "('3003', '第三行', 99)" << "before update on sp when new.药品编号 = '3003'" << true;
}

// An import is all or nothing: when the database fails midway, what the import wrote
// before is taken back, and the connection is fit for work.
void TestSpreadsheet::failuresWriteNothing()
{
    QFETCH(QString, stored);
    QFETCH(QString, trigger);
    QFETCH(bool, update);
    TestDatabase db;
    if (!stored.isEmpty())
        db.exec("insert into sp (药品编号, 药品全名, 售价) values " + stored);
    db.exec(QStringLiteral("create trigger full_disk %1 begin select raise(abort, 'database or disk is full'); end").arg(trigger));
    auto cnn = db.connect();
    WorkbookConnection incnn;
    RecordedProgress progress;
    QVERIFY_THROWS_EXCEPTION(EngineError, importWorkbook(*cnn, incnn, goodsImport(), workbook("份数字母.xls"), progress,
                                                         [&](int) { return update; }));
    QVERIFY(!incnn.isOpen());
    QCOMPARE(rowsOf(*cnn, "sp", goodsFields), stored.isEmpty() ? QStringList() : QStringList{"3003|第三行|Null|99|Null"});
    QVERIFY(!cnn->database().inTransaction());
    QCOMPARE(db.scalar("select count(*) from sp_search where sp_search match '第一行'").toInt(), 0);
    db.exec("drop trigger full_disk");
    db.exec("insert into sp (药品全名) values ('手工加的药')");
    QCOMPARE(db.scalar("select count(*) from sp_search where sp_search match '手工加'").toInt(), 1);
}

// The format's longest sheet, written by the fixture script at test time.
void TestSpreadsheet::largestSheetImportsCompletely()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("大表.xls");
    QProcess script;
    script.start(workbook("make-workbooks.py"), {"--rows", "65535", path});
    QVERIFY(script.waitForFinished(120000));
    QCOMPARE(script.exitCode(), 0);

    TestDatabase db;
    auto cnn = db.connect();
    WorkbookConnection incnn;
    RecordedProgress progress;
    importWorkbook(*cnn, incnn, goodsImport(), path, progress);
    QCOMPARE(progress.advanced, 65535);
    QCOMPARE(db.scalar("select count(distinct 药品编号) from sp").toInt(), 65535);
    QCOMPARE(db.scalar("select 药品编号 || 条形码 from sp where 编号 = (select max(编号) from sp)").toString(),
             "G0655346900000065534");
    // The catalogue's search index took every row.
    QCOMPARE(db.scalar("select count(*) from sp_search where sp_search match '测试药品65534号'").toInt(), 1);
}

// The workbook a newcomer tries the program with: every row arrives, barcodes as text
// with a right check digit.
void TestSpreadsheet::sampleWorkbookImportsWhole()
{
    TestDatabase db;
    auto cnn = db.connect();
    WorkbookConnection incnn;
    RecordedProgress progress;
    importWorkbook(*cnn, incnn, goodsImport(), qEnvironmentVariable("BQ_SAMPLES") + QStringLiteral("/商品资料样例.xls"), progress);
    QCOMPARE(db.scalar("select count(distinct 药品编号) from sp").toInt(), 200);
    Query goods(*cnn);
    goods.setSql(QStringLiteral("select 条形码 from sp"));
    goods.open();
    for (goods.first(); !goods.eof(); goods.next()) {
        const QString barcode = goods.text(QStringLiteral("条形码"));
        QCOMPARE(barcode.size(), 13);
        QVERIFY2(hasGs1CheckDigit(barcode), qPrintable(barcode));
    }
}

QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "test_spreadsheet.moc"
