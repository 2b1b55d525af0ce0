/*
 * Builds a modal, maximised dialog around its own copy of the prepared pages: two tool bars above
 * an outline list and a scroll area holding a PageView. Every tool-bar action runs through
 * guarded, which turns a ReportError into a notice. Actions that change the pages replace
 * m_prepared and then call reload, which re-points the view and rebuilds the outline and the page
 * counter. m_current is the page of record: goToPage sets it and scrolls, while the operator's own
 * scrolling sets it from the page in sight.
 */
#include "previewwindow.h"

#include "enginedialogs.h"
#include "exports.h"
#include "lastexport.h"
#include "pageview.h"
#include "preparedfile.h"
#include "printservice.h"
#include "reporterror.h"
#include "sendjobs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

PreviewWindow::PreviewWindow(const PreparedReport &prepared, const Settings &settings, QWidget *parent)
    : QDialog(parent), m_prepared(prepared), m_settings(settings)
{
    setObjectName(QStringLiteral("PreviewWindow"));
    // A title naming the row, such as 预览 - 第 2/5 行, appears only when the run has more than one
    // row.
    setWindowTitle(m_settings.rowsInRun > 1 ? QStringLiteral("预览 - 第 %1/%2 行").arg(m_settings.rowInRun).arg(m_settings.rowsInRun)
                                             : QStringLiteral("预览"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setModal(true);
    setWindowState(Qt::WindowMaximized);

    // The layout must exist before buildToolBars, which adds each bar to layout(), so the bars sit
    // above the page area added after them.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolBars();
    auto *body = new QHBoxLayout;
    m_outline = new QListWidget(this);
    m_outline->setObjectName(QStringLiteral("outline"));
    m_outline->setFixedWidth(qMax(60, m_settings.previewOptions.outlineWidth));
    // Clearing the list in reload reports row -1, which is ignored.
    connect(m_outline, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            goToPage(row);
    });
    // The tool-bar handlers that use m_view run only when triggered, after this constructor has
    // set it.
    m_view = new PageView;
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pages"));
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_scrolling) // the operator scrolled: the page in sight is the current one
            m_current = m_view->pageAt(value + m_scroll->viewport()->height() / 3);
        updateNavigator();
    });
    body->addWidget(m_outline);
    body->addWidget(m_scroll, 1);
    layout->addLayout(body, 1);
    m_exported = new QLabel(this);   // where the quick export wrote, as no dialog says it
    m_exported->setObjectName(QStringLiteral("exportedTo"));
    layout->addWidget(m_exported);
    m_view->setBarcodeDotsPerInch(knownDotsPerInch(m_settings.printOptions.printer));
    setOutlineVisible(m_settings.previewOptions.outlineVisible);
    // reload needs m_pageNumber from buildToolBars and m_view from above.
    reload();
}

PreviewWindow::~PreviewWindow() = default;

