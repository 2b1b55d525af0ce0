// Start-up, the main window's layout and its context menu, shutdown.
#include "aboutwindow.h"
#include "mainwindow.h"
#include "accountswindow.h"
#include "errorreport.h"
#include "loginwindow.h"
#include "modal.h"
#include "query.h"
#include "scriptedprompts.h"
#include "cataloguewindow.h"
#include "testdatabase.h"
#include "windowset.h"
#include "notfoundwindow.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRawFont>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>

namespace {

// Logs in as Admin and runs `whileOpen` in the main window.
void inMainWindow(WindowSet &windows, const std::function<void()> &whileOpen)
{
    // The click on the login window's "dlbtn" button is what brings up the main window, and
    // `whileOpen` runs while that window is modal. QVERIFY inside this void helper returns only
    // from the helper on failure, so the caller's later checks still run.
    windows.login().show();
    QVERIFY(whileModal(windows.main(), [&] { windows.login().findChild<QPushButton *>(QStringLiteral("dlbtn"))->click(); },
                       whileOpen));
}

// Looks an action up by object name among the context menu's children. findChild gives nullptr
// when no action has that name, and callers trigger the result directly.
QAction *menuEntry(WindowSet &windows, const char *name)
{
    return windows.main().popupMenu()->findChild<QAction *>(QString::fromLatin1(name));
}

} // namespace

// QtTest runs the private slots in declaration order. Each test builds its own TestDatabase,
// ScriptedPrompts and WindowSet. The prompts object is made before the windows so that any message
// shown while the windows are built is caught, as the missing-database test relies on.
class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test slot.
    void initTestCase() { prepareApplication(); }
    void windowsHaveTheirCaptions();
    void mainWindowLayout();
    void priceBoxShowsTheHighestPriceWhole();
    void contextMenuEntriesInOrder();
    void menuEntriesShowTheirWindowModally_data();
    void menuEntriesShowTheirWindowModally();
    void returningFromAWindowReadsThePrintListAnew();
    void closeButtonEndsTheProgram();
    void missingDatabaseIsReportedAndTheProgramGoesOn();
    void errorReportAddsAFullStop_data();
    void errorReportAddsAFullStop();
    void missingFontsAreToldInWordsEveryFontShows();
};

void TestStartup::windowsHaveTheirCaptions()
{
    TestDatabase db;
    ScriptedPrompts prompts;
    WindowSet windows(db.folder());
    QCOMPARE(windows.login().windowTitle(), QStringLiteral("登录"));
    // Only the fixed start of the caption is compared; whatever follows the two spaces is not
    // checked.
    QVERIFY(windows.main().windowTitle().startsWith(QStringLiteral("Tavrin医药标价签条码打印软件V2.0  ")));
    QCOMPARE(windows.notFound().windowTitle(), QStringLiteral("未找到的商品"));
    QCOMPARE(windows.about().windowTitle(), QStringLiteral("关于软件"));
    QCOMPARE(windows.accounts().windowTitle(), QStringLiteral("增加用户、设置权限、密码"));
    QCOMPARE(windows.catalogue().windowTitle(), QStringLiteral("商品资料"));
    QCOMPARE(QApplication::applicationName(), applicationTitle());
    QVERIFY(prompts.shown.isEmpty()); // nothing runs a statement before it is shown
}

