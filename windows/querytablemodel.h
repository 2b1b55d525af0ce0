#pragma once

#include "gridcolumn.h"

#include <QAbstractTableModel>
#include <QList>

class Query;
class QTableView;

// A grid's view of a query's snapshot: it shows the query's rows as they are, follows its
// resets and row changes, and puts an edit of an editable column into the query's row,
// as a data-aware grid does (the row is written when it is posted).
class QueryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    QueryTableModel(Query &query, QList<GridColumn> columns, QObject *parent = nullptr);

    const QList<GridColumn> &columns() const { return m_columns; }
    void applyWidths(class QTableView *view) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // The view's way in: an edit the query refuses is reported, never thrown into the view.
    bool setData(const QModelIndex &index, const QVariant &value, int role) final;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

protected:
    Query &query() const { return m_query; }
    // Puts an edit into the query's row; may throw.
    virtual bool storeEdit(const QModelIndex &index, const QVariant &value, int role);

private:
    Query &m_query;
    QList<GridColumn> m_columns;
    mutable bool m_readFailureReported = false;   // one report for the rows of one paint
};

// The grid and its query have one current row. The row the operator moves to in `view`
// becomes the query's current row (moving on posts the row left, as in any data grid);
// wherever the query's current row goes (an edit through the grid, an append, a deletion,
// a reopening), the grid's cell cursor follows it into view. A new row stays in view
// while it is typed: the grid reads further rows once it is posted.
void followCurrentRow(QTableView *view, Query &query);
