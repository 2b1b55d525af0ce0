/*
 * Builds the designer around one DesignDocument: toolbars whose actions call document commands, a
 * field tree, a scroll area holding the DesignCanvas between two rulers, and a property panel. The
 * document's changed signal drives the title, the page chooser, the undo and redo states and the
 * ruler scales, while the canvas's signals feed the position label, the ruler markers and field
 * insertion. Saving goes through writeTo, which also keeps a copy of the report as saved so
 * designReport can hand it back once exec returns. Every way of closing passes through done, which
 * asks about unsaved changes first.
 */
#include "designerwindow.h"

#include "designcanvas.h"
#include "documentname.h"
#include "enginedialogs.h"
#include "pagesetupdialog.h"
#include "previewwindow.h"
#include "propertypanel.h"
#include "reporterror.h"
#include "reportfile.h"
#include "ruler.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QSaveFile>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace ReportModel;

namespace {

// Used both to open and to save as; saveAs also passes the chosen path through withSuffix with
// "fr3".
const QString templateFilter = QStringLiteral("报表模板 (*.fr3)");

// The fields of the data set, dragged out as their names.
class FieldTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    QStringList mimeTypes() const override { return {DesignCanvas::fieldMimeType()}; }
    // Only column items, which have the data-set root as parent, start a drag; the root itself
    // yields null. Only the first of several selected items is used. The payload is the field name
    // in UTF-8 under the canvas's own MIME type.
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        if (items.isEmpty() || !items.first()->parent())
            return nullptr;
        auto *dragged = new QMimeData;
        dragged->setData(DesignCanvas::fieldMimeType(), items.first()->text(0).toUtf8());
        return dragged;
    }
};

// Builds the template expression that names a field of the data set, the field quoted: data set
// "dybst" and field "Price" give [dybst."Price"].
QString fieldText(const QString &dataSet, const QString &field)
{
    return QStringLiteral("[%1.\"%2\"]").arg(dataSet, field);
}

// Raised by designReport for as long as one window is open, so a second call returns false instead
// of stacking another designer.
bool designerOpen = false;

} // namespace

