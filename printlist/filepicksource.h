#pragma once

#include "codeorder.h"
#include "picklistsource.h"

#include <memory>
#include <optional>

class Connection;
class GoodsSearch;
class SqliteDatabase;
class SqliteStatement;

// The pick list's rows from the station's own database file. The first page of rows is
// found by whichever access path reaches it quickest; the rest is counted a range of
// rowids at a time and put in code order by the catalogue's code order, read in idle time.
class FilePickSource : public PickListSource {
public:
    FilePickSource(Connection &connection, QStringList fields);
    ~FilePickSource() override;

    QVector<qint64> firstPage(const QString &text, bool *whole) override;
    FirstPageAccess firstPageAccess() const override { return m_access; }
    bool count(int budgetMs, QVector<qint64> *found) override;
    bool prepare(int budgetMs) override;
    QVector<Row> rows(const QVector<qint64> &keys) override;
    void endSnapshot() override;

private:
    void openReaders();
    QVector<qint64> firstPage(GoodsSearch &search, bool *whole);
    QVector<qint64> readRowids(SqliteStatement &statement, int limit);
    double matchingShare(const GoodsSearch &search, const QVector<qint64> &candidates) const;
    bool indexScanLooksShort(const QVector<qint64> &candidates, double matches) const;
    QVector<qint64> scanFirstRows(const GoodsSearch &search);
    std::optional<QVector<qint64>> screenFromCandidates(const GoodsSearch &search, QVector<qint64> candidates, bool *whole,
                                                        int testsAllowed = -1);
    void startCounting();
    QVector<qint64> countedInCodeOrder();

    Connection &m_connection;
    const QStringList m_fields;
    std::unique_ptr<SqliteDatabase> m_reader;        // holds the snapshot of the search
    std::unique_ptr<SqliteDatabase> m_orderReader;
    CodeOrder m_order;
    std::unique_ptr<GoodsSearch> m_search;           // the last search
    std::unique_ptr<SqliteStatement> m_counting;     // pending: matching rowids still to find
    qint64 m_countedUpTo = 0;                        // rowids counted so far: up to this one
    qint64 m_lastRowid = 0;
    QVector<qint64> m_found;                         // by the counting so far
    std::unique_ptr<SqliteStatement> m_rowStatement; // one row by rowid
    FirstPageAccess m_access = FirstPageAccess::IndexScan;
};
