#include "catalogueload.h"

#include "engineerror.h"
#include "postgres.h"
#include "servercatalogue.h"
#include "sqlite.h"

namespace {

// Rows sent in one statement: far fewer round trips than one a row, and well below the
// protocol's limit of 65,535 parameters.
const int rowsPerBatch = 1000;

QString insertStatement(const QString &columns, int columnCount, int rows)
{
    QStringList tuples;
    for (int r = 0; r < rows; ++r) {
        QStringList marks;
        for (int c = 1; c <= columnCount; ++c)
            marks << QStringLiteral("$%1").arg(r * columnCount + c);
        tuples << QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return QStringLiteral("INSERT INTO sp (%1) VALUES %2").arg(columns, tuples.join(QLatin1Char(',')));
}

void insertRows(PostgresDatabase &server, const QString &sql, const QVector<QVariant> &values)
{
    PostgresStatement insert(server, sql, int(values.size()));
    for (int i = 0; i < values.size(); ++i)
        insert.bind(i + 1, values.at(i));
    insert.step();
}

// The highest number the station ever gave: its rows', and those of goods it deleted since.
qint64 highestNumberGiven(SqliteDatabase &file)
{
    SqliteStatement highest(file, QStringLiteral("SELECT max(coalesce((SELECT max(编号) FROM sp), 0), "
                                                 "coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'sp'), 0))"));
    highest.step();
    return highest.integerColumn(0);
}

// Building an index once over all the rows is many times faster than growing it row by
// row: the catalogue's indexes other than its key are dropped while the rows arrive and made
// again afterwards, in the same transaction. Returns the statements that make them again.
QStringList dropSecondaryIndexes(PostgresDatabase &server)
{
    PostgresStatement indexes(server, QStringLiteral("SELECT format('DROP INDEX %s', indexrelid::regclass), pg_get_indexdef(indexrelid) "
                                                     "FROM pg_index WHERE indrelid = 'sp'::regclass AND NOT indisprimary"), 0);
    QStringList drop, make;
    while (indexes.step()) {
        drop << indexes.column(0).toString();
        make << indexes.column(1).toString();
    }
    for (const QString &statement : drop)
        server.exec(statement);
    return make;
}

} // namespace

qint64 loadCatalogueOntoServer(SqliteDatabase &file, PostgresDatabase &server)
{
    const QStringList columnNames = catalogueColumns();
    const QString columns = columnNames.join(QStringLiteral(", "));
    const int columnCount = int(columnNames.size());

    PostgresTransaction transaction(server);
    // A second load started at the same time waits here, and then finds the first's goods;
    // the indexes are dropped for the load, so stations wait too until the goods are there.
    server.exec(QStringLiteral("LOCK TABLE sp IN ACCESS EXCLUSIVE MODE"));
    PostgresStatement held(server, QStringLiteral("SELECT count(*) FROM sp"), 0);
    held.step();
    if (const qint64 goods = held.column(0).toLongLong(); goods > 0)
        throw EngineError(QStringLiteral("数据库服务器“%1”上的商品资料已有 %2 种商品，不能再载入一份：两份商品资料不能混在一起")
                              .arg(server.serverName())
                              .arg(goods));

    const QStringList makeIndexes = dropSecondaryIndexes(server);
    const QString fullBatch = insertStatement(columns, columnCount, rowsPerBatch);
    SqliteStatement read(file, QStringLiteral("SELECT %1 FROM sp ORDER BY 编号").arg(columns));
    QVector<QVariant> pending;
    pending.reserve(rowsPerBatch * columnCount);
    qint64 loaded = 0;
    while (read.step()) {
        for (int c = 0; c < columnCount; ++c)
            pending << read.column(c);
        ++loaded;
        if (pending.size() == rowsPerBatch * columnCount) {
            insertRows(server, fullBatch, pending);
            pending.clear();
        }
    }
    if (!pending.isEmpty())
        insertRows(server, insertStatement(columns, columnCount, int(pending.size()) / columnCount), pending);

    for (const QString &statement : makeIndexes)
        server.exec(statement);

    if (const qint64 highest = highestNumberGiven(file); highest > 0) {
        PostgresStatement numbering(server, QStringLiteral("SELECT setval(pg_get_serial_sequence('sp', '编号'), $1)"), 1);
        numbering.bind(1, highest);
        numbering.step();
    }
    transaction.commit();
    // ANALYZE gives the query planner fresh statistics of the loaded rows.
    server.exec(QStringLiteral("ANALYZE sp"));
    return loaded;
}
