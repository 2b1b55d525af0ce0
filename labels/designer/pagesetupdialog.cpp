/*
 * Edits a copy of a page's paper, size, orientation, margins and label sheet layout; nothing
 * reaches a page until applyTo is called. Choosing a paper, an orientation or a label stock
 * rewrites the spin boxes, and any change to a count or length reruns sheetChanged, which rebuilds
 * the sheet from the boxes, redraws the sheet view and disables OK while the labels do not fit. A
 * zero column or row count stands for a roll rather than a sheet.
 */
#include "pagesetupdialog.h"

#include "labelstocks.h"
#include "sheetview.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Sizes are portrait; code is kept as combo item data and written to the page's paper.
struct Paper {
    int code;        // the printer system's paper number
    const char *name;
    double width, height;   // portrait, mm
};

// The combo items follow this order, and paperChosen indexes the table by the combo's index, so
// both must match. The last entry, code 256, has no size: paperChosen leaves the size alone for
// it, stockChosen selects it, and unknown codes fall back to it.
const Paper papers[] = {
    {9, "A4 (210 × 297 mm)", 210, 297},   {11, "A5 (148 × 210 mm)", 148, 210}, {13, "B5 (182 × 257 mm)", 182, 257},
    {1, "Letter (216 × 279 mm)", 215.9, 279.4}, {256, "自定义（标签纸）", 0, 0},
};

} // namespace

