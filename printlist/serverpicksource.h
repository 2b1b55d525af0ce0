#pragma once

#include "picklistsource.h"

#include <memory>

class Connection;
class PostgresDatabase;
class PostgresStatement;

// The pick list's rows from the server that keeps the goods catalogue. The first screen
// comes from the server's own statement for it; the rest of the result is one statement
// that the server works on while the program waits for keys, on a connection of its own
// so that the list's rows can be read meanwhile. Both connections read one snapshot of
// the catalogue, taken when the search began.
class ServerPickSource : public PickListSource {
public:
    ServerPickSource(Connection &connection, QStringList fields);
    ~ServerPickSource() override;

    QVector<qint64> firstScreen(const QString &text, bool *whole) override;
    FirstScreenWay firstScreenWay() const override { return FirstScreenWay::ServerStatement; }
    bool count(int budgetMs, QVector<qint64> *found) override;
    bool prepare(int) override { return true; }
    QVector<Row> rows(const QVector<qint64> &keys) override;
    void endSnapshot() override;

private:
    void startCounting();

    Connection &m_connection;
    const QStringList m_fields;
    std::unique_ptr<PostgresDatabase> m_reader;     // the first screen and the rows, in the snapshot
    std::unique_ptr<PostgresDatabase> m_counter;    // the rest of the result, in the same snapshot
    bool m_inSnapshot = false;
    QString m_text;                                 // of the search
    QString m_snapshot;                             // the reader's, exported for the counter
    bool m_toCount = false;                         // the rest of the search's rows
    std::unique_ptr<PostgresStatement> m_counting;  // running on the server
};
