// The workbook reader on files written by real spreadsheet writers, and the imports
// into the catalogue and the print list without their windows.
#include "biffworkbook.h"
#include "checkdigit.h"
#include "connection.h"
#include "engineerror.h"
#include "query.h"
#include "recordedprogress.h"
#include "sqlite.h"
#include "testdatabase.h"
#include "workbookconnection.h"
#include "workbookimport.h"
#include "workbookquery.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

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
// one the fixtures' script writes (once) into the build's folder of generated workbooks;
// empty when LibreOffice is not there.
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
    void goodsImportAddsNewCodesOnly();
    void printListImportKeysOnBarcodes();
    void importsThatWriteNothingEndWell_data();
    void importsThatWriteNothingEndWell();
    void failuresKeepTheRowsBefore_data();
    void failuresKeepTheRowsBefore();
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
    QVERIFY_THROWS_EXCEPTION(EngineError, sheet.text("没有的列"));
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
    QVERIFY_THROWS_EXCEPTION(EngineError, other.open());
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
        const CellGrid cells = book.worksheet(QStringLiteral("表"));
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
    } catch (const EngineError &e) {
        QFAIL(qPrintable(e.text()));
    }
    QCOMPARE(progress.steps, QStringList({QStringLiteral("begin %1").arg(rows), "end"}));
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
    QTest::newRow("encrypted") << "加密.xls" << passwordToOpen;
    QTest::newRow("encrypted .xlsx") << "formats/xlsx/加密.xlsx" << passwordToOpen;
    QTest::newRow("Excel 5.0/95") << "旧格式.xls"
                                  << "工作簿是 Excel 5.0/95 的旧格式，无法读取。请在电子表格程序中另存为 Excel 97-2003 工作簿（.xls），再导入。";
}

void TestSpreadsheet::refusesWithItsOwnReason()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    TestDatabase db;
    auto cnn = db.connect();
    WorkbookConnection incnn;
    RecordedProgress progress;
    try {
        importWorkbook(*cnn, incnn, goodsImport(), workbook(file), progress);
        QFAIL("the workbook was read");
    } catch (const EngineError &e) {
        QCOMPARE(e.text(), reason);
    }
    QVERIFY(progress.steps.isEmpty());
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

// A file that is not a readable workbook is an error of the connection or of the sheet,
// never a crash and never rows made up.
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
    QVERIFY_THROWS_EXCEPTION(EngineError, importWorkbook(*cnn, incnn, goodsImport(), path, progress));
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
        } catch (const EngineError &e) {
            QVERIFY2(e.text().contains("本程序的数据库文件"), qPrintable(e.text()));
        }
    }
    QCOMPARE(db.scalar("select count(*) from sp").toInt(), 1);
}

void TestSpreadsheet::goodsImportAddsNewCodesOnly()
{
    TestDatabase db;
    // A stored code with a quote, and a stored barcode that the import must not compare.
    db.exec("insert into sp (药品编号, 药品全名, 条形码) values ('A''1', '已有', '6904444444444')");
    auto cnn = db.connect();
    WorkbookConnection incnn;
    RecordedProgress progress;
    importWorkbook(*cnn, incnn, goodsImport(), workbook("商品资料.xls"), progress);
    QCOMPARE(progress.steps, QStringList({"begin 4", "end"}));
    QCOMPARE(progress.advanced, 4);
    QVERIFY(!incnn.isOpen());
    const QStringList expected = {
        "A'1|已有|6904444444444|Null|Null",
        "1001|阿莫西林胶囊|6901234567890|12.5|2",   // the second row with 1001 is skipped
        "a'1x|维生素C片|6904444444444|Null|3",     // an empty price has no value
    };
    QCOMPARE(rowsOf(*cnn, "sp", goodsFields), expected);
    QCOMPARE(db.scalar("select typeof(售价) || typeof(份数) from sp where 药品编号 = '1001'").toString(), "realinteger");
    QCOMPARE(db.scalar("select 供应商 || 规格 || 生产厂家 || 单位 from sp where 药品编号 = '1001'").toString(),
             "华康医药0.25g*24粒石药集团盒");

    // Again: every row is there already.
    RecordedProgress again;
    importWorkbook(*cnn, incnn, goodsImport(), workbook("商品资料.xls"), again);
    QCOMPARE(again.steps, QStringList({"begin 4", "end"}));
    QCOMPARE(rowsOf(*cnn, "sp", goodsFields), expected);
}

