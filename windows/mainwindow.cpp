#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "chainlink.h"
#include "connection.h"
#include "connectionstring.h"
#include "copiesdelegate.h"
#include "errorreport.h"
#include "focuschain.h"
#include "helpdocument.h"
#include "latininput.h"
#include "windowfonts.h"
#include "gridfooter.h"
#include "icons.h"
#include "labeloutput.h"
#include "openeditor.h"
#include "picklist.h"
#include "printlistmodel.h"
#include "prompts.h"
#include "query.h"
#include "repricedlabels.h"
#include "reporthost.h"
#include "reportobject.h"
#include "scannerkeys.h"
#include "shell.h"
#include "stationprinters.h"
#include "spreadsheetexport.h"
#include "waitingscans.h"
#include "workbookimport.h"
#include "workbookimportcommand.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QStatusBar>

MainWindow::MainWindow(const QString &programDir, QWidget *parent)
    : ModalWindow(parent), m_ui(new Ui::MainWindow), m_programDir(programDir), m_cnn(std::make_unique<Connection>()),
      m_stationPrinters(std::make_unique<StationPrintersInDatabase>(*m_cnn))
{
    m_ui->setupUi(this);
    setWindowTitle(applicationTitle() + QStringLiteral("  ") + supportContacts());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setWindowState(Qt::WindowMaximized);
    setWindowFont(this, QStringLiteral("宋体"), 15);
    setWindowFont(m_ui->zjdy, QStringLiteral("宋体"), 13);
    setButtonIcon(m_ui->dybtn, "print");
    setButtonIcon(m_ui->sjbtn, "design");
    setButtonIcon(m_ui->BitBtn3, "close");
    setUpKeyboard();
    setUpScanner();

    m_bqqry = std::make_unique<Query>(*m_cnn);
    m_bqqry->setSql(printListViewSql());
    m_wzdqry = std::make_unique<Query>(*m_cnn);
    m_wzdqry->setSql(notFoundViewSql());
    m_printList = std::make_unique<PrintList>(*m_cnn, *m_bqqry, *m_wzdqry, static_cast<PrintListWindow &>(*this));
    m_dyqry = std::make_unique<Query>(*m_cnn);
    m_reportHost = std::make_unique<ProgramReportHost>(this);
    m_bqprn = std::make_unique<ReportObject>(*m_reportHost);
    m_bqprn->setDataSet(QStringLiteral("dybst"), m_dyqry.get());
    m_labelOutput = std::make_unique<LabelOutput>(*m_cnn, *m_bqqry, *m_dyqry, *m_printList, *m_bqprn);
    m_listImport = std::make_unique<WorkbookImportCommand>(*m_cnn, printListImport(), m_ui->pgb);
    m_excel = std::make_unique<ExcelConnectors>();

    setUpGrid();
    setUpPickList();
    buildPopupMenu();
    buildTemplateMenu();
    buildDesignMenu();
    connect(m_ui->BitBtn3, &QPushButton::clicked, this, &QWidget::close);
    m_ui->lcp->installEventFilter(this);
    m_ui->sm->installEventFilter(this);
    connect(m_ui->sm, &QLineEdit::textChanged, this, [this] { guard([this] { searchGoods(); }); });

    guard([this] { openDatabase(); });
}

MainWindow::~MainWindow() = default;

void MainWindow::attach(QWidget *login, QDialog *notFound, QDialog *about, QDialog *accounts, QDialog *catalogue)
{
    m_login = login;
    m_notFound = notFound;
    m_about = about;
    m_accounts = accounts;
    m_catalogue = catalogue;
}

void MainWindow::openDatabase()
{
    m_cnn->close();
    m_cnn->setConnectionString(mainConnectionString(m_programDir));
    m_cnn->open();
    // A chain's station works from its copy of the catalogue, which its link keeps current
    // on a thread of its own; the status bar says how current it is.
    if (const QString server = m_cnn->catalogueServerInfo(); !server.isEmpty()) {
        m_chain = std::make_unique<ChainLink>(m_cnn->databasePath(), server);
        m_chainStatus = new QLabel(m_ui->StatusBar1);
        m_chainStatus->setObjectName(QStringLiteral("chainStatus"));
        m_ui->StatusBar1->addPermanentWidget(m_chainStatus);
        connect(m_chain.get(), &ChainLink::statusChanged, this, &MainWindow::showChainStatus);
        connect(m_chain.get(), &ChainLink::catalogueChanged, this, [this](bool printListChanged) {
            guard([&] { followCatalogue(printListChanged); });
        });
        showChainStatus();
    }
    m_pickList->readAheadWhileIdle();
}

