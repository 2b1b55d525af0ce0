// The database layer on real SQLite files: the statements the program runs, snapshots,
// the two update modes, opening and its failures, and two connections on one file.
#include "checkdigit.h"
#include "connection.h"
#include "connectionstring.h"
#include "deliveredfiles.h"
#include "engineerror.h"
#include "jetdialect.h"
#include "passwordhash.h"
#include "query.h"
#include "schemaupgrade.h"
#include "sqlite.h"
#include "testdatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sqlite3.h>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The first column of every row, joined by '|', Null shown as '∅'.
QString firstColumn(Query &query)
{
    // Iterating leaves the query at eof, because the loop starts with first(). The value is
    // checked for Null before text() is read, since text() gives an empty string for Null and the
    // two would otherwise look alike.
    QStringList out;
    for (query.first(); !query.eof(); query.next())
        out << (query.value(query.columnName(0)).isNull() ? QStringLiteral("∅") : query.text(query.columnName(0)));
    return out.join(QLatin1Char('|'));
}

// Four goods: two ordinary ones, one whose code holds a doubled quote (A'1) and has Null maker,
// barcode and price, and one whose every field is Null. The sp rows get 编号 1 to 4 in this order,
// which the expected strings in later tests rely on.
void seedGoods(const TestDatabase &db)
{
    db.exec(QStringLiteral(
        "INSERT INTO sp (药品编号, 药品全名, 生产厂家, 规格, 条形码, 售价) VALUES "
        "('YP001', '阿莫西林胶囊', 'Hua Bei 制药', '0.25g*24粒', '6901234567892', 12.5),"
        "('YP002', '板蓝根颗粒', '白云山', '10g*20袋', '6907654321098', 15),"
        "('A''1', '维生素C片', NULL, '100mg_100片', NULL, NULL),"
        "(NULL, NULL, NULL, NULL, NULL, NULL)"));
    // Zhang appears twice with different rights, for the distinct and two-key ordering cases. The
    // Admin row that the usertable lists also show is not inserted here.
    db.exec(QStringLiteral(
        "INSERT INTO usertable (用户, 密码, 职务, 权限) VALUES ('Zhang', 'x', '店员', '操作'),"
        " ('Li', '', '会计', '财务'), ('Zhang', 'y', '店员', '管理')"));
    // bqdy gets ids 1 and 2. YP001's Null copies is what the iif update has to turn into 1.
    db.exec(QStringLiteral("INSERT INTO bqdy (选择, 药品编号, 份数) VALUES (0, 'YP001', NULL), (0, 'YP002', 3)"));
}

// How a child process that ran `work` ended, and what it wrote to its output and errors.
struct ChildEnd {
    // Decoded with WIFEXITED, WIFSIGNALED and the other wait macros, so an abort in the child
    // shows up as a signal rather than an exit code.
    int status = 0;   // as waitpid gives it
    QByteArray output;
};

// Forks the test process, runs work in the child with its stdout and stderr sent into one pipe,
// and collects everything written until the pipe closes. Then it reaps the child. Anything that
// kills the child, such as abort(), ends only the child, and the parent sees it in status.
ChildEnd runInChild(const std::function<void()> &work)
{
    int pipeEnds[2];
    // Without a pipe nothing of the child's messages could be checked, so the whole test run
    // stops.
    if (pipe(pipeEnds) != 0)
        qFatal("no pipe for the child");
    // Stdio buffers not yet written would be copied into the child and written twice, once by each
    // process, so they are emptied before the fork.
    fflush(nullptr);
    const pid_t child = fork();
    // fork() returns 0 only in the child.
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        // After dup2 the child writes through STDOUT_FILENO and STDERR_FILENO only. Its copies of
        // both original ends are closed so that they do not keep the pipe open.
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        work();
        // _exit skips exit handlers and static destructors, which belong to the copied test
        // process and must not run a second time in the child.
        _exit(0);
    }
    // The parent must drop its own write end, or read() would never see end of file: a write end
    // would stay open even after the child has ended.
    close(pipeEnds[1]);
    ChildEnd end;
    char buffer[4096];
    // read() returns 0 once every write end is closed, that is, when the child has exited or died.
    // The loop therefore also waits for the child, and reading before waitpid keeps the child from
    // blocking on a full pipe.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        end.output.append(buffer, got);
    close(pipeEnds[0]);
    // Only after the pipe is drained is the exit status collected.
    waitpid(child, &end.status, 0);
    return end;
}

} // namespace

// Qt Test runs each private slot as a test function. A slot with a _data twin runs once per row
// that the twin adds, and QFETCH reads that row's columns.
class TestStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void translatesJetDialect_data();
    void translatesJetDialect();
    void findsTheTablesAStatementNames_data();
    void findsTheTablesAStatementNames();
    void runsTheProgramsStatements_data();
    void runsTheProgramsStatements();
    void snapshotReadsValuesAsTextAndBoolean();
    void snapshotDoesNotSeeLaterChangesUntilReopened();
    void writeOnPostStoresEachPostedRow();
    void valueOfTheWrongKindIsRefusedAndTheRowPutBack();
    void listenersFindTheNewRowCurrent();
    void heldChangesReachTheFileOnlyOnCommit();
    void failedCommitWritesNothingAndKeepsEverythingHeld();
    void deleteOnAnEmptySnapshotFails();
    void snapshotReadAsNeeded();
    void pagedSnapshotGivesThePlainStatementsRows_data();
    void pagedSnapshotGivesThePlainStatementsRows();
    void pagedSnapshotKeepsHeldChangesOfRowsScrolledAway();
    void pagedSnapshotFailingWhileIdleKeepsTheRowsFound();
    void openingFailsWithAReasonAndCreatesNothing_data();
    void openingFailsWithAReasonAndCreatesNothing();
    void engineCodesAreToldInTheOperatorsWords_data();
    void engineCodesAreToldInTheOperatorsWords();
    void readOnlyFolderIsNamedAsTheCause();
    void workgroupNamedBareIsFoundBesideTheDatabase();
    void workgroupHoldsNoClearPassword();
    void closedConnectionFailsEveryStatementWithItsReason();
    void twoConnectionsWriteTheSameFile();
    void handleUsedByAnotherThreadStopsTheProgram_data();
    void handleUsedByAnotherThreadStopsTheProgram();
    void aLargeCommitReachesTheFileWithoutAnotherCommit();
    void deliveredFilesAreNeverOverwritten();
    void firstReleaseDatabaseIsBroughtUpToDate();
    void failedUpgradeLeavesTheFileAsItWas();
    void aGoodsAddedAgainIsFollowedOnceTheFileIsUpToDate();
    void checkDigitsOfArticleNumbers_data();
    void checkDigitsOfArticleNumbers();
};

// Pairs of statements in the program's Jet dialect and the SQLite text that translateJetSql must
// turn them into, character for character, spacing included.
void TestStore::translatesJetDialect_data()
{
    QTest::addColumn<QString>("jet");
    QTest::addColumn<QString>("sqlite");
    QTest::newRow("delete star") << "delete * from bqdy" << "delete from bqdy";
    // TOP n leaves the select list and becomes a LIMIT clause at the very end. The double space
    // before order by stays.
    QTest::newRow("top 1") << "SELECT top 1 * from bqdy  order by id desc" << "SELECT * from bqdy  order by id desc LIMIT 1";
    // Table prefixes on the columns of an UPDATE are dropped, both on the left of SET and inside
    // the expression and the WHERE clause.
    QTest::newRow("qualified set")
        << "UPDATE bqdy SET bqdy.份数 =iif(bqdy.份数 is null,0,bqdy.份数)+1\n WHERE (bqdy.药品编号=:bh) "
        << "UPDATE bqdy SET 份数 =iif(份数 is null,0,份数)+1\n WHERE (药品编号=:bh) ";
    // Parameter names are lowercased: :CJ becomes :cj. Binding in the other tests uses keys in any
    // case ("BH", "Cj2"), so matching must not depend on case.
    QTest::newRow("parameter case") << "where (生产厂家 like :CJ) or (规格 like :CJ2)" << "where (生产厂家 like :cj) or (规格 like :cj2)";
    // Nothing inside a quoted literal is rewritten, even text that looks like a Jet statement, a
    // parameter or a table-qualified column.
    QTest::newRow("quotes untouched") << "select * from sp where 药品编号= 'delete * from :X bqdy.份数'"
                                      << "select * from sp where 药品编号= 'delete * from :X bqdy.份数'";
    // The doubled quote inside 'A''1' does not end the literal, so the scan still knows it is
    // outside quotes when it reaches :GG, and it lowercases that name.
    QTest::newRow("doubled quote") << "select * from  sp where 药品编号= 'A''1' and 规格=:GG"
                                   << "select * from  sp where 药品编号= 'A''1' and 规格=:gg";
    // The translator's own stand-in for quoted parts, \x01, found in a statement (found by fuzzing).
    QTest::newRow("stand-in character") << "s' o'is\x01" "4's'\x01:P" << "s' o'is\x01" "4's'\x01:p";
}

