// The login window driven as the operator does: typing, Enter, the buttons.
#include "mainwindow.h"
#include "accountswindow.h"
#include "accountlist.h"
#include "loginwindow.h"
#include "logincheck.h"
#include "passwordhash.h"
#include "query.h"
#include "modal.h"
#include "scriptedprompts.h"
#include "testdatabase.h"
#include "windowset.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Looks a widget up by its object name and stops the whole test run with qFatal when none matches,
// so a renamed control fails at once with its name rather than through a null pointer later.
template <typename T>
T *child(QWidget &window, const char *name)
{
    T *widget = window.findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// The focused control; the user box counts as focused when its edit part is.
QString focusName()
{
    // Reports the focused control by object name, or an empty string when no widget of the
    // application has focus.
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return {};
    // An editable combo box gives focus to its inner line edit, so any focused widget whose parent
    // is a combo box is reported under the combo box's name, which is how "UID" is compared below.
    if (auto *combo = qobject_cast<QComboBox *>(focus->parentWidget()))
        return combo->objectName();
    return focus->objectName();
}

} // namespace

// Each test builds its own TestDatabase, ScriptedPrompts and WindowSet, so no test sees another's
// rows, prompts or windows.
class TestLogin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before any test function.
    void initTestCase() { prepareApplication(); }
    void freshDatabaseLogsInWithEnterAtOnce();
    void loginCheck_data();
    void loginCheck();
    void accountsAUserSees_data();
    void accountsAUserSees();
    void enterMovesFromUserToPasswordToButton();
    void userListHoldsEveryNameOnceSorted();
    void quitEndsTheProgram();
};

// The untouched database logs in with a single Enter, because the login button already has focus
// when the window opens.
void TestLogin::freshDatabaseLogsInWithEnterAtOnce()
{
    TestDatabase db;
    ScriptedPrompts prompts;
    WindowSet windows(db.folder());
    windows.login().show();
    QVERIFY(QTest::qWaitForWindowActive(&windows.login()));
    QCOMPARE(focusName(), QStringLiteral("dlbtn"));

    bool maximised = false;
    QString focus;
    int rows = -1;
    bool shown = false;
    bool escapeKeptItOpen = false;
    // The steps run inside the program's own event loop; whileModal performs the first step and,
    // while the main window is up, the second, and its result tells whether the main window
    // appeared.
    const int exitCode = runProgramLoop([&] {
        shown = whileModal(windows.main(), [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }, [&] {
            maximised = windows.main().windowState().testFlag(Qt::WindowMaximized);
            focus = windows.main().focusWidget()->objectName();
            rows = child<QAbstractItemView>(windows.main(), "bqgrid")->model()->rowCount();
            QTest::keyClick(&windows.main(), Qt::Key_Escape); // no key closes the window by itself
            escapeKeptItOpen = windows.main().isVisible();
            windows.main().close(); // the title bar's close box
        });
    });
    QCOMPARE(exitCode, 0); // the program ended by itself
    QVERIFY(shown);
    QVERIFY(escapeKeptItOpen);
    // No message box at all during the login, not even an informational one.
    QVERIFY(prompts.shown.isEmpty());
    QVERIFY(maximised);
    QCOMPARE(focus, QStringLiteral("lcp"));
    // The grid of the main window starts empty on a fresh database.
    QCOMPARE(rows, 0);
    QVERIFY(!windows.login().isVisible());
}

// Without a window: an administrator (role 管理) sees every account, anyone else the rows
// of their own name; the role is read anew at every opening.
void TestLogin::accountsAUserSees_data()
{
    // Each row is one opening of the accounts as a user; seen lists the rows returned as
    // name/role, joined by single blanks.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("roleBefore");   // given to Wang before the opening
    QTest::addColumn<QString>("seen");

    QTest::newRow("administrator") << "Admin" << "操作" << "Admin/管理 Li/财务 Wang/操作 Zhao/";
    QTest::newRow("operator") << "Wang" << "操作" << "Wang/操作";
    QTest::newRow("operator made administrator") << "Wang" << "管理" << "Admin/管理 Li/财务 Wang/管理 Zhao/";
    // Only the exact role 管理 makes an administrator; with a trailing blank Wang sees just his own
    // row.
    QTest::newRow("管理 with a blank after it") << "Wang" << "管理 " << "Wang/管理 ";
    QTest::newRow("no role") << "Zhao" << "操作" << "Zhao/";
    // A name with no account gets no rows, so seen is the empty string.
    QTest::newRow("unknown user") << "Nobody" << "操作" << "";
}