void MainWindow::showChainStatus()
{
    const ChainStatus &status = m_chain->status();
    m_chainStatus->setText(chainStatusText(status));
    m_chainStatus->setToolTip(status.reason);
}

// Goods changed in the catalogue: the detail boxes show their new values at once, and the
// print list too, or, while the operator types into one of its cells, as soon as the window
// is active again.
void MainWindow::followCatalogue(bool printListChanged)
{
    m_pickList->readAheadWhileIdle();   // the next key would otherwise read the changed catalogue's order
    m_printList->refreshDetails();
    m_printListStale = m_printListStale || printListChanged;
    if (!m_printListStale || !m_bqqry->isOpen() || hasOpenEditor(*m_ui->bqgrid))
        return;
    m_printListStale = false;
    m_bqqry->post();   // a row entered and left alone, as moving to another row would
    m_printList->reloadPrintList();
}

// The daily road without a mouse: keys for the two menu buttons, a Tab chain of the
// controls the operator works with, and codes typed as Latin text whatever input method
// is on.
void MainWindow::setUpKeyboard()
{
    const std::pair<QPushButton *, QKeySequence> keys[] = {
        {m_ui->dybtn, QKeySequence(Qt::CTRL | Qt::Key_P)},
        {m_ui->sjbtn, QKeySequence(Qt::CTRL | Qt::Key_D)},
    };
    for (const auto &[button, key] : keys) {
        // The menu opens at once, not after a button's pressed look: the keys typed after
        // it choose from the menu.
        connect(new QShortcut(key, this), &QShortcut::activated, button, &QPushButton::click);
        button->setToolTip(QStringLiteral("%1（%2）").arg(button->text(), key.toString(QKeySequence::NativeText)));
    }
    // A click on a button or on 直接打印 leaves the focus where it was (in 条码扫描, as a
    // rule); Tab still reaches them.
    for (QWidget *button : {static_cast<QWidget *>(m_ui->dybtn), static_cast<QWidget *>(m_ui->sjbtn),
                            static_cast<QWidget *>(m_ui->BitBtn3), static_cast<QWidget *>(m_ui->zjdy)})
        button->setFocusPolicy(Qt::TabFocus);
    // The focus parkings take the focus only from the program; the detail boxes are read
    // by eye and can still be clicked to copy from.
    for (QWidget *parking : {m_ui->tempedit, m_ui->ltempedit})
        parking->setFocusPolicy(Qt::NoFocus);
    for (QWidget *detail : {m_ui->cp, m_ui->gy, m_ui->cj, m_ui->gg, m_ui->sj})
        detail->setFocusPolicy(Qt::ClickFocus);
    typeLatinOnly(m_ui->lcp);
}

// A scanner's code goes into 条码扫描 wherever the focus is, never to a button, a menu or a
// box; in the catalogue window and the windows over it codes are typed into cells, and a
// scanner types there as a keyboard does.
void MainWindow::setUpScanner()
{
    m_waitingScans = new WaitingScans(this, [this](const QString &code) { takeScan(code); });
    m_scannerKeys = ScannerKeys::onThisDisplay([this](const QString &code) { scanArrived(code); },
                                               [this] { return typingIntoTheCatalogue(); });
}

bool MainWindow::typingIntoTheCatalogue() const
{
    for (const QWidget *window = QApplication::activeWindow(); window; window = window->parentWidget())
        if (window == m_catalogue)
            return true;
    return false;
}

void MainWindow::scanArrived(const QString &code)
{
    m_waitingScans->arrive(code);
}

void MainWindow::takeScan(const QString &code)
{
    m_ui->lcp->setText(code);
    scanBoxEnter();
}

