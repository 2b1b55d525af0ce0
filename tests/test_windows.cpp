// The windows opened from the main window's menu, driven as the operator drives them.
#include "aboutwindow.h"
#include "programerror.h"
#include "helpdocument.h"
#include "mainwindow.h"
#include "accountswindow.h"
#include "passwordhash.h"
#include "loginwindow.h"
#include "modal.h"
#include "query.h"
#include "scriptedfiledialogs.h"
#include "scriptedprompts.h"
#include "scriptedspreadsheets.h"
#include "shell.h"
#include "cataloguewindow.h"
#include "heldchanges.h"
#include "testdatabase.h"
#include "windowset.h"
#include "notfoundwindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QLabel>
#include <QScreen>
#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <optional>

namespace {

struct Fixture {
    TestDatabase db;
    ScriptedPrompts prompts;
    std::unique_ptr<WindowSet> windows = std::make_unique<WindowSet>(db.folder());

    MainWindow &main() const { return windows->main(); }
    void run(const std::function<void()> &body, const QString &user = QStringLiteral("Admin"), const QString &password = {})
    {
        windows->login().show();
        windows->login().findChild<QComboBox *>(QStringLiteral("UID"))->setEditText(user);
        windows->login().findChild<QLineEdit *>(QStringLiteral("upass"))->setText(password);
        QVERIFY(whileModal(main(), [&] { windows->login().findChild<QPushButton *>(QStringLiteral("dlbtn"))->click(); }, body));
    }
    // Opens a window from the context menu and runs `body` in it.
    void inWindow(QDialog &window, const char *entry, const std::function<void()> &body)
    {
        QVERIFY(whileModal(window, [&] { main().popupMenu()->findChild<QAction *>(QString::fromLatin1(entry))->trigger(); }, body));
    }
    QString column(const QString &sql) const { return db.scalar(QStringLiteral("select group_concat(x, '|') from (%1)").arg(sql)).toString(); }
};

void scan(MainWindow &main, const QString &text)
{
    auto *lcp = main.findChild<QLineEdit *>(QStringLiteral("lcp"));
    lcp->setText(text);
    QTest::keyClick(lcp, Qt::Key_Return);
}

} // namespace

class TestWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { prepareApplication(); }
    void notFoundListShowsEveryScanNewestFirst();
    void notFoundCorrectionIsStoredOnMovingAndLostOnClosing();
    void notFoundDeletesAskFirst();
    void administratorKeepsEveryAccount();
    void otherUserSeesOnlyTheirOwnAccount();
    void renamedAccountIsNotFoundAgainInTheSameRun();
    void deletionIsHeldUntilSaved();
    void helpIsFoundInTheWorkingFolderThenBesideTheProgram();
    void aDocumentNoProgramOpensIsToldOf();
    void standInsHandBackInTurn();
    void aboutBoxShowsTheSameEachTime();
    void catalogueSearchesAsTheOperatorTypes();
    void catalogueHoldsChangesUntilSavedOrClosed();
    void catalogueAddLeavesTheGoodsThereAsTheyAre();
    void catalogueAsksBeforeEscapeLeavesChanges_data();
    void catalogueAsksBeforeEscapeLeavesChanges();
    void catalogueAsksBeforeASearchLeavesChanges_data();
    void catalogueAsksBeforeASearchLeavesChanges();
    void heldChangesGoAsTheOperatorSays_data();
    void heldChangesGoAsTheOperatorSays();
    void catalogueDeletions();
    void catalogueEnterMovesAcrossTheRow();
    void catalogueNewRowIsInViewWithTheCellCursor_data();
    void catalogueNewRowIsInViewWithTheCellCursor();
    void gridsShowTheCurrentRowAfterADeletion();
    void catalogueRefusesLettersInPriceAndKeepsTheChanges();
    void catalogueImportsGoodsFromAWorkbook();
    void catalogueImportsALibreOfficeGoodsList();
    void priceListUpdatesGoodsAndFillsTheirLabels();
    void priceChangeOfferKeepsTheRefusedRows();
    void undoingAPriceListLeavesNoLabelToChange();
    void detailBoxesShowWhatTheCatalogueSaved();
    void aGoodsDeletedAndAddedAgainPrintsItsNewPrice_data();
    void aGoodsDeletedAndAddedAgainPrintsItsNewPrice();
    void messageBoxOffersTheDetails_data();
    void messageBoxOffersTheDetails();
    void catalogueExportsTheSearchResult();
    void catalogueGridHoldsItsWholeResult_data();
    void catalogueGridHoldsItsWholeResult();
    void catalogueChangesOnFarRowsOfALongView();
    void catalogueRowsTheFileCannotGiveAreReported();
};

void TestWindows::notFoundListShowsEveryScanNewestFirst()
{
    Fixture f;
    QStringList shown;
    QRect at, desktop;
    f.run([&] {
        for (int i = 0; i < 3; ++i)
            scan(f.main(), QStringLiteral("6909999999999"));
        scan(f.main(), QStringLiteral("无此药"));
        f.inWindow(f.windows->notFound(), "N5", [&] {
            auto *grid = f.windows->notFound().findChild<QTableView *>(QStringLiteral("DBGridEh1"));
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                shown << grid->model()->index(r, 0).data().toString() + QLatin1Char(':') + grid->model()->index(r, 1).data().toString();
            at = f.windows->notFound().frameGeometry();
            desktop = f.windows->notFound().screen()->availableGeometry();
        });
    });
    QCOMPARE(shown, (QStringList{"4:无此药", "3:6909999999999", "2:6909999999999", "1:6909999999999"}));
    // At 485, 250, unless the desktop ends before the window does: then against its edge.
    QVERIFY(desktop.contains(at));
    QVERIFY(at.left() == 485 || (at.left() < 485 && at.right() == desktop.right()));
    QVERIFY(at.top() == 250 || (at.top() < 250 && at.bottom() == desktop.bottom()));
}

void TestWindows::notFoundCorrectionIsStoredOnMovingAndLostOnClosing()
{
    Fixture f;
    f.db.exec(QStringLiteral("insert into wzdsp (条码) values ('a'), ('b'), ('c')"));
    f.run([&] {
        NotFoundWindow &window = f.windows->notFound();
        f.inWindow(window, "N5", [&] {
            auto *grid = window.findChild<QTableView *>(QStringLiteral("DBGridEh1"));
            grid->model()->setData(grid->model()->index(0, 1), QStringLiteral("c-改"), Qt::EditRole);
            grid->setCurrentIndex(grid->model()->index(1, 1)); // moving on stores it
            grid->model()->setData(grid->model()->index(1, 1), QStringLiteral("b-改"), Qt::EditRole);
        }); // closed while the second correction is still being edited
    });
    QCOMPARE(f.column(QStringLiteral("select 条码 x from wzdsp order by id")), QStringLiteral("a|b|c-改"));
}

void TestWindows::notFoundDeletesAskFirst()
{
    Fixture f;
    f.db.exec(QStringLiteral("insert into wzdsp (条码) values ('a'), ('b')"));
    f.db.exec(QStringLiteral("insert into bqdy (药品编号) values ('YP1')"));
    f.run([&] {
        NotFoundWindow &window = f.windows->notFound();
        f.inWindow(window, "N5", [&] {
            auto click = [&](const char *name) { window.findChild<QPushButton *>(QString::fromLatin1(name))->click(); };
            f.prompts.answerNext(false);
            click("BitBtn2");
            f.prompts.answerNext(true);
            click("BitBtn2"); // the top row, 'b'
            QCOMPARE(window.wzdqry().recordCount(), 1);
            f.prompts.answerNext(true);
            click("BitBtn3");
            QCOMPARE(window.wzdqry().recordCount(), 0);
            f.prompts.answerNext(true);
            click("BitBtn2"); // an empty list: nothing happens
        });
    });
    QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from wzdsp")).toInt(), 0);
    QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from bqdy")).toInt(), 1);
    QCOMPARE(f.prompts.shown.size(), 4);
    QCOMPARE(f.prompts.shown[2].text, QStringLiteral("您是否确定要删除所有记录吗?"));
    QVERIFY(f.prompts.texts().filter(QStringLiteral("确定要删除这笔")).size() == 3);
}

