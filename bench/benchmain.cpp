// bq-bench: speed of the program's everyday work on synthetic catalogues of 10k, 100k
// and 1M goods, each figure beside the straightforward way measured in the same run.
//
//   bq-bench [--quick] [GROUP...]          groups: scan search typing catalogue import pricechange export render
//                                          print (all when none is named; print needs a default
//                                          printer, export LibreOffice for its baseline);
//                                          chain, chainslow (named only: need BQ_PG_CONNECTION),
//                                          stations (named only: needs BQ_PG_TLS and BQ_PG_DIR,
//                                          from scripts/start-postgres.sh --tls)
//   bq-bench --make-catalogue N FOLDER     adds N goods to FOLDER/trfp.mdb (delivered
//                                          database and workgroup file made when missing)
//
// Catalogues are generated once into ./bench-data and reused.
#include "mainwindow.h"
#include "benchgroups.h"
#include "benchsupport.h"
#include "cataloguegenerator.h"
#include "connection.h"
#include "engineerror.h"
#include "exports.h"
#include "fonts.h"
#include "picklist.h"
#include "plainsearch.h"
#include "printlist.h"
#include "sendjobs.h"
#include "qpdfjoin.h"
#include "query.h"
#include "reportfile.h"
#include "scanrig.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QPrinterInfo>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <random>