void MainWindow::backToScanBox()
{
    m_ui->lcp->setFocus();
}

void MainWindow::setUpGrid()
{
    QTableView *grid = m_ui->bqgrid;
    m_bqgridModel = new PrintListModel(*m_bqqry, this);
    grid->setModel(m_bqgridModel);
    m_bqgridModel->applyWidths(grid);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->horizontalHeader()->setFixedHeight(20);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                          | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    grid->setItemDelegateForColumn(PrintListModel::Copies, new CopiesDelegate(grid));
    grid->installEventFilter(this);
    letCtrlTabLeave(grid);

    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == PrintListModel::Tick)
            guard([this] { toggleAllTicks(); });
    });
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                guard([&] { gridCellChanged(current, previous); });
            });
    followCurrentRow(grid, *m_bqqry);
    chineseInputByColumn(grid, [](int column) { return column == PrintListModel::Supplier; });

    m_footer = new GridFooter(grid, [this](int column) -> QString {
        switch (column) {
        case 0: return QStringLiteral("品种");
        case 1: return QString::number(m_bqgridModel->rowTotal());
        case 9: return QStringLiteral("总份数");
        case 10: return QString::number(m_bqgridModel->copiesTotal());
        default: return {};
        }
    }, m_ui->Panel2);
    m_footer->setObjectName(QStringLiteral("bqgridFooter"));
    static_cast<QBoxLayout *>(m_ui->Panel2->layout())->insertWidget(1, m_footer);
    connect(m_bqgridModel, &QAbstractItemModel::modelReset, m_footer, qOverload<>(&QWidget::update));
    connect(m_bqgridModel, &QAbstractItemModel::dataChanged, m_footer, qOverload<>(&QWidget::update));
}

void MainWindow::setUpPickList()
{
    m_pickList = new PickList(*m_cnn, this);
    QTableView *lgrid = m_ui->lgrid;
    lgrid->setModel(m_pickList);
    for (int c = 0; c < PickList::columns().size(); ++c)
        lgrid->setColumnWidth(c, PickList::columns().at(c).width);
    // The names (药品全名) take the width the panel has beyond the other columns.
    lgrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    lgrid->verticalHeader()->hide();
    lgrid->verticalHeader()->setDefaultSectionSize(18);
    lgrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lgrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    lgrid->setSelectionMode(QAbstractItemView::SingleSelection);
    lgrid->installEventFilter(this);
    letCtrlTabLeave(lgrid);
    connect(lgrid, &QAbstractItemView::doubleClicked, this, [this] { guard([this] { pickCurrent(); }); });
    connect(m_pickList, &PickList::readFailed, this, &reportError);
    m_ui->skcp->raise();
}

void MainWindow::buildPopupMenu()
{
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    auto entry = [this](const char *name, const QString &caption) {
        QAction *action = m_popup->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    auto showing = [this, entry](const char *name, const QString &caption, QDialog *const *window) {
        connect(entry(name, caption), &QAction::triggered, this, [this, window] { showOver(*window); });
    };
    auto running = [this, entry](const char *name, const QString &caption, void (PrintList::*operation)()) {
        connect(entry(name, caption), &QAction::triggered, this,
                [this, operation] { guard([this, operation] { (m_printList.get()->*operation)(); }); });
    };
    const QString divider = QStringLiteral("-------------");
    running("N1", QStringLiteral("删除当前行"), &PrintList::deleteCurrentRow);
    running("N2", QStringLiteral("删除所有"), &PrintList::deleteAllRows);
    entry("N3", divider);
    connect(entry("Excel1", QStringLiteral("从Excel导入")), &QAction::triggered, this, [this] { guard([this] { importPrintList(); }); });
    connect(entry("Excel2", QStringLiteral("导出Excel")), &QAction::triggered, this, [this] { guard([this] { exportPrintListToExcel(); }); });
    connect(entry("priceChangeLabels", QStringLiteral("调价标签")), &QAction::triggered, this, [this] {
        guard([this] {
            addRepricedLabels(*m_cnn);
            m_printList->reloadPrintList();
        });
    });
    showing("N5", QStringLiteral("未找到的商品"), &m_notFound);
    entry("N6", divider);
    showing("N9", QStringLiteral("商品资料"), &m_catalogue);
    showing("N8", QStringLiteral("用户管理"), &m_accounts);
    entry("N10", divider);
    auto shellOpen = [this, entry](const char *name, const QString &caption, const QString &program, const QString &parameter) {
        connect(entry(name, caption), &QAction::triggered, this,
                [program, parameter] { guard([&] { Shell::current().open(program, parameter); }); });
    };
    connect(entry("N11", QStringLiteral("帮助")), &QAction::triggered, this, [this] {
        guard([this] { Shell::current().open(QStringLiteral("WINWORD.EXE"), findHelpDocument(QDir::currentPath(), m_programDir)); });
    });
    shellOpen("N12", QStringLiteral("Tavrin医药进销存管理软件下载"), QStringLiteral("iexplore.exe"),
              QStringLiteral("https://www.tavrin.example/download/jxc"));
    shellOpen("N13", QStringLiteral("Tavrin药店会员管理软件下载"), QStringLiteral("iexplore.exe"),
              QStringLiteral("https://www.tavrin.example/download/member"));
    showing("N7", QStringLiteral("关于软件"), &m_about);

    connect(m_ui->bqgrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_popup->popup(m_ui->bqgrid->viewport()->mapToGlobal(at)); });
}