// Two rows of tools: the first with what every preview needs (print, close, the run's
// place, export, pages), the second with the rest; neither hides a button at 1024 × 768.
void PreviewWindow::buildToolBars()
{
    const auto toolBar = [this](const char *name) {
        auto *bar = new QToolBar(this);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        layout()->addWidget(bar);
        return bar;
    };
    QToolBar *main = toolBar("previewTools");
    QToolBar *more = toolBar("previewMoreTools");
    // Each action's work runs inside guarded, so a ReportError it throws becomes a notice.
    auto button = [this](QToolBar *bar, const char *name, const QString &text, std::function<void()> work) {
        QAction *action = bar->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, work] { guarded(work); });
        return action;
    };
    auto menuButton = [](QToolBar *bar, const char *name, const QString &text, QMenu *menu) {
        QAction *action = bar->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setMenu(menu);
        // InstantPopup opens the menu on a plain click of the button.
        qobject_cast<QToolButton *>(bar->widgetForAction(action))->setPopupMode(QToolButton::InstantPopup);
    };

    // Printing needs no mouse: Ctrl+P, and the focus starts on 打印 (Space presses it).
    QAction *print = button(main, "printButton", QStringLiteral("打印"), [this] { printPages(); });
    print->setShortcut(QKeySequence::Print);
    print->setToolTip(QStringLiteral("打印（%1）").arg(print->shortcut().toString(QKeySequence::NativeText)));
    QWidget *printButton = main->widgetForAction(print);
    // StrongFocus so the button accepts the focus set on the next line.
    printButton->setFocusPolicy(Qt::StrongFocus);
    printButton->setFocus();
    button(main, "closeButton", QStringLiteral("关闭"), [this] { close(); });
    // A run of previews, one a row: which one this is, and a way out of the rest of them.
    if (m_settings.rowsInRun > 1) {
        main->addSeparator();
        auto *place = new QLabel(QStringLiteral(" 第 %1/%2 行 ").arg(m_settings.rowInRun).arg(m_settings.rowsInRun), main);
        place->setObjectName(QStringLiteral("runPlace"));
        main->addWidget(place);
        QAction *cancelRest = button(main, "cancelRestButton", QStringLiteral("全部取消"), [this] { this->cancelRest(); });
        // Shift+Esc, apart from the plain Esc that closes the dialog.
        cancelRest->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Escape));
        cancelRest->setToolTip(QStringLiteral("关闭这个预览和这次打印后面的预览，没有打印的行仍然勾选着（%1）")
                                   .arg(cancelRest->shortcut().toString(QKeySequence::NativeText)));
    }
    main->addSeparator();
    auto *exportMenu = new QMenu(this);
    exportMenu->setObjectName(QStringLiteral("exportMenu"));
    // These menu actions are not made by button, so each wraps its own call in guarded.
    exportMenu->addAction(QStringLiteral("PDF 文件…"), this, [this] { guarded([this] { exportPdf(); }); });
    exportMenu->addAction(QStringLiteral("JPEG 图片…"), this, [this] { guarded([this] { exportJpeg(); }); });
    exportMenu->addAction(QStringLiteral("Excel 工作簿…"), this, [this] { guarded([this] { exportXlsx(); }); });
    menuButton(main, "exportButton", QStringLiteral("导出"), exportMenu);
    button(main, "quickExportButton", QStringLiteral("快速导出"), [this] { quickExport(); });
    main->addSeparator();
    button(main, "firstPageButton", QStringLiteral("首页"), [this] { goToPage(0); });
    // goToPage clamps, so 上页 on the first page and 下页 on the last stay put.
    button(main, "previousPageButton", QStringLiteral("上页"), [this] { goToPage(currentPage() - 1); });
    m_pageNumber = new QSpinBox(main);
    m_pageNumber->setObjectName(QStringLiteral("pageNavigator"));
    // The spin box counts pages from 1, goToPage from 0.
    connect(m_pageNumber, &QSpinBox::editingFinished, this, [this] { goToPage(m_pageNumber->value() - 1); });
    main->addWidget(m_pageNumber);
    button(main, "nextPageButton", QStringLiteral("下页"), [this] { goToPage(currentPage() + 1); });
    button(main, "lastPageButton", QStringLiteral("末页"), [this] { goToPage(int(m_prepared.pages.size()) - 1); });

    m_zoom = new QComboBox(more);
    m_zoom->setObjectName(QStringLiteral("zoomButton"));
    // Each item carries its zoom as data: 0.25 to 4.0, then -1.0 for page width and -2.0 for the
    // whole page.
    for (int percent : {25, 50, 75, 100, 150, 200, 300, 400})
        m_zoom->addItem(QStringLiteral("%1%").arg(percent), percent / 100.0);
    m_zoom->addItem(QStringLiteral("页宽"), -1.0);
    m_zoom->addItem(QStringLiteral("整页"), -2.0);
    m_zoom->setCurrentIndex(3); // 1.0
    connect(m_zoom, &QComboBox::activated, this, [this] {
        double zoom = m_zoom->currentData().toDouble();
        // Fit zooms come from the current page and the viewport less a 30 px margin: a 900 px wide
        // viewport and 210 mm paper at 96 dpi give 870 / 793.7 ≈ 1.10. The whole-page zoom is the
        // smaller of the width and height fits.
        if (zoom < 0 && !m_prepared.pages.isEmpty()) {
            const QSizeF paper = m_prepared.paperSize(currentPage());
            const double perMm = logicalDpiX() / 25.4;
            const double fitWidth = (m_scroll->viewport()->width() - 30) / (paper.width() * perMm);
            const double fitPage = qMin(fitWidth, (m_scroll->viewport()->height() - 30) / (paper.height() * perMm));
            zoom = zoom == -1.0 ? fitWidth : fitPage;
        }
        const int page = currentPage();
        // A zoom that is still not positive, from having no pages or a viewport under 30 px, falls
        // back to 1.0.
        m_view->setZoom(zoom > 0 ? zoom : 1.0);
        // The page is read before zooming and scrolled to afterwards, since the old scroll
        // position would point at another page at the new size.
        goToPage(page);
    });
    more->addWidget(new QLabel(QStringLiteral(" 缩放 "), more));
    more->addWidget(m_zoom);

    // Sheets of labels: where on a partly used sheet the labels begin.
    if (!m_prepared.report.pages.isEmpty() && m_prepared.report.pages.first().sheet.isSheet()) {
        const ReportModel::SheetLayout &sheet = m_prepared.report.pages.first().sheet;
        m_firstPosition = new QSpinBox(more);
        m_firstPosition->setObjectName(QStringLiteral("firstPosition"));
        m_firstPosition->setRange(1, sheet.positions());
        // A stored position outside 1 to the number of places is clamped for display.
        m_firstPosition->setValue(qBound(1, m_prepared.report.printOptions.firstPosition, sheet.positions()));
        m_firstPosition->setToolTip(QStringLiteral("用了一部分的标签纸：从第几个标签位置开始（%1 列 × %2 行，按行数，左上角为 1）")
                                        .arg(sheet.columns).arg(sheet.rows));
        // Each change prepares all pages again through setFirstPosition.
        connect(m_firstPosition, &QSpinBox::valueChanged, this, [this](int position) { guarded([&] { setFirstPosition(position); }); });
        auto *caption = new QLabel(QStringLiteral(" 从第 "), more);
        caption->setBuddy(m_firstPosition);
        more->addWidget(caption);
        more->addWidget(m_firstPosition);
        more->addWidget(new QLabel(QStringLiteral(" 个标签起 "), more));
    }

    more->addSeparator();
    button(more, "findButton", QStringLiteral("查找"), [this] {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("查找"), QStringLiteral("查找内容："), QLineEdit::Normal, {}, &ok);
        // Empty text or a cancelled dialog searches nothing; only a search that found nothing says
        // so.
        if (ok && !text.isEmpty() && !find(text))
            EngineDialogs::current().notice(this, QStringLiteral("找不到“%1”。").arg(text));
    });
    QAction *outline = button(more, "outlineButton", QStringLiteral("大纲"), [this] { setOutlineVisible(!m_outline->isVisible()); });
    outline->setCheckable(true);
    button(more, "pageSetupButton", QStringLiteral("页面设置"), [this] { pageSetupDialog(); });

    auto *toolsMenu = new QMenu(this);
    toolsMenu->addAction(QStringLiteral("复制当前页为图片"), this, [this] {
        // Nothing is copied when there are no pages, as there is no current page to render.
        if (!m_prepared.pages.isEmpty())
            QApplication::clipboard()->setImage(Exports::image(m_prepared, currentPage(), 200));
    });
    toolsMenu->addAction(QStringLiteral("重新生成页面"), this, [this] {
        guarded([this] {
            // Prepared again from the same template and data; if that throws, the assignment never
            // happens, the old pages stay and guarded shows the error.
            m_prepared = prepareReport(m_prepared.report, m_prepared.data);
            reload();
        });
    });
    menuButton(more, "toolsButton", QStringLiteral("工具"), toolsMenu);
    QAction *edit = button(more, "editButton", QStringLiteral("编辑"), [this] { editTemplate(); });
    // Without an edit callback the button stays disabled, and editTemplate also returns at once.
    edit->setEnabled(bool(m_settings.edit));
    more->addSeparator();
    button(more, "openButton", QStringLiteral("打开"), [this] { openPrepared(); });
    button(more, "saveButton", QStringLiteral("保存"), [this] { savePrepared(); });
}

