// The report engine: its file format, the delivered templates rendered and read back by
// independent tools (zbarimg, pdftotext), barcodes, exports and the preview window.
#include "barcodes.h"
#include "checkdigit.h"
#include "documentname.h"
#include "exports.h"
#include "fonts.h"
#include "pagerenderer.h"
#include "pageview.h"
#include "pdfjoin.h"
#include "preparedfile.h"
#include "preparedreport.h"
#include "previewwindow.h"
#include "printservice.h"
#include "reporterror.h"
#include "reportfile.h"
#include "scriptedenginedialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <limits>

using namespace ReportModel;

namespace {

// Directory of the delivered templates, taken from BQ_TEMPLATES; when the variable is unset the
// path is empty, which QDir takes as the current directory.
QString templatesDir()
{
    return qEnvironmentVariable("BQ_TEMPLATES");
}

// Reads one delivered template by file name. A missing or unreadable file ends the whole test run
// through qFatal rather than failing one test, and a malformed one throws ReportError out of
// ReportFile::read.
Report readTemplate(const QString &name)
{
    QFile file(QDir(templatesDir()).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no template %s", qPrintable(name));
    return ReportFile::read(file.readAll());
}

// Builds the goods data set "dybst" with count rows, in the column order the templates name. Row i
// (from 0) gets id i + 1, the code YP plus i + 1 padded to seven digits, a price of 12.5 + i and i
// + 1 copies; so row 1 has code YP0000002, price 13.5 and 2 copies. Only row 0 has the long name;
// the others are numbered by i.
DataRows goodsRows(int count)
{
    DataRows data;
    data.name = QStringLiteral("dybst");
    // The tests index these columns by position: 3 is the goods name, 7 the barcode, 9 the price
    // and 10 the copies.
    data.columns = QStringList{"id", "选择", "药品编号", "药品全名", "供应商", "规格", "生产厂家", "条形码", "单位", "售价", "份数"};
    for (int i = 0; i < count; ++i) {
        // Twelve digits: for i = 0 this is 690123456780, and it stays twelve digits while 6780 + i
        // has four digits, that is up to i = 3219; the GS1 check digit is appended as the
        // thirteenth.
        const QString twelve = QStringLiteral("69012345%1").arg(6780 + i);
        data.rows << QVector<QVariant>{i + 1, 1, QStringLiteral("YP%1").arg(i + 1, 7, 10, QLatin1Char('0')),
                                       i == 0 ? QStringLiteral("复方氨酚烷胺胶囊（小儿感冒专用）加长的名字") : QStringLiteral("板蓝根颗粒%1").arg(i),
                                       QStringLiteral("国药"), QStringLiteral("10g*20袋"), QStringLiteral("白云山制药厂"),
                                       twelve + QString::number(gs1CheckDigit(twelve)), QStringLiteral("袋"), 12.5 + i, 1 + i};
    }
    return data;
}

// Runs an external tool and returns only its standard output; standard error is dropped. After 60
// seconds it returns a marker text instead, so a hung tool fails the calling comparison rather
// than blocking the suite.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return QStringLiteral("<%1 did not finish>").arg(program);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A PDF of the given objects (object n is objects[n - 1]) with its cross-reference table.
QByteArray handmadePdf(const QList<QByteArray> &objects, const QByteArray &trailer = "/Root 2 0 R /Info 1 0 R")
{
    // The header takes 9 bytes, so object 1 starts at offset 9 and its table entry reads
    // 0000000009.
    QByteArray out = "%PDF-1.4\n";
    // Entry 0 is the head of the free list, hence a count of the objects plus one.
    QByteArray table = "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int n = 1; n <= objects.size(); ++n) {
        // Each entry is exactly 20 bytes: a ten-digit offset, the generation, the type, a space
        // and a newline. The offset is taken before the object is appended, so it points at the
        // object's first byte.
        table += QByteArray::number(out.size()).rightJustified(10, '0') + " 00000 n \n";
        out += QByteArray::number(n) + " 0 obj\n" + objects.at(n - 1) + "\nendobj\n";
    }
    // startxref gives the offset of the table, which is where out ends because the table follows
    // the last object; /Size again counts entry 0.
    return out + table + "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + ' ' + trailer + " >>\nstartxref\n"
           + QByteArray::number(out.size()) + "\n%%EOF\n";
}

// Each page's text, as pdftotext reads them.
QStringList pdfPageTexts(const QString &pdf)
{
    // pdftotext ends every page with a form feed, so splitting leaves one empty text after the
    // last page.
    QStringList pages = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).split(QLatin1Char('\f'));
    pages.removeLast(); // after the last page's form feed
    return pages;
}

// What zbarimg reads in a picture, one "SYMBOLOGY:text" a symbol, sorted; UPC-A is read
// as itself, not as the EAN-13 it also is.
QStringList decodedBarcodes(const QString &png)
{
    // With -q, zbarimg prints nothing but decoded symbols. Sorting makes the result comparable
    // with an expected list whatever order the symbols were found in.
    QStringList found = run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("-Supca.enable"), png})
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    found.sort();
    return found;
}

// Pixels of the designer's red error mark.
int redPixels(const QImage &image)
{
    // A pixel counts as red when its red channel exceeds 120 and beats green by more than 60. Blue
    // is not looked at, so magenta counts too, while white, black, grey and yellow do not.
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 120 && c.red() > c.green() + 60;
        }
    return red;
}

// Runs qpdf --check and returns an empty string when it exits with 0 and prints no warning,
// otherwise its whole output, so a QCOMPARE against an empty string shows qpdf's complaint when it
// fails.
QString qpdfCheck(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    process.waitForFinished(60000);
    // Both streams are joined, so a warning printed on either one is caught.
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return process.exitCode() == 0 && !output.contains(QStringLiteral("WARNING")) ? QString() : output;
}

// A print service that prints nothing. setUp remembers whether a dialog was asked for and accepts
// with a default setup; submit records each job, so a test can read back pages, copies, the dialog
// flag and the starting sheet position.
class RecordingPrinter : public StandIn<PrintService> {
public:
    struct Job {
        int pages, copies;
        bool dialog;
        // The print options' first sheet position at the time of submitting.
        int firstPosition;
    };
    QList<Job> jobs;
    std::optional<PrintSetup> setUp(const PreparedReport &, bool showDialog, QWidget *) override
    {
        // Kept for the next submit, which copies it into the job; it holds the value from the
        // latest setUp call.
        m_dialog = showDialog;
        return PrintSetup{};
    }
    JobOutcome submit(const PreparedReport &prepared, const PrintSetup &) override
    {
        jobs << Job{int(prepared.pages.size()), prepared.report.printOptions.copies, m_dialog, prepared.report.printOptions.firstPosition};
        // Job numbers count from 1 and rise by one with each submit.
        return JobOutcome::queuedAs(int(jobs.size()));
    }

private:
    bool m_dialog = false;
};

} // namespace

// The QtTest suite: each private slot is one test, and a slot with a matching _data slot runs once
// for each row that slot adds.
class TestLabels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before any test, so every rendering and PDF export uses the same font
    // substitutions.
    void initTestCase() { registerFontSubstitutes(); }
    void templatesSurviveARoundTrip();
    void everyObjectKindSurvivesARoundTrip();
    void malformedFilesFailWithTheirPlace_data();
    void malformedFilesFailWithTheirPlace();
    void damagedFilesNeverCrash();
    void fuzzedTemplatesAreRefused();
    void numberFormatsShowNumbersOrAreRefused_data();
    void numberFormatsShowNumbersOrAreRefused();
    void everyTemplateShowsTheRowAndItsBarcodeDecodes_data();
    void everyTemplateShowsTheRowAndItsBarcodeDecodes();
    void listTemplatePagesEveryRowWithTotals();
    void workbookExportHoldsThePagesTextsOrSaysWhyNot_data();
    void workbookExportHoldsThePagesTextsOrSaysWhyNot();
    void printedBarcodeFollowsItsData_data();
    void printedBarcodeFollowsItsData();
    void designerMarksDataItsSymbologyCannotTake_data();
    void designerMarksDataItsSymbologyCannotTake();
    void onlyTheDesignerMarksABarcodeItsSymbologyCannotTake();
    void everyTemplatePrintsEveryGoodsSharpAndScannable_data();
    void everyTemplatePrintsEveryGoodsSharpAndScannable();
    void labelTextsAndBarcodesStayInTheirBoxes_data();
    void labelTextsAndBarcodesStayInTheirBoxes();
    void longNamesWrapLegiblyWithoutOrphans_data();
    void longNamesWrapLegiblyWithoutOrphans();
    void unknownDataSetOrFieldIsAnError();
    void longRunsComeOutWholeAndInOrder_data();
    void longRunsComeOutWholeAndInOrder();
    void joinedDocumentsKeepPagesFontsAndText();
    void joiningRenumbersReferencesOnly();
    void joiningRefusesDocumentsItCannotRead_data();
    void joiningRefusesDocumentsItCannotRead();
    void previewPagesNavigatesFindsAndExports();
    void previewEditsItsTemplate();
    void previewFindMarksWhatItFound();
    void quickExportRepeatsTheLastExportWithoutAsking();
    void sheetTemplateFillsItsPositions();
    void sheetRunStartsAtTheGivenPosition();
    void previewChoosesAndShowsWhereASheetBegins();
    void goodsWithoutBarcodeCarryTheirCode_data();
    void goodsWithoutBarcodeCarryTheirCode();
    void ordinaryTextsPrintWholeAndLongerOnesAreMarked_data();
    void ordinaryTextsPrintWholeAndLongerOnesAreMarked();
    void listShowsFullPricesAtItsOwnSize();
    void previewAtFullSizeIsAsBoldAsThePrint();
    void previewDrawsALongBarcodeAsThePrintDoes();
    void previewInARunSaysItsRowAndCancelsTheRest();
    void jobNameCountsTheKindsOfGoods();
};

void TestLabels::templatesSurviveARoundTrip()
{
    // Compares the bytes after one read-write cycle with those after a second, so the writer's
    // output must be a fixed point; the file as delivered may differ from both.
    for (const QString &name : QDir(templatesDir()).entryList({QStringLiteral("*.fr3")})) {
        const QByteArray once = ReportFile::write(readTemplate(name));
        const QByteArray twice = ReportFile::write(ReportFile::read(once));
        QVERIFY2(once == twice, qPrintable(name));
    }
    // Requires exactly six delivered templates, so a template missing from the folder fails here
    // instead of being passed over by the loop.
    QCOMPARE(QDir(templatesDir()).entryList({QStringLiteral("*.fr3")}).size(), 6);
}

void TestLabels::everyObjectKindSurvivesARoundTrip()
{
    Report report;
    Page page = newPage();
    Band band;
    band.name = QStringLiteral("MasterData1");
    band.dataSet = QStringLiteral("dybst");
    Text text;
    // Brackets, a quoted field name, angle brackets, an ampersand and quotes exercise the escaping
    // of text content.
    text.text = QStringLiteral("价格 [dybst.\"售价\"] <&> \"引号\"");
    text.bold = true;
    text.hAlign = HAlign::Right;
    text.vAlign = VAlign::Bottom;
    text.autoShrink = true;
    text.format = QStringLiteral("%.2f");
    text.color = QColor(10, 20, 30);
    // Every property of the text and of the object is set away from its default, so a value that
    // the writer drops or the reader ignores breaks the byte comparison below.
    Object o{QStringLiteral("T"), QRectF(1.5, 2.25, 30, 8), Frame{true, 0.4, Qt::red}, QColor(255, 255, 200), text};
    band.objects << o;
    band.objects << Object{QStringLiteral("B"), QRectF(0, 10, 40, 15), {}, {}, Barcode{QStringLiteral("[dybst.\"条形码\"]"), Symbology::QrCode, false}};
    // A zero-height box: a horizontal line must keep height 0 through the file.
    band.objects << Object{QStringLiteral("L"), QRectF(0, 30, 50, 0), {}, {}, Line{0.5, Qt::blue}};
    band.objects << Object{QStringLiteral("R"), QRectF(0, 31, 5, 5), {}, {}, ReportModel::Rectangle{Qt::green}};
    // The size is given so the literal keeps exactly its 13 bytes, control bytes included, and the
    // picture must carry them through the file encoding unchanged.
    band.objects << Object{QStringLiteral("P"), QRectF(0, 40, 5, 5), {}, {}, Picture{QByteArray("\x89PNG\r\n\x1a\nbytes", 13)}};
    band.objects << Object{QStringLiteral("H"), QRectF(0, 50, 50, 10), {}, {}, RichText{QStringLiteral("<b>粗体</b> [dybst.\"药品全名\"]")}};
    page.bands << band;
    report.pages << page;
    report.printOptions.copies = 3;
    report.previewOptions.outlineVisible = true;
    const QByteArray once = ReportFile::write(report);
    const Report back = ReportFile::read(once);
    // Writing what was read must reproduce the first file byte for byte; the field checks that
    // follow catch a value lost on both sides alike.
    QCOMPARE(ReportFile::write(back), once);
    QCOMPARE(std::get<Text>(back.pages[0].bands[0].objects[0].content).text, text.text);
    QCOMPARE(std::get<Picture>(back.pages[0].bands[0].objects[4].content).image, QByteArray("\x89PNG\r\n\x1a\nbytes", 13));
    QCOMPARE(back.pages[0].bands[0].objects[0].box, QRectF(1.5, 2.25, 30, 8));
    QCOMPARE(back.printOptions.copies, 3);
}

