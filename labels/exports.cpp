#include "exports.h"

#include "pagerenderer.h"
#include "pdfjoin.h"
#include "reporterror.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QThread>
#include <xlsxwriter.h>

#include <exception>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A run is drawn in parts only when each part has at least this many pages.
const int pagesPerPart = 64;
const int maxParts = 8;

// Pages [first, end) into a PDF of their own, drawn on the dots of a `dotsPerInch` printer,
// each on its own paper or all on `paper` when it is valid.
QByteArray pdfOfPages(const PreparedReport &prepared, int first, int end, int dotsPerInch, const QPageLayout &paper = {})
{
    const auto layout = [&](int page) { return paper.isValid() ? paper : Exports::paperOf(prepared, page); };
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(dotsPerInch);
    writer.setCreator(QStringLiteral("Tavrin医药标价签条码打印软件V2.0"));
    if (first < end)
        writer.setPageLayout(layout(first));
    QPainter painter;
    if (!painter.begin(&writer))
        throw ReportError(QStringLiteral("不能生成 PDF"));
    for (int i = first; i < end; ++i) {
        if (i > first) {
            writer.setPageLayout(layout(i));
            writer.newPage();
        }
        renderPage(painter, prepared, i, writer.resolution() / 25.4);
    }
    painter.end();
    return buffer.data();
}

// Qt's PDF writer works on one page at a time on one core. A long run is drawn in parts,
// one to a core, each into a document of its own; the parts are then joined.
QList<QByteArray> pdfsOfParts(const PreparedReport &prepared, int dotsPerInch)
{
    const int pages = int(prepared.pages.size());
    const int parts = qBound(1, qMin(QThread::idealThreadCount(), pages / pagesPerPart), maxParts);
    QList<QByteArray> documents(parts);
    std::vector<std::exception_ptr> errors(parts);
    const auto drawPart = [&](int part) {
        try {
            documents[part] = pdfOfPages(prepared, pages * part / parts, pages * (part + 1) / parts, dotsPerInch);
        } catch (...) {
            errors[part] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    for (int part = 1; part < parts; ++part)
        helpers.emplace_back(drawPart, part);
    drawPart(0);
    for (std::thread &helper : helpers)
        helper.join();
    for (const std::exception_ptr &error : errors)
        if (error)
            std::rethrow_exception(error);
    return documents;
}

} // namespace

void Exports::pdf(const PreparedReport &prepared, const QString &path, int dotsPerInch, PdfJoiner join)
{
    const QList<QByteArray> documents = pdfsOfParts(prepared, dotsPerInch);
    QByteArray whole = documents.first();
    if (documents.size() > 1) {
        try {
            whole = (join ? join : joinPdfDocuments)(documents);
        } catch (const ReportError &refused) {
            // Slower, but the operator gets the document.
            qWarning("%s; the run is drawn as one part", qUtf8Printable(refused.text()));
            whole = pdfOfPages(prepared, 0, int(prepared.pages.size()), dotsPerInch);
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(whole) < 0 || !file.commit())
        throw ReportError(QStringLiteral("不能写入文件“%1”").arg(path));
}

QPageLayout Exports::paperOf(const PreparedReport &prepared, int pageIndex)
{
    return QPageLayout(QPageSize(prepared.paperSize(pageIndex), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

QByteArray Exports::pdfForPrinter(const PreparedReport &prepared, int dotsPerInch, const QPageLayout &paper)
{
    return pdfOfPages(prepared, 0, int(prepared.pages.size()), dotsPerInch, paper);
}

QImage Exports::image(const PreparedReport &prepared, int pageIndex, int dotsPerInch)
{
    const QSizeF paper = prepared.paperSize(pageIndex);
    const double pixelsPerMm = dotsPerInch / 25.4;
    QImage image(qMax(1, qRound(paper.width() * pixelsPerMm)), qMax(1, qRound(paper.height() * pixelsPerMm)), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(pixelsPerMm * 1000));
    image.setDotsPerMeterY(qRound(pixelsPerMm * 1000));
    image.fill(Qt::white);
    QPainter painter(&image);
    renderPage(painter, prepared, pageIndex, pixelsPerMm);
    return image;
}

QStringList Exports::images(const PreparedReport &prepared, const QString &path, int dotsPerInch)
{
    const QFileInfo info(path);
    const QString format = info.suffix().toLower() == QLatin1String("png") ? QStringLiteral("PNG") : QStringLiteral("JPEG");
    QStringList names;
    for (int i = 0; i < prepared.pages.size(); ++i) {
        const QString name = info.dir().filePath(QStringLiteral("%1-%2.%3").arg(info.completeBaseName()).arg(i + 1).arg(info.suffix()));
        if (!image(prepared, i, dotsPerInch).save(name, format.toLatin1().constData(), 92))
            throw ReportError(QStringLiteral("不能写入文件“%1”").arg(name));
        names << name;
    }
    return names;
}

void Exports::xlsx(const PreparedReport &prepared, const QString &path)
{
    const auto failed = [&path](lxw_error error) {
        return ReportError(QStringLiteral("不能写入文件“%1”：%2").arg(path, QString::fromUtf8(lxw_strerror(error))));
    };
    // The file is written only as the workbook closes: one given up on is freed unwritten,
    // and a file of that name stays as it was.
    std::unique_ptr<lxw_workbook, decltype(&lxw_workbook_free)> workbook(workbook_new(path.toUtf8().constData()),
                                                                        &lxw_workbook_free);
    lxw_worksheet *sheet = workbook ? workbook_add_worksheet(workbook.get(), nullptr) : nullptr;
    if (!sheet)
        throw failed(LXW_ERROR_MEMORY_MALLOC_FAILED);
    int sheetRow = 0;
    for (int p = 0; p < prepared.pages.size(); ++p) {
        // Texts that stand on one line of the page go into one row, left to right.
        QMap<int, QMap<double, QString>> lines;
        const auto &page = prepared.pages.at(p);
        const auto &layout = prepared.pageTemplate(p);
        for (const auto &placed : page.bands)
            for (const auto &object : layout.bands.at(placed.band).objects)
                if (const auto *text = std::get_if<ReportModel::Text>(&object.content))
                    lines[qRound((placed.top + object.box.top()) * 2)][placed.left + object.box.left()] =
                        expandFields(text->text, prepared, p, placed.row, text->format);
        for (const auto &line : std::as_const(lines)) {
            int column = 0;
            for (const QString &cell : line) {
                const lxw_error written =
                    worksheet_write_string(sheet, lxw_row_t(sheetRow), lxw_col_t(column++), cell.toUtf8().constData(), nullptr);
                if (written != LXW_NO_ERROR)
                    throw failed(written);
            }
            ++sheetRow;
        }
        ++sheetRow; // a blank row between pages
    }
    if (const lxw_error closed = workbook_close(workbook.release()); closed != LXW_NO_ERROR)
        throw failed(closed);
}