void TestStartup::mainWindowLayout()
{
    TestDatabase db;
    ScriptedPrompts prompts;
    WindowSet windows(db.folder());
    MainWindow &main = windows.main();
    // geometry() is relative to the parent widget, so these rectangles are positions inside the
    // main window's panels, not screen coordinates.
    auto geometry = [&](const char *name) { return main.findChild<QWidget *>(QString::fromLatin1(name))->geometry(); };
    QCOMPARE(geometry("lcp"), QRect(88, 8, 177, 23));
    QCOMPARE(geometry("sm"), QRect(336, 8, 177, 23));
    QCOMPARE(geometry("dybtn"), QRect(630, 5, 107, 26));
    QCOMPARE(geometry("sj"), QRect(896, 38, 85, 23));   // wide enough for 99999.99
    // The box stays in the window but takes up no width.
    QCOMPARE(geometry("ltempedit").width(), 0);
    QCOMPARE(geometry("Panel1").height(), 73);
    // These are the boxes that only display the chosen goods; none of them may be typed into.
    for (const char *box : {"cp", "gy", "cj", "gg", "sj"})
        QVERIFY(main.findChild<QLineEdit *>(QString::fromLatin1(box))->isReadOnly());
    QVERIFY(main.findChild<QWidget *>(QStringLiteral("skcp"))->isHidden());
    QVERIFY(main.findChild<QWidget *>(QStringLiteral("pgb"))->isHidden());

    // Tab order as the shop knows it, through the controls the operator works with: no
    // invisible focus parking, no read-only box (those are clicked, in their order).
    QStringList tabStops;
    QStringList chain;
    QWidget *lcp = main.findChild<QWidget *>(QStringLiteral("lcp"));
    QWidget *w = lcp;
    // Walks the whole focus chain once, starting and stopping at "lcp". `chain` keeps every
    // widget, while `tabStops` keeps only those whose policy has the TabFocus bit, which
    // StrongFocus also sets.
    do {
        chain << w->objectName();
        if (w->focusPolicy() & Qt::TabFocus)
            tabStops << w->objectName();
        w = w->nextInFocusChain();
    } while (w != lcp);
    QCOMPARE(tabStops, (QStringList{"lcp", "sm", "dybtn", "BitBtn3", "sjbtn", "zjdy", "bqgrid", "lgrid"}));
    // Neither box is a tab stop, yet their relative order in the chain is still checked.
    QVERIFY(chain.indexOf(QStringLiteral("gg")) < chain.indexOf(QStringLiteral("sj")));

    auto *grid = main.findChild<QTableView *>(QStringLiteral("bqgrid"));
    QStringList titles;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    // Eleven columns; index 3 below is 药品全名, whose width is fixed at 163.
    QCOMPARE(titles, (QStringList{"全选", "行", "药品编号", "药品全名", "供应商", "规格", "生产厂家", "条形码", "单位", "售价", "份数"}));
    QCOMPARE(grid->columnWidth(3), 163);
}

// The 售价 box shows a price to 99999.99 whole in the program's font as a screen of 100 dpi
// draws it (9 points, 13 pixels): with the cursor at its end, its first digit is in sight.
void TestStartup::priceBoxShowsTheHighestPriceWhole()
{
    const QFont before = QApplication::font();
    QFont screenFont = before;
    screenFont.setPixelSize(13);
    // The 13-pixel size stands for 9 points at 100 dpi. The guard restores the original
    // application font on every exit, including an early return from a failed QCOMPARE.
    QApplication::setFont(screenFont);
    const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    TestDatabase db;
    ScriptedPrompts prompts;
    WindowSet windows(db.folder());
    auto *sj = windows.main().findChild<QLineEdit *>(QStringLiteral("sj"));
    sj->setText(QStringLiteral("99999.99"));
    // Moves the cursor after the last character without selecting anything.
    sj->end(false);
    sj->grab();   // a line edit scrolls to its cursor when it is drawn
    // A point 6 pixels inside the left edge maps to position 0 only if the first digit is still
    // drawn there. If "99999.99" were wider than the box, the text would scroll left and the
    // position there would be greater than 0.
    QCOMPARE(sj->cursorPositionAt(QPoint(sj->contentsRect().left() + 6, sj->height() / 2)), 0);
}