void TestStore::translatesJetDialect()
{
    QFETCH(QString, jet);
    QFETCH(QString, sqlite);
    // The comparison is exact, so a change in spacing or in letter case outside parameter names
    // also fails this test.
    QCOMPARE(translateJetSql(jet), sqlite);
}

// Which engine runs a statement depends on the tables it names.
void TestStore::findsTheTablesAStatementNames_data()
{
    // Each expected list holds lowercased names without brackets or quotes, one entry per table.
    QTest::addColumn<QString>("jet");
    QTest::addColumn<QStringList>("tables");
    // The table written SP is reported as sp.
    QTest::newRow("read") << "select * from SP where 药品编号 like :bh" << QStringList{"sp"};
    // Both the written table and the table read in the sub-select count.
    QTest::newRow("copied across") << "insert into bqdy (药品编号) select 药品编号 from sp" << QStringList{"bqdy", "sp"};
    QTest::newRow("update") << "UPDATE bqdy SET bqdy.份数 = 1" << QStringList{"bqdy"};
    QTest::newRow("bracketed") << "delete * from [sp]" << QStringList{"sp"};
    QTest::newRow("quoted") << "delete from \"sp\"" << QStringList{"sp"};
    // A table name inside a string literal is not a table reference.
    QTest::newRow("in a text") << "select * from bqdy where 药品全名 = 'from sp'" << QStringList{"bqdy"};
    QTest::newRow("joined") << "select * from bqdy join sp on sp.药品编号 = bqdy.药品编号" << QStringList{"bqdy", "sp"};
    // The name of a WITH part (head) is not a table of the file; only sp, which it reads, is
    // reported.
    QTest::newRow("own parts") << "WITH head AS MATERIALIZED (SELECT * FROM sp) SELECT * FROM head" << QStringList{"sp"};
}

void TestStore::findsTheTablesAStatementNames()
{
    QFETCH(QString, jet);
    QFETCH(QStringList, tables);
    QCOMPARE(tablesNamed(jet), tables);
}

void TestStore::runsTheProgramsStatements_data()
{
    // Each statement is run as it would be by the program, one after another, before the select.
    QTest::addColumn<QStringList>("run");        // statements without rows, run first
    QTest::addColumn<QString>("select");
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<QString>("expected");       // first column of every row

    // The goods search: five fields compared with LIKE. Some parameter names (:CJ, :CJ2) are
    // written in upper case, unlike the keys that like() binds.
    const QString fiveFields = QStringLiteral(
        "SELECT * FROM sp\nwhere (药品编号 like :bh) or (条形码 like :stm) or  (药品全名 like :mc) or "
        "(生产厂家 like :CJ) or (规格 like :CJ2)\norder by 药品编号");
    // Wraps the typed text in % on both sides and binds that same pattern to all five parameters,
    // under keys whose case differs from the names in the statement.
    auto like = [](const QString &text) {
        const QString v = QLatin1Char('%') + text + QLatin1Char('%');
        return QVariantMap{{QStringLiteral("BH"), v}, {QStringLiteral("stm"), v}, {QStringLiteral("mc"), v},
                           {QStringLiteral("cj"), v}, {QStringLiteral("Cj2"), v}};
    };

    // "%1%" matches YP001, YP002 and A'1 through their codes. The all-Null row 4 matches none of
    // the five fields. Sorted by code, A'1 comes before YP001 and YP002 because 'A' sorts before
    // 'Y', which gives the 编号 sequence 3|1|2.
    QTest::newRow("like in any field, code order") << QStringList() << fiveFields << like(QStringLiteral("1")) << "3|1|2";
    // The maker 'Hua Bei 制药' is found by 'hua bei', so LIKE must disregard ASCII letter case.
    QTest::newRow("like ignores Latin case") << QStringList() << fiveFields << like(QStringLiteral("hua bei")) << "1";
    QTest::newRow("Chinese like") << QStringList() << fiveFields << like(QStringLiteral("板蓝根")) << "2";
    // A % typed by the operator is passed on as a wildcard: 阿%胶囊 matches 阿莫西林胶囊.
    QTest::newRow("typed % is a wildcard") << QStringList() << fiveFields << like(QStringLiteral("阿%胶囊")) << "1";
    QTest::newRow("typed _ is a wildcard") << QStringList() << fiveFields << like(QStringLiteral("100mg_1")) << "3";
    // An empty text still gives the pattern "%%", which matches every non-Null text. Row 4 is left
    // out only because Null LIKE anything is never true.
    QTest::newRow("Null never matches like") << QStringList() << fiveFields << like(QString()) << "3|1|2";
    // 'ADMIN' has to find the row stored as 'Admin', so = on 用户 must ignore Latin case.
    QTest::newRow("= ignores Latin case")
        << QStringList() << "select * from usertable where 用户=:yh order by 权限" << QVariantMap{{"YH", "ADMIN"}} << "Admin";
    // The two Zhang rows collapse into one name.
    QTest::newRow("distinct, sorted")
        << QStringList() << "SELECT distinct 用户 FROM usertable order by 用户" << QVariantMap() << "Admin|Li|Zhang";
    // 'zhang' finds both Zhang rows. The second key, 权限, orders them 操作 then 管理.
    QTest::newRow("two order keys")
        << QStringList() << "select 权限 from usertable where 用户='zhang' order by 用户,权限" << QVariantMap() << "操作|管理";
    // The parameter value yp001 finds YP001 regardless of case. Its Null copies becomes 0+1, while
    // YP002 keeps 3. The select names no :bh, but it is still given this parameter.
    QTest::newRow("iif raises Null copies to 1")
        << QStringList{"UPDATE bqdy SET bqdy.份数 =iif(bqdy.份数 is null,0,bqdy.份数)+1\n WHERE (bqdy.药品编号=:bh) "}
        << "select 份数 from bqdy order by id" << QVariantMap{{"bh", "yp001"}} << "1|3";
    // 1 stored into the Boolean column compares equal to true. id desc lists YP002 first.
    QTest::newRow("1 into the Boolean equals true")
        << QStringList{"UPDATE bqdy SET 选择 = 1"} << "SELECT 药品编号 from bqdy where 选择=true order by id desc"
        << QVariantMap() << "YP002|YP001";
    // After 0 is stored, no row compares equal to true, so the expected string is empty.
    QTest::newRow("0 into the Boolean")
        << QStringList{"UPDATE bqdy SET 选择 = 1", "UPDATE bqdy SET 选择 =0 "}
        << "SELECT 药品编号 from bqdy where 选择=true" << QVariantMap() << "";
    // Of ids 1 and 2 in descending order, only the first row, id 2, is kept.
    QTest::newRow("top 1") << QStringList() << "SELECT top 1 * from bqdy  order by id desc" << QVariantMap() << "2";
    QTest::newRow("delete * from") << QStringList{"delete * from bqdy"} << "select * from bqdy" << QVariantMap() << "";
    QTest::newRow("delete from")
        << QStringList{"insert into wzdsp (条码) values ('x')", "delete from wzdsp"} << "select * from wzdsp"
        << QVariantMap() << "";
    // The doubled quote in the literal finds the goods with code A'1, which is 编号 3.
    QTest::newRow("quoted literal with a doubled quote")
        << QStringList() << "select * from  sp where 药品编号= 'A''1'" << QVariantMap() << "3";
}

