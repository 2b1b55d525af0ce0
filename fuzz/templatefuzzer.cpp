// Feeds arbitrary bytes to the template reader, lays out whatever it reads over a few
// rows and draws every page through the page renderer that prints and previews them: it
// must answer with pages or with a ReportError, and never crash, read outside its memory
// or hang.
#include "fonts.h"
#include "pagerenderer.h"
#include "preparedreport.h"
#include "reporterror.h"
#include "reportfile.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

// Rows of the label data set, with the numbers a format has to survive.
DataRows sampleRows()
{
    DataRows data;
    data.name = QStringLiteral("dybst");
    data.columns = QStringList{"id", "选择", "药品编号", "药品全名", "供应商", "规格", "生产厂家", "条形码", "单位", "售价", "份数"};
    const QVariant prices[] = {12.5, -123.615, 1e300, std::numeric_limits<double>::quiet_NaN(), QStringLiteral("待定")};
    for (int i = 0; i < 5; ++i)
        data.rows << QVector<QVariant>{i + 1, 1, QStringLiteral("YP%1").arg(i + 1, 7, 10, QLatin1Char('0')), QStringLiteral("板蓝根颗粒"),
                                       QStringLiteral("国药"), QStringLiteral("10g*20袋"), QStringLiteral("白云山制药厂"),
                                       QStringLiteral("6901234567892"), QStringLiteral("袋"), prices[i], i == 2 ? QVariant() : QVariant(i)};
    return data;
}

// Draws the page on a small picture: the whole paper, however large the template says it
// is, at no more than the printers' resolution.
void drawPage(const PreparedReport &prepared, int page)
{
    static QImage picture(256, 256, QImage::Format_RGB32);
    const QSizeF paper = prepared.paperSize(page);
    const double longest = qMax(paper.width(), paper.height());
    const double pixelsPerMm = std::isfinite(longest) && longest > 0 ? qMin(picture.width() / longest, 600 / 25.4) : 1;
    picture.fill(Qt::white);
    QPainter painter(&picture);
    renderPage(painter, prepared, page, pixelsPerMm);
}

} // namespace

// Fontconfig keeps what it learns of the fonts asked for in caches of its own for good,
// which the leak checker cannot follow.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Text is drawn with the fonts of the system, which a GUI application finds.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept to the end of the process, never destroyed: destroyed at exit, it would find Qt's
    // font cache taken down before it, and what the cache held would be reported as leaked.
    static const QGuiApplication *const application = new QGuiApplication(*argc, *argv);
    Q_UNUSED(application);
    registerFontSubstitutes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const DataRows rows = sampleRows();
    try {
        const ReportModel::Report report = ReportFile::read(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
        const PreparedReport prepared = prepareReport(report, rows);
        for (int page = 0; page < prepared.pages.size(); ++page) {
            pageTexts(prepared, page);
            drawPage(prepared, page);
        }
    } catch (const ReportError &) {
        // A file that is no usable template is refused; that is the expected answer.
    }
    return 0;
}