namespace {

using namespace Bench;

// The plain statement of the five-field search, read into a full snapshot.
double plainSnapshotMs(Connection &cnn, const QString &text, bool ordered)
{
    Query plain(cnn);
    setPlainFiveFieldSearch(plain, text, ordered);
    QElapsedTimer timer;
    timer.start();
    plain.open();
    return msSince(timer);
}

void benchScan(const Size &size, int samples, int baselineSamples)
{
    const QString folder = catalogueFor(size);
    ScanRig rig(folder, size.goods);
    std::mt19937 random(7);
    CatalogueGenerator generator;

    QVector<double> found, foundBaseline, missing, missingBaseline;
    for (int i = 0; i < samples; ++i) {
        const QString barcode = generator.goods(int(random() % quint32(size.goods)) + 1).barcode;
        const double ms = rig.scan(barcode);
        found << ms;
        if (i < baselineSamples)
            foundBaseline << plainSnapshotMs(*rig.cnn, barcode, false) + ms;
        rig.dropNewest();
    }
    for (int i = 0; i < samples; ++i) {
        const QString text = QStringLiteral("68%1").arg(qulonglong(random()) * 1000 + i, 11, 10, QLatin1Char('0'));
        const double ms = rig.scan(text);
        missing << ms;
        if (i < baselineSamples)
            missingBaseline << plainSnapshotMs(*rig.cnn, text, false) + ms;
    }
    report(QStringLiteral("scan.found.p95.") + size.name, percentile95(found), percentile95(foundBaseline), QStringLiteral("ms"));
    report(QStringLiteral("scan.notfound.p95.") + size.name, percentile95(missing), percentile95(missingBaseline), QStringLiteral("ms"));
}

void benchSearch(const Size &size, int words, int baselineSamples)
{
    const QString folder = catalogueFor(size);
    auto cnn = connect(folder);
    PickList pickList(*cnn);
    const QStringList texts = keystrokes(size.goods, words, 11);
    QVector<double> times, baseline;
    for (const QString &text : texts) {
        QElapsedTimer timer;
        timer.start();
        pickList.search(text);   // the first page of rows is read
        times << msSince(timer);
    }
    // The straightforward way on an even spread of the same keystrokes.
    for (int i = 0; i < baselineSamples; ++i)
        baseline << plainSnapshotMs(*cnn, texts.at(int(qint64(i) * texts.size() / baselineSamples)), true);
    report(QStringLiteral("search.keystroke.p95.") + size.name, percentile95(times), percentile95(baseline), QStringLiteral("ms"));
}

// The main window's search box typed into key by key until the pick list has painted,
// the worst key and the 99th percentile, and the most processor time of the window's
// thread a key took (beside the plain statement's); then Ctrl+End in the whole pick list of a
// search for "1". Beside them the plain statement read whole, on an even spread of the
// same texts.
void benchTypedSearch(const Size &size, int words, int baselineSamples)
{
    MainWindow window(catalogueFor(size));
    window.show();
    QTest::qWait(2000);   // the program settles while the operator comes to the box
    auto *sm = window.findChild<QLineEdit *>(QStringLiteral("sm"));
    auto *lgrid = window.findChild<QTableView *>(QStringLiteral("lgrid"));
    QVector<double> work;
    const QVector<double> times = typeWords(sm, lgrid, Bench::words(size.goods, words, 23), 60, &work);
    const QStringList texts = keystrokes(size.goods, words, 23);
    QVector<double> baseline, baselineWork;
    for (int i = 0; i < baselineSamples; ++i)
        baselineWork << threadWorkMs([&] {
            baseline << plainSnapshotMs(window.cnn(), texts.at(int(qint64(i) * texts.size() / baselineSamples)), true);
        });
    report(QStringLiteral("search.keystroke.max.") + size.name, maximum(times), maximum(baseline), QStringLiteral("ms"));
    report(QStringLiteral("search.keystroke.p99.") + size.name, percentile99(times), percentile99(baseline), QStringLiteral("ms"));
    report(QStringLiteral("search.keystroke.work.max.") + size.name, maximum(work), maximum(baselineWork), QStringLiteral("ms"));

    sm->clear();
    QTest::keyClicks(sm, QStringLiteral("1"));
    auto *pickList = static_cast<PickList *>(lgrid->model());
    QElapsedTimer counting;
    counting.start();
    while (!pickList->isCounted())
        QTest::qWait(5);
    const double countedMs = msSince(counting);
    const double endMs = pressCtrlEnd(lgrid);
    QTextStream(stderr) << "picklist: \"1\" gives " << pickList->rowCount() << " rows, counted " << countedMs << " ms after the key\n";
    report(QStringLiteral("picklist.end.") + size.name, endMs, plainSnapshotMs(window.cnn(), QStringLiteral("1"), true), QStringLiteral("ms"));
    sm->clear();
}

// Child process: scans and searches a catalogue one way, then prints its peak memory.
// The program's pick list is also scrolled from its first row to its last on a search
// for "1", which holds most of the catalogue, and the catalogue window's view over every
// goods from its first row to its last.
int memoryProbe(const QString &folder, bool plain, int goods)
{
    const QStringList texts = keystrokes(goods, plain ? 4 : 40, 13);
    if (plain) {
        auto cnn = connect(folder);
        for (const QString &text : texts)
            plainSnapshotMs(*cnn, text, true);
    } else {
        ScanRig rig(folder, goods);
        PickList pickList(*rig.cnn);
        CatalogueGenerator generator;
        for (int i = 0; i < 200; ++i)
            rig.scan(generator.goods(i * 4999 % goods + 1).barcode);
        for (const QString &text : texts) {
            pickList.search(text);
            for (int screens = 0; screens < 5 && pickList.canFetchMore({}); ++screens)
                pickList.fetchMore({}); // the operator scrolls a little
        }
        pickList.search(QStringLiteral("1"));
        pickList.finishCounting();
        for (int row = 0; row < pickList.rowCount(); row += 100)
            pickList.data(pickList.index(row, 0), Qt::DisplayRole);
        QTextStream(stderr) << "memory: the pick list scrolled through " << pickList.rowCount() << " rows\n";
        Query catalogue(*rig.cnn, Query::UpdateMode::HoldUntilCommit);   // the catalogue window's view
        catalogue.setReading(Query::Reading::Paged);
        catalogue.setSql(QStringLiteral("select * from sp"));
        catalogue.open();
        const int catalogueRows = catalogue.recordCount();
        for (int row = 0; row < catalogueRows; row += 100)
            catalogue.valueAt(row, 0);
        QTextStream(stderr) << "memory: the catalogue view scrolled through " << catalogueRows << " rows\n";
    }
    out() << peakMiB() << "\n";
    return 0;
}

DataRows renderRows(int rows)
{
    DataRows data;
    data.name = QStringLiteral("dybst");
    data.columns = QStringList{"id", "选择", "药品编号", "药品全名", "供应商", "规格", "生产厂家", "条形码", "单位", "售价", "份数"};
    CatalogueGenerator generator;
    for (int n = 1; n <= rows; ++n) {
        const GeneratedGoods g = generator.goods(n);
        data.rows << QVector<QVariant>{n, 1, g.code, g.name, g.supplier, g.specification, g.maker, g.barcode, g.unit, g.price, 1};
    }
    return data;
}

// Child process: `rows` goods, one copy each, through a template, either as one run into
// one PDF (as bq-render does; "one-run-libqpdf": its parts joined by libqpdf in place of
// the program's joiner) or, the straightforward way, one run and one PDF per row; or as one
// run of the template with its sheet layout taken away (every label a page).
// Prints seconds and peak memory.
int renderProbe(const QString &templatePath, const QString &folder, int rows, const QString &mode)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(templatePath);
    if (!file.open(QIODevice::ReadOnly))
        throw EngineError(QStringLiteral("不能打开模板“%1”").arg(templatePath));
    ReportModel::Report report = ReportFile::read(file.readAll());
    if (mode == QLatin1String("no-sheet"))
        for (ReportModel::Page &page : report.pages)
            page.sheet = {};
    const DataRows data = renderRows(rows);
    if (mode == QLatin1String("per-row")) {
        for (int r = 0; r < rows; ++r) {
            DataRows one = data;
            one.rows = {data.rows.at(r)};
            Exports::pdf(prepareReport(report, one), QDir(folder).filePath(QStringLiteral("row-%1.pdf").arg(r)));
        }
    } else {
        const Exports::PdfJoiner join = mode == QLatin1String("one-run-libqpdf") ? joinPdfDocumentsWithQpdf : nullptr;
        Exports::pdf(prepareReport(report, data), QDir(folder).filePath(QStringLiteral("run.pdf")), 300, join);
    }
    QTextStream(stdout) << timer.nsecsElapsed() / 1e9 << ' ' << peakMiB() << "\n";
    return 0;
}