// Runs the data row's statements and then its select on one connection, and compares the first
// column of the select's rows with the expected text.
void TestStore::runsTheProgramsStatements()
{
    QFETCH(QStringList, run);
    QFETCH(QString, select);
    QFETCH(QVariantMap, parameters);
    QFETCH(QString, expected);

    TestDatabase db;
    seedGoods(db);
    auto connection = db.connect();
    Query work(*connection);
    for (const QString &statement : run) {
        work.clearSql();
        // The program builds statements line by line, so each line goes in through addSql, and a
        // statement's own line breaks decide the calls.
        const QStringList lines = statement.split(QLatin1Char('\n'));
        for (const QString &line : lines)
            work.addSql(line);
        // Only parameters whose ":name" appears in the statement, regardless of case, are bound to
        // it.
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            if (statement.contains(QLatin1Char(':') + it.key(), Qt::CaseInsensitive))
                work.setParameter(it.key(), it.value());
        work.execSql();
    }
    // The select gets every parameter of the row, including ones it does not name.
    Query query(*connection);
    query.setSql(select);
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        query.setParameter(it.key(), it.value());
    query.open();
    QCOMPARE(firstColumn(query), expected);
}

// Values come back through text() as the plain form of the stored number, and through boolean()
// for the 0 or 1 column.
void TestStore::snapshotReadsValuesAsTextAndBoolean()
{
    TestDatabase db;
    seedGoods(db);
    auto connection = db.connect();
    Query query(*connection);
    query.setSql(QStringLiteral("select * from sp order by 编号"));
    query.open();
    // All four seeded goods are counted, the all-Null row included.
    QCOMPARE(query.recordCount(), 4);
    QVERIFY(!query.eof());
    // 12.5 reads as "12.5", and the whole-number price 15 reads as "15" two lines below.
    QCOMPARE(query.text(QStringLiteral("售价")), QStringLiteral("12.5"));
    QCOMPARE(query.text(QStringLiteral("条形码")), QStringLiteral("6901234567892"));
    query.next();
    QCOMPARE(query.text(QStringLiteral("售价")), QStringLiteral("15"));
    query.next();
    // The third row (A'1) has a Null maker: value() is Null and text() is an empty QString.
    QVERIFY(query.value(QStringLiteral("生产厂家")).isNull());
    QCOMPARE(query.text(QStringLiteral("生产厂家")), QString());
    // The fourth row is reached first. The next step goes past the end, where eof is set and the
    // current row stays on the last one, index 3.
    query.next();
    query.next();
    QVERIFY(query.eof());
    QCOMPARE(query.currentRow(), 3);
    // Asking for a field the statement did not return throws rather than giving an empty value.
    QVERIFY_THROWS_EXCEPTION(EngineError, query.value(QStringLiteral("没有的字段")));

    Query list(*connection);
    list.setSql(QStringLiteral("select * from bqdy order by id"));
    list.open();
    QCOMPARE(list.boolean(QStringLiteral("选择")), false);
    // The column is named id in the statement, yet "ID" finds it.
    QCOMPARE(list.value(QStringLiteral("ID")).toInt(), 1); // names match without case
}

// An open query keeps the rows it read when it opened. A second open() while it is open does not
// re-run the statement; only close() followed by open() does.
void TestStore::snapshotDoesNotSeeLaterChangesUntilReopened()
{
    TestDatabase db;
    seedGoods(db);
    auto connection = db.connect();
    Query list(*connection);
    list.setSql(QStringLiteral("select * from bqdy order by id desc"));
    list.open();
    // The rows are deleted through the test database's own access, not through this query, so the
    // list still holds both of its rows.
    db.exec(QStringLiteral("delete * from bqdy"));
    QCOMPARE(list.recordCount(), 2);
    list.open(); // already open: nothing happens
    QCOMPARE(list.recordCount(), 2);
    list.close();
    list.open();
    QCOMPARE(list.recordCount(), 0);
    QVERIFY(list.eof());
}

// With WriteOnPost every post() writes its row to the file at once. The checks read the file
// through db.scalar to see what has already reached it.
void TestStore::writeOnPostStoresEachPostedRow()
{
    TestDatabase db;
    auto connection = db.connect();
    Query list(*connection, Query::UpdateMode::WriteOnPost);
    list.setSql(QStringLiteral("select * from bqdy order by id desc"));
    list.open();

    list.append();
    list.setValue(QStringLiteral("选择"), true);
    list.setValue(QStringLiteral("药品编号"), QStringLiteral("YP001"));
    list.setValue(QStringLiteral("份数"), 1);
    list.post();
    // The Boolean set to true is found by 选择=true in the file.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from bqdy where 选择=true")).toInt(), 1);
    // The new row's id is given by the engine on insert and copied back into the list.
    QCOMPARE(list.value(QStringLiteral("id")).toInt(), 1); // the engine's counter, read back

    list.edit();
    // The text "20" is stored in the integer column as a number, and the list then holds a
    // LongLong rather than the text that was set.
    list.setValue(QStringLiteral("份数"), QStringLiteral("20")); // as a grid editor hands it over
    list.post();
    QCOMPARE(db.scalar(QStringLiteral("select 份数 from bqdy")).toInt(), 20);
    QCOMPARE(list.value(QStringLiteral("份数")).typeId(), QMetaType::LongLong);

    // Posting an appended row with no value set stores nothing and removes the row, so one row
    // remains.
    list.append(); // a row nobody typed into is never stored
    list.post();
    QCOMPARE(list.recordCount(), 1);
    list.edit(); // nothing changed: nothing written, the edit simply ends
    list.post();
    QCOMPARE(list.state(), Query::State::Browse);

    // In this mode a delete also reaches the file at once.
    list.deleteRow();
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from bqdy")).toInt(), 0);
    QVERIFY(list.isEmpty());

    // edit() on a list without rows starts an insert. A commit of that untouched row writes
    // nothing.
    list.edit(); // on an empty list an edit begins a new row
    QCOMPARE(list.state(), Query::State::Insert);
    list.commit();
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from bqdy")).toInt(), 0);
}

// A row the file refuses is not left pending: a new row is dropped, an edited one shows
// again what the file holds.
void TestStore::valueOfTheWrongKindIsRefusedAndTheRowPutBack()
{
    // Default mode: as the rest of this test shows, a post writes to the file, and a refused post
    // throws EngineError.
    TestDatabase db;
    auto connection = db.connect();
    Query list(*connection);
    list.setSql(QStringLiteral("select * from bqdy"));
    list.open();
    list.append();
    list.setValue(QStringLiteral("供应商"), QStringLiteral("国药"));
    // Letters for the integer 份数 make the file refuse the insert. The message names the field and
    // the kind it expects (整数).
    list.setValue(QStringLiteral("份数"), QStringLiteral("abc"));
    try {
        list.post();
        QFAIL("letters were stored into 份数");
    } catch (const EngineError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("份数")) && e.text().contains(QStringLiteral("整数")), qPrintable(e.text()));
    }
    // The refused new row is gone, the list is back in Browse, and the file has no row.
    QCOMPARE(list.state(), Query::State::Browse);
    QVERIFY(list.isEmpty());
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from bqdy")).toInt(), 0);

    list.append();
    list.setValue(QStringLiteral("供应商"), QStringLiteral("国药"));
    list.setValue(QStringLiteral("份数"), 2);
    list.post();
    // The edit changes a valid field and an invalid one. The whole edit is refused, so both fields
    // show what the file holds.
    list.edit();
    list.setValue(QStringLiteral("供应商"), QStringLiteral("华润"));
    list.setValue(QStringLiteral("份数"), QStringLiteral("abc"));
    QVERIFY_THROWS_EXCEPTION(EngineError, list.post());
    QCOMPARE(list.state(), Query::State::Browse);
    QCOMPARE(list.text(QStringLiteral("供应商")), QStringLiteral("国药"));
    QCOMPARE(list.text(QStringLiteral("份数")), QStringLiteral("2"));
    // This later row has no 供应商, so its 供应商 || 份数 is Null and group_concat leaves it out. "国药2"
    // thus shows that the stored row still has its first values, not 华润.
    list.append();   // nothing of the refused edit is written by a later post
    list.setValue(QStringLiteral("份数"), 3);
    list.post();
    QCOMPARE(db.scalar(QStringLiteral("select group_concat(供应商 || 份数, '|') from bqdy")).toString(), QStringLiteral("国药2"));

    Query goods(*connection);
    goods.setSql(QStringLiteral("select * from sp"));
    goods.open();
    goods.append();
    // The same holds for the real column 售价: a price in words is refused, while "12.50" is stored
    // and reads back as "12.5".
    goods.setValue(QStringLiteral("售价"), QStringLiteral("十二元"));
    QVERIFY_THROWS_EXCEPTION(EngineError, goods.post());
    goods.append();
    goods.setValue(QStringLiteral("售价"), QStringLiteral("12.50"));
    goods.post();
    QCOMPARE(goods.text(QStringLiteral("售价")), QStringLiteral("12.5"));
}

