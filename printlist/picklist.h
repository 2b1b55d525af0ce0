#pragma once

#include "codeorder.h"
#include "gridcolumn.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QTimer>
#include <QVector>
#include <memory>
#include <optional>

class Connection;
class GoodsSearch;
class SqliteDatabase;
class SqliteStatement;

// The live search result under the search box: every catalogue row whose code, barcode,
// name, maker or specification contains the typed text, in code order. It is a snapshot
// taken when the text changed. The first screen is found at once, by whichever way
// reaches it quickest; the whole result is then counted while the program waits for
// keys, and the list knows its length. It holds the rowids of the result and reads the
// rows of the screens looked at, so memory does not grow with scrolling.
class PickList : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PickList(Connection &connection, QObject *parent = nullptr);
    ~PickList() override;

    static const QList<GridColumn> &columns();

    void search(const QString &text);   // replaces the content
    // Reads the catalogue's code order while the program waits for keys, so that the
    // first search needing it finds it there.
    void readAheadWhileIdle();
    void clear();
    QVariant codeAt(int row) const;      // 药品编号 of a row; Null outside the rows
    bool isCounted() const { return !m_counting; }
    void finishCounting();               // counts the rest at once

    // How the first screen of the last search was found.
    enum class FirstScreenWay {
        Walk,                     // walking the code order, the text too short for the index
        WalkTheHead,              // walking the first rows of the code order
        CandidatesInCodeOrder,    // the index's rows put in code order by their places
        CandidatesAfterAWalk,     // the same, after walking the first rows found too few
        PhraseCandidatesInCodeOrder, // the same, through the phrase, as few of the rows
                                     // of the rarest trigram alone match
        CandidatesSortedByRows,   // the index's rows sorted by their own codes
    };
    FirstScreenWay firstScreenWay() const { return m_way; }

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
    using Row = QVector<QVariant>;
    void openReaders();
    void endSnapshot();
    QVector<qint64> firstScreen(GoodsSearch &search, bool *whole);
    QVector<qint64> readRowids(SqliteStatement &statement, int limit);
    double matchingShare(const GoodsSearch &search, const QVector<qint64> &candidates) const;
    bool walkLooksShort(const QVector<qint64> &candidates, double matches) const;
    QVector<qint64> walkTheHead(const GoodsSearch &search);
    std::optional<QVector<qint64>> screenFromCandidates(const GoodsSearch &search, QVector<qint64> candidates, bool *whole,
                                                        int testsAllowed = -1);
    void startCounting();
    void count(int budgetMs);
    void countingDone();
    void workWhileIdle();
    const Row &row(int row) const;

    Connection &m_connection;
    std::unique_ptr<SqliteDatabase> m_reader;        // holds the snapshot of the search
    std::unique_ptr<SqliteDatabase> m_orderReader;
    CodeOrder m_order;
    std::unique_ptr<GoodsSearch> m_search;           // the last search
    QVector<qint64> m_rowids;                        // of the rows listed, in order
    std::unique_ptr<SqliteStatement> m_counting;     // pending: matching rowids still to find
    qint64 m_countedUpTo = 0;                        // rowids counted so far: up to this one
    qint64 m_lastRowid = 0;
    QVector<qint64> m_found;                         // by the counting so far
    std::unique_ptr<SqliteStatement> m_rowStatement; // one row by rowid
    mutable QHash<int, QVector<Row>> m_pages;        // rows read, by page
    mutable QList<int> m_pageUse;                    // pages, the last used last
    QTimer m_idle;
    FirstScreenWay m_way = FirstScreenWay::Walk;
};