// Only ReportError is caught; any other exception leaves the slot.
void PreviewWindow::guarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (const ReportError &e) {
        EngineDialogs::current().notice(this, e.text());
    }
}

void PreviewWindow::reload()
{
    // This also clears the view's search marks.
    m_view->setReport(&m_prepared);
    m_outline->clear();
    for (int i = 0; i < m_prepared.pages.size(); ++i)
        m_outline->addItem(QStringLiteral("第 %1 页").arg(i + 1));
    // With no pages the range is 0 to 0 so the box can show 0; otherwise it runs from 1 to the
    // page count.
    m_pageNumber->setRange(m_prepared.pages.isEmpty() ? 0 : 1, qMax(0, int(m_prepared.pages.size())));
    // A suffix such as " / 12" after the current page number.
    m_pageNumber->setSuffix(QStringLiteral(" / %1").arg(m_prepared.pages.size()));
    // reload itself does not scroll; openPrepared and setFirstPosition follow it with goToPage(0).
    updateNavigator();
}

int PreviewWindow::currentPage() const
{
    return m_current;
}

void PreviewWindow::goToPage(int page)
{
    // With no pages m_current is left as it was.
    if (m_prepared.pages.isEmpty())
        return;
    m_current = qBound(0, page, int(m_prepared.pages.size()) - 1);
    m_scrolling = true;
    // Six pixels above the page's top, half the gap, so a strip of background shows above it.
    m_scroll->verticalScrollBar()->setValue(m_view->pageTop(m_current) - 6);
    m_scrolling = false;
    updateNavigator();
}

