// The template designer: its document's changes, undo and redo; the window driven by the
// mouse and the keyboard; saving, closing and previewing. Pictures of the designer and
// of its preview are kept in the build's artefacts folder for a reviewer to look at.
#include "designcanvas.h"
#include "designerwindow.h"
#include "pagesetupdialog.h"
#include "modal.h"
#include "previewwindow.h"
#include "reportfile.h"
#include "scriptedenginedialogs.h"
#include "windowset.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QAbstractSpinBox>
#include <QTest>
#include <QToolBar>
#include <QTimer>
#include <QTreeWidget>

using namespace ReportModel;

namespace {

// Reads the whole file and parses it with ReportFile::read; if the file cannot be opened, qFatal
// stops the whole test run at once, since no test can go on without its template.
Report readTemplate(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no template %s", qPrintable(path));
    return ReportFile::read(file.readAll());
}

// Templates are looked up in the folder named by the BQ_TEMPLATES environment variable, so the run
// needs that variable set.
QString templatePath(const QString &name)
{
    return qEnvironmentVariable("BQ_TEMPLATES") + QLatin1Char('/') + name;
}

// One data row named dybst, with its eleven values in the same order as the eleven columns. The
// field expressions the designer builds, such as [dybst."供应商"], take their prefix from this name.
DataRows sampleRow()
{
    DataRows data;
    data.name = QStringLiteral("dybst");
    data.columns = QStringList{"id", "选择", "药品编号", "药品全名", "供应商", "规格", "生产厂家", "条形码", "单位", "售价", "份数"};
    data.rows << QVector<QVariant>{11, 1, "YP0000011", "阿莫西林胶囊", "国药", "0.25g*24粒", "石药集团欧意药业有限公司", "6901234567892",
                                   "盒", 12.5, 2};
    return data;
}

// Two reports count as equal in these tests when their written files are byte for byte the same,
// so any field that ReportFile::write keeps is compared.
QByteArray bytes(const Report &report)
{
    return ReportFile::write(report);
}

// Creates the BQ_ARTEFACTS folder if needed, then grabs the widget as it is painted now. QVERIFY
// inside this helper returns only from the helper, so a failed save marks the test failed but the
// caller carries on.
void keepPicture(QWidget *widget, const QString &name)
{
    QDir().mkpath(qEnvironmentVariable("BQ_ARTEFACTS"));
    QVERIFY(widget->grab().save(qEnvironmentVariable("BQ_ARTEFACTS") + QLatin1Char('/') + name));
}

// The centre of an object on the canvas, in the canvas's pixels.
QPoint centreOf(DesignerWindow &window, DesignDocument::ObjectRef ref)
{
    // objectRect is in page millimetres; toPixel turns its centre into canvas pixels, and toPoint
    // rounds to whole pixels for the mouse events.
    return window.canvas()->toPixel(window.document().objectRect(ref).center()).toPoint();
}

} // namespace

// QTEST_MAIN runs each private slot as a test case, in the order declared; initTestCase runs once
// before all of them.
class TestDesigner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { prepareApplication(); }
    void undoAndRedoRestoreEveryStepExactly();
    void savedStateFollowsTheHistory();
    void arrangingObjects();
    void mouseAndKeyboardInsertMoveAndSave();
    void propertyPanelFitsALaptopScreen();
    void toolBarsFitTheSmallestScreen();
    void selectingResizingAndDropping();
    void missingTemplateAsksForANameOnSave();
    void closingAsksBeforeLosingChanges();
    void previewShowsTheSampleRow();
    void listTemplateShowsEveryBand();
    void templateOfTwoPagesIsDesignedPageByPage();
    void badNumberFormatIsRefusedWhereTyped();
    void pageSetupLaysLabelsOnASheet();
};

