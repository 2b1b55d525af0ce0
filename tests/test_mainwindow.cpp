// The main window driven by the keyboard and mouse as the operator does: scanning,
// searching and picking, the tick title, the copies editor and the footer.
#include "mainwindow.h"
#include "aboutwindow.h"
#include "cataloguelocation.h"
#include "picklist.h"
#include "gridfooter.h"
#include "loginwindow.h"
#include "modal.h"
#include "query.h"
#include "scriptedfiledialogs.h"
#include "scriptedprompts.h"
#include "scriptedspreadsheets.h"
#include "testdatabase.h"
#include "windowset.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>

namespace {

class MainWindowFixture {
public:
    TestDatabase db;
    ScriptedPrompts prompts;
    std::unique_ptr<WindowSet> windows;

    // `catalogueServer`: where the station's file says its catalogue lives, if not in the file.
    explicit MainWindowFixture(const QString &catalogueServer = {})
    {
        db.exec(QStringLiteral(
            "insert into sp (药品编号, 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价) values "
            "('YP3', '阿莫西林胶囊', '国药', '0.25g*24粒', '华北制药', '6901234567892', '盒', 12.5),"
            "('YP1', '板蓝根颗粒', '九州通', '10g*20袋', '白云山', '6907654321098', '袋', 15),"
            "('YP2', '阿奇霉素片', '华润', '0.25g*6片', '石药', '6905555555553', '盒', 22)"));
        if (!catalogueServer.isEmpty())
            CatalogueLocation::write(db.connect()->database(), catalogueServer);
        windows = std::make_unique<WindowSet>(db.folder());
    }
    MainWindow &main() const { return windows->main(); }
    template <typename T = QWidget> T *w(const char *name) const
    {
        T *widget = main().findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    // Logs in and runs `body` with the main window open.
    void run(const std::function<void()> &body)
    {
        windows->login().show();
        const bool shown = whileModal(main(), [&] { windows->login().findChild<QPushButton *>(QStringLiteral("dlbtn"))->click(); },
                                      [&] {
                                          QVERIFY(QTest::qWaitForWindowActive(&main()));
                                          body();
                                      });
        QVERIFY(shown);
    }
    void type(const char *box, const QString &text, bool enter = true)
    {
        QWidget *target = w(box);
        target->setFocus();
        typeText(target, text);
        if (enter)
            QTest::keyClick(target, Qt::Key_Return);
    }
    QString rows() const
    {
        auto connection = db.connect();
        Query q(*connection);
        q.setSql(QStringLiteral("select 药品编号, 份数, 选择, 供应商 from bqdy order by id"));
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << QStringList{q.text("药品编号"), q.text("份数"), q.text("选择"), q.text("供应商")}.join(QLatin1Char(','));
        return out.join(QLatin1Char('|'));
    }
    QString focus() const { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }
    // The window manager's part when a window over the main window closes (the offscreen
    // platform has none).
    void activateMain() const
    {
        main().activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == &main());
    }
    QAbstractItemModel *grid() const { return w<QTableView>("bqgrid")->model(); }
    QString footer(int column) const { return main().footer()->text(column); }
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { prepareApplication(); }
    void scanningFillsTheListAndKeepsTheFocus();
    void aFailedScanIsToldInTheStatusBarAndTheNextStandsAlone();
    void detailBoxesShowTheStartOfLongTexts();
    void pickListShowsWholeNames();
    void menusOpenUnderTheirButtons();
    void pickListFollowsTheSearchBox();
    void aScanGoesIntoTheScanBoxWhereverTheFocusIs();
    void aBoxKeepsAScanUntilItCloses();
    void theOperatorIsBackInTheScanBoxAfterAWindowOrARun();
    void theCatalogueIsReadAheadAfterAWindowOverTheList();
    void enterInTheSearchBoxAddsTheFirstMatch();
    void tickTitleTogglesEveryRow();
    void gridShowsRowNumbersColoursAndTotals();
    void copiesFromTheDropDownAreStoredOnLeavingTheColumn();
    void copiesTypedOverACellReplaceIt();
    void theHighlightedRowIsTheListsCurrentRow();
    void lettersInCopiesAreReportedAndTheRowShowsTheFile();
    void errorOfAClickInTheGridIsReportedAndTheWindowStays();
    void aBlankRowIsNeverStored();
    void aBlankRowIsNotCountedNorExported();
    void deleteEntriesAskFirst();
    void printListImportFromTheMenu();
    void printListExportFromTheMenu();
    void aCatalogueServerAwayIsNamedAndTheListStaysAtHand();
};

void TestMainWindow::scanningFillsTheListAndKeepsTheFocus()
{
    MainWindowFixture f;
    f.run([&] {
        f.type("lcp", QStringLiteral("6901234567892"));
        f.type("lcp", QStringLiteral("6901234567892"));
        f.type("lcp", QStringLiteral("nothing-like-it"));
        f.type("lcp", QString()); // Enter in an empty box changes nothing
        QCOMPARE(f.focus(), QStringLiteral("lcp"));
        QCOMPARE(f.w<QLineEdit>("lcp")->text(), QString());
        QCOMPARE(f.w<QLineEdit>("cp")->text(), QStringLiteral("阿莫西林胶囊"));
        QCOMPARE(f.w<QLineEdit>("sj")->text(), QStringLiteral("12.5"));
        QCOMPARE(f.grid()->rowCount(), 1);
        QCOMPARE(f.grid()->index(0, 10).data().toString(), QStringLiteral("2"));
    });
    QCOMPARE(f.rows(), QStringLiteral("YP3,2,1,国药"));
    QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from wzdsp")).toInt(), 1);
    QVERIFY(f.prompts.shown.isEmpty());
}

// Not found or failing with an error, a scan ends alike: the reason in the status bar, with
// the code when it went nowhere, no box in the scanner's way, the scan box empty with the
// focus; the next scan is its own, and the reason stays through it.
void TestMainWindow::aFailedScanIsToldInTheStatusBarAndTheNextStandsAlone()
{
    MainWindowFixture f;
    f.run([&] {
        auto *status = f.w<QStatusBar>("StatusBar1");
        f.type("lcp", QStringLiteral("6909999999999"));
        QCOMPARE(status->currentMessage(), QStringLiteral("未找到商品“6909999999999”，已记入未找到的商品。"));
        QCOMPARE(f.w<QLineEdit>("lcp")->text(), QString());
        QCOMPARE(f.focus(), QStringLiteral("lcp"));

        f.db.exec(QStringLiteral("alter table sp rename column 条形码 to 条形码_away"));
        f.type("lcp", QStringLiteral("6901234567892"));
        QVERIFY2(status->currentMessage().startsWith(QStringLiteral("“6901234567892”没有加入打印清单，请再扫一次："))
                     && status->currentMessage().contains(QStringLiteral("条形码")),
                 qPrintable(status->currentMessage()));
        QCOMPARE(f.w<QLineEdit>("lcp")->text(), QString());
        QCOMPARE(f.focus(), QStringLiteral("lcp"));

        f.db.exec(QStringLiteral("alter table sp rename column 条形码_away to 条形码"));
        const QString reason = status->currentMessage();
        f.type("lcp", QStringLiteral("6901234567892"));
        QCOMPARE(status->currentMessage(), reason);   // a scan that finds its goods leaves it
    });
    QVERIFY(f.prompts.shown.isEmpty());
    QCOMPARE(f.rows(), QStringLiteral("YP3,1,1,国药"));
    QCOMPARE(f.db.scalar(QStringLiteral("select group_concat(条码) from wzdsp")).toString(), QStringLiteral("6909999999999"));
}

void TestMainWindow::detailBoxesShowTheStartOfLongTexts()
{
    MainWindowFixture f;
    const QString name = QStringLiteral("复方氨酚烷胺片（感冒灵）成人型加强配方每盒二十四片装");
    f.db.exec(QStringLiteral("update sp set 药品全名 = '%1' where 药品编号 = 'YP1'").arg(name));
    f.run([&] {
        f.type("lcp", QStringLiteral("6907654321098"));
        auto *cp = f.w<QLineEdit>("cp");
        QCOMPARE(cp->text(), name);
        QVERIFY(cp->fontMetrics().horizontalAdvance(name) > cp->width());   // too long to show whole
        QCOMPARE(cp->cursorPosition(), 0);   // the box shows from the start
    });
}

// The names take the panel's spare width, the codes are read whole, and each row's tooltip
// is the whole row, so that goods whose names begin alike can be told apart.
void TestMainWindow::pickListShowsWholeNames()
{
    MainWindowFixture f;
    f.run([&] {
        f.type("sm", QStringLiteral("阿"), false);
        auto *lgrid = f.w<QTableView>("lgrid");
        int others = 0;
        for (int c = 0; c < lgrid->model()->columnCount(); ++c)
            if (c != 1)
                others += lgrid->columnWidth(c);
        QVERIFY2(lgrid->columnWidth(1) > 89, qPrintable(QString::number(lgrid->columnWidth(1))));
        // A shop's codes show whole too: goods of one name differ by their code.
        const int code = lgrid->fontMetrics().horizontalAdvance(QStringLiteral("YP0000123")) + 8;   // the cell's margins
        QVERIFY2(lgrid->columnWidth(0) >= code, qPrintable(QStringLiteral("%1 < %2").arg(lgrid->columnWidth(0)).arg(code)));
        QCOMPARE(lgrid->columnWidth(1) + others, lgrid->viewport()->width());
        QCOMPARE(f.w("skcp")->width(), qMax(646, f.main().width() - 335 - 8));   // to the window's right edge
        const QString tip = lgrid->model()->index(0, 1).data(Qt::ToolTipRole).toString();
        QCOMPARE(tip, QStringLiteral("药品编号：YP2\n药品全名：阿奇霉素片\n规格：0.25g*6片\n供应商：华润\n生产厂家：石药\n"
                                     "条形码：6905555555553\n单位：盒\n售价：22"));
    });
}

void TestMainWindow::menusOpenUnderTheirButtons()
{
    MainWindowFixture f;
    f.run([&] {
        QCursor::setPos(f.main().mapToGlobal(QPoint(300, 400)));   // the pointer far from the buttons
        for (const auto &[button, menu] : {std::pair{"dybtn", f.main().templateMenu()}, std::pair{"sjbtn", f.main().designMenu()}}) {
            auto *pressed = f.w<QPushButton>(button);
            QTest::mouseClick(pressed, Qt::LeftButton);
            QTRY_VERIFY(menu->isVisible());
            QCOMPARE(f.focus(), QStringLiteral("lcp"));   // a click leaves the focus where it was
            // Under the button, from its left edge unless the screen ends before the menu.
            const QPoint under = pressed->mapToGlobal(QPoint(0, pressed->height()));
            QCOMPARE(menu->pos().y(), under.y());
            QCOMPARE(menu->pos().x(), qMin(under.x(), menu->screen()->geometry().right() + 1 - menu->width()));
            menu->close();
        }
    });
}

void TestMainWindow::pickListFollowsTheSearchBox()
{
    MainWindowFixture f;
    f.run([&] {
        auto *panel = f.w("skcp");
        auto *lgrid = f.w<QTableView>("lgrid");
        f.type("sm", QStringLiteral("阿"), false);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->pos(), QPoint(335, 32));
        QCOMPARE(lgrid->model()->rowCount(), 2);
        QCOMPARE(lgrid->model()->index(0, 0).data().toString(), QStringLiteral("YP2")); // in code order
        QCOMPARE(f.focus(), QStringLiteral("sm"));

        QTest::keyClick(f.w("sm"), Qt::Key_Backspace);
        QVERIFY(!panel->isVisible());
        QCOMPARE(lgrid->model()->rowCount(), 0);   // a hidden list holds no snapshot
        QTest::keyClick(f.w("sm"), Qt::Key_Down); // hidden: nothing
        QCOMPARE(f.focus(), QStringLiteral("sm"));

        // Escape closes the list, from the box or from the list, and leaves the text and the
        // operator in the box.
        for (const char *from : {"sm", "lgrid"}) {
            f.w("sm")->setFocus();
            typeText(f.w("sm"), QStringLiteral("0.25"));
            QVERIFY(panel->isVisible());
            f.w(from)->setFocus();
            QTest::keyClick(f.w(from), Qt::Key_Escape);
            QVERIFY2(!panel->isVisible(), from);
            QCOMPARE(f.w<QLineEdit>("sm")->text(), QStringLiteral("0.25"));
            QCOMPARE(f.focus(), QStringLiteral("sm"));
            f.w<QLineEdit>("sm")->clear();
        }

        typeText(f.w("sm"), QStringLiteral("0.25g"));
        f.type("lcp", QStringLiteral("6907654321098")); // a scan leaves the pick list shown
        QVERIFY(panel->isVisible());

        f.w("sm")->setFocus();
        QTest::keyClick(f.w("sm"), Qt::Key_Down);
        QCOMPARE(f.focus(), QStringLiteral("lgrid"));
        QTest::keyClick(lgrid, Qt::Key_Down);
        QTest::keyClick(lgrid, Qt::Key_Return); // picks the highlighted row: YP3
        QVERIFY(!panel->isVisible());
        QCOMPARE(f.w<QLineEdit>("sm")->text(), QString());
        QCOMPARE(f.focus(), QStringLiteral("lcp"));   // for the next scan

        f.type("sm", QStringLiteral("板蓝根"), false);
        const QRect cell = lgrid->visualRect(lgrid->model()->index(0, 1));
        QTest::mouseClick(lgrid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(lgrid->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(!panel->isVisible());

        f.type("sm", QStringLiteral("无此药"), false);
        QCOMPARE(lgrid->model()->rowCount(), 0);
        QTest::keyClick(f.w("sm"), Qt::Key_Down);
        QTest::keyClick(lgrid, Qt::Key_Return); // an empty pick list adds and records nothing
        QVERIFY(!panel->isVisible());
    });
    QCOMPARE(f.rows(), QStringLiteral("YP1,2,1,九州通|YP3,1,1,国药"));
    QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from wzdsp")).toInt(), 0);
}

// A scanner's code goes into 条码扫描 from wherever the focus is; what the operator was typing
// elsewhere stays as it was.
void TestMainWindow::aScanGoesIntoTheScanBoxWhereverTheFocusIs()
{
    MainWindowFixture f;
    f.run([&] {
        f.type("sm", QStringLiteral("阿"), false);
        f.main().scanArrived(QStringLiteral("6907654321098"));
        QCOMPARE(f.rows(), QStringLiteral("YP1,1,1,九州通"));
        QCOMPARE(f.w<QLineEdit>("sm")->text(), QStringLiteral("阿"));
        QVERIFY(f.w("skcp")->isVisible());
        QCOMPARE(f.focus(), QStringLiteral("lcp"));
        QCOMPARE(f.w<QLineEdit>("lcp")->text(), QString());

        f.w("dybtn")->setFocus();
        f.main().scanArrived(QStringLiteral("NOPE"));
        QVERIFY(!f.main().templateMenu()->isVisible());
        QCOMPARE(f.focus(), QStringLiteral("lcp"));
        QCOMPARE(f.w<QStatusBar>("StatusBar1")->currentMessage(), notFoundReason(QStringLiteral("NOPE")));
    });
    QCOMPARE(f.db.scalar(QStringLiteral("select 条码 from wzdsp")).toString(), QStringLiteral("NOPE"));
}

// Scans made while a window or box is open over the main window wait, in their order, until
// the last one over it has closed.
void TestMainWindow::aBoxKeepsAScanUntilItCloses()
{
    MainWindowFixture f;
    f.run([&] {
        QDialog &about = f.windows->about();
        const bool shown = whileModal(about, [&] { f.main().popupMenu()->findChild<QAction *>(QStringLiteral("N7"))->trigger(); }, [&] {
            f.main().scanArrived(QStringLiteral("6901234567892"));
            QDialog box(&about);
            QVERIFY(whileModal(box, [&] { box.exec(); }, [&] { f.main().scanArrived(QStringLiteral("YP1")); }));
            QTest::qWait(50);
            QCOMPARE(f.rows(), QString());
        });
        QVERIFY(shown);
        QTRY_COMPARE(f.rows(), QStringLiteral("YP3,1,1,国药|YP1,1,1,九州通"));
        f.activateMain();
        QCOMPARE(f.focus(), QStringLiteral("lcp"));
    });
}

// After a window over the main window closes, and after a print run, the operator is in
// 条码扫描 again, wherever the focus was before.
void TestMainWindow::theOperatorIsBackInTheScanBoxAfterAWindowOrARun()
{
    MainWindowFixture f;
    f.run([&] {
        f.w("bqgrid")->setFocus();
        QDialog &about = f.windows->about();
        QVERIFY(whileModal(about, [&] { f.main().popupMenu()->findChild<QAction *>(QStringLiteral("N7"))->trigger(); }, [] {}));
        f.activateMain();
        QCOMPARE(f.focus(), QStringLiteral("lcp"));

        f.w("sm")->setFocus();
        f.main().templateMenu()->findChild<QAction *>(QStringLiteral("MenuItem1"))->trigger();   // nothing ticked
        QCOMPARE(f.prompts.texts().size(), 1);
        QCOMPARE(f.focus(), QStringLiteral("lcp"));
    });
}

// A window over the list (商品资料 above all) may change the catalogue: the pick list reads its
// order anew while the operator does nothing, not on the next key typed into 查询.
void TestMainWindow::theCatalogueIsReadAheadAfterAWindowOverTheList()
{
    MainWindowFixture f;
    f.run([&] {
        auto *pickList = qobject_cast<PickList *>(f.w<QTableView>("lgrid")->model());
        QVERIFY(pickList);
        QTRY_VERIFY(!pickList->isReadingAhead());
        QVERIFY(whileModal(f.windows->about(), [&] { f.main().popupMenu()->findChild<QAction *>(QStringLiteral("N7"))->trigger(); }, [] {}));
        QVERIFY(pickList->isReadingAhead());
        QTRY_VERIFY(!pickList->isReadingAhead());
    });
}

void TestMainWindow::enterInTheSearchBoxAddsTheFirstMatch()
{
    MainWindowFixture f;
    f.run([&] {
        f.type("sm", QStringLiteral("板蓝根"));
        QVERIFY(!f.w("skcp")->isVisible());
        QCOMPARE(f.focus(), QStringLiteral("sm"));
        f.type("sm", QStringLiteral("无此药"));
        f.type("sm", QString());
    });
    QCOMPARE(f.rows(), QStringLiteral("YP1,1,1,九州通"));
    QCOMPARE(f.db.scalar(QStringLiteral("select 条码 from wzdsp")).toString(), QStringLiteral("无此药"));
}

// The title says what its click does, and follows the ticks however they changed: after a
// print run unticked every row it offers to tick them again, and a scan that ticks the last
// unticked row makes it offer to untick them all.
void TestMainWindow::tickTitleTogglesEveryRow()
{
    MainWindowFixture f;
    f.db.exec(QStringLiteral("insert into bqdy (选择, 药品编号, 份数) values (0, 'A', 1), (1, 'B', 1)"));
    QStringList titles;
    QStringList ticks;
    f.run([&] {
        auto *header = f.w<QTableView>("bqgrid")->horizontalHeader();
        const auto seen = [&] {
            titles << f.grid()->headerData(0, Qt::Horizontal).toString();
            ticks << f.rows();
        };
        auto click = [&] {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(0) + 10, 5));
            seen();
        };
        QCOMPARE(f.grid()->headerData(0, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 0));
        seen();
        click();
        f.main().printList().clearSelection(); // as the end of a print run does
        f.main().printList().reloadPrintList();
        seen();
        click();
        click();
        f.db.exec(QStringLiteral("update bqdy set 选择 = 1 where 药品编号 = 'B'"));
        f.main().printList().reloadPrintList();
        seen();
        f.db.exec(QStringLiteral("insert into sp (药品编号) values ('A')"));
        f.type("lcp", QStringLiteral("A"));
        seen();
    });
    QCOMPARE(titles, (QStringList{"全选", "反选", "全选", "反选", "全选", "全选", "反选"}));
    QCOMPARE(ticks, (QStringList{"A,1,0,|B,1,1,", "A,1,1,|B,1,1,", "A,1,0,|B,1,0,", "A,1,1,|B,1,1,", "A,1,0,|B,1,0,",
                                 "A,1,0,|B,1,1,", "A,2,1,|B,1,1,"}));
}