void PreviewWindow::updateNavigator()
{
    // Blocked so that setting the value emits nothing back to this window's handlers.
    const QSignalBlocker quiet(m_pageNumber);
    m_pageNumber->setValue(m_prepared.pages.isEmpty() ? 0 : currentPage() + 1);
}

QString PreviewWindow::chooseFile(const QString &caption, const QString &filter, bool save)
{
    return EngineDialogs::current().chooseFile(this, caption, filter, save);
}

bool PreviewWindow::printPages()
{
    // The pages as shown, with the copies and printer of the run.
    PreparedReport job = m_prepared;
    const int firstPosition = job.report.printOptions.firstPosition;
    job.report.printOptions = m_settings.printOptions;
    job.report.printOptions.firstPosition = firstPosition;
    const JobOutcome sent = sendJobs({job}, m_settings.printOptions.showDialog, m_settings.showProgress, this,
                                     [this](const QString &notice) { EngineDialogs::current().notice(this, notice); })
                                .first();
    // Stays true once any print was queued, even if a later one is not.
    m_printed = m_printed || sent.queued();
    // A refusal becomes a ReportError; from the button, guarded shows it as a notice.
    if (sent.state == JobOutcome::State::Refused)
        throw ReportError(QStringLiteral("没有打印：%1").arg(sent.reason));
    return sent.queued();
}

void PreviewWindow::cancelRest()
{
    // Set before close so a caller reading restCancelled after the dialog ends sees it.
    m_restCancelled = true;
    close();
}

void PreviewWindow::openPrepared()
{
    const QString path = chooseFile(QStringLiteral("打开报表"), QStringLiteral("已生成的报表 (*.fp3)"), false);
    if (path.isEmpty())
        return;
    QFile file(path);
    // Thrown before m_prepared is touched; likewise if reading throws, the assignment never
    // happens and the current pages remain.
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("不能打开文件“%1”：%2").arg(path, file.errorString()));
    m_prepared = PreparedFile::read(file.readAll());
    m_current = 0;
    reload();
    goToPage(0);
}

void PreviewWindow::savePrepared()
{
    const QString path = withSuffix(chooseFile(QStringLiteral("保存报表"), QStringLiteral("已生成的报表 (*.fp3)"), true), QStringLiteral("fp3"));
    if (path.isEmpty())
        return;
    QFile file(path);
    // Truncate so a shorter report does not leave the tail of a longer one; a failed open or write
    // reports Qt's error string.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(PreparedFile::write(m_prepared)) < 0)
        throw ReportError(QStringLiteral("不能写入文件“%1”：%2").arg(path, file.errorString()));
}

void PreviewWindow::exportPdf()
{
    const QString path = withSuffix(chooseFile(QStringLiteral("导出 PDF"), QStringLiteral("PDF 文件 (*.pdf)"), true), QStringLiteral("pdf"));
    if (!path.isEmpty())
        LastExport::write(m_prepared, LastExport::Kind::Pdf, path);
}

void PreviewWindow::exportJpeg()
{
    const QString path = withSuffix(chooseFile(QStringLiteral("导出 JPEG"), QStringLiteral("JPEG 图片 (*.jpg)"), true), QStringLiteral("jpg"));
    if (!path.isEmpty())
        LastExport::write(m_prepared, LastExport::Kind::Jpeg, path);
}

void PreviewWindow::exportXlsx()
{
    const QString path = withSuffix(chooseFile(QStringLiteral("导出 Excel"), QStringLiteral("Excel 工作簿 (*.xlsx)"), true), QStringLiteral("xlsx"));
    if (!path.isEmpty())
        LastExport::write(m_prepared, LastExport::Kind::Xlsx, path);
}

QString PreviewWindow::quickExport()
{
    const QString path = LastExport::repeat(m_prepared);
    // Native separators, such as backslashes on Windows.
    m_exported->setText(QStringLiteral(" 已导出：%1 ").arg(QDir::toNativeSeparators(path)));
    return path;
}