namespace {

QStringList accountRows(AccountsWindow &window)
{
    auto *grid = window.findChild<QTableView *>(QStringLiteral("DBGridEh1"));
    QStringList rows;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        rows << grid->model()->index(r, 0).data().toString() + QLatin1Char('/') + grid->model()->index(r, 2).data().toString();
    return rows;
}

void typeInto(QWidget &window, const char *box, const QString &text)
{
    auto *edit = window.findChild<QLineEdit *>(QString::fromLatin1(box));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, text);
}

void click(QWidget &window, const char *button)
{
    window.findChild<QPushButton *>(QString::fromLatin1(button))->click();
}

} // namespace

void TestWindows::administratorKeepsEveryAccount()
{
    Fixture f;
    f.db.exec(QStringLiteral("insert into usertable (用户, 密码, 职务, 权限) values ('Wang', 'pw', '店员', '操作'), ('Li', NULL, '会计', '财务')"));
    QStringList rows;
    bool controls = false;
    f.run([&] {
        AccountsWindow &window = f.windows->accounts();
        f.inWindow(window, "N8", [&] {
            rows = accountRows(window);
            controls = window.findChild<QWidget *>(QStringLiteral("qxedit"))->isVisible()
                && window.findChild<QWidget *>(QStringLiteral("addbtn"))->isVisible();
            click(window, "addbtn");
            typeInto(window, "uedit", QStringLiteral("Zhao"));
            window.findChild<QComboBox *>(QStringLiteral("qxedit"))->setCurrentIndex(2); // 操作
            click(window, "BitBtn3");
        });
    }, QStringLiteral("admin")); // the name in another letter case still finds the account
    QCOMPARE(rows, (QStringList{"Admin/管理", "Li/财务", "Wang/操作"}));
    QVERIFY(controls);
    QCOMPARE(f.column(QStringLiteral("select 权限 || ':' || ifnull(密码, 'Null') x from usertable where 用户='Zhao'")), QStringLiteral("操作:Null"));
    // A password an older program kept as clear text is hashed by the next save.
    const QString wang = f.column(QStringLiteral("select 密码 x from usertable where 用户='Wang'"));
    QVERIFY2(PasswordHash::isHashed(wang) && PasswordHash::matches(wang, QStringLiteral("pw")), qPrintable(wang));
    QCOMPARE(f.prompts.shown.size(), 1);
    QCOMPARE(f.prompts.shown[0].text, QStringLiteral("资料已保存!"));
    QCOMPARE(f.prompts.shown[0].caption, QStringLiteral("信息"));
    QCOMPARE(f.prompts.shown[0].icon, Prompts::Icon::None);
}

void TestWindows::otherUserSeesOnlyTheirOwnAccount()
{
    Fixture f;
    f.db.exec(QStringLiteral("insert into usertable (用户, 密码, 职务, 权限) values ('Wang', 'pw', '店员', '操作')"));
    QStringList rows;
    bool hidden = false;
    QString shownPassword = QStringLiteral("?");
    f.run([&] {
        AccountsWindow &window = f.windows->accounts();
        f.inWindow(window, "N8", [&] {
            rows = accountRows(window);
            shownPassword = window.findChild<QLineEdit *>(QStringLiteral("DBEdit2"))->text();
            hidden = window.findChild<QWidget *>(QStringLiteral("zwedit"))->isHidden()
                && window.findChild<QWidget *>(QStringLiteral("delbtn"))->isHidden();
            typeInto(window, "DBEdit2", QStringLiteral("new-pw"));
            click(window, "BitBtn3");
        });
    }, QStringLiteral("Wang"), QStringLiteral("pw"));
    QCOMPARE(rows, QStringList{"Wang/操作"});
    QVERIFY(hidden);
    QCOMPARE(shownPassword, QString());   // what is stored is never shown
    const QString stored = f.column(QStringLiteral("select 密码 x from usertable where 用户='Wang'"));
    QVERIFY2(PasswordHash::isHashed(stored) && PasswordHash::matches(stored, QStringLiteral(" new-pw ")), qPrintable(stored));
    QVERIFY(!PasswordHash::matches(stored, QStringLiteral("pw")));
}

void TestWindows::renamedAccountIsNotFoundAgainInTheSameRun()
{
    Fixture f;
    QStringList second;
    f.run([&] {
        AccountsWindow &window = f.windows->accounts();
        f.inWindow(window, "N8", [&] {
            typeInto(window, "uedit", QStringLiteral("Boss"));
            click(window, "BitBtn3");
        });
        f.inWindow(window, "N8", [&] { second = accountRows(window); });
    });
    QCOMPARE(second, QStringList());
    QCOMPARE(f.column(QStringLiteral("select 用户 x from usertable")), QStringLiteral("Boss"));
}

void TestWindows::deletionIsHeldUntilSaved()
{
    Fixture f;
    f.db.exec(QStringLiteral("insert into usertable (用户, 权限) values ('Wang', '操作')"));
    QStringList afterDelete, reopened;
    bool closedByEscape = false;
    f.run([&] {
        AccountsWindow &window = f.windows->accounts();
        f.inWindow(window, "N8", [&] {
            window.findChild<QTableView *>(QStringLiteral("DBGridEh1"))->setCurrentIndex(window.userqry().isEmpty() ? QModelIndex()
                : window.findChild<QTableView *>(QStringLiteral("DBGridEh1"))->model()->index(1, 0));
            f.prompts.answerNext(true);
            click(window, "delbtn");
            afterDelete = accountRows(window);
            QTest::keyClick(window.findChild<QTableView *>(QStringLiteral("DBGridEh1")), Qt::Key_Escape);
            closedByEscape = !window.isVisible();
        });
        f.inWindow(window, "N8", [&] { reopened = accountRows(window); });
    });
    QCOMPARE(afterDelete, QStringList{"Admin/管理"});
    QVERIFY(closedByEscape);   // as by 关闭
    QCOMPARE(reopened, (QStringList{"Admin/管理", "Wang/操作"})); // closed without saving: back
    QCOMPARE(f.prompts.shown[0].text, QStringLiteral("您是否真的要删除这笔用户记录吗?"));
}

namespace {

class RecordingShell : public StandIn<Shell> {
public:
    QStringList opened;
    void open(const QString &program, const QString &parameter) override { opened << program + QLatin1Char(' ') + parameter; }
};

} // namespace

// 帮助 finds the document in the working folder first, then beside the program (a menu
// starts the program in the home folder); with neither it says where it looked.
void TestWindows::helpIsFoundInTheWorkingFolderThenBesideTheProgram()
{
    Fixture f;
    RecordingShell shell;
    QTemporaryDir working;
    const QString before = QDir::currentPath();
    QDir::setCurrent(working.path());
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    const QString besideProgram = QDir(f.db.folder()).filePath(helpDocumentName());
    const QString inWorkingFolder = QDir(working.path()).filePath(helpDocumentName());
    auto help = [&] { f.main().popupMenu()->findChild<QAction *>(QStringLiteral("N11"))->trigger(); };
    f.run([&] {
        help();
        for (const QString &document : {besideProgram, inWorkingFolder}) {
            QFile file(document);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            help();
        }
        for (const char *entry : {"N12", "N13"})
            f.main().popupMenu()->findChild<QAction *>(QString::fromLatin1(entry))->trigger();
    });
    QCOMPARE(shell.opened.mid(0, 2), (QStringList{"WINWORD.EXE " + besideProgram, "WINWORD.EXE " + inWorkingFolder}));
    QVERIFY(shell.opened[2].startsWith(QStringLiteral("iexplore.exe https://")));
    QVERIFY(shell.opened[3].startsWith(QStringLiteral("iexplore.exe https://")));
    QCOMPARE(f.prompts.shown.size(), 1);
    const QString said = f.prompts.shown[0].text;
    QVERIFY2(said.startsWith(QStringLiteral("找不到帮助文档“Tavrin医药标价签打印帮助.doc”")), qPrintable(said));
    QVERIFY2(said.contains(QDir(working.path()).absolutePath()) && said.contains(QDir(f.db.folder()).absolutePath()), qPrintable(said));
}

// A desktop that names no program for Word documents: the operator is told what to install.
void TestWindows::aDocumentNoProgramOpensIsToldOf()
{
    QTemporaryDir nothing;
    const char *places[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};
    QList<QByteArray> before;
    for (const char *place : places) {
        before << qgetenv(place);
        qputenv(place, nothing.path().toLocal8Bit());
    }
    const auto back = qScopeGuard([&] {
        for (int i = 0; i < 4; ++i)
            before[i].isNull() ? qunsetenv(places[i]) : qputenv(places[i], before[i]);
    });
    const QString document = QDir(nothing.path()).filePath(helpDocumentName());
    QFile file(document);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    try {
        Shell::standard().open(QStringLiteral("WINWORD.EXE"), document);
        QFAIL("opened without a program to open it");
    } catch (const ProgramError &e) {
        QVERIFY2(e.text().contains(helpDocumentName()) && e.text().contains(QStringLiteral("LibreOffice Writer")), qPrintable(e.text()));
    }
}

