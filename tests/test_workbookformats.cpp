// The imports read Excel 97-2003, Office Open XML and comma-separated files alike: the
// same rows written by different programs in every format give the same outcome. Then
// what each reader of its own must get right, and the damaged files it must refuse.
#include "query.h"
#include "recordedprogress.h"
#include "testdatabase.h"
#include "workbookconnection.h"
#include "workbookerror.h"
#include "workbookfile.h"
#include "workbookimport.h"
#include "workbookquery.h"
#include "xmlpieces.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString fixtures()
{
    return qEnvironmentVariable("BQ_FIXTURES") + QStringLiteral("/workbooks/");
}

// The writers of the same sheets: their folder under formats/ and the files' suffix.
const QList<std::pair<QString, QString>> writers = {
    {"xls", ".xls"},          {"xlsx-libreoffice", ".xlsx"}, {"xlsx-openpyxl", ".xlsx"},
    {"csv-utf8", ".csv"},     {"csv-utf8-bom", ".csv"},      {"csv-gbk", ".csv"},
};

QString written(const QString &writer, const QString &sheet)
{
    for (const auto &[folder, suffix] : writers)
        if (folder == writer)
            return fixtures() + QStringLiteral("formats/%1/%2%3").arg(folder, sheet, suffix);
    return {};
}

