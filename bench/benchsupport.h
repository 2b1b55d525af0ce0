#pragma once

#include <QString>
#include <QTextStream>
#include <QVector>
#include <functional>
#include <memory>

class Connection;
class QElapsedTimer;
class SqliteDatabase;
class QLineEdit;
class QTableView;

// What every benchmark group of bq-bench shares: the figure lines, timers, peak memory
// and the generated catalogues in ./bench-data.
namespace Bench {

struct Size {
    QString name;
    int goods;
};

QTextStream &out();

// One figure beside the straightforward way: "NAME: VALUE UNIT (baseline VALUE UNIT, xRATIO)".
void report(const QString &name, double value, double baseline, const QString &unit);

double msSince(const QElapsedTimer &timer);
double percentile95(QVector<double> values);
double percentile99(QVector<double> values);
double maximum(const QVector<double> &values);
double threadCpuMs();       // processor time of the calling thread so far
// The longest pause a busy loop meets in `ms`: a virtual machine's host may stop it for
// tens of milliseconds, and a key timed across such a pause holds it, in its processor
// time too. No key can be judged faster than this.
double longestPauseMs(int ms);
double peakMiB();           // of this process so far
double childrenPeakMiB();   // of the largest child process waited for so far

// Adds `goods` generated goods to FOLDER/trfp.mdb (delivered files made when missing);
// returns the folder as the program addresses it, with its trailing separator.
QString fillCatalogue(const QString &folder, int goods);
// The catalogue of that size in ./bench-data, generated on first use.
QString catalogueFor(const Size &size);
// A folder in ./bench-data made for one use, with the delivered database and nothing in it.
QString emptyDatabase(const QString &name);
// The same, its database file pointing at the catalogue on `server`.
QString serverStation(const QString &name, const QString &server);
std::unique_ptr<Connection> connect(const QString &folder);
// The database `database` on `server` (a libpq connection string), made when missing, or
// dropped and made empty with `afresh`; returns the connection string that reaches it.
QString serverDatabase(const QString &server, const QString &database, bool afresh);

// The server the environment variable names for a group, or empty, the group then said
// not to be measured and how to start a server.
QString givenServer(const QString &group, const char *variable);

// The server catalogue `catalogue` made, and holding the goods of `file` unless it holds
// `goods` goods already (loaded once, then kept).
void loadServerCatalogue(const QString &catalogue, SqliteDatabase &file, int goods);

// A workbook of `rows` goods in ./bench-data/import, written once by a script of the test
// fixtures as a shop's spreadsheet program would: `script OPTION ROWS PATH`.
QString generatedWorkbook(int rows, const QString &fileName, const char *script, const QString &option);

// Codes, barcodes, names, makers and specifications, in turn, of goods picked at random.
QStringList words(int goods, int count, quint32 seed);
// Keystrokes as an operator types them: every prefix (1 to 13 characters) of the words.
QStringList keystrokes(int goods, int words, quint32 seed);

// Types each word into `box` key by key, up to 13 characters, then BackSpaces back to
// its first character, as an operator does; each key is timed until `grid` has painted.
// Between keys the program runs its waiting work for `pauseMs`, as it does between an
// operator's keys. `work`, when given, gets each key's processor time of the calling
// thread: what the key costs the window's thread, whatever else the machine runs.
QVector<double> typeWords(QLineEdit *box, QTableView *grid, const QStringList &words, int pauseMs, QVector<double> *work = nullptr);
// The processor time that `job` takes: of the calling thread, and of all this process's
// threads.
double threadWorkMs(const std::function<void()> &job);
double processWorkMs(const std::function<void()> &job);
// Ctrl+End in `grid`, timed until it has painted its last row.
double pressCtrlEnd(QTableView *grid);

} // namespace Bench