// A test's own double inside its fixture's: messages go to the newest, and when it ends
// they go to the fixture's again, not to real message boxes that would wait for a click.
void TestWindows::standInsHandBackInTurn()
{
    std::optional<ScriptedPrompts> fixtures(std::in_place);
    {
        ScriptedPrompts tests;
        Prompts::current().message(QStringLiteral("标签打印"), QStringLiteral("一"), Prompts::Icon::Information);
        QCOMPARE(tests.texts(), QStringList{QStringLiteral("一")});
    }
    QVERIFY(&Prompts::current() == &*fixtures);
    Prompts::current().message(QStringLiteral("标签打印"), QStringLiteral("二"), Prompts::Icon::Information);
    QCOMPARE(fixtures->texts(), QStringList{QStringLiteral("二")});
    fixtures.reset();
    QVERIFY(&Prompts::current() == &Prompts::standard());
}

void TestWindows::aboutBoxShowsTheSameEachTime()
{
    Fixture f;
    RecordingShell shell;
    QStringList texts;
    QPoint centre;
    f.run([&] {
        AboutWindow &about = f.windows->about();
        for (int i = 0; i < 2; ++i)
            f.inWindow(about, "N7", [&] {
                auto *text = about.findChild<QLabel *>(QStringLiteral("Label2"));
                auto *link = about.findChild<QLabel *>(QStringLiteral("Label3"));
                texts << text->text();
                // The address stands on the line 网址：, after it, over no other line's text: in
                // the window's picture the rows of the link hold the caption's ink on their left
                // and no ink but the link's own on their right.
                const QFontMetrics metrics(text->font());
                QVERIFY(link->geometry().left() >= text->geometry().left() + metrics.horizontalAdvance(QStringLiteral("网址：")));
                const QImage picture = about.grab().toImage();
                auto grey = [](QColor c) { return c.lightness() < 140 && qAbs(c.red() - c.blue()) < 40; };
                int captionRows = 0, linkRows = 0, strayInk = 0;
                for (int y = link->geometry().top(); y <= link->geometry().bottom(); ++y) {
                    bool captionInk = false, linkInk = false;
                    for (int x = text->geometry().left(); x < link->geometry().left(); ++x)
                        captionInk = captionInk || grey(picture.pixelColor(x, y));
                    for (int x = link->geometry().left(); x <= link->geometry().right(); ++x) {
                        const QColor c = picture.pixelColor(x, y);
                        linkInk = linkInk || c.blue() - c.red() > 60;
                        strayInk += grey(c);
                    }
                    captionRows += captionInk;
                    linkRows += linkInk;
                }
                QVERIFY2(linkRows > 4 && captionRows > 4 && strayInk == 0,
                         qPrintable(QStringLiteral("link %1 caption %2 stray %3").arg(linkRows).arg(captionRows).arg(strayInk)));
                centre = about.frameGeometry().center();
                Q_EMIT about.findChild<QLabel *>(QStringLiteral("Label3"))->linkActivated(AboutWindow::webAddress());
                if (i == 0)
                    about.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
                else
                    QTest::keyClick(&about, Qt::Key_Escape);
                QVERIFY(!about.isVisible());
            });
    });
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts[0], texts[1]);
    QVERIFY(texts[0].contains(QStringLiteral("支持直接连接贵司现有系统产品资料，数据无缝连接。")));
    QVERIFY((centre - QApplication::primaryScreen()->availableGeometry().center()).manhattanLength() < 40);
    QCOMPARE(shell.opened, (QStringList(2, QStringLiteral("iexplore.exe ") + AboutWindow::webAddress())));
}

namespace {

void addGoods(const TestDatabase &db)
{
    db.exec(QStringLiteral("insert into sp (药品编号, 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价) values "
                           "('YP3', '板蓝根颗粒', '国药', '10g*20袋', '白云山', '111', '袋', 15),"
                           "('YP1', 'Amoxicillin', '华润', '0.25g', 'Bayer-like', '222', '盒', 12.5),"
                           "('YP2', '维生素C', NULL, NULL, NULL, '333', NULL, 8),"
                           "(NULL, NULL, '只有供应商', NULL, NULL, '444', NULL, NULL),"
                           "('YP4', '板蓝根片', NULL, '板', NULL, NULL, '瓶', 3)"));
}

QStringList catalogueCodes(CatalogueWindow &window)
{
    QStringList codes;
    QAbstractItemModel *model = window.findChild<QTableView *>(QStringLiteral("spgrid"))->model();
    for (int r = 0; r < model->rowCount(); ++r)
        codes << model->index(r, 0).data().toString();
    return codes;
}

void setCell(CatalogueWindow &window, int row, int column, const QString &text)
{
    auto *grid = window.findChild<QTableView *>(QStringLiteral("spgrid"));
    grid->setCurrentIndex(grid->model()->index(row, column));
    grid->model()->setData(grid->model()->index(row, column), text, Qt::EditRole);
}

} // namespace

void TestWindows::catalogueSearchesAsTheOperatorTypes()
{
    Fixture f;
    addGoods(f.db);
    QStringList found, emptied, underscore, latin;
    f.run([&] {
        CatalogueWindow &window = f.windows->catalogue();
        f.inWindow(window, "N9", [&] {
            auto *locedit = window.findChild<QLineEdit *>(QStringLiteral("locedit"));
            typeText(locedit, QStringLiteral("板"));
            found = catalogueCodes(window);
            QTest::keyClick(locedit, Qt::Key_Backspace);
            emptied = catalogueCodes(window);
            typeText(locedit, QStringLiteral("_"));
            underscore = catalogueCodes(window);
            locedit->setText(QStringLiteral("amox"));
            latin = catalogueCodes(window);
        });
    });
    QCOMPARE(found, (QStringList{"YP3", "YP4"}));                 // in rowid order
    QCOMPARE(emptied, (QStringList{"YP3", "YP1", "YP2", "YP4"})); // the row with only a supplier has no searched text
    QCOMPARE(underscore, emptied);
    QCOMPARE(latin, QStringList{"YP1"});
}

void TestWindows::catalogueHoldsChangesUntilSavedOrClosed()
{
    Fixture f;
    addGoods(f.db);
    bool readOnlyAgain = false;
    QString typedOver;
    QStringList reopened;
    f.run([&] {
        CatalogueWindow &window = f.windows->catalogue();
        f.inWindow(window, "N9", [&] {
            window.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
            setCell(window, window.spqry().currentRow(), 0, QStringLiteral("YP9"));
            f.prompts.chooseNext(Prompts::Choice::Discard);
            window.findChild<QLineEdit *>(QStringLiteral("locedit"))->setText(QStringLiteral("板")); // 放弃 drops the new row
            QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from sp")).toInt(), 5);
            window.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
            setCell(window, window.spqry().currentRow(), 0, QStringLiteral("YP8"));
            setCell(window, window.spqry().currentRow(), 1, QStringLiteral("新药"));
            f.prompts.chooseNext(Prompts::Choice::Save);
            window.findChild<QPushButton *>(QStringLiteral("BitBtn5"))->click();
            QVERIFY(!window.isVisible());
        }); // closing, by 关闭 as by its close box, asks: 保存 writes it
        // Opened again, the grid takes no typing until 增加 or 修改: the selected code stays.
        f.inWindow(window, "N9", [&] {
            readOnlyAgain = window.gridReadOnly();
            reopened = catalogueCodes(window);
            auto *grid = window.findChild<QTableView *>(QStringLiteral("spgrid"));
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(0, 0));
            QTest::keyClicks(grid, QStringLiteral("30.00"));
            QTest::keyClick(grid, Qt::Key_Return);
            typedOver = grid->model()->index(0, 0).data().toString();
        });
    });
    QCOMPARE(f.column(QStringLiteral("select 药品全名 x from sp where 药品编号 = 'YP8'")), QStringLiteral("新药"));
    QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from sp where 药品编号 = 'YP9'")).toInt(), 0);
    QVERIFY(reopened.contains(QStringLiteral("YP8")));
    QVERIFY(readOnlyAgain);
    QCOMPARE(typedOver, reopened.value(0));
    QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from sp where 药品编号 = '30.00'")).toInt(), 0);
}