void TestSpreadsheet::printListImportKeysOnBarcodes()
{
    TestDatabase db;
    auto cnn = db.connect();
    WorkbookConnection incnn;
    RecordedProgress progress;
    importWorkbook(*cnn, incnn, printListImport(), workbook("打印清单.xls"), progress);
    // The same code twice under two barcodes; the barcode seen twice is added once.
    QCOMPARE(rowsOf(*cnn, "bqdy", listFields),
             QStringList({"1|1001|6901234567890|2|12.5", "1|1001|6901234567891|Null|12.5"}));
    QCOMPARE(progress.advanced, 3);
}

void TestSpreadsheet::importsThatWriteNothingEndWell_data()
{
    QTest::addColumn<QString>("stored");   // the catalogue's codes before the import
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("progressSteps");
    QTest::newRow("sheet with only the header") << QString() << "仅表头.xls" << QStringList({"begin 0", "end"});
    // A sheet without 份数 whose rows are all in the catalogue already never needs the column.
    QTest::newRow("missing column, every row skipped") << "1001" << "缺列.xls" << QStringList({"begin 1", "end"});
}

void TestSpreadsheet::importsThatWriteNothingEndWell()
{
    QFETCH(QString, stored);
    QFETCH(QString, file);
    QFETCH(QStringList, progressSteps);
    TestDatabase db;
    if (!stored.isEmpty())
        db.exec(QStringLiteral("insert into sp (药品编号) values ('%1')").arg(stored));
    auto cnn = db.connect();
    WorkbookConnection incnn;
    RecordedProgress progress;
    importWorkbook(*cnn, incnn, goodsImport(), workbook(file), progress);
    QCOMPARE(progress.steps, progressSteps);
    QCOMPARE(rowsOf(*cnn, "sp", QStringList{"药品编号"}), stored.isEmpty() ? QStringList() : QStringList{stored});
}

void TestSpreadsheet::failuresKeepTheRowsBefore_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("rowsAdvanced");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("progressSteps");
    // 价目表.xls holds its goods on Sheet1, not on a sheet named 价目表.
    QTest::newRow("no sheet of the file's name") << "价目表.xls" << 0 << QStringList() << QStringList();
    QTest::newRow("letters in 份数") << "份数字母.xls" << 1 << QStringList({"3001|第一行|6906|1|1"})
                                     << QStringList({"begin 3"});
    QTest::newRow("no 份数 column") << "缺列.xls" << 0 << QStringList() << QStringList({"begin 1"});
}

void TestSpreadsheet::failuresKeepTheRowsBefore()
{
    QFETCH(QString, file);
    QFETCH(int, rowsAdvanced);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, progressSteps);
    TestDatabase db;
    auto cnn = db.connect();
    WorkbookConnection incnn;
    RecordedProgress progress;
    QVERIFY_THROWS_EXCEPTION(EngineError, importWorkbook(*cnn, incnn, goodsImport(), workbook(file), progress));
    QCOMPARE(progress.steps, progressSteps);
    QCOMPARE(progress.advanced, rowsAdvanced);
    QVERIFY(!incnn.isOpen());
    QCOMPARE(rowsOf(*cnn, "sp", goodsFields), kept);
    // The connection is left fit for work: nothing of the import is pending, the rows kept
    // are in the search index, and rows added later are indexed again.
    QVERIFY(!cnn->database().inTransaction());
    QCOMPARE(db.scalar("select count(*) from sp_search where sp_search match '第一行'").toInt(), kept.size());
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
    importWorkbook(*cnn, incnn, goodsImport(), QStringLiteral(BQ_SAMPLES "/商品资料样例.xls"), progress);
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