// A listener that moves the current row when the rows change must not leave the untouched appended
// row behind.
void TestStore::listenersFindTheNewRowCurrent()
{
    TestDatabase db;
    seedGoods(db);
    auto connection = db.connect();
    Query list(*connection);
    list.setSql(QStringLiteral("select * from bqdy order by id"));
    list.open();
    // A grid that moves to its top row whenever the rows change, as a reloading view does.
    QObject::connect(&list, &Query::reset, &list, [&list] {
        if (list.isOpen() && !list.isEmpty())
            list.setCurrentRow(0);
    });
    // The append, together with the move that the listener makes in response, ends with the
    // untouched new row dropped: two rows remain, and row 0 (YP001) is current.
    list.append();
    QCOMPARE(list.recordCount(), 2); // the untouched new row went, and only it
    QCOMPARE(list.text(QStringLiteral("药品编号")), QStringLiteral("YP001"));
    QCOMPARE(list.valueAt(1, list.columnIndex(QStringLiteral("药品编号"))).toString(), QStringLiteral("YP002"));
}

// With HoldUntilCommit, posts, deletes and appends are kept by the query, and commit() writes them
// all together.
void TestStore::heldChangesReachTheFileOnlyOnCommit()
{
    TestDatabase db;
    seedGoods(db);
    auto connection = db.connect();
    Query users(*connection, Query::UpdateMode::HoldUntilCommit);
    users.setSql(QStringLiteral("select * from usertable order by 用户,权限"));
    users.open();
    // Sorted by 用户 and then 权限, the two Zhang rows follow Admin and Li.
    QCOMPARE(firstColumn(users), QStringLiteral("Admin|Li|Zhang|Zhang"));

    // The edit goes on Admin. next() moves to Li, which is then deleted.
    users.first();
    users.edit();
    users.setValue(QStringLiteral("职务"), QStringLiteral("店长"));
    users.next(); // moving on keeps the edit among the held changes
    users.deleteRow();
    users.append();
    users.setValue(QStringLiteral("用户"), QStringLiteral("Wang"));
    // Before the commit the file still has all four rows, and Admin's 职务 is unchanged.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from usertable")).toInt(), 4);
    QCOMPARE(db.scalar(QStringLiteral("select 职务 from usertable where 用户='Admin'")).toString(), QString());

    // The row for Wang is still being edited. The commit posts it first and then writes it with
    // the held edit and deletion: four rows, minus Li, plus Wang, is four again.
    users.commit(); // posts the new row first
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from usertable")).toInt(), 4);
    QCOMPARE(db.scalar(QStringLiteral("select 职务 from usertable where 用户='Admin'")).toString(), QStringLiteral("店长"));
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from usertable where 用户='Li'")).toInt(), 0);
    // The new row got no 密码, so it is Null in the file, not an empty text.
    QVERIFY(db.scalar(QStringLiteral("select 密码 from usertable where 用户='Wang'")).isNull());
    QVERIFY(!users.hasHeldChanges());

    users.first();
    users.deleteRow();
    // Closing with a held deletion that was never committed drops the deletion, so Admin stays in
    // the file.
    users.close(); // held and not committed: gone without a word
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from usertable where 用户='Admin'")).toInt(), 1);
}

// One refused row makes the whole commit fail. The valid change to another row is not written
// either, and both changes stay held so that a later commit can write them.
void TestStore::failedCommitWritesNothingAndKeepsEverythingHeld()
{
    TestDatabase db;
    seedGoods(db);
    auto connection = db.connect();
    Query goods(*connection, Query::UpdateMode::HoldUntilCommit);
    goods.setSql(QStringLiteral("select * from sp order by 编号"));
    goods.open();
    goods.edit();
    goods.setValue(QStringLiteral("药品全名"), QStringLiteral("改过的名字"));
    goods.next();
    goods.edit();
    // This post succeeds because held values are not written yet. The wrong kind shows up only at
    // commit.
    goods.setValue(QStringLiteral("份数"), QStringLiteral("abc"));
    goods.post();
    QVERIFY_THROWS_EXCEPTION(EngineError, goods.commit());
    QCOMPARE(db.scalar(QStringLiteral("select 药品全名 from sp where 编号=1")).toString(), QStringLiteral("阿莫西林胶囊"));
    QVERIFY(goods.hasHeldChanges());

    // After the held value of row 2 is corrected, a second commit writes both rows.
    goods.edit();
    goods.setValue(QStringLiteral("份数"), 5);
    goods.commit();
    QCOMPARE(db.scalar(QStringLiteral("select 药品全名 from sp where 编号=1")).toString(), QStringLiteral("改过的名字"));
    QCOMPARE(db.scalar(QStringLiteral("select 份数 from sp where 编号=2")).toInt(), 5);
    QVERIFY(!goods.hasHeldChanges());
}

// Deleting when there is no current row throws, and nothing is added to the held changes.
void TestStore::deleteOnAnEmptySnapshotFails()
{
    TestDatabase db;
    auto connection = db.connect();
    Query goods(*connection, Query::UpdateMode::HoldUntilCommit);
    goods.setSql(QStringLiteral("select * from sp"));
    goods.open();
    QVERIFY_THROWS_EXCEPTION(EngineError, goods.deleteRow());
    QVERIFY(!goods.hasHeldChanges());
}

// A large view reads a first page, more as it is iterated, and stays the snapshot it was
// when it opened; rows appended to it stay after every row still to come, and held
// changes to the rows read are written as in any snapshot.
void TestStore::snapshotReadAsNeeded()
{
    // Fills sp with 1000 goods, YP0001 to YP1000, with 售价 equal to their number.
    TestDatabase db;
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                           "INSERT INTO sp (药品编号, 售价) SELECT printf('YP%04d', i), i FROM n"));
    auto cnn = db.connect();
    Query view(*cnn, Query::UpdateMode::HoldUntilCommit);
    // The reading mode is set before open() so that open reads only a first page.
    view.setReading(Query::Reading::AsNeeded);
    QList<int> read;
    // Records the first and last index of each batch as it is added.
    connect(&view, &Query::moreRowsRead, this, [&](int first, int last) { read << first << last; });
    view.setSql(QStringLiteral("select * from sp order by 编号"));
    view.open();
    QVERIFY(view.rowsRead() < 1000 && view.rowsRead() > 0 && view.canReadMore());
    const int firstPage = view.rowsRead();

    // Changes of the file made now are not seen; the held ones are written at commit.
    db.exec(QStringLiteral("UPDATE sp SET 售价 = 0 WHERE 药品编号 = 'YP0900'"));
    // Row 1 is YP0002; its held edit sets 2.5. Row 0, YP0001, is then deleted, which moves YP0002
    // to index 0.
    view.setCurrentRow(1);
    view.edit();
    view.setValue(QStringLiteral("售价"), 2.5);
    view.setCurrentRow(0);
    view.deleteRow();
    view.append();
    view.setValue(QStringLiteral("药品编号"), QStringLiteral("新加"));
    view.post();
    // firstPage rows minus the deleted one leave firstPage-1 rows, so the appended row sits at
    // index firstPage-1.
    QCOMPARE(view.currentRow(), firstPage - 1);
    // The 100 rows read take indices firstPage-1 to firstPage+98, in front of the appended row.
    // That row moves to firstPage+99 and stays current.
    view.readMore(100);
    QCOMPARE(read, (QList<int>{firstPage - 1, firstPage + 98}));
    QCOMPARE(view.currentRow(), firstPage + 99);   // the appended row, still last
    QCOMPARE(view.text(QStringLiteral("药品编号")), QStringLiteral("新加"));

    QStringList iterated;
    // Going through to the end reads every remaining row: 1000 goods, minus one deleted, plus one
    // appended.
    for (view.first(); !view.eof(); view.next())
        iterated << view.text(QStringLiteral("药品编号")) + QLatin1Char('=') + view.text(QStringLiteral("售价"));
    QCOMPARE(iterated.size(), 1000);
    QCOMPARE(iterated.first(), QStringLiteral("YP0002=2.5"));
    // YP0900 was at index 899 before YP0001 was deleted, so it is now at 898, still with the price
    // the view read at open.
    QCOMPARE(iterated.at(898), QStringLiteral("YP0900=900"));
    QCOMPARE(iterated.last(), QStringLiteral("新加="));
    QCOMPARE(view.recordCount(), 1000);
    view.commit();
    // The prices 1 to 1000 sum to 500500. YP0001 is deleted (-1), YP0900 is 0 in the file (-900),
    // and YP0002 goes from 2 to 2.5 (+0.5), which leaves 499599.5. The count stays 1000 because
    // the appended row replaces the deleted one.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) || '/' || sum(售价) from sp")).toString(), QStringLiteral("1000/499599.5"));   // YP0900 at 0, YP0001 gone, YP0002 at 2.5

    // A view nobody reads any more lets go of what it has not read.
    view.close();
    view.open();
    // stopReading drops the rows not yet read. The count stays at the first page, and no more can
    // be read.
    view.stopReading();
    QVERIFY(!view.canReadMore());
    QCOMPARE(view.recordCount(), firstPage);
}

