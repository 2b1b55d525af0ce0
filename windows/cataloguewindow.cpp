#include "cataloguewindow.h"
#include "ui_cataloguewindow.h"

#include "chaindeleteall.h"
#include "chainimporttarget.h"
#include "chainlink.h"
#include "connection.h"
#include "errorreport.h"
#include "focuschain.h"
#include "goodssearch.h"
#include "icons.h"
#include "latininput.h"
#include "openeditor.h"
#include "prompts.h"
#include "query.h"
#include "servercatalogue.h"
#include "valuetext.h"
#include "querytablemodel.h"
#include "repricedlabels.h"
#include "spreadsheetexport.h"
#include "tablenames.h"
#include "windowfonts.h"
#include "workbookimport.h"
#include "workbookimportcommand.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

// The catalogue's columns; the exports read this list for their header rows.
QList<GridColumn> catalogueGridColumns()
{
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    return {
        {QStringLiteral("药品编号"), QStringLiteral("药品编号"), 130, left, true},
        {QStringLiteral("药品全名"), QStringLiteral("药品名称"), 160, left, true},
        {QStringLiteral("供应商"), QStringLiteral("供应商"), 110, left, true},
        {QStringLiteral("规格"), QStringLiteral("规格"), 105, left, true},
        {QStringLiteral("生产厂家"), QStringLiteral("生产厂家"), 87, left, true},
        {QStringLiteral("条形码"), QStringLiteral("条形码"), 111, left, true},
        {QStringLiteral("单位"), QStringLiteral("单位"), 55, left, true},
        {QStringLiteral("售价"), QStringLiteral("售价"), 73, left, true, 2},
        {QStringLiteral("份数"), QStringLiteral("份数"), 57, left, true},
    };
}

// Where Chinese is typed: name, supplier, specification, maker and unit. Codes, barcodes,
// prices and copies are Latin text whatever input method is on.
bool chineseColumn(int column)
{
    return (column >= 1 && column <= 4) || column == 6;
}

// A cell takes typing only in a row the window lets be changed.
class CatalogueModel : public QueryTableModel {
public:
    CatalogueModel(Query &spqry, std::function<bool(int row)> mayEditRow, QObject *parent)
        : QueryTableModel(spqry, catalogueGridColumns(), parent), m_mayEditRow(std::move(mayEditRow))
    {
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QueryTableModel::flags(index);
        if (index.isValid() && !m_mayEditRow(index.row()))
            f &= ~Qt::ItemIsEditable;
        return f;
    }

private:
    std::function<bool(int row)> m_mayEditRow;
};

// The cell editors: Chinese input only where Chinese is typed, and Enter in an open editor
// moves the focus on out of the grid.
class CatalogueDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (!chineseColumn(index.column()))
            typeLatinOnly(editor);
        return editor;
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QWidget *>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Q_EMIT const_cast<CatalogueDelegate *>(this)->commitData(editor);
                Q_EMIT const_cast<CatalogueDelegate *>(this)->closeEditor(editor, QAbstractItemDelegate::NoHint);
                focusNextOutside(static_cast<QWidget *>(parent()));
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
};

} // namespace