// Seconds and peak memory of the probe in each of `modes`, each the median of `samples`
// runs: a single run on a shared machine can be off by half. The modes take turns, so that
// a slow spell of the machine falls on all of them alike.
QList<QStringList> renderFigures(const QString &templateName, int rows, const QStringList &modes, int samples = 5)
{
    QList<QList<double>> seconds(modes.size()), mebibytes(modes.size());
    for (int sample = 0; sample < samples; ++sample) {
        for (int m = 0; m < modes.size(); ++m) {
            QTemporaryDir dir;
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--render-probe"), QStringLiteral(BQ_TEMPLATES "/") + templateName, dir.path(),
                         QString::number(rows), modes.at(m)});
            child.waitForFinished(-1);
            const QStringList figures = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
            seconds[m] << figures.value(0).toDouble();
            mebibytes[m] << figures.value(1).toDouble();
        }
    }
    QList<QStringList> medians;
    for (int m = 0; m < modes.size(); ++m) {
        std::sort(seconds[m].begin(), seconds[m].end());
        std::sort(mebibytes[m].begin(), mebibytes[m].end());
        medians << QStringList{QString::number(seconds[m].at(samples / 2)), QString::number(mebibytes[m].at(samples / 2))};
    }
    return medians;
}

// gLabels' batch tool on the same 1000 rows merged from a CSV file into an equivalent 60 x
// 40 mm label (bench/glabels/shelf-60x40.glabels: three texts and an EAN-13): seconds and
// peak memory, or nothing when it is not installed.
QStringList glabelsFigures()
{
    const QString batch = QStandardPaths::findExecutable(QStringLiteral("glabels-3-batch"));
    if (batch.isEmpty())
        return {};
    QTemporaryDir dir;
    QFile csv(dir.filePath(QStringLiteral("rows.csv")));
    csv.open(QIODevice::WriteOnly);
    QTextStream rows(&csv);
    rows << "name,spec,price,barcode\n";
    const DataRows data = renderRows(1000);
    for (int r = 0; r < data.rows.size(); ++r)
        rows << data.value(r, QStringLiteral("药品全名")).toString() << ',' << data.value(r, QStringLiteral("规格")).toString() << ','
             << QString::number(data.value(r, QStringLiteral("售价")).toDouble(), 'f', 2) << ','
             << data.value(r, QStringLiteral("条形码")).toString().left(12) << '\n';
    csv.close();
    QFile layout(QStringLiteral(BQ_BENCH "/glabels/shelf-60x40.glabels"));
    layout.open(QIODevice::ReadOnly);
    QFile document(dir.filePath(QStringLiteral("shelf.glabels")));
    document.open(QIODevice::WriteOnly);
    document.write(layout.readAll().replace("@ROWS@", csv.fileName().toUtf8()));
    document.close();
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(batch, {QStringLiteral("-o"), dir.filePath(QStringLiteral("out.pdf")), document.fileName()});
    child.waitForFinished(-1);
    return {QString::number(timer.nsecsElapsed() / 1e9), QString::number(childrenPeakMiB())};
}

