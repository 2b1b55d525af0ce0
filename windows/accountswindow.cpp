/*
 * Edits user accounts through a single query whose changes are held until commit. The grid and the
 * bound edit boxes all read and write that query's current row, and only saveAccounts writes the
 * held rows out. Each showing that Qt did not raise on its own reloads the rows for whoever
 * currentUser returns at that moment. Every button action runs inside guard.
 */
#include "accountswindow.h"
#include "ui_accountswindow.h"

#include "accountlist.h"
#include "errorreport.h"
#include "icons.h"
#include "fieldbinding.h"
#include "passwordbinding.h"
#include "prompts.h"
#include "query.h"
#include "querytablemodel.h"
#include "windowfonts.h"

#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>

AccountsWindow::AccountsWindow(Connection &cnn, std::function<QString()> currentUser, QWidget *parent)
    : ModalWindow(parent), m_ui(new Ui::AccountsWindow), m_currentUser(std::move(currentUser)),
      m_userqry(std::make_unique<Query>(cnn, Query::UpdateMode::HoldUntilCommit))
{
    m_ui->setupUi(this);
    setFixedSize(size());
    setWindowFont(this, QStringLiteral("新宋体"), 15);
    setButtonIcon(m_ui->addbtn, "add");
    setButtonIcon(m_ui->BitBtn2, "edit");
    setButtonIcon(m_ui->BitBtn3, "save");
    setButtonIcon(m_ui->delbtn, "delete");
    setButtonIcon(m_ui->BitBtn5, "close");

    // The grid shows only the user, role and permission fields; the password is reached only
    // through its own bound box.
    m_model = new QueryTableModel(*m_userqry,
                                  {{QStringLiteral("用户"), QStringLiteral("用户"), 120, Qt::AlignCenter},
                                   {QStringLiteral("职务"), QStringLiteral("职务"), 100, Qt::AlignCenter},
                                   {QStringLiteral("权限"), QStringLiteral("权限"), 100, Qt::AlignCenter}},
                                  this);
    QTableView *grid = m_ui->DBGridEh1;
    grid->setModel(m_model);
    m_model->applyWidths(grid);
    grid->verticalHeader()->hide();
    // Typing in the grid is off: rows change only through the bound boxes, after append or edit
    // has put the query into editing.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    followCurrentRow(grid, *m_userqry); // the finished edit stays among the held changes

    new FieldBinding(*m_userqry, QStringLiteral("用户"), m_ui->uedit);
    new PasswordBinding(*m_userqry, QStringLiteral("密码"), m_ui->DBEdit2);
    new FieldBinding(*m_userqry, QStringLiteral("职务"), m_ui->zwedit);
    new FieldBinding(*m_userqry, QStringLiteral("权限"), m_ui->qxedit);

    connect(m_ui->addbtn, &QPushButton::clicked, this, [this] { guard([this] { addAccount(); }); });
    connect(m_ui->BitBtn2, &QPushButton::clicked, this, [this] { guard([this] { editAccount(); }); });
    connect(m_ui->BitBtn3, &QPushButton::clicked, this, [this] { guard([this] { saveAccounts(); }); });
    connect(m_ui->delbtn, &QPushButton::clicked, this, [this] { guard([this] { deleteAccount(); }); });
    connect(m_ui->BitBtn5, &QPushButton::clicked, this, &QWidget::close);
    setClosedByEscape(true);   // as 关闭: changes not saved are dropped at the next opening
}

AccountsWindow::~AccountsWindow() = default;

void AccountsWindow::setAdministratorControlsVisible(bool visible)
{
    // The role and permission boxes, their captions and the add and delete buttons are shown or
    // hidden together; edit, save and close always stay visible.
    for (QWidget *control : {static_cast<QWidget *>(m_ui->zwedit), static_cast<QWidget *>(m_ui->qxedit),
                             static_cast<QWidget *>(m_ui->zwlab), static_cast<QWidget *>(m_ui->qxlab),
                             static_cast<QWidget *>(m_ui->addbtn), static_cast<QWidget *>(m_ui->delbtn)})
        control->setVisible(visible);
}

void AccountsWindow::showEvent(QShowEvent *event)
{
    ModalWindow::showEvent(event);
    if (event->spontaneous())
        return;
    centreOnDesktop();
    m_ui->DBGridEh1->setFocus();
    guard([this] { loadAccounts(); });
}

// The role is read anew at every opening.
void AccountsWindow::loadAccounts()
{
    openAccountsFor(*m_userqry, m_currentUser());
}

void AccountsWindow::addAccount()
{
    m_userqry->append();
    // Focus moves to the user box so that typing goes straight into the new row's first field.
    m_ui->uedit->setFocus();
}

void AccountsWindow::editAccount()
{
    m_userqry->edit();
    m_ui->uedit->setFocus();
}

void AccountsWindow::saveAccounts()
{
    // Passwords are passed through hashClearPasswords before commit, so this step must come first;
    // committing first would write the held rows before it runs.
    hashClearPasswords(*m_userqry, QStringLiteral("密码"));
    m_userqry->commit();
    Prompts::current().message(QStringLiteral("信息"), QStringLiteral("资料已保存!"), Prompts::Icon::None);
}

void AccountsWindow::deleteAccount()
{
    // The row is removed only when the question is answered yes, and like every change here it
    // reaches the database only at the next save.
    if (Prompts::current().question(QStringLiteral("信息"), QStringLiteral("您是否真的要删除这笔用户记录吗?")))
        m_userqry->deleteRow();
}