CatalogueWindow::CatalogueWindow(Connection &cnn, QWidget *parent)
    : ModalWindow(parent), m_ui(new Ui::CatalogueWindow), m_cnn(cnn),
      m_spqry(std::make_unique<Query>(cnn, Query::UpdateMode::HoldUntilCommit)), m_sqry(std::make_unique<Query>(cnn)),
      m_heldChanges([this] { return holdsChanges(); },
                    [this](HeldChanges::Before before, HeldChanges::Done done) {
                        writeHeldChanges(std::move(done), before == HeldChanges::Before::Closing);
                    },
                    [this] { dropChanges(); })
{
    m_ui->setupUi(this);
    // A catalogue of a million goods opens and searches at once: the view reads a first
    // page of rows, finds the rest of their rowids in idle time while the operator looks,
    // and reads the values of the rows the grid shows.
    m_spqry->setReading(Query::Reading::Paged);
    connect(m_spqry.get(), &Query::readFailed, this, &reportError);
    setWindowFont(this, QStringLiteral("宋体"), 15);
    const std::pair<QPushButton *, const char *> pictures[] = {{m_ui->BitBtn1, "add"}, {m_ui->BitBtn2, "edit"}, {m_ui->BitBtn3, "save"},
        {m_ui->BitBtn6, "import"}, {m_ui->BitBtn4, "delete"}, {m_ui->BitBtn7, "export"}, {m_ui->BitBtn11, "delete"},
        {m_ui->BitBtn12, "export"}, {m_ui->BitBtn5, "close"}};
    for (const auto &[button, picture] : pictures)
        setButtonIcon(button, picture);

    QTableView *grid = m_ui->spgrid;
    m_model = new CatalogueModel(*m_spqry, [this](int row) { return mayEditRow(row); }, this);
    grid->setModel(m_model);
    m_model->applyWidths(grid);
    grid->setItemDelegate(new CatalogueDelegate(grid));
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->horizontalHeader()->setFixedHeight(20);
    grid->horizontalHeader()->setSectionsClickable(true); // drawn as buttons that do nothing
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->installEventFilter(this);
    followCurrentRow(grid, *m_spqry);
    chineseInputByColumn(grid, chineseColumn);
    letCtrlTabLeave(grid);
    setEditing(Editing::None);
    setClosedByEscape(true);

    for (int width : {161, 416}) {
        auto *pane = new QLabel(m_ui->StatusBar1);
        pane->setFixedWidth(width);
        pane->setFont(windowFont(QStringLiteral("新宋体"), 13));
        m_ui->StatusBar1->addWidget(pane);
        m_whyPane = pane;   // the wide one says why the catalogue cannot be changed
    }
    m_whyPane->setObjectName(QStringLiteral("whyReadOnly"));
    auto *pgb = new QProgressBar(m_ui->StatusBar1);
    pgb->setObjectName(QStringLiteral("pgb"));
    pgb->setFixedSize(169, 17);
    pgb->setTextVisible(false);
    pgb->setValue(0);
    m_ui->StatusBar1->addWidget(pgb);
    m_goodsImport = std::make_unique<WorkbookImportCommand>(cnn, goodsImport(), pgb);
    m_excel = std::make_unique<ExcelConnectors>();

    m_ui->BitBtn12->setToolTip(QStringLiteral("将WPS最小化到任务栏，可以加快导出速度！"));

    connect(m_ui->locedit, &QLineEdit::textChanged, this, [this] { guard([this] { searchTextChanged(); }); });
    connect(m_ui->BitBtn1, &QPushButton::clicked, this, [this] { guard([this] { addGoods(); }); });
    connect(m_ui->BitBtn2, &QPushButton::clicked, this, [this] { guard([this] { editGoods(); }); });
    connect(m_ui->BitBtn3, &QPushButton::clicked, this, [this] { guard([this] { saveGoods(); }); });
    connect(m_ui->BitBtn4, &QPushButton::clicked, this, [this] { guard([this] { deleteGoods(); }); });
    connect(m_ui->BitBtn6, &QPushButton::clicked, this, [this] {
        guard([this] { m_heldChanges.settle(HeldChanges::Before::Importing, [this] { importGoods(); }); });
    });
    connect(m_ui->BitBtn7, &QPushButton::clicked, this, [this] { guard([this] { exportGoodsToExcel(); }); });
    connect(m_ui->BitBtn12, &QPushButton::clicked, this, [this] { guard([this] { exportGoodsToWps(); }); });
    connect(m_ui->BitBtn11, &QPushButton::clicked, this, [this] { guard([this] { deleteAllGoods(); }); });
    connect(m_ui->BitBtn5, &QPushButton::clicked, this, &QWidget::close);
}

