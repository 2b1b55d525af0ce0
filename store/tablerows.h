#pragma once

#include "queryengine.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

// The rows of a snapshot over one table as the table holds them: inserted, updated,
// deleted and read again by their key. Where the engine keeps versions, a row is written
// only while it is still at the version it was read in (optimistic concurrency control):
// one another station changed meanwhile is refused with the engine's reason.
//
// The statements come in a few shapes used again and again by a commit of many rows:
// each is prepared once and cached while the snapshot is open, and reset after its work
// so that it holds no lock.
class TableRows {
public:
    // `columns` are the snapshot's; the values below are given and taken in their order.
    TableRows(QueryEngine &engine, QString table, QStringList columns);
    ~TableRows();

    // Read before the statement's own columns, so that each row can be found again: its
    // key, then its version where the engine keeps one.
    QString identifyingColumns() const;
    bool keepsVersions() const { return !m_identity.version.isEmpty(); }

    // Writes the values of the columns `changed`; an insert gives the new row's key.
    qint64 insert(const QList<int> &changed, const QVector<QVariant> &values);
    void update(qint64 key, const QVariant &version, const QList<int> &changed, const QVector<QVariant> &values);
    void remove(qint64 key, const QVariant &version);

    // What the table holds of a row now: the engine's own values (ids, defaults, a "20"
    // typed as text and kept as the number 20) and its version.
    struct Stored {
        QVector<QVariant> values;
        QVariant version;
    };
    std::optional<Stored> read(qint64 key);
    // The rows of `keys` in one statement, which a server answers in one round trip.
    void read(const QVector<qint64> &keys, const std::function<void(qint64 key, Stored &&row)> &found);

private:
    Statement &prepared(const QString &sql);
    QString identified(const QString &sql) const;   // the row test of a statement that writes one row
    QString selectedColumns() const;                // the snapshot's columns, then the version
    void bindIdentity(Statement &statement, int first, qint64 key, const QVariant &version) const;
    Stored stored(const Statement &statement, int first) const;

    QueryEngine &m_engine;
    const QueryEngine::RowIdentity m_identity;
    const QString m_table;                          // quoted
    const QStringList m_columns;                    // quoted
    std::unordered_map<QString, std::unique_ptr<Statement>> m_prepared;   // by their text
    const void *m_preparedOn = nullptr;
};
