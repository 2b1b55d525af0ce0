// bq-makedb FOLDER: writes the delivered trfp.mdb and Security.mdw into FOLDER, each only
// when it is not there yet; an existing file is the operator's data and stays as it is.
// bq-makedb --server-catalogue CONNINFO [--load PATH/trfp.mdb]: makes a chain's goods
// catalogue on a PostgreSQL server, loading a station's goods into it when given one.
// bq-makedb --catalogue CONNINFO FOLDER: points the station in FOLDER at that catalogue;
// an empty CONNINFO gives the station its own catalogue back.
// bq-makedb --prune DAYS CONNINFO: removes the catalogue's record of changes and its
// tombstones older than DAYS days.
// bq-makedb --restore-deleted SINCE CONNINFO: brings back the goods deleted since SINCE.
#include "chainsetup.h"
#include "deliveredfiles.h"
#include "engineerror.h"

#include <QCoreApplication>
#include <QTextStream>
#include <functional>

namespace {

const char usage[] = "用法：bq-makedb 文件夹\n"
                     "      bq-makedb --server-catalogue 连接文字 [--load 文件夹/trfp.mdb]\n"
                     "      bq-makedb --catalogue 连接文字 文件夹\n"
                     "      bq-makedb --prune 天数 连接文字\n"
                     "      bq-makedb --restore-deleted 时间 连接文字\n"
                     "连接文字是 PostgreSQL 的连接字符串，如 \"service=chain\"；密码只写在 ~/.pgpass 里。\n"
                     "bq-makedb --catalogue \"\" 文件夹 让门店改用自己的商品资料。\n";

// The work the command line asks for; none when it is not understood.
std::function<QStringList()> commandOf(const QStringList &args)
{
    const auto is = [&](int i, const char *word) { return args.at(i) == QLatin1String(word); };
    if (args.size() == 1 && !args.at(0).startsWith(QLatin1String("--")))
        return [=] {
            QStringList created;
            for (const QString &name : DeliveredFiles::createMissing(args.at(0)))
                created << QStringLiteral("created ") + name;
            return created;
        };
    if (args.size() == 2 && is(0, "--server-catalogue"))
        return [=] { return ChainSetup::setUpServerCatalogue(args.at(1)); };
    if (args.size() == 4 && is(0, "--server-catalogue") && is(2, "--load"))
        return [=] { return ChainSetup::setUpServerCatalogue(args.at(1), args.at(3)); };
    if (args.size() == 3 && is(0, "--catalogue"))
        return [=] { return QStringList{ChainSetup::pointStation(args.at(2), args.at(1))}; };
    if (args.size() == 3 && is(0, "--prune")) {
        bool whole = false;
        const int days = args.at(1).toInt(&whole);
        if (whole)
            return [=] { return ChainSetup::prune(args.at(2), days); };
    }
    if (args.size() == 3 && is(0, "--restore-deleted"))
        return [=] { return ChainSetup::restoreDeleted(args.at(2), args.at(1)); };
    return {};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    const std::function<QStringList()> command = commandOf(args);
    if (!command) {
        err << QString::fromUtf8(usage);
        return 2;
    }
    try {
        for (const QString &line : command())
            QTextStream(stdout) << line << "\n";
    } catch (const EngineError &e) {
        err << "bq-makedb: " << e.text() << "\n";
        return 1;
    }
    return 0;
}