void TestLabels::malformedFilesFailWithTheirPlace_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("reason");
    // A valid opening with a 60 × 40 page and 1 mm margins; most rows append a damaged band to it
    // and close it with tail.
    const QByteArray head = "<report version=\"1\"><page width=\"60\" height=\"40\" left=\"1\" top=\"1\" right=\"1\" bottom=\"1\">";
    const QByteArray tail = "</page></report>";
    // Each row pairs a file with a part of the expected error text; the test also requires every
    // message to name the line of the file.
    QTest::newRow("not XML") << QByteArray("PK\x03\x04 binary") << "不是标签模板文件";
    QTest::newRow("other XML") << QByteArray("<html><body/></html>") << "不是标签模板文件";
    QTest::newRow("newer version") << QByteArray("<report version=\"7\"/>") << "版本 7";
    // Cut off in the middle of an element, the file has no object to name, so only the line
    // wording is expected.
    QTest::newRow("truncated") << head + "<band kind=\"masterdata\"><text" << "第";
    QTest::newRow("letters for a number") << head + "<band height=\"abc\"/>" + tail << "height";
    QTest::newRow("negative size") << head + "<band><text width=\"-5\">x</text></band>" + tail << "width";
    QTest::newRow("not a number") << head + "<band><text x=\"nan\">x</text></band>" + tail << "x=";
    QTest::newRow("unknown object") << head + "<band><chart/></band>" + tail << "chart";
    QTest::newRow("unknown band kind") << head + "<band kind=\"sidebar\"/>" + tail << "sidebar";
    QTest::newRow("unknown barcode") << head + "<band><barcode type=\"upc\">1</barcode></band>" + tail << "upc";
    QTest::newRow("bad colour") << head + "<band><text color=\"reddish\">x</text></band>" + tail << "颜色";
    QTest::newRow("broken picture") << head + "<band><picture>***</picture></band>" + tail << "图片";
    // Margins of 15 + 15 = 30 mm exceed the 20 mm page.
    QTest::newRow("margins wider than the page") << QByteArray("<report version=\"1\"><page width=\"20\" left=\"15\" right=\"15\"/></report>") << "页边距";
    QTest::newRow("element inside text") << head + "<band><text><b>x</b></text></band>" + tail << "第";
    // Four columns at a 60 mm pitch need 240 mm, more than the 210 mm paper.
    QTest::newRow("sheet past its paper") << head + "<sheet columns=\"4\" rows=\"1\" paperwidth=\"210\" hpitch=\"60\"/>" + tail << "排不下";
    // A pitch of 59 mm is less than the 60 mm page that each label takes, so neighbouring labels
    // overlap.
    QTest::newRow("labels over each other") << head + "<sheet columns=\"2\" rows=\"2\" hpitch=\"59\"/>" + tail << "重叠";
}

void TestLabels::malformedFilesFailWithTheirPlace()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, reason);
    // Any exception other than ReportError leaves this block and is reported by QtTest as a
    // failure of the row.
    try {
        ReportFile::read(xml);
        QFAIL("a malformed file was read");
    } catch (const ReportError &e) {
        QVERIFY2(e.text().contains(reason), qPrintable(e.text()));
        // Every refusal must also say where in the file it happened.
        QVERIFY(e.text().contains(QStringLiteral("行")));
    }
}

void TestLabels::damagedFilesNeverCrash()
{
    QFile file(QDir(templatesDir()).filePath(QStringLiteral("标签101-2.fr3")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    int refused = 0;
    // Takes a prefix of the template every 37 bytes. On cuts that are also multiples of 3, that is
    // every 111 bytes, the rest of the file follows with one byte replaced by the value cut % 256,
    // so the file keeps its length with one byte changed: for cut 111, the byte at offset 111
    // becomes 111.
    for (int cut = 0; cut < good.size(); cut += 37) {
        QByteArray damaged = good.left(cut);
        if (cut % 3 == 0 && cut < good.size())
            damaged += char(cut % 256) + good.mid(cut + 1);
        try {
            const Report report = ReportFile::read(damaged);
            // A damaged file that still reads must also prepare without crashing; a ReportError
            // from either step counts as a refusal.
            prepareReport(report, goodsRows(1)); // whatever was read prepares or fails cleanly
        } catch (const ReportError &) {
            ++refused;
        }
    }
    // At least one damaged file must have been refused, so a reader that accepted everything does
    // not pass.
    QVERIFY(refused > 0);
}

// Templates made by the fuzz target (fuzz/) that once broke the engine: each is refused
// where it is read, never printed.
void TestLabels::fuzzedTemplatesAreRefused()
{
    const QDir dir(qEnvironmentVariable("BQ_FIXTURES") + QStringLiteral("/templates"));
    const QStringList names = dir.entryList({QStringLiteral("*.fr3")});
    // An empty fixture folder would let the loop pass without checking anything.
    QVERIFY(!names.isEmpty());
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        try {
            // Export to a 50 dpi picture comes last, so a file may be refused while it is read,
            // prepared or drawn; what matters is that it throws ReportError.
            Exports::image(prepareReport(ReportFile::read(file.readAll()), goodsRows(2)), 0, 50);
            QFAIL(qPrintable(name + QStringLiteral(" was printed")));
        } catch (const ReportError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("行")), qPrintable(name + QLatin1Char(' ') + e.text()));
        }
    }
}

void TestLabels::numberFormatsShowNumbersOrAreRefused_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("refused");   // a part of the reason, or empty for a format that is used
    // Adds a row whose format is accepted; its refusal text is left empty.
    auto shows = [](const QString &format, const QVariant &value, const QString &shown) {
        QTest::newRow(qPrintable(format + QLatin1Char(' ') + value.toString())) << format << value << shown << QString();
    };
    // Rounded half up on the decimal number as it was written, not on its binary neighbour.
    shows("%.2f", 12.5, "12.50");
    shows("%.2f", 123.615, "123.62");
    // 2.675 lies just below the half in binary, so rounding the stored double would give 2.67; the
    // expected 2.68 comes from the decimal digits as written.
    shows("%.2f", 2.675, "2.68");
    shows("%.2f", -0.001, "0.00");
    shows("%.0f", 0.5, "1");
    shows("%f", 1.5, "1.500000");
    shows("%.10f", 0.1, "0.1000000000");
    // %d rounds half away from zero: 123.61 gives 124, and -2.5 gives -3.
    shows("%d", 123.61, "124");
    shows("¥%d", 123.61, "¥124");
    shows("%d", -2.5, "-3");
    shows("%.2f元", 12.5, "12.50元");
    shows("每盒 %.2f 元", QStringLiteral("12.5"), "每盒 12.50 元");
    // Grouping by thousands comes from a comma or an apostrophe flag. 999.999 rounds to 1000.00
    // and only then gains its separator.
    shows("%,.2f", 1234567.891, "1,234,567.89");
    shows("%'d", 1234567.5, "1,234,568");
    shows("%,.2f", 999.999, "1,000.00");
    shows("%%%.1f", 12.34, "%12.3");
    shows("%.1f%%", 99.95, "100.0%");
    shows("%8.2f", 3.14159, "    3.14");
    shows("%-8.2f|", 3.14159, "3.14    |");
    // The width of 8 counts the sign, so zeros fill the space between the minus sign and 3.14.
    shows("%08.2f", -3.14159, "-0003.14");
    shows("%+.1f", 2, "+2.0");
    shows("%30d", 7, QString(29, QLatin1Char(' ')) + "7");
    // Fifteen nines still print in full, while 1e15, one digit longer, falls back to the short
    // exponent form below.
    shows("%d", 999999999999999.0, "999999999999999");
    // Numbers too large for the format, or no numbers at all, keep a short plain form.
    shows("%d", 1e15, "1e+15");
    // Infinity, NaN and values beyond the format's range print in the short form rather than being
    // refused; a text that is no number prints as it stands, and an empty value prints nothing.
    shows("%.2f", 1e300, "1e+300");
    shows("¥%,.2f", -1e300, "¥-1e+300");
    shows("%.2f", std::numeric_limits<double>::infinity(), "inf");
    shows("%.2f", std::numeric_limits<double>::quiet_NaN(), "nan");
    shows("%.2f", 1e-300, "0.00");
    shows("%.2f", QStringLiteral("待定"), "待定");
    shows("%.2f", QVariant(), "");

    // A refused row expects no text from expandFields and names a part of the error message.
    auto refuses = [](const QString &format, const QString &reason) {
        QTest::newRow(qPrintable(format)) << format << QVariant(12.5) << QString() << reason;
    };
    // Conversions outside the accepted set, a length modifier and a star width are refused, and
    // the message quotes the offending part of the format.
    refuses("%s", "“%s”");
    refuses("%n", "“%n”");
    refuses("%x", "“%x”");
    refuses("%*d", "“%*”");
    refuses("%.2lf", "“%.2l”");
    // The remaining rows refuse a precision on %d, widths or precisions beyond their limits, a dot
    // without digits, two conversions, a format with no conversion at all and a lone percent sign
    // at the end.
    refuses("%.2d", "%d 是整数");
    refuses("%999999999d", "宽度");
    refuses("%.99f", "小数位数");
    refuses("%.f", "小数点后");
    refuses("%.2f%d", "只能有一个");
    refuses("价格", "缺少数字");
    refuses("%%", "缺少数字");
    refuses("%.2f %", "末尾");
}

// A number format comes from a template: one of our own notation fills the field, any
// other is refused when the template is read or prepared, and never reaches the printer.
void TestLabels::numberFormatsShowNumbersOrAreRefused()
{
    QFETCH(QString, format);
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    QFETCH(QString, refused);
    PreparedReport prepared;
    prepared.data.name = QStringLiteral("dybst");
    prepared.data.columns = QStringList{QStringLiteral("售价")};
    prepared.data.rows << QVector<QVariant>{value};
    const QString field = QStringLiteral("[dybst.\"售价\"]");
    // Expands the field straight from the prepared data; for a refused format the result must be
    // an empty text.
    QCOMPARE(expandFields(field, prepared, 0, 0, format), shown);

    QFile file(QDir(templatesDir()).filePath(QStringLiteral("标签100.fr3")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray xml = file.readAll();
    // The delivered 标签100 must carry a %.2f format, because the raw file text is patched at that
    // attribute.
    QVERIFY(xml.contains("format=\"%.2f\""));
    xml.replace("format=\"%.2f\"", "format=\"" + format.toUtf8() + '"');
    Report report = readTemplate(QStringLiteral("标签100.fr3"));
    // Makes the same change in memory, as the designer would, on every text of the first band that
    // has a format.
    for (Object &object : report.pages[0].bands[0].objects)
        if (auto *text = std::get_if<Text>(&object.content); text && !text->format.isEmpty())
            text->format = format;
    if (refused.isEmpty()) {
        // An accepted format must read from the patched file into the same model as the in-memory
        // edit, and the template must prepare to one label.
        QCOMPARE(ReportFile::write(ReportFile::read(xml)), ReportFile::write(report));
        QCOMPARE(prepareReport(report, goodsRows(1)).pages.size(), 1);
        return;
    }
    try {
        prepareReport(report, goodsRows(1));   // a template made in memory, as the designer's
        QFAIL("a report with a bad number format was prepared");
    } catch (const ReportError &e) {
        // A template built in memory has no file lines, so here the message is checked for the
        // refusal and for Price instead of the line wording.
        QVERIFY2(e.text().contains(refused) && e.text().contains(QStringLiteral("Price")), qPrintable(e.text()));
    }
    try {
        // Reading the patched file may already throw; whichever step refuses, the error must carry
        // the line wording.
        Exports::image(prepareReport(ReportFile::read(xml), goodsRows(1)), 0, 50);
        QFAIL("a template with a bad number format was printed");
    } catch (const ReportError &e) {
        QVERIFY2(e.text().contains(refused) && e.text().contains(QStringLiteral("行")), qPrintable(e.text()));
    }
}

void TestLabels::everyTemplateShowsTheRowAndItsBarcodeDecodes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSizeF>("size");
    // Each delivered label template, with its page size in millimetres.
    QTest::newRow("标签100") << "标签100.fr3" << QSizeF(60, 40);
    QTest::newRow("标签65") << "标签65.fr3" << QSizeF(38.1, 21.2);
    QTest::newRow("标签97") << "标签97.fr3" << QSizeF(97, 40);
    QTest::newRow("标签101-1") << "标签101-1.fr3" << QSizeF(101.6, 50.8);
    QTest::newRow("标签101-2") << "标签101-2.fr3" << QSizeF(101.6, 76.2);
}

void TestLabels::everyTemplateShowsTheRowAndItsBarcodeDecodes()
{
    QFETCH(QString, name);
    QFETCH(QSizeF, size);
    QTemporaryDir dir;
    DataRows rows = goodsRows(2);
    // Keeps goodsRows' second row, i = 1: code YP0000002, price 13.5 and the name 板蓝根颗粒1.
    rows.rows.removeFirst(); // one row: as a label run has it
    const PreparedReport prepared = prepareReport(readTemplate(name), rows);
    QCOMPARE(prepared.pages.size(), 1);
    QCOMPARE(prepared.pageTemplate(0).width, size.width());
    QCOMPARE(prepared.pageTemplate(0).height, size.height());

    const QString png = dir.filePath(QStringLiteral("label.png"));
    // A 300 dpi picture, so zbarimg can read the barcode that the template draws from column 7.
    QVERIFY(Exports::image(prepared, 0, 300).save(png));
    const QString decoded = run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), png});
    QVERIFY2(decoded.contains(QStringLiteral("EAN-13:") + rows.rows[0][7].toString()), qPrintable(decoded));

    const QString pdf = dir.filePath(QStringLiteral("label.pdf"));
    Exports::pdf(prepared, pdf);
    // pdftotext may break a text across lines or space out its characters, so both newlines and
    // spaces are removed before searching; 13.50 is row 1's price in the %.2f format.
    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
    QVERIFY2(text.contains(QStringLiteral("13.50")), qPrintable(text));
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY2(info.contains(QStringLiteral("Pages:           1")), qPrintable(info));
    // The PDF's barcode decodes as well, drawn by another program at a printer's resolution.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
                                     dir.filePath(QStringLiteral("fromPdf"))});
    // zbarimg reads the picture that pdftoppm drew from the PDF at 300 dpi, so the PDF's vector
    // bars are checked as another renderer draws them.
    const QString decodedFromPdf = run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), dir.filePath(QStringLiteral("fromPdf.png"))});
    QVERIFY2(decodedFromPdf.contains(QStringLiteral("EAN-13:") + rows.rows[0][7].toString()), qPrintable(decodedFromPdf));

    // A long name is wrapped or shrunk to fit, never cut off: every character is on the label.
    rows.rows[0][3] = QStringLiteral("复方氨酚烷胺胶囊（小儿感冒专用）加长的名字");
    // The kept row now carries row 0's long name. Only newlines are removed below, so the end of
    // the name must come out as one run of characters.
    Exports::pdf(prepareReport(readTemplate(name), rows), pdf);
    const QString longText = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).remove(QLatin1Char('\n'));
    QVERIFY2(longText.contains(QStringLiteral("加长的名字")), qPrintable(longText));
}