void TestStartup::contextMenuEntriesInOrder()
{
    TestDatabase db;
    ScriptedPrompts prompts;
    WindowSet windows(db.folder());
    QStringList names;
    QStringList captions;
    // The dividers are ordinary actions whose text is a row of dashes, so they appear in this list
    // too.
    for (QAction *action : windows.main().popupMenu()->actions()) {
        names << action->objectName();
        captions << action->text();
    }
    QCOMPARE(names, (QStringList{"N1", "N2", "N3", "Excel1", "Excel2", "priceChangeLabels", "N5", "N6", "N9", "N8", "N10", "N11",
                                 "N12", "N13", "N7"}));
    QCOMPARE(captions.mid(0, 7),
             (QStringList{"删除当前行", "删除所有", "-------------", "从Excel导入", "导出Excel", "调价标签", "未找到的商品"}));
    // Index 14 is the fifteenth and last entry, "N7".
    QCOMPARE(captions.at(14), QStringLiteral("关于软件"));

    // A divider can be clicked and does nothing.
    bool anything = false;
    inMainWindow(windows, [&] {
        for (const char *divider : {"N3", "N6", "N10"}) {
            menuEntry(windows, divider)->trigger();
            // `anything` becomes true if any divider leaves some window other than the main one as
            // the active modal widget.
            anything = anything || QApplication::activeModalWidget() != &windows.main();
        }
    });
    QVERIFY(!anything);
    QVERIFY(prompts.shown.isEmpty());
}

void TestStartup::menuEntriesShowTheirWindowModally_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("window");
    // Each row pairs a menu entry's object name with the object name of the dialog it should open.
    QTest::newRow("N5") << "N5" << "Twzdform";
    QTest::newRow("N9") << "N9" << "TSpForm";
    QTest::newRow("N8") << "N8" << "TepassForm";
    QTest::newRow("N7") << "N7" << "TabForm";
}

void TestStartup::menuEntriesShowTheirWindowModally()
{
    QFETCH(QString, entry);
    QFETCH(QString, window);
    TestDatabase db;
    ScriptedPrompts prompts;
    WindowSet windows(db.folder());
    // The dialog is found among the main window's children by object name, so a misspelt row fails
    // here instead of at the trigger.
    QDialog *target = windows.main().findChild<QDialog *>(window);
    QVERIFY(target);
    QString modal;
    inMainWindow(windows, [&] {
        // Nested inside the main window's modal run: triggering the entry must make `target`
        // modal, and the name of the modal widget is recorded while it is open.
        QVERIFY(whileModal(*target, [&] { menuEntry(windows, entry.toLatin1().constData())->trigger(); },
                           [&] { modal = QApplication::activeModalWidget()->objectName(); }));
        // After the dialog closes, control returns to the still-visible main window.
        QVERIFY(windows.main().isVisible()); // back in the main window
    });
    QCOMPARE(modal, window);
}

// A window over the main one may change goods the list holds: the list is read anew.
void TestStartup::returningFromAWindowReadsThePrintListAnew()
{
    TestDatabase db;
    ScriptedPrompts prompts;
    WindowSet windows(db.folder());
    int before = -1;
    int after = -1;
    inMainWindow(windows, [&] {
        // The test database starts with an empty print list, so the count here is 0.
        before = windows.main().bqqry().recordCount();
        QVERIFY(whileModal(windows.catalogue(), [&] { menuEntry(windows, "N9")->trigger(); },
                           [&] { db.exec(QStringLiteral("insert into bqdy (药品编号) values ('YP1')")); }));
        after = windows.main().bqqry().recordCount();
    });
    QCOMPARE(before, 0);
    QCOMPARE(after, 1);
    // The other query is expected to be open again after the return as well.
    QVERIFY(windows.main().wzdqry().isOpen());
}

void TestStartup::closeButtonEndsTheProgram()
{
    TestDatabase db;
    ScriptedPrompts prompts;
    WindowSet windows(db.folder());
    // runProgramLoop returns the event loop's exit code. Clicking "BitBtn3" must end the loop with
    // code 0 and leave both windows hidden.
    const int exitCode = runProgramLoop([&] {
        inMainWindow(windows, [&] { windows.main().findChild<QPushButton *>(QStringLiteral("BitBtn3"))->click(); });
    });
    QCOMPARE(exitCode, 0);
    QVERIFY(!windows.main().isVisible());
    QVERIFY(!windows.login().isVisible());
}

