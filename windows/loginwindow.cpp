/*
 * Builds the login window, fills its user box from the accounts table each time the program shows
 * it, and checks the typed name and password with checkLogin. On success it sets the accounts
 * window's administrator controls and runs the main window modally over this one. attach must come
 * before the first show, since both queries are made there on the main window's connection.
 */
#include "loginwindow.h"
#include "ui_loginwindow.h"

#include "accountlist.h"
#include "mainwindow.h"
#include "accountswindow.h"
#include "errorreport.h"
#include "icons.h"
#include "tablenames.h"
#include "windowfonts.h"
#include "logincheck.h"
#include "prompts.h"
#include "query.h"

#include <QKeyEvent>
#include <QLabel>

LoginWindow::LoginWindow(QWidget *parent) : ModalWindow(parent), m_ui(new Ui::LoginWindow)
{
    m_ui->setupUi(this);
    // No system menu: the window is left only through its two buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The window cannot be resized from its designed size.
    setFixedSize(size());
    setWindowFont(this, QStringLiteral("华文细黑"), 15);
    setWindowFont(m_ui->dlbtn, QStringLiteral("宋体"), 15);
    setWindowFont(m_ui->BitBtn2, QStringLiteral("宋体"), 15);
    setButtonIcon(m_ui->dlbtn, "login");
    setButtonIcon(m_ui->BitBtn2, "close");
    QFont edition = windowFont(QStringLiteral("华文细黑"), 19);
    edition.setBold(true);
    edition.setItalic(true);
    for (QLabel *label : {m_ui->Label3, m_ui->Label4}) {
        label->setFont(edition);
        label->setStyleSheet(QStringLiteral("color: teal; background: transparent;"));
    }
    m_ui->Label1->setStyleSheet(QStringLiteral("background: transparent;"));
    m_ui->Label2->setStyleSheet(QStringLiteral("background: transparent;"));
    // The user box starts with this name, so the list fill keeps it as the typed text.
    m_ui->UID->setEditText(QStringLiteral("Admin"));

    auto panel = [this](const QString &text, int width, Qt::Alignment alignment) {
        auto *label = new QLabel(text, m_ui->StatusBar1);
        label->setMinimumWidth(width);
        label->setAlignment(alignment);
        m_ui->StatusBar1->addWidget(label, alignment == Qt::AlignCenter ? 0 : 1); // the last runs to the end
    };
    panel(QStringLiteral("Tavrin软件"), 100, Qt::AlignCenter);
    panel(supportContacts(), 230, Qt::AlignCenter);
    panel(QStringLiteral("初始密码为空"), 50, Qt::AlignLeft | Qt::AlignVCenter);

    // Keys typed into the user box arrive at the combo box, which hands them to its line
    // edit directly, past any filter there: the box itself is watched.
    m_ui->UID->installEventFilter(this);
    m_ui->upass->installEventFilter(this);
    // Run under guard, so a database error while logging in is reported rather than thrown out of
    // the click.
    connect(m_ui->dlbtn, &QPushButton::clicked, this, [this] { guard([this] { logIn(); }); });
    connect(m_ui->BitBtn2, &QPushButton::clicked, this, &QWidget::close);
}

LoginWindow::~LoginWindow() = default;

void LoginWindow::attach(MainWindow *main, AccountsWindow *accounts)
{
    m_main = main;
    m_accounts = accounts;
    // m_userqry holds every account row for checkLogin. m_q2 is reused for the list of names.
    m_userqry = std::make_unique<Query>(main->cnn());
    m_userqry->setSql(QStringLiteral("select * from %1").arg(Db::Accounts::table));
    m_q2 = std::make_unique<Query>(main->cnn());
}

QString LoginWindow::currentUser() const
{
    return m_ui->UID->currentText();
}

void LoginWindow::showEvent(QShowEvent *event)
{
    ModalWindow::showEvent(event);
    // Spontaneous shows, such as a restore from minimized, do not re-centre the window or re-read
    // the accounts.
    if (!event->spontaneous()) {
        centreOnDesktop();
        m_ui->dlbtn->setFocus();
        // Separate guards: a failed list fill still lets the account query open.
        guard([this] { fillUserList(); });
        guard([this] { m_userqry->open(); }); // the window's activation
    }
}

bool LoginWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter walks from the user box to the password box and then to the login button. It is
        // consumed in every case, so it never reaches anything further.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_ui->UID)
                m_ui->upass->setFocus();
            else if (watched == m_ui->upass)
                m_ui->dlbtn->setFocus();
            return true;
        }
    }
    return ModalWindow::eventFilter(watched, event);
}

void LoginWindow::fillUserList()
{
    // The SQL is replaced each time, giving the distinct user names in sorted order.
    m_q2->close();
    m_q2->clearSql();
    m_q2->addSql(QStringLiteral("SELECT distinct %1 FROM %2 order by %1").arg(Db::Accounts::user, Db::Accounts::table));
    m_q2->open();
    // clear() empties the edit part too, so the typed name is kept and put back after the fill.
    const QString typed = m_ui->UID->currentText(); // the edit part keeps its text
    m_ui->UID->clear();
    for (m_q2->first(); !m_q2->eof(); m_q2->next())
        m_ui->UID->addItem(m_q2->text(QStringLiteral("用户")));
    m_ui->UID->setEditText(typed);
}

void LoginWindow::warn(const QString &text, QWidget *focus)
{
    // The focus moves first, so after the message the operator is in the box that needs
    // correcting.
    focus->setFocus();
    Prompts::current().message(QStringLiteral("信息"), text, Prompts::Icon::Exclamation);
}

void LoginWindow::logIn()
{
    // The name is read as the box shows it now, typed or picked.
    const LoginResult result = checkLogin(*m_userqry, m_ui->UID->currentText(), m_ui->upass->text());
    switch (result.outcome) {
    case LoginResult::Outcome::EmptyUser:
        warn(QStringLiteral("请先选择或者输入用户ID!"), m_ui->UID);
        return;
    case LoginResult::Outcome::UnknownUser:
        warn(QStringLiteral("用户不存在，请重新选择或输入！"), m_ui->UID);
        return;
    case LoginResult::Outcome::WrongPassword:
        warn(QStringLiteral("密码不正确,请重新输入!"), m_ui->upass);
        return;
    case LoginResult::Outcome::PasswordNotEmpty:
        warn(QStringLiteral("用户或密码不正确,请重新输入!"), m_ui->upass);
        return;
    case LoginResult::Outcome::Success:
        break;
    }
    // The outcome's role decides whether the administrator controls show in the accounts window.
    m_accounts->setAdministratorControlsVisible(isAdministrator(result.role));
    // The login window stays behind the main window with what was typed.
    m_main->exec();
}