// The document is loaded before any widget is built, because buildToolBars reads its pages and
// snap state at once. The toolbars are added to the layout before the splitter, so they sit above
// it.
DesignerWindow::DesignerWindow(const Report &report, const QString &fileName, const DataRows &sample, QWidget *parent)
    : QDialog(parent), m_sample(sample)
{
    setObjectName(QStringLiteral("DesignerWindow"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setModal(true);
    setWindowState(Qt::WindowMaximized);
    m_document.load(report, fileName);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolBars();
    auto *split = new QSplitter(this);
    split->addWidget(buildFieldList());
    split->addWidget(buildPage());
    auto *properties = new QScrollArea(split);
    properties->setWidgetResizable(true);
    properties->setWidget(new PropertyPanel(m_document));
    properties->setMinimumWidth(250);
    split->addWidget(properties);
    // Only the page column grows when the window widens; the field list and properties keep their
    // widths.
    split->setStretchFactor(1, 1);
    split->setSizes({170, 800, 270});
    layout->addWidget(split, 1);
    m_position = new QLabel(this);
    m_position->setObjectName(QStringLiteral("position"));
    m_position->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(m_position);

    connect(&m_document, &DesignDocument::changed, this, &DesignerWindow::updateTitle);
    connect(m_canvas, &DesignCanvas::fieldDropped, this, [this](const QString &field, QPointF mm) { insertField(field, mm); });
    // Shows the pointer's page position with one decimal, e.g. 12.345 and 3 read "12.3, 3.0 mm",
    // and moves both ruler markers to it.
    connect(m_canvas, &DesignCanvas::mousePositionChanged, this, [this](QPointF mm) {
        m_position->setText(QStringLiteral("%1, %2 mm").arg(mm.x(), 0, 'f', 1).arg(mm.y(), 0, 'f', 1));
        m_topRuler->setMarker(mm.x());
        m_leftRuler->setMarker(mm.y());
    });
    // Set once by hand, since changed has not yet fired for the loaded document.
    updateTitle();
    m_canvas->setFocus();
}

DesignerWindow::~DesignerWindow() = default;

void DesignerWindow::buildToolBars()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("designerTools"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout()->addWidget(bar);
    // Window shortcut context lets the keys work whichever child has focus. The tooltip adds the
    // native shortcut text only when there is one. The action is returned so callers can keep undo
    // and redo or make an action checkable.
    auto command = [this, bar](const char *name, const QString &text, const QKeySequence &keys, std::function<void()> work) {
        QAction *action = bar->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setToolTip(keys.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, keys.toString(QKeySequence::NativeText)));
        connect(action, &QAction::triggered, this, std::move(work));
        return action;
    };
    command("newAction", QStringLiteral("新建"), QKeySequence::New, [this] { newTemplate(); });
    command("openAction", QStringLiteral("打开"), QKeySequence::Open, [this] { openTemplate(); });
    command("saveAction", QStringLiteral("保存"), QKeySequence::Save, [this] { save(); });
    command("saveAsAction", QStringLiteral("另存为"), QKeySequence::SaveAs, [this] { saveAs(); });
    bar->addSeparator();
    QAction *undo = command("undoAction", QStringLiteral("撤销"), QKeySequence::Undo, [this] { m_document.undo(); });
    QAction *redo = command("redoAction", QStringLiteral("重做"), QKeySequence::Redo, [this] { m_document.redo(); });
    command("copyAction", QStringLiteral("复制"), QKeySequence::Copy, [this] { m_document.copySelection(); });
    command("pasteAction", QStringLiteral("粘贴"), QKeySequence::Paste, [this] { m_document.paste(); });
    command("deleteAction", QStringLiteral("删除"), QKeySequence(), [this] { m_document.deleteSelection(); });
    command("selectAllAction", QStringLiteral("全选"), QKeySequence::SelectAll, [this] { m_document.selectAll(); });
    bar->addSeparator();
    command("previewAction", QStringLiteral("预览"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] { preview(); });
    command("pageSetupAction", QStringLiteral("页面设置"), QKeySequence(), [this] { pageSetup(); });
    // A template of several pages is designed one page at a time.
    auto *pages = new QComboBox(bar);
    pages->setObjectName(QStringLiteral("pageChooser"));
    QAction *pagesAction = bar->addWidget(pages);
    // Rebuilt from the report's pages on every document change; the blocker keeps the rebuild from
    // emitting the box's signals. The chooser stays hidden while the template has a single page.
    auto listPages = [this, pages, pagesAction] {
        const QSignalBlocker quiet(pages);
        pages->clear();
        for (const Page &page : m_document.report().pages)
            pages->addItem(QStringLiteral("页：%1").arg(page.name));
        pages->setCurrentIndex(m_document.currentPage());
        pagesAction->setVisible(pages->count() > 1);
    };
    // activated fires only on the operator's choice, never for the index set while rebuilding.
    connect(pages, &QComboBox::activated, this, [this](int page) { m_document.setCurrentPage(page); });
    connect(&m_document, &DesignDocument::changed, pages, listPages);
    listPages();
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral(" 缩放 "), bar));
    m_zoom = new QComboBox(bar);
    m_zoom->setObjectName(QStringLiteral("zoom"));
    // Each item's data is the zoom factor, which setZoom looks up again with findData. Index 2 is
    // 100%, matching the canvas's starting zoom of 1.0.
    for (int percent : {50, 75, 100, 150, 200, 300, 400})
        m_zoom->addItem(QStringLiteral("%1%").arg(percent), percent / 100.0);
    m_zoom->setCurrentIndex(2);
    connect(m_zoom, &QComboBox::activated, this, [this] { setZoom(m_zoom->currentData().toDouble()); });
    bar->addWidget(m_zoom);
    bar->addWidget(new QLabel(QStringLiteral(" 网格 "), bar));
    auto *grid = new QComboBox(bar);
    grid->setObjectName(QStringLiteral("gridStep"));
    // Item data is the step in mm; index 1 shows 1 mm. A new step is pushed to the document and
    // the canvas repainted so the grid follows.
    for (double step : {0.5, 1.0, 2.0, 5.0})
        grid->addItem(QStringLiteral("%1 mm").arg(step), step);
    grid->setCurrentIndex(1);
    connect(grid, &QComboBox::activated, this, [this, grid] {
        m_document.setGridStep(grid->currentData().toDouble());
        m_canvas->update();
    });
    bar->addWidget(grid);
    // The triggered work does nothing; the state reaches the document through the toggled
    // connection below.
    QAction *snap = command("snapAction", QStringLiteral("对齐网格"), QKeySequence(), [this] {});
    snap->setCheckable(true);
    snap->setChecked(m_document.snapToGrid());
    connect(snap, &QAction::toggled, this, [this](bool on) { m_document.setSnapToGrid(on); });

    auto *insertBar = new QToolBar(this);
    insertBar->setObjectName(QStringLiteral("insertTools"));
    insertBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout()->addWidget(insertBar);
    // Insert actions have no shortcut; each calls insert with its kind.
    auto inserting = [this, insertBar](const char *name, const QString &text, Insert kind) {
        QAction *action = insertBar->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, kind] { insert(kind); });
    };
    insertBar->addWidget(new QLabel(QStringLiteral(" 插入："), insertBar));
    inserting("insertText", QStringLiteral("文本"), Insert::Text);
    inserting("insertField", QStringLiteral("数据字段"), Insert::Field);
    inserting("insertBarcode", QStringLiteral("条码"), Insert::Barcode);
    inserting("insertQrCode", QStringLiteral("二维码"), Insert::QrCode);
    inserting("insertLine", QStringLiteral("线"), Insert::Line);
    inserting("insertRectangle", QStringLiteral("矩形"), Insert::Rectangle);
    inserting("insertPicture", QStringLiteral("图片"), Insert::Picture);
    inserting("insertRichText", QStringLiteral("富文本"), Insert::RichText);

    // A bar of its own: beside the inserting commands they would not fit a 1024-pixel screen.
    auto *arrangeBar = new QToolBar(this);
    arrangeBar->setObjectName(QStringLiteral("arrangeTools"));
    arrangeBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout()->addWidget(arrangeBar);
    arrangeBar->addWidget(new QLabel(QStringLiteral(" 排列："), arrangeBar));
    auto arranging = [this, arrangeBar](const char *name, const QString &text, std::function<void()> work) {
        QAction *action = arrangeBar->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, std::move(work));
    };
    using A = DesignDocument::Alignment;
    arranging("alignLeft", QStringLiteral("左对齐"), [this] { m_document.align(A::Left); });
    arranging("alignRight", QStringLiteral("右对齐"), [this] { m_document.align(A::Right); });
    arranging("alignTop", QStringLiteral("顶端对齐"), [this] { m_document.align(A::Top); });
    arranging("alignBottom", QStringLiteral("底端对齐"), [this] { m_document.align(A::Bottom); });
    arranging("alignCentre", QStringLiteral("水平居中"), [this] { m_document.align(A::HorizontalCentre); });
    arranging("alignMiddle", QStringLiteral("垂直居中"), [this] { m_document.align(A::VerticalCentre); });
    arranging("distributeAcross", QStringLiteral("横向等距"), [this] { m_document.distribute(Qt::Horizontal); });
    arranging("distributeDown", QStringLiteral("纵向等距"), [this] { m_document.distribute(Qt::Vertical); });
    arranging("bringToFront", QStringLiteral("置于顶层"), [this] { m_document.bringToFront(); });
    arranging("sendToBack", QStringLiteral("置于底层"), [this] { m_document.sendToBack(); });

    // Undo and redo are re-enabled from the document's history after each change, and once now for
    // the loaded state.
    auto enable = [this, undo, redo] {
        undo->setEnabled(m_document.canUndo());
        redo->setEnabled(m_document.canRedo());
    };
    connect(&m_document, &DesignDocument::changed, this, enable);
    enable();
}