namespace {

// The names take i*7919 % 1000, so 3000 goods share at most 1000 names and ordering by name has
// many ties.
void seedManyGoods(const TestDatabase &db, int goods)
{
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO sp (药品编号, 药品全名, 售价) SELECT printf('YP%04d', i), 'Goods ' || (i * 7919 % 1000), i FROM n")
                .arg(goods));
}

// Every value of every row, the row's values joined by ','.
QStringList everyValue(Query &query)
{
    // Goes through rows 0 to rowsRead()-1 by index with valueAt, not by moving the current row,
    // and joins each row's values as text.
    QStringList rows;
    for (int r = 0; r < query.rowsRead(); ++r) {
        QStringList values;
        for (int c = 0; c < query.columnCount(); ++c)
            values << query.valueAt(r, c).toString();
        rows << values.join(QLatin1Char(','));
    }
    return rows;
}

} // namespace

void TestStore::pagedSnapshotGivesThePlainStatementsRows_data()
{
    QTest::addColumn<QString>("sql");
    // With no ORDER BY, the paged view must still return rows in the same order as a plain read.
    QTest::newRow("no order asked for") << "select * from sp";
    QTest::newRow("ordered, ties broken by the engine") << "select * from sp order by 药品全名 desc";
    QTest::newRow("some rows") << "select * from sp where 药品编号 like '%7%' order by 编号";
    // A statement with no rows must also finish reading and compare equal.
    QTest::newRow("no rows") << "select * from sp where 药品编号 = 'none'";
}

// A paged view finds its whole length while the program waits, and its rows and their
// order are the plain snapshot's, also where its pages were let go and read again.
void TestStore::pagedSnapshotGivesThePlainStatementsRows()
{
    // The same statement is opened once as a plain snapshot and once paged on the same connection.
    // Every value of every row must match, and a second pass must match too.
    QFETCH(QString, sql);
    TestDatabase db;
    seedManyGoods(db, 3000);
    auto cnn = db.connect();
    Query plain(*cnn);
    plain.setSql(sql);
    plain.open();
    Query paged(*cnn);
    paged.setReading(Query::Reading::Paged);
    paged.setSql(sql);
    paged.open();
    // QTRY_VERIFY runs the event loop until background reading ends or its timeout passes. The
    // paged view gets its length this way.
    QTRY_VERIFY(!paged.canReadMore());
    QCOMPARE(paged.rowsRead(), plain.rowsRead());
    const QStringList expected = everyValue(plain);
    QCOMPARE(everyValue(paged), expected);
    QCOMPARE(everyValue(paged), expected);   // read again after the first pages were let go
    // firstColumn also walks the paged view with first() and next(), not only by index.
    QCOMPARE(firstColumn(paged), firstColumn(plain));
}

// Rows far apart in a long paged view: an edit held on one stays while every other row is
// looked at, a deletion and an append are held with it, and the commit writes them all;
// afterwards the rows read again from the file show what was written.
void TestStore::pagedSnapshotKeepsHeldChangesOfRowsScrolledAway()
{
    // Held changes on rows 2900, 10 and a new row have to survive the paged view dropping and
    // re-reading the pages around them.
    TestDatabase db;
    seedManyGoods(db, 3000);
    auto cnn = db.connect();
    Query view(*cnn, Query::UpdateMode::HoldUntilCommit);
    view.setReading(Query::Reading::Paged);
    view.setSql(QStringLiteral("select * from sp order by 编号"));
    view.open();
    const int name = view.columnIndex(QStringLiteral("药品全名"));
    // The whole length is known right after open, without a wait.
    QCOMPARE(view.recordCount(), 3000);
    // Row 2900 is YP2901.
    view.setCurrentRow(2900);
    view.edit();
    view.setValue(QStringLiteral("药品全名"), QStringLiteral("改过"));
    view.setCurrentRow(10);   // posts the edit, held
    // The deletion at index 10 moves the edited row from 2900 to 2899.
    view.deleteRow();         // YP0011
    view.append();
    // 3000 rows minus the deleted one leave 2999, so the new row lands at 2999, immediately,
    // without the rows in between having been read.
    QCOMPARE(view.currentRow(), 2999);   // after every row of the view, found at once
    view.setValue(QStringLiteral("药品编号"), QStringLiteral("新加"));
    view.post();
    // Reading every value scrolls all pages through. The held edit is still shown afterwards,
    // while the file has nothing of it.
    everyValue(view);
    QCOMPARE(view.valueAt(2899, name).toString(), QStringLiteral("改过"));
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from sp where 药品全名 = '改过'")).toInt(), 0);
    view.commit();
    // After the commit, rows read again from the file show the edit and the appended row in the
    // same places.
    everyValue(view);
    QCOMPARE(view.valueAt(2899, name).toString(), QStringLiteral("改过"));
    QCOMPARE(view.valueAt(2999, view.columnIndex(QStringLiteral("药品编号"))).toString(), QStringLiteral("新加"));
    // The expected count stays 3000: one goods deleted and one appended.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) || '/' || sum(药品编号 = 'YP0011') || '/' || sum(药品全名 = '改过') || '/' || "
                                      "sum(药品编号 = '新加') from sp")).toString(),
             QStringLiteral("3000/0/1/1"));
}

// A statement that fails on a late row, while the rows are found in the background: the
// failure is told, the rows before it make the view, and nothing more is read.
void TestStore::pagedSnapshotFailingWhileIdleKeepsTheRowsFound()
{
    // Background reading that hits an engine error: the rows found before the error stay, and the
    // error is reported once through readFailed.
    TestDatabase db;
    seedManyGoods(db, 3000);
    // The smallest 64-bit integer. SQLite's abs() raises an integer overflow error on it, so the
    // statement fails at YP2001, the 2001st row by 编号.
    db.exec(QStringLiteral("UPDATE sp SET 份数 = -9223372036854775807 - 1 WHERE 药品编号 = 'YP2001'"));
    auto cnn = db.connect();
    Query view(*cnn);
    view.setReading(Query::Reading::Paged);
    // coalesce turns Null into 0, so the condition is true for every other row; only YP2001 stops
    // the statement.
    view.setSql(QStringLiteral("select * from sp where abs(coalesce(份数, 0)) >= 0 order by 编号"));
    QStringList failures;
    connect(&view, &Query::readFailed, this, [&](const QString &error) { failures << error; });
    view.open();
    QTRY_VERIFY(!view.canReadMore());
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().contains(QStringLiteral("overflow")), qPrintable(failures.first()));
    // The 2000 rows YP0001 to YP2000, which came before the failing row, make up the view.
    QCOMPARE(view.rowsRead(), 2000);
    QCOMPARE(view.valueAt(1999, view.columnIndex(QStringLiteral("药品编号"))).toString(), QStringLiteral("YP2000"));
}

void TestStore::openingFailsWithAReasonAndCreatesNothing_data()
{
    // The first word of damage names the action. The second names a file in the database folder or
    // a replacement value, and words after that are the action's arguments.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no database") << "remove trfp.mdb" << "找不到数据库文件";
    QTest::newRow("no workgroup file") << "remove Security.mdw" << "找不到工作组信息文件";
    QTest::newRow("unknown account") << "account nobody" << "没有账户“nobody”";
    QTest::newRow("wrong password") << "password Quartzmelo#&!" << "密码不正确";
    QTest::newRow("database not SQLite") << "garble trfp.mdb" << "不是可识别的数据库格式";
    QTest::newRow("workgroup not ours") << "garble Security.mdw" << "不是有效的工作组信息文件";
    QTest::newRow("workgroup is another database") << "copy trfp.mdb Security.mdw" << "不是有效的工作组信息文件";
    QTest::newRow("other provider") << "provider SQLOLEDB" << "找不到提供程序";
    // An empty file opens as a database without tables, and the message names all four missing
    // tables.
    QTest::newRow("empty database file") << "empty trfp.mdb" << "缺少表 sp、bqdy、wzdsp、usertable";
    QTest::newRow("database of another program") << "sql trfp.mdb drop table wzdsp" << "缺少表 wzdsp";
    // The hash iteration count read from the workgroup file is checked against 1 to 1000000 before
    // use.
    QTest::newRow("workgroup asks for endless hashing") << "sql Security.mdw update accounts set iterations = 2000000000"
                                                         << "迭代次数 2000000000 不在 1 至 1000000 之间";
}