void TestMainWindow::gridShowsRowNumbersColoursAndTotals()
{
    MainWindowFixture f;
    f.db.exec(QStringLiteral("insert into bqdy (选择, 药品编号, 份数, 售价) values (1, 'A', 2, 12), (0, 'B', NULL, NULL),"
                             " (0, 'C', 5, 7.7)"));
    f.run([&] {
        QAbstractItemModel *grid = f.grid();
        QCOMPARE(grid->index(0, 2).data().toString(), QStringLiteral("C")); // newest on top
        // Prices with two decimals, as the labels print them.
        QCOMPARE((QStringList{grid->index(0, 9).data().toString(), grid->index(1, 9).data().toString(),
                              grid->index(2, 9).data().toString()}),
                 (QStringList{"7.70", "", "12.00"}));
        QCOMPARE(grid->index(0, 1).data().toString(), QStringLiteral("1"));
        QCOMPARE(grid->index(2, 1).data().toString(), QStringLiteral("3"));
        QVERIFY(!grid->index(0, 3).data(Qt::BackgroundRole).isValid());
        QCOMPARE(grid->index(1, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(192, 220, 192));
        QCOMPARE(grid->index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE((QStringList{f.footer(0), f.footer(1), f.footer(9), f.footer(10)}), (QStringList{"品种", "3", "总份数", "7"}));
        f.type("lcp", QStringLiteral("6905555555553"));
        QCOMPARE(f.footer(1), QStringLiteral("4"));
        QCOMPARE(f.footer(10), QStringLiteral("8"));
        QCOMPARE(grid->index(0, 1).data().toString(), QStringLiteral("1"));
        QCOMPARE(grid->index(0, 2).data().toString(), QStringLiteral("YP2"));
    });
}

void TestMainWindow::copiesFromTheDropDownAreStoredOnLeavingTheColumn()
{
    MainWindowFixture f;
    f.db.exec(QStringLiteral("insert into bqdy (选择, 药品编号, 份数, 供应商) values (1, 'A', 1, '国药')"));
    f.run([&] {
        auto *grid = f.w<QTableView>("bqgrid");
        grid->setFocus();
        grid->setCurrentIndex(f.grid()->index(0, 10));
        grid->edit(f.grid()->index(0, 10));
        auto *editor = grid->findChild<QComboBox *>(QStringLiteral("copiesEditor"));
        QVERIFY(editor);
        QCOMPARE(editor->count(), 19);
        QCOMPARE(editor->itemText(10), QStringLiteral("20"));
        editor->setCurrentIndex(10);
        Q_EMIT editor->activated(10);
        QTest::keyClick(grid, Qt::Key_Left); // leaves the column
        QCOMPARE(f.rows(), QStringLiteral("A,20,1,国药"));

        grid->setCurrentIndex(f.grid()->index(0, 4));
        grid->edit(f.grid()->index(0, 4));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        typeText(QApplication::focusWidget(), QStringLiteral("华润"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(f.rows(), QStringLiteral("A,20,1,华润"));
        QCOMPARE(f.footer(10), QStringLiteral("20"));
    });
    QVERIFY(f.prompts.shown.isEmpty());
}

namespace {

// Keys go where the application sends them: the first opens the cell's editor, the rest
// reach the editor.
void typeKeys(const QString &keys)
{
    for (const QChar key : keys)
        QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
}

} // namespace

void TestMainWindow::copiesTypedOverACellReplaceIt()
{
    MainWindowFixture f;
    f.db.exec(QStringLiteral("insert into bqdy (选择, 药品编号, 份数) values (1, 'A', 1), (1, 'B', 1)"));
    f.run([&] {
        auto *grid = f.w<QTableView>("bqgrid");
        grid->setFocus();
        grid->setCurrentIndex(f.grid()->index(0, 10)); // B, on top
        typeKeys(QStringLiteral("37"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(grid, Qt::Key_Down); // to A, which stores B
        QTest::keyClick(grid, Qt::Key_F2);
        auto *editor = qobject_cast<QComboBox *>(grid->indexWidget(grid->currentIndex()));
        QVERIFY(editor);
        QCOMPARE(editor->lineEdit()->selectedText(), QStringLiteral("1"));
        typeKeys(QStringLiteral("5"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(grid, Qt::Key_Left); // leaving the column stores A
    });
    QCOMPARE(f.rows(), QStringLiteral("A,5,1,|B,37,1,"));
}

// A click on another row's tick box moves the highlight there with the list's current row,
// so that 删除当前行 deletes the row the operator sees highlighted.
void TestMainWindow::theHighlightedRowIsTheListsCurrentRow()
{
    MainWindowFixture f;
    f.db.exec(QStringLiteral("insert into bqdy (选择, 药品编号, 份数) values (1, 'A', 1), (1, 'B', 1)"));
    QList<int> highlighted, current;
    f.run([&] {
        auto *grid = f.w<QTableView>("bqgrid");
        grid->setFocus();
        grid->setCurrentIndex(f.grid()->index(0, 3)); // B
        const QRect tick = grid->visualRect(f.grid()->index(1, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(tick.left() + 10, tick.center().y()));
        QCOMPARE(f.grid()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked)); // A's box was hit
        highlighted << grid->currentIndex().row();
        current << f.main().bqqry().currentRow();
        QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, grid->visualRect(f.grid()->index(0, 3)).center());
        highlighted << grid->currentIndex().row();
        current << f.main().bqqry().currentRow();
        f.prompts.answerNext(true);
        f.main().popupMenu()->findChild<QAction *>(QStringLiteral("N1"))->trigger();
    });
    QCOMPARE(highlighted, (QList<int>{1, 0}));
    QCOMPARE(current, highlighted);
    QCOMPARE(f.rows(), QStringLiteral("A,1,0,"));
}

// The row the file refused shows again what the file holds; nothing of it is written later.
void TestMainWindow::lettersInCopiesAreReportedAndTheRowShowsTheFile()
{
    MainWindowFixture f;
    f.db.exec(QStringLiteral("insert into bqdy (选择, 药品编号, 份数, 供应商) values (1, 'A', 1, '国药')"));
    f.run([&] {
        auto *grid = f.w<QTableView>("bqgrid");
        grid->setFocus();
        grid->setCurrentIndex(f.grid()->index(0, 4));
        f.grid()->setData(f.grid()->index(0, 4), QStringLiteral("华润"), Qt::EditRole);
        f.grid()->setData(f.grid()->index(0, 10), QStringLiteral("abc"), Qt::EditRole);
        grid->setCurrentIndex(f.grid()->index(0, 10));
        QCOMPARE(f.prompts.shown.size(), 1);
        QVERIFY(f.prompts.shown[0].text.contains(QStringLiteral("份数")));
        QCOMPARE(f.grid()->index(0, 4).data().toString(), QStringLiteral("国药"));
        QCOMPARE(f.grid()->index(0, 10).data().toString(), QStringLiteral("1"));
        f.grid()->setData(f.grid()->index(0, 10), QStringLiteral("3"), Qt::EditRole);
        grid->setCurrentIndex(f.grid()->index(0, 9));
    });
    QCOMPARE(f.rows(), QStringLiteral("A,3,1,国药"));
}

// A click on another row's tick box posts the row left, which the file refuses: the error
// reaches the error report from inside the view's mouse handling, and the window stays.
void TestMainWindow::errorOfAClickInTheGridIsReportedAndTheWindowStays()
{
    MainWindowFixture f;
    f.db.exec(QStringLiteral("insert into bqdy (选择, 药品编号, 份数) values (1, 'A', 1), (1, 'B', 1)"));
    f.run([&] {
        auto *grid = f.w<QTableView>("bqgrid");
        grid->setFocus();
        grid->setCurrentIndex(f.grid()->index(0, 10));
        f.grid()->setData(f.grid()->index(0, 10), QStringLiteral("abc"), Qt::EditRole);

        QStyleOptionViewItem option;
        option.initFrom(grid->viewport());
        option.rect = grid->visualRect(f.grid()->index(1, 0));
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        option.displayAlignment = Qt::AlignCenter;
        const QRect tick = grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, grid);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, tick.center());

        QCOMPARE(f.prompts.shown.size(), 1);
        QVERIFY(f.prompts.shown[0].text.contains(QStringLiteral("份数")));
        QVERIFY(f.main().isVisible());
        QCOMPARE(f.grid()->index(0, 10).data().toString(), QStringLiteral("1"));
    });
    QCOMPARE(f.rows(), QStringLiteral("A,1,1,|B,1,1,"));
}

void TestMainWindow::aBlankRowIsNeverStored()
{
    MainWindowFixture f;
    f.run([&] {
        auto *grid = f.w<QTableView>("bqgrid");
        grid->setFocus(); // an empty list begins a blank row
        QCOMPARE(f.grid()->rowCount(), 1);
        f.w("lcp")->setFocus();
        f.type("lcp", QStringLiteral("6907654321098"));
        QCOMPARE(f.grid()->rowCount(), 1);
    });
    QCOMPARE(f.rows(), QStringLiteral("YP1,1,1,九州通"));
}

// The blank row that entering an empty grid begins is nobody's row: it has no number, the
// footer does not count it, and an export finds an empty list.
void TestMainWindow::aBlankRowIsNotCountedNorExported()
{
    MainWindowFixture f;
    ScriptedSpreadsheets programs;
    f.run([&] {
        auto *grid = f.w<QTableView>("bqgrid");
        grid->setFocus();
        QCOMPARE(f.grid()->rowCount(), 1);
        QCOMPARE(f.grid()->index(0, 1).data().toString(), QString());
        QCOMPARE(f.footer(1), QStringLiteral("0"));
        f.main().popupMenu()->findChild<QAction *>(QStringLiteral("Excel2"))->trigger();
        QCOMPARE(f.grid()->rowCount(), 0);
    });
    QCOMPARE(programs.starts.size(), 1);
    const QJsonObject cells = readXlsx(programs.starts.first().files.first())["sheets"].toArray().first().toObject()["cells"].toObject();
    QCOMPARE(cells.keys(), (QStringList{"C1", "E2"}));
    QCOMPARE(f.rows(), QString());
}

void TestMainWindow::deleteEntriesAskFirst()
{
    MainWindowFixture f;
    f.db.exec(QStringLiteral("insert into bqdy (选择, 药品编号, 份数) values (1, 'A', 1), (1, 'B', 1)"));
    f.run([&] {
        auto entry = [&](const char *name) { f.main().popupMenu()->findChild<QAction *>(QString::fromLatin1(name))->trigger(); };
        f.prompts.answerNext(true);
        entry("N1");
        QCOMPARE(f.grid()->rowCount(), 1);
        f.prompts.answerNext(false);
        entry("N2");
        QCOMPARE(f.grid()->rowCount(), 1);
    });
    QCOMPARE(f.rows(), QStringLiteral("A,1,1,"));
    QCOMPARE(f.prompts.shown.size(), 2);
    QCOMPARE(f.prompts.shown[0].caption, QStringLiteral("信息"));
    QCOMPARE(f.prompts.shown[1].text, QStringLiteral("您是否确定要删除所有记录吗?"));
}

// Rows from a workbook arrive ticked and newest first, rows that cannot be taken are told
// of by their number; a file refused writes nothing. The bar goes away however it ends.
void TestMainWindow::printListImportFromTheMenu()
{
    MainWindowFixture f;
    ScriptedFileDialogs files;
    const QString fixtures = qEnvironmentVariable("BQ_FIXTURES") + QStringLiteral("/workbooks/");
    // A list exported by a Chinese Windows program as GBK text is read like a workbook.
    const QString list = fixtures + "formats/csv-gbk/打印清单.csv";
    files.picks = QStringList{list, QString(), fixtures + "份数字母.xls", fixtures + "仅表头.xls"};
    QStringList afterImport;
    QList<bool> barShown;
    f.run([&] {
        auto import = [&] { f.main().popupMenu()->findChild<QAction *>(QStringLiteral("Excel1"))->trigger(); };
        auto *pgb = f.w<QProgressBar>("pgb");
        import();
        barShown << pgb->isVisible();
        for (int r = 0; r < f.grid()->rowCount(); ++r)
            afterImport << f.grid()->index(r, 7).data().toString() + "/" + f.grid()->index(r, 0).data(Qt::CheckStateRole).toString();
        import(); // cancelled
        import();
        barShown << pgb->isVisible();
        import(); // refused
        barShown << pgb->isVisible();
    });
    QCOMPARE(barShown, (QList<bool>{false, false, false}));
    QCOMPARE(afterImport, (QStringList{"6901234567891/2", "6901234567890/2"}));
    QCOMPARE(f.rows(), QStringLiteral("1001,2,1,华康医药|1001,1,1,华康医药|3001,1,1,|3003,3,1,"));
    QCOMPARE(files.filters, QStringList(4, "XLS|*.XLS|Excel 工作簿|*.XLSX|CSV 文本|*.CSV|全部数据文件|*.XLS;*.XLSX;*.CSV"));
    QCOMPARE(files.starts, (QStringList{QString(), list, list, fixtures + "份数字母.xls"}));
    QCOMPARE(f.prompts.shown.size(), 3);
    QCOMPARE(f.prompts.shown[0].caption, QStringLiteral("操作提示"));
    QCOMPARE(f.prompts.shown[0].text, QStringLiteral("导入操作成功！\r新增 2 行，更新 0 行，未变 0 行，未导入 1 行。"
                                                     "\r未导入的行：\r第 4 行：条形码“6901234567890”与第 2 行相同"));
    QCOMPARE(f.prompts.shown[0].icon, Prompts::Icon::Information);
    QCOMPARE(f.prompts.shown[1].text, QStringLiteral("导入操作成功！\r新增 2 行，更新 0 行，未变 0 行，未导入 1 行。"
                                                     "\r未导入的行：\r第 3 行：份数“两盒”不是 1 以上的整数"));
    QCOMPARE(f.prompts.shown[2].caption, QStringLiteral("错误提示"));
    QCOMPARE(f.prompts.shown[2].text, QStringLiteral("无效的数据文件,\r请检查EXCEL数据格式是否正确\r是否跟要求一致"
                                                     "\r\r工作表“仅表头”只有列名，没有一行数据。"));
    QCOMPARE(f.prompts.shown[2].icon, Prompts::Icon::Error);
}

// The list as the grid shows it, from its third column on, hidden columns left out; the
// grid ends on the last row. With no spreadsheet program the operator is told and the
// grid stays where it was.
void TestMainWindow::printListExportFromTheMenu()
{
    MainWindowFixture f;
    ScriptedSpreadsheets programs;
    QList<int> currentRows;
    f.run([&] {
        for (const char *code : {"YP3", "YP1", "YP2"})
            f.type("lcp", QString::fromLatin1(code));
        auto *grid = f.w<QTableView>("bqgrid");
        grid->setColumnHidden(4, true);   // 供应商
        grid->setCurrentIndex(grid->model()->index(0, 3));
        auto exportList = [&] { f.main().popupMenu()->findChild<QAction *>(QStringLiteral("Excel2"))->trigger(); };
        exportList();
        currentRows << grid->currentIndex().row();
        programs.excel.clear();
        grid->setCurrentIndex(grid->model()->index(1, 3));
        exportList();
        currentRows << grid->currentIndex().row();
    });
    QCOMPARE(currentRows, (QList<int>{2, 1}));
    QCOMPARE(programs.starts.size(), 1);
    const QJsonObject cells = readXlsx(programs.starts.first().files.first())["sheets"].toArray().first().toObject()["cells"].toObject();
    QStringList header, first;
    for (const char *column : {"A", "B", "C", "D", "E", "F", "G", "H", "I"}) {
        header << cells[QLatin1String(column) + QStringLiteral("4")].toObject()["value"].toString();
        first << cells[QLatin1String(column) + QStringLiteral("5")].toObject()["value"].toVariant().toString();   // prices and copies are numbers
    }
    QCOMPARE(header, (QStringList{"药品编号", "药品全名", "规格", "生产厂家", "条形码", "单位", "售价", "份数", ""}));
    QCOMPARE(first, (QStringList{"YP2", "阿奇霉素片", "0.25g*6片", "石药", "6905555555553", "盒", "22", "1", ""}));
    QCOMPARE(f.prompts.shown.size(), 1);
    QCOMPARE(f.prompts.shown[0].caption, QStringLiteral("Information"));
    QCOMPARE(f.prompts.shown[0].text, QStringLiteral("没有安装Excel!\r请先安装!"));
    QCOMPARE(f.prompts.shown[0].icon, Prompts::Icon::Information);
}

// A station of a chain whose catalogue server cannot be reached works from the catalogue
// it has (here its own, as no copy was fetched yet): no message box, scans found and not
// found as ever, and the status bar says where the station stands, naming the server.
void TestMainWindow::aCatalogueServerAwayIsNamedAndTheListStaysAtHand()
{
    MainWindowFixture f(QStringLiteral("host=127.0.0.1 port=1 dbname=chain"));   // nothing listens on port 1
    f.db.exec(QStringLiteral("insert into bqdy (选择, 药品编号, 份数) values (1, 'YP9', 2)"));
    f.run([&] {
        auto *status = f.w<QLabel>("chainStatus");
        QTRY_COMPARE(status->text(), QStringLiteral("总部服务器未连接，还没有取得总部的商品资料"));
        QVERIFY2(status->toolTip().contains(QStringLiteral("127.0.0.1:1/chain")), qPrintable(status->toolTip()));
        QCOMPARE(f.grid()->rowCount(), 1);
        f.type("lcp", QStringLiteral("6907654321098"));
        f.type("lcp", QStringLiteral("没有这种商品"));
        QCOMPARE(f.grid()->rowCount(), 2);
        QCOMPARE(f.w<QLineEdit>("lcp")->text(), QString());
    });
    QCOMPARE(f.prompts.shown.size(), 0);
    QCOMPARE(f.rows(), QStringLiteral("YP9,2,1,|YP1,1,1,九州通"));
    QCOMPARE(f.db.scalar(QStringLiteral("select group_concat(条码) from wzdsp")).toString(), QStringLiteral("没有这种商品"));
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