// The root is named after the sample's data set, or "dybst" when it has none, the same fallback
// insertField uses, so the tree and the inserted expressions agree. Double-clicking a column
// inserts it at the default position; the root is ignored.
QWidget *DesignerWindow::buildFieldList()
{
    m_fields = new FieldTree(this);
    m_fields->setObjectName(QStringLiteral("fieldTree"));
    m_fields->setHeaderLabel(QStringLiteral("数据字段（拖到页面上）"));
    m_fields->setDragEnabled(true);
    m_fields->setDragDropMode(QAbstractItemView::DragOnly);
    auto *root = new QTreeWidgetItem(m_fields, {m_sample.name.isEmpty() ? QStringLiteral("dybst") : m_sample.name});
    for (const QString &column : std::as_const(m_sample.columns))
        new QTreeWidgetItem(root, {column});
    root->setExpanded(true);
    connect(m_fields, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (item->parent())
            insertField(item->text(0));
    });
    return m_fields;
}

QWidget *DesignerWindow::buildPage()
{
    auto *area = new QWidget(this);
    auto *grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    m_topRuler = new Ruler(Qt::Horizontal, area);
    m_leftRuler = new Ruler(Qt::Vertical, area);
    // Created without a parent: setWidget below reparents it into the scroll area.
    m_canvas = new DesignCanvas(m_document, m_sample);
    m_scroll = new QScrollArea(area);
    m_scroll->setObjectName(QStringLiteral("pageArea"));
    m_scroll->setWidget(m_canvas);
    m_scroll->setBackgroundRole(QPalette::Dark);
    // Cell 0,0 stays empty, so the top ruler lines up with the scroll area and the left ruler sits
    // beside it.
    grid->addWidget(m_topRuler, 0, 1);
    grid->addWidget(m_leftRuler, 1, 0);
    grid->addWidget(m_scroll, 1, 1);
    // Scrolling moves the canvas and a document change can move the page origin, so either resets
    // the rulers.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, &DesignerWindow::syncRulers);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &DesignerWindow::syncRulers);
    connect(&m_document, &DesignDocument::changed, this, &DesignerWindow::syncRulers);
    syncRulers();
    return area;
}