// The rows of a table as "field=value" texts with each value's storage type, in the order
// they were added.
QStringList rowsOf(Connection &cnn, const QString &table, const QStringList &fields)
{
    Query query(cnn);
    QStringList typed;
    for (const QString &field : fields)
        typed << QStringLiteral("%1, typeof(%1) as 类型%2").arg(field).arg(typed.size());
    query.setSql(QStringLiteral("select %1 from %2 order by rowid").arg(typed.join(QLatin1String(", ")), table));
    query.open();
    QStringList rows;
    for (query.first(); !query.eof(); query.next()) {
        QStringList cells;
        for (int i = 0; i < fields.size(); ++i) {
            const QVariant value = query.value(fields.at(i));
            const QString type = query.value(QStringLiteral("类型%1").arg(i)).toString();
            cells << (value.isNull() ? QStringLiteral("Null") : value.toString() + (type == QLatin1String("text") ? QString() : u':' + type));
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

const QStringList goodsFields = {"药品编号", "药品全名", "供应商", "规格", "生产厂家", "条形码", "单位", "售价", "份数"};
const QStringList listFields = {"选择", "药品编号", "药品全名", "条形码", "份数", "售价"};

// The texts of every record of the sheet named like the file, column by column.
QStringList sheetTexts(const QString &path, const QStringList &columns)
{
    WorkbookConnection incnn;
    incnn.setConnectionString(workbookConnectionString(path));
    incnn.open();
    WorkbookQuery sheet(incnn);
    sheet.setSql(sheetStatement(path));
    sheet.open();
    QStringList records;
    for (sheet.first(); !sheet.eof(); sheet.next()) {
        QStringList texts;
        for (const QString &column : columns)
            texts << sheet.text(column);
        records << texts.join(QLatin1Char('|'));
    }
    return records;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

} // namespace

class TestWorkbookFormats : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyFormatImportsAlike_data();
    void everyFormatImportsAlike();
    void everyFormatReadsTheSameTexts_data();
    void everyFormatReadsTheSameTexts();
    void readerFollowsTheContent_data();
    void readerFollowsTheContent();
    void readsWhatExcelWrites();
    void datesOfThe1904System();
    void readsCsvAsWritten_data();
    void readsCsvAsWritten();
    void refusesDamagedFiles_data();
    void refusesDamagedFiles();
    void refusesAZipBombUnopened();
    void holdsNoMoreCellsThanALargestSheet();
    void cutsBetweenChildrenOnly_data();
    void cutsBetweenChildrenOnly();
    void piecesOfASheetReadAsTheWhole_data();
    void piecesOfASheetReadAsTheWhole();
    void leavesOutAnElementOnly_data();
    void leavesOutAnElementOnly();
};

void TestWorkbookFormats::everyFormatImportsAlike_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("printList");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("outcome");   // the closing message, or why the file is refused

    struct Case {
        const char *sheet;
        bool printList;
        QStringList rows;
        QString outcome;
    };
    const QString added = QStringLiteral("导入操作成功！\r新增 %1 行，更新 0 行，未变 0 行，未导入 %2 行。");
    const QList<Case> cases = {
        // Codes and barcodes keep their zeros, texts their line breaks, quotes, commas,
        // semicolons and tabs; prices and copies are numbers, empty copies one.
        {"商品资料", false,
         {"1001|阿莫西林胶囊|华康医药|0.25g*24粒|石药集团|6901234567890|盒|12.5:real|2:integer",
          "A'1|板蓝根颗粒\n(无糖型)|华康医药|10g,20袋|白云山|6902222222222|袋|18:real|1:integer",
          "00123|维生素C片 \"VC\"||100mg*100片;瓶装||6904444444444|瓶|Null|3:integer",
          "a'1x|复方\t甘草片|国药控股|10mg*12片|北京双鹤|06905555555555|盒|0.3:real|10:integer"},
         added.arg(4).arg(1) + "\r未导入的行：\r第 4 行：药品编号“1001”与第 2 行相同"},
        // The same code under two barcodes; the barcode seen twice is taken once.
        {"打印清单", true,
         {"1:integer|1001|阿莫西林胶囊|6901234567890|2:integer|12.5:real",
          "1:integer|1001|阿莫西林胶囊|6901234567891|1:integer|12.5:real"},
         added.arg(2).arg(1) + "\r未导入的行：\r第 4 行：条形码“6901234567890”与第 2 行相同"},
        {"份数字母", false,
         {"3001|第一行||||6906|盒|1:real|1:integer", "3003|第三行||||6908|盒|3:real|3:integer"},
         added.arg(2).arg(1) + "\r未导入的行：\r第 3 行：份数“两盒”不是 1 以上的整数"},
        {"缺列", false, {"1001|阿莫西林胶囊||||690|盒|12.5:real|1:integer"}, added.arg(1).arg(0) + "\r文件中没有这些列：份数。"},
        {"仅表头", false, {}, "拒绝：工作表“仅表头”只有列名，没有一行数据。"},
        // A shop's price list: every bad row is told of by its number, the others go in.
        {"调价单", false,
         {"YP001|阿莫西林胶囊|华康医药|0.25g*24粒|石药集团|6931000000056|盒|12.5:real|1:integer",
          "YP002|板蓝根颗粒||10g*20袋||6931000000063|袋|12.5:real|2:integer",
          "YP004|复方甘草片||||6931000000087|瓶|1234:real|1:integer",
          "YP010|没有售价|||||盒|Null|1:integer"},
         added.arg(4).arg(8)
             + "\r未导入的行："
               "\r第 5 行：条形码“6.90123E+12”是科学计数法写的数，位数已经丢失"
               "\r第 6 行：没有药品编号"
               "\r第 8 行：份数“2.5”不是 1 以上的整数"
               "\r第 9 行：份数“三”不是 1 以上的整数"
               "\r第 10 行：售价“abc”不是数字"
               "\r第 11 行：份数“0”不是 1 以上的整数"
               "\r第 12 行：份数“-2”不是 1 以上的整数"
               "\r第 13 行：药品编号“YP001”与第 2 行相同"},
    };
    for (const Case &c : cases)
        for (const auto &[writer, suffix] : writers)
            QTest::addRow("%s %s", c.sheet, qPrintable(writer))
                << written(writer, QString::fromUtf8(c.sheet)) << c.printList << c.rows << c.outcome;
}

void TestWorkbookFormats::everyFormatImportsAlike()
{
    QFETCH(QString, path);
    QFETCH(bool, printList);
    QFETCH(QStringList, rows);
    QFETCH(QString, outcome);
    TestDatabase db;
    auto cnn = db.connect();
    WorkbookConnection incnn;
    RecordedProgress progress;
    const WorkbookImportKind &kind = printList ? printListImport() : goodsImport();
    QString told;
    try {
        told = importSummary(importWorkbook(*cnn, incnn, kind, path, progress));
    } catch (const WorkbookError &e) {
        told = QStringLiteral("拒绝：") + e.text();
    }
    QCOMPARE(told, outcome);
    QVERIFY(!incnn.isOpen());
    QCOMPARE(rowsOf(*cnn, kind.table, printList ? listFields : goodsFields), rows);
}

void TestWorkbookFormats::everyFormatReadsTheSameTexts_data()
{
    QTest::addColumn<QString>("path");
    for (const auto &[writer, suffix] : writers)
        QTest::addRow("%s", qPrintable(writer)) << written(writer, QStringLiteral("类型"));
}

// Numbers in their shortest form, dates as the day they show, texts as written, however
// each format holds them.
void TestWorkbookFormats::everyFormatReadsTheSameTexts()
{
    QFETCH(QString, path);
    QCOMPARE(sheetTexts(path, {"混合", "日期", "编号", "数字"}),
             (QStringList{"1001|2026-12-11|00123|6901234567890", "A-1|2027-01-02|00456|12.5", "|||0.3"}));
}

void TestWorkbookFormats::readerFollowsTheContent_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("name");   // the file is imported under this name
    QTest::addColumn<int>("added");      // -1: refused
    // Its sheet holds the column names only: refused as such, so read as what it is.
    QTest::newRow("workbook of the newer format under .xls") << fixtures() + "新格式.xls" << "新格式.xls" << -1;
    QTest::newRow(".xlsx under .xls") << written("xlsx-libreoffice", "商品资料") << "商品资料.xls" << 4;
    QTest::newRow(".xls under .csv") << written("xls", "商品资料") << "商品资料.csv" << 4;
    QTest::newRow(".xlsx under .csv") << written("xlsx-openpyxl", "商品资料") << "商品资料.csv" << 4;
    QTest::newRow("suffix in capitals") << written("csv-gbk", "商品资料") << "商品资料.CSV" << 4;
    QTest::newRow("text under .xls") << written("csv-utf8", "商品资料") << "商品资料.xls" << -1;
    QTest::newRow("text under .txt") << written("csv-utf8", "商品资料") << "商品资料.txt" << -1;
}