// After 增加 the new goods take typing, the goods already there do not: a code typed over
// one of them needs 修改.
void TestWindows::catalogueAddLeavesTheGoodsThereAsTheyAre()
{
    Fixture f;
    addGoods(f.db);
    QString typedOver;
    f.run([&] {
        CatalogueWindow &window = f.windows->catalogue();
        f.inWindow(window, "N9", [&] {
            auto *grid = window.findChild<QTableView *>(QStringLiteral("spgrid"));
            window.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();   // 增加: the grid has the focus
            QTest::keyClick(grid, 'Y');   // opens the cell's editor
            auto *editor = grid->viewport()->findChild<QLineEdit *>();
            QVERIFY(editor);
            QTest::keyClicks(editor, QStringLiteral("P7"));
            QTest::keyClick(editor, Qt::Key_Return);
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(0, 0));
            QTest::keyClicks(grid, QStringLiteral("30.00"));
            QTest::keyClick(grid, Qt::Key_Return);
            typedOver = grid->model()->index(0, 0).data().toString();
            f.prompts.chooseNext(Prompts::Choice::Save);
            window.findChild<QPushButton *>(QStringLiteral("BitBtn5"))->click();   // 关闭, 保存: what was typed is written
        });
    });
    QCOMPARE(typedOver, QStringLiteral("YP3"));
    QCOMPARE(f.column(QStringLiteral("select coalesce(药品编号, '∅') x from sp order by 编号")), QStringLiteral("YP3|YP1|YP2|∅|YP4|YP7"));
}

void TestWindows::catalogueAsksBeforeEscapeLeavesChanges_data()
{
    QTest::addColumn<QList<Prompts::Choice>>("choices");
    QTest::addColumn<QString>("price");       // of YP1 afterwards
    QTest::addColumn<bool>("closed");
    QTest::newRow("保存") << QList<Prompts::Choice>{Prompts::Choice::Save} << "16.8" << true;
    QTest::newRow("放弃") << QList<Prompts::Choice>{Prompts::Choice::Discard} << "12.5" << true;
    QTest::newRow("取消, then 放弃") << QList<Prompts::Choice>{Prompts::Choice::Cancel, Prompts::Choice::Discard} << "12.5" << true;
    QTest::newRow("取消") << QList<Prompts::Choice>{Prompts::Choice::Cancel} << "12.5" << false;
}

// Escape is pressed to get away: a price changed after 修改 is written only when the
// operator answers 保存; 取消 leaves the window open with the change still held.
void TestWindows::catalogueAsksBeforeEscapeLeavesChanges()
{
    QFETCH(QList<Prompts::Choice>, choices);
    QFETCH(QString, price);
    QFETCH(bool, closed);
    Fixture f;
    addGoods(f.db);
    bool visible = false;
    bool stillHeld = false;
    f.run([&] {
        CatalogueWindow &window = f.windows->catalogue();
        f.inWindow(window, "N9", [&] {
            auto *locedit = window.findChild<QLineEdit *>(QStringLiteral("locedit"));
            QTest::keyClick(locedit, Qt::Key_Escape);   // nothing changed: closed without a word
            QVERIFY(!window.isVisible());
        });
        f.inWindow(window, "N9", [&] {
            window.findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();
            const int yp1 = catalogueCodes(window).indexOf(QStringLiteral("YP1"));
            setCell(window, yp1, 7, QStringLiteral("16.80"));
            for (const Prompts::Choice choice : choices) {
                f.prompts.chooseNext(choice);
                QTest::keyClick(window.findChild<QTableView *>(QStringLiteral("spgrid")), Qt::Key_Escape);
            }
            visible = window.isVisible();
            stillHeld = window.spqry().isOpen() && window.spqry().hasHeldChanges();
            if (visible)
                window.spqry().close();   // the test's end: nothing written
        });
    });
    QCOMPARE(f.prompts.shown.size(), choices.size());
    QCOMPARE(f.prompts.shown.value(0).text,
             QStringLiteral("商品资料的修改还没有保存。\r保存：保存修改并关闭\r放弃：不保存，关闭商品资料\r取消：回到商品资料"));
    QCOMPARE(f.column(QStringLiteral("select 售价 x from sp where 药品编号 = 'YP1'")), price);
    QCOMPARE(!visible, closed);
    QCOMPARE(stillHeld, !closed);
}

void TestWindows::catalogueAsksBeforeASearchLeavesChanges_data()
{
    QTest::addColumn<Prompts::Choice>("choice");
    QTest::addColumn<QString>("stored");        // YP1's price in the file afterwards
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<QStringList>("listed");    // code/price of each row the grid shows
    QTest::newRow("保存") << Prompts::Choice::Save << "16.8" << "板" << QStringList{"YP3/15.00", "YP4/3.00"};
    QTest::newRow("放弃") << Prompts::Choice::Discard << "12.5" << "板" << QStringList{"YP3/15.00", "YP4/3.00"};
    QTest::newRow("取消") << Prompts::Choice::Cancel << "12.5" << ""
                        << QStringList{"YP3/15.00", "YP1/16.80", "YP2/8.00", "/", "YP4/3.00"};
}

// A price changed after 修改, then a search typed: the operator says what becomes of the
// change before the view is read anew. 取消 leaves the search box as it was and the change
// held, as if nothing had been typed.
void TestWindows::catalogueAsksBeforeASearchLeavesChanges()
{
    QFETCH(Prompts::Choice, choice);
    QFETCH(QString, stored);
    QFETCH(QString, searchText);
    QFETCH(QStringList, listed);
    Fixture f;
    addGoods(f.db);
    QString box;
    QStringList shown;
    bool held = false;
    f.run([&] {
        CatalogueWindow &window = f.windows->catalogue();
        f.inWindow(window, "N9", [&] {
            window.findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();
            setCell(window, catalogueCodes(window).indexOf(QStringLiteral("YP1")), 7, QStringLiteral("16.80"));
            auto *locedit = window.findChild<QLineEdit *>(QStringLiteral("locedit"));
            f.prompts.chooseNext(choice);
            typeText(locedit, QStringLiteral("板"));
            box = locedit->text();
            const QAbstractItemModel *grid = window.findChild<QTableView *>(QStringLiteral("spgrid"))->model();
            for (int r = 0; r < grid->rowCount(); ++r)
                shown << grid->index(r, 0).data().toString() + "/" + grid->index(r, 7).data().toString();
            held = window.spqry().hasHeldChanges();
            window.spqry().close();   // the test's end: nothing more written
        });
    });
    QCOMPARE(f.prompts.texts(), QStringList{"商品资料的修改还没有保存。\r保存：保存修改后查找\r放弃：不保存，查找\r取消：不查找，回到商品资料"});
    QCOMPARE(f.column(QStringLiteral("select 售价 x from sp where 药品编号 = 'YP1'")), stored);
    QCOMPARE(box, searchText);
    QCOMPARE(shown, listed);
    QCOMPARE(held, choice == Prompts::Choice::Cancel);
}

void TestWindows::heldChangesGoAsTheOperatorSays_data()
{
    QTest::addColumn<QString>("held");       // whether changes are held: yes, no, or the row being typed is refused
    QTest::addColumn<QList<Prompts::Choice>>("choice");
    QTest::addColumn<QString>("save");       // how a save ends: written, written later, refused, fails
    QTest::addColumn<bool>("goFails");
    QTest::addColumn<QString>("steps");
    using C = Prompts::Choice;
    QTest::newRow("nothing held") << "no" << QList<C>{} << "" << false << "go";
    QTest::newRow("保存") << "yes" << QList<C>{C::Save} << "written" << false << "save|go";
    QTest::newRow("保存, the server answers later") << "yes" << QList<C>{C::Save} << "written later" << false << "save|answer|go";
    QTest::newRow("保存, refused later (a conflict)") << "yes" << QList<C>{C::Save} << "refused later" << false << "save|answer|stay";
    QTest::newRow("保存 fails") << "yes" << QList<C>{C::Save} << "fails" << false << "save|stay|error";
    QTest::newRow("保存, then what follows fails") << "yes" << QList<C>{C::Save} << "written" << true << "save|go|error";
    QTest::newRow("放弃") << "yes" << QList<C>{C::Discard} << "" << false << "drop|go";
    QTest::newRow("取消") << "yes" << QList<C>{C::Cancel} << "" << false << "stay";
    QTest::newRow("the row being typed is refused") << "refused" << QList<C>{} << "" << false << "stay|error";
}