void TestLogin::accountsAUserSees()
{
    QFETCH(QString, user);
    QFETCH(QString, roleBefore);
    QFETCH(QString, seen);

    TestDatabase db;
    // These three users come beside Admin, whom the test database already holds with role 管理, as
    // the administrator rows show.
    db.exec(QStringLiteral("insert into usertable (用户, 权限) values ('Li', '财务'), ('Wang', '操作'), ('Zhao', NULL)"));
    auto connection = db.connect();
    Query userqry(*connection);
    // This first opening as Wang happens before his role changes, so the second opening proves the
    // role is read again rather than kept from the first.
    openAccountsFor(userqry, QStringLiteral("Wang"));
    // The role is placed in the SQL text as given, so the test values must hold no quote.
    db.exec(QStringLiteral("update usertable set 权限 = '%1' where 用户 = 'Wang'").arg(roleBefore));
    openAccountsFor(userqry, user);
    QStringList rows;
    // A Null role turns into an empty string, which is why Zhao appears as "Zhao/".
    for (int r = 0; r < userqry.recordCount(); ++r)
        rows << userqry.valueAt(r, userqry.columnIndex(QStringLiteral("用户"))).toString() + QLatin1Char('/')
                    + userqry.valueAt(r, userqry.columnIndex(QStringLiteral("权限"))).toString();
    QCOMPARE(rows.join(QLatin1Char(' ')), seen);
}

void TestLogin::loginCheck_data()
{
    // One row for usertable, fields split on '|'; an empty value adds no row and leaves only the
    // default Admin, whose password is Null.
    QTest::addColumn<QString>("stored");     // 用户|密码|权限, 密码 '-' for Null
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");    // empty: the login succeeds
    QTest::addColumn<QString>("focus");      // after a refused login
    QTest::addColumn<bool>("administrator");

    // A Null password accepts only an empty box, while an empty text password also accepts blanks,
    // as the next two rows show.
    QTest::newRow("no password, space typed") << "" << "Admin" << " " << "用户或密码不正确,请重新输入!" << "upass" << false;
    QTest::newRow("empty text password, empty box") << "Li||财务" << "Li" << "" << "" << "" << false;
    QTest::newRow("empty text password, spaces") << "Li||财务" << "Li" << "   " << "" << "" << false;
    QTest::newRow("name in another case") << "" << "admin" << "" << "" << "" << true;
    // Blanks and tabs around the typed password are ignored, but its letter case counts, as the
    // following row shows.
    QTest::newRow("password with blanks around") << "Wang|Secret|操作" << "Wang" << "  Secret\t" << "" << "" << false;
    QTest::newRow("password in another case") << "Wang|Secret|操作" << "Wang" << "secret" << "密码不正确,请重新输入!" << "upass" << false;
    QTest::newRow("empty user box") << "" << "" << "" << "请先选择或者输入用户ID!" << "UID" << false;
    QTest::newRow("unknown user") << "" << "Nobody" << "" << "用户不存在，请重新选择或输入！" << "UID" << false;
    QTest::newRow("spaces are a name") << "" << "   " << "" << "用户不存在，请重新选择或输入！" << "UID" << false;
    QTest::newRow("role 管理") << "Zhao|1|管理" << "Zhao" << "1" << "" << "" << true;
    QTest::newRow("role Null") << "Zhao|1|-" << "Zhao" << "1" << "" << "" << false;
}

