#include "printservice.h"

#include "printerqueue.h"
#include "documentname.h"
#include "exports.h"
#include "queueresolution.h"
#include "reporterror.h"
#include "stationprinters.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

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

// Where on a partly used sheet of labels the labels begin, asked before a print without the
// print dialog (which asks it on a page of its own); 0 when the operator cancelled. Enter
// takes the position proposed.
int askSheetPosition(const ReportModel::SheetLayout &sheet, int proposed, QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("sheetPositionDialog"));
    dialog.setWindowTitle(QStringLiteral("标签位置"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *about = new QLabel(QStringLiteral("标签纸 %1 列 × %2 行，按行数，左上角为第 1 个。"
                                            "建议的位置接着这个模板上次打印的最后一个标签；换了新纸就从第 1 个起。")
                                 .arg(sheet.columns).arg(sheet.rows), &dialog);
    about->setWordWrap(true);
    layout->addWidget(about);
    auto *row = new QHBoxLayout;
    auto *position = new QSpinBox(&dialog);
    position->setObjectName(QStringLiteral("firstPosition"));
    position->setRange(1, sheet.positions());
    position->setValue(qBound(1, proposed, sheet.positions()));
    position->selectAll();
    auto *caption = new QLabel(QStringLiteral("从第"), &dialog);
    caption->setBuddy(position);
    row->addWidget(caption);
    row->addWidget(position);
    row->addWidget(new QLabel(QStringLiteral("个标签起"), &dialog));
    row->addStretch();
    layout->addLayout(row);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    position->setFocus();
    return dialog.exec() == QDialog::Accepted ? position->value() : 0;
}

// The print system's name for two-sided printing as the dialog left it.
QString sidesOf(const QPrinter &printer)
{
    switch (printer.duplex()) {
    case QPrinter::DuplexNone: return QStringLiteral("one-sided");
    case QPrinter::DuplexShortSide: return QStringLiteral("two-sided-short-edge");
    case QPrinter::DuplexLongSide:
    case QPrinter::DuplexAuto: break;
    }
    return QStringLiteral("two-sided-long-edge");
}

class SystemPrintService : public PrintService {
public:
    std::optional<PrintSetup> setUp(const PreparedReport &first, bool showDialog, QWidget *parent) override
    {
        const ReportModel::PrintOptions &options = first.report.printOptions;
        const PrinterChoice choice = printerFor(options.printer);
        QPrinter printer(choice.info, QPrinter::HighResolution);
        printer.setFullPage(true);
        printer.setCopyCount(options.copies);
        printer.setCollateCopies(options.collate);
        printer.setDocName(documentName(first));
        printer.setPageLayout(Exports::paperOf(first, 0));
        const ReportModel::SheetLayout &sheet = first.pageTemplate(0).sheet;
        PrintSetup setup;
        setup.firstPosition = options.firstPosition;
        const bool dialogShown = showDialog || choice.operatorChooses;
        const DialogAnswer answer = dialogShown ? askPrintDialog(printer, parent, sheet, setup.firstPosition) : DialogAnswer::TemplatePaper;
        if (answer == DialogAnswer::Cancelled)
            return std::nullopt;
        if (choice.noSystemDefault && dialogShown)
            StationPrinters::current().setChosenPrinter(printer.printerName());
        if (!dialogShown && sheet.isSheet() && !(setup.firstPosition = askSheetPosition(sheet, setup.firstPosition, parent)))
            return std::nullopt;
        // Bars fall on the printer's own dots only when drawn on them: Qt's print engine
        // would draw on a nominal 1200 dpi, 2.2 dots of a 203 dpi printer to a module.
        setup.dotsPerInch = dotsPerInchFor(printer, parent);
        if (!setup.dotsPerInch)
            return std::nullopt;
        setup.printer = printer.printerName();
        if (dialogShown)
            setup.copies = printer.copyCount();
        setup.collate = printer.collateCopies();
        if (answer == DialogAnswer::ChosenPaper) {
            setup.paper = printer.pageLayout();
            setup.paper.setMinimumMargins(QMarginsF());
            setup.paper.setMargins(QMarginsF());   // drawn from the paper's edge, as the template's paper
        } else {
            printer.setPageLayout(Exports::paperOf(first, 0));
        }
        // The paper as the printer names it, where it has one of that size.
        setup.media = printer.pageLayout().pageSize().key();
        setup.jobOptions << QStringLiteral("sides") << sidesOf(printer);
        if (setup.paper.isValid() && setup.paper.orientation() == QPageLayout::Landscape)
            setup.jobOptions << QStringLiteral("landscape") << QString();
        setup.jobOptions << jobOptions(printer);
        if (PrinterQueue::stateOf(setup.printer).paused)
            setup.notice = QStringLiteral("打印机已暂停：作业会排队等候\n打印机“%1”在打印系统里恢复（继续）之后才会打印它们。").arg(setup.printer);
        return setup;
    }

    JobOutcome submit(const PreparedReport &job, const PrintSetup &setup) override
    {
        const ReportModel::PrintOptions &options = job.report.printOptions;
        PrinterQueue::Options attributes{{"media", setup.media.toUtf8()}};
        if (options.copies > 1)
            attributes.append(std::pair{QByteArray("copies"), QByteArray::number(options.copies)});
        if (options.copies > 1 && setup.collate)
            attributes.append(std::pair{QByteArray("Collate"), QByteArray("True")});
        for (qsizetype i = 0; i + 1 < setup.jobOptions.size(); i += 2)
            attributes.append(std::pair{setup.jobOptions.at(i).toUtf8(), setup.jobOptions.at(i + 1).toUtf8()});
        return PrinterQueue::send(setup.printer, documentName(job), attributes,
                               [&] { return Exports::pdfForPrinter(job, setup.dotsPerInch, setup.paper); });
    }
};

} // namespace

PrintService &PrintService::standard()
{
    static SystemPrintService systemPrinters;
    return systemPrinters;
}

int knownDotsPerInch(const QString &named)
{
    QPrinterInfo info = named.isEmpty() || named == QStringLiteral("预设") ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(named);
    if (info.isNull())
        info = QPrinterInfo::printerInfo(StationPrinters::current().chosenPrinter());
    if (info.isNull())
        return 0;
    if (const int dpi = queueDotsPerInch(info.printerName(), {}))
        return dpi;
    return StationPrinters::current().dotsPerInch(info.printerName());
}
