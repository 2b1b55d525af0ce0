#include "aboutwindow.h"
#include "ui_aboutwindow.h"

#include "barcodes.h"
#include "icons.h"
#include "shell.h"
#include "windowfonts.h"

#include <QPainter>
#include <QPixmap>
#include <QShowEvent>

AboutWindow::AboutWindow(QWidget *parent) : ModalWindow(parent), m_ui(new Ui::AboutWindow)
{
    m_ui->setupUi(this);
    setFixedSize(size());
    setClosedByEscape(true);
    setWindowFont(this, QStringLiteral("宋体"), 13);
    setWindowFont(m_ui->Label1, QStringLiteral("宋体"), 19);
    for (QLabel *label : {m_ui->Label1, m_ui->Label2, m_ui->Label3})
        label->setAttribute(Qt::WA_TranslucentBackground);
    m_ui->Label2->setText(QStringLiteral(
        "   支持直接连接贵司现有系统产品资料，数据无缝连接。\r   \r"
        "   打印各种标加签、条码、二维码,支持自定义设计、所见即所得。\r\r\r"
        "Tavrin软件工作室\r技术支持 QQ：10000 / 10001\r电话：400-000-0000  传真：400-000-0001\r网址：\r"
        "地址：示例市示例路 1 号").replace(QLatin1Char('\r'), QLatin1Char('\n')));
    m_ui->Label3->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(webAddress()));
    placeWebAddress();
    connect(m_ui->Label3, &QLabel::linkActivated, this, [](const QString &address) { Shell::current().open(QStringLiteral("iexplore.exe"), address); });

    // The contact code: the web address as a QR code, drawn by the labels' own barcodes.
    QPixmap code(200, 200);
    code.fill(Qt::white);
    {
        QPainter painter(&code);
        drawBarcode(painter, QRectF(0, 0, 200, 200), code.logicalDpiX() / 25.4, ReportModel::Barcode{{}, ReportModel::Symbology::QrCode, false},
                    webAddress());
    }
    m_ui->Image1->setPixmap(code);
    setButtonIcon(m_ui->BitBtn1, "close");
    connect(m_ui->BitBtn1, &QPushButton::clicked, this, &QWidget::close);
}

AboutWindow::~AboutWindow() = default;

// The link stands on the text's line "网址：", right after it, in whatever font the
// desktop draws the text with. The lines above it are measured as the label lays them out:
// a line of Chinese, drawn in a fallback font, can be taller than the label's font says.
void AboutWindow::placeWebAddress()
{
    const QString caption = QStringLiteral("网址：");
    const QStringList lines = m_ui->Label2->text().split(QLatin1Char('\n'));
    const int line = int(lines.indexOf(caption));
    const QFontMetrics metrics(m_ui->Label2->font());
    const QRect text = m_ui->Label2->contentsRect().translated(m_ui->Label2->pos());
    const QRect above = metrics.boundingRect(QRect(0, 0, text.width(), text.height()), Qt::AlignLeft | Qt::AlignTop,
                                             lines.first(line).join(QLatin1Char('\n')));
    const int top = text.top() + above.height() + metrics.leading();
    const int left = text.left() + metrics.horizontalAdvance(caption);
    m_ui->Label3->setFont(m_ui->Label2->font());
    m_ui->Label3->setGeometry(left, top, metrics.horizontalAdvance(webAddress()) + 2, metrics.height());
}

QString AboutWindow::webAddress()
{
    return QStringLiteral("https://www.tavrin.example");
}

void AboutWindow::showEvent(QShowEvent *event)
{
    ModalWindow::showEvent(event);
    if (!event->spontaneous())
        centreOnDesktop();
}
