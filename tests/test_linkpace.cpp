// How a chain station's link paces itself, without a server: when it asks the server next
// (stations spread, retries ever later up to a ceiling), how many rows it asks for at once
// (fewer on a slow line, more on a fast one), and its log, which keeps to its size.
#include "batchsize.h"
#include "linklog.h"
#include "pullschedule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

class TestLinkPace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void retriesWaitLongerUpToACeilingAndStationsSpread();
    void batchesFollowThePaceOfTheLine();
    void theLinkLogKeepsToItsSize();
    void aLogThatCannotBeWrittenSaysSo();
};

void TestLinkPace::retriesWaitLongerUpToACeilingAndStationsSpread()
{
    PullSchedule schedule(1);
    for (int round = 0; round < 2; ++round) {
        for (const int ceiling : {5000, 10000, 20000, 40000, 60000, 60000, 60000}) {
            const int wait = schedule.afterFailure();
            QVERIFY2(wait >= ceiling / 2 && wait <= ceiling, qPrintable(QStringLiteral("%1 for %2").arg(wait).arg(ceiling)));
        }
        // The server back, pulls are every 30 s again, and the next failure starts over.
        const int pull = schedule.afterPull();
        QVERIFY2(pull >= 24000 && pull <= 36000, qPrintable(QString::number(pull)));
    }

    // Stations that lost the server at the same moment come back at different moments.
    QSet<int> firstRetries, pulls;
    for (quint32 station = 0; station < 100; ++station) {
        PullSchedule each(station);
        firstRetries << each.afterFailure();
        pulls << each.afterPull();
    }
    QVERIFY(firstRetries.size() > 50);
    QVERIFY(pulls.size() > 50);
}

// A line that brings 200 rows in 0.1 s gets eight times as many (no more at once); one that
// brings 1,600 in 16 s gets what it brings in 3 s; a batch that did not arrive in time, a
// quarter; a batch shorter than asked (the last of the changes) says nothing of the line.
void TestLinkPace::batchesFollowThePaceOfTheLine()
{
    BatchSize size(20, 200, 2000);
    QCOMPARE(size.rows(), 200);
    size.took(200, 200, 100);
    QCOMPARE(size.rows(), 1600);
    size.took(1600, 1600, 100);
    QCOMPARE(size.rows(), 2000);
    size.took(2000, 2000, 20000);
    QCOMPARE(size.rows(), 300);
    size.cutShort();
    QCOMPARE(size.rows(), 75);
    size.took(75, 3, 9000);
    QCOMPARE(size.rows(), 75);
    for (int i = 0; i < 5; ++i)
        size.cutShort();
    QCOMPARE(size.rows(), 20);
}

void TestLinkPace::theLinkLogKeepsToItsSize()
{
    const QTemporaryDir folder;
    const QString path = LinkLog::besideDatabase(folder.filePath(QStringLiteral("trfp.mdb")));
    QCOMPARE(QFileInfo(path).dir().absolutePath(), QDir(folder.path()).absolutePath());
    LinkLog log(path);
    const QString line = QStringLiteral("取得修改 2000 行，用时 812 毫秒；下一批 2000 行 ") + QString(60, QLatin1Char('x'));
    int written = 0;
    for (; written < 20000; ++written)
        QCOMPARE(log.write(line + QString::number(written)), QString());
    QVERIFY(QFileInfo(path).size() + QFileInfo(path + QStringLiteral(".1")).size() <= LinkLog::limitBytes);
    QFile newest(path);
    QVERIFY(newest.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = newest.readAll().split('\n');
    QVERIFY(lines.at(lines.size() - 2).endsWith(QByteArray::number(written - 1)));
    QVERIFY(lines.first().startsWith(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd")).toUtf8()));
    QVERIFY(QFileInfo(path + QStringLiteral(".1")).size() > LinkLog::limitBytes / 4);
}

void TestLinkPace::aLogThatCannotBeWrittenSaysSo()
{
    const QTemporaryDir folder;
    LinkLog log(folder.filePath(QStringLiteral("gone/chain-link.log")));
    QVERIFY2(log.write(QStringLiteral("连接")).contains(folder.filePath(QStringLiteral("gone/chain-link.log"))), "no problem told");
}

QTEST_GUILESS_MAIN(TestLinkPace)
#include "test_linkpace.moc"
