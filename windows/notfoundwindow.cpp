/*
 * Shows the table of texts that matched no goods in an editable grid, and lets the operator delete
 * one or all of them. m_wzdqry feeds the grid through the model and is read anew on each show made
 * by the program. m_sqry runs the bulk delete, after which m_wzdqry is reopened so the grid
 * matches the emptied table. Button actions run through guard, and both deletions ask for
 * confirmation first.
 */
#include "notfoundwindow.h"
#include "ui_notfoundwindow.h"

#include "errorreport.h"
#include "icons.h"
#include "printlist.h"
#include "prompts.h"
#include "query.h"
#include "querytablemodel.h"
#include "tablenames.h"
#include "windowfonts.h"

#include <QHeaderView>
#include <QShowEvent>

NotFoundWindow::NotFoundWindow(Connection &cnn, QWidget *parent)
    : ModalWindow(parent), m_ui(new Ui::NotFoundWindow), m_wzdqry(std::make_unique<Query>(cnn)), m_sqry(std::make_unique<Query>(cnn))
{
    m_ui->setupUi(this);
    setClosedByEscape(true);
    setWindowFont(this, QStringLiteral("宋体"), 15);
    setButtonIcon(m_ui->BitBtn2, "delete");
    setButtonIcon(m_ui->BitBtn3, "delete");
    setButtonIcon(m_ui->BitBtn1, "close");
    m_model = new QueryTableModel(*m_wzdqry,
                                  {{QStringLiteral("ID"), QStringLiteral("行"), 57, Qt::AlignCenter},
                                   {QStringLiteral("条码"), QStringLiteral("未找到商品"), 275, Qt::AlignLeft | Qt::AlignVCenter, true}},
                                  this);
    QTableView *grid = m_ui->DBGridEh1;
    grid->setModel(m_model);
    m_model->applyWidths(grid);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    followCurrentRow(grid, *m_wzdqry); // moving to another row stores the correction made
    connect(m_ui->BitBtn2, &QPushButton::clicked, this, [this] { guard([this] { deleteCurrent(); }); });
    connect(m_ui->BitBtn3, &QPushButton::clicked, this, [this] { guard([this] { deleteAll(); }); });
    connect(m_ui->BitBtn1, &QPushButton::clicked, this, &QWidget::close);
}

NotFoundWindow::~NotFoundWindow() = default;

void NotFoundWindow::showEvent(QShowEvent *event)
{
    ModalWindow::showEvent(event);
    // A spontaneous show comes from the window system, as when the window is restored; only a show
    // made by the program places the window and rereads the table.
    if (event->spontaneous())
        return;
    placeOnDesktop(QPoint(485, 250));
    m_ui->DBGridEh1->setFocus();
    guard([this] { readNotFound(); });
}

// Every showing reads the table anew: a correction left unsaved at the last close is gone.
void NotFoundWindow::readNotFound()
{
    m_wzdqry->close();
    m_wzdqry->setSql(notFoundViewSql());
    m_wzdqry->open();
    if (!m_wzdqry->isEmpty())
        m_ui->DBGridEh1->setCurrentIndex(m_model->index(0, 1));
}

void NotFoundWindow::deleteCurrent()
{
    if (!Prompts::current().question(QStringLiteral("信息"), QStringLiteral("您是否确定要删除这笔记录吗?")))
        return;
    // The check comes after the question, so an empty table still asks before doing nothing.
    if (m_wzdqry->isEmpty())
        return; // nothing to delete
    m_wzdqry->deleteRow();
}

void NotFoundWindow::deleteAll()
{
    if (!Prompts::current().question(QStringLiteral("信息"), QStringLiteral("您是否确定要删除所有记录吗?")))
        return;
    m_sqry->close();
    m_sqry->setSql(QStringLiteral("delete from %1").arg(Db::NotFound::table));
    m_sqry->execSql();
    m_wzdqry->close();
    // Reopened with the SQL that readNotFound set, so the grid shows the emptied table.
    m_wzdqry->open();
}