void TestLabels::listTemplatePagesEveryRowWithTotals()
{
    QTemporaryDir dir;
    const DataRows rows = goodsRows(70);
    const PreparedReport prepared = prepareReport(readTemplate(QStringLiteral("清单A4.fr3")), rows);
    // Seventy rows cannot fit on one page, so the list must continue across pages.
    QVERIFY(prepared.pages.size() >= 2);
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    Exports::pdf(prepared, pdf);
    // -layout keeps each row's columns together on one line of output.
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Checks the codes YP0000002 to YP0000070 one by one, so a row lost at a page break is
    // reported by its index.
    for (int i = 1; i < 70; ++i)
        QVERIFY2(text.contains(QStringLiteral("YP%1").arg(i + 1, 7, 10, QLatin1Char('0'))), qPrintable(QString::number(i)));
    QVERIFY(text.contains(QStringLiteral("品种 70")));
    // The copies column of row i is i + 1, so 70 rows add up to 70 × 71 / 2 = 2485.
    QVERIFY(text.contains(QStringLiteral("总份数 2485"))); // 1 + 2 + ... + 70
    // The page total in the footer must match the number of prepared pages.
    QVERIFY(text.contains(QStringLiteral("共 %1 页").arg(prepared.pages.size())));
}

// A workbook export the writer refuses is an error the operator reads, and a file of the
// name stays as it was.
void TestLabels::workbookExportHoldsThePagesTextsOrSaysWhyNot_data()
{
    QTest::addColumn<QString>("name");     // the goods' name on the label
    QTest::addColumn<QString>("folder");   // below the test's own
    QTest::addColumn<QString>("refusal");  // empty: written
    QTest::newRow("written") << QStringLiteral("板蓝根颗粒") << QString() << QString();
    QTest::newRow("a text longer than a cell holds") << QString(40000, QLatin1Char('x')) << QString()
                                                     << QStringLiteral("32,767");
    QTest::newRow("a folder that is not there") << QStringLiteral("板蓝根颗粒") << QStringLiteral("gone")
                                                 << QStringLiteral("Error creating output xlsx file");
}

void TestLabels::workbookExportHoldsThePagesTextsOrSaysWhyNot()
{
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    // An empty folder writes straight into the temporary directory; "gone" names a sub-folder that
    // is never created.
    const QString path = dir.filePath(folder.isEmpty() ? QStringLiteral("labels.xlsx") : folder + QStringLiteral("/labels.xlsx"));
    // Puts a file of the same name in place beforehand; a refused export must leave it as it was.
    if (folder.isEmpty()) {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier export");
    }
    DataRows rows = goodsRows(1);
    rows.rows[0][3] = name;
    const PreparedReport prepared = prepareReport(readTemplate(QStringLiteral("标签100.fr3")), rows);
    try {
        // Any outcome other than success or a ReportError, such as another exception, ends the
        // test as a failure.
        Exports::xlsx(prepared, path);
        QVERIFY2(refusal.isEmpty(), "the workbook was written");
    } catch (const ReportError &e) {
        QVERIFY2(!refusal.isEmpty(), qPrintable(e.text()));
        // The message names the path in its own wording and carries the writer's reason; 32,767 is
        // the most characters a workbook cell holds.
        QVERIFY2(e.text().contains(QStringLiteral("不能写入文件“%1”").arg(path)) && e.text().contains(refusal), qPrintable(e.text()));
        if (folder.isEmpty()) {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::ReadOnly));
            QCOMPARE(earlier.readAll(), QByteArray("an earlier export"));
        }
        return;
    }
    // Reads the workbook's shared strings with Python's zipfile, so the check does not depend on
    // the project's own reader.
    const QString strings = run(QStringLiteral("python3"), {QStringLiteral("-c"),
                                                           QStringLiteral("import sys, zipfile; print(zipfile.ZipFile(sys.argv[1])"
                                                                          ".read('xl/sharedStrings.xml').decode())"),
                                                           path});
    // Besides the name, the maker must appear behind its caption and the price as ¥12.50, which is
    // row 0's 12.5 with two decimals.
    QVERIFY2(strings.contains(name) && strings.contains(QStringLiteral("产地：白云山制药厂")) && strings.contains(QStringLiteral("¥12.50")),
             qPrintable(strings));
}

void TestLabels::printedBarcodeFollowsItsData_data()
{
    QTest::addColumn<int>("symbology");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("decoded");   // empty: nothing to scan
    // Each row gives the designed symbology, the stored data and what zbarimg must report; the
    // printed symbology follows the data rather than the design.
    QTest::newRow("EAN-13") << int(Symbology::Ean13) << "6901234567892" << "EAN-13:6901234567892";
    // Eight digits under an EAN-13 design print as EAN-8, thirteen digits under an EAN-8 design
    // print as EAN-13, and twelve digits that form a UPC-A stay UPC-A.
    QTest::newRow("EAN-8 under an EAN-13 design") << int(Symbology::Ean13) << "96385074" << "EAN-8:96385074";
    QTest::newRow("UPC-A stays itself") << int(Symbology::Ean13) << "036000291452" << "UPC-A:036000291452";
    QTest::newRow("EAN-13 under an EAN-8 design") << int(Symbology::Ean8) << "6901234567892" << "EAN-13:6901234567892";
    // Data that no EAN or UPC can carry, such as a wrong check digit, twelve digits that are no
    // UPC, letters, or lower case under Code 39, prints as a Code 128 of the text as written.
    QTest::newRow("wrong check digit, carried as written")
        << int(Symbology::Ean13) << "6901234567893" << "CODE-128:6901234567893";
    QTest::newRow("twelve digits, no UPC, never completed") << int(Symbology::Ean13) << "690123456789" << "CODE-128:690123456789";
    QTest::newRow("internal code") << int(Symbology::Ean13) << "YP0000123" << "CODE-128:YP0000123";
    QTest::newRow("Code 128 design keeps an EAN-13 as text") << int(Symbology::Code128) << "6901234567892" << "CODE-128:6901234567892";
    QTest::newRow("Code 39 design, lower case") << int(Symbology::Code39) << "yp-12" << "CODE-128:yp-12";
    QTest::newRow("Code 39") << int(Symbology::Code39) << "YP123" << "CODE-39:YP123";
    QTest::newRow("QR code, Chinese") << int(Symbology::QrCode) << "阿莫西林 6901234567892" << "QR-Code:阿莫西林 6901234567892";
    // Empty data, and Chinese under a linear design, print no barcode at all.
    QTest::newRow("empty") << int(Symbology::Ean13) << "" << "";
    QTest::newRow("Chinese under a linear design") << int(Symbology::Ean13) << "无码商品" << "";
}

// A label's barcode scans back as the goods' stored barcode, whatever it holds, and a
// page never carries an error mark.
void TestLabels::printedBarcodeFollowsItsData()
{
    QFETCH(int, symbology);
    QFETCH(QString, data);
    QFETCH(QString, decoded);
    QTemporaryDir dir;
    QImage image(900, 500, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // The print path draws into a box on a white image; whatever symbology it chooses must
        // scan as expected.
        drawBarcode(painter, QRectF(50, 50, 800, 400), 10, Barcode{{}, Symbology(symbology), true}, data);
    }
    const QString png = dir.filePath(QStringLiteral("code.png"));
    QVERIFY(image.save(png));
    // An empty expectation means zbarimg must find no symbol at all.
    QCOMPARE(decodedBarcodes(png), decoded.isEmpty() ? QStringList() : QStringList{decoded});
    // The print path draws no error mark, even for data it cannot encode.
    QCOMPARE(redPixels(image), 0);
}

void TestLabels::designerMarksDataItsSymbologyCannotTake_data()
{
    QTest::addColumn<int>("symbology");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("decoded");   // empty: an error mark instead
    QTest::addColumn<QString>("reason");
    // Each row gives either what zbarimg must report when the data fits, or a part of the reason
    // that the designer returns.
    QTest::newRow("EAN-13") << int(Symbology::Ean13) << "6901234567892" << "EAN-13:6901234567892" << "";
    QTest::newRow("EAN-13, twelve digits") << int(Symbology::Ean13) << "690123456789" << "" << "EAN-13 条码需要 13 位数字";
    // The reason names 2, the check digit that 690123456789 takes, as in the valid EAN-13 of the
    // first row.
    QTest::newRow("EAN-13, wrong check digit") << int(Symbology::Ean13) << "6901234567893" << "" << "最后一位应为 2";
    QTest::newRow("EAN-13, letters") << int(Symbology::Ean13) << "69012345678A" << "" << "EAN-13 条码需要 13 位数字";
    QTest::newRow("EAN-13, empty") << int(Symbology::Ean13) << "" << "" << "没有条码数据";
    QTest::newRow("EAN-8") << int(Symbology::Ean8) << "96385074" << "EAN-8:96385074" << "";
    QTest::newRow("EAN-8, seven digits") << int(Symbology::Ean8) << "9638507" << "" << "EAN-8 条码需要 8 位数字";
    QTest::newRow("Code 128") << int(Symbology::Code128) << "YP0000123" << "CODE-128:YP0000123" << "";
    QTest::newRow("Code 128, Chinese") << int(Symbology::Code128) << "阿莫西林" << "" << "Code 128 条码只能含";
    QTest::newRow("Code 39") << int(Symbology::Code39) << "YP123" << "CODE-39:YP123" << "";
    QTest::newRow("Code 39, lower case") << int(Symbology::Code39) << "yp123" << "" << "Code 39 条码只能含";
    // Eight thousand digits exceed the 7,089 digits that a QR code holds at its largest version.
    QTest::newRow("QR code, too long") << int(Symbology::QrCode) << QString(8000, QLatin1Char('9')) << "" << "条码数据太长";
}

void TestLabels::designerMarksDataItsSymbologyCannotTake()
{
    QFETCH(int, symbology);
    QFETCH(QString, data);
    QFETCH(QString, decoded);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QImage image(900, 500, QImage::Format_RGB32);
    image.fill(Qt::white);
    QString error;
    {
        QPainter painter(&image);
        // The designer's path returns an error text and draws the red mark, where the print path
        // would fall back to another symbology.
        error = drawDesignedBarcode(painter, QRectF(50, 50, 800, 400), 10, Barcode{{}, Symbology(symbology), true}, data);
    }
    const QString png = dir.filePath(QStringLiteral("code.png"));
    QVERIFY(image.save(png));
    if (decoded.isEmpty()) {
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY(redPixels(image) > 0);
        // Besides the mark, no fallback barcode may appear, so a scanner never reads something
        // other than what was designed.
        QCOMPARE(decodedBarcodes(png), QStringList()); // never a barcode other than the one designed
    } else {
        QCOMPARE(error, QString());
        QCOMPARE(decodedBarcodes(png), QStringList{decoded});
    }
}

