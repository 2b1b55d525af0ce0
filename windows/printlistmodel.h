#pragma once

#include "querytablemodel.h"

// The print list as its grid shows it: a tick box in the first column, the row's place in
// the view in the second, every second row money green; the tick, the supplier and the
// copies can be edited, and an edit goes into the list's current row.
class PrintListModel : public QueryTableModel {
    Q_OBJECT
public:
    enum Column { Tick = 0, RowNumber = 1, Supplier = 4, Copies = 10 };

    explicit PrintListModel(Query &bqqry, QObject *parent = nullptr);

    // Whether every row of the list is ticked; the tick column's title says what its click
    // does: "反选" unticks them all, "全选" ticks them all. It follows the ticks however they
    // changed (a click, a scan, a print run).
    bool allTicked() const { return m_allTicked; }

    // The footer's totals over every row, ticked or not.
    int rowTotal() const;
    qlonglong copiesTotal() const;

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    bool storeEdit(const QModelIndex &index, const QVariant &value, int role) override;

private:
    bool isRowBeingAdded(int row) const;
    void countTicks();

    bool m_allTicked = false;
};
