/*
 * Presents the print-list query as a grid with a tick column, a row-number column and alternating
 * green rows. The tick header reads 全选 or 反选 according to whether every stored row is ticked.
 * countTicks recomputes this after every reset, change or insertion, and signals the header only
 * when it flips. Ticking a box writes that row's 选择 field in edit state. rowTotal leaves out a row
 * still being added, while copiesTotal sums 份数 over all rows.
 */
#include "printlistmodel.h"

#include "query.h"
#include "valuetext.h"

#include <QColor>

namespace {

QList<GridColumn> printListColumns()
{
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    const auto centre = Qt::AlignCenter;
    return {
        {QStringLiteral("选择"), QString(), 40, centre},
        {QString(), QStringLiteral("行"), 44, left},
        {QStringLiteral("药品编号"), QStringLiteral("药品编号"), 90, left},
        {QStringLiteral("药品全名"), QStringLiteral("药品全名"), 163, left},
        {QStringLiteral("供应商"), QStringLiteral("供应商"), 63, left, true},
        {QStringLiteral("规格"), QStringLiteral("规格"), 112, left},
        {QStringLiteral("生产厂家"), QStringLiteral("生产厂家"), 94, left},
        {QStringLiteral("条形码"), QStringLiteral("条形码"), 123, left},
        {QStringLiteral("单位"), QStringLiteral("单位"), 50, centre},
        {QStringLiteral("售价"), QStringLiteral("售价"), 83, centre, false, 2},
        {QStringLiteral("份数"), QStringLiteral("份数"), 56, centre, true},
    };
}

const QColor moneyGreen(192, 220, 192);

} // namespace

PrintListModel::PrintListModel(Query &bqqry, QObject *parent) : QueryTableModel(bqqry, printListColumns(), parent)
{
    connect(this, &QAbstractItemModel::modelReset, this, &PrintListModel::countTicks);
    connect(this, &QAbstractItemModel::dataChanged, this, &PrintListModel::countTicks);
    connect(this, &QAbstractItemModel::rowsInserted, this, &PrintListModel::countTicks);
}

void PrintListModel::countTicks()
{
    // An empty list counts as not all ticked, so the header offers 全选.
    bool all = rowTotal() > 0;
    if (all) {
        const int tick = query().columnIndex(QStringLiteral("选择"));
        for (int row = 0; row < query().recordCount() && all; ++row)
            all = isRowBeingAdded(row) || valueBool(query().valueAt(row, tick));
    }
    if (all == m_allTicked)
        return;
    m_allTicked = all;
    Q_EMIT headerDataChanged(Qt::Horizontal, Tick, Tick);
}

// A row being added in the grid is not in the list until it is stored.
bool PrintListModel::isRowBeingAdded(int row) const
{
    return query().state() == Query::State::Insert && row == query().currentRow();
}

int PrintListModel::rowTotal() const
{
    // While inserting, the query holds one extra row that is not stored yet.
    return query().state() == Query::State::Insert ? rowCount() - 1 : rowCount();
}

qlonglong PrintListModel::copiesTotal() const
{
    if (!query().isOpen())
        return 0;
    const int copies = query().columnIndex(QStringLiteral("份数"));
    qlonglong sum = 0;
    for (int row = 0; row < query().recordCount(); ++row) {
        bool number = false;
        // A Null or non-numeric copies value adds nothing instead of spoiling the sum.
        const qlonglong n = query().valueAt(row, copies).toLongLong(&number);
        if (number)
            sum += n;
    }
    return sum;
}

Qt::ItemFlags PrintListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QueryTableModel::flags(index);
    if (index.column() == Tick)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant PrintListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // Every second row counting from one, so rows 2, 4 and 6 are green.
    if (role == Qt::BackgroundRole && (index.row() + 1) % 2 == 0)
        return moneyGreen;
    if (index.column() == Tick) {
        if (role == Qt::CheckStateRole)
            return valueBool(query().valueAt(index.row(), query().columnIndex(QStringLiteral("选择")))) ? Qt::Checked
                                                                                                         : Qt::Unchecked;
        // The tick column shows only its checkbox, never the stored value as text.
        return role == Qt::DisplayRole ? QVariant() : QueryTableModel::data(index, role);
    }
    if (index.column() == RowNumber && role == Qt::DisplayRole) // the place in the view, not stored anywhere
        return isRowBeingAdded(index.row()) ? QString() : QString::number(index.row() + 1);
    return QueryTableModel::data(index, role);
}

bool PrintListModel::storeEdit(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != Tick || role != Qt::CheckStateRole)
        return QueryTableModel::storeEdit(index, value, role);
    // The query edits its current row, so the clicked row is made current first.
    query().setCurrentRow(index.row());
    query().edit();
    query().setValue(QStringLiteral("选择"), value.toInt() == Qt::Checked);
    return true;
}

QVariant PrintListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == Tick) {
        if (role == Qt::DisplayRole)
            return m_allTicked ? QStringLiteral("反选") : QStringLiteral("全选");
        if (role == Qt::BackgroundRole)
            return QColor(255, 255, 0);
    }
    return QueryTableModel::headerData(section, orientation, role);
}