// The goods a shop prints labels for, one kind a row.
struct GoodsKind {
    const char *name;
    QString goods, specification, maker, barcode;
    double price;
    QString decoded; // what a scanner reads from the label's barcode
};

const QList<GoodsKind> &goodsKinds()
{
    // Built once on first use. The _data functions index the kinds by position: 0 is normal, 1
    // long text, 2 no barcode (printed as a Code 128 of the goods code YP0000001 that rowOf
    // supplies), 3 EAN-8, 4 UPC-A and 5 a wrong check digit, printed as a Code 128 of the thirteen
    // digits as stored.
    static const QList<GoodsKind> kinds{
        {"normal", QStringLiteral("阿莫西林胶囊"), QStringLiteral("0.25g*24粒"), QStringLiteral("白云山制药厂"),
         QStringLiteral("6901234567892"), 12.5, QStringLiteral("EAN-13:6901234567892")},
        {"long-text", QStringLiteral("复方氨酚烷胺胶囊（小儿感冒专用）维生素C加强型大包装"), QStringLiteral("0.25g*12粒*2板*10盒装家庭装"),
         QStringLiteral("广州白云山医药集团股份有限公司白云山制药总厂"), QStringLiteral("6901234567892"), 1288,
         QStringLiteral("EAN-13:6901234567892")},
        // No barcode of its own: the label carries its code, which the scan box finds it by.
        {"no-barcode", QStringLiteral("散装枸杞"), QStringLiteral("500g"), QStringLiteral("宁夏"), QString(), 36,
         QStringLiteral("CODE-128:YP0000001")},
        {"ean-8", QStringLiteral("维生素C片"), QStringLiteral("100mg*100片"), QStringLiteral("华北制药"), QStringLiteral("96385074"), 3.5,
         QStringLiteral("EAN-8:96385074")},
        {"upc-a", QStringLiteral("进口鱼油软胶囊"), QStringLiteral("1000mg*100粒"), QStringLiteral("美国"), QStringLiteral("036000291452"),
         198, QStringLiteral("UPC-A:036000291452")},
        {"wrong-check-digit", QStringLiteral("板蓝根颗粒"), QStringLiteral("10g*20袋"), QStringLiteral("白云山"), QStringLiteral("6901234567893"),
         15, QStringLiteral("CODE-128:6901234567893")},
    };
    return kinds;
}

// Turns a goods kind into a one-row data set with goodsRows' name and columns, the code YP0000001,
// selection 1 and one copy.
DataRows rowOf(const GoodsKind &kind)
{
    DataRows data = goodsRows(1);
    data.rows[0] = QVector<QVariant>{1, 1, QStringLiteral("YP0000001"), kind.goods, QStringLiteral("国药"), kind.specification,
                                     kind.maker, kind.barcode, QStringLiteral("盒"), kind.price, 1};
    return data;
}

// The widths of the black and white runs of a picture's row between `from` and `to`, from
// its first black pixel to its last; empty when a pixel is neither black nor white.
QList<int> barRuns(const QImage &image, int y, int from, int to)
{
    QList<int> runs;
    // -1 matches neither 0 nor 1, so the first black pixel always starts a new run.
    int current = -1;
    // The range is clipped to the image, so callers may start and end a margin of pixels outside
    // it.
    for (int x = qMax(0, from); x < qMin(image.width(), to); ++x) {
        const int grey = qGray(image.pixel(x, y));
        // Any grey pixel means smoothed edges, and the empty result makes the caller fail.
        if (grey != 0 && grey != 255)
            return {};
        const int black = grey == 0;
        // White before the first black pixel is skipped, so the runs start with a bar.
        if (runs.isEmpty() && !black)
            continue;
        if (black == current)
            ++runs.last();
        else
            runs << 1;
        current = black;
    }
    // A trailing white run reaches the end of the range rather than another bar, so it is dropped;
    // runs then alternate black and white, black first and last. White, 2 black, 1 white, 3 black
    // and then white give 2, 1, 3.
    if (!runs.isEmpty() && current == 0)
        runs.removeLast();
    return runs;
}

// The white to the left and right of a row's bars, up to the next black pixel or the edge.
QPair<int, int> quietZones(const QImage &image, int y, int firstBar, int lastBar)
{
    int left = 0, right = 0;
    // Both walks stop at the first pixel that is not white or at the edge of the image; left
    // counts white pixels before firstBar, right those after lastBar.
    while (firstBar - left - 1 >= 0 && qGray(image.pixel(firstBar - left - 1, y)) == 255)
        ++left;
    while (lastBar + right + 1 < image.width() && qGray(image.pixel(lastBar + right + 1, y)) == 255)
        ++right;
    return {left, right};
}

// The same barcode object with a stored barcode its EAN-13 cannot take: the designer marks
// it, the printed page carries a Code 128 of it instead.
void TestLabels::onlyTheDesignerMarksABarcodeItsSymbologyCannotTake()
{
    const Report report = readTemplate(QStringLiteral("标签100.fr3"));
    // If the name repeats, the last object named Barcode1 in the first band is the one taken.
    const Object *barcode = nullptr;
    for (const Object &object : report.pages[0].bands[0].objects)
        if (object.name == QStringLiteral("Barcode1"))
            barcode = &object;
    QVERIFY(barcode);
    QCOMPARE(std::get<Barcode>(barcode->content).symbology, Symbology::Ean13);
    QImage designed(480, 320, QImage::Format_RGB32);
    designed.fill(Qt::white);
    {
        QPainter painter(&designed);
        // Every field of the object resolves to a thirteen-digit code whose check digit is wrong,
        // so the designer path must draw its mark.
        renderObject(painter, *barcode, QPointF(1.5, 1.5), 8, [](const QString &, const QString &) { return QStringLiteral("6901234567893"); });
    }
    QVERIFY(redPixels(designed) > 0);

    GoodsKind kind = goodsKinds().first();
    kind.barcode = QStringLiteral("6901234567893");
    // The same template printed at 203 dpi for that code falls back to Code 128 and carries no
    // mark.
    const QImage printed = Exports::image(prepareReport(report, rowOf(kind)), 0, 203);
    QCOMPARE(redPixels(printed), 0);
}

void TestLabels::everyTemplatePrintsEveryGoodsSharpAndScannable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("hasQr");
    QTest::addColumn<double>("smallestModule"); // mm: GS1's 80 %, less where the label is too narrow for it
    // Each template, with whether it also prints a QR code and its smallest allowed module; 标签65
    // is narrower and gets 0.25 mm.
    const QList<std::tuple<QString, bool, double>> templates{
        {QStringLiteral("标签100"), false, 0.264}, {QStringLiteral("标签65"), false, 0.25}, {QStringLiteral("标签97"), true, 0.264},
        {QStringLiteral("标签101-1"), false, 0.264}, {QStringLiteral("标签101-2"), true, 0.264}};
    // Five templates by six goods kinds give thirty rows.
    for (const auto &[name, hasQr, smallest] : templates)
        for (int kind = 0; kind < goodsKinds().size(); ++kind)
            QTest::addRow("%s %s", qPrintable(name), goodsKinds().at(kind).name) << name << kind << hasQr << smallest;
}

// What a shop puts on its printers: each template with each kind of goods, as pictures at a
// thermal printer's 203 dpi and a 300 dpi one, and as PDFs drawn for them and rasterised by
// another program as a printer does. The barcode scans back as the stored barcode, every bar and space is a
// whole number of dots of one module, quiet zones are kept, nothing is marked red.
void TestLabels::everyTemplatePrintsEveryGoodsSharpAndScannable()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(bool, hasQr);
    QFETCH(double, smallestModule);
    const GoodsKind &goods = goodsKinds().at(kind);
    QTemporaryDir dir;
    const PreparedReport prepared = prepareReport(readTemplate(name + QStringLiteral(".fr3")), rowOf(goods));
    QCOMPARE(prepared.pages.size(), 1);
    QStringList expected;
    if (!goods.decoded.isEmpty())
        expected << goods.decoded;
    // The QR code carries the stored barcode, or the goods code when there is none.
    if (hasQr)
        expected << QStringLiteral("QR-Code:") + (goods.barcode.isEmpty() ? QStringLiteral("YP0000001") : goods.barcode);
    expected.sort();

    const ReportModel::Page &page = prepared.pageTemplate(0);
    const Object *barcode = nullptr;
    for (const Object &object : page.bands.at(0).objects)
        if (object.name == QStringLiteral("Barcode1"))
            barcode = &object;
    QVERIFY(barcode);
    // The barcode box in page millimetres: the left margin plus the object's x across, and the
    // placed band's top plus the object's y down.
    const QRectF box = barcode->box.translated(page.leftMargin, prepared.pages[0].bands[0].top);

    for (const int dpi : {203, 300}) {
        const QString picture = dir.filePath(QStringLiteral("label-%1.png").arg(dpi));
        const QImage image = Exports::image(prepared, 0, dpi);
        QVERIFY(image.save(picture));
        // The 203 dpi pictures are also kept under BQ_ARTEFACTS, named by template and goods kind.
        if (dpi == 203) {
            QDir().mkpath(qEnvironmentVariable("BQ_ARTEFACTS"));
            image.save(qEnvironmentVariable("BQ_ARTEFACTS") + QStringLiteral("/%1-%2.png").arg(name, goods.name));
        }
        const QString pdf = dir.filePath(QStringLiteral("label-%1.pdf").arg(dpi));
        // The PDF is written for the same resolution, so its bars fall on whole dots when it is
        // drawn at that dpi.
        Exports::pdf(prepared, pdf, dpi);
        // Without smoothing, as a printer rasterises: every dot a shape touches turns black.
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-aa"), QStringLiteral("no"),
                                         QStringLiteral("-aaVector"), QStringLiteral("no"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                         pdf, dir.filePath(QStringLiteral("pdf-%1").arg(dpi))});
        // With -singlefile, pdftoppm writes one picture named by the given prefix plus .png.
        const QString fromPdf = dir.filePath(QStringLiteral("pdf-%1.png").arg(dpi));
        for (const QString &png : {picture, fromPdf}) {
            const QString where = QStringLiteral("%1 at %2 dpi").arg(png).arg(dpi);
            QCOMPARE(decodedBarcodes(png), expected);
            const QImage raster(png);
            QVERIFY2(redPixels(raster) == 0, qPrintable(where));
            const double dotsPerMm = dpi / 25.4;
            // A row 30 % of the way down the barcode box crosses the bars above any human-readable
            // digits.
            const int y = qRound((box.top() + box.height() * 0.3) * dotsPerMm);
            // Twenty pixels of margin on either side of the box, so bars drawn past the box are
            // still measured.
            const QList<int> runs = barRuns(raster, y, qRound(box.left() * dotsPerMm) - 20, qRound(box.right() * dotsPerMm) + 20);
            QVERIFY2(!runs.isEmpty(), qPrintable(where + QStringLiteral(": grey or no bars")));
            // The narrowest run is taken as the module. Every bar and space must be a whole
            // multiple of it, which fails when the module falls on a fraction of a dot.
            const int module = *std::min_element(runs.cbegin(), runs.cend());
            for (const int run : runs)
                QVERIFY2(run % module == 0, qPrintable(where));
            // 0.66 mm is 200 % of the 0.33 mm nominal module. At 203 dpi, about 8.0 dots a
            // millimetre, that allows at most 5 dots; at 300 dpi at most 7.
            QVERIFY2(module <= qFloor(0.66 * dotsPerMm), qPrintable(where)); // at most 200 %
            // Only EAN and UPC symbols have a smallest size here. At 203 dpi, 0.264 mm is 2.1
            // dots, so the module must be at least 3.
            if (goods.decoded.startsWith(QLatin1String("EAN")) || goods.decoded.startsWith(QLatin1String("UPC")))
                QVERIFY2(module >= smallestModule * dotsPerMm, qPrintable(where + QStringLiteral(": module %1").arg(module)));
            // Walks from the left end of the scanned range to the first black pixel, the first bar
            // that barRuns measured from.
            int firstBar = qRound(box.left() * dotsPerMm) - 20;
            while (qGray(raster.pixel(firstBar, y)) != 0)
                ++firstBar;
            int width = 0;
            for (const int run : runs)
                width += run;
            // The runs add up to the width from the first bar to the last, so firstBar + width − 1
            // is the last black pixel.
            const auto [left, right] = quietZones(raster, y, firstBar, firstBar + width - 1);
            // At least 9 modules of white to the left of the bars and 7 to the right.
            QVERIFY2(left >= 9 * module && right >= 7 * module, qPrintable(where));
            // Under the bars and their digits comes white before any frame line.
            const auto darkDots = [&](int row) {
                // Counts the pixels darker than 160 across the box's width in one row.
                int dark = 0;
                for (int x = qRound(box.left() * dotsPerMm); x < qRound(box.right() * dotsPerMm); ++x)
                    dark += qGray(raster.pixel(x, row)) < 160;
                return dark;
            };
            int row = y;
            // Walks down from the bar row until a row inside the box has no dark pixel at all.
            while (row < raster.height() && darkDots(row) > 0)
                ++row;
            // The last dark row must cover less than 90 % of the box's width; a row that dark
            // means the digits run on into a frame line. If no white row comes before the picture
            // ends, the check passes.
            QVERIFY2(row == raster.height() || darkDots(row - 1) < box.width() * dotsPerMm * 0.9,
                     qPrintable(where + QStringLiteral(": digits on the frame line at row %1").arg(row)));
        }
    }
}