// Held changes are settled before the view goes: saved (now, or when the server answers)
// and then on, dropped and then on, or kept, the operator back where they were. Nothing
// goes on from a save that did not write them.
void TestWindows::heldChangesGoAsTheOperatorSays()
{
    QFETCH(QString, held);
    QFETCH(QList<Prompts::Choice>, choice);
    QFETCH(QString, save);
    QFETCH(bool, goFails);
    QFETCH(QString, steps);
    ScriptedPrompts prompts;
    for (Prompts::Choice c : choice)
        prompts.chooseNext(c);
    QStringList done;
    HeldChanges::Done answer;
    HeldChanges changes(
        [&] {
            if (held == QLatin1String("refused"))
                throw ProgramError(QStringLiteral("售价必须是数字"));
            return held == QLatin1String("yes");
        },
        [&](HeldChanges::Before, HeldChanges::Done finished) {
            done << "save";
            if (save == QLatin1String("fails"))
                throw ProgramError(QStringLiteral("数据库已锁定"));
            if (save.endsWith(QLatin1String("later")))
                answer = finished;
            else
                finished(true);
        },
        [&] { done << "drop"; });
    try {
        changes.settle(HeldChanges::Before::Searching, [&] {
            done << "go";
            if (goFails)
                throw ProgramError(QStringLiteral("查找失败"));
        }, [&] { done << "stay"; });
        if (answer) {
            done << "answer";
            answer(save.startsWith(QLatin1String("written")));
        }
    } catch (const ProgramError &) {
        done << "error";
    }
    QCOMPARE(done.join(QLatin1Char('|')), steps);
    QCOMPARE(prompts.shown.size(), choice.size());
}

void TestWindows::catalogueDeletions()
{
    Fixture f;
    addGoods(f.db);
    f.run([&] {
        CatalogueWindow &window = f.windows->catalogue();
        auto click = [&](const char *name) { window.findChild<QPushButton *>(QString::fromLatin1(name))->click(); };
        f.inWindow(window, "N9", [&] {
            window.findChild<QLineEdit *>(QStringLiteral("locedit"))->setText(QStringLiteral("YP1"));
            f.prompts.answerNext(true);
            click("BitBtn4"); // held
            QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from sp where 药品编号='YP1'")).toInt(), 1);
            f.prompts.answerNext(false);
            click("BitBtn11");
            f.prompts.chooseNext(Prompts::Choice::Save);
        }); // closing, 保存 writes the deletion
        QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from sp where 药品编号='YP1'")).toInt(), 0);
        f.inWindow(window, "N9", [&] {
            f.prompts.answerNext(true);
            click("BitBtn11");
            QCOMPARE(catalogueCodes(window), QStringList());
            f.prompts.answerNext(true);
            click("BitBtn4"); // an empty catalogue: the question, then the data layer's error
            click("BitBtn2"); // edit on an empty catalogue begins a new row
            QCOMPARE(window.spqry().recordCount(), 1);
        });
    });
    QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from sp")).toInt(), 0);
    QCOMPARE(f.prompts.texts(), (QStringList{"您是否真的要删除这笔商品记录吗?", "您是否真的要删除全部商品记录吗?",
                                          HeldChanges::question(HeldChanges::Before::Closing), "您是否真的要删除全部商品记录吗?",
                                          "您是否真的要删除这笔商品记录吗?", "数据集为空，不能执行此操作."}));
}

void TestWindows::catalogueEnterMovesAcrossTheRow()
{
    Fixture f;
    addGoods(f.db);
    QList<int> columns;
    f.run([&] {
        CatalogueWindow &window = f.windows->catalogue();
        f.inWindow(window, "N9", [&] {
            auto *grid = window.findChild<QTableView *>(QStringLiteral("spgrid"));
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(1, 7));
            QTest::keyClick(grid, Qt::Key_Return);
            columns << grid->currentIndex().column();
            QTest::keyClick(grid, Qt::Key_Return);
            columns << grid->currentIndex().column() << grid->currentIndex().row();
        });
    });
    QCOMPARE(columns, (QList<int>{8, 0, 1}));
}

void TestWindows::catalogueNewRowIsInViewWithTheCellCursor_data()
{
    QTest::addColumn<int>("goods");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("newRowAt");
    QTest::newRow("add, more than a screenful") << 40 << QStringList{"BitBtn1"} << 40;
    QTest::newRow("add, more than read at first") << 1000 << QStringList{"BitBtn1"} << 1000;
    QTest::newRow("edit after deleting every row") << 40 << QStringList{"BitBtn11", "BitBtn2"} << 0;
}

// The operator sees the new row, after every row of the view, and types straight into it.
void TestWindows::catalogueNewRowIsInViewWithTheCellCursor()
{
    QFETCH(int, goods);
    QFETCH(QStringList, buttons);
    QFETCH(int, newRowAt);
    Fixture f;
    f.db.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                             "insert into sp (药品编号, 药品全名) select 'C' || i, 'Goods ' || i from n").arg(goods));
    f.run([&] {
        CatalogueWindow &window = f.windows->catalogue();
        f.inWindow(window, "N9", [&] {
            QVERIFY(QTest::qWaitForWindowActive(&window));
            auto *grid = window.findChild<QTableView *>(QStringLiteral("spgrid"));
            grid->setFocus(); // the buttons are pressed with their keys: the grid keeps the focus
            f.prompts.answerNext(true); // yes, delete every row, when asked
            for (const QString &button : buttons)
                window.findChild<QPushButton *>(button)->click();
            QCOMPARE(window.spqry().state(), Query::State::Insert);
            QCOMPARE(window.spqry().currentRow(), newRowAt);
            QCOMPARE(grid->currentIndex().row(), newRowAt);
            QCOMPARE(grid->currentIndex().column(), 0);
            QTRY_VERIFY(grid->viewport()->rect().contains(grid->visualRect(grid->currentIndex())));
            for (const char key : {'N', 'E', 'W'})
                QTest::keyClick(QApplication::focusWidget(), key);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(window.spqry().text(QStringLiteral("药品编号")), QStringLiteral("NEW"));
            window.findChild<QPushButton *>(QStringLiteral("BitBtn3"))->click();
            QCOMPARE(grid->model()->rowCount(), newRowAt + 1);
        });
    });
    QCOMPARE(f.column(QStringLiteral("select count(*) x from sp where 药品编号 = 'NEW'")), QStringLiteral("1"));
}

// After a row is deleted the grid's cell cursor is on the row that is now current.
void TestWindows::gridsShowTheCurrentRowAfterADeletion()
{
    Fixture f;
    addGoods(f.db);
    f.db.exec(QStringLiteral("insert into wzdsp (条码) values ('a'), ('b'), ('c')"));
    QList<int> catalogue, notFound;
    f.run([&] {
        auto afterDeleting = [&](QDialog &window, const char *grid, const char *button, Query &query) {
            auto *view = window.findChild<QTableView *>(QString::fromLatin1(grid));
            view->setCurrentIndex(view->model()->index(1, 1));
            f.prompts.answerNext(true);
            window.findChild<QPushButton *>(QString::fromLatin1(button))->click();
            return QList<int>{view->currentIndex().row(), query.currentRow()};
        };
        f.inWindow(f.windows->catalogue(), "N9", [&] {
            catalogue = afterDeleting(f.windows->catalogue(), "spgrid", "BitBtn4", f.windows->catalogue().spqry());
            f.prompts.chooseNext(Prompts::Choice::Save);   // closing: the deletion is saved
        });
        f.inWindow(f.windows->notFound(), "N5",
                   [&] { notFound = afterDeleting(f.windows->notFound(), "DBGridEh1", "BitBtn2", f.windows->notFound().wzdqry()); });
    });
    QCOMPARE(catalogue, (QList<int>{1, 1}));
    QCOMPARE(notFound, (QList<int>{1, 1}));
}