void DesignerWindow::syncRulers()
{
    // The canvas's position in the viewport goes negative as it scrolls; adding the page origin
    // and the scroll area's frame gives where page 0 mm falls in ruler pixels. Scrolled 100 px
    // with origin 20 and frame 1: 20 − 100 + 1 = −79.
    const QPoint origin = m_canvas->pos() + m_canvas->pageOrigin();
    m_topRuler->setScale(origin.x() + m_scroll->frameWidth(), m_canvas->pixelsPerMm());
    m_leftRuler->setScale(origin.y() + m_scroll->frameWidth(), m_canvas->pixelsPerMm());
}

void DesignerWindow::setZoom(double zoom)
{
    m_canvas->setZoom(zoom);
    // findData gives −1 for a zoom not in the list, which qMax turns into the first entry.
    m_zoom->setCurrentIndex(qMax(0, m_zoom->findData(zoom)));
    syncRulers();
}

// A label of a few centimetres opens large enough to work on, an A4 page at its true size.
void DesignerWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs on the first show only, once the maximised viewport has its size; later shows keep the
    // operator's zoom.
    if (m_zoomChosen)
        return;
    m_zoomChosen = true;
    const Page &page = m_document.page();
    // Dividing out the current zoom gives pixels per mm at 100%.
    const double perMmAtOne = m_canvas->pixelsPerMm() / m_canvas->zoom();
    // The largest zoom at which the page, plus 140 px across and 60 px down for the gutter and
    // margins, fits the viewport. With 4 px/mm and a 1000 × 700 viewport, a 50 × 30 mm label gives
    // min(860/200, 640/120) = 4.3.
    const double fits = qMin((m_scroll->viewport()->width() - 140) / (page.width * perMmAtOne),
                             (m_scroll->viewport()->height() - 60) / (page.height * perMmAtOne));
    double zoom = 1.0;
    // Takes the last listed zoom not above max(1, fits), so the items must stay in ascending order
    // and the result is never below 100%. The 4.3 above picks 400%; an A4 page gives about 0.54,
    // raised to 1, so 100%.
    for (int i = 0; i < m_zoom->count(); ++i)
        if (m_zoom->itemData(i).toDouble() <= qMax(1.0, fits))
            zoom = m_zoom->itemData(i).toDouble();
    setZoom(zoom);
}

void DesignerWindow::updateTitle()
{
    // Only the file's name without its directory is shown, with " *" added while the document is
    // modified.
    const QString name = m_document.fileName().isEmpty() ? QStringLiteral("未命名") : QFileInfo(m_document.fileName()).fileName();
    setWindowTitle(QStringLiteral("模板设计 - %1%2").arg(name, m_document.isModified() ? QStringLiteral(" *") : QString()));
}

DesignDocument::ObjectRef DesignerWindow::place(Object object, QPointF at)
{
    // `at` is page millimetres; (−1, −1), or any point outside the bands, makes bandAt negative.
    int band = m_document.bandAt(at);
    if (band < 0) {
        // Beside what is selected, else in the first band, a little below the last one put there.
        band = m_document.selection().isEmpty() ? 0 : m_document.selection().first().band;
        const int count = int(m_document.page().bands.value(band).objects.size());
        at = QPointF(m_document.page().leftMargin + 2 + (count % 8) * 3, m_document.bandTop(band) + 2 + (count % 8) * 3);
    }
    // The grid is the page's: the corner lands on it, wherever the band begins.
    object.box.moveTopLeft(QPointF(m_document.snapped(at.x()) - m_document.page().leftMargin,
                                   m_document.snapped(at.y()) - m_document.bandTop(band)));
    const DesignDocument::ObjectRef ref = m_document.insert(band, object);
    // Focus returns to the canvas so the arrow keys act on the page right after an insertion.
    m_canvas->setFocus();
    return ref;
}