// One object of a label template alone on its page, drawn for a row at `dotsPerInch`.
QImage objectAlone(const QString &name, const QString &object, const DataRows &row, int dotsPerInch, QRectF *box)
{
    Report report = readTemplate(name + QStringLiteral(".fr3"));
    Page &page = report.pages[0];
    QList<Object> &objects = page.bands[0].objects;
    // Removes every other object of the first band; the name must match exactly one object, or the
    // run ends.
    objects.removeIf([&](const Object &o) { return o.name != object; });
    if (objects.size() != 1)
        qFatal("no object %s", qPrintable(object));
    // Hides the object's own frame, so frame lines do not count as ink.
    objects[0].frame.visible = false;
    const PreparedReport prepared = prepareReport(report, row);
    // On a sheet template the band sits at its first sheet position, so the band's left offset is
    // added to the margin.
    const auto &placed = prepared.pages[0].bands[0];   // on a sheet, at its first position
    *box = objects[0].box.translated(page.leftMargin + placed.left, placed.top);
    return Exports::image(prepared, 0, dotsPerInch);
}

// Where a picture is not white.
QRect inkBounds(const QImage &image)
{
    // The union of every pixel darker than 160; a null rectangle when the picture has no such
    // pixel.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

void TestLabels::labelTextsAndBarcodesStayInTheirBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("kind");
    // Only the label templates; 清单A4 is not among them.
    for (const QString &name : {QStringLiteral("标签100"), QStringLiteral("标签65"), QStringLiteral("标签97"), QStringLiteral("标签101-1"),
                                QStringLiteral("标签101-2")}) {
        const Report report = readTemplate(name + QStringLiteral(".fr3"));
        // Every text and barcode object of the first band, each paired with the goods kinds
        // normal, long text, UPC-A and wrong check digit.
        for (const Object &object : report.pages[0].bands[0].objects)
            if (std::holds_alternative<Text>(object.content) || std::holds_alternative<Barcode>(object.content))
                for (const int kind : {0, 1, 4, 5})
                    QTest::addRow("%s %s %s", qPrintable(name), qPrintable(object.name), goodsKinds().at(kind).name)
                        << name << object.name << kind;
    }
}

// What a label prints stays in its box, clear of the frames and lines around it: a long
// price within the price's box, a barcode's digits above the frame line under it.
void TestLabels::labelTextsAndBarcodesStayInTheirBoxes()
{
    QFETCH(QString, name);
    QFETCH(QString, object);
    QFETCH(int, kind);
    for (const int dpi : {203, 300}) {
        QRectF box;
        const QImage image = objectAlone(name, object, rowOf(goodsKinds().at(kind)), dpi, &box);
        const QRect ink = inkBounds(image);
        const double dotsPerMm = dpi / 25.4;
        // Texts keep half a millimetre from their box's sides; a dot is given for rounding.
        const double side = object.startsWith(QLatin1String("Barcode")) || object == QLatin1String("QR") ? 0 : 0.5;
        // The allowed area in pixels, with one more pixel on every side for rounding; at 203 dpi
        // the 0.5 mm side margin is about 4 pixels.
        const QRectF allowed(QPointF((box.left() + side) * dotsPerMm - 1, box.top() * dotsPerMm - 1),
                             QPointF((box.right() - side) * dotsPerMm + 1, box.bottom() * dotsPerMm + 1));
        // A null ink rectangle, from an object that printed nothing, passes.
        QVERIFY2(ink.isNull() || allowed.contains(QRectF(ink)),
                 qPrintable(QStringLiteral("%1 dpi: ink %2,%3 to %4,%5 in a box %6,%7 to %8,%9")
                                .arg(dpi)
                                .arg(ink.left()).arg(ink.top()).arg(ink.right() + 1).arg(ink.bottom() + 1)
                                .arg(allowed.left()).arg(allowed.top()).arg(allowed.right()).arg(allowed.bottom())));
    }
}

void TestLabels::longNamesWrapLegiblyWithoutOrphans_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("goods");
    QTest::addColumn<int>("lines");
    // Each row gives the template, the goods name and the number of lines the name must take.
    QTest::newRow("标签65, 26 characters") << "标签65" << "复方氨酚烷胺胶囊（小儿感冒专用）维生素丙加强型大包装" << 2;
    QTest::newRow("标签65, 17 characters") << "标签65" << "复方甘草口服溶液儿童型止咳祛痰糖浆" << 2;
    QTest::newRow("标签100, 20 characters") << "标签100" << "复方甘草口服溶液（儿童型）止咳祛痰糖浆剂" << 2;
    QTest::newRow("标签97, 26 characters") << "标签97" << "复方氨酚烷胺胶囊（小儿感冒专用）维生素丙加强型大包装" << 2;
}