// Which reader reads a file is decided by what it holds; only text needs its name.
void TestWorkbookFormats::readerFollowsTheContent()
{
    QFETCH(QString, source);
    QFETCH(QString, name);
    QFETCH(int, added);
    QTemporaryDir dir;
    const QString path = writeFile(dir, name, contentOf(source));
    TestDatabase db;
    auto cnn = db.connect();
    WorkbookConnection incnn;
    RecordedProgress progress;
    try {
        importWorkbook(*cnn, incnn, goodsImport(), path, progress);
        QVERIFY(added >= 0);
    } catch (const WorkbookError &e) {
        QVERIFY2(added < 0, qPrintable(e.text()));
    }
    QCOMPARE(db.scalar("select count(*) from sp").toInt(), qMax(added, 0));
}

// A workbook as Excel and WPS write one: rich-text runs and phonetic readings, inline
// strings, formulas with their last results, numbers that are dates by their format,
// rows and cells without references, and a cell far out.
void TestWorkbookFormats::readsWhatExcelWrites()
{
    const QString path = fixtures() + "formats/xlsx/格式.xlsx";
    WorkbookConnection incnn;
    incnn.setConnectionString(workbookConnectionString(path));
    incnn.open();
    WorkbookQuery sheet(incnn);
    sheet.setSql(sheetStatement(path));
    sheet.open();
    QCOMPARE(sheet.recordCount(), 8);   // rows 2 to 9, the empty ones between too
    sheet.first();
    QCOMPARE(sheet.value("药品编号"), QVariant("1001"));   // numbers and texts: a column of text
    QCOMPARE(sheet.value("药品全名"), QVariant("阿莫西林胶囊 "));
    QCOMPARE(sheet.value("规格"), QVariant("10mg*12片"));
    QCOMPARE(sheet.value("售价"), QVariant(12.5));   // a quoted "d" in its format is no date
    QCOMPARE(sheet.value("日期"), QVariant(QDate(2026, 12, 11)));
    QCOMPARE(sheet.value("时刻"), QVariant(QTime(12, 0)));
    QCOMPARE(sheet.value("备注"), QVariant("2026-12-11 18:00:00"));
    sheet.next();
    QCOMPARE(sheet.text("药品编号"), "007");
    QCOMPARE(sheet.text("药品全名"), "板蓝根");
    QCOMPARE(sheet.text("规格"), "TRUE");
    QVERIFY(sheet.value("售价").isNull());   // #DIV/0!
    QCOMPARE(sheet.value("日期"), QVariant(QDate(2027, 1, 1)));
    QCOMPARE(sheet.text("备注"), "第一行\r\n第二行 _x0041_");
    sheet.next();
    QCOMPARE(sheet.text("药品编号"), "6901234567890");
    QCOMPARE(sheet.text("药品全名"), "无编号的行");
    QVERIFY(sheet.value("规格").isNull());
    QCOMPARE(sheet.text("售价"), "0.3");
    for (int empty = 0; empty < 4; ++empty) {
        sheet.next();
        QVERIFY(sheet.value("药品编号").isNull());
    }
    sheet.next();
    QCOMPARE(sheet.text("F28"), "药品编号");   // AB9; XFD9 lies past the columns read
    sheet.next();
    QVERIFY(sheet.eof());
    QVERIFY_THROWS_EXCEPTION(WorkbookError, sheet.requireColumn("F29"));
}