// Every kind of change, undone step by step back to the template as loaded and redone to
// the end; a drag of many moves is one step.
void TestDesigner::undoAndRedoRestoreEveryStepExactly()
{
    // states[0] is the template as loaded. Each step below appends one snapshot, so states[i] is
    // the report after the i-th change.
    DesignDocument document;
    document.load(readTemplate(templatePath("标签100.fr3")), templatePath("标签100.fr3"));
    QList<QByteArray> states{bytes(document.report())};
    // Runs one change and records the report it leaves, whether that change is one call or several
    // that should merge into a single undo step.
    auto step = [&](const std::function<void()> &change) {
        change();
        states << bytes(document.report());
    };
    // A reference is {band, object index}: here the second and fourth objects of band 0 of the
    // loaded template.
    const DesignDocument::ObjectRef name{0, 1}, spec{0, 3};
    step([&] { document.insert(0, Object{"Memo1", QRectF(2, 2, 30, 6), {}, {}, designerText("文本")}); });
    step([&] {
        // All five moves pass the same key 77, so they merge into one undo step. If each move were
        // its own step, the single undo per state below would land between states and the
        // comparisons would fail.
        document.select({name});
        for (int i = 0; i < 5; ++i)
            document.moveSelection(QPointF(1, 0.5), 77);   // one drag
    });
    step([&] { document.setObjectRect(spec, QRectF(5, 15, 20, 5)); });
    // std::get throws if the content is not a Text, so this relies on object 1 of the template
    // being a text object.
    step([&] { document.changeObject(name, [](Object &o) { std::get<Text>(o.content).bold = false; }); });
    step([&] {
        // Both edits share the key 99, so the second one extends the first and undo removes "商品"
        // in one go, back to the text before.
        document.changeObject(name, [](Object &o) { std::get<Text>(o.content).text = "商"; }, 99);
        document.changeObject(name, [](Object &o) { std::get<Text>(o.content).text = "商品"; }, 99);   // typing on
    });
    step([&] {
        document.select({name, spec});
        document.align(DesignDocument::Alignment::Left);
    });
    step([&] { document.bringToFront(); });
    // Copying alone leaves the report unchanged; only the paste adds a state, so the pair is one
    // step.
    step([&] {
        document.copySelection();
        document.paste();
    });
    step([&] { document.deleteSelection(); });
    step([&] { document.setBandHeight(0, 30); });
    step([&] { document.changePage([](Page &p) { p.leftMargin = 3; }); });
    // One loaded state plus eleven steps.
    QCOMPARE(states.size(), 12);
    // Each step must really change the written bytes; a change that wrote nothing new would let an
    // empty undo pass the checks below.
    for (int i = 1; i < states.size(); ++i)
        QVERIFY2(states.at(i) != states.at(i - 1), qPrintable(QString::number(i)));

    // Walks back from states[10] to states[0], one undo each, then checks that nothing is left to
    // undo.
    for (int i = int(states.size()) - 2; i >= 0; --i) {
        document.undo();
        QCOMPARE(bytes(document.report()), states.at(i));
    }
    QVERIFY(!document.canUndo());
    // Redo then replays all eleven steps forward to states[11] and leaves nothing to redo.
    for (int i = 1; i < states.size(); ++i) {
        document.redo();
        QCOMPARE(bytes(document.report()), states.at(i));
    }
    QVERIFY(!document.canRedo());
}

// The modified flag compares the current place in the history with the place of the last save, not
// a dirty bit. Undoing past the save sets it, and redoing back clears it. Once a new change drops
// the redo branch that held the saved state, the undo at the end returns to the empty start, which
// was never saved.
void TestDesigner::savedStateFollowsTheHistory()
{
    DesignDocument document;
    QVERIFY(!document.isModified());
    document.insert(0, Object{"Memo1", QRectF(2, 2, 30, 6), {}, {}, designerText("文本")});
    QVERIFY(document.isModified());
    document.markSaved();
    QVERIFY(!document.isModified());
    document.undo();
    QVERIFY(document.isModified());
    document.redo();
    QVERIFY(!document.isModified());
    document.undo();
    document.insert(0, Object{"Memo2", QRectF(2, 2, 30, 6), {}, {}, designerText("另一个")});   // the saved state is gone
    document.undo();
    QVERIFY(document.isModified());
}