void TestWindows::catalogueRefusesLettersInPriceAndKeepsTheChanges()
{
    Fixture f;
    addGoods(f.db);
    bool openAfterFailedClose = false;
    f.run([&] {
        CatalogueWindow &window = f.windows->catalogue();
        f.inWindow(window, "N9", [&] {
            window.findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();
            setCell(window, 0, 1, QStringLiteral("改名"));
            setCell(window, 0, 7, QStringLiteral("十二元"));
            window.findChild<QPushButton *>(QStringLiteral("BitBtn3"))->click();
            QVERIFY(window.spqry().hasHeldChanges());
            f.prompts.chooseNext(Prompts::Choice::Save);
            window.close();
            openAfterFailedClose = window.isVisible();
            setCell(window, 0, 7, QStringLiteral("12"));
            f.prompts.chooseNext(Prompts::Choice::Save);
        });
    });
    QVERIFY(openAfterFailedClose);
    QCOMPARE(f.prompts.shown[0].icon, Prompts::Icon::Error);
    QVERIFY(f.prompts.shown[0].text.contains(QStringLiteral("售价")));
    QCOMPARE(f.column(QStringLiteral("select 药品全名 || '/' || 售价 x from sp where 药品编号='YP3'")), QStringLiteral("改名/12.0"));
}

// A row not saved is asked about first, and 放弃 drops it; a cancelled dialog still reads
// the view anew; a file refused
// says why and writes nothing; the bar goes away however the import ends. Importing the
// same goods again asks whether to update them, No being the answer Enter gives.
void TestWindows::catalogueImportsGoodsFromAWorkbook()
{
    Fixture f;
    addGoods(f.db);
    ScriptedFileDialogs files;
    const QString fixtures = qEnvironmentVariable("BQ_FIXTURES") + QStringLiteral("/workbooks/");
    files.picks = QStringList{QString(), fixtures + "仅表头.xls", fixtures + "商品资料.xls", fixtures + "商品资料.xls"};
    QStringList afterCancel, afterImport;
    QList<bool> barShown;
    f.prompts.answerNext(false);   // the second import of the same goods: leave them
    f.run([&] {
        CatalogueWindow &window = f.windows->catalogue();
        f.inWindow(window, "N9", [&] {
            auto *pgb = window.findChild<QProgressBar *>(QStringLiteral("pgb"));
            auto click = [&](const char *name) { window.findChild<QPushButton *>(QString::fromLatin1(name))->click(); };
            window.findChild<QLineEdit *>(QStringLiteral("locedit"))->setText(QStringLiteral("YP"));
            click("BitBtn1");
            setCell(window, window.spqry().currentRow(), 0, QStringLiteral("YP9"));
            f.prompts.chooseNext(Prompts::Choice::Discard);
            click("BitBtn6");
            afterCancel = catalogueCodes(window);
            for (int i = 0; i < 3; ++i) {
                click("BitBtn6");
                barShown << pgb->isVisible();
            }
            window.findChild<QLineEdit *>(QStringLiteral("locedit"))->clear();
            afterImport = catalogueCodes(window);
        });
    });
    QCOMPARE(afterCancel, (QStringList{"YP3", "YP1", "YP2", "YP4"}));   // the search stays, the new row is gone
    QCOMPARE(barShown, (QList<bool>{false, false, false}));
    // the empty search lists the rows with a searched field: the supplier-only row is left out
    QCOMPARE(afterImport, (QStringList{"YP3", "YP1", "YP2", "YP4", "1001", "A'1", "a'1x"}));
    QCOMPARE(f.prompts.texts(),
             (QStringList{"商品资料的修改还没有保存。\r保存：保存修改后导入商品\r放弃：不保存，导入商品\r取消：不导入商品，回到商品资料",
                          "无效的数据文件,\r请检查EXCEL数据格式是否正确\r是否跟要求一致\r\r工作表“仅表头”只有列名，没有一行数据。",
                          "导入操作成功！\r新增 3 行，更新 0 行，未变 0 行，未导入 1 行。\r未导入的行：\r第 4 行：药品编号“1001”与第 2 行相同",
                          "文件中有 3 种商品的药品编号已在商品资料中。\r是否用文件中的资料（售价等）更新这些商品？\r\r"
                          "是：更新这些商品\r否：不动它们，只增加新商品",
                          "导入操作成功！\r新增 0 行，更新 0 行，未变 3 行，未导入 1 行。\r未导入的行：\r第 4 行：药品编号“1001”与第 2 行相同"}));
    QCOMPARE(f.prompts.shown[3].preselected, Prompts::Answer::No);
}

// A goods list saved by LibreOffice arrives whole, the bar moving forward while it is
// shown. A workbook that cannot be read gets the usual message with the reader's reason.
void TestWindows::catalogueImportsALibreOfficeGoodsList()
{
    Fixture f;
    ScriptedFileDialogs files;
    const QString fixtures = qEnvironmentVariable("BQ_FIXTURES") + QStringLiteral("/workbooks/");
    files.picks = QStringList{fixtures + "加密.xls", fixtures + "商品清单1000.xls"};
    QList<int> shownPositions;
    QList<int> barAfterImport;
    f.run([&] {
        CatalogueWindow &window = f.windows->catalogue();
        f.inWindow(window, "N9", [&] {
            auto *pgb = window.findChild<QProgressBar *>(QStringLiteral("pgb"));
            auto *import = window.findChild<QPushButton *>(QStringLiteral("BitBtn6"));
            import->click();
            const QMetaObject::Connection watch = QObject::connect(pgb, &QProgressBar::valueChanged, pgb, [&](int value) {
                if (pgb->isVisible())
                    shownPositions << value;
            });
            import->click();
            QObject::disconnect(watch);
            barAfterImport << pgb->isVisible() << pgb->value();
        });
    });
    QCOMPARE(f.prompts.shown.size(), 2);
    const ScriptedPrompts::Shown &failure = f.prompts.shown[0];
    QCOMPARE(failure.caption, QStringLiteral("错误提示"));
    QCOMPARE(failure.text, QStringLiteral("无效的数据文件,\r请检查EXCEL数据格式是否正确\r是否跟要求一致\r\r"
                                          "工作簿设有打开密码（已加密），无法读取。请在电子表格程序中取消密码后另存，再导入。"));
    QCOMPARE(failure.icon, Prompts::Icon::Error);
    QCOMPARE(f.prompts.shown[1].text, QStringLiteral("导入操作成功！\r新增 1000 行，更新 0 行，未变 0 行，未导入 0 行。"));
    QVERIFY(f.prompts.shown[1].details.isEmpty());
    QVERIFY(!shownPositions.isEmpty());
    QVERIFY(std::is_sorted(shownPositions.cbegin(), shownPositions.cend()));
    QCOMPARE(shownPositions.last(), 1000);
    QCOMPARE(barAfterImport, (QList<int>{false, 0}));
    QCOMPARE(f.column(QStringLiteral("select count(*) x from sp where 药品编号 like 'YP00%'")), QStringLiteral("1000"));
}

namespace {

// Imports `csv` as a goods list through the catalogue window, updating the goods it has.
void importPriceList(Fixture &f, const QByteArray &csv)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("调价单.csv");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(csv);
    file.close();
    ScriptedFileDialogs files;
    files.picks = QStringList{path};
    CatalogueWindow &window = f.windows->catalogue();
    f.inWindow(window, "N9", [&] { window.findChild<QPushButton *>(QStringLiteral("BitBtn6"))->click(); });
}

} // namespace

// The price-change day: a supplier's new prices are imported over the goods the catalogue
// holds, and the labels of exactly the goods whose price moved away from their last
// label go into the print list, ticked, with the copies of that label's run.
void TestWindows::priceListUpdatesGoodsAndFillsTheirLabels()
{
    Fixture f;
    addGoods(f.db);
    // Labels printed before: YP3 twice at 15, YP1 at 12.5, YP2 at 7 (its price moved since).
    f.db.exec("insert into lastlabel (药品编号, 售价, 份数, 调价) values ('YP3', 15, 2, 0), ('YP1', 12.5, 1, 0), ('YP2', 7, 1, 1)");
    f.prompts.answerNext(true);   // update the goods the catalogue has
    f.prompts.answerNext(true);   // and put the labels to change into the print list
    QStringList listed;
    f.run([&] {
        importPriceList(f, "药品编号,药品名称,售价\nYP3,板蓝根颗粒,￥16.00\nYP1,Amoxicillin,12.50\nYP6,新药,9.9\n");
        for (int r = 0; r < f.main().bqqry().recordCount(); ++r) {
            const QAbstractItemModel *grid = f.main().findChild<QTableView *>(QStringLiteral("bqgrid"))->model();
            listed << QStringList{grid->index(r, 2).data().toString(), grid->index(r, 9).data().toString(),
                                  grid->index(r, 10).data().toString(), grid->index(r, 0).data(Qt::CheckStateRole).toString()}
                          .join(QLatin1Char('/'));
        }
    });
    QCOMPARE(f.prompts.texts().value(1),
             "导入操作成功！\r新增 1 行，更新 1 行，未变 1 行，未导入 0 行。\r文件中没有这些列：供应商、规格、生产厂家、条形码、单位、份数。"
             "\r\r有 2 种商品的售价与最后打印的标签不同。现在把它们放入打印清单（调价标签）吗？");
    QCOMPARE(f.prompts.texts().value(2), "已把 2 种调价的商品放入打印清单并勾选，可以打印标签了。");
    // Newest first: YP3 at its new price twice, YP2 whose price moved before the import.
    QCOMPARE(listed, (QStringList{"YP3/16.00/2/2", "YP2/8.00/1/2"}));
}