CatalogueWindow::~CatalogueWindow() = default;

void CatalogueWindow::setChain(ChainLink *chain, std::function<QString()> currentUser)
{
    m_chain = chain;
    m_currentUser = std::move(currentUser);
    if (m_chain) {
        connect(m_chain, &ChainLink::statusChanged, this, &CatalogueWindow::showEditability);
        m_serverChangesArrived = new QTimer(this);
        m_serverChangesArrived->setSingleShot(true);
        m_serverChangesArrived->setInterval(500);
        connect(m_serverChangesArrived, &QTimer::timeout, this, [this] { guard([this] { showServerChanges(); }); });
        connect(m_chain, &ChainLink::catalogueChanged, m_serverChangesArrived, qOverload<>(&QTimer::start));
        m_goodsImport->setTarget([this] {
            return std::make_unique<ChainImportTarget>(*m_chain, goodsImport(), m_currentUser ? m_currentUser() : QString());
        });
    }
    showEditability();
}

void CatalogueWindow::setEditing(Editing editing)
{
    m_editing = editing;
    showEditability();
}

bool CatalogueWindow::mayEditRow(int row) const
{
    return m_editing == Editing::AllRows || (m_editing == Editing::AddedRows && m_spqry->isAdded(row));
}

// The grid takes typing after 增加 or 修改 (mayEditRow says into which rows), and on a chain's
// station while the station may change the catalogue and is not saving. 保存 stays: held changes are never
// lost to a server that went away, only kept until it is back.
void CatalogueWindow::showEditability()
{
    const QString why = m_saving ? QStringLiteral("正在保存到总部服务器…") : m_chain ? m_chain->whyReadOnly() : QString();
    const bool editable = why.isEmpty();
    m_ui->spgrid->setEditTriggers(m_editing == Editing::None || !editable ? QAbstractItemView::NoEditTriggers
                                                          : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                                                | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    for (QPushButton *button : {m_ui->BitBtn1, m_ui->BitBtn2, m_ui->BitBtn4, m_ui->BitBtn6, m_ui->BitBtn11})
        button->setEnabled(editable);
    m_ui->BitBtn3->setEnabled(!m_saving);
    m_ui->locedit->setReadOnly(m_saving);   // a search would read the view anew before the server has the changes
    if (m_whyPane) {
        m_whyPane->setText(why);
        m_whyPane->setToolTip(m_chain && !editable ? m_chain->status().reason : QString());
    }
}

// Other stations' changes have reached the copy: an open window shows them at once, on the
// row and at the place the operator was. Not while the operator is changing rows: reading
// anew would drop those changes, and saving them shows what the server holds.
void CatalogueWindow::showServerChanges()
{
    QTableView *grid = m_ui->spgrid;
    if (!isVisible() || m_saving || !m_spqry->isOpen() || m_spqry->state() != Query::State::Browse
        || m_spqry->hasHeldChanges() || hasOpenEditor(*grid))
        return;
    const int row = m_spqry->currentRow();
    const int column = grid->currentIndex().column();
    const int scrolled = grid->verticalScrollBar()->value();
    m_spqry->close();
    m_spqry->open();
    if (row >= m_spqry->rowsRead())
        m_spqry->readMore(-1);   // the rest of the rows, to come back to one far down
    m_spqry->setCurrentRow(row);
    if (m_spqry->currentRow() >= 0)
        grid->setCurrentIndex(grid->model()->index(m_spqry->currentRow(), qMax(column, 0)));
    grid->verticalScrollBar()->setValue(scrolled);
}

void CatalogueWindow::showEvent(QShowEvent *event)
{
    ModalWindow::showEvent(event);
    if (event->spontaneous())
        return;
    centreOnDesktop();
    setEditing(Editing::None);   // typing changes goods only after 增加 or 修改, never left so from before
    guard([this] { readWholeCatalogue(); });
    guard([this] { m_spqry->open(); }); // the window's activation: open unless open
}

// Every showing reads the whole catalogue anew; the search text stays in its box.
void CatalogueWindow::readWholeCatalogue()
{
    m_spqry->close();
    m_spqry->setSql(QStringLiteral("select * from %1").arg(Db::Catalogue::table));
    m_spqry->open();
}

// Closing, by 关闭, Escape or the close box, asks first when changes are held. The window
// closes once they are settled: a save on a chain's server ends later, and closes it then.
void CatalogueWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (m_saving)
        return;   // the server's answer decides
    guard([this] { m_heldChanges.settle(HeldChanges::Before::Closing, [this] { closeNow(); }); });
}