void TestWorkbookFormats::datesOfThe1904System()
{
    QCOMPARE(sheetTexts(fixtures() + "formats/xlsx/纪元1904.xlsx", {"日期"}), QStringList{"1904-01-01"});
}

void TestWorkbookFormats::readsCsvAsWritten_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("rows");   // cells joined by |, an empty cell as -
    QTest::newRow("commas, no line break at the end") << QByteArray("编号,名称\n1,阿莫西林\n2,板蓝根")
                                                      << QStringList{"编号", "名称"} << QStringList{"1|阿莫西林", "2|板蓝根"};
    QTest::newRow("semicolons, though the quoted name holds commas")
        << QByteArray("\"编号,甲\";名称;售价\r\n01;\"a,b\";12,5\r\n") << QStringList{"编号,甲", "名称", "售价"}
        << QStringList{"01|a,b|12,5"};
    QTest::newRow("tabs") << QByteArray("编号\t名称,规格\t单位\r\n1\t10g,20袋\t盒\r\n")
                          << QStringList{"编号", "名称,规格", "单位"} << QStringList{"1|10g,20袋|盒"};
    QTest::newRow("quotes: doubled, in the middle of a field, after a closing one")
        << QByteArray("a,b,c\n\"say \"\"hi\"\"\",5\"x,\"ab\"cd\n") << QStringList{"a", "b", "c"}
        << QStringList{"say \"hi\"|5\"x|abcd"};
    QTest::newRow("line breaks inside quotes, line ends of every kind")
        << QByteArray("a,b\r\n\"one\r\ntwo\",x\r\"3\n\",y\nz,\n") << QStringList{"a", "b"}
        << QStringList{"one\r\ntwo|x", "3\n|y", "z|-"};
    QTest::newRow("empty lines and fields, blanks kept") << QByteArray("a,b\n\n , \n,2\n\n\n")
                                                         << QStringList{"a", "b"} << QStringList{"-|-", " | ", "-|2"};
    QTest::newRow("UTF-8 with its byte order mark") << QByteArray("\xEF\xBB\xBF编号\n1\n") << QStringList{"编号"}
                                                    << QStringList{"1"};
    QTest::newRow("GBK") << QByteArray("\xD2\xA9\xC6\xB7\xB1\xE0\xBA\xC5,\xB9\xE6\xB8\xF1\n1,10mg*12\xC6\xAC\n")
                         << QStringList{"药品编号", "规格"} << QStringList{"1|10mg*12片"};
    QTest::newRow("UTF-16 with its byte order mark")
        << QByteArray("\xFF\xFE\x16\x7F\xF7\x53\x0A\x00\x31\x00", 10) << QStringList{"编号"} << QStringList{"1"};
    QTest::newRow("a column without a name, one past the header") << QByteArray("a,,a\n1,2,3,4\n")
                                                                   << QStringList{"a", "F2", "F3", "F4"}
                                                                   << QStringList{"1|2|3|4"};
}