PageSetupDialog::PageSetupDialog(const ReportModel::Page &page, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("pageSetupDialog"));
    setWindowTitle(QStringLiteral("页面设置"));
    auto *columns = new QHBoxLayout(this);
    auto *form = new QFormLayout;
    auto *sheetForm = new QFormLayout;
    columns->addLayout(form);
    columns->addLayout(sheetForm);
    m_paper = new QComboBox(this);
    m_paper->setObjectName(QStringLiteral("paper"));
    for (const Paper &paper : papers)
        m_paper->addItem(QString::fromUtf8(paper.name), paper.code);
    // A code not in the table makes findData −1, so the next line moves to the last entry.
    m_paper->setCurrentIndex(qMax(0, m_paper->findData(page.paper)));
    if (m_paper->findData(page.paper) < 0)
        m_paper->setCurrentIndex(m_paper->count() - 1);
    // The range is set before the value, so a larger value is clamped: 2500 mm shows as 2000.
    auto length = [this](const char *name, double value, double maximum) {
        auto *box = new QDoubleSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(0, maximum);
        box->setDecimals(1);
        box->setSingleStep(0.5);
        box->setSuffix(QStringLiteral(" mm"));
        box->setValue(value);
        return box;
    };
    m_width = length("pageWidth", page.width, 2000);
    m_height = length("pageHeight", page.height, 2000);
    m_orientation = new QComboBox(this);
    m_orientation->setObjectName(QStringLiteral("orientation"));
    m_orientation->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
    m_orientation->setCurrentIndex(page.landscape ? 1 : 0);
    m_left = length("leftMargin", page.leftMargin, 500);
    m_top = length("topMargin", page.topMargin, 500);
    m_right = length("rightMargin", page.rightMargin, 500);
    m_bottom = length("bottomMargin", page.bottomMargin, 500);
    form->addRow(QStringLiteral("纸张"), m_paper);
    form->addRow(QStringLiteral("宽"), m_width);
    form->addRow(QStringLiteral("高"), m_height);
    form->addRow(QStringLiteral("方向"), m_orientation);
    form->addRow(QStringLiteral("左边距"), m_left);
    form->addRow(QStringLiteral("上边距"), m_top);
    form->addRow(QStringLiteral("右边距"), m_right);
    form->addRow(QStringLiteral("下边距"), m_bottom);

    m_stock = new QComboBox(this);
    m_stock->setObjectName(QStringLiteral("stock"));
    // Entry 0 is custom, so stock i of labelStocks sits at combo index i + 1.
    m_stock->addItem(QStringLiteral("自定义"));
    for (const LabelStock &stock : labelStocks())
        m_stock->addItem(stock.name);
    // Counts run 0 to 100; 0 for either count means a roll.
    auto count = [this](const char *name, int value) {
        auto *box = new QSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(0, 100);
        box->setValue(value);
        return box;
    };
    const ReportModel::SheetLayout &sheet = page.sheet;
    m_columns = count("sheetColumns", sheet.columns);
    m_rows = count("sheetRows", sheet.rows);
    m_sheetWidth = length("sheetWidth", sheet.paperWidth, 2000);
    m_sheetHeight = length("sheetHeight", sheet.paperHeight, 2000);
    m_sheetLeft = length("sheetLeft", sheet.left, 500);
    m_sheetTop = length("sheetTop", sheet.top, 500);
    // For a roll the pitches start at the label's size, so switching to a sheet begins with labels
    // touching.
    m_hPitch = length("horizontalPitch", sheet.isSheet() ? sheet.horizontalPitch : page.width, 2000);
    m_vPitch = length("verticalPitch", sheet.isSheet() ? sheet.verticalPitch : page.height, 2000);
    // Sheet lengths keep two decimals, against one for the page boxes.
    for (QDoubleSpinBox *box : {m_sheetWidth, m_sheetHeight, m_sheetLeft, m_sheetTop, m_hPitch, m_vPitch})
        box->setDecimals(2);
    m_sheetView = new SheetView(this);
    m_sheetFault = new QLabel(this);
    m_sheetFault->setObjectName(QStringLiteral("sheetFault"));
    m_sheetFault->setStyleSheet(QStringLiteral("color: red"));
    sheetForm->addRow(QStringLiteral("标签纸"), m_stock);
    sheetForm->addRow(QStringLiteral("列数（0：卷装）"), m_columns);
    sheetForm->addRow(QStringLiteral("行数"), m_rows);
    // Pitches, not the gaps between labels: the label's own size and the gap together.
    m_hPitch->setToolTip(QStringLiteral("一张标签的左边到它右边一张标签的左边：标签宽加上两张之间的空隙"));
    m_vPitch->setToolTip(QStringLiteral("一行标签的上边到下一行标签的上边：标签高加上两行之间的空隙"));
    sheetForm->addRow(QStringLiteral("横向步距（左边到下一张左边）"), m_hPitch);
    sheetForm->addRow(QStringLiteral("纵向步距（上边到下一行上边）"), m_vPitch);
    sheetForm->addRow(QStringLiteral("页左边距"), m_sheetLeft);
    sheetForm->addRow(QStringLiteral("页上边距"), m_sheetTop);
    sheetForm->addRow(QStringLiteral("纸宽"), m_sheetWidth);
    sheetForm->addRow(QStringLiteral("纸高"), m_sheetHeight);
    sheetForm->addRow(m_sheetView);
    sheetForm->addRow(m_sheetFault);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    // Paper, orientation and stock react to the operator's choice only; valueChanged also fires on
    // setValue, so every box a stock or paper rewrites reruns the sheet check.
    connect(m_paper, &QComboBox::activated, this, &PageSetupDialog::paperChosen);
    connect(m_orientation, &QComboBox::activated, this, &PageSetupDialog::orientationChosen);
    connect(m_stock, &QComboBox::activated, this, &PageSetupDialog::stockChosen);
    for (QSpinBox *box : {m_columns, m_rows})
        connect(box, &QSpinBox::valueChanged, this, &PageSetupDialog::sheetChanged);
    for (QDoubleSpinBox *box : {m_width, m_height, m_sheetWidth, m_sheetHeight, m_sheetLeft, m_sheetTop, m_hPitch, m_vPitch})
        connect(box, &QDoubleSpinBox::valueChanged, this, &PageSetupDialog::sheetChanged);
    // Run once so the sheet view and the OK state match the loaded page.
    sheetChanged();
}