void CatalogueWindow::closeNow()
{
    // Nothing holds changes now, and the view is read anew when the window shows again:
    // the rows not read yet need not hold the database's file back meanwhile.
    m_spqry->stopReading();
    reject();
}

// What the operator typed into a cell counts; a row begun and left alone is no change.
bool CatalogueWindow::holdsChanges()
{
    commitOpenEditor(*m_ui->spgrid);
    if (!m_spqry->isOpen())
        return false;
    m_spqry->post();
    return m_spqry->hasHeldChanges();
}

// The view read anew as it stands, without the changes.
void CatalogueWindow::dropChanges()
{
    m_spqry->close();
    m_spqry->open();
}

void CatalogueWindow::searchTextChanged()
{
    m_heldChanges.settle(HeldChanges::Before::Searching, [this] { search(); }, [this] { keepSearchText(); });
}

// 取消: the search box shows what it showed before, the cursor where the typing began.
void CatalogueWindow::keepSearchText()
{
    QLineEdit *box = m_ui->locedit;
    const QString typed = box->text();
    int same = 0;
    while (same < typed.size() && same < m_searchText.size() && typed.at(same) == m_searchText.at(same))
        ++same;
    const QSignalBlocker quiet(box);
    box->setText(m_searchText);
    box->setCursorPosition(same);
}

void CatalogueWindow::search()
{
    m_searchText = m_ui->locedit->text();
    m_spqry->close();
    m_spqry->clearSql();
    QString match;
    for (const QString &line : catalogueSearchSql(m_cnn.database(), m_ui->locedit->text(), &match))
        m_spqry->addSql(line);
    const QString pattern = QLatin1Char('%') + m_ui->locedit->text() + QLatin1Char('%');
    for (const char *name : {"bm", "mc", "CJ", "GG", "dw"})
        m_spqry->setParameter(QString::fromLatin1(name), pattern);
    if (!match.isEmpty())
        m_spqry->setParameter(QStringLiteral("m"), match);
    m_spqry->open();
}

// The goods already there stay as they are: typing over one of them needs 修改.
void CatalogueWindow::addGoods()
{
    if (m_editing != Editing::AllRows)
        setEditing(Editing::AddedRows);
    m_spqry->append();
    m_ui->spgrid->setFocus();
}

void CatalogueWindow::editGoods()
{
    setEditing(Editing::AllRows);
    m_spqry->edit(); // on an empty catalogue this begins a new row
    m_ui->spgrid->setFocus();
}

void CatalogueWindow::saveGoods()
{
    writeHeldChanges(
        [](bool written) {
            if (written)
                Prompts::current().message(QStringLiteral("信息"), QStringLiteral("资料已保存!"), Prompts::Icon::None);
        },
        false);
}

// As 保存 does: the grid is read-only again afterwards.
void CatalogueWindow::writeHeldChanges(HeldChanges::Done done, bool closing)
{
    commitOpenEditor(*m_ui->spgrid);
    setEditing(Editing::None);
    if (m_chain) {
        saveToServer(std::move(done), closing);
        return;
    }
    m_spqry->commit();
    done(true);
}

