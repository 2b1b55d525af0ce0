// The goods catalogue window on large catalogues: a keystroke in its search box until the
// grid has painted its first visible rows, its opening with the peak memory of the program, and
// the commit of 10k held edits. Beside each, the plain full snapshot (or one write per
// edit) measured in the same run.
#include "benchgroups.h"
#include "benchsupport.h"

#include "connection.h"
#include "query.h"
#include "cataloguewindow.h"

#include <QApplication>
#include <QTest>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>
#include <QTextStream>

namespace {

const QString searchWhere = QStringLiteral(
    "where 药品编号 like :bm or 药品全名 like :mc or 生产厂家 like :cj or 规格 like :gg or 单位 like :dw ");

// The search statement read whole, as a plain snapshot does.
double plainSearchMs(Connection &cnn, const QString &text)
{
    Query plain(cnn, Query::UpdateMode::HoldUntilCommit);
    plain.addSql(QStringLiteral("select * from sp"));
    plain.addSql(searchWhere);
    plain.addSql(QStringLiteral("ORDER BY 编号"));
    for (const char *name : {"bm", "mc", "CJ", "GG", "dw"})
        plain.setParameter(QString::fromLatin1(name), QLatin1Char('%') + text + QLatin1Char('%'));
    QElapsedTimer timer;
    timer.start();
    plain.open();
    return Bench::msSince(timer);
}

void benchKeystrokes(const Bench::Size &size, int words, int baselineSamples)
{
    auto cnn = Bench::connect(Bench::catalogueFor(size));
    CatalogueWindow window(*cnn);
    window.show();
    auto *locedit = window.findChild<QLineEdit *>(QStringLiteral("locedit"));
    QWidget *grid = window.findChild<QTableView *>(QStringLiteral("spgrid"))->viewport();
    const QStringList texts = Bench::keystrokes(size.goods, words, 17);
    QVector<double> times, baseline;
    for (const QString &text : texts) {
        QElapsedTimer timer;
        timer.start();
        locedit->setText(text);
        grid->repaint();
        times << Bench::msSince(timer);
    }
    for (int i = 0; i < baselineSamples; ++i)
        baseline << plainSearchMs(*cnn, texts.at(int(qint64(i) * texts.size() / baselineSamples)));
    window.hide();
    Bench::report(QStringLiteral("catalogue.keystroke.p95.") + size.name, Bench::percentile95(times), Bench::percentile95(baseline),
                  QStringLiteral("ms"));
}

QStringList probe(const QString &folder, bool plain)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--catalogue-probe"), folder, plain ? QStringLiteral("plain") : QStringLiteral("program")});
    child.waitForFinished(-1);
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
}

// 10k goods of a copy of the 100k catalogue, each with a new price and name.
void benchSave()
{
    const QString source = Bench::catalogueFor({QStringLiteral("100k"), 100000});
    auto copyOf = [&](const QString &name) {
        const QString folder = Bench::emptyDatabase(name);
        for (const QString &file : {QStringLiteral("trfp.mdb"), QStringLiteral("Security.mdw")}) {
            QFile::remove(folder + file);
            QFile::copy(source + file, folder + file);
        }
        return Bench::connect(folder);
    };
    auto edit = [](Query &view) {
        for (int row = 0; row < 10000; ++row) {
            if (row >= view.rowsRead())
                view.readMore(1000);
            view.setCurrentRow(row);
            view.edit();
            view.setValue(QStringLiteral("售价"), 1.5 + row % 100);
            view.setValue(QStringLiteral("药品全名"), view.text(QStringLiteral("药品全名")) + QStringLiteral("（新）"));
            view.post();
        }
    };
    auto held = copyOf(QStringLiteral("save-held"));
    Query view(*held, Query::UpdateMode::HoldUntilCommit);
    view.setReading(Query::Reading::AsNeeded);
    view.setSql(QStringLiteral("select * from sp"));
    view.open();
    edit(view);
    QElapsedTimer timer;
    timer.start();
    view.commit();
    const double commitMs = Bench::msSince(timer);

    auto each = copyOf(QStringLiteral("save-each"));
    Query posted(*each);
    posted.setReading(Query::Reading::AsNeeded);
    posted.setSql(QStringLiteral("select * from sp"));
    posted.open();
    timer.start();
    edit(posted);   // every post written at once, one transaction each
    const double eachMs = Bench::msSince(timer);
    Bench::report(QStringLiteral("catalogue.save.10k"), commitMs / 1000, eachMs / 1000, QStringLiteral("s"));
}

} // namespace