// A file of comma-separated values is one sheet of texts, exactly as written.
void TestWorkbookFormats::readsCsvAsWritten()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, rows);
    const QVector<WorksheetCells> sheets = readWorkbook(content, QStringLiteral("/价目/商品.csv"));
    QCOMPARE(sheets.size(), 1);
    QCOMPARE(sheets.first().columns, columns);
    QStringList texts;
    const CellGrid &grid = sheets.first().rows;
    for (int r = 0; r < grid.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < columns.size(); ++c) {
            const QVariant cell = grid.value(r, c);
            QVERIFY(cell.isNull() || cell.typeId() == QMetaType::QString);
            cells << (cell.isNull() ? QStringLiteral("-") : cell.toString());
        }
        texts << cells.join(QLatin1Char('|'));
    }
    QCOMPARE(texts, rows);
}

void TestWorkbookFormats::refusesDamagedFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    const QString damaged = fixtures() + "formats/xlsx/";
    const QByteArray good = contentOf(written("xlsx-libreoffice", "商品资料"));
    for (const auto &[file, reason] : QList<std::pair<QString, QString>>{
             {"坏引用", "单元格“1A”不合规范"},
             {"坏引用在后", "第 42 行的单元格“1A”不合规范"},
             {"坏行号", "行号“1048577”不合规范"},
             {"坏数字", "单元格值“1,5”不合规范"},
             {"坏共享串", "不存在的共享字符串 3"},
             {"坏XML", "不是正确的 XML"},
             {"文档类型", "文档类型定义"},
             {"谎报大小", "比它标明的大小长"},
             {"大小不合理", "标明的大小不合理"}})
        QTest::addRow("%s", qPrintable(file)) << file + ".xlsx" << contentOf(damaged + file + ".xlsx") << reason;
    QTest::newRow("cut short") << "商品资料.xlsx" << good.left(good.size() / 2) << "不是完整的 zip 文件";
    QByteArray scrambled = good;
    for (qsizetype i = 200; i < scrambled.size(); i += 97)
        scrambled[i] = char(scrambled.at(i) ^ 0x5A);
    QTest::newRow("scrambled") << "商品资料.xlsx" << scrambled << "已损坏";
    QTest::newRow("zip of no workbook") << "商品资料.xlsx" << contentOf(damaged + "无工作簿.xlsx") << "不是 Excel 工作簿";
    QTest::newRow("csv, quote never closed") << "商品资料.csv" << QByteArray("药品编号\n1\n\"2\n3\n") << "第 3 行的引号没有结束";
    QTest::newRow("csv, neither UTF-8 nor GBK") << "商品资料.csv" << QByteArray("药品编号\n\x80\x80\n") << "既不是 UTF-8 也不是 GBK";
    QTest::newRow("csv, empty") << "商品资料.csv" << QByteArray() << "是空文件（0 字节）";
}

// A damaged file is refused with the reason in the operator's language, nothing imported.
void TestWorkbookFormats::refusesDamagedFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = writeFile(dir, name, content);
    TestDatabase db;
    auto cnn = db.connect();
    WorkbookConnection incnn;
    RecordedProgress progress;
    try {
        importWorkbook(*cnn, incnn, goodsImport(), path, progress);
        QFAIL("the damaged file was imported");
    } catch (const WorkbookError &e) {
        QVERIFY2(e.text().contains(reason), qPrintable(e.text()));
    }
    QVERIFY(!incnn.isOpen());
    QCOMPARE(db.scalar("select count(*) from sp").toInt(), 0);
}