void benchRender()
{
    // The program's run beside the same run with its parts joined by libqpdf, the general
    // library, for comparison.
    const QList<QStringList> runs =
        renderFigures(QStringLiteral("标签100.fr3"), 1000, {QStringLiteral("one-run"), QStringLiteral("one-run-libqpdf")}, 9);
    const QStringList &run = runs.at(0);
    const QStringList &libqpdf = runs.at(1);
    const QStringList perRow = renderFigures(QStringLiteral("标签100.fr3"), 1000, {QStringLiteral("per-row")}).at(0);
    report(QStringLiteral("render.labels.1000"), run.value(0).toDouble(), perRow.value(0).toDouble(), QStringLiteral("s"));
    report(QStringLiteral("render.labels.1000.memory"), run.value(1).toDouble(), perRow.value(1).toDouble(), QStringLiteral("MiB"));
    report(QStringLiteral("render.labels.1000.libqpdf-join"), libqpdf.value(0).toDouble(), perRow.value(0).toDouble(), QStringLiteral("s"));
    report(QStringLiteral("render.labels.1000.libqpdf-join.memory"), libqpdf.value(1).toDouble(), perRow.value(1).toDouble(),
           QStringLiteral("MiB"));
    // 650 labels on ten A4 sheets of 65, beside the same labels each a page of its own.
    const QList<QStringList> sheets =
        renderFigures(QStringLiteral("标签65.fr3"), 650, {QStringLiteral("one-run"), QStringLiteral("no-sheet")});
    report(QStringLiteral("render.sheet65.650"), sheets.at(0).value(0).toDouble(), sheets.at(1).value(0).toDouble(), QStringLiteral("s"));
    const QStringList glabels = glabelsFigures();
    if (glabels.isEmpty()) {
        QTextStream(stderr) << "render: glabels-3-batch is not installed; its comparison is skipped\n";
        return;
    }
    report(QStringLiteral("render.labels.1000.vs-glabels"), run.value(0).toDouble(), glabels.value(0).toDouble(), QStringLiteral("s"));
    report(QStringLiteral("render.labels.1000.memory.vs-glabels"), run.value(1).toDouble(), glabels.value(1).toDouble(),
           QStringLiteral("MiB"));
}

// A direct-print run of 100 rows, one print job per row as the print job sends them, to
// the system's default printer: the time per row until the job is with the print system,
// beside drawing the same row into a PDF file alone.
void benchPrint()
{
    if (QPrinterInfo::defaultPrinter().isNull()) {
        QTextStream(stderr) << "print: no default printer (scripts/start-cups.sh makes the queue PDF; run with LPDEST=PDF); skipped\n";
        return;
    }
    QFile file(QStringLiteral(BQ_TEMPLATES "/标签100.fr3"));
    file.open(QIODevice::ReadOnly);
    const ReportModel::Report label = ReportFile::read(file.readAll());
    const DataRows data = renderRows(100);
    QTemporaryDir dir;
    QElapsedTimer timer;
    double printed = 0, drawn = 0;
    for (int r = 0; r < 100; ++r) {
        DataRows one = data;
        one.rows = {data.rows.at(r)};
        const PreparedReport prepared = prepareReport(label, one);
        timer.start();
        sendJobs({prepared}, false, false, nullptr, {});
        printed += msSince(timer);
        timer.start();
        Exports::pdf(prepared, dir.filePath(QStringLiteral("row.pdf")));
        drawn += msSince(timer);
    }
    report(QStringLiteral("print.direct.perrow.100"), printed / 100, drawn / 100, QStringLiteral("ms"));
}