void TestStore::openingFailsWithAReasonAndCreatesNothing()
{
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    TestDatabase db;
    // The words must be split with single spaces only, because the "sql" action rejoins words from
    // the third on into a statement.
    const QStringList words = damage.split(QLatin1Char(' '));
    QString connectionString = db.connectionString();
    const QString file = db.folder() + words.value(1);
    // A failed QVERIFY in this chain ends the test before the connection is tried.
    if (words[0] == QLatin1String("remove"))
        QVERIFY(QFile::remove(file));
    else if (words[0] == QLatin1String("garble")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 4096 bytes of 'x' replace the file's contents, so the file keeps its name but is not a
        // database.
        f.write(QByteArray(4096, 'x'));
    } else if (words[0] == QLatin1String("copy")) {
        // QFile::copy does not replace an existing file, so the target is removed first.
        QVERIFY(QFile::remove(db.folder() + words[2]));
        QVERIFY(QFile::copy(file, db.folder() + words[2]));
    } else if (words[0] == QLatin1String("empty")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    } else if (words[0] == QLatin1String("sql")) {
        // The damaging SQL is run straight on the file, not through a Connection.
        SqliteDatabase(file, SqliteDatabase::Access::ReadWrite).exec(words.mid(2).join(QLatin1Char(' ')));
    } else if (words[0] == QLatin1String("account"))
        connectionString.replace(QStringLiteral("User ID=zx"), QStringLiteral("User ID=") + words[1]);
    else if (words[0] == QLatin1String("password"))
        connectionString.replace(QStringLiteral("Password=quartzmelo#&!"), QStringLiteral("Password=") + words[1]);
    else if (words[0] == QLatin1String("provider"))
        connectionString.replace(QStringLiteral("Microsoft.Jet.OLEDB.4.0"), words[1]);

    // The folder's files are listed before opening, to check afterwards that a failed open leaves
    // no new file beside them, such as a created database or journal.
    const QStringList before = QDir(db.folder()).entryList(QDir::Files);
    Connection connection;
    connection.setConnectionString(connectionString);
    try {
        connection.open();
        QFAIL("the connection opened");
    } catch (const EngineError &e) {
        QVERIFY2(e.text().contains(reason), qPrintable(e.text()));
    }
    QVERIFY(!connection.isOpen());
    QCOMPARE(QDir(db.folder()).entryList(QDir::Files), before);
    // Opening an empty file must not turn it into a database either; it keeps zero bytes.
    if (words[0] == QLatin1String("empty"))
        QCOMPARE(QFileInfo(file).size(), 0);
}

// A writable database in a folder the operator may not write to: sharing the file needs
// SQLite's journal files beside it, and the error says so rather than "read-only". Root
// passes every permission check, so as root the check runs again as the user nobody.
void TestStore::engineCodesAreToldInTheOperatorsWords_data()
{
    // Each code must map to the operator's message. Codes with no message of their own get a
    // general text with SQLite's English description in parentheses.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("busy") << SQLITE_BUSY << "数据库正被其他程序使用，请稍后再试";
    QTest::newRow("disk full") << SQLITE_FULL << "磁盘已满，数据不能写入";
    // At start on a full disk: the shared memory file beside the database cannot grow.
    QTest::newRow("shared memory cannot grow") << SQLITE_IOERR_SHMSIZE << "磁盘已满，数据不能写入";
    QTest::newRow("other input or output") << SQLITE_IOERR_READ << "读写数据库文件时出错（disk I/O error）";
}

void TestStore::engineCodesAreToldInTheOperatorsWords()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    // With a null handle the text comes from the code alone.
    QCOMPARE(sqliteErrorText(nullptr, code), text);
}

void TestStore::readOnlyFolderIsNamedAsTheCause()
{
    // The variable is set only by the outer run below, which starts this same test in a separate
    // process. That process just tries to open and checks the message.
    const QByteArray checkedFolder = qgetenv("BQ_READONLY_FOLDER");
    if (!checkedFolder.isEmpty()) {
        const QString folder = QString::fromLocal8Bit(checkedFolder);
        Connection connection;
        connection.setConnectionString(mainConnectionString(folder));
        try {
            connection.open();
            QFAIL("the connection opened");
        } catch (const EngineError &e) {
            // The message names the folder by its absolute path.
            QVERIFY2(e.text().contains(QStringLiteral("文件夹“%1”不可写").arg(QDir(folder).absolutePath())), qPrintable(e.text()));
        }
        return;
    }

    QTemporaryDir base;
    // The database folder has a non-ASCII name and sits inside a base folder that stays writable
    // by its owner.
    const QString folder = base.filePath(QStringLiteral("程序")) + QLatin1Char('/');
    QVERIFY(QDir().mkdir(folder));
    {
        TestDatabase db;
        // Running a statement through the program's connection leaves the file in shared (WAL)
        // mode before it is copied.
        db.connect()->database().exec(QStringLiteral("PRAGMA user_version"));   // the file in shared (WAL) mode
        for (const char *name : {"trfp.mdb", "Security.mdw"}) {
            QVERIFY(QFile::copy(db.folder() + QLatin1String(name), folder + QLatin1String(name)));
            // Both files are readable and writable by everyone, so only the folder can be what
            // keeps writes out.
            QVERIFY(QFile::setPermissions(folder + QLatin1String(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                                            | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
        }
    }
    const auto readAndEnter = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // The base keeps owner write so that QTemporaryDir can remove it. The database folder can only
    // be read and entered.
    QVERIFY(QFile::setPermissions(base.path(), readAndEnter | QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(folder, readAndEnter));
    // Gives the folder back its owner write on any exit from this test, so that the temporary
    // folder can be deleted even after a failed check.
    const auto writable = qScopeGuard([&] { QFile::setPermissions(folder, readAndEnter | QFile::WriteOwner); });

    const QString test = base.filePath(QStringLiteral("test_store"));
    // The child runs a copy of this test binary placed in the base folder, which every user can
    // read and enter.
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), test));
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BQ_READONLY_FOLDER"), folder);
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList check{test, QStringLiteral("readOnlyFolderIsNamedAsTheCause")};
    // As root, setpriv sets the real and effective user and group of the child and clears its
    // extra groups, so the file comment's case runs as an unprivileged user.
    if (geteuid() == 0)
        run.start(QStringLiteral("setpriv"), QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + check);
    else
        run.start(check.first(), check.mid(1));
    QVERIFY(run.waitForFinished(60000));
    // The child's merged output becomes the failure message.
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, run.readAll().constData());
    // The failed open must not have left a WAL file beside the database.
    QVERIFY(!QFile::exists(folder + QStringLiteral("trfp.mdb-wal")));
}

// The working folder is changed to the root, so a bare workgroup name can only be found beside the
// database, not relative to the working folder.
void TestStore::workgroupNamedBareIsFoundBesideTheDatabase()
{
    TestDatabase db;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QDir::rootPath());
    Connection connection;
    connection.setConnectionString(db.connectionString());
    connection.open();
    QDir::setCurrent(previous);
    QVERIFY(connection.isOpen());
    // The connection string really names the workgroup without a folder. The key is looked up in
    // lower case.
    QCOMPARE(ConnectionString::parse(db.connectionString()).value(QStringLiteral("jet oledb:system database")),
             QStringLiteral("Security.mdw"));
    // An absent key reads as an empty QString.
    QCOMPARE(ConnectionString::parse(db.connectionString()).value(QStringLiteral("Extended Properties")), QString());
}

