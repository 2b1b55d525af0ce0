#pragma once

#include "gridcolumn.h"
#include "picklistsource.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QTimer>
#include <QVector>
#include <memory>

class Connection;

// The live search result under the search box: every catalogue row whose code, barcode,
// name, maker or specification contains the typed text, in code order. It is a snapshot
// taken when the text changed, of the station's catalogue (a chain's station: of its copy) that
// keeps it. The first page of rows is found at once; the whole result is then counted in
// idle time, and the list knows its length. It holds the keys of the result and reads
// the pages of rows looked at, so memory does not grow with scrolling.
class PickList : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PickList(Connection &connection, QObject *parent = nullptr);
    ~PickList() override;

    static const QList<GridColumn> &columns();

    void search(const QString &text);   // replaces the content
    // Prepares in idle time what makes the next searches quicker.
    void readAheadWhileIdle();
    bool isReadingAhead() const { return m_idle.isActive(); }
    void clear();
    QVariant codeAt(int row) const;      // 药品编号 of a row; Null outside the rows
    bool isCounted() const { return !m_counting; }
    void finishCounting();               // counts the rest at once

    using FirstPageAccess = ::FirstPageAccess;
    // How the first page of rows of the last search was found.
    FirstPageAccess firstPageAccess() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

Q_SIGNALS:
    // Reading rows or counting failed; the view cannot be told by a throw.
    void readFailed(const QString &error);

private:
    using Row = PickListSource::Row;
    PickListSource &source();
    void endSnapshot();
    void count(int budgetMs);
    void countingDone(const QVector<qint64> &found);
    void countingFailed(const QString &error);
    void workWhileIdle();
    const Row &row(int row) const;

    Connection &m_connection;
    std::unique_ptr<PickListSource> m_source;        // chosen at first use, as the catalogue lives
    QVector<qint64> m_rowids;                        // of the rows listed, in order
    bool m_counting = false;                         // the rest of the rows still to find
    mutable QHash<int, QVector<Row>> m_pages;        // rows read, by page
    mutable QList<int> m_pageUse;                    // pages in LRU order: the last used last
    QTimer m_idle;
};
