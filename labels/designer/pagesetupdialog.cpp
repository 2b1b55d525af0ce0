#include "pagesetupdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>

namespace {

struct Paper {
    int code;        // the printer system's paper number
    const char *name;
    double width, height;   // portrait, mm
};

const Paper papers[] = {
    {9, "A4 (210 × 297 mm)", 210, 297},   {11, "A5 (148 × 210 mm)", 148, 210}, {13, "B5 (182 × 257 mm)", 182, 257},
    {1, "Letter (216 × 279 mm)", 215.9, 279.4}, {256, "自定义（标签纸）", 0, 0},
};

} // namespace

PageSetupDialog::PageSetupDialog(const ReportModel::Page &page, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("pageSetupDialog"));
    setWindowTitle(QStringLiteral("页面设置"));
    auto *form = new QFormLayout(this);
    m_paper = new QComboBox(this);
    m_paper->setObjectName(QStringLiteral("paper"));
    for (const Paper &paper : papers)
        m_paper->addItem(QString::fromUtf8(paper.name), paper.code);
    m_paper->setCurrentIndex(qMax(0, m_paper->findData(page.paper)));
    if (m_paper->findData(page.paper) < 0)
        m_paper->setCurrentIndex(m_paper->count() - 1);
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
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    connect(m_paper, &QComboBox::activated, this, &PageSetupDialog::paperChosen);
    connect(m_orientation, &QComboBox::activated, this, &PageSetupDialog::orientationChosen);
}

// A standard paper sets the size in the orientation chosen; the size of its own is left
// for the operator to type.
void PageSetupDialog::paperChosen()
{
    const Paper &paper = papers[m_paper->currentIndex()];
    if (paper.code == 256)
        return;
    const bool landscape = m_orientation->currentIndex() == 1;
    m_width->setValue(landscape ? paper.height : paper.width);
    m_height->setValue(landscape ? paper.width : paper.height);
}

void PageSetupDialog::orientationChosen()
{
    const bool landscape = m_orientation->currentIndex() == 1;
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
}