// The raw bytes of the workgroup file hold the account name but not the text of its password.
void TestStore::workgroupHoldsNoClearPassword()
{
    TestDatabase db;
    QFile file(db.folder() + QStringLiteral("Security.mdw"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.contains("zx"));
    QVERIFY(!bytes.contains("quartzmelo"));
}

// The database file is removed before anything opens. The query's open() has to open the
// connection and fails with the missing-file reason instead of creating an empty database.
void TestStore::closedConnectionFailsEveryStatementWithItsReason()
{
    TestDatabase db;
    QFile::remove(db.path());
    Connection connection;
    connection.setConnectionString(db.connectionString());
    Query query(connection);
    query.setSql(QStringLiteral("select * from bqdy"));
    try {
        query.open();
        QFAIL("opened without a database");
    } catch (const EngineError &e) {
        QVERIFY(e.text().contains(QStringLiteral("找不到数据库文件")));
    }
    QVERIFY(!QFile::exists(db.path()));
}

// One thread appends 300 bqdy rows through its own connection, one post at a time, while this
// thread inserts 300 wzdsp rows and reads after each insert. Neither may fail, and every row must
// arrive.
void TestStore::twoConnectionsWriteTheSameFile()
{
    TestDatabase db;
    const int rows = 300;
    QString failure;
    std::thread other([&] {
        try {
            // A handle belongs to the thread that opened it, so the second thread opens its own
            // connection.
            auto connection = db.connect();
            Query list(*connection);
            list.setSql(QStringLiteral("select * from bqdy"));
            list.open();
            for (int i = 0; i < rows; ++i) {
                list.append();
                list.setValue(QStringLiteral("药品编号"), QStringLiteral("B%1").arg(i));
                list.post();
            }
        } catch (const EngineError &e) {
            // Only the error text leaves the thread; it is checked after join.
            failure = e.text();
        }
    });
    auto connection = db.connect();
    Query work(*connection);
    Query reader(*connection);
    for (int i = 0; i < rows; ++i) {
        work.setSql(QStringLiteral("insert into wzdsp (条码) values (:tm)"));
        work.setParameter(QStringLiteral("TM"), QStringLiteral("A%1").arg(i));
        work.execSql();
        // Closing and reopening makes each pass run the count again; an open query would keep its
        // first result.
        reader.close();
        reader.setSql(QStringLiteral("select count(*) from bqdy"));
        reader.open();
    }
    other.join();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from bqdy")).toInt(), rows);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from wzdsp")).toInt(), rows);
}

// A commit of many pages leaves them in the log; they are copied into the file beside,
// even while another handle keeps the file open (so closing copies nothing) and no
// further commit comes.
// The program's SQLite handles are opened without SQLite's own locking: a handle, and every
// statement prepared on it, is the opening thread's alone. Debug and sanitizer builds stop
// the program at the first use from another thread; the use runs in a child process here.
void TestStore::handleUsedByAnotherThreadStopsTheProgram_data()
{
    // use picks the operation. fromAnotherThread says whether it runs on the opening thread or on
    // a second thread.
    QTest::addColumn<QString>("use");
    QTest::addColumn<bool>("fromAnotherThread");
    QTest::newRow("statement run on the opening thread") << QStringLiteral("step") << false;
    // Here the database is destroyed first, while the statement count still exists, and the
    // statement is finalized afterwards; on the opening thread this must end normally.
    QTest::newRow("statement finalized after its database closed") << QStringLiteral("close") << false;
    QTest::newRow("statement stepped by another thread") << QStringLiteral("step") << true;
    QTest::newRow("statement prepared by another thread") << QStringLiteral("prepare") << true;
    QTest::newRow("database written by another thread") << QStringLiteral("exec") << true;
    QTest::newRow("database closed by another thread") << QStringLiteral("close") << true;
}

void TestStore::handleUsedByAnotherThreadStopsTheProgram()
{
    // The check exists only in builds where sqliteOwningThreadChecked() is true; elsewhere the
    // test is skipped.
    if (!sqliteOwningThreadChecked())
        QSKIP("Release builds do not check the thread of a SQLite handle");
    QFETCH(QString, use);
    QFETCH(bool, fromAnotherThread);
    TestDatabase db;
    const ChildEnd end = runInChild([&] {
        // The database is held by a unique_ptr so that the "close" case can destroy it while count
        // is still alive.
        auto file = std::make_unique<SqliteDatabase>(db.path(), SqliteDatabase::Access::ReadWrite);
        SqliteStatement count(*file, QStringLiteral("SELECT count(*) FROM sp"));
        const auto work = [&] {
            if (use == QLatin1String("step"))
                count.step();
            else if (use == QLatin1String("prepare"))
                SqliteStatement(*file, QStringLiteral("SELECT 1"));
            else if (use == QLatin1String("exec"))
                file->exec(QStringLiteral("DELETE FROM bqdy"));
            else
                file.reset();
        };
        // The second thread is joined at once, so each case performs exactly one foreign use.
        if (fromAnotherThread)
            std::thread(work).join();
        else
            work();
    });
    // Uses on the opening thread must leave the child to reach _exit(0).
    if (!fromAnotherThread) {
        QVERIFY2(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0, end.output.constData());
        return;
    }
    // A foreign use aborts the child. The message names the handle's file by its canonical path.
    QVERIFY2(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGABRT, end.output.constData());
    QVERIFY2(end.output.contains("The SQLite handle on " + QFileInfo(db.path()).canonicalFilePath().toUtf8()
                                 + " was used by a thread other than the one that opened it"),
             end.output.constData());
}

void TestStore::aLargeCommitReachesTheFileWithoutAnotherCommit()
{
    TestDatabase db;
    const int rows = 20000;   // some 8 MB: past the log's 1,000 pages
    // This handle stays open during the whole block, so closing file is not the last close of the
    // database.
    SqliteDatabase other(db.path(), SqliteDatabase::Access::ReadWrite);
    {
        SqliteDatabase file(db.path(), SqliteDatabase::Access::ReadWrite);
        // The 20000 rows of 400 characters go into the log as a single commit.
        file.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        SqliteTransaction transaction(file);
        file.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                 "INSERT INTO wzdsp (条码) SELECT printf('%0400d', i) FROM n").arg(rows));
        transaction.commitMany();
        // The second handle sees the committed rows through the log.
        SqliteStatement count(other, QStringLiteral("SELECT count(*) FROM wzdsp"));
        QVERIFY(count.step());
        QCOMPARE(count.column(0).toInt(), rows);
    }
    // Opened read-only after file is closed, with other still open.
    SqliteDatabase fileAlone(db.path(), SqliteDatabase::Access::ReadOnly);   // reads the file without its log
    SqliteStatement count(fileAlone, QStringLiteral("SELECT count(*) FROM wzdsp"));
    QVERIFY(count.step());
    QCOMPARE(count.column(0).toInt(), rows);
}

void TestStore::deliveredFilesAreNeverOverwritten()
{
    QTemporaryDir dir;
    // On an empty folder, both files are created, and their names are returned in this order.
    QCOMPARE(DeliveredFiles::createMissing(dir.path()), (QStringList{"trfp.mdb", "Security.mdw"}));
    TestDatabase reference; // proves the fresh file opens and holds one administrator
    QCOMPARE(reference.scalar(QStringLiteral("select 用户 from usertable where 权限='管理' and 密码 is null")).toString(),
             QStringLiteral("Admin"));

    Connection connection;
    // A connection on the freshly delivered files, with one goods written to them.
    connection.setConnectionString(mainConnectionString(dir.path() + QLatin1Char('/')));
    Query work(connection);
    work.setSql(QStringLiteral("insert into sp (药品编号) values ('mine')"));
    work.execSql();
    // Both files exist now. createMissing creates nothing, and createDatabase refuses an existing
    // file instead of replacing it.
    connection.close();
    QCOMPARE(DeliveredFiles::createMissing(dir.path()), QStringList());
    QVERIFY_THROWS_EXCEPTION(EngineError, DeliveredFiles::createDatabase(dir.filePath(QStringLiteral("trfp.mdb"))));
    // The goods written before are still the only row, so neither call touched the file.
    connection.open();
    work.setSql(QStringLiteral("select count(*) from sp"));
    work.open();
    QCOMPARE(work.valueAt(0, 0).toInt(), 1);
}

