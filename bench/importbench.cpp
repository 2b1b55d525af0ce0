// import.goods.65535: a goods list of 65,535 rows, the most an Excel 97-2003 sheet holds
// below its header, saved by LibreOffice with names and pack sizes that mix Chinese
// with Latin letters and digits, imported into an empty catalogue (import.goods.cpu.65535:
// the processor time of all the program's threads in it); then the same workbook
// again, every row skipped. import.goods.xlsx.65535 and import.goods.csv.65535: the same
// goods as .xlsx written by LibreOffice and as UTF-8 comma-separated values, into an empty
// catalogue. Beside each, the import done literally through the program's data sets: one
// key query and one commit per row, with the database's default durability.
// chain.import.goods.65535 (run by bq-bench chain): the same goods list imported by a chain's
// station into an empty catalogue on a PostgreSQL server, until the station's copy holds
// the goods, beside the import into a station's own file in the same run; then again,
// every row skipped.
#include "benchgroups.h"
#include "benchsupport.h"

#include "cataloguecopy.h"
#include "cataloguelocation.h"
#include "cataloguesync.h"
#include "connection.h"
#include "engineerror.h"
#include "postgres.h"
#include "query.h"
#include "servercatalogue.h"
#include "serverimport.h"
#include "workbookconnection.h"
#include "workbookimport.h"
#include "workbookquery.h"

#include <QElapsedTimer>

namespace {

const int sheetRows = 65535;

// Moves like the window's bar: the rows written so far.
class CountingProgress : public ImportProgress {
public:
    int position = 0;
    void reading(int) override { position = 0; }
    void writing(int done, int) override { position = done; }
};

double programImportMs(Connection &cnn, const QString &path, ImportTarget *target = nullptr)
{
    WorkbookConnection incnn;
    CountingProgress progress;
    QElapsedTimer timer;
    timer.start();
    importWorkbook(cnn, incnn, goodsImport(), path, progress, {}, target);
    const double ms = Bench::msSince(timer);
    if (progress.position != sheetRows)
        throw EngineError(QStringLiteral("导入只走了 %1 行").arg(progress.position));
    return ms;
}

// The straightforward way: per sheet row a key query with the code as a quoted literal,
// and a new row appended to a held data set and committed at once.
double literalImportMs(Connection &cnn, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    WorkbookConnection incnn;
    incnn.setConnectionString(workbookConnectionString(path));
    incnn.open();
    WorkbookQuery fileQry(incnn);
    fileQry.setSql(sheetStatement(path));
    fileQry.open();
    Query chkqry(cnn);
    Query inspqry(cnn, Query::UpdateMode::HoldUntilCommit);
    inspqry.setSql(QStringLiteral("select * from sp"));
    inspqry.open();
    for (fileQry.first(); !fileQry.eof(); fileQry.next()) {
        const QString key = fileQry.text(QStringLiteral("药品编号"));
        chkqry.close();
        chkqry.setSql(QStringLiteral("select * from  sp where 药品编号= '%1'").arg(QString(key).replace(QLatin1Char('\''), QLatin1String("''"))));
        chkqry.open();
        if (!chkqry.isEmpty())
            continue;
        inspqry.append();
        for (const ImportField &field : goodsImport().fields) {
            const QString text = fileQry.text(field.name);
            const bool numeric = field.name == QLatin1String("售价") || field.name == QLatin1String("份数");
            inspqry.setValue(field.name, numeric && text.isEmpty() ? QVariant() : QVariant(text));
        }
        inspqry.commit();
    }
    return Bench::msSince(timer);
}

QString shopGoodsList()
{
    return Bench::generatedWorkbook(sheetRows, QStringLiteral("商品清单%1.xls").arg(sheetRows), BQ_WORKBOOK_SCRIPT,
                      QStringLiteral("--libreoffice-rows"));
}

// A station pointed at an empty catalogue in a database of its own on the server, made
// afresh for each run.
std::unique_ptr<Connection> stationOnEmptyServerCatalogue(const QString &server)
{
    const QString catalogue = Bench::serverDatabase(server, QStringLiteral("bq_bench_import"), true);
    PostgresDatabase db(catalogue);
    createServerCatalogue(db);
    const QString folder = Bench::emptyDatabase(QStringLiteral("import-server"));
    CatalogueLocation::write(Bench::connect(folder)->database(), catalogue);
    return Bench::connect(folder);
}

} // namespace

void benchServerImport(const QString &server)
{
    const QString path = shopGoodsList();
    auto station = stationOnEmptyServerCatalogue(server);
    auto file = Bench::connect(Bench::emptyDatabase(QStringLiteral("import-beside-server")));
    // Into the server, then into the station's copy, as the catalogue window waits for it.
    const auto imported = [&] {
        PostgresDatabase db(station->catalogueServerInfo());
        ServerImportTarget onServer(db, goodsImport());
        const double ms = programImportMs(*station, path, &onServer);
        QElapsedTimer timer;
        timer.start();
        CatalogueCopy copy(station->database());
        PullPace pace;
        syncCatalogueCopy(copy, db, requireServerCatalogue(db), pace);
        Bench::out() << "chain import: " << ms << " ms into the server, " << Bench::msSince(timer) << " ms into the copy\n";
        return ms + Bench::msSince(timer);
    };
    const double onServer = imported();
    const double onFile = programImportMs(*file, path);
    Bench::report(QStringLiteral("chain.import.goods.65535"), onServer / 1000, onFile / 1000, QStringLiteral("s"));
    const double again = imported();
    const double againOnFile = programImportMs(*file, path);
    Bench::report(QStringLiteral("chain.import.goods.again.65535"), again / 1000, againOnFile / 1000, QStringLiteral("s"));
}

void benchImport()
{
    const QString path = shopGoodsList();
    auto program = Bench::connect(Bench::emptyDatabase(QStringLiteral("import-program")));
    auto literal = Bench::connect(Bench::emptyDatabase(QStringLiteral("import-literal")));
    double first = 0, firstLiteral = 0;
    // The processor time of every thread beside the time: on a loaded machine the rest is waiting.
    const double firstCpu = Bench::processWorkMs([&] { first = programImportMs(*program, path); });
    const double firstLiteralCpu = Bench::processWorkMs([&] { firstLiteral = literalImportMs(*literal, path); });
    Bench::report(QStringLiteral("import.goods.65535"), first / 1000, firstLiteral / 1000, QStringLiteral("s"));
    Bench::report(QStringLiteral("import.goods.cpu.65535"), firstCpu / 1000, firstLiteralCpu / 1000, QStringLiteral("s"));
    const double again = programImportMs(*program, path);
    const double againLiteral = literalImportMs(*literal, path);
    Bench::report(QStringLiteral("import.goods.again.65535"), again / 1000, againLiteral / 1000, QStringLiteral("s"));

    for (const QString format : {"xlsx", "csv"}) {
        const QString other = Bench::generatedWorkbook(sheetRows, QStringLiteral("商品导入.") + format, BQ_FORMATS_SCRIPT, QStringLiteral("--rows"));
        auto into = Bench::connect(Bench::emptyDatabase(QStringLiteral("import-program-") + format));
        auto literallyInto = Bench::connect(Bench::emptyDatabase(QStringLiteral("import-literal-") + format));
        const double ms = programImportMs(*into, other);
        const double literalMs = literalImportMs(*literallyInto, other);
        Bench::report(QStringLiteral("import.goods.%1.65535").arg(format), ms / 1000, literalMs / 1000, QStringLiteral("s"));
    }
}
