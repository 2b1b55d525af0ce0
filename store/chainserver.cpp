/*
 * Runs the SQL against the chain server's sp table: reading goods by number and changes by change
 * number (including tombstones in sp_deleted), writing an edit checked against row versions, and
 * emptying the catalogue. Field lists are catalogueColumns without its first entry. rowsOf turns
 * result rows into CatalogueRow: number, change, deleted flag, then the fields in that order.
 * write and deleteAll run in one PostgresTransaction after recordUser sets bq.user for it.
 */
#include "chainserver.h"

#include "engineerror.h"
#include "postgres.h"
#include "servercatalogue.h"

namespace {

QStringList goodsFields()
{
    // The remaining columns are the goods fields, selected after number, change and deleted flag
    // in every query here.
    return catalogueColumns().mid(1);
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString fieldList()
{
    QStringList names;
    for (const QString &field : goodsFields())
        names << quoted(field);
    return names.join(QStringLiteral(", "));
}

// The rows; with `leading`, they come after a column of their own, which it takes, and a
// row without a number is none (an outer join's).
QVector<CatalogueRow> rowsOf(PostgresStatement &statement, qint64 *leading = nullptr)
{
    QVector<CatalogueRow> rows;
    const int fields = int(goodsFields().size());
    const int first = leading ? 1 : 0;
    while (statement.step()) {
        // The leading column is read from every row, including the outer join's row without a
        // change, so the horizon is known even when there are no changes.
        if (leading)
            *leading = statement.column(0).toLongLong();
        // With no changes, the LEFT JOIN yields a single row whose joined columns are null; it is
        // skipped.
        if (statement.column(first).isNull())
            continue;
        CatalogueRow row;
        row.number = statement.column(first).toLongLong();
        row.change = statement.column(first + 1).toLongLong();
        row.deleted = statement.column(first + 2).toLongLong() != 0;
        // Tombstones carry only their number and change; their field columns are not read.
        if (!row.deleted)
            for (int f = 0; f < fields; ++f)
                row.fields << statement.column(first + 3 + f);
        rows << row;
    }
    return rows;
}

qint64 number(PostgresDatabase &db, const QString &sql)
{
    PostgresStatement statement(db, sql, 0);
    // A single step is taken because each query passed here yields exactly one row.
    statement.step();
    return statement.column(0).toLongLong();
}

// The columns an edit sets must be goods fields: their names go into the statement.
QString checkedColumn(const QString &name)
{
    if (!goodsFields().contains(name))
        throw EngineError(QStringLiteral("商品资料没有可以修改的字段“%1”").arg(name));
    return quoted(name);
}

// What the server holds now of a row the edit could not write: another station's change.
CatalogueConflict conflictOver(PostgresDatabase &db, qint64 goods)
{
    PostgresStatement now(db, QStringLiteral("SELECT 编号, change_no, 0, %1 FROM sp WHERE 编号 = $1").arg(fieldList()), 1);
    now.bind(1, goods);
    const QVector<CatalogueRow> rows = rowsOf(now);
    CatalogueConflict conflict;
    conflict.number = goods;
    // With no row left in sp, the goods are reported as deleted rather than changed.
    conflict.deleted = rows.isEmpty();
    if (!rows.isEmpty()) {
        conflict.version = rows.first().change;
        conflict.now = rows.first().fields;
    }
    return conflict;
}

} // namespace

qint64 ChainServer::latestChange(PostgresDatabase &db)
{
    // Pruned tombstones were numbered up to pruned_up_to.
    return number(db, QStringLiteral("SELECT greatest((SELECT max(change_no) FROM sp), (SELECT max(change_no) FROM sp_deleted), "
                                     "(SELECT pruned_up_to FROM bq_catalogue), 0)"));
}

qint64 ChainServer::goodsCount(PostgresDatabase &db)
{
    return number(db, QStringLiteral("SELECT count(*) FROM sp"));
}

QVector<CatalogueRow> ChainServer::goodsAfter(PostgresDatabase &db, qint64 goods, int limit)
{
    // This is keyset paging by number, so each page costs the same however far the copy has got.
    PostgresStatement page(db, QStringLiteral("SELECT 编号, change_no, 0, %1 FROM sp WHERE 编号 > $1 ORDER BY 编号 LIMIT $2").arg(fieldList()), 2);
    page.bind(1, goods);
    page.bind(2, limit);
    return rowsOf(page);
}

// The tombstones' horizon is read in the same statement as the changes, so that a pruning
// that commits meanwhile is seen either in the horizon or not at all.
QVector<CatalogueRow> ChainServer::changesAfter(PostgresDatabase &db, qint64 change, int limit)
{
    // NULL placeholders give the tombstone branch as many columns as the goods branch, which UNION
    // ALL needs.
    const QStringList none(goodsFields().size(), QStringLiteral("NULL"));
    // Each branch is limited, then the merged rows are limited again. With a limit of 200, up to
    // 200 rows from sp and 200 from sp_deleted are read, and the 200 lowest change numbers are
    // kept.
    PostgresStatement changes(db, QStringLiteral("SELECT h.pruned_up_to, c.* FROM bq_catalogue h LEFT JOIN LATERAL ("
                                                 "(SELECT 编号, change_no, 0 AS gone, %1 FROM sp WHERE change_no > $1 ORDER BY change_no LIMIT $2) "
                                                 "UNION ALL (SELECT 编号, change_no, 1, %2 FROM sp_deleted "
                                                 "WHERE change_no > $1 ORDER BY change_no LIMIT $2) ORDER BY 2 LIMIT $2) c ON true ORDER BY c.change_no")
                                      .arg(fieldList(), none.join(QStringLiteral(", "))),
                              2);
    changes.bind(1, change);
    changes.bind(2, limit);
    qint64 pruned = 0;
    const QVector<CatalogueRow> rows = rowsOf(changes, &pruned);
    // For example, a copy pulled up to 900 with tombstones pruned up to 1000 throws CopyTooOld
    // carrying 1000.
    if (pruned > change)
        throw CopyTooOld(QStringLiteral("数据库服务器“%1”已清理了修改号 %2 以前的删除标记，本站的商品资料只同步到 %3：要重新取得")
                             .arg(db.serverName())
                             .arg(pruned)
                             .arg(change),
                         pruned);
    return rows;
}

void ChainServer::recordUser(PostgresDatabase &db, const QString &programUser, For scope)
{
    PostgresStatement user(db, QStringLiteral("SELECT set_config('bq.user', $1, $2)"), 2);
    user.bind(1, programUser);
    // The second argument is set_config's is_local: true keeps bq.user only until the transaction
    // ends.
    user.bind(2, scope == For::Transaction);
    user.step();
}

QVector<qint64> ChainServer::write(PostgresDatabase &db, const CatalogueEdit &edit, const QString &programUser,
                                   QVector<CatalogueConflict> *conflicts)
{
    conflicts->clear();
    PostgresTransaction transaction(db);
    recordUser(db, programUser);
    for (const CatalogueEdit::Row &row : edit.deleted) {
        PostgresStatement remove(db, QStringLiteral("SELECT sp_delete_goods($1, $2)"), 2);
        remove.bind(1, row.number);
        remove.bind(2, row.version);
        remove.step();
        // Deleted elsewhere too, it is gone as both wanted.
        if (!remove.column(0).toBool())
            if (const CatalogueConflict conflict = conflictOver(db, row.number); !conflict.deleted)
                *conflicts << conflict;
    }
    for (const CatalogueEdit::Row &row : edit.updated) {
        if (row.values.isEmpty())
            continue;
        QStringList sets;
        for (const auto &[column, value] : row.values)
            sets << checkedColumn(column) + QStringLiteral(" = $%1").arg(sets.size() + 3);
        PostgresStatement update(db, QStringLiteral("UPDATE sp SET %1 WHERE 编号 = $1 AND change_no = $2").arg(sets.join(QStringLiteral(", "))),
                                 int(sets.size()) + 2);
        update.bind(1, row.number);
        update.bind(2, row.version);
        for (int i = 0; i < row.values.size(); ++i)
            update.bind(i + 3, row.values.at(i).second);
        update.step();
        // No row updated means the version no longer matches or the row is gone. Either way, the
        // server's current state is reported as a conflict.
        if (update.changes() == 0)
            *conflicts << conflictOver(db, row.number);
    }
    if (!conflicts->isEmpty())
        return {};   // the transaction rolls back: nothing of the edit is written
    QVector<qint64> numbers;
    // Inserts are made only once no deletion or update conflicted.
    for (const CatalogueEdit::Row &row : edit.inserted) {
        QStringList columns, marks;
        for (const auto &[column, value] : row.values) {
            columns << checkedColumn(column);
            marks << QStringLiteral("$%1").arg(marks.size() + 1);
        }
        // An insert with no values takes every column's default.
        PostgresStatement insert(db, columns.isEmpty() ? QStringLiteral("INSERT INTO sp DEFAULT VALUES RETURNING 编号")
                                                       : QStringLiteral("INSERT INTO sp (%1) VALUES (%2) RETURNING 编号")
                                                             .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                                 int(columns.size()));
        for (int i = 0; i < row.values.size(); ++i)
            insert.bind(i + 1, row.values.at(i).second);
        insert.step();
        numbers << insert.column(0).toLongLong();
    }
    transaction.commit();
    return numbers;
}

// In slices, each well within the time a statement may take, and all in one transaction.
// Other writers wait meanwhile, so that the count is the one deleted.
qint64 ChainServer::deleteAll(PostgresDatabase &db, const QString &programUser, qint64 expected)
{
    PostgresTransaction transaction(db);
    recordUser(db, programUser);
    db.exec(QStringLiteral("LOCK TABLE sp IN SHARE ROW EXCLUSIVE MODE"));
    // The count is read only after the lock is held, so it cannot change before the deletion.
    if (const qint64 goods = goodsCount(db); goods != expected)
        throw EngineError(QStringLiteral("总部商品资料现在有 %1 种商品，不是 %2 种：一种也没有删除").arg(goods).arg(expected));
    qint64 deleted = 0;
    for (;;) {
        // Slices are 50000 rows each, and the loop ends on a slice that deletes none. For example,
        // 120000 goods take 50000, 50000 and 20000, then an empty slice.
        PostgresStatement slice(db, QStringLiteral("DELETE FROM sp WHERE 编号 IN (SELECT 编号 FROM sp ORDER BY 编号 LIMIT 50000)"), 0);
        slice.step();
        if (slice.changes() == 0)
            break;
        deleted += slice.changes();
    }
    transaction.commit();
    return deleted;
}
