#include "printservice.h"

#include "documentname.h"
#include "pagerenderer.h"
#include "reporterror.h"

#include <QApplication>
#include <QFormLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QSpinBox>
#include <memory>

namespace {

QPageLayout pageLayout(const PreparedReport &prepared, int pageIndex)
{
    // The renderer places everything from the paper's edge.
    return QPageLayout(QPageSize(prepared.paperSize(pageIndex), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Qt's print dialog starts its paper list on the printer's own default paper and hands
// that paper to the printer on OK even when nobody looked at it: a 60 × 40 mm label would
// come out on A4. The paper it gives back counts only when the operator opened its paper
// settings (the properties window inside the dialog).
class PaperSettingsWatch : public QObject {
public:
    explicit PaperSettingsWatch(QDialog &dialog) : m_dialog(dialog) { qApp->installEventFilter(this); }
    ~PaperSettingsWatch() override { qApp->removeEventFilter(this); }
    bool opened() const { return m_opened; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QDialog *>(watched))
            for (QObject *owner = watched->parent(); owner; owner = owner->parent())
                if (owner == &m_dialog)
                    m_opened = true;
        return false;
    }

private:
    QDialog &m_dialog;
    bool m_opened = false;
};

enum class DialogAnswer { Cancelled, TemplatePaper, ChosenPaper };

// The print dialog; for sheets of labels with a page of its own where the operator says at
// which position of a partly used sheet the labels start (`firstPosition`, in and out).
DialogAnswer askPrintDialog(QPrinter &printer, QWidget *parent, const ReportModel::SheetLayout &sheet, int &firstPosition)
{
    QPrintDialog dialog(&printer, parent);
    QSpinBox *position = nullptr;
    if (sheet.isSheet()) {
        auto *page = new QWidget;
        page->setWindowTitle(QStringLiteral("标签位置"));
        auto *form = new QFormLayout(page);
        position = new QSpinBox(page);
        position->setObjectName(QStringLiteral("firstPosition"));
        position->setRange(1, sheet.positions());
        position->setValue(firstPosition);
        form->addRow(QStringLiteral("从第几个标签位置开始（%1 列 × %2 行，按行数）").arg(sheet.columns).arg(sheet.rows), position);
        dialog.setOptionTabs({page});
    }
    const PaperSettingsWatch watch(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return DialogAnswer::Cancelled;
    if (position)
        firstPosition = position->value();
    return watch.opened() ? DialogAnswer::ChosenPaper : DialogAnswer::TemplatePaper;
}

class SystemPrintService : public PrintService {
public:
    bool print(const PreparedReport &prepared, const ReportModel::PrintOptions &options, bool showDialog,
               bool showProgress, QWidget *parent) override
    {
        // Nothing to print (an empty report, no copies asked for) feeds no paper: a
        // printer given an empty job still puts out a blank page for each copy.
        if (prepared.pages.isEmpty() || options.copies <= 0)
            return false;
        const QPrinterInfo info = options.printer.isEmpty() || options.printer == QStringLiteral("预设")
            ? QPrinterInfo::defaultPrinter()
            : QPrinterInfo::printerInfo(options.printer);
        if (info.isNull())
            throw ReportError(QPrinterInfo::availablePrinters().isEmpty()
                                  ? QStringLiteral("没有安装打印机，不能打印")
                                  : QStringLiteral("找不到打印机“%1”").arg(options.printer));
        QPrinter printer(info, QPrinter::HighResolution);
        printer.setFullPage(true);
        printer.setCopyCount(options.copies);
        printer.setCollateCopies(options.collate);
        printer.setDocName(documentName(prepared));
        printer.setPageLayout(pageLayout(prepared, 0));
        const ReportModel::Page &first = prepared.pageTemplate(0);
        int firstPosition = prepared.report.printOptions.firstPosition;
        const DialogAnswer answer = showDialog ? askPrintDialog(printer, parent, first.sheet, firstPosition) : DialogAnswer::TemplatePaper;
        if (answer == DialogAnswer::Cancelled)
            return false;
        PreparedReport pages = prepared;   // the labels laid out anew from another position
        if (firstPosition != pages.report.printOptions.firstPosition) {
            pages.report.printOptions.firstPosition = firstPosition;
            pages = prepareReport(pages.report, pages.data);
        }
        printPages(pages, printer, answer, showProgress, parent);
        return true;
    }

private:
    // The pages onto the printer as the dialog left it.
    static void printPages(const PreparedReport &prepared, QPrinter &printer, DialogAnswer answer, bool showProgress, QWidget *parent)
    {
        const bool templatePaper = answer == DialogAnswer::TemplatePaper;
        if (templatePaper)
            printer.setPageLayout(pageLayout(prepared, 0));
        QPainter painter;
        if (!painter.begin(&printer))
            throw ReportError(QStringLiteral("打印机“%1”不能打印").arg(printer.printerName()));
        const double pixelsPerMm = printer.resolution() / 25.4;
        std::unique_ptr<QProgressDialog> progress;
        if (showProgress) {
            progress = std::make_unique<QProgressDialog>(QStringLiteral("正在打印…"), QString(), 0, int(prepared.pages.size()), parent);
            progress->setWindowTitle(QStringLiteral("打印"));
            progress->setMinimumDuration(0);
        }
        for (int i = 0; i < prepared.pages.size(); ++i) {
            if (progress)
                progress->setValue(i);
            if (i > 0) {
                if (templatePaper)
                    printer.setPageLayout(pageLayout(prepared, i));
                printer.newPage();
            }
            renderPage(painter, prepared, i, pixelsPerMm);
        }
        painter.end();
    }
};

} // namespace

PrintService &PrintService::standard()
{
    static SystemPrintService systemPrinters;
    return systemPrinters;
}