namespace {

struct TemplateEntry {
    const char *name;
    const char *caption;
    const char *file;   // in the program's folder
};

// Entries of a template menu, each running `work` with its template's path.
void addTemplateEntries(QMenu *menu, const QString &programDir, std::initializer_list<TemplateEntry> entries,
                        const std::function<void(const QString &path)> &work)
{
    for (const TemplateEntry &entry : entries) {
        QAction *action = menu->addAction(QString::fromUtf8(entry.caption));
        action->setObjectName(QString::fromLatin1(entry.name));
        const QString path = programDir + QString::fromUtf8(entry.file);
        QObject::connect(action, &QAction::triggered, menu, [work, path] { guard([&] { work(path); }); });
    }
}

} // namespace

void MainWindow::buildTemplateMenu()
{
    m_dypop = new QMenu(this);
    m_dypop->setObjectName(QStringLiteral("dypop"));
    addTemplateEntries(m_dypop, m_programDir,
                       {{"MenuItem1", "标签 100", "标签100.fr3"}, {"MenuItem2", "标签 65", "标签65.fr3"},
                        {"MenuItem4", "标签 97", "标签97.fr3"}, {"N10111", "标签 101-1", "标签101-1.fr3"},
                        {"N10121", "标签 101-2", "标签101-2.fr3"}},
                       [this](const QString &path) {
                           commitOpenEditor(*m_ui->bqgrid);
                           backToScanBox();   // after the run, also one that ends in an error
                           const LabelRun run = m_labelOutput->printSelectedLabels(path, [this] { return m_ui->zjdy->isChecked(); });
                           if (run.nothingTicked())
                               Prompts::current().message(QStringLiteral("信息"),
                                                          QStringLiteral("没有勾选要打印的商品。\r请先在“选择”列勾选要打印标签的行，再选模板。"),
                                                          Prompts::Icon::Information);
                           else if (const QString told = run.message(); !told.isEmpty())
                               Prompts::current().message(QStringLiteral("信息"), told, Prompts::Icon::Exclamation);
                       });
    addTemplateEntries(m_dypop, m_programDir, {{"A41", "清单 A4", "清单A4.fr3"}}, [this](const QString &path) {
        commitOpenEditor(*m_ui->bqgrid);
        backToScanBox();
        m_labelOutput->printListA4(path, m_ui->zjdy->isChecked());
    });
    connect(m_ui->dybtn, &QPushButton::clicked, this, [this] { popUnder(m_dypop, m_ui->dybtn); });
}