DesignDocument::ObjectRef DesignerWindow::insertField(const QString &field, QPointF at)
{
    const QString dataSet = m_sample.name.isEmpty() ? QStringLiteral("dybst") : m_sample.name;
    // A 40 × 6 mm memo holding the field expression; freeName supplies an unused name built on the
    // stem.
    Object object{m_document.freeName(QStringLiteral("Memo")), QRectF(0, 0, 40, 6), {}, {}, designerText(fieldText(dataSet, field))};
    return place(object, at);
}

DesignDocument::ObjectRef DesignerWindow::insert(Insert kind)
{
    const QPointF nowhere(-1, -1);
    const QString dataSet = m_sample.name.isEmpty() ? QStringLiteral("dybst") : m_sample.name;
    // Barcodes and QR codes are bound to one column, with a second column given as the fallback
    // field.
    const QString barcodeField = fieldText(dataSet, QStringLiteral("条形码"));
    const QString codeField = fieldText(dataSet, QStringLiteral("药品编号"));   // goods without a barcode
    switch (kind) {
    case Insert::Text:
        return place({m_document.freeName(QStringLiteral("Memo")), QRectF(0, 0, 30, 6), {}, {}, designerText(QStringLiteral("文本"))}, nowhere);
    case Insert::Field:
        // The preferred column when the sample has it, else the first column, else that name
        // anyway for a sample without columns.
        return insertField(m_sample.columns.contains(QStringLiteral("药品全名")) ? QStringLiteral("药品全名")
                                                                              : m_sample.columns.value(0, QStringLiteral("药品全名")));
    case Insert::Barcode:
        return place({m_document.freeName(QStringLiteral("Barcode")), QRectF(0, 0, 40, 15), {}, {},
                      Barcode{barcodeField, Symbology::Ean13, true, codeField}}, nowhere);
    case Insert::QrCode:
        return place({m_document.freeName(QStringLiteral("QRCode")), QRectF(0, 0, 18, 18), {}, {},
                      Barcode{barcodeField, Symbology::QrCode, false, codeField}}, nowhere);
    case Insert::Line:
        // A line is a box with no height: its width is its length.
        return place({m_document.freeName(QStringLiteral("Line")), QRectF(0, 0, 30, 0), {}, {}, Line{}}, nowhere);
    case Insert::Rectangle:
        return place({m_document.freeName(QStringLiteral("Rect")), QRectF(0, 0, 30, 15), Frame{true, 0.3, Qt::black}, {},
                      ReportModel::Rectangle{}}, nowhere);
    case Insert::Picture: {
        // A cancelled chooser or an unreadable file returns an empty ref and inserts nothing; the
        // picture's bytes are read whole into the object.
        const QString path = EngineDialogs::current().chooseFile(this, QStringLiteral("插入图片"),
                                                                 QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.svg)"), false);
        if (path.isEmpty())
            return {};
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            EngineDialogs::current().notice(this, QStringLiteral("不能打开图片“%1”：%2").arg(path, file.errorString()));
            return {};
        }
        return place({m_document.freeName(QStringLiteral("Picture")), QRectF(0, 0, 20, 20), {}, {}, Picture{file.readAll()}}, nowhere);
    }
    case Insert::RichText:
        return place({m_document.freeName(QStringLiteral("Rich")), QRectF(0, 0, 40, 12), {}, {},
                      RichText{QStringLiteral("<b>富文本</b> 可用 <i>HTML</i> 排版")}}, nowhere);
    }
    return {};
}

// Only after a successful commit is the file name taken, the document marked saved and a copy kept
// for designReport; a failure leaves the document modified and reports the file's error text.
bool DesignerWindow::writeTo(const QString &path)
{
    QSaveFile file(path);   // written whole or not at all: a failed save leaves the old template
    if (!file.open(QIODevice::WriteOnly) || file.write(ReportFile::write(m_document.report())) < 0 || !file.commit()) {
        EngineDialogs::current().notice(this, QStringLiteral("不能保存模板“%1”：%2").arg(path, file.errorString()));
        return false;
    }
    m_document.setFileName(path);
    m_document.markSaved();
    m_saved = true;
    m_savedReport = m_document.report();
    updateTitle();
    return true;
}