// A price list with more refused rows than the message names, that changed prices: the
// question offering 调价标签 keeps every refused row under its details.
void TestWindows::priceChangeOfferKeepsTheRefusedRows()
{
    Fixture f;
    addGoods(f.db);
    f.db.exec("insert into lastlabel (药品编号, 售价, 份数) values ('YP3', 15, 1)");
    QByteArray csv = "药品编号,售价\nYP3,16\n";
    for (int row = 0; row < 12; ++row)
        csv += "YP" + QByteArray::number(100 + row) + ",abc\n";
    f.prompts.answerNext(true);    // update the goods the catalogue has
    f.prompts.answerNext(false);   // no 调价标签 now
    f.run([&] { importPriceList(f, csv); });
    QCOMPARE(f.prompts.shown.size(), 2);
    const ScriptedPrompts::Shown &offer = f.prompts.shown[1];
    QVERIFY2(offer.text.contains("……另有 2 行，见“详细信息”。"), qPrintable(offer.text));
    QVERIFY2(offer.text.endsWith("有 1 种商品的售价与最后打印的标签不同。现在把它们放入打印清单（调价标签）吗？"), qPrintable(offer.text));
    const QStringList details = offer.details.split(QLatin1Char('\n'));
    QCOMPARE(details.size(), 12);
    QVERIFY2(details.last().contains(QStringLiteral("第 14 行")), qPrintable(details.last()));
}

// A wrong price list undone by importing the old one: the labels 调价标签 put into the list
// for the wrong prices are unticked, and nothing is offered, since every shelf label shows
// its goods' price again.
void TestWindows::undoingAPriceListLeavesNoLabelToChange()
{
    Fixture f;
    addGoods(f.db);
    f.db.exec("insert into lastlabel (药品编号, 售价, 份数) values ('YP3', 15, 2), ('YP1', 12.5, 1)");
    QString ticked;
    f.run([&] {
        f.prompts.answerNext(true);   // update
        f.prompts.answerNext(true);   // 调价标签
        importPriceList(f, "药品编号,售价\nYP3,16\nYP1,13\n");
        f.prompts.answerNext(true);   // update: the old prices again
        importPriceList(f, "药品编号,售价\nYP3,15\nYP1,12.5\n");
        ticked = f.column(QStringLiteral("select 药品编号 || '/' || 份数 || '/' || 选择 x from bqdy order by 药品编号"));
    });
    // The update question, the offer and its answer, the update question again, and no offer.
    QCOMPARE(f.prompts.shown.size(), 5);
    QCOMPARE(f.prompts.texts().value(4), "导入操作成功！\r新增 0 行，更新 2 行，未变 0 行，未导入 0 行。\r"
                                         "文件中没有这些列：药品全名、供应商、规格、生产厂家、条形码、单位、份数。");
    QCOMPARE(ticked, QStringLiteral("YP1/1/0|YP3/2/0"));
}

void TestWindows::aGoodsDeletedAndAddedAgainPrintsItsNewPrice_data()
{
    QTest::addColumn<bool>("imported");
    QTest::newRow("typed in 商品资料") << false;
    QTest::newRow("imported") << true;
}

// YP1's label was printed at 12.5. Deleted in 商品资料, it comes back at 13.8, typed in anew
// or imported: its row in the print list shows 13.8, and 调价标签 ticks it at that price.
void TestWindows::aGoodsDeletedAndAddedAgainPrintsItsNewPrice()
{
    QFETCH(bool, imported);
    Fixture f;
    addGoods(f.db);
    f.db.exec("insert into lastlabel (药品编号, 售价, 份数) values ('YP1', 12.5, 2)");
    QStringList listed;
    f.run([&] {
        scan(f.main(), QStringLiteral("222"));
        f.db.exec("update bqdy set 选择 = 0");
        CatalogueWindow &window = f.windows->catalogue();
        f.inWindow(window, "N9", [&] {
            auto click = [&](const char *name) { window.findChild<QPushButton *>(QString::fromLatin1(name))->click(); };
            auto *grid = window.findChild<QTableView *>(QStringLiteral("spgrid"));
            grid->setCurrentIndex(grid->model()->index(catalogueCodes(window).indexOf(QStringLiteral("YP1")), 0));
            f.prompts.answerNext(true);
            click("BitBtn4");   // 删除
            if (!imported) {
                click("BitBtn1");   // 增加
                setCell(window, window.spqry().currentRow(), 0, QStringLiteral("YP1"));
                setCell(window, window.spqry().currentRow(), 7, QStringLiteral("13.80"));
            }
            click("BitBtn3");   // 保存
        });
        if (imported) {
            f.prompts.answerNext(false);   // the offer of 调价标签: taken from the menu below
            importPriceList(f, "药品编号,药品名称,售价\nYP1,Amoxicillin,13.80\n");
        }
        f.main().popupMenu()->findChild<QAction *>(QStringLiteral("priceChangeLabels"))->trigger();
        const QAbstractItemModel *grid = f.main().findChild<QTableView *>(QStringLiteral("bqgrid"))->model();
        for (int r = 0; r < grid->rowCount(); ++r)
            listed << QStringList{grid->index(r, 2).data().toString(), grid->index(r, 9).data().toString(),
                                  grid->index(r, 10).data().toString(), grid->index(r, 0).data(Qt::CheckStateRole).toString()}
                          .join(QLatin1Char('/'));
    });
    QCOMPARE(f.prompts.texts().last(), QStringLiteral("已把 1 种调价的商品放入打印清单并勾选，可以打印标签了。"));
    QCOMPARE(listed, QStringList{"YP1/13.80/2/2"});
}

// The detail boxes show the goods scanned last as 商品资料 left it: its new price.
void TestWindows::detailBoxesShowWhatTheCatalogueSaved()
{
    Fixture f;
    addGoods(f.db);
    QString price;
    f.run([&] {
        scan(f.main(), QStringLiteral("222"));
        CatalogueWindow &window = f.windows->catalogue();
        f.inWindow(window, "N9", [&] {
            window.findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();
            setCell(window, catalogueCodes(window).indexOf(QStringLiteral("YP1")), 7, QStringLiteral("13.80"));
            window.findChild<QPushButton *>(QStringLiteral("BitBtn3"))->click();   // 保存
        });
        price = f.main().findChild<QLineEdit *>(QStringLiteral("sj"))->text();
    });
    QCOMPARE(price, QStringLiteral("13.8"));
}

void TestWindows::messageBoxOffersTheDetails_data()
{
    QTest::addColumn<QString>("details");
    QTest::newRow("with details") << QStringLiteral("工作簿文件已损坏，无法读取。");
    QTest::newRow("without") << QString();
}

// The program's own message box, and its question: the text as given, with "\r" as line
// breaks, and the details, when there are any, under the details button.
void TestWindows::messageBoxOffersTheDetails()
{
    QFETCH(QString, details);
    QStringList seen;
    QTimer inspect;
    inspect.setInterval(0);
    QObject::connect(&inspect, &QTimer::timeout, &inspect, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        inspect.stop();
        seen << box->windowTitle() << box->text() << box->detailedText() << QString::number(box->icon());
        box->accept();
    });
    inspect.start();
    Prompts::current().message(QStringLiteral("错误提示"), QStringLiteral("无效的数据文件,\r请检查EXCEL数据格式是否正确"),
                               Prompts::Icon::Error, details);
    QCOMPARE(seen, (QStringList{"错误提示", "无效的数据文件,\n请检查EXCEL数据格式是否正确", details,
                                QString::number(QMessageBox::Critical)}));
    // A question keeps its details too.
    seen.clear();
    inspect.start();
    Prompts::current().question(QStringLiteral("操作提示"), QStringLiteral("导入操作成功！\r现在放入打印清单吗？"),
                                Prompts::Answer::Yes, details);
    QCOMPARE(seen, (QStringList{"操作提示", "导入操作成功！\n现在放入打印清单吗？", details, QString::number(QMessageBox::Question)}));
}