void PreviewWindow::setFirstPosition(int position)
{
    // Returns quietly for reports that are not label sheets, as the spin box is only built for
    // them.
    if (m_prepared.report.pages.isEmpty() || !m_prepared.report.pages.first().sheet.isSheet())
        return;
    m_prepared.report.printOptions.firstPosition = qBound(1, position, m_prepared.report.pages.first().sheet.positions());
    m_prepared = prepareReport(m_prepared.report, m_prepared.data);
    // The clamped value is written back without re-entering this method through valueChanged.
    const QSignalBlocker quiet(m_firstPosition);
    m_firstPosition->setValue(m_prepared.report.printOptions.firstPosition);
    // The page layout has changed, so the view restarts at the first page.
    m_current = 0;
    reload();
    goToPage(0);
}

bool PreviewWindow::find(const QString &text)
{
    const int pages = int(m_prepared.pages.size());
    for (int step = 0; step < pages; ++step) {
        // Searching wraps: with 5 pages and m_findFrom 4 it looks at pages 4, 0, 1, 2, 3. With no
        // pages the loop never runs, so there is no modulo by zero.
        const int page = (m_findFrom + step) % pages;
        QList<QRectF> found;
        for (const ShownText &shown : shownTexts(m_prepared, page))
            if (shown.text.contains(text, Qt::CaseInsensitive))
                found << shown.box;
        if (!found.isEmpty()) {
            m_view->setHighlight(page, found);
            goToPage(page);
            // The next search starts at the following page, so a second find skips further matches
            // on this one.
            m_findFrom = page + 1;
            return true;
        }
    }
    // Nothing found: the marks are cleared and the start page is kept.
    m_view->setHighlight(-1, {});
    return false;
}

void PreviewWindow::setOutlineVisible(bool visible)
{
    m_outline->setVisible(visible);
}

void PreviewWindow::applyPageSetup(double leftMm, double topMm, double rightMm, double bottomMm, bool landscape)
{
    ReportModel::Report report = m_prepared.report;
    for (ReportModel::Page &page : report.pages) {
        // Changing orientation swaps the paper's sides: a 210 × 297 portrait page becomes 297 ×
        // 210.
        if (page.landscape != landscape)
            std::swap(page.width, page.height);
        page.landscape = landscape;
        page.leftMargin = leftMm;
        page.topMargin = topMm;
        page.rightMargin = rightMm;
        page.bottomMargin = bottomMm;
        // Thrown while only the copy has changed, so a margin too large on any page leaves the
        // shown pages as they were.
        if (page.printable().width() <= 0 || page.printable().height() <= 0)
            throw ReportError(QStringLiteral("页边距大于页面"));
    }
    m_prepared = prepareReport(report, m_prepared.data);
    // Keeps the current page inside the new count: going from 10 pages to 6, page index 8 becomes
    // 5.
    m_current = qMin(m_current, qMax(0, int(m_prepared.pages.size()) - 1));
    reload();
}

void PreviewWindow::editTemplate()
{
    ReportModel::Report report = m_prepared.report;
    // A cancelled or unsaved edit changes nothing.
    if (!m_settings.edit || !m_settings.edit(report))
        return;
    report.name = m_prepared.report.name; // the designer saves the layout, the name is the file's
    m_prepared = prepareReport(report, m_prepared.data);
    m_current = qMin(m_current, qMax(0, int(m_prepared.pages.size()) - 1));
    reload();
}

void PreviewWindow::pageSetupDialog()
{
    if (m_prepared.report.pages.isEmpty())
        return;
    // The dialog starts from the first page's settings, but applyPageSetup applies them to every
    // page.
    const ReportModel::Page &page = m_prepared.report.pages.first();
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("页面设置"));
    auto *form = new QFormLayout(&dialog);
    auto margin = [&](double value) {
        auto *box = new QDoubleSpinBox(&dialog);
        box->setRange(0, 200);
        box->setSuffix(QStringLiteral(" mm"));
        box->setValue(value);
        return box;
    };
    QDoubleSpinBox *left = margin(page.leftMargin), *top = margin(page.topMargin), *right = margin(page.rightMargin),
                   *bottom = margin(page.bottomMargin);
    auto *orientation = new QComboBox(&dialog);
    orientation->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
    orientation->setCurrentIndex(page.landscape ? 1 : 0);
    form->addRow(QStringLiteral("左边距"), left);
    form->addRow(QStringLiteral("上边距"), top);
    form->addRow(QStringLiteral("右边距"), right);
    form->addRow(QStringLiteral("下边距"), bottom);
    form->addRow(QStringLiteral("方向"), orientation);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() == QDialog::Accepted)
        applyPageSetup(left->value(), top->value(), right->value(), bottom->value(), orientation->currentIndex() == 1);
}