// A few megabytes that would unpack to 1.5 GiB of rows are refused from the sizes they
// state, before anything is unpacked.
void TestWorkbookFormats::refusesAZipBombUnopened()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("炸弹.xlsx");
    QProcess script;
    script.start(fixtures() + "make-formats.py", {"--oversized", path});
    QVERIFY(script.waitForFinished(120000));
    QCOMPARE(script.exitCode(), 0);
    try {
        readWorkbook(contentOf(path), path);
        QFAIL("the bomb was read");
    } catch (const WorkbookError &e) {
        QCOMPARE(e.text(), "工作簿文件解压后超过 1024 MB，不是商品资料，不予读取。");
    }
}

// Cells are held as they are found, only those with a value; rows past the last a
// workbook can have are refused, and columns past an Excel 97-2003 sheet's last are left out.
void TestWorkbookFormats::holdsNoMoreCellsThanALargestSheet()
{
    CellGridBuilder far;
    far.put(1048575, 255, 1.0);
    far.put(3, 16383, 2.0);
    const CellGrid grid = far.take();
    QCOMPARE(grid.rowCount(), 1048576);
    QCOMPARE(grid.columnCount(), 256);
    QCOMPARE(grid.cellCount(), 1);
    QVERIFY(grid.value(3, 255).isNull());
    QVERIFY_THROWS_EXCEPTION(WorkbookError, CellGridBuilder().put(1048576, 0, 1.0));
}

void TestWorkbookFormats::cutsBetweenChildrenOnly_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArrayList>("runs");   // the children each piece holds; none: left whole
    const QByteArray declaration = "<?xml version=\"1.0\"?>";
    const QByteArray children = "<b>1</b><b x='2'/>\n<b>3</b><b>4</b>";
    QTest::newRow("cut in two") << declaration + "<r><a>" + children + "</a><z/></r>"
                                << QByteArrayList{"<b>1</b><b x='2'/>\n", "<b>3</b><b>4</b>"};
    QTest::newRow("a '>' in the element's quoted attribute")
        << QByteArray("<a t='>' u=\"<>\">" + children + "</a>") << QByteArrayList{"<b>1</b><b x='2'/>\n", "<b>3</b><b>4</b>"};
    QTest::newRow("a child that may not begin a piece is passed") << QByteArray("<a><b>1</b><b>2</b><b>3</b><b no='1'>4</b><b>5</b></a>")
                                                                  << QByteArrayList{"<b>1</b><b>2</b><b>3</b><b no='1'>4</b>", "<b>5</b>"};
    QTest::newRow("longer names are other elements") << QByteArray("<aa><a><bb>1</bb><bb>2</bb><b>3</b></a></aa>")
                                                     << QByteArrayList{"<bb>1</bb><bb>2</bb>", "<b>3</b>"};
    const QList<std::pair<const char *, QByteArray>> whole = {
        {"a comment", "<a><b>1</b><!-- <b> --><b>2</b><b>3</b></a>"},
        {"character data", "<a><b>1</b><b><![CDATA[<b>]]></b><b>3</b></a>"},
        {"a document type", "<!DOCTYPE a><a><b>1</b><b>2</b><b>3</b></a>"},
        {"an instruction past the declaration", "<?xml version=\"1.0\"?><a><b>1</b><?b?><b>2</b><b>3</b></a>"},
        {"the element twice", "<r><a><b>1</b><b>2</b></a><a><b>3</b></a></r>"},
        {"the element empty", "<r><a/><b>1</b><b>2</b></r>"},
        {"the element never closed", "<a><b>1</b><b>2</b><b>3</b>"},
        {"the element under a prefix", "<x:a><b>1</b><b>2</b><b>3</b></x:a>"},
        {"one child", "<a><b>1</b></a>"},
    };
    for (const auto &[name, document] : whole)
        QTest::newRow(name) << document << QByteArrayList{};
}