// The catalogue window's search box typed into key by key until the grid has painted,
// the worst key and the 99th percentile, and the most processor time of the window's
// thread a key took; then Ctrl+End in the whole catalogue. Beside
// them the plain statement read whole, on an even spread of the same texts, and the
// whole catalogue read into a plain snapshot.
void benchTypedCatalogue(const Bench::Size &size, int words, int baselineSamples)
{
    auto cnn = Bench::connect(Bench::catalogueFor(size));
    CatalogueWindow window(*cnn);
    window.show();
    auto *locedit = window.findChild<QLineEdit *>(QStringLiteral("locedit"));
    auto *grid = window.findChild<QTableView *>(QStringLiteral("spgrid"));
    QVector<double> work;
    const QVector<double> times = Bench::typeWords(locedit, grid, Bench::words(size.goods, words, 29), 60, &work);
    const QStringList texts = Bench::keystrokes(size.goods, words, 29);
    QVector<double> baseline, baselineWork;
    for (int i = 0; i < baselineSamples; ++i)
        baselineWork << Bench::threadWorkMs([&] {
            baseline << plainSearchMs(*cnn, texts.at(int(qint64(i) * texts.size() / baselineSamples)));
        });
    Bench::report(QStringLiteral("catalogue.keystroke.max.") + size.name, Bench::maximum(times), Bench::maximum(baseline),
                  QStringLiteral("ms"));
    Bench::report(QStringLiteral("catalogue.keystroke.p99.") + size.name, Bench::percentile99(times), Bench::percentile99(baseline),
                  QStringLiteral("ms"));
    Bench::report(QStringLiteral("catalogue.keystroke.work.max.") + size.name, Bench::maximum(work), Bench::maximum(baselineWork),
                  QStringLiteral("ms"));

    window.hide();
    window.show();   // the whole catalogue, as every showing reads it
    QElapsedTimer finding;
    finding.start();
    while (window.spqry().canReadMore())   // the operator looks at the first visible rows meanwhile
        QTest::qWait(5);
    QTextStream(stderr) << "catalogue: the whole view's " << grid->model()->rowCount() << " rows found "
                        << Bench::msSince(finding) << " ms after opening\n";
    const double endMs = Bench::pressCtrlEnd(grid);
    // The thumb let go in the middle of the bar, then PageDown from there: the rows of
    // the place painted.
    QElapsedTimer moving;
    moving.start();
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 2);
    grid->viewport()->repaint();
    const double thumbMs = Bench::msSince(moving);
    grid->setCurrentIndex(grid->indexAt(QPoint(1, 1)));
    moving.start();
    QTest::keyClick(grid, Qt::Key_PageDown);
    grid->viewport()->repaint();
    QTextStream(stderr) << "catalogue: the thumb to the middle " << thumbMs << " ms, then PageDown " << Bench::msSince(moving)
                        << " ms, to row " << grid->currentIndex().row() << "\n";
    Query plain(*cnn);
    plain.setSql(QStringLiteral("select * from sp"));
    QElapsedTimer timer;
    timer.start();
    plain.open();
    Bench::report(QStringLiteral("catalogue.end.") + size.name, endMs, Bench::msSince(timer), QStringLiteral("ms"));
}

int catalogueProbe(const QString &folder, bool plain)
{
    auto cnn = Bench::connect(folder);
    QElapsedTimer timer;
    timer.start();
    if (plain) {
        Query view(*cnn, Query::UpdateMode::HoldUntilCommit);
        view.setSql(QStringLiteral("select * from sp"));
        view.open();
        Bench::out() << timer.nsecsElapsed() / 1e9 << ' ' << Bench::peakMiB() << "\n";
        return 0;
    }
    CatalogueWindow window(*cnn);
    window.show();
    auto *grid = window.findChild<QTableView *>(QStringLiteral("spgrid"));
    grid->viewport()->repaint();
    const double seconds = timer.nsecsElapsed() / 1e9;
    for (int screens = 0; screens < 20; ++screens) {   // the operator looks down the list a little
        grid->scrollToBottom();
        QApplication::processEvents();
    }
    Bench::out() << seconds << ' ' << Bench::peakMiB() << "\n";
    return 0;
}

void benchCatalogue(bool quick)
{
    benchKeystrokes({QStringLiteral("100k"), 100000}, quick ? 40 : 100, 15);
    if (quick)
        return;
    const Bench::Size m1{QStringLiteral("1m"), 1000000};
    benchKeystrokes(m1, 100, 5);
    const QString folder = Bench::catalogueFor(m1);
    const QStringList program = probe(folder, false), plain = probe(folder, true);
    Bench::report(QStringLiteral("catalogue.open.1m"), program.value(0).toDouble(), plain.value(0).toDouble(), QStringLiteral("s"));
    Bench::report(QStringLiteral("catalogue.open.1m.memory"), program.value(1).toDouble(), plain.value(1).toDouble(),
                  QStringLiteral("MiB"));
    benchSave();
}