double probe(const QString &folder, bool plain, int goods)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--memory-probe"), folder, plain ? QStringLiteral("plain") : QStringLiteral("program"),
                 QString::number(goods)});
    child.waitForFinished(-1);
    return child.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char *argv[])
{
    // Labels are drawn with real fonts, which needs the GUI library but no screen.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerFontSubstitutes();
    QStringList args = app.arguments().mid(1);
    try {
        if (args.value(0) == QLatin1String("--memory-probe"))
            return memoryProbe(args.value(1), args.value(2) == QLatin1String("plain"), args.value(3).toInt());
        if (args.value(0) == QLatin1String("--catalogue-probe"))
            return catalogueProbe(args.value(1), args.value(2) == QLatin1String("plain"));
        if (args.value(0) == QLatin1String("--chain-copy-probe"))
            return chainCopyProbe(args.value(1), args.value(2), args.value(3) == QLatin1String("plain"));
        if (args.value(0) == QLatin1String("--render-probe"))
            return renderProbe(args.value(1), args.value(2), args.value(3).toInt(), args.value(4));
        if (args.value(0) == QLatin1String("--make-catalogue")) {
            if (args.size() != 3 || args.at(1).toInt() <= 0) {
                QTextStream(stderr) << "usage: bq-bench --make-catalogue N FOLDER\n";
                return 2;
            }
            fillCatalogue(args.at(2), args.at(1).toInt());
            return 0;
        }
        const bool quick = args.removeAll(QStringLiteral("--quick")) > 0;
        const QStringList known{QStringLiteral("scan"), QStringLiteral("search"), QStringLiteral("typing"), QStringLiteral("catalogue"),
                                QStringLiteral("import"), QStringLiteral("pricechange"), QStringLiteral("export"),
                                QStringLiteral("render"), QStringLiteral("print")};
        const QStringList namedOnly{QStringLiteral("chain"), QStringLiteral("chainslow"), QStringLiteral("stations")};
        for (const QString &group : args)
            if (!known.contains(group) && !namedOnly.contains(group)) {
                QTextStream(stderr) << "bq-bench: unknown group " << group << " (groups: " << (known + namedOnly).join(QLatin1Char(' ')) << ")\n";
                return 2;
            }
        const QStringList groups = args.isEmpty() ? known : args;
        const Size k10{QStringLiteral("10k"), 10000}, k100{QStringLiteral("100k"), 100000}, m1{QStringLiteral("1m"), 1000000};
        const QList<Size> sizes = quick ? QList<Size>{k100} : QList<Size>{k10, k100, m1};

        if (groups.contains(QStringLiteral("scan")))
            for (const Size &size : sizes)
                benchScan(size, 300, size.goods >= 1000000 ? 5 : 20);
        if (groups.contains(QStringLiteral("search")))
            for (const Size &size : sizes)
                benchSearch(size, quick ? 40 : 100, size.goods >= 1000000 ? 5 : 15);
        if (groups.contains(QStringLiteral("typing"))) {
            benchTypedSearch(quick ? k100 : m1, quick ? 10 : 50, 5);
            benchTypedCatalogue(quick ? k100 : m1, quick ? 10 : 50, 5);
        }
        if (groups.contains(QStringLiteral("catalogue")))
            benchCatalogue(quick);
        if (!quick && groups.contains(QStringLiteral("import")))
            benchImport();
        if (!quick && groups.contains(QStringLiteral("pricechange")))
            benchPriceChange();
        if (!quick && groups.contains(QStringLiteral("export")))
            benchExport();
        if (!quick && groups.contains(QStringLiteral("render")))
            benchRender();
        if (!quick && groups.contains(QStringLiteral("print")))
            benchPrint();
        if (groups.contains(QStringLiteral("chain")))
            benchChain();
        if (groups.contains(QStringLiteral("chainslow")))
            if (const QString server = givenServer(QStringLiteral("chainslow"), "BQ_PG_CONNECTION"); !server.isEmpty())
                benchSlowLine(server);
        if (groups.contains(QStringLiteral("stations")))
            if (const QString tls = givenServer(QStringLiteral("stations"), "BQ_PG_TLS"); !tls.isEmpty())
                benchStations(qEnvironmentVariable("BQ_PG_CONNECTION"), tls);
        if (!quick && groups.contains(QStringLiteral("search"))) {
            const QString folder = catalogueFor(m1);
            report(QStringLiteral("memory.peak.1m"), probe(folder, false, m1.goods), probe(folder, true, m1.goods), QStringLiteral("MiB"));
        }
    } catch (const EngineError &e) {
        QTextStream(stderr) << "bq-bench: " << e.text() << "\n";
        return 1;
    }
    return 0;
}