void TestDesigner::arrangingObjects()
{
    DesignDocument document;
    // Three 10 mm wide objects at x 0, 13 and 40, with tops x/4: 0, 3.25 and 10. The asserts below
    // show that freeName gives the first one the name Memo1.
    for (double x : {0.0, 13.0, 40.0})
        document.insert(0, Object{document.freeName("Memo"), QRectF(x, x / 4, 10, 5), {}, {}, designerText("x")});
    document.select({{0, 0}, {0, 1}, {0, 2}});
    // The span 0 to 50 less 30 mm of widths leaves 20 mm, which is split into two gaps. The middle
    // object therefore moves from 13 to 10 + 10 = 20.
    document.distribute(Qt::Horizontal);
    QCOMPARE(document.object({0, 1}).box.x(), 20.0);   // gaps of 10 between 0..10, 20..30, 40..50
    // Tops 0, 3.25 and 10 align on the topmost, 0, so the last object moves up from 10.
    document.align(DesignDocument::Alignment::Top);
    QCOMPARE(document.object({0, 2}).box.y(), 0.0);
    document.select({{0, 0}});
    // Bringing Memo1 to the front moves it to the end of its band's list. The selection follows it
    // to its new index {0, 2}.
    document.bringToFront();
    QCOMPARE(document.object({0, 2}).name, QStringLiteral("Memo1"));
    QCOMPARE(document.selection(), (QList<DesignDocument::ObjectRef>{{0, 2}}));
    document.sendToBack();
    QCOMPARE(document.object({0, 0}).name, QStringLiteral("Memo1"));
    // Hit testing at the centre of object 1, in the same page millimetres objectRect gives, finds
    // that object.
    QCOMPARE(document.objectAt(document.objectRect({0, 1}).center()), (DesignDocument::ObjectRef{0, 1}));
    // In band coordinates the third object spans 40 to 50, so it reaches past the rectangle's
    // right edge at 45.
    QCOMPARE(document.objectsIn(QRectF(0, 0, 45, 30)).size(), 2);   // page millimetres: the margins count
}

// On a 1366 × 768 screen the property panel shows every box whole, spin-box arrows
// included, for every kind of object of the delivered templates.
void TestDesigner::propertyPanelFitsALaptopScreen()
{
    const QString path = templatePath("标签97.fr3");
    DesignerWindow window(readTemplate(path), path, sampleRow());
    window.setWindowState(Qt::WindowNoState);
    // The window is given a size and not maximised, so the test measures the same 1366 pixel width
    // on any screen it runs on.
    window.resize(1366, 768 - 60);   // the screen less a task bar and the title bar
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *panel = window.findChild<QWidget *>(QStringLiteral("propertyPanel"));
    // The panel's parent is the scroll area's viewport, whose parent is the scroll area, so the
    // panel is the scroll area's own widget. The QVERIFY fails if the panel is moved out of it.
    auto *area = qobject_cast<QScrollArea *>(panel->parentWidget()->parentWidget());
    QVERIFY(area);
    const auto &objects = window.document().page().bands.at(0).objects;
    // More than three objects, so several kinds of object and their sets of boxes get measured.
    QVERIFY(objects.size() > 3);
    for (int i = 0; i < objects.size(); ++i) {
        window.document().select({DesignDocument::ObjectRef{0, i}});
        // Gives the event loop a turn so that the panel shows the boxes for the newly selected
        // object before they are measured.
        QApplication::processEvents();
        // Only visible input boxes are measured: spin boxes, combo boxes and line edits. Labels
        // and other widgets may be cut off.
        for (QWidget *box : panel->findChildren<QWidget *>()) {
            if (!box->isVisibleTo(panel) || !(qobject_cast<QAbstractSpinBox *>(box) || qobject_cast<QComboBox *>(box)
                                              || qobject_cast<QLineEdit *>(box)))
                continue;
            // The box's rectangle in viewport coordinates; mapTo needs the viewport to be an
            // ancestor of the box.
            const QRect shown = QRect(box->mapTo(area->viewport(), QPoint(0, 0)), box->size());
            // QRect::right() is left + width − 1, so right < viewport width means the last pixel
            // of the box, arrows included, shows without scrolling sideways.
            QVERIFY2(shown.left() >= 0 && shown.right() < area->viewport()->width(),
                     qPrintable(QStringLiteral("%1 of object %2 reaches %3 of %4").arg(box->objectName()).arg(i)
                                    .arg(shown.right()).arg(area->viewport()->width())));
        }
    }
}