void MainWindow::buildDesignMenu()
{
    m_szpop = new QMenu(this);
    m_szpop->setObjectName(QStringLiteral("szpop"));
    addTemplateEntries(m_szpop, m_programDir,
                       {{"MenuItem3", "设计 标签 100", "标签100.fr3"}, {"MenuItem5", "设计 标签 65", "标签65.fr3"},
                        {"MenuItem6", "设计 标签 97", "标签97.fr3"}, {"MenuItem7", "设计 标签 101-1", "标签101-1.fr3"},
                        {"MenuItem8", "设计 标签 101-2", "标签101-2.fr3"}, {"A42", "设计 清单 A4", "清单A4.fr3"}},
                       [this](const QString &path) {
                           backToScanBox();
                           m_labelOutput->designTemplate(path);
                       });
    // The newest row goes to the designer first; a database error leaves the menu unshown.
    connect(m_ui->sjbtn, &QPushButton::clicked, this, [this] {
        guard([this] {
            m_labelOutput->loadSampleRow();
            popUnder(m_szpop, m_ui->sjbtn);
        });
    });
}

// A button's menu opens under it, whether pressed by mouse or by its key.
void MainWindow::popUnder(QMenu *menu, QWidget *button)
{
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// A value still being typed into a grid cell is handed to the row before a print run.
void MainWindow::showEvent(QShowEvent *event)
{
    ModalWindow::showEvent(event);
    if (!event->spontaneous()) {
        m_ui->lcp->setFocus();
        guard([this] { openLists(); });
        if (m_scannerKeys)
            m_scannerKeys->setOn(true);
    }
}

void MainWindow::hideEvent(QHideEvent *event)
{
    ModalWindow::hideEvent(event);
    if (m_scannerKeys && !event->spontaneous())
        m_scannerKeys->setOn(false);
}

// A window over this one may have changed goods the print list holds or the detail boxes
// show: they are read anew, showing their values as the catalogue has them now. The
// operator comes back to 条码扫描.
void MainWindow::showOver(QDialog *window)
{
    backToScanBox();
    window->exec();
    m_pickList->readAheadWhileIdle();   // the catalogue may have changed: its order is read in idle time, not on the next key
    guard([this] {
        openLists();
        m_printList->reloadPrintList();
        m_printList->refreshDetails();
    });
}

// Each time the window becomes active, the first showing and every return from a window
// opened over it (a message box is not a window of the program): the print list and the
// not-found list are opened unless already open.
void MainWindow::openLists()
{
    m_bqqry->open();
    m_wzdqry->open();
    if (m_chain)
        followCatalogue(false);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    ModalWindow::closeEvent(event);
    if (m_login)
        m_login->close();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == m_ui->lcp && enter) {
            guard([this] { scanBoxEnter(); });
            return true;
        }
        if (watched == m_ui->sm && enter) {
            guard([this] { searchBoxEnter(); });
            return true;
        }
        if ((watched == m_ui->sm || watched == m_ui->lgrid) && key == Qt::Key_Escape && m_ui->skcp->isVisible()) {
            closePickList();
            return true;
        }
        if (watched == m_ui->sm && key == Qt::Key_Down) {
            if (m_ui->skcp->isVisible())
                m_ui->lgrid->setFocus();
            return true;
        }
        if (watched == m_ui->lgrid && enter) {
            guard([this] { pickCurrent(); });
            return true;
        }
    }
    // Entering the grid puts its current row into editing (an empty list begins a blank row).
    if (watched == m_ui->bqgrid && event->type() == QEvent::FocusIn)
        guard([this] { m_bqqry->edit(); });
    return ModalWindow::eventFilter(watched, event);
}

// A scan that fails, for any reason, ends in the one report of failed scans: the operator's
// scanner goes on typing into the box, and no box may stand in its way. The code scanned
// is named, since it went nowhere (the database held by another program, say).
void MainWindow::scanBoxEnter()
{
    const QString code = m_ui->lcp->text();
    if (!code.isEmpty()) {
        try {
            m_printList->addFromScanBox();
        } catch (...) {
            scanFailed(QStringLiteral("“%1”没有加入打印清单，请再扫一次：%2").arg(code, caughtErrorText()));
        }
    }
    m_ui->ltempedit->setFocus();
    m_ui->lcp->clear();
    m_ui->lcp->setFocus();
}