// Replaces the test database by one made with the first release's schema: two goods,
// an account with a clear-text password and one without a password.
void makeFirstReleaseDatabase(const TestDatabase &db, const QString &extraSql = {})
{
    // The test database is deleted and made again from the first release's schema file, found in
    // the folder named by BQ_FIXTURES.
    QFile::remove(db.path());
    QFile schema(qEnvironmentVariable("BQ_FIXTURES") + QStringLiteral("/schema-first-release.sql"));
    QVERIFY(schema.open(QIODevice::ReadOnly));
    SqliteDatabase file(db.path(), SqliteDatabase::Access::Create);
    file.exec(QString::fromUtf8(schema.readAll()));
    // Admin's clear-text password has spaces around it. 收银 has a Null password. extraSql runs
    // last, after the seed rows.
    file.exec(QStringLiteral("INSERT INTO sp (药品编号, 药品全名) VALUES ('YP1', '板蓝根颗粒'), ('YP2', '阿莫西林胶囊');"
                             "INSERT INTO usertable (用户, 密码, 职务, 权限) VALUES ('Admin', ' pw ', '', '管理'), ('收银', NULL, '', '操作');")
              + extraSql);
}

void TestStore::firstReleaseDatabaseIsBroughtUpToDate()
{
    TestDatabase db;
    makeFirstReleaseDatabase(db);
    // Connecting brings the file up to date before the checks below.
    auto cnn = db.connect();
    QCOMPARE(db.scalar("PRAGMA user_version").toInt(), SchemaUpgrade::currentVersion);
    // The search index holds the goods that were there, and its triggers follow new ones.
    QCOMPARE(db.scalar("select group_concat(rowid) from sp_search where sp_search match '板蓝根'").toString(), "1");
    // A goods inserted after the upgrade goes into the search index through its triggers, which
    // makes two matches.
    db.exec("insert into sp (药品编号, 药品全名) values ('YP3', '板蓝根片')");
    QCOMPARE(db.scalar("select count(*) from sp_search where sp_search match '板蓝根'").toInt(), 2);
    // Admin's clear ' pw ' is now a hash that matches "pw" without the spaces. 收银's Null stays
    // Null.
    const QString stored = db.scalar("select 密码 from usertable where 用户 = 'Admin'").toString();
    QVERIFY(PasswordHash::isHashed(stored));
    QVERIFY(PasswordHash::matches(stored, "pw"));
    QVERIFY(db.scalar("select 密码 from usertable where 用户 = '收银'").isNull());
    // Opened again, it is left as it is.
    cnn.reset();
    db.connect();
    QCOMPARE(db.scalar("select 密码 from usertable where 用户 = 'Admin'").toString(), stored);
}

// A step that fails (here: a table in the way of the search index's own) undoes them all.
void TestStore::failedUpgradeLeavesTheFileAsItWas()
{
    TestDatabase db;
    // The extra table takes a name that the search index needs for itself, so creating the index
    // fails partway through the upgrade.
    makeFirstReleaseDatabase(db, QStringLiteral("CREATE TABLE sp_search_data (x);"));
    try {
        db.connect();
        QFAIL("the database opened");
    } catch (const EngineError &e) {
        // The error names the table that was in the way.
        QVERIFY2(e.text().contains("sp_search_data"), qPrintable(e.text()));
    }
    SqliteDatabase file(db.path(), SqliteDatabase::Access::ReadWrite);
    // Version 0, no search table or insert trigger, and Admin's password still in clear text show
    // that every step was undone.
    SqliteStatement check(file, QStringLiteral("SELECT (SELECT user_version FROM pragma_user_version),"
                                               " (SELECT count(*) FROM sqlite_schema WHERE name IN ('sp_search', 'sp_search_insert')),"
                                               " (SELECT 密码 FROM usertable WHERE 用户 = 'Admin')"));
    QVERIFY(check.step());
    QCOMPARE(check.column(0).toInt(), 0);
    QCOMPARE(check.column(1).toInt(), 0);
    QCOMPARE(check.column(2).toString(), " pw ");
}

// A file of the release before: a goods deleted and added again at a new price left its row
// in the print list at the old one. Brought up to date, the row shows the price the
// catalogue holds, and later goods added again are followed as they come.
void TestStore::aGoodsAddedAgainIsFollowedOnceTheFileIsUpToDate()
{
    TestDatabase db;
    {
        // The file is turned back into the release before: the current follow triggers are
        // dropped, the old one is created, and user_version is set to 5.
        SqliteDatabase file(db.path(), SqliteDatabase::Access::ReadWrite);
        // YP1 is deleted and added again at 188. The old trigger only sets 调价 in lastlabel, so
        // bqdy keeps 199 until the upgrade brings it into line.
        file.exec(QStringLiteral(
            "DROP TRIGGER goods_added_followed; DROP TRIGGER goods_deleted_followed;"
            "CREATE TRIGGER lastlabel_goods_added AFTER INSERT ON sp BEGIN"
            " UPDATE lastlabel SET 调价 = (售价 IS NOT new.售价) WHERE 药品编号 = new.药品编号; END;"
            "PRAGMA user_version = 5;"
            "INSERT INTO sp (药品编号, 售价) VALUES ('YP1', 199), ('YP2', 8);"
            "INSERT INTO bqdy (药品编号, 售价, 份数) VALUES ('YP1', 199, 1), ('YP2', 8, 1);"
            "INSERT INTO lastlabel (药品编号, 售价, 份数) VALUES ('YP1', 199, 1), ('YP2', 8, 1);"
            "DELETE FROM sp WHERE 药品编号 = 'YP1'; INSERT INTO sp (药品编号, 售价) VALUES ('YP1', 188)"));
    }
    // Connecting upgrades the file. The deletion and re-addition of YP2 that follow go through the
    // new triggers.
    auto cnn = db.connect();
    QCOMPARE(db.scalar("PRAGMA user_version").toInt(), SchemaUpgrade::currentVersion);
    db.exec("delete from sp where 药品编号 = 'YP2'");
    db.exec("insert into sp (药品编号, 售价) values ('YP2', 9)");
    // Both bqdy rows now show the catalogue's prices: YP1 at 188 from the upgrade, YP2 at 9 from
    // the new trigger.
    QCOMPARE(db.scalar("select group_concat(药品编号 || ':' || 售价, '|') from (select * from bqdy order by 药品编号)").toString(),
             "YP1:188.0|YP2:9.0");
    // Both lastlabel rows are marked 1 in 调价.
    QCOMPARE(db.scalar("select group_concat(药品编号 || ':' || 调价, '|') from (select * from lastlabel order by 药品编号)").toString(),
             "YP1:1|YP2:1");
}

// EAN-13, EAN-8 and UPC-A share one rule; what a label prints and what the catalogue
// generator writes both rest on it.
void TestStore::checkDigitsOfArticleNumbers_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("valid");
    // Digits weighted 3 and 1 alternately from the right, the check digit left out: for
    // 690123456789 the sum is 128, and (10 - 8) % 10 gives the final 2.
    QTest::newRow("EAN-13") << "6901234567892" << true;
    QTest::newRow("EAN-13, check digit 0") << "4006381333931" << true;
    QTest::newRow("EAN-13, wrong check digit") << "6901234567893" << false;
    // 9638507 weighted 3,1,3,1,3,1,3 sums to 27+6+9+8+15+0+21 = 86, which gives check digit 4.
    QTest::newRow("EAN-8") << "96385074" << true;
    QTest::newRow("EAN-8, wrong check digit") << "96385075" << false;
    // The twelve digits of UPC-A: 03600029145 sums to 58 under the same weights, which gives 2.
    QTest::newRow("UPC-A") << "036000291452" << true;
    // Swapping 2 and 4 moves digits between weight 3 and weight 1, which changes the sum, so the 2
    // no longer fits.
    QTest::newRow("UPC-A, two digits swapped") << "036000294152" << false;
    QTest::newRow("a letter") << "69012345678A2" << false;
    // Only the ASCII digits 0 to 9 count, so a full-width digit is refused.
    QTest::newRow("a full-width digit") << "690123456789２" << false;
    QTest::newRow("one digit") << "0" << false;
    QTest::newRow("empty") << "" << false;
}

void TestStore::checkDigitsOfArticleNumbers()
{
    QFETCH(QString, code);
    QFETCH(bool, valid);
    // hasGs1CheckDigit judges the whole code, check digit included.
    QCOMPARE(hasGs1CheckDigit(code), valid);
    // For valid codes, the check digit computed from all but the last character must equal that
    // last digit's value.
    if (valid)
        QCOMPARE(gs1CheckDigit(QStringView(code).chopped(1)), code.back().digitValue());
}

// A QCoreApplication without GUI gives the event loop that QTRY_VERIFY and the queries' signals
// need.
QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