// On a 1024 × 768 screen every command of the tool bars is there to click, none behind a »
// for the bars' overflow, also the page chooser of a template of two pages.
void TestDesigner::toolBarsFitTheSmallestScreen()
{
    // A second page, taken from another template and renamed, is what makes the page chooser
    // appear in a tool bar.
    Report report = readTemplate(templatePath("标签100.fr3"));
    report.pages << readTemplate(templatePath("标签97.fr3")).pages.first();
    report.pages[1].name = QStringLiteral("Page2");
    DesignerWindow window(report, QString(), sampleRow());
    window.setWindowState(Qt::WindowNoState);
    window.resize(1024 - 2, 768 - 25);   // the screen less the window's frame and title bar
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.findChild<QComboBox *>(QStringLiteral("pageChooser"))->isVisible());
    const QList<QToolBar *> bars = window.findChildren<QToolBar *>();
    QVERIFY(bars.size() >= 2);
    // When a QToolBar overflows, the button of each action moved to its extension menu is hidden.
    // A visible button therefore means the command can be clicked on the bar itself.
    for (QToolBar *bar : bars)
        for (QAction *action : bar->actions())
            if (action->isVisible() && !action->isSeparator())
                QVERIFY2(bar->widgetForAction(action)->isVisible(),
                         qPrintable(QStringLiteral("%1 of %2").arg(action->text(), bar->objectName())));
}

