#pragma once

#include "engineerror.h"

#include <QString>
#include <QVariant>
#include <QVector>

class PostgresDatabase;

// A goods row of the server's catalogue as a station's copy takes it: its number, the
// number of its last change, and its goods fields in the order of catalogueColumns()
// after 编号; or a tombstone, without fields.
struct CatalogueRow {
    qint64 number = 0;
    qint64 change = 0;
    bool deleted = false;
    QVector<QVariant> fields;
};

// Changes held in a station's catalogue window, to be written to the server in one
// transaction. A row is known by its number and the change number it was read at.
struct CatalogueEdit {
    struct Row {
        qint64 number = 0;
        qint64 version = 0;
        QVector<QPair<QString, QVariant>> values;   // the columns set
    };
    QVector<Row> inserted;
    QVector<Row> updated;
    QVector<Row> deleted;
    bool isEmpty() const { return inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty(); }
};

// A row the edit would have written over: another station changed or deleted it since it
// was read. `now` is what the server holds (empty fields when it is gone).
struct CatalogueConflict {
    qint64 number = 0;
    bool deleted = false;
    qint64 version = 0;
    QVector<QVariant> now;
};

// Tombstones after the change number asked from were pruned on the server: a copy that
// holds changes only up to there may keep goods deleted since, and must be made afresh.
class CopyTooOld : public EngineError {
public:
    CopyTooOld(const QString &text, qint64 prunedUpTo) : EngineError(text), m_prunedUpTo(prunedUpTo) {}
    qint64 prunedUpTo() const { return m_prunedUpTo; }

private:
    qint64 m_prunedUpTo;
};

// What a station asks of its chain's catalogue on the server, and writes there. The
// program's user who made a change is recorded with it.
namespace ChainServer {

// The server's latest change number, the highest committed: every later change is
// numbered above it.
qint64 latestChange(PostgresDatabase &db);
qint64 goodsCount(PostgresDatabase &db);
// Goods rows after `number`, in number order, at most `limit` of them: a first copy's pages.
QVector<CatalogueRow> goodsAfter(PostgresDatabase &db, qint64 number, int limit);
// Changes and tombstones after `change`, in change order, at most `limit` of them. Throws
// CopyTooOld when tombstones after `change` were pruned.
QVector<CatalogueRow> changesAfter(PostgresDatabase &db, qint64 change, int limit);

// Writes the edit in one transaction: nothing of it when any row was changed or deleted
// elsewhere since it was read, which `conflicts` then lists. Returns the numbers given to
// the inserted rows, in their order.
QVector<qint64> write(PostgresDatabase &db, const CatalogueEdit &edit, const QString &programUser,
                      QVector<CatalogueConflict> *conflicts);
// Deletes every goods row, when the catalogue holds `expected` goods (as many as the
// operator was told and typed); returns how many. Only the catalogue's owner may.
qint64 deleteAll(PostgresDatabase &db, const QString &programUser, qint64 expected);
// Records who works in the transaction begun on `db`, or for the rest of its session.
enum class For { Transaction, Session };
void recordUser(PostgresDatabase &db, const QString &programUser, For scope = For::Transaction);

} // namespace ChainServer
