#include "querytablemodel.h"

#include "errorreport.h"
#include "query.h"
#include "valuetext.h"

#include <QHeaderView>
#include <QTableView>

QueryTableModel::QueryTableModel(Query &query, QList<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_query(query), m_columns(std::move(columns))
{
    connect(&m_query, &Query::reset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(&m_query, &Query::rowChanged, this, [this](int row) {
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(&m_query, &Query::moreRowsAboutToBeRead, this, [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(&m_query, &Query::moreRowsRead, this, [this] { endInsertRows(); });
}

void QueryTableModel::applyWidths(QTableView *view) const
{
    for (int c = 0; c < m_columns.size(); ++c)
        view->setColumnWidth(c, m_columns.at(c).width);
}

int QueryTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_query.isOpen() ? 0 : m_query.rowsRead();
}

int QueryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant QueryTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const GridColumn &column = m_columns.at(index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(column.alignment);
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || column.field.isEmpty())
        return {};
    const int field = m_query.columnIndex(column.field);
    if (field < 0)
        return {};
    // A row is read from the file when it is first shown. A paint cannot show a message:
    // the row shows empty, and the error is reported once painting is over.
    try {
        const QVariant value = m_query.valueAt(index.row(), field);
        // The cell's editor takes the value as it is stored: a price edited is never rounded.
        return role == Qt::DisplayRole && column.decimals >= 0 ? valueText(value, column.decimals) : valueText(value);
    } catch (...) {
        if (!m_readFailureReported) {
            m_readFailureReported = true;
            QMetaObject::invokeMethod(const_cast<QueryTableModel *>(this), [this, error = std::current_exception()] {
                m_readFailureReported = false;
                guard([error] { std::rethrow_exception(error); });
            }, Qt::QueuedConnection);
        }
        return {};
    }
}

// No rows are read while a new row is typed: they would go before it, out of the
// operator's sight.
bool QueryTableModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_query.isOpen() && m_query.state() != Query::State::Insert && m_query.canReadMore();
}

// The view scrolled to the last row read. A failure cannot be thrown back to the view: it
// is reported, and the rows read so far stay.
void QueryTableModel::fetchMore(const QModelIndex &parent)
{
    if (!parent.isValid())
        guard([this] { m_query.readMore(256); });
}

Qt::ItemFlags QueryTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && m_columns.at(index.column()).editable)
        f |= Qt::ItemIsEditable;
    return f;
}

bool QueryTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    bool stored = false;
    guard([&] { stored = storeEdit(index, value, role); });
    return stored;
}

bool QueryTableModel::storeEdit(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !m_columns.at(index.column()).editable)
        return false;
    const QString typed = value.toString();
    // An editor left as it opened changes nothing: the row is no change to save.
    const QVariant before = m_query.valueAt(index.row(), m_query.columnIndex(m_columns.at(index.column()).field));
    if (before.isNull() ? typed.isEmpty() : before.toString() == typed)
        return true;
    m_query.setCurrentRow(index.row());
    m_query.edit();
    // An emptied cell stores Null, as an emptied cell of a database grid does.
    m_query.setValue(m_columns.at(index.column()).field, typed.isEmpty() ? QVariant() : QVariant(typed));
    return true;
}

QVariant QueryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return m_columns.at(section).title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

void followCurrentRow(QTableView *view, Query &query)
{
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view, [&query](const QModelIndex &current) {
        guard([&query, current] {
            if (query.isOpen() && current.isValid())
                query.setCurrentRow(current.row());
        });
    });
    const auto showQueryRow = [view, &query] {
        const int row = query.currentRow();
        if (row < 0 || row >= view->model()->rowCount())
            return;
        const QModelIndex current = view->currentIndex();
        if (current.row() != row)
            view->setCurrentIndex(view->model()->index(row, qMax(0, current.column())));
    };
    QObject::connect(&query, &Query::currentRowChanged, view, showQueryRow);
    // A reset leaves the grid without a current cell, and lays the grid out anew only
    // later: that is done at once, so that scrolling to the current row counts every row.
    QObject::connect(view->model(), &QAbstractItemModel::modelReset, view, [view, showQueryRow] {
        view->doItemsLayout();
        showQueryRow();
    });
    // A new row posted, the grid reads on if it shows its last row.
    QObject::connect(&query, &Query::rowChanged, view, [view, &query] {
        if (query.state() == Query::State::Browse && view->model()->canFetchMore({}))
            view->doItemsLayout();
    });
}