// A stock sets the label's size, a page of its own, and how the labels stand on the paper.
void PageSetupDialog::stockChosen()
{
    // The custom entry leaves the boxes as typed.
    if (m_stock->currentIndex() == 0)
        return;
    const LabelStock &stock = labelStocks().at(m_stock->currentIndex() - 1);
    // Each value set below fires valueChanged, so sheetChanged runs several times with
    // half-updated boxes; the last run sees the full stock.
    m_paper->setCurrentIndex(m_paper->findData(256));
    m_orientation->setCurrentIndex(0);
    m_width->setValue(stock.width);
    m_height->setValue(stock.height);
    const ReportModel::SheetLayout &sheet = stock.sheet;
    m_columns->setValue(sheet.columns);
    m_rows->setValue(sheet.rows);
    m_sheetWidth->setValue(sheet.paperWidth);
    m_sheetHeight->setValue(sheet.paperHeight);
    m_sheetLeft->setValue(sheet.left);
    m_sheetTop->setValue(sheet.top);
    // A roll stock has no pitches, so the label size fills them.
    m_hPitch->setValue(sheet.isSheet() ? sheet.horizontalPitch : stock.width);
    m_vPitch->setValue(sheet.isSheet() ? sheet.verticalPitch : stock.height);
}

ReportModel::SheetLayout PageSetupDialog::sheet() const
{
    ReportModel::SheetLayout sheet;
    // Either count at zero returns the default layout and ignores every other sheet box.
    if (m_columns->value() == 0 || m_rows->value() == 0)
        return sheet;   // a roll
    sheet.columns = m_columns->value();
    sheet.rows = m_rows->value();
    sheet.paperWidth = m_sheetWidth->value();
    sheet.paperHeight = m_sheetHeight->value();
    sheet.left = m_sheetLeft->value();
    sheet.top = m_sheetTop->value();
    sheet.horizontalPitch = m_hPitch->value();
    sheet.verticalPitch = m_vPitch->value();
    return sheet;
}

void PageSetupDialog::sheetChanged()
{
    const ReportModel::SheetLayout now = sheet();
    // A roll always fits; a sheet must hold the label's width and height at its pitches and
    // margins. When it cannot, the message shows in red and OK is disabled.
    const bool fits = !now.isSheet() || now.holds(m_width->value(), m_height->value());
    m_sheetView->setSheet(now, m_width->value(), m_height->value());
    m_sheetFault->setText(fits ? QString() : QStringLiteral("标签排不下：超出纸张或互相重叠"));
    m_ok->setEnabled(fits);
}

// A standard paper sets the size in the orientation chosen; the size of its own is left
// for the operator to type.
void PageSetupDialog::paperChosen()
{
    const Paper &paper = papers[m_paper->currentIndex()];
    // The paper of its own size leaves the width and height as typed.
    if (paper.code == 256)
        return;
    const bool landscape = m_orientation->currentIndex() == 1;
    // Landscape swaps the sizes: A5 becomes 210 × 148 mm.
    m_width->setValue(landscape ? paper.height : paper.width);
    m_height->setValue(landscape ? paper.width : paper.height);
}

void PageSetupDialog::orientationChosen()
{
    const bool landscape = m_orientation->currentIndex() == 1;
    // Swaps only when the page's shape disagrees with the choice: 50 × 30 made portrait becomes 30
    // × 50; a page already in the chosen shape is left alone.
    if ((m_width->value() > m_height->value()) != landscape) {
        const double width = m_width->value();
        m_width->setValue(m_height->value());
        m_height->setValue(width);
    }
}

void PageSetupDialog::applyTo(ReportModel::Page &page) const
{
    page.paper = m_paper->currentData().toInt();
    page.width = m_width->value();
    page.height = m_height->value();
    page.landscape = m_orientation->currentIndex() == 1;
    page.leftMargin = m_left->value();
    page.topMargin = m_top->value();
    page.rightMargin = m_right->value();
    page.bottomMargin = m_bottom->value();
    // Written from sheet(), so zero counts store a roll whatever the other sheet boxes hold.
    page.sheet = sheet();
}