// Both exports copy what the search shows; WPS says when it is done, and WPS missing is
// an error like any other, while Excel missing has a message of its own.
void TestWindows::catalogueExportsTheSearchResult()
{
    Fixture f;
    addGoods(f.db);
    ScriptedSpreadsheets programs;
    QList<int> currentRows;
    f.run([&] {
        CatalogueWindow &window = f.windows->catalogue();
        f.inWindow(window, "N9", [&] {
            auto click = [&](const char *name) { window.findChild<QPushButton *>(QString::fromLatin1(name))->click(); };
            window.findChild<QLineEdit *>(QStringLiteral("locedit"))->setText(QStringLiteral("板蓝根"));
            click("BitBtn7");
            currentRows << window.findChild<QTableView *>(QStringLiteral("spgrid"))->currentIndex().row();
            click("BitBtn12");
            programs.wps.clear();
            click("BitBtn12");
        });
    });
    QCOMPARE(currentRows, QList<int>{1});
    QCOMPARE(programs.starts.size(), 2);
    for (const auto &start : programs.starts) {
        const QJsonObject cells = readXlsx(start.files.first())["sheets"].toArray().first().toObject()["cells"].toObject();
        QCOMPARE(cells["B1"].toObject()["value"].toString(), QStringLiteral("药品名称"));
        QCOMPARE(cells["A2"].toObject()["value"].toString() + "," + cells["A3"].toObject()["value"].toString(), QStringLiteral("YP3,YP4"));
        QVERIFY(!cells.contains("A4"));
    }
    QCOMPARE(programs.starts[0].program, QStringLiteral("/opt/office/soffice"));
    QCOMPARE(programs.starts[1].program, QStringLiteral("/opt/wps/et"));
    QCOMPARE(f.prompts.shown.size(), 2);
    QCOMPARE(f.prompts.shown[0].text, QStringLiteral("资料已导出到WPS！"));
    QCOMPARE(f.prompts.shown[0].icon, Prompts::Icon::None);
    QCOMPARE(f.prompts.shown[1].text, QStringLiteral("无法创建对象“et.application”：没有安装WPS表格."));
    QCOMPARE(f.prompts.shown[1].icon, Prompts::Icon::Error);
}

namespace {

// Goods C1, C2, ... with a name each; enough of them for a view many screens long.
void addManyGoods(const TestDatabase &db, int goods)
{
    db.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                           "insert into sp (药品编号, 药品全名, 售价) select 'C' || i, 'Goods ' || i, i from n").arg(goods));
}

bool lastRowInView(QTableView *grid)
{
    const int last = grid->model()->rowCount() - 1;
    return grid->currentIndex().row() == last && grid->viewport()->rect().contains(grid->visualRect(grid->currentIndex()).bottomLeft());
}

} // namespace

void TestWindows::catalogueGridHoldsItsWholeResult_data()
{
    QTest::addColumn<QString>("search");
    QTest::newRow("whole catalogue") << QString();
    QTest::newRow("search matching most") << "1";
    QTest::newRow("search matching many, most late") << "49";
}

// The grid's length is that of the whole result; Ctrl+End shows its last row at once,
// even pressed before the rows are all found; the rows are those of the plain statement.
void TestWindows::catalogueGridHoldsItsWholeResult()
{
    QFETCH(QString, search);
    Fixture f;
    addManyGoods(f.db, 5000);
    QStringList expected;
    {
        auto cnn = f.db.connect();
        Query plain(*cnn);
        plain.addSql(QStringLiteral("select * from sp"));
        if (!search.isEmpty()) {
            plain.addSql(QStringLiteral("where 药品编号 like :t or 药品全名 like :t or 生产厂家 like :t or 规格 like :t or 单位 like :t"));
            plain.addSql(QStringLiteral("ORDER BY 编号"));
            plain.setParameter(QStringLiteral("t"), QLatin1Char('%') + search + QLatin1Char('%'));
        }
        plain.open();
        for (plain.first(); !plain.eof(); plain.next())
            expected << plain.text(QStringLiteral("药品编号"));
    }
    QStringList shown;
    bool lastInView = false;
    f.run([&] {
        CatalogueWindow &window = f.windows->catalogue();
        f.inWindow(window, "N9", [&] {
            auto *grid = window.findChild<QTableView *>(QStringLiteral("spgrid"));
            if (!search.isEmpty())
                window.findChild<QLineEdit *>(QStringLiteral("locedit"))->setText(search);
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            lastInView = lastRowInView(grid);
            shown = catalogueCodes(window);
        });
    });
    QVERIFY(lastInView);
    QCOMPARE(shown.size(), expected.size());
    QCOMPARE(shown, expected);
}

// On a view of thousands of rows: an edit held on the last row outlives scrolling to the
// top and back and is written by 保存; a far row deleted goes at the commit; a new row
// goes after every row of the view, in sight and current.
void TestWindows::catalogueChangesOnFarRowsOfALongView()
{
    Fixture f;
    addManyGoods(f.db, 5000);
    QString editedShown;
    int newRowAt = -1;
    bool newRowInView = false;
    f.run([&] {
        CatalogueWindow &window = f.windows->catalogue();
        auto click = [&](const char *name) { window.findChild<QPushButton *>(QString::fromLatin1(name))->click(); };
        f.inWindow(window, "N9", [&] {
            auto *grid = window.findChild<QTableView *>(QStringLiteral("spgrid"));
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            click("BitBtn2");
            setCell(window, grid->currentIndex().row(), 1, QStringLiteral("改过的名称"));
            QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
            for (int row = 0; row < grid->model()->rowCount(); row += 100)   // every part of the view looked at
                grid->scrollTo(grid->model()->index(row, 0));
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            editedShown = grid->model()->index(grid->currentIndex().row(), 1).data().toString();
            grid->setCurrentIndex(grid->model()->index(2500, 0));
            f.prompts.answerNext(true);
            click("BitBtn4");
            click("BitBtn3");
        });
        f.inWindow(window, "N9", [&] {
            auto *grid = window.findChild<QTableView *>(QStringLiteral("spgrid"));
            grid->setFocus();
            click("BitBtn1");
            newRowAt = grid->currentIndex().row();
            QTRY_VERIFY(lastRowInView(grid));
            newRowInView = true;
            click("BitBtn3");
        });
    });
    QCOMPARE(editedShown, QStringLiteral("改过的名称"));
    QCOMPARE(f.column(QStringLiteral("select 药品全名 x from sp where 药品编号 = 'C5000'")), QStringLiteral("改过的名称"));
    QCOMPARE(f.column(QStringLiteral("select count(*) x from sp where 药品编号 = 'C2501'")), QStringLiteral("0"));
    QCOMPARE(newRowAt, 4999);
    QVERIFY(newRowInView);
    QCOMPARE(f.column(QStringLiteral("select count(*) x from sp")), QStringLiteral("4999"));   // the new row, untouched, is not stored
}

// Rows are read from the file as they come into sight; when that fails the operator is
// told once, and the program goes on.
void TestWindows::catalogueRowsTheFileCannotGiveAreReported()
{
    Fixture f;
    addManyGoods(f.db, 5000);
    QStringList reported;
    f.run([&] {
        CatalogueWindow &window = f.windows->catalogue();
        f.inWindow(window, "N9", [&] {
            auto *grid = window.findChild<QTableView *>(QStringLiteral("spgrid"));
            QTRY_VERIFY(!window.spqry().canReadMore());
            f.db.exec(QStringLiteral("drop table sp"));
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            QTRY_VERIFY(!f.prompts.shown.isEmpty());
            QCoreApplication::processEvents();   // a report of a second paint would be queued by now
            reported = f.prompts.texts();
            QVERIFY(grid->model()->index(4999, 0).data().toString().isEmpty());
        });
    });
    QCOMPARE(reported.size(), 1);
    QVERIFY2(reported.first().contains(QStringLiteral("sp")), qPrintable(reported.first()));
}

QTEST_MAIN(TestWindows)
#include "test_windows.moc"
