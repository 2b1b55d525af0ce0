// Feeds arbitrary text, as a statement in the program's dialect, to the translator and to a
// snapshot opened over the program's tables holding a few goods: it must answer with rows
// or an EngineError, and never crash, read outside its memory or hang. Each input runs
// inside a savepoint that is rolled back, so that every input meets the same goods, and a
// statement running for longer than a tenth of a second is interrupted.
#include "connection.h"
#include "connectionstring.h"
#include "deliveredfiles.h"
#include "engineerror.h"
#include "jetdialect.h"
#include "query.h"
#include "sqlite.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>

namespace {

QElapsedTimer statementTime;

int interruptSlowStatement(void *)
{
    return statementTime.elapsed() > 100;
}

Connection &scratchCatalogue()
{
    static QTemporaryDir folder;
    static Connection cnn;
    if (cnn.isOpen())
        return cnn;
    const QString path = folder.path() + QLatin1Char('/');
    DeliveredFiles::createMissing(path);
    cnn.setConnectionString(mainConnectionString(path));
    cnn.open();
    cnn.database().exec(QStringLiteral(
        "INSERT INTO sp (药品编号, 药品全名, 规格, 生产厂家, 条形码, 单位, 售价, 份数) VALUES"
        " ('YP1', '板蓝根颗粒', '10g*20袋', '白云山', '6901234567892', '袋', 12.5, 1),"
        " ('YP2', 'Amoxicillin 胶囊', '0.25g*24', 'Huabei', '', '盒', NULL, 3);"
        "INSERT INTO bqdy (选择, 药品编号, 药品全名, 条形码, 份数) VALUES (1, 'YP1', '板蓝根颗粒', '6901234567892', 2);"
        "INSERT INTO wzdsp (条码) VALUES ('123');"));
    sqlite3_progress_handler(cnn.database().handle(), 1000, interruptSlowStatement, nullptr);
    return cnn;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "sqlfuzzer";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    Connection &cnn = scratchCatalogue();
    const QString statement = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    translateJetSql(statement);

    cnn.database().exec(QStringLiteral("SAVEPOINT fuzz"));
    statementTime.start();
    try {
        Query query(cnn);
        query.setSql(statement);
        query.setParameter(QStringLiteral("cj"), QStringLiteral("YP1"));
        query.open();
        for (query.first(); !query.eof() && query.currentRow() < 1000; query.next())
            for (int column = 0; column < query.columnCount(); ++column)
                query.valueAt(query.currentRow(), column);
        query.close();
    } catch (const EngineError &) {
        // A statement SQLite refuses, or one that is interrupted, is the expected answer.
    }
    cnn.database().exec(QStringLiteral("ROLLBACK TO fuzz; RELEASE fuzz"));
    return 0;
}