// A long goods name on a small label wraps before it shrinks below 6 pt, all of it is
// printed, and its last line is not a lone character when the lines could share the text.
void TestLabels::longNamesWrapLegiblyWithoutOrphans()
{
    QFETCH(QString, name);
    QFETCH(QString, goods);
    QFETCH(int, lines);
    GoodsKind kind = goodsKinds().first();
    kind.goods = goods;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("name.pdf"));
    // The name is checked in the PDF, where pdftotext reports each line's text and extent.
    Exports::pdf(prepareReport(readTemplate(name + QStringLiteral(".fr3")), rowOf(kind)), pdf);
    // The name's lines as a PDF reader finds them: their text and width in points. Every
    // character of these names is one em wide.
    const QString layout = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), pdf, QStringLiteral("-")});
    // Captures a line's xMin, its xMax and the words inside it; the dot also matches newlines, so
    // a line whose words span several lines of output is taken whole.
    static const QRegularExpression lineTag(QStringLiteral("<line xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\"[^>]*>(.*?)</line>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // Removing word tags and whitespace leaves only the line's characters.
    static const QRegularExpression tags(QStringLiteral("<[^>]*>|\\s"));
    QStringList texts;
    QList<double> ems;
    for (const QRegularExpressionMatch &m : lineTag.globalMatch(layout)) {
        const QString text = m.captured(3).remove(tags);
        // Keeps only the lines that are a piece of the name, which drops the label's other texts.
        if (!text.isEmpty() && goods.contains(text)) {
            texts << text;
            // The line's width in points divided by its characters gives the em, which equals the
            // font size for these one-em characters: 13 characters across 78 pt make 6 pt.
            ems << (m.captured(2).toDouble() - m.captured(1).toDouble()) / text.size();
        }
    }
    // The lines joined in order must give the whole name, with nothing cut off.
    QCOMPARE(texts.join(QString()), goods);
    QCOMPARE(texts.size(), lines);
    // 5.95 rather than 6 leaves room for the rounding of the PDF's coordinates.
    for (const double em : std::as_const(ems))
        QVERIFY2(em >= 5.95, qPrintable(QStringLiteral("%1 pt").arg(em)));
    // The last line must hold at least half as many characters as the first: for 26 characters in
    // two lines, 14 + 12 passes while 20 + 6 fails.
    QVERIFY2(texts.last().size() >= texts.first().size() / 2, qPrintable(texts.join(QLatin1Char('|'))));
}

void TestLabels::unknownDataSetOrFieldIsAnError()
{
    Report report = readTemplate(QStringLiteral("标签100.fr3"));
    // A band over a data set that the rows do not belong to must throw.
    report.pages[0].bands[0].dataSet = QStringLiteral("other");
    QVERIFY_THROWS_EXCEPTION(ReportError, prepareReport(report, goodsRows(1)));
    report = readTemplate(QStringLiteral("标签100.fr3"));
    // Object 1 of the first band must be a text here, or std::get throws.
    std::get<Text>(report.pages[0].bands[0].objects[1].content).text = QStringLiteral("[dybst.\"没有的字段\"]");
    try {
        prepareReport(report, goodsRows(1));
        QFAIL("an unknown field was prepared");
    } catch (const ReportError &e) {
        // The error names the unknown field.
        QVERIFY(e.text().contains(QStringLiteral("没有的字段")));
    }
}

namespace {

// Counts the calls to refuseToJoin; a plain function pointer cannot capture, so the count lives in
// a variable of this file.
int joinsRefused = 0;

// A joiner that refuses every list of documents, as one would that cannot read the parts.
QByteArray refuseToJoin(const QList<QByteArray> &)
{
    ++joinsRefused;
    throw ReportError(QStringLiteral("不能合并 PDF 文件：试验"));
}

} // namespace

void TestLabels::longRunsComeOutWholeAndInOrder_data()
{
    QTest::addColumn<bool>("refused");
    // A join that succeeds and one that is refused must both yield the same whole document.
    QTest::newRow("parts joined") << false;
    // A later Qt writing parts the joiner cannot read costs speed, not the document.
    QTest::newRow("parts refused by the joiner") << true;
}

void TestLabels::longRunsComeOutWholeAndInOrder()
{
    QFETCH(bool, refused);
    // The export draws parts on several threads only when there is more than one core, so with one
    // there is nothing to join.
    if (QThread::idealThreadCount() < 2)
        QSKIP("one core: a long run is drawn as one part and never joined");
    // Long enough to be drawn in parts on a machine of several cores.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("run.pdf"));
    joinsRefused = 0;
    // Three hundred one-label pages at 300 dpi; with refused set, the joiner passed in throws.
    Exports::pdf(prepareReport(readTemplate(QStringLiteral("标签100.fr3")), goodsRows(300)), pdf, 300,
                 refused ? refuseToJoin : nullptr);
    // The joiner is tried once; after its refusal the export still writes the whole document,
    // which qpdf must find free of errors and warnings.
    QCOMPARE(joinsRefused, refused ? 1 : 0);
    QCOMPARE(qpdfCheck(pdf), QString());
    const QStringList pages = pdfPageTexts(pdf);
    // One page a row, in the order of the rows.
    QCOMPARE(pages.size(), 300);
    QVERIFY(QString(pages.first()).remove(QLatin1Char('\n')).contains(QStringLiteral("小儿感冒"))); // the name may wrap
    static const QRegularExpression name(QStringLiteral("板蓝根颗粒(\\d+)"));
    // Page p comes from row p, whose name ends in the number p, so a page that is missing or out
    // of order shifts the numbers.
    for (int p = 1; p < pages.size(); ++p)
        QCOMPARE(name.match(pages.at(p)).captured(1).toInt(), p);
}

void TestLabels::joinedDocumentsKeepPagesFontsAndText()
{
    QTemporaryDir dir;
    const DataRows rows = goodsRows(5);
    QList<QByteArray> documents;
    // Two separate exports, of rows 0–1 and rows 2–4, so the pieces are PDFs as a user would get
    // them.
    for (const auto &[first, count] : {std::pair{0, 2}, std::pair{2, 3}}) {
        DataRows part = rows;
        part.rows = rows.rows.mid(first, count);
        const QString path = dir.filePath(QStringLiteral("part%1.pdf").arg(first));
        Exports::pdf(prepareReport(readTemplate(QStringLiteral("标签100.fr3")), part), path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        documents << file.readAll();
    }
    const QString joined = dir.filePath(QStringLiteral("joined.pdf"));
    QFile out(joined);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The joined bytes are written out, so qpdf, pdftotext, pdffonts and pdfinfo read them as a
    // file.
    out.write(joinPdfDocuments(documents));
    out.close();

    QCOMPARE(qpdfCheck(joined), QString());
    const QStringList pages = pdfPageTexts(joined);
    QCOMPARE(pages.size(), 5);
    // Page p is row p in both parts, since the second part starts at row 2.
    for (int p = 1; p < 5; ++p)
        QVERIFY2(pages.at(p).contains(QStringLiteral("板蓝根颗粒%1").arg(p)), qPrintable(pages.at(p)));
    const QString fonts = run(QStringLiteral("pdffonts"), {joined});
    // Matches the end of each pdffonts line: three yes/no columns, the first of them the embedded
    // flag, followed by the object and generation numbers.
    static const QRegularExpression embedded(QStringLiteral("\\s(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+$"),
                                             QRegularExpression::MultilineOption);
    int fontCount = 0;
    // Every font line must report yes for embedding; fontCount counts the lines.
    for (auto font = embedded.globalMatch(fonts); font.hasNext(); ++fontCount)
        QVERIFY2(font.next().captured(1) == QLatin1String("yes"), qPrintable(fonts));
    QVERIFY2(fontCount >= 2, qPrintable(fonts)); // each part brings its own
    const QString info = run(QStringLiteral("pdfinfo"), {joined});
    // A value from the first document's information dictionary must survive the join.
    QVERIFY2(info.contains(QStringLiteral("Tavrin")), qPrintable(info)); // the first document's information
}

void TestLabels::joiningRenumbersReferencesOnly()
{
    // References in strings and streams are text, not references.
    const QByteArray stream = "BT (5 0 R) Tj ET";
    // Five objects: information, catalogue, page tree, one page and its content. The page holds
    // reference-like text inside a literal string with an escaped parenthesis and inside a hex
    // string.
    const QByteArray document = handmadePdf({
        "<< /Title (one) >>",
        "<< /Type /Catalog /Pages 3 0 R >>",
        "<< /Type /Pages /Kids [ 4 0 R ] /Count 1 >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 100] /Contents 5 0 R /Note (keep 5 0 R \\) <3520302052>) >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
    });
    // The same document three times, so each copy's objects must be renumbered apart from the
    // others.
    const QByteArray joined = joinPdfDocuments({document, document, document});
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("joined.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(joined);
    file.close();
    QCOMPARE(qpdfCheck(file.fileName()), QString());
    // qpdf finds three pages, so the references that point to objects were renumbered.
    QCOMPARE(run(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), file.fileName()}).trimmed(), QStringLiteral("3"));
    // The string in each copy keeps its text exactly, reference-like text included, and so does
    // each content stream.
    QCOMPARE(joined.count("/Note (keep 5 0 R \\) <3520302052>)"), 3);
    QCOMPARE(joined.count(stream), 3);
    // Only one information dictionary remains, that of the first document.
    QCOMPARE(joined.count("/Title"), 1);
}

void TestLabels::joiningRefusesDocumentsItCannotRead_data()
{
    // A well-formed document of four objects; each row breaks it in one way.
    const QByteArray good = handmadePdf({"<< >>", "<< /Type /Catalog /Pages 3 0 R >>", "<< /Type /Pages /Kids [ 4 0 R ] /Count 1 >>",
                                         "<< /Type /Page /Parent 3 0 R >>"});
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a PDF") << QByteArray("价格标签\n");
    QTest::newRow("cut short") << good.left(good.size() / 2);
    // A digit placed before the offset sends the reader to a place where no table begins.
    QTest::newRow("table elsewhere") << QByteArray(good).replace("startxref\n", "startxref\n1");
    // The offset 99999 lies past the end of the file.
    QTest::newRow("table past the end") << QByteArray(good).replace("startxref\n", "startxref\n99999");
    // Three spaces before object 2 shift it and everything after it away from the offsets in the
    // table.
    QTest::newRow("object moved") << QByteArray(good).insert(good.indexOf("2 0 obj"), "   ");
    // A /Prev entry marks an update of an earlier table, which the joiner must refuse.
    QTest::newRow("incremental update") << QByteArray(good).replace("/Root", "/Prev 9 /Root");
    // The trailer's root names an object that does not exist.
    QTest::newRow("no catalogue") << QByteArray(good).replace("/Root 2 0 R", "/Root 7 0 R");
    // The page list names an object 12 that the file does not have.
    QTest::newRow("missing page") << QByteArray(good).replace("[ 4 0 R ]", "[ 4 0 R 12 0 R ]");
    // The kid of the root page tree is itself a page tree, a tree of more than one level.
    QTest::newRow("page tree of levels") << handmadePdf({"<< >>", "<< /Type /Catalog /Pages 3 0 R >>",
                                                         "<< /Type /Pages /Kids [ 4 0 R ] /Count 1 >>",
                                                         "<< /Type /Pages /Parent 3 0 R /Kids [] /Count 0 >>"});
    // The page dictionary ends inside a hex string that is never closed.
    QTest::newRow("unended hex string") << handmadePdf({"<< >>", "<< /Type /Catalog /Pages 3 0 R >>",
                                                        "<< /Type /Pages /Kids [ 4 0 R ] /Count 1 >>",
                                                        "<< /Type /Page /Parent 3 0 R /Note <41"});
}

void TestLabels::joiningRefusesDocumentsItCannotRead()
{
    QFETCH(QByteArray, document);
    const QByteArray good = handmadePdf({"<< >>", "<< /Type /Catalog /Pages 3 0 R >>", "<< /Type /Pages /Kids [ 4 0 R ] /Count 1 >>",
                                         "<< /Type /Page /Parent 3 0 R >>"});
    // Two good documents join, so a throw on the next line comes from the bad one.
    QVERIFY(!joinPdfDocuments({good, good}).isEmpty());
    // The bad document comes second, so a joiner that read only the first would not throw.
    QVERIFY_THROWS_EXCEPTION(ReportError, joinPdfDocuments({good, document}));
}

void TestLabels::previewPagesNavigatesFindsAndExports()
{
    QTemporaryDir dir;
    RecordingPrinter printer;
    ScriptedEngineDialogs dialogs;
    const PreparedReport prepared = prepareReport(readTemplate(QStringLiteral("标签100.fr3")), goodsRows(3));
    PreviewWindow::Settings settings;
    // The settings give 5 copies; the recorded print job below must carry them.
    settings.printOptions.copies = 5;
    PreviewWindow preview(prepared, settings);
    preview.show();
    // Shown maximised and at 100 % zoom.
    QVERIFY(preview.windowState().testFlag(Qt::WindowMaximized));
    QCOMPARE(preview.pageView()->zoom(), 1.0);

    // Pages count from 0; the first-page action returns to 0.
    preview.goToPage(2);
    QCOMPARE(preview.currentPage(), 2);
    preview.findChild<QAction *>(QStringLiteral("firstPageButton"))->trigger();
    QCOMPARE(preview.currentPage(), 0);
    // Finding a text moves to the page that has it: row 2 is on page 2.
    QVERIFY(preview.find(QStringLiteral("板蓝根颗粒2")));
    QCOMPARE(preview.currentPage(), 2);
    QVERIFY(!preview.find(QStringLiteral("没有这个")));

    preview.findChild<QAction *>(QStringLiteral("printButton"))->trigger();
    QCOMPARE(printer.jobs.size(), 1);
    QCOMPARE(printer.jobs[0].copies, 5); // the dialog starts at the report's copies
    QCOMPARE(printer.jobs[0].pages, 3);
    // Printing from the preview asks through the print dialog, as RecordingPrinter recorded.
    QVERIFY(printer.jobs[0].dialog);

    const QString out = dir.filePath(QStringLiteral("out"));
    // The scripted dialogs answer each file question in turn with this path; each export adds its
    // own extension.
    dialogs.files = QStringList{out, out, out};
    preview.exportPdf();
    QCOMPARE(run(QStringLiteral("pdfinfo"), {out + QStringLiteral(".pdf")}).contains(QStringLiteral("Pages:           3")), true);
    preview.exportJpeg();
    // The picture export writes one file a page, numbered from 1, so the third page is out-3.jpg.
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("out-3.jpg"))));
    preview.exportXlsx();
    QVERIFY(QFileInfo(out + QStringLiteral(".xlsx")).size() > 0);

    // Two answers: one for saving the prepared report and one for opening it again.
    dialogs.files = QStringList{dir.filePath(QStringLiteral("saved.fp3")), dir.filePath(QStringLiteral("saved.fp3"))};
    preview.savePrepared();
    // Page setup changes the prepared report in the window: its page is then 40 mm wide.
    preview.applyPageSetup(5, 5, 5, 5, true);
    QCOMPARE(preview.prepared().pageTemplate(0).width, 40.0);
    // Reopening the file saved before the page setup brings back its three pages and its 60 mm
    // width.
    preview.openPrepared();
    QCOMPARE(preview.prepared().pages.size(), 3);
    QCOMPARE(preview.prepared().pageTemplate(0).width, 60.0);
    // Without settings.edit, the edit action stays disabled.
    QVERIFY(!preview.findChild<QAction *>(QStringLiteral("editButton"))->isEnabled());   // no designer given
    QVERIFY(dialogs.notices.isEmpty());

    const qsizetype asked = dialogs.asked.size();
    preview.findChild<QAction *>(QStringLiteral("quickExportButton"))->trigger();
    // Quick export repeats the last export, the workbook, without asking, and names it with the
    // count of goods kinds.
    QCOMPARE(dialogs.asked.size(), asked);   // no dialog: a workbook, as the last export was
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*等 3 种.xlsx")}).size(), 1);
    QFile bad(dir.filePath(QStringLiteral("bad.fp3")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a report");
    bad.close();
    dialogs.files = QStringList{bad.fileName()};
    preview.findChild<QAction *>(QStringLiteral("openButton"))->trigger();
    // A file that is not a saved report gives a notice, and the window keeps the report it had.
    QVERIFY(dialogs.notices.join(QString()).contains(QStringLiteral("不是本程序保存的报表文件")));
    QCOMPARE(preview.prepared().pages.size(), 3);
}

// The edit button opens the designer on the template; what was saved there is shown.
void TestLabels::previewEditsItsTemplate()
{
    PreviewWindow::Settings settings;
    int opened = 0;
    // The callback gets the template to edit and returns whether it was saved; it changes object
    // 1's text on every call, but only the second call reports a save.
    settings.edit = [&](Report &report) {
        ++opened;
        std::get<Text>(report.pages[0].bands[0].objects[1].content).text = QStringLiteral("改过的名字");
        return opened == 2;   // the first time closed without saving
    };
    PreviewWindow preview(prepareReport(readTemplate(QStringLiteral("标签100.fr3")), goodsRows(2)), settings);
    QAction *edit = preview.findChild<QAction *>(QStringLiteral("editButton"));
    QVERIFY(edit->isEnabled());
    edit->trigger();
    // The first, unsaved edit leaves the shown report as it was, even though the callback changed
    // the template it was handed.
    QVERIFY(!pageTexts(preview.prepared(), 1).contains(QStringLiteral("改过的名字")));
    edit->trigger();
    QCOMPARE(opened, 2);
    // After the saved edit, the report is prepared again for the same two rows.
    QCOMPARE(preview.prepared().pages.size(), 2);
    QVERIFY(pageTexts(preview.prepared(), 1).contains(QStringLiteral("改过的名字")));
}

// 查找 marks the texts it found on the page it went to; a search that finds nothing leaves
// no mark behind.
void TestLabels::previewFindMarksWhatItFound()
{
    PreviewWindow preview(prepareReport(readTemplate(QStringLiteral("标签100.fr3")), goodsRows(3)), {});
    preview.show();
    PageView *view = preview.pageView();
    // The share of the box's pixels tinted yellow as the view shows the page.
    const auto yellowShare = [view](int page, const QRectF &box) {
        // Grabs the view as it is shown, so the test sees the highlight as painted.
        const QImage shown = view->grab().toImage();
        // Screen pixels per millimetre at the view's zoom.
        const double perMm = view->logicalDpiX() / 25.4 * view->zoom();
        const double pageWidth = 60 * perMm;   // 标签100 is 60 mm wide
        // The page is centred across the view and starts at pageTop(page); the box is shrunk by 2
        // pixels on each side so that its edges do not count.
        const QRect area = QRectF((view->width() - qRound(pageWidth)) / 2 + box.x() * perMm, view->pageTop(page) + box.y() * perMm,
                                  box.width() * perMm, box.height() * perMm).toRect().adjusted(2, 2, -2, -2);
        int yellow = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                // A pixel counts as yellow when red is above 150 and blue is at least 60 below
                // red.
                yellow += c.red() > 150 && c.blue() < c.red() - 60;
            }
        return double(yellow) / (area.width() * area.height());
    };

    QVERIFY(preview.find(QStringLiteral("板蓝根颗粒2")));
    QCOMPARE(view->highlightedPage(), 2);
    QCOMPARE(view->highlightedBoxes().size(), 1);
    const QRectF found = view->highlightedBoxes().first();
    QVERIFY2(yellowShare(2, found) > 0.5, qPrintable(QString::number(yellowShare(2, found))));
    // Page 1 at the same place holds no mark, so the highlight is tied to the page where the text
    // was found.
    QCOMPARE(yellowShare(1, found), 0.0);   // the same place on a page without the text

    QVERIFY(!preview.find(QStringLiteral("没有这个")));
    // A failed search clears the highlight: no page, and no yellow left where the last match was.
    QCOMPARE(view->highlightedPage(), -1);
    QCOMPARE(yellowShare(2, found), 0.0);
}