// Each piece is the whole document around a run of the element's children, the runs in
// order and together all of them; a document that cannot be cut safely is left whole.
void TestWorkbookFormats::cutsBetweenChildrenOnly()
{
    QFETCH(QByteArray, document);
    QFETCH(QByteArrayList, runs);
    const auto mayBegin = [](QByteArrayView tag) { return !tag.contains("no="); };
    QByteArrayList pieces;
    for (const XmlPiece &piece : cutBetweenChildren(document, "a", "b", 2, mayBegin)) {
        XmlPieceDevice device(piece);
        pieces << device.readAll();
    }
    if (runs.isEmpty()) {
        QCOMPARE(pieces, QByteArrayList{document});
        return;
    }
    QCOMPARE(pieces.size(), runs.size());
    const QByteArray all = runs.join();
    const qsizetype at = document.indexOf(all);
    QVERIFY(at > 0);
    for (qsizetype i = 0; i < pieces.size(); ++i)
        QCOMPARE(pieces.at(i), document.left(at) + runs.at(i) + document.mid(at + all.size()));
}

void TestWorkbookFormats::piecesOfASheetReadAsTheWhole_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("codes");
    const QString long_ = QString(4000, u'长');
    QTest::newRow("a row inside a cell is no row") << "格中的行" << QStringList{long_, "3"};
    QTest::newRow("rows without their number follow the one before") << "引号中的行号" << QStringList{long_, "3", "4", "5"};
}

// A sheet is read in pieces begun at rows with their number; a piece begun elsewhere
// reads the whole sheet instead.
void TestWorkbookFormats::piecesOfASheetReadAsTheWhole()
{
    QFETCH(QString, file);
    QFETCH(QStringList, codes);
    QCOMPARE(sheetTexts(fixtures() + "formats/xlsx/" + file + ".xlsx", {"药品编号"}), codes);
}

void TestWorkbookFormats::leavesOutAnElementOnly_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("kept");   // none: left as it is
    const QByteArray run = "<r><rPr><sz val=\"10\"/><rFont val='a>b'/></rPr><t>药</t></r>";
    QTest::newRow("the runs' formatting") << QByteArray("<?xml version=\"1.0\"?><sst><si>" + run + run + "</si></sst>")
                                          << QByteArray("<?xml version=\"1.0\"?><sst><si><r><t>药</t></r><r><t>药</t></r></si></sst>");
    QTest::newRow("empty, and across lines") << QByteArray("<si><rPr/><r><rPr\n>\n<b/></rPr ><t>1</t></r><rPrx/></si>")
                                             << QByteArray("<si><r><t>1</t></r><rPrx/></si>");
    QTest::newRow("none to leave out") << QByteArray("<si><t>1</t></si>") << QByteArray("<si><t>1</t></si>");
    const QList<std::pair<const char *, QByteArray>> left = {
        {"a comment inside", "<si><rPr><!-- </rPr> --></rPr></si>"},
        {"character data", "<si><rPr/><t><![CDATA[<rPr>]]></t></si>"},
        {"one inside another", "<si><rPr><rPr/></rPr></si>"},
        {"an end without its start", "<si></rPr><t>1</t></si>"},
        {"never ended", "<si><rPr><t>1</t></si>"},
    };
    for (const auto &[name, document] : left)
        QTest::newRow(name) << document << QByteArray();
}

// The element goes with all it holds, and nothing else; a document that cannot be cut
// safely is left as it is.
void TestWorkbookFormats::leavesOutAnElementOnly()
{
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, kept);
    const std::optional<QByteArray> lean = withoutElement(document, "rPr");
    QCOMPARE(lean.has_value(), !kept.isEmpty());
    if (lean)
        QCOMPARE(*lean, kept);
}

QTEST_GUILESS_MAIN(TestWorkbookFormats)
#include "test_workbookformats.moc"