void CatalogueWindow::saveToServer(HeldChanges::Done done, bool closing)
{
    CatalogueEdit edit;
    for (const Query::HeldChange &change : m_spqry->isOpen() ? m_spqry->heldChanges() : QVector<Query::HeldChange>()) {
        const CatalogueEdit::Row row{change.key, change.version.toLongLong(), change.values};
        switch (change.kind) {
        case Query::HeldChange::Kind::Insert: edit.inserted << row; break;
        case Query::HeldChange::Kind::Update: edit.updated << row; break;
        case Query::HeldChange::Kind::Delete: edit.deleted << row; break;
        }
    }
    if (edit.isEmpty()) {
        done(true);
        return;
    }
    m_saving = true;
    showEditability();
    m_chain->write(edit, m_currentUser ? m_currentUser() : QString(), [this, done, closing](const ChainWriteResult &result) {
        m_saving = false;
        showEditability();
        guard([&] { savedOrNot(result, done, closing); });
    });
}

// A row another station changed is shown as that station left it, with the operator's
// change still held: saving again writes it over knowingly. One it deleted is dropped.
// Closing, the operator may drop the changes and close all the same.
void CatalogueWindow::savedOrNot(const ChainWriteResult &result, const HeldChanges::Done &done, bool closing)
{
    if (result.written()) {
        m_spqry->heldChangesWritten(result.inserted);
        done(true);
        return;
    }
    QString why = result.error;
    if (!result.conflicts.isEmpty()) {
        QStringList rows;
        const QStringList fields = catalogueColumns().mid(1);
        for (const CatalogueConflict &conflict : result.conflicts) {
            if (conflict.deleted) {
                m_spqry->dropHeld(conflict.number);
                rows << QStringLiteral("编号 %1：已被删除，您对它的修改不再保存").arg(conflict.number);
                continue;
            }
            m_spqry->rebaseHeld(conflict.number, conflict.version);
            const auto field = [&](const char *name) { return valueText(conflict.now.value(fields.indexOf(QString::fromUtf8(name)))); };
            rows << QStringLiteral("%1 %2：总部现在售价 %3，规格 %4，条形码 %5")
                        .arg(field("药品编号"), field("药品全名"), field("售价"), field("规格"), field("条形码"));
        }
        why = QStringLiteral("这一批修改没有保存：下列商品在您打开商品资料之后已被另一台电脑修改或删除。\r%1\r"
                             "窗口里仍是您的修改；再按“保存”会用您的修改代替总部现在的内容。")
                  .arg(rows.join(QLatin1Char('\r')));
    }
    if (!closing) {
        reportError(why);
        done(false);
        return;
    }
    const bool dropped = Prompts::current().question(QStringLiteral("信息"), why + QStringLiteral("\r\r放弃您的修改并关闭商品资料吗?"),
                                                     Prompts::Answer::No);
    if (dropped)
        m_spqry->close();
    done(dropped);
}

void CatalogueWindow::deleteGoods()
{
    if (Prompts::current().question(QStringLiteral("信息"), QStringLiteral("您是否真的要删除这笔商品记录吗?")))
        m_spqry->deleteRow(); // held until the next commit; an empty catalogue fails here
}

void CatalogueWindow::deleteAllGoods()
{
    if (m_chain) {
        deleteAllOnServer();
        return;
    }
    if (!Prompts::current().question(QStringLiteral("信息"), QStringLiteral("您是否真的要删除全部商品记录吗?")))
        return;
    m_sqry->close();
    m_sqry->setSql(QStringLiteral("delete * from %1").arg(Db::Catalogue::table));
    m_sqry->execSql();
    m_spqry->close();
    m_spqry->open(); // the view keeps its statement, a search included
}