// 快速导出 writes at once the kind of file the operator last exported, into the same
// folder, named after the template and the goods; the next preview does the same.
void TestLabels::quickExportRepeatsTheLastExportWithoutAsking()
{
    QTemporaryDir dir;
    // A sub-folder for the second export, so the quick export's folder can be told apart from that
    // of the first.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("pdf")));
    ScriptedEngineDialogs dialogs;
    Report report = readTemplate(QStringLiteral("标签100.fr3"));
    report.name = QStringLiteral("标签100");
    DataRows one = goodsRows(2);
    // One row, row 1, named 板蓝根颗粒1.
    one.rows.removeFirst();
    PreviewWindow preview(prepareReport(report, one), {});

    dialogs.files = QStringList{dir.filePath(QStringLiteral("chosen.jpg"))};
    preview.exportJpeg();
    preview.findChild<QAction *>(QStringLiteral("quickExportButton"))->trigger();
    // The quick export writes a picture, as the last export did, into its folder, named by the
    // report and the goods, with the page number appended.
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("标签100 · 板蓝根颗粒1-1.jpg"))));

    dialogs.files = QStringList{dir.filePath(QStringLiteral("pdf/chosen.pdf"))};
    preview.exportPdf();
    // After a PDF export into pdf/, quick export writes there, and a second one adds " (2)"
    // instead of replacing the first file.
    QCOMPARE(preview.quickExport(), dir.filePath(QStringLiteral("pdf/标签100 · 板蓝根颗粒1.pdf")));
    QCOMPARE(preview.quickExport(), dir.filePath(QStringLiteral("pdf/标签100 · 板蓝根颗粒1 (2).pdf")));
    QVERIFY(run(QStringLiteral("pdfinfo"), {dir.filePath(QStringLiteral("pdf/标签100 · 板蓝根颗粒1 (2).pdf"))})
                .contains(QStringLiteral("Pages:           1")));
    // Only the two ordinary exports asked for a file.
    QCOMPARE(dialogs.asked.size(), 2);   // the two exports asked, the quick ones did not

    // A slash cannot stand in a file name, so the quick export turns it into an underscore.
    one.rows[0][3] = QStringLiteral("阿莫西林胶囊 0.25g/粒");
    // A new window with no export of its own still repeats the last one, so the last export's kind
    // and folder outlive the window that made it.
    PreviewWindow next(prepareReport(report, one), {});
    QCOMPARE(next.quickExport(), dir.filePath(QStringLiteral("pdf/标签100 · 阿莫西林胶囊 0.25g_粒.pdf")));
    QVERIFY(next.findChild<QLabel *>(QStringLiteral("exportedTo"))->text().contains(QStringLiteral("0.25g_粒.pdf")));
    QCOMPARE(dialogs.asked.size(), 2);
}

// 标签65 fills its A4 sheet of 5 × 13 row by row: 70 labels are two A4 pages, the first
// full, and every one of the 65 labels on it scans as its own goods.
void TestLabels::sheetTemplateFillsItsPositions()
{
    const Report report = readTemplate(QStringLiteral("标签65.fr3"));
    const PreparedReport prepared = prepareReport(report, goodsRows(70));
    // A sheet has 5 × 13 = 65 positions, so 70 labels fill the first A4 sheet and put 5 on the
    // second.
    QCOMPARE(prepared.pages.size(), 2);
    for (int page : {0, 1})
        QCOMPARE(prepared.paperSize(page), QSizeF(210, 297));
    QCOMPARE(prepared.pages[0].bands.size(), 65);
    QCOMPARE(prepared.pages[1].bands.size(), 5);
    // No rows give no page, rather than an empty sheet.
    QCOMPARE(prepareReport(report, goodsRows(0)).pages.size(), 0);   // no label, no sheet

    // Position 7 (second row, second column) holds the seventh row's label.
    const PreparedReport::PlacedBand seventh = prepared.pages[0].bands[6];
    // The placed band keeps the index of the data row it prints, 6 for the seventh row.
    QCOMPARE(seventh.row, 6);
    // Columns are 40.6 mm apart, starting at 4.7 mm.
    QCOMPARE(seventh.left, 4.7 + 40.6);
    // Rows are 21.2 mm apart, starting at 10.7 mm, with 0.8 mm more in every position.
    QCOMPARE(seventh.top, 10.7 + 21.2 + 0.8);

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("sheet.png"));
    QVERIFY(Exports::image(prepared, 0, 300).save(png));
    // All 65 barcodes on the first sheet must scan, each as its own row's barcode.
    QStringList decoded = run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), png}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    decoded.sort();
    QStringList expected;
    for (int row = 0; row < 65; ++row)
        expected << QStringLiteral("EAN-13:") + prepared.data.rows[row][7].toString();
    expected.sort();
    QCOMPARE(decoded, expected);
}

// A partly used sheet: the run starts at the position the operator gives and goes on to
// a fresh sheet when this one is full.
void TestLabels::sheetRunStartsAtTheGivenPosition()
{
    Report report = readTemplate(QStringLiteral("标签65.fr3"));
    // Position 64, counted from 1, is index 63: row 12 and column 3, counted from 0.
    report.printOptions.firstPosition = 64;
    const PreparedReport prepared = prepareReport(report, goodsRows(3));
    QCOMPARE(prepared.pages.size(), 2);
    // Positions 64 and 65 take the first two rows; the third row starts the next sheet.
    QCOMPARE(prepared.pages[0].bands.size(), 2);
    QCOMPARE(prepared.pages[0].bands[0].left, 4.7 + 3 * 40.6);      // position 64: fourth column
    QCOMPARE(prepared.pages[0].bands[0].top, 10.7 + 12 * 21.2 + 0.8); // of the last row
    // The next sheet starts again at position 1, at the left of its first column.
    QCOMPARE(prepared.pages[1].bands[0].row, 2);
    QCOMPARE(prepared.pages[1].bands[0].left, 4.7);
}

// The preview of a sheet of labels says where on a partly used sheet the labels begin and
// shows them there, the sheet's empty places outlined; printing from it starts there.
void TestLabels::previewChoosesAndShowsWhereASheetBegins()
{
    RecordingPrinter printer;
    PreviewWindow preview(prepareReport(readTemplate(QStringLiteral("标签65.fr3")), goodsRows(3)), {});
    auto *position = preview.findChild<QSpinBox *>(QStringLiteral("firstPosition"));
    QVERIFY(position);
    // Starts at position 1 and allows each of the 65 positions on a sheet.
    QCOMPARE(position->value(), 1);
    QCOMPARE(position->maximum(), 65);
    // Changing the position prepares the report again, which moves the first label.
    position->setValue(7);   // second row, second column
    const PreparedReport::PlacedBand first = preview.prepared().pages[0].bands[0];
    QCOMPARE(first.left, 4.7 + 40.6);
    QCOMPARE(first.top, 10.7 + 21.2 + 0.8);

    // As the preview shows the sheet at 100 %: position 1 is an empty outline, position 7
    // holds the first label's ink.
    PageView *view = preview.pageView();
    view->resize(view->sizeHint());
    const QImage shown = view->grab().toImage();
    const double perMm = view->logicalDpiX() / 25.4;
    // The sheet is centred across the view at 100 %, where one millimetre is logicalDpiX / 25.4
    // screen pixels.
    const QPoint sheet((view->width() - qRound(210 * perMm)) / 2, view->pageTop(0));
    // Counts a label's dark pixels, grey below 100, and its light grey ones, from 100 to 239,
    // which an outline leaves.
    const auto inkIn = [&](double leftMm, double topMm) {
        int dark = 0, grey = 0;
        // The rectangle is one label's size on 标签65, 38.1 by 21.2 mm.
        const QRect label(sheet + QPoint(qRound(leftMm * perMm), qRound(topMm * perMm)), QSize(qRound(38.1 * perMm), qRound(21.2 * perMm)));
        for (int y = label.top(); y <= label.bottom(); ++y)
            for (int x = label.left(); x <= label.right(); ++x) {
                const int g = qGray(shown.pixel(x, y));
                dark += g < 100;
                grey += g >= 100 && g < 240;
            }
        return std::pair{dark, grey};
    };
    const auto [emptyInk, emptyOutline] = inkIn(4.7, 10.7);
    QCOMPARE(emptyInk, 0);
    QVERIFY(emptyOutline > 0);
    // This rectangle starts 0.8 mm above the placed band's top; more than 100 dark pixels rule out
    // an outline alone.
    QVERIFY(inkIn(4.7 + 40.6, 10.7 + 21.2).first > 100);

    preview.findChild<QAction *>(QStringLiteral("printButton"))->trigger();
    QCOMPARE(printer.jobs.size(), 1);
    // The job carries the chosen position, so the printer starts there.
    QCOMPARE(printer.jobs[0].firstPosition, 7);
    QVERIFY(preview.printed());
    // A roll of labels has no positions.
    PreviewWindow roll(prepareReport(readTemplate(QStringLiteral("标签100.fr3")), goodsRows(1)), {});
    // A roll template such as 标签100 has no sheet, so the window shows no position box.
    QVERIFY(!roll.findChild<QSpinBox *>(QStringLiteral("firstPosition")));
}

void TestLabels::goodsWithoutBarcodeCarryTheirCode_data()
{
    QTest::addColumn<QString>("fallback");   // as the template file gives it; "-": no such attribute
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QString>("decoded");
    // Each row gives the fallback attribute, the stored barcode and what zbarimg must read.
    QTest::newRow("barcode") << "[dybst.\"药品编号\"]" << "6901234567892" << "EAN-13:6901234567892";
    QTest::newRow("no barcode: the code") << "[dybst.\"药品编号\"]" << "" << "CODE-128:YP0000001";
    // A barcode of spaces counts as none, so the fallback prints.
    QTest::newRow("blank barcode: the code") << "[dybst.\"药品编号\"]" << "   " << "CODE-128:YP0000001";
    QTest::newRow("a template of before, no barcode: the code") << "-" << "" << "CODE-128:YP0000001";
    // An empty fallback prints no barcode at all for goods without one.
    QTest::newRow("fallback taken out in the designer") << "" << "" << "";
}

// A label of goods without a barcode carries the goods' code as a Code 128, the way the scan
// box finds them; a template written before barcodes had a fallback does the same.
void TestLabels::goodsWithoutBarcodeCarryTheirCode()
{
    QFETCH(QString, fallback);
    QFETCH(QString, barcode);
    QFETCH(QString, decoded);
    QFile file(QDir(templatesDir()).filePath(QStringLiteral("标签100.fr3")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(file.readAll());
    // Matches the attribute with either quote style; the delivered template must have exactly one.
    static const QRegularExpression given(QStringLiteral(" fallback=('[^']*'|\"[^\"]*\")"));
    QCOMPARE(xml.count(given), 1);
    // Replaces the attribute with the row's value, escaped for XML, or removes it for "-", as in a
    // template written before the attribute existed.
    xml.replace(given, fallback == QLatin1String("-") ? QString() : QStringLiteral(" fallback=\"%1\"").arg(fallback.toHtmlEscaped()));
    const Report report = ReportFile::read(xml.toUtf8());
    // The barcode must be the last object of the first band.
    const auto fallbackOf = [](const Report &r) { return std::get<Barcode>(r.pages[0].bands[0].objects.last().content).fallback; };
    // Writing and reading back must keep the fallback as it was read, an empty one included.
    QCOMPARE(fallbackOf(ReportFile::read(ReportFile::write(report))), fallbackOf(report));   // kept as saved
    GoodsKind kind = goodsKinds().first();
    kind.barcode = barcode;
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("label.png"));
    // Printed at 203 dpi, so the Code 128 of the goods code must scan at a thermal printer's
    // resolution.
    QVERIFY(Exports::image(prepareReport(report, rowOf(kind)), 0, 203).save(png));
    QCOMPARE(decodedBarcodes(png), decoded.isEmpty() ? QStringList() : QStringList{decoded});
}

// One text object of a delivered template printed alone for a row, as a PDF reader reads
// it: its words joined, and whether every word stands within the object's box (a word
// beyond it would be cut off on paper, yet read whole from the PDF).
struct PrintedText {
    // The words that pdftotext finds, joined without spaces.
    QString text;
    // Stays true only while every word has passed the box check.
    bool withinBox = true;
};

PrintedText printedText(const QString &name, const QString &object, const DataRows &row)
{
    Report report = readTemplate(name + QStringLiteral(".fr3"));
    Page &page = report.pages[0];
    // A default sheet layout, so a sheet template prints one label at the page margins and the box
    // below needs no position offset.
    page.sheet = SheetLayout();
    QList<Band> kept;
    // Bands are copied so they can be changed; each keeps only the object asked for, and a band
    // left with none is dropped.
    for (Band band : std::as_const(page.bands)) {
        band.objects.removeIf([&](const Object &o) { return o.name != object; });
        if (!band.objects.isEmpty()) {
            band.objects[0].frame.visible = false;
            // The kept band becomes a master data band over dybst, so it prints for the row
            // whatever kind of band it was.
            band.kind = BandKind::MasterData;
            band.dataSet = QStringLiteral("dybst");
            kept << band;
        }
    }
    if (kept.size() != 1)
        qFatal("no object %s", qPrintable(object));
    page.bands = kept;
    // The box on the page in millimetres, then in points at 72 per inch, the unit that pdftotext
    // -bbox reports.
    const QRectF box = kept[0].objects[0].box.translated(page.leftMargin, page.topMargin);
    const QRectF boxInPoints(box.topLeft() * 72 / 25.4, box.size() * 72 / 25.4);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("text.pdf"));
    Exports::pdf(prepareReport(report, row), pdf);
    static const QRegularExpression word(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    PrintedText printed;
    for (const QRegularExpressionMatch &m : word.globalMatch(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}))) {
        printed.text += m.captured(5);
        // One word outside its box turns withinBox false for the rest of the loop.
        const QRectF at(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()), QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        // Across within the box; down by the middle of the line (a font's box reaches past its glyphs).
        printed.withinBox = printed.withinBox && at.left() >= boxInPoints.left() - 0.5 && at.right() <= boxInPoints.right() + 0.5
                            && boxInPoints.contains(at.center());
    }
    return printed;
}

