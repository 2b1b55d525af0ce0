#include "printservice.h"

#include "documentname.h"
#include "pagerenderer.h"
#include "queueresolution.h"
#include "reporterror.h"
#include "stationprinters.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QSpinBox>
#include <QVBoxLayout>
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

QString noPrinterInstalled()
{
    return QStringLiteral("没有安装打印机，不能打印。\n请先添加一台打印机：在系统设置的“打印机”里添加，"
                          "或在浏览器中打开 http://localhost:631 ，选“管理” → “添加打印机”。");
}

struct PrinterChoice {
    QPrinterInfo info;
    bool noSystemDefault = false;   // "预设" names no printer on this system
    bool operatorChooses = false;   // nor has the station chosen one yet
};

// The printer a report names: "预设" is the system's default printer. Where the system
// names none, it is the printer the station chose once, else the operator chooses it in
// the print dialog, from the first one the system has.
PrinterChoice printerFor(const QString &named)
{
    // Listing the printers asks the print system for each of them: only when needed.
    const auto noPrinters = [] { return QPrinterInfo::availablePrinters().isEmpty(); };
    if (!named.isEmpty() && named != QStringLiteral("预设")) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(named);
        if (info.isNull())
            throw ReportError(noPrinters() ? noPrinterInstalled() : QStringLiteral("找不到打印机“%1”").arg(named));
        return {info};
    }
    if (const QPrinterInfo info = QPrinterInfo::defaultPrinter(); !info.isNull())
        return {info};
    if (noPrinters())
        throw ReportError(noPrinterInstalled());
    if (const QPrinterInfo chosen = QPrinterInfo::printerInfo(StationPrinters::current().chosenPrinter()); !chosen.isNull())
        return {chosen, true, false};
    return {QPrinterInfo::availablePrinters().first(), true, true};
}

// The print system's options for the job that the print dialog's printer properties set
// (name and value pairs): Qt's print engine keeps them under this key of its own.
QStringList jobOptions(QPrinter &printer)
{
    const auto cupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);
    return printer.printEngine()->property(cupsOptions).toStringList();
}

// Asks the operator at how many dots per inch a printer prints; 0 when they would not say.
int askDotsPerInch(const QString &printer, QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("printerResolutionDialog"));
    dialog.setWindowTitle(QStringLiteral("打印机分辨率"));
    dialog.setMinimumWidth(440);
    auto *layout = new QVBoxLayout(&dialog);
    auto *question = new QLabel(QStringLiteral("打印机“%1”没有说明它按多少点每英寸（dpi）打印。条码的线条要落在打印机的点上才能扫描，"
                                               "请选择它的分辨率（热敏标签打印机多为 203 或 300 dpi，见打印机的铭牌或说明书）。"
                                               "本机记住它，以后不再问。").arg(printer), &dialog);
    question->setWordWrap(true);
    layout->addWidget(question);
    auto *resolution = new QComboBox(&dialog);
    resolution->setObjectName(QStringLiteral("printerResolution"));
    resolution->setEditable(true);
    resolution->setValidator(new QIntValidator(72, 2400, resolution));
    resolution->addItems({QStringLiteral("203"), QStringLiteral("300"), QStringLiteral("600")});
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("分辨率（dpi）"), resolution);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    const int dpi = resolution->currentText().toInt();
    return dpi >= 72 && dpi <= 2400 ? dpi : 0;
}

// The dots the printer prints on: those its queue says, else those the station was told,
// else the operator is asked, once for the station; 0 when nobody says.
int dotsPerInchFor(QPrinter &printer, QWidget *parent)
{
    const QString name = printer.printerName();
    if (const int dpi = queueDotsPerInch(name, jobOptions(printer)))
        return dpi;
    if (const int dpi = StationPrinters::current().dotsPerInch(name))
        return dpi;
    const int dpi = askDotsPerInch(name, parent);
    if (dpi)
        StationPrinters::current().setDotsPerInch(name, dpi);
    return dpi;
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
        const PrinterChoice choice = printerFor(options.printer);
        QPrinter printer(choice.info, QPrinter::HighResolution);
        printer.setFullPage(true);
        printer.setCopyCount(options.copies);
        printer.setCollateCopies(options.collate);
        printer.setDocName(documentName(prepared));
        printer.setPageLayout(pageLayout(prepared, 0));
        const ReportModel::Page &first = prepared.pageTemplate(0);
        int firstPosition = prepared.report.printOptions.firstPosition;
        const bool dialogShown = showDialog || choice.operatorChooses;
        const DialogAnswer answer = dialogShown ? askPrintDialog(printer, parent, first.sheet, firstPosition) : DialogAnswer::TemplatePaper;
        if (answer == DialogAnswer::Cancelled)
            return false;
        if (choice.noSystemDefault && dialogShown)
            StationPrinters::current().setChosenPrinter(printer.printerName());
        // Bars fall on the printer's own dots only when drawn on them: Qt's print engine
        // otherwise draws on a nominal 1200 dpi, 2.2 dots of a 203 dpi printer to a module.
        const int dotsPerInch = dotsPerInchFor(printer, parent);
        if (!dotsPerInch)
            return false;
        printer.setResolution(dotsPerInch);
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
