// The goods catalogue on a PostgreSQL server (BQ_PG_CONNECTION, as scripts/start-postgres.sh
// prints it) at 1M goods: a scan and the keys typed into the pick list's search box, each
// beside the same work on the station's own SQLite file in the same run. The server's catalogue is
// copied from the generated 1M file once and kept while it holds as many goods.
#include "benchgroups.h"
#include "benchsupport.h"
#include "bqdy.h"
#include "cataloguegenerator.h"
#include "cataloguelocation.h"
#include "connection.h"
#include "goodssearch.h"
#include "jetdialect.h"
#include "postgres.h"
#include "servercatalogue.h"
#include "servergoodssearch.h"
#include "sqlite.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QVariantMap>
#include <random>

namespace {

using namespace Bench;

const char *columns = "编号, 药品编号, 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价, 份数";
const int columnCount = 10;

// Runs a statement of the program on the server, its values bound by name; reads every row.
int runOnServer(PostgresDatabase &db, const QString &jetSql, const QVariantMap &values)
{
    const PostgresSql sql = translateJetSqlForPostgres(jetSql);
    PostgresStatement statement(db, sql.sql, int(sql.parameters.size()));
    for (int i = 0; i < sql.parameters.size(); ++i)
        statement.bind(i + 1, values.value(sql.parameters.at(i)));
    int rows = 0;
    while (statement.step())
        ++rows;
    return rows;
}

int runOnFile(SqliteDatabase &db, const QString &jetSql, const QVariantMap &values)
{
    SqliteStatement statement(db, translateJetSql(jetSql));
    for (int i = 1; i <= statement.parameterCount(); ++i)
        statement.bind(i, values.value(statement.parameterName(i).mid(1)));
    int rows = 0;
    while (statement.step())
        ++rows;
    return rows;
}

QString insertStatement(int rows)
{
    QStringList tuples;
    for (int r = 0; r < rows; ++r) {
        QStringList marks;
        for (int c = 1; c <= columnCount; ++c)
            marks << QStringLiteral("$%1").arg(r * columnCount + c);
        tuples << QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return QStringLiteral("INSERT INTO sp (%1) VALUES %2").arg(QString::fromUtf8(columns), tuples.join(QLatin1Char(',')));
}

void copyCatalogue(PostgresDatabase &server, SqliteDatabase &file, int goods)
{
    createServerCatalogue(server);
    PostgresStatement count(server, QStringLiteral("SELECT count(*) FROM sp"), 0);
    count.step();
    if (count.column(0).toLongLong() == goods)
        return;
    out() << "copying " << goods << " goods to the server ...\n";
    out().flush();
    server.exec(QStringLiteral("TRUNCATE sp"));
    const int batch = 1000;
    PostgresStatement full(server, insertStatement(batch), batch * columnCount);
    SqliteStatement read(file, QStringLiteral("SELECT %1 FROM sp ORDER BY 编号").arg(QString::fromUtf8(columns)));
    QVector<QVariant> pending;
    const auto write = [&](PostgresStatement &statement) {
        for (int i = 0; i < pending.size(); ++i)
            statement.bind(i + 1, pending.at(i));
        statement.step();
        statement.reset();
        pending.clear();
    };
    PostgresTransaction transaction(server);
    while (read.step()) {
        for (int c = 0; c < columnCount; ++c)
            pending << read.column(c);
        if (pending.size() == batch * columnCount)
            write(full);
    }
    if (!pending.isEmpty()) {
        PostgresStatement rest(server, insertStatement(int(pending.size()) / columnCount), int(pending.size()));
        write(rest);
    }
    server.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('sp', '编号'), max(编号)) FROM sp"));
    transaction.commit();
    server.exec(QStringLiteral("VACUUM ANALYZE sp"));
}

template <typename Run>
double timed(Run run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return msSince(timer);
}

// A scan: the exact lookup of a barcode, and for one not in the catalogue the five-field
// search's first match after it.
void benchServerScan(PostgresDatabase &server, SqliteDatabase &file, int goods)
{
    std::mt19937 random(7);
    CatalogueGenerator generator;
    QVector<double> found, foundOnFile, missing, missingOnFile;
    for (int i = 0; i < 300; ++i) {
        const QVariantMap values{{QStringLiteral("t"), generator.goods(int(random() % quint32(goods)) + 1).barcode}};
        found << timed([&] { runOnServer(server, GoodsSearch::exactMatchSql(), values); });
        foundOnFile << timed([&] { runOnFile(file, GoodsSearch::exactMatchSql(), values); });
    }
    for (int i = 0; i < 50; ++i) {
        const QString text = QStringLiteral("68%1").arg(qulonglong(random()) * 1000 + i, 11, 10, QLatin1Char('0'));
        const ServerGoodsSearch onServer(text, printListSearchFields());
        const GoodsSearch &search = onServer.search();
        const QVariantMap values{{QStringLiteral("t"), text}, {QStringLiteral("p"), search.likePattern()},
                                 {QStringLiteral("m"), search.matchExpression()}, {QStringLiteral("r"), search.plainRun()},
                                 {QStringLiteral("walk"), ServerGoodsSearch::walkedRowsForFirstMatch}, {QStringLiteral("n"), 1}};
        missing << timed([&] {
            runOnServer(server, GoodsSearch::exactMatchSql(), values);
            runOnServer(server, onServer.firstMatchesSql(), values);
        });
        missingOnFile << timed([&] {
            runOnFile(file, GoodsSearch::exactMatchSql(), values);
            runOnFile(file, search.firstMatchSql(), values);
        });
    }
    report(QStringLiteral("pg.scan.p95.1m"), percentile95(found), percentile95(foundOnFile), QStringLiteral("ms"));
    report(QStringLiteral("pg.scan.notfound.p95.1m"), percentile95(missing), percentile95(missingOnFile), QStringLiteral("ms"));
}

// The main window's search box typed into key by key until the pick list has painted, as
// `bq-bench typing` does, on a station whose catalogue is the server's and on the station
// that keeps the same goods in its own file: the worst key and the 95th percentile.
void benchServerSearch(const QString &server, const QString &fileStation, int goods)
{
    const QString chainStation = emptyDatabase(QStringLiteral("chain-station"));
    CatalogueLocation::write(connect(chainStation)->database(), server);
    const QStringList typed = words(goods, 50, 23);
    const auto typeInto = [&](const QString &station) {
        TbqForm window(station);
        window.show();
        QTest::qWait(2000);   // the program settles while the operator comes to the box
        return typeWords(window.findChild<QLineEdit *>(QStringLiteral("sm")), window.findChild<QTableView *>(QStringLiteral("lgrid")),
                         typed, 60);
    };
    const QVector<double> onServer = typeInto(chainStation);
    const QVector<double> onFile = typeInto(fileStation);
    report(QStringLiteral("pg.search.keystroke.max.1m"), maximum(onServer), maximum(onFile), QStringLiteral("ms"));
    report(QStringLiteral("pg.search.keystroke.p95.1m"), percentile95(onServer), percentile95(onFile), QStringLiteral("ms"));
}

} // namespace

void benchPostgres()
{
    const QString server = qEnvironmentVariable("BQ_PG_CONNECTION");
    if (server.isEmpty()) {
        QTextStream(stderr) << "bq-bench postgresql: not measured: BQ_PG_CONNECTION names no server "
                               "(eval \"$(scripts/start-postgres.sh)\" starts one)\n";
        return;
    }
    const Size m1{QStringLiteral("1m"), 1000000};
    auto station = connect(catalogueFor(m1));
    PostgresDatabase db(server);
    copyCatalogue(db, station->database(), m1.goods);
    benchServerScan(db, station->database(), m1.goods);
    benchServerSearch(server, catalogueFor(m1), m1.goods);
}