bool DesignerWindow::save()
{
    // A template without a file name goes through saveAs to get one.
    return m_document.fileName().isEmpty() ? saveAs() : writeTo(m_document.fileName());
}

bool DesignerWindow::saveAs()
{
    const QString path = withSuffix(EngineDialogs::current().chooseFile(this, QStringLiteral("模板另存为"), templateFilter, true),
                                    QStringLiteral("fr3"));
    // An empty path writes nothing and returns false, which keepOrDropChanges treats as staying.
    return !path.isEmpty() && writeTo(path);
}

// True means go ahead. Yes proceeds only when the save succeeds, so a cancelled save-as keeps the
// operator in the window.
bool DesignerWindow::keepOrDropChanges()
{
    if (!m_document.isModified())
        return true;
    switch (EngineDialogs::current().ask(this, QStringLiteral("模板已修改，是否保存？"))) {
    case EngineDialogs::Answer::Yes: return save();
    case EngineDialogs::Answer::No: return true;
    case EngineDialogs::Answer::Cancel: return false;
    }
    return false;
}

void DesignerWindow::newTemplate()
{
    if (keepOrDropChanges())
        m_document.newReport();
}

void DesignerWindow::openTemplate()
{
    if (!keepOrDropChanges())
        return;
    // Asked after the changes are settled; a cancelled chooser leaves the current document as it
    // is.
    const QString path = EngineDialogs::current().chooseFile(this, QStringLiteral("打开模板"), templateFilter, false);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        EngineDialogs::current().notice(this, QStringLiteral("不能打开模板“%1”：%2").arg(path, file.errorString()));
        return;
    }
    // ReportFile::read throws ReportError on content it cannot read; the message goes to the
    // operator and the current document stays loaded.
    try {
        m_document.load(ReportFile::read(file.readAll()), path);
    } catch (const ReportError &e) {
        EngineDialogs::current().notice(this, QStringLiteral("%1\n%2").arg(path, e.text()));
    }
}

void DesignerWindow::preview()
{
    try {
        // Works on a copy, named from the file name, so the preview never changes the document.
        ReportModel::Report report = m_document.report();
        report.name = templateName(m_document.fileName());
        // Fills the template with the sample rows, as the canvas does, and opens the preview
        // modally over the designer.
        const PreparedReport prepared = prepareReport(report, m_sample);
        PreviewWindow::Settings settings{m_document.report().printOptions, true, m_document.report().previewOptions, {}};
        PreviewWindow window(prepared, settings, this);
        window.exec();
    } catch (const ReportError &e) {
        EngineDialogs::current().notice(this, e.text());
    }
}

void DesignerWindow::pageSetup()
{
    PageSetupDialog dialog(m_document.page(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog is tried on a copy first: a 50 mm page with margins of 30 and 25 leaves −5 mm
    // printable and is refused. Only a page that passes is changed in the document through
    // changePage.
    Page page = m_document.page();
    dialog.applyTo(page);
    if (page.printable().width() <= 0 || page.printable().height() <= 0) {
        EngineDialogs::current().notice(this, QStringLiteral("页边距大于页面。"));
        return;
    }
    m_document.changePage([&](Page &target) { dialog.applyTo(target); });
}

// Every way out (the close box, Escape) comes here; changes not saved are asked about.
void DesignerWindow::done(int result)
{
    // When the operator cancels, the window stays open and done is not passed on.
    if (keepOrDropChanges())
        QDialog::done(result);
}

bool designReport(Report &report, const QString &fileName, const DataRows &sample, QWidget *parent)
{
    // A call while another designer is open returns false at once.
    if (designerOpen)
        return false;
    designerOpen = true;
    // The guard lowers the flag on every way out, an exception included.
    const auto closed = qScopeGuard([] { designerOpen = false; });
    DesignerWindow window(report, fileName, sample, parent);
    window.exec();
    // The caller's report is replaced only when the template was saved during the session, with
    // its last saved state, not unsaved edits.
    if (window.wasSaved())
        report = window.savedReport();
    return window.wasSaved();
}