// As the operator works: a double-click on a field puts it on the page, a drag moves it
// onto the grid, the arrow key nudges it, Ctrl+S writes the template it came from.
void TestDesigner::mouseAndKeyboardInsertMoveAndSave()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("标签100.fr3");
    // The copy may carry the source's read-only permission; the owner's write permission is set so
    // Ctrl+S can write the file.
    QVERIFY(QFile::copy(templatePath("标签100.fr3"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    DesignerWindow window(readTemplate(path), path, sampleRow());
    window.setWindowState(Qt::WindowNoState);   // a size the pictures can show
    window.resize(1280, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The object the double-click inserts is appended to band 0, so its index will be this count.
    const int before = int(window.document().page().bands.at(0).objects.size());

    auto *fields = window.findChild<QTreeWidget *>("fieldTree");
    const QTreeWidgetItem *maker = fields->findItems("供应商", Qt::MatchExactly | Qt::MatchRecursive).first();
    const QPoint at = fields->visualItemRect(maker).center();
    // A plain click comes first, as it does when a person double-clicks.
    QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(fields->viewport(), Qt::LeftButton, {}, at);
    const DesignDocument::ObjectRef added{0, before};
    QCOMPARE(window.document().page().bands.at(0).objects.size(), before + 1);
    QCOMPARE(std::get<Text>(window.document().object(added).content).text, QStringLiteral("[dybst.\"供应商\"]"));
    QCOMPARE(window.document().selection(), QList<DesignDocument::ObjectRef>{added});

    // Drag it 10 mm right and 5 mm down, in steps as a hand does.
    DesignCanvas *canvas = window.canvas();
    const QRectF start = window.document().objectRect(added);
    const QPoint from = centreOf(window, added);
    // 10.2 and 5.1 mm, slightly more than the 10 and 5 expected below, so the check also covers
    // snapping onto the grid.
    const QPoint by = (QPointF(10.2, 5.1) * canvas->pixelsPerMm()).toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 4; ++i) {
        // Built by hand so that the move reports the left button as held. The four moves cover a
        // quarter of the distance each.
        QMouseEvent move(QEvent::MouseMove, from + by * i / 4, canvas->mapToGlobal(from + by * i / 4), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(canvas, &move);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + by);
    QCOMPARE(window.document().objectRect(added).topLeft(), start.topLeft() + QPointF(10, 5));
    // The arrow key nudges by 1 mm, so after the 10 mm drag the left edge lies 11 mm from where it
    // started.
    QTest::keyClick(canvas, Qt::Key_Right);
    QCOMPARE(window.document().objectRect(added).left(), start.left() + 11);
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);   // the nudge, then the whole drag
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(window.document().objectRect(added).topLeft(), start.topLeft());
    // Both steps are redone, so the document differs from the file again and the title must carry
    // the asterisk.
    QTest::keyClick(canvas, Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(canvas, Qt::Key_Y, Qt::ControlModifier);
    QVERIFY(window.windowTitle().endsWith(" *"));

    // Its size from the property panel.
    auto *width = window.findChild<QDoubleSpinBox *>("propWidth");
    // Setting the value as the panel would makes the panel write the new width into the document.
    width->setValue(25);
    QCOMPARE(window.document().object(added).box.width(), 25.0);
    keepPicture(&window, "designer.png");

    // Ctrl+S writes back to the path the template was loaded from, and the asterisk goes away.
    QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!window.windowTitle().endsWith(" *"));
    const Report saved = readTemplate(path);
    const Object &object = saved.pages.at(0).bands.at(0).objects.at(before);
    // The saved box is in band coordinates: the page position less the left margin and less 1.5 mm
    // vertically, plus the 11 mm and 5 mm moves, with the width of 25 set from the panel.
    QCOMPARE(object.box, QRectF(start.left() - saved.pages.at(0).leftMargin + 11, start.top() - 1.5 + 5, 25, start.height()));
    // Reading the file back gives exactly the document's report, so nothing is lost in the round
    // trip.
    QCOMPARE(bytes(saved), bytes(window.document().report()));
    QVERIFY(window.wasSaved());
}

// A rubber band picks what lies wholly inside it, Shift+click adds and takes away, a
// handle resizes, the band's lower edge sets its height, a dropped field lands there.
void TestDesigner::selectingResizingAndDropping()
{
    // An empty Report starts a new design. Each insert returns the reference of the new object.
    DesignerWindow window(Report(), QString(), sampleRow());
    window.setWindowState(Qt::WindowNoState);
    window.resize(1280, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    DesignDocument &document = window.document();
    const auto a = window.insert(DesignerWindow::Insert::Text);
    const auto b = window.insert(DesignerWindow::Insert::Rectangle);
    // Places the two objects at known page millimetres: a spans 20 to 30 and b spans 40 to 50,
    // both with y from 12 to 16.
    document.setObjectRect(a, QRectF(20, 12, 10, 4));
    document.setObjectRect(b, QRectF(40, 12, 10, 4));
    DesignCanvas *canvas = window.canvas();
    // Converts page millimetres into canvas pixels for the mouse events.
    auto px = [&](double x, double y) { return canvas->toPixel(QPointF(x, y)).toPoint(); };

    // A rubber band from (15, 11) to (35, 18) holds a wholly but none of b, which starts at x 40.
    QTest::mousePress(canvas, Qt::LeftButton, {}, px(15, 11));
    QMouseEvent move(QEvent::MouseMove, px(35, 18), canvas->mapToGlobal(px(35, 18)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, px(35, 18));
    QCOMPARE(document.selection(), QList<DesignDocument::ObjectRef>{a});
    // A Shift+click inside b adds it; a Shift+click inside a then takes a away and leaves only b.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::ShiftModifier, px(45, 14));
    QCOMPARE(document.selection().size(), 2);
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::ShiftModifier, px(25, 14));
    QCOMPARE(document.selection(), QList<DesignDocument::ObjectRef>{b});

    // The bottom right handle of the one selected object.
    QTest::mousePress(canvas, Qt::LeftButton, {}, px(50, 16));
    QMouseEvent stretch(QEvent::MouseMove, px(55, 20), canvas->mapToGlobal(px(55, 20)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(canvas, &stretch);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, px(55, 20));
    QCOMPARE(document.objectRect(b), QRectF(40, 12, 15, 8));

    // The band's lower edge in page millimetres. The 30 mm expected below is the new design's band
    // height plus the 10 mm drag.
    const double bandBottom = document.bandTop(0) + document.page().bands.at(0).height;
    QTest::mousePress(canvas, Qt::LeftButton, {}, px(100, bandBottom));
    QMouseEvent lower(QEvent::MouseMove, px(100, bandBottom + 10), canvas->mapToGlobal(px(100, bandBottom + 10)), Qt::NoButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(canvas, &lower);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, px(100, bandBottom + 10));
    QCOMPARE(document.page().bands.at(0).height, 30.0);

    // The field is carried under the canvas's own MIME type. The enter event must be accepted, or
    // in a real drag Qt would not deliver the drop.
    QMimeData field;
    field.setData(DesignCanvas::fieldMimeType(), QByteArray("售价"));
    QDragEnterEvent enter(px(30, 25), Qt::CopyAction, &field, Qt::LeftButton, {});
    QApplication::sendEvent(canvas, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(px(30, 25)), Qt::CopyAction, &field, Qt::LeftButton, {});
    QApplication::sendEvent(canvas, &drop);
    const auto dropped = document.selection().first();
    QCOMPARE(std::get<Text>(document.object(dropped).content).text, QStringLiteral("[dybst.\"售价\"]"));
    // The new text object's top left corner lands at the drop point, (30, 25) in page millimetres.
    QCOMPARE(document.objectRect(dropped).topLeft(), QPointF(30, 25));
}

void TestDesigner::missingTemplateAsksForANameOnSave()
{
    QTemporaryDir dir;
    // The scripted dialogs answer the designer's questions from prepared lists and record each
    // title asked in the asked list.
    ScriptedEngineDialogs dialogs;
    DesignerWindow window(Report(), QString(), sampleRow());
    QCOMPARE(window.document().page().paper, 9);   // a new A4 design
    QCOMPARE(window.document().page().leftMargin, 10.0);
    // A change, so saving has something to write. The read-back check below shows that a new
    // barcode takes its data from a column of the sample row.
    window.insert(DesignerWindow::Insert::Barcode);
    // The first file dialog returns no name and the second returns a name without an extension;
    // the save is expected to add .fr3.
    dialogs.files = QStringList{QString(), dir.filePath("新标签")};
    QVERIFY(!window.save());   // the name was not given
    QVERIFY(window.save());
    QCOMPARE(dialogs.asked, (QStringList{"模板另存为", "模板另存为"}));
    QVERIFY(QFile::exists(dir.filePath("新标签.fr3")));
    QCOMPARE(window.document().fileName(), dir.filePath("新标签.fr3"));
    QCOMPARE(std::get<Barcode>(readTemplate(dir.filePath("新标签.fr3")).pages.at(0).bands.at(0).objects.at(0).content).data,
             QStringLiteral("[dybst.\"条形码\"]"));
}

// Cancel keeps the window open, No leaves the file as it was, Yes saves.
void TestDesigner::closingAsksBeforeLosingChanges()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("标签97.fr3");
    QVERIFY(QFile::copy(templatePath("标签97.fr3"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray original = bytes(readTemplate(path));
    ScriptedEngineDialogs dialogs;
    // The same change is closed with Cancel and then with No. Neither answer may touch the file,
    // and only Cancel keeps the window showing.
    for (const EngineDialogs::Answer answer : {EngineDialogs::Answer::Cancel, EngineDialogs::Answer::No}) {
        DesignerWindow window(readTemplate(path), path, sampleRow());
        window.show();
        window.document().select({{0, 0}});
        window.document().deleteSelection();
        // Each question takes the next prepared answer, so exactly one answer is queued before
        // each close.
        dialogs.answers = {answer};
        window.close();
        QCOMPARE(window.isVisible(), answer == EngineDialogs::Answer::Cancel);
        QCOMPARE(bytes(readTemplate(path)), original);
        // Shuts the window left open after Cancel without saving, so the file stays as it was for
        // the next round.
        dialogs.answers = {EngineDialogs::Answer::No};
        window.close();
    }
    DesignerWindow window(readTemplate(path), path, sampleRow());
    window.show();
    window.document().select({{0, 0}});
    window.document().deleteSelection();
    dialogs.answers = {EngineDialogs::Answer::Yes};
    window.close();
    QVERIFY(!window.isVisible());
    QVERIFY(bytes(readTemplate(path)) != original);
    // The count gathers the unsaved-changes question over all three windows.
    QCOMPARE(dialogs.asked.count("模板已修改，是否保存？"), 4);
}

void TestDesigner::previewShowsTheSampleRow()
{
    DesignerWindow window(readTemplate(templatePath("标签101-2.fr3")), templatePath("标签101-2.fr3"), sampleRow());
    window.setWindowState(Qt::WindowNoState);   // a size the pictures can show
    window.resize(1280, 800);
    window.show();
    keepPicture(&window, "designer-101-2.png");
    QStringList texts;
    bool shown = false;
    // The zero timer's lambda can only run before the QVERIFY below if triggering the preview runs
    // an event loop until the preview closes. The lambda finds the visible preview among the
    // top-level widgets, reads page 0's texts, pictures it and closes it. A QVERIFY failing inside
    // the lambda returns only from the lambda.
    QTimer::singleShot(0, &window, [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *preview = qobject_cast<PreviewWindow *>(top); preview && preview->isVisible()) {
                shown = true;
                texts = pageTexts(preview->prepared(), 0);
                // A preview opened from the designer offers no edit button.
                QVERIFY(!preview->findChild<QAction *>("editButton")->isEnabled());
                keepPicture(preview, "designer-preview.png");
                preview->close();
            }
    });
    window.findChild<QAction *>("previewAction")->trigger();
    QVERIFY(shown);
    // The sample row's product name must appear among the first page's texts.
    QVERIFY(texts.join('|').contains("阿莫西林胶囊"));
}

// The A4 list's bands stand one under the other, each where the one before ends.
void TestDesigner::listTemplateShowsEveryBand()
{
    DesignerWindow window(readTemplate(templatePath("清单A4.fr3")), templatePath("清单A4.fr3"), sampleRow());
    window.setWindowState(Qt::WindowNoState);
    window.resize(1280, 800);
    window.show();
    const DesignDocument &document = window.document();
    QVERIFY(document.page().bands.size() >= 4);
    // Each band's top equals the previous band's top plus that band's height.
    for (int b = 1; b < document.page().bands.size(); ++b)
        QCOMPARE(document.bandTop(b), document.bandTop(b - 1) + document.page().bands.at(b - 1).height);
    // A point 0.5 mm below the top of band 2 is found in band 2.
    QCOMPARE(document.bandAt(QPointF(50, document.bandTop(2) + 0.5)), 2);
    keepPicture(&window, "designer-list.png");
}

void TestDesigner::templateOfTwoPagesIsDesignedPageByPage()
{
    Report report = readTemplate(templatePath("标签100.fr3"));
    report.pages << readTemplate(templatePath("标签97.fr3")).pages.first();
    report.pages[1].name = QStringLiteral("Page2");
    DesignerWindow window(report, QString(), sampleRow());
    auto *pages = window.findChild<QComboBox *>("pageChooser");
    QCOMPARE(pages->count(), 2);
    window.document().select({{0, 0}});
    // Calling the signal stands for a user's choice; setCurrentIndex alone does not emit
    // activated.
    pages->activated(1);
    QCOMPARE(window.document().currentPage(), 1);
    // The second page came from 标签97.fr3, and its width shows that page is now current.
    QCOMPARE(window.document().page().width, 97.0);
    QVERIFY(window.document().selection().isEmpty());   // the selection stays with its page
    // Inserts into band 0 of the current page, so the new object lands on page 1, while page 0
    // keeps its object count.
    window.document().insert(0, Object{"Memo9", QRectF(1, 1, 10, 5), {}, {}, designerText("第二页")});
    QCOMPARE(window.document().report().pages.at(1).bands.at(0).objects.last().name, QStringLiteral("Memo9"));
    QCOMPARE(window.document().report().pages.at(0).bands.at(0).objects.size(), report.pages.at(0).bands.at(0).objects.size());
}

// The number format box keeps only formats the engine can use: a bad one is explained
// and the box shows the stored format again; a good one is one step of the history.
void TestDesigner::badNumberFormatIsRefusedWhereTyped()
{
    ScriptedEngineDialogs dialogs;
    DesignerWindow window(readTemplate(templatePath("标签100.fr3")), templatePath("标签100.fr3"), sampleRow());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    DesignDocument &document = window.document();
    DesignDocument::ObjectRef price{-1, -1};
    // The object is found by its name, not by a fixed index in the template.
    for (int i = 0; i < document.page().bands.at(0).objects.size(); ++i)
        if (document.page().bands.at(0).objects.at(i).name == QLatin1String("Price"))
            price = {0, i};
    document.select({price});
    auto format = [&] { return std::get<Text>(document.object(price).content).format; };
    auto *box = window.findChild<QLineEdit *>("propFormat");
    QCOMPARE(box->text(), QStringLiteral("%.2f"));

    // Each bad format is typed over the whole box and confirmed. The stored format and the box
    // both keep %.2f, the document stays unmodified, and a notice quotes the typed text.
    for (const QString &bad : {QStringLiteral("%s"), QStringLiteral("%.2f%n"), QStringLiteral("%")}) {
        box->selectAll();
        QTest::keyClicks(box, bad);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(format(), QStringLiteral("%.2f"));
        QCOMPARE(box->text(), QStringLiteral("%.2f"));
        QVERIFY(!document.isModified());
        QVERIFY2(dialogs.notices.last().contains(QStringLiteral("数字格式“%1”").arg(bad)), qPrintable(dialogs.notices.last()));
    }
    // Exactly one notice per refused format.
    QCOMPARE(dialogs.notices.size(), 3);

    box->selectAll();
    // An accepted format raises no notice. A single undo then restores %.2f and clears the
    // modified flag, so the change was one step of the history.
    QTest::keyClicks(box, "%,.1f%%");
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(format(), QStringLiteral("%,.1f%%"));
    QCOMPARE(dialogs.notices.size(), 3);
    document.undo();
    QCOMPARE(format(), QStringLiteral("%.2f"));
    QVERIFY(!document.isModified());
}

// The page setup offers the common label stocks: the A4 sheet of 65 sets the label's size
// and its 5 × 13 layout, a roll takes the sheet away, and a layout that does not stand on
// its paper cannot be taken.
void TestDesigner::pageSetupLaysLabelsOnASheet()
{
    ReportModel::Page page = readTemplate(templatePath("标签100.fr3")).pages.first();
    PageSetupDialog dialog(page);
    auto *stock = dialog.findChild<QComboBox *>(QStringLiteral("stock"));
    QStringList stocks;
    // Only the first two space-separated words of each caption are compared, so the rest of a
    // caption can change without breaking the test.
    for (int i = 0; i < stock->count(); ++i)
        stocks << stock->itemText(i).section(QLatin1Char(' '), 0, 1);
    QCOMPARE(stocks, (QStringList{"自定义", "A4 65", "A4 40", "A4 24", "A4 21", "A4 14", "卷装 60", "卷装 50", "卷装 40", "卷装 70", "卷装 100"}));

    // setCurrentIndex does not emit activated, so the signal is emitted by hand as a user's choice
    // would emit it. applyTo then writes the dialog's values into the page.
    stock->setCurrentIndex(1);
    emit stock->activated(1);
    dialog.applyTo(page);
    QCOMPARE(QSizeF(page.width, page.height), QSizeF(38.1, 21.2));
    // The A4 65 stock lays out 5 × 13 = 65 positions, and holds confirms that labels of this size
    // fit that sheet.
    QCOMPARE(page.sheet.positions(), 65);
    QVERIFY(page.sheet.holds(page.width, page.height));
    // The distances between labels are pitches, edge to edge, as their captions say.
    for (const auto &[box, caption, pitch] : {std::tuple{"horizontalPitch", "左边到下一张左边", 40.6}, std::tuple{"verticalPitch", "上边到下一行上边", 21.2}}) {
        auto *field = dialog.findChild<QDoubleSpinBox *>(QString::fromLatin1(box));
        QCOMPARE(field->value(), pitch);   // 38.1 and 21.2 mm labels, 2.5 and 0 mm apart
        QString label;
        for (QFormLayout *form : dialog.findChildren<QFormLayout *>())
            if (auto *shown = qobject_cast<QLabel *>(form->labelForField(field)))
                label = shown->text();
        QVERIFY2(label.contains(QString::fromUtf8(caption)), qPrintable(label));
    }
    auto *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    QVERIFY(ok->isEnabled());

    // Six columns at a 40.6 mm pitch come to 243.6 mm, more than the 210 mm width of A4. The OK
    // button turns off and the fault label explains why.
    dialog.findChild<QSpinBox *>(QStringLiteral("sheetColumns"))->setValue(6);   // 6 × 40.6 mm: wider than A4
    QVERIFY(!ok->isEnabled());
    QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("sheetFault"))->text().isEmpty());

    // Choosing a roll stock enables OK again. Applying it sets a 50 × 30 label and leaves the page
    // without a sheet.
    stock->setCurrentIndex(7);
    emit stock->activated(7);   // a roll of 50 × 30
    QVERIFY(ok->isEnabled());
    dialog.applyTo(page);
    QCOMPARE(QSizeF(page.width, page.height), QSizeF(50, 30));
    QVERIFY(!page.sheet.isSheet());
}

// QTEST_MAIN supplies main(). The moc file has to be included because a Q_OBJECT class is declared
// in this source file.
QTEST_MAIN(TestDesigner)
#include "test_designer.moc"