void TestStartup::missingDatabaseIsReportedAndTheProgramGoesOn()
{
    TestDatabase db;
    // The database file is removed before the windows are built, so the error is raised during
    // construction.
    QVERIFY(QFile::remove(db.path()));
    ScriptedPrompts prompts;
    WindowSet windows(db.folder());
    // Exactly one error prompt appears, with the application title as its caption. Its text ends
    // in the full stop that errorReportText adds.
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].caption, applicationTitle());
    QCOMPARE(prompts.shown[0].icon, Prompts::Icon::Error);
    QVERIFY(prompts.shown[0].text.contains(QStringLiteral("找不到数据库文件")));
    QVERIFY(prompts.shown[0].text.endsWith(QLatin1Char('.')));

    windows.login().show(); // filling the user list fails the same way; the window stays
    QVERIFY(windows.login().isVisible());
    prompts.shown.clear();
    // Logging in fails with the same message, and the main window does not open.
    windows.login().findChild<QPushButton *>(QStringLiteral("dlbtn"))->click();
    QCOMPARE(prompts.shown.size(), 1);
    QVERIFY(prompts.shown[0].text.contains(QStringLiteral("找不到数据库文件")));
    QVERIFY(!windows.main().isVisible());
    // Neither attempt creates a new database file in place of the removed one.
    QVERIFY(!QFile::exists(db.path()));
}

void TestStartup::errorReportAddsAFullStop_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("shown");
    // Text gets a '.' unless it already ends in '.', '!', '！', '。' or '？'. A closing quote is not
    // a sentence end, so "找不到打印机“PDF”" gains a dot, while empty text stays empty.
    QTest::newRow("Chinese") << "找不到文件" << "找不到文件.";
    QTest::newRow("letter") << "file not found" << "file not found.";
    QTest::newRow("full stop") << "Done." << "Done.";
    QTest::newRow("full-width exclamation ends the sentence") << "错误！" << "错误！";
    QTest::newRow("Chinese full stop") << "找不到标签模板“标签65.fr3”，没有打印。" << "找不到标签模板“标签65.fr3”，没有打印。";
    QTest::newRow("question") << "是否继续？" << "是否继续？";
    QTest::newRow("closing quote") << "找不到打印机“PDF”" << "找不到打印机“PDF”.";
    QTest::newRow("ASCII exclamation") << "wrong!" << "wrong!";
    QTest::newRow("empty") << "" << "";
}

void TestStartup::errorReportAddsAFullStop()
{
    QFETCH(QString, error);
    QFETCH(QString, shown);
    QCOMPARE(errorReportText(error), shown);
}

// A machine without Chinese fonts shows the warning about them: its caption and text are in
// a font that covers no Chinese (DejaVu Sans, which Debian always has).
void TestStartup::missingFontsAreToldInWordsEveryFontShows()
{
    ScriptedPrompts prompts;
    // Exactly one prompt is expected from this call.
    tellNoChineseFont();
    QCOMPARE(prompts.shown.size(), 1);
    const QString said = prompts.shown[0].caption + prompts.shown[0].text;
    QVERIFY(said.contains(QStringLiteral("fonts-noto-cjk")));
    const QFont dejaVu(QStringLiteral("DejaVu Sans"));
    // If DejaVu Sans were missing and replaced by another family, the coverage checks below would
    // test the wrong font.
    QCOMPARE(QFontInfo(dejaVu).family(), QStringLiteral("DejaVu Sans"));
    const QRawFont latin = QRawFont::fromFont(dejaVu);
    // Confirms the font really lacks Chinese; otherwise the loop below would pass for any text.
    QVERIFY(!latin.supportsCharacter(QChar(u'字')));
    for (const QChar c : said)
        QVERIFY2(c == QLatin1Char('\r') || latin.supportsCharacter(c), qPrintable(QStringLiteral("“%1” (U+%2)").arg(c).arg(c.unicode(), 4, 16, QLatin1Char('0'))));
}

// QTEST_MAIN supplies main() with an application object. The moc include is needed because this
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