void MainWindow::searchBoxEnter()
{
    if (!m_ui->sm->text().isEmpty())
        m_printList->addFromQueryBox();
    m_ui->tempedit->setFocus();
    m_ui->sm->clear();
    m_ui->sm->setFocus();
}

// Runs on every change of the search box, typed or not.
void MainWindow::searchGoods()
{
    if (!m_ui->sm->text().isEmpty()) {
        placePickList();
        m_ui->skcp->show();
        m_ui->skcp->raise();
        m_pickList->search(m_ui->sm->text());
        if (m_pickList->rowCount() > 0)
            m_ui->lgrid->setCurrentIndex(m_pickList->index(0, 0));
    } else {
        m_ui->skcp->hide();
        m_pickList->clear();   // its snapshot would hold the database's log back meanwhile
    }
    m_ui->sm->setFocus();
}

// Escape leaves the text in the search box and the operator there.
void MainWindow::closePickList()
{
    hidePickList();
    m_pickList->clear();
    m_ui->sm->setFocus();
}

void MainWindow::placePickList()
{
    // Under the search box, as wide as the window leaves room for: long names show whole.
    const int left = 335;
    m_ui->skcp->setGeometry(left, 32, qMax(646, width() - left - 8), 248);
}

// Goods picked, the operator is back in 条码扫描 for the next scan.
void MainWindow::pickCurrent()
{
    m_printList->addFromPickList(m_pickList->codeAt(m_ui->lgrid->currentIndex().row()));
    backToScanBox();
}

void MainWindow::toggleAllTicks()
{
    if (m_bqgridModel->allTicked())
        m_printList->clearSelection();
    else
        m_printList->selectAll();
    m_printList->reloadPrintList();
}

// Leaving a column saves the row's pending change; moving to another row saves it too, as
// the list's current row follows the grid's.
void MainWindow::gridCellChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (m_bqqry->isOpen() && previous.isValid() && current.column() != previous.column())
        m_bqqry->commit();
}

// Print-list rows from a workbook; the list is read anew afterwards whatever happened.
void MainWindow::importPrintList()
{
    backToScanBox();
    m_listImport->run(this);
    m_printList->reloadPrintList();
}

// The print list into a new workbook of Excel, as the grid shows it from its third column.
// The grid's current row moves along with the export and ends on the list's last row.
void MainWindow::exportPrintListToExcel()
{
    const QList<ExportColumn> columns = visibleColumns(m_ui->bqgrid, m_bqgridModel->columns(), 2);
    exportToExcel(*m_excel, m_ui->StatusBar1, QStringLiteral("打印清单"), [&](Worksheet &sheet, const ExportProgress &progress) {
        exportPrintList(sheet, *m_bqqry, columns, QDateTime::currentDateTime(), QLocale::system(), progress);
    });
}

QString MainWindow::scanBoxText() const
{
    return m_ui->lcp->text();
}

void MainWindow::clearScanBox()
{
    m_ui->lcp->clear();
}

void MainWindow::focusScanBox()
{
    m_ui->lcp->setFocus();
}

QString MainWindow::queryBoxText() const
{
    return m_ui->sm->text();
}

void MainWindow::clearQueryBox()
{
    m_ui->sm->clear(); // the change runs searchGoods, which hides the pick list
}

void MainWindow::focusQueryBox()
{
    m_ui->sm->setFocus();
}

void MainWindow::hidePickList()
{
    m_ui->skcp->hide();
}

void MainWindow::setDetailBox(DetailBox box, const QString &text)
{
    QLineEdit *boxes[] = {m_ui->cp, m_ui->gy, m_ui->cj, m_ui->gg, m_ui->sj};
    boxes[int(box)]->setText(text);
    boxes[int(box)]->setCursorPosition(0);   // a long name shows its beginning
}

bool MainWindow::confirm(const QString &question)
{
    return Prompts::current().question(QStringLiteral("信息"), question);
}

// The reason stays a while, also through the scans after it, for an operator who looks up
// at the beep only after the next goods.
void MainWindow::scanFailed(const QString &reason)
{
    m_ui->lcp->clear();
    m_ui->lcp->setFocus();
    m_ui->StatusBar1->showMessage(reason, failedScanShownMs);
    QApplication::beep();
}
