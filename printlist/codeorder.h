#pragma once

#include <QByteArray>
#include <QVector>
#include <memory>

class SqliteDatabase;
class SqliteStatement;

// The place of every catalogue row in the pick list's order (药品编号, then 编号), by
// rowid: rows found in any order are sorted into the pick list's order without reading
// them. It is read by an index scan of the code index in steps, so that it can be built
// in idle time, and it stays valid until the catalogue's search index changes:
// every new, changed or deleted code passes through that index.
class CodeOrder {
public:
    CodeOrder();
    ~CodeOrder();

    // Whether it was read whole from the catalogue as `db` sees it now.
    bool isCurrent(SqliteDatabase &db) const;
    // Reads on for about `budgetMs`, starting anew when it is not current; true when done.
    bool build(SqliteDatabase &db, int budgetMs);
    void buildWhole(SqliteDatabase &db);

    // Sorts distinct rowids of rows present when it was read into the pick list's order;
    // the first `count` only, the rest following in no order, when `count` is given.
    void sort(QVector<qint64> &rowids, qsizetype count = -1) const;
    // The place of a row present when it was read; -1 for any other.
    qint32 place(qint64 rowid) const { return rowid >= 0 && rowid < m_place.size() ? m_place.at(rowid) : -1; }

private:
    void putInPlaces(QVector<qint64> &rowids) const;
    static QByteArray indexState(SqliteDatabase &db);

    QVector<qint32> m_place;                      // by rowid; -1: no such row
    QByteArray m_state;                           // of the search index when read
    std::unique_ptr<SqliteStatement> m_reading;   // pending while it is being read
    qint32 m_next = 0;                            // the place of the next row read
    bool m_complete = false;
};