// On a chain's station every shop's labels come from the one catalogue: only its owner
// empties it, once the number of goods is typed in (ChainDeleteAll).
void CatalogueWindow::deleteAllOnServer()
{
    if (const QString refused = ChainDeleteAll::refusal(m_chain->status()); !refused.isEmpty()) {
        Prompts::current().message(QStringLiteral("信息"), refused, Prompts::Icon::Information);
        return;
    }
    m_sqry->close();
    m_sqry->setSql(QStringLiteral("select count(*) as n from %1").arg(Db::Catalogue::table));
    m_sqry->open();
    const qint64 goods = m_sqry->text(QStringLiteral("n")).toLongLong();
    m_sqry->close();
    const std::optional<QString> typed = Prompts::current().textInput(QStringLiteral("信息"), ChainDeleteAll::question(goods));
    if (!typed)
        return;
    if (!ChainDeleteAll::confirmed(*typed, goods)) {
        Prompts::current().message(QStringLiteral("信息"), ChainDeleteAll::notConfirmed(goods), Prompts::Icon::Information);
        return;
    }
    m_saving = true;
    showEditability();
    m_chain->deleteAll(m_currentUser ? m_currentUser() : QString(), goods, [this](qint64, const QString &error) {
        m_saving = false;
        showEditability();
        if (!error.isEmpty()) {   // nothing deleted: the view stays as it is, changes held included
            reportError(error);
            return;
        }
        guard([&] {
            m_spqry->close();
            m_spqry->open();
        });
    });
}

// Goods from a workbook. The view is read anew afterwards whatever happened: changes were
// held no more when the import began.
// On a chain's station the goods go to the server, and the copy holds them when the import ends.
void CatalogueWindow::importGoods()
{
    m_saving = m_chain != nullptr;   // the window waits for the server meanwhile, and says so
    showEditability();
    const auto ready = qScopeGuard([this] {
        m_saving = false;
        showEditability();
    });
    m_goodsImport->run(this, repricedLabelsOffer(m_cnn));
    m_spqry->close();
    m_spqry->open();
}

// The catalogue view, as the grid shows it, into a new workbook of Excel. The grid's
// current row moves along with the export and ends on the view's last row.
void CatalogueWindow::exportGoodsToExcel()
{
    const QList<ExportColumn> columns = visibleColumns(m_ui->spgrid, m_model->columns(), 0);
    exportToExcel(*m_excel, m_ui->StatusBar1, QStringLiteral("商品资料"), [&](Worksheet &sheet, const ExportProgress &progress) {
        exportCatalogue(sheet, *m_spqry, columns, progress);
    });
}

// The same into WPS, which this export reaches anew each time; WPS missing is an error
// like any other.
void CatalogueWindow::exportGoodsToWps()
{
    const QList<ExportColumn> columns = visibleColumns(m_ui->spgrid, m_model->columns(), 0);
    SpreadsheetApplication wps(SpreadsheetApplication::Kind::Wps);
    bool exported = false;
    exportWithProgress(wps, m_ui->StatusBar1, QStringLiteral("商品资料"), [&](const ExportProgress &progress) {
        exported = exportCatalogueToWps(wps, *m_spqry, columns, progress);
    });
    if (exported)
        Prompts::current().message(applicationTitle(), QStringLiteral("资料已导出到WPS！"), Prompts::Icon::None);
}

// Enter in the grid itself moves to the next column of the same row, round to the first.
// Ctrl+End goes to the view's last row even while its rows are still being found.
bool CatalogueWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->spgrid && event->type() == QEvent::KeyPress) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        const int key = keyEvent->key();
        if (key == Qt::Key_End && (keyEvent->modifiers() & Qt::ControlModifier) && m_spqry->canReadMore())
            guard([this] { m_spqry->recordCount(); });
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const QModelIndex current = m_ui->spgrid->currentIndex();
            if (current.isValid())
                m_ui->spgrid->setCurrentIndex(m_model->index(current.row(), (current.column() + 1) % m_model->columnCount()));
            return true;
        }
    }
    return ModalWindow::eventFilter(watched, event);
}