void TestLabels::ordinaryTextsPrintWholeAndLongerOnesAreMarked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("field");
    // The longest texts of a pharmacy's goods: names of 30 characters, specifications of 24,
    // makers of 20; CJK text, the widest there is.
    const QString name30 = QStringLiteral("复方氨酚烷胺胶囊（小儿感冒专用）维生素C加强型家庭大包装");
    const QString spec24 = QStringLiteral("每支10毫升，每盒十二支装（儿童型）口服溶液");
    const QString maker20 = QStringLiteral("广州白云山和记黄埔中药有限公司白云山分厂");
    const struct {
        const char *label;
        QStringList names, specs, makers;
    } templates[] = {
        {"标签100", {"Name"}, {"Spec"}, {"Maker"}},
        {"标签65", {"Name"}, {}, {}},
        {"标签97", {"Name"}, {"Spec"}, {"Maker"}},
        {"标签101-1", {"Name"}, {"Spec"}, {"Maker"}},
        {"标签101-2", {"Name"}, {"Spec"}, {"Maker"}},
        {"清单A4", {"Cell2"}, {"Cell3"}, {"Cell4"}},
    };
    QTest::addColumn<QString>("text");
    for (const auto &t : templates) {
        // Each template pairs the objects that show name, specification and maker with the field
        // and the longest text of that kind; 标签65 shows only the name.
        for (const auto &[objects, field, text] : {std::tuple{t.names, "药品全名", name30}, std::tuple{t.specs, "规格", spec24},
                                                   std::tuple{t.makers, "生产厂家", maker20}})
            for (const QString &object : objects)
                QTest::addRow("%s %s", t.label, qPrintable(object)) << QString::fromUtf8(t.label) << object << QString::fromUtf8(field) << text;
    }
    // Two texts longer than any in the list, which must be cut and marked.
    QTest::newRow("标签100 Maker, longer than any") << "标签100" << "Maker" << "生产厂家"
                                                 << QStringLiteral("广州白云山医药集团股份有限公司白云山制药总厂中药饮片分厂第二车间");
    QTest::newRow("清单A4 Cell3, longer than any") << "清单A4" << "Cell3" << "规格"
                                                << QStringLiteral("每支10毫升，每盒十二支装（儿童型）口服溶液，另附量杯一只及说明书");
}

// Names, specifications and makers of the lengths a pharmacy has print whole on every
// delivered template (shrunk to 6 pt at the least and wrapped); a text longer still is cut
// where its box ends and marked "…", never cut without a mark.
void TestLabels::ordinaryTextsPrintWholeAndLongerOnesAreMarked()
{
    QFETCH(QString, name);
    QFETCH(QString, object);
    QFETCH(QString, field);
    QFETCH(QString, text);
    DataRows row = goodsRows(1);
    // The text goes into the column named by field, found by name among goodsRows' columns.
    row.rows[0][row.columns.indexOf(field)] = text;
    const PrintedText onPaper = printedText(name, object, row);
    const QString printed = onPaper.text;
    QVERIFY2(onPaper.withinBox, qPrintable(printed + QStringLiteral(": beyond its box")));
    // Texts of up to 30 characters must print whole and unmarked; longer ones are expected to be
    // cut.
    if (text.size() <= 30) {
        QVERIFY2(printed.contains(text), qPrintable(printed));
        QVERIFY2(!printed.contains(QStringLiteral("…")), qPrintable(printed));
    } else {
        QVERIFY2(printed.endsWith(QStringLiteral("…")), qPrintable(printed));
        // Drops the ellipsis, then keeps what follows the last full-width colon, so a caption
        // before the text is not compared.
        const QString shown = printed.chopped(1).section(QStringLiteral("："), -1);   // after a caption
        // At least ten characters of the text must show, and they must be its beginning.
        QVERIFY2(shown.size() >= 10 && text.startsWith(shown), qPrintable(printed));
    }
}

// 清单A4's 售价 column holds prices to 99999.99 at the list's own size, as large as the
// codes beside them: nothing is shrunk to tiny type.
void TestLabels::listShowsFullPricesAtItsOwnSize()
{
    DataRows rows = goodsRows(3);
    // Rows 0 and 1 get 2500 and 99999.99; row 2 keeps 14.5, printed with two decimals as 14.50.
    rows.rows[0][9] = 2500;
    rows.rows[1][9] = 99999.99;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    Exports::pdf(prepareReport(readTemplate(QStringLiteral("清单A4.fr3")), rows), pdf);
    const QString words = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    const auto heightOf = [&](const QString &word) {
        // Finds a word box by its exact text and returns its height in points, or 0 when the word
        // is not found.
        const QRegularExpression box(QStringLiteral("yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">%1</word>")
                                         .arg(QRegularExpression::escape(word)));
        const QRegularExpressionMatch m = box.match(words);
        return m.hasMatch() ? m.captured(2).toDouble() - m.captured(1).toDouble() : 0.0;
    };
    const double code = heightOf(QStringLiteral("YP0000001"));
    QVERIFY(code > 0);
    // Each price must be within 5 % of the height of the code YP0000001, so no price was shrunk to
    // fit its column.
    for (const QString &price : {QStringLiteral("2500.00"), QStringLiteral("99999.99"), QStringLiteral("14.50")})
        QVERIFY2(qAbs(heightOf(price) - code) < 0.05 * code, qPrintable(QStringLiteral("%1: %2 against %3").arg(price).arg(heightOf(price)).arg(code)));
}

// The preview at 100 % is where names are proofread: a bold name is as dark there as on the
// printed label, not run together into blots.
void TestLabels::previewAtFullSizeIsAsBoldAsThePrint()
{
    GoodsKind kind = goodsKinds().first();
    kind.goods = QStringLiteral("复方氨酚烷胺胶囊（小儿感冒专用）");
    const PreparedReport prepared = prepareReport(readTemplate(QStringLiteral("标签100.fr3")), rowOf(kind));
    PageView view;
    view.setReport(&prepared);
    view.setZoom(1.0);
    view.resize(view.sizeHint());
    const QImage shown = view.grab().toImage();
    const double perMm = view.logicalDpiX() / 25.4;
    // The 60 mm wide page is centred across the view and starts at pageTop(0).
    const QPointF page((view.width() - qRound(60 * perMm)) / 2, view.pageTop(0));
    // Printed at 600 dpi, fine enough that its dark share comes close to the true area of the
    // glyphs.
    const QImage printed = Exports::image(prepared, 0, 600);
    // The share of dark pixels in the name's box (mm on the label).
    const QRectF name(2.5, 2, 55, 7.5);
    const auto darkShare = [&](const QImage &image, QPointF origin, double dotsPerMm) {
        const QRect box = QRectF(origin + name.topLeft() * dotsPerMm, name.size() * dotsPerMm).toRect();
        int dark = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        // Dark pixels, grey below 128, as a share of the box's pixels.
        return double(dark) / (box.width() * box.height());
    };
    const double onScreen = darkShare(shown, page, perMm), onPaper = darkShare(printed, {}, 600 / 25.4);
    // The screen may be up to 35 % darker than the paper.
    QVERIFY2(onScreen < onPaper * 1.35, qPrintable(QStringLiteral("%1 on screen, %2 printed").arg(onScreen).arg(onPaper)));
}

// A long Code 128 that fits its box on paper fits it in the preview: there its bars take the
// printer's dots (a 300 dpi printer's unless the view is told another), not the screen's
// pixels, which are wider than a printer's dot and would spread the code past the label.
void TestLabels::previewDrawsALongBarcodeAsThePrintDoes()
{
    DataRows one = goodsRows(1);
    // Sixteen characters that form no EAN, so the print path falls back to Code 128.
    one.rows[0][7] = QStringLiteral("ABCDEFGHJKLMNPQR");   // no EAN: Code 128, 231 modules
    const PreparedReport prepared = prepareReport(readTemplate(QStringLiteral("标签100.fr3")), one);
    PageView view;
    view.setReport(&prepared);
    // The view keeps its starting zoom; the pixels per millimetre below assume 100 %.
    view.resize(view.sizeHint());
    const QImage shown = view.grab().toImage();
    const double perMm = view.logicalDpiX() / 25.4;
    const QPointF page((view.width() - qRound(60 * perMm)) / 2, view.pageTop(0));
    const QImage printed = Exports::image(prepared, 0, 300);
    // Left and right end of the bars (mm on the label) in the barcode's box, 7.5 to 52.5 mm
    // across and from 24.1 mm down, above its text; inside the label's frame (1.5 to 58.5 mm).
    const auto barsAcross = [](const QImage &image, QPointF origin, double dotsPerMm) {
        double left = 1e9, right = -1e9;
        // Scans rows from 26 to 31 mm down and from 2 to 58 mm across, keeping the leftmost and
        // rightmost dark pixel in millimetres from the label's origin.
        for (double y = 26; y < 32; y += 1)
            for (int x = qCeil(origin.x() + 2 * dotsPerMm); x < origin.x() + 58 * dotsPerMm; ++x)
                if (qGray(image.pixel(x, qRound(origin.y() + y * dotsPerMm))) < 128) {
                    left = qMin(left, (x - origin.x()) / dotsPerMm);
                    right = qMax(right, (x - origin.x()) / dotsPerMm);
                }
        return std::pair{left, right};
    };
    const auto [shownLeft, shownRight] = barsAcross(shown, page, perMm);
    const auto [printedLeft, printedRight] = barsAcross(printed, {}, 300 / 25.4);
    // On paper, the bars stay within the barcode box, from 7.5 to 52.5 mm.
    QVERIFY2(printedLeft >= 7.5 && printedRight <= 52.5, qPrintable(QStringLiteral("%1 to %2 mm printed").arg(printedLeft).arg(printedRight)));
    // On screen, both ends must lie within 0.6 mm of the printed ones.
    QVERIFY2(qAbs(shownLeft - printedLeft) < 0.6 && qAbs(shownRight - printedRight) < 0.6,
             qPrintable(QStringLiteral("%1 to %2 mm shown, %3 to %4 mm printed").arg(shownLeft).arg(shownRight).arg(printedLeft).arg(printedRight)));
}

// A preview of a run of previews, one a row, says which row it shows; 全部取消 (or
// Shift+Escape) closes it and cancels the rest of the run, where Escape closes it alone.
void TestLabels::previewInARunSaysItsRowAndCancelsTheRest()
{
    PreviewWindow::Settings settings;
    // The third of 98 rows; with both set, the window shows its place in the run.
    settings.rowInRun = 3;
    settings.rowsInRun = 98;
    const PreparedReport prepared = prepareReport(readTemplate(QStringLiteral("标签100.fr3")), goodsRows(1));
    // Once with Escape alone and once with Shift+Escape, each on a fresh window.
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        PreviewWindow preview(prepared, settings);
        preview.show();
        // Keys go to the active window, so the test waits until this one is active.
        QVERIFY(QTest::qWaitForWindowActive(&preview));
        QCOMPARE(preview.findChild<QLabel *>(QStringLiteral("runPlace"))->text().trimmed(), QStringLiteral("第 3/98 行"));
        QVERIFY(preview.windowTitle().contains(QStringLiteral("第 3/98 行")));
        QTest::keyClick(&preview, Qt::Key_Escape, modifiers);
        QVERIFY(!preview.isVisible());
        // Both keys close the window; only Shift+Escape also cancels the rest of the run.
        QCOMPARE(preview.restCancelled(), modifiers == Qt::ShiftModifier);
    }
    PreviewWindow alone(prepared, {});
    // A window outside a run has neither the cancel-rest action nor the place label.
    QVERIFY(!alone.findChild<QAction *>(QStringLiteral("cancelRestButton")));
    QVERIFY(!alone.findChild<QLabel *>(QStringLiteral("runPlace")));
}

// The print job's name counts the kinds of goods, one a print-list row, however many share
// a name and however many labels a row has.
void TestLabels::jobNameCountsTheKindsOfGoods()
{
    Report report = readTemplate(QStringLiteral("标签65.fr3"));
    report.name = QStringLiteral("标签65");
    DataRows goods = goodsRows(500);
    // The rows cycle through 50 names, so ten rows share each name.
    for (int row = 0; row < 500; ++row)
        goods.rows[row][3] = QStringLiteral("名字%1").arg(row % 50);   // 50 names
    // The job name counts 500 kinds, one a row, not 50 names; the first row's name leads.
    QCOMPARE(documentName(prepareReport(report, goods)), QStringLiteral("标签65 · 名字0 等 500 种"));
    DataRows oneRow = goodsRows(1);
    // Three copies of the same row.
    oneRow.rows << oneRow.rows.first() << oneRow.rows.first();   // three labels of one row
    // Three identical rows give the name alone, with no count.
    QCOMPARE(documentName(prepareReport(report, oneRow)), QStringLiteral("标签65 · 复方氨酚烷胺胶囊（小儿感冒专用）加长的名字"));
}

// Creates the application object that the widget tests need and runs the slots in the order they
// are declared.
QTEST_MAIN(TestLabels)
#include "test_labels.moc"