void TestLogin::loginCheck()
{
    QFETCH(QString, stored);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(bool, administrator);

    TestDatabase db;
    if (!stored.isEmpty()) {
        const QStringList f = stored.split(QLatin1Char('|'));
        // '-' becomes SQL NULL; any other value is quoted unescaped, so test data must not contain
        // a quote.
        auto literal = [](const QString &v) { return v == QLatin1String("-") ? QStringLiteral("NULL") : QLatin1Char('\'') + v + QLatin1Char('\''); };
        db.exec(QStringLiteral("insert into usertable (用户, 密码, 权限) values (%1, %2, %3)")
                    .arg(literal(f[0]), literal(f[1]), literal(f[2])));
    }
    ScriptedPrompts prompts;
    WindowSet windows(db.folder());
    windows.login().show();
    QVERIFY(QTest::qWaitForWindowActive(&windows.login()));
    child<QComboBox>(windows.login(), "UID")->setEditText(user);
    child<QLineEdit>(windows.login(), "upass")->setText(password);

    bool accountsControls = false;
    // After the click, the four administrator controls of the accounts window count as shown only
    // when none of them is hidden.
    const bool shown = whileModal(windows.main(), [&] { child<QPushButton>(windows.login(), "dlbtn")->click(); }, [&] {
        accountsControls = !child<QWidget>(windows.accounts(), "zwedit")->isHidden()
            && !child<QWidget>(windows.accounts(), "addbtn")->isHidden()
            && !child<QWidget>(windows.accounts(), "delbtn")->isHidden()
            && !child<QWidget>(windows.accounts(), "qxlab")->isHidden();
    });

    // An expected message of "" marks a login that must succeed.
    if (message.isEmpty()) {
        QVERIFY2(shown, qPrintable(prompts.texts().join(QLatin1Char(';'))));
        QCOMPARE(accountsControls, administrator);
        QCOMPARE(windows.login().currentUser(), user); // the name as typed is the current user
        // A password kept as clear text is a hash once it has let its user in; Null stays.
        const QStringList f = stored.split(QLatin1Char('|'));
        // Both the default Admin and a '-' password mean Null in the table, and the login must
        // leave it Null.
        const bool noPassword = stored.isEmpty() || f.value(1) == QLatin1String("-");
        const QVariant after = db.scalar(QStringLiteral("select 密码 from usertable where 用户 = '%1'").arg(stored.isEmpty() ? QStringLiteral("Admin") : f[0]));
        QCOMPARE(after.isNull(), noPassword);
        if (!noPassword) {
            QVERIFY2(PasswordHash::isHashed(after.toString()), qPrintable(after.toString()));
            auto connection = db.connect();
            Query userqry(*connection);
            // The stored hash still lets in the same typed text, blanks included, and refuses it
            // with an extra character appended.
            QCOMPARE(checkLogin(userqry, user, password).outcome, LoginResult::Outcome::Success);
            QCOMPARE(checkLogin(userqry, user, password + QStringLiteral("x")).outcome, LoginResult::Outcome::WrongPassword);
        }
        return;
    }
    // A refused login never shows the main window and raises exactly one message box, with focus
    // sent back to the box that needs correcting.
    QVERIFY(!shown);
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].caption, QStringLiteral("信息"));
    QCOMPARE(prompts.shown[0].text, message);
    QCOMPARE(prompts.shown[0].icon, Prompts::Icon::Exclamation);
    QCOMPARE(focusName(), focus);
    QVERIFY(windows.login().isVisible()); // ready for another try
}

void TestLogin::enterMovesFromUserToPasswordToButton()
{
    TestDatabase db;
    // Every account gets the password pw, so the final Enter succeeds only once pw has been typed.
    db.exec(QStringLiteral("update usertable set 密码='pw'"));
    ScriptedPrompts prompts;
    WindowSet windows(db.folder());
    windows.login().show();
    QVERIFY(QTest::qWaitForWindowActive(&windows.login()));
    auto *uid = child<QComboBox>(windows.login(), "UID");
    uid->setFocus();
    QCOMPARE(QApplication::focusWidget(), uid); // keys arrive at the combo box, not at its line edit
    // Enter in the user box moves focus on instead of trying to log in; Enter in the password box
    // does the same toward the button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("upass"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pw"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("dlbtn"));
    // Nothing is inspected once the main window is up; only that it appears with no prompt.
    const bool shown = whileModal(windows.main(), [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }, [] {});
    QVERIFY(shown);
    QVERIFY(prompts.shown.isEmpty());
}

void TestLogin::userListHoldsEveryNameOnceSorted()
{
    TestDatabase db;
    // Wang appears twice and one row has a Null name, to check duplicates and Null in the list.
    db.exec(QStringLiteral("insert into usertable (用户, 权限) values ('Wang', '操作'), ('Li', '财务'), ('Wang', '管理'), (NULL, NULL)"));
    ScriptedPrompts prompts;
    WindowSet windows(db.folder());
    windows.login().show();
    auto *uid = child<QComboBox>(windows.login(), "UID");
    QStringList names;
    for (int i = 0; i < uid->count(); ++i)
        names << uid->itemText(i);
    // The list starts with an empty item, then each name once in sorted order; Admin is
    // preselected.
    QCOMPARE(names, (QStringList{QString(), "Admin", "Li", "Wang"}));
    QCOMPARE(uid->currentText(), QStringLiteral("Admin"));
}

void TestLogin::quitEndsTheProgram()
{
    TestDatabase db;
    ScriptedPrompts prompts;
    WindowSet windows(db.folder());
    windows.login().show();
    // The quit button ends the program loop with exit code 0 and leaves neither window shown.
    QCOMPARE(runProgramLoop([&] { child<QPushButton>(windows.login(), "BitBtn2")->click(); }), 0);
    QVERIFY(!windows.login().isVisible());
    QVERIFY(!windows.main().isVisible());
}

QTEST_MAIN(TestLogin)
#include "test_login.moc"
