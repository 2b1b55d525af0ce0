// A barcode scanner's keys told from a person's by their pace, and the keys of the X
// server as that pace sees them. The real scanner and the real person are in the
// real-window suite (tests/realwindow/test_scanner.py).
#include "scannerkeys.h"
#include "scannerpace.h"

#include <QTest>

using Kind = ScannerPace::Kind;
using Verdict = ScannerPace::Verdict;

namespace {

// Keys written as "Y@0": a character and when it was pressed; "⏎@12" Enter, "⇧@0" Shift,
// "⇥@6" Tab (another key).
QList<ScannerPace::Key> keys(const QString &written)
{
    QList<ScannerPace::Key> out;
    for (const QString &key : written.split(QLatin1Char(' '))) {
        const QChar c = key.at(0);
        // Everything after the character and its '@' is the time, so "⏎@12" gives 12; the tests'
        // times never hold spaces, since spaces part the keys.
        const quint32 time = key.mid(2).toUInt();
        if (c == QChar(u'⏎'))
            out << ScannerPace::Key{Kind::Enter, {}, time};
        else if (c == QChar(u'⇧'))
            out << ScannerPace::Key{Kind::Modifier, {}, time};
        else if (c == QChar(u'⇥'))
            out << ScannerPace::Key{Kind::Other, {}, time};
        else
            out << ScannerPace::Key{Kind::Character, c, time};
    }
    return out;
}

// Verdicts written one letter each: Hold, Before (release the keys before), Release, Scan.
QString verdicts(ScannerPace &pace, const QList<ScannerPace::Key> &pressed)
{
    QString out;
    for (const ScannerPace::Key &key : pressed) {
        // Every key goes through the same pace in order, so its state carries from press to press,
        // and the string gets one letter per key.
        switch (pace.press(key)) {
        case Verdict::Hold: out += QLatin1Char('H'); break;
        case Verdict::ReleaseBefore: out += QLatin1Char('B'); break;
        case Verdict::Release: out += QLatin1Char('R'); break;
        case Verdict::Scan: out += QLatin1Char('S'); break;
        }
    }
    return out;
}

} // namespace

// Declaring Kind as a metatype is what lets it be a test column and be fetched in
// keysOfTheXServer.
Q_DECLARE_METATYPE(ScannerPace::Kind)

class TestScanner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void paceTellsAScannerFromAPerson_data();
    void paceTellsAScannerFromAPerson();
    void aKeyAloneGoesOnWhenNoOtherFollows();
    void keysOfTheXServer_data();
    void keysOfTheXServer();
};

void TestScanner::paceTellsAScannerFromAPerson_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("verdicts");
    QTest::addColumn<QString>("code");   // of the scan
    // The X server's timestamps of xdotool typing at 5 ms a key (a scanner) and at 40 ms.
    QTest::newRow("a scanner") << "6@0 9@4 0@7 1@11 ⏎@14" << "HHHHS" << "6901";
    // Shift and its capital share a time, so the gap is 0; Shift is held, but the code "ZY0"
    // leaves it out.
    QTest::newRow("Shift of its capitals takes no time") << "⇧@0 Z@0 ⇧@3 Y@3 0@6 ⏎@9" << "HHHHHS" << "ZY0";
    // Gaps of 22 ms end in R at Enter: too slow for a scan, though every key is held.
    QTest::newRow("xdotool at 40 ms a key") << "Y@0 P@22 1@44 ⏎@66" << "HHHR" << "";
    // Each key 90 ms or more after the last gives B, so the earlier keys are released before it.
    QTest::newRow("a person") << "Y@0 P@90 1@200 ⏎@310" << "HBBR" << "";
    QTest::newRow("a code shorter than a scanner's") << "1@0 2@4 ⏎@8" << "HHR" << "";
    QTest::newRow("Enter alone") << "⏎@0" << "R" << "";
    QTest::newRow("another key in a burst") << "a@0 b@3 ⇥@6" << "HHR" << "";
    // The person's x is released (B) when Y comes 100 ms later, and the scan's code starts at Y,
    // not at x.
    QTest::newRow("a burst after a person's key") << "x@0 Y@100 P@104 1@108 ⏎@112" << "HBHHS" << "YP1";
    QTest::newRow("Enter long after the burst") << "Y@0 P@4 1@8 ⏎@100" << "HHHR" << "";
    // The 46 ms gap before 0 releases 6 and 9, and the code holds only the burst after it.
    QTest::newRow("a pause parts two bursts") << "6@0 9@4 0@50 1@54 2@58 ⏎@62" << "HHBHHS" << "012";
    // The quint32 clock wraps, so from 4294967290 to 4294967294 to 2 each gap counts as 4 ms: 2 −
    // 4294967294 modulo 2^32 is 4.
    QTest::newRow("the clock wrapping round") << "Y@4294967290 P@4294967294 1@2 ⏎@6" << "HHHS" << "YP1";
}

void TestScanner::paceTellsAScannerFromAPerson()
{
    QFETCH(QString, typed);
    QFETCH(QString, verdicts);
    QFETCH(QString, code);
    ScannerPace pace;
    QCOMPARE(::verdicts(pace, keys(typed)), verdicts);
    // The code is checked only when the keys ended in a scan. Whatever the verdicts, nothing may
    // still be held afterwards.
    if (verdicts.endsWith(QLatin1Char('S')))
        QCOMPARE(pace.code(), code);
    QVERIFY(!pace.holding());
}

void TestScanner::aKeyAloneGoesOnWhenNoOtherFollows()
{
    ScannerPace pace;
    QCOMPARE(verdicts(pace, keys(QStringLiteral("Y@0 P@4"))), QStringLiteral("HH"));
    // timedOut stands for no further key coming. It drops the held Y and P, so the later 1 and
    // Enter start afresh and end in R.
    pace.timedOut();
    QVERIFY(!pace.holding());
    QCOMPARE(verdicts(pace, keys(QStringLiteral("1@8 ⏎@12"))), QStringLiteral("HR"));   // no scan of YP1
}

void TestScanner::keysOfTheXServer_data()
{
    QTest::addColumn<quint32>("unshifted");
    QTest::addColumn<quint32>("shifted");
    QTest::addColumn<int>("state");
    QTest::addColumn<ScannerPace::Kind>("kind");
    QTest::addColumn<QString>("character");
    // These are the bits of the X server's key state as the rows use them: Shift, Caps Lock,
    // Control, Alt and Num Lock.
    const int shift = 1, lock = 2, control = 4, alt = 8, numLock = 16;
    QTest::newRow("a") << 0x61u << 0x41u << 0 << Kind::Character << "a";
    QTest::newRow("Shift+a") << 0x61u << 0x41u << shift << Kind::Character << "A";
    QTest::newRow("Caps Lock, a") << 0x61u << 0x41u << lock << Kind::Character << "A";
    // Caps Lock with Shift gives the small letter again. For a digit, Caps Lock changes nothing
    // (row "Caps Lock, 1").
    QTest::newRow("Caps Lock, Shift+a") << 0x61u << 0x41u << (lock | shift) << Kind::Character << "a";
    QTest::newRow("1") << 0x31u << 0x21u << 0 << Kind::Character << "1";
    QTest::newRow("Shift+1") << 0x31u << 0x21u << shift << Kind::Character << "!";
    QTest::newRow("Caps Lock, 1") << 0x31u << 0x21u << lock << Kind::Character << "1";
    QTest::newRow("space") << 0x20u << 0x20u << 0 << Kind::Character << " ";
    // The number pad's 1 comes from its shifted keysym only with Num Lock on. With Num Lock off it
    // is another key.
    QTest::newRow("number pad 1, Num Lock on") << 0xff9cu << 0xffb1u << numLock << Kind::Character << "1";
    QTest::newRow("number pad 1, Num Lock off") << 0xff9cu << 0xffb1u << 0 << Kind::Other << "";
    QTest::newRow("Return") << 0xff0du << 0u << 0 << Kind::Enter << "";
    QTest::newRow("number pad Enter") << 0xff8du << 0u << numLock << Kind::Enter << "";
    QTest::newRow("Shift") << 0xffe1u << 0u << 0 << Kind::Modifier << "";
    QTest::newRow("Caps Lock") << 0xffe5u << 0u << lock << Kind::Modifier << "";
    QTest::newRow("AltGr") << 0xfe03u << 0u << 0 << Kind::Modifier << "";
    QTest::newRow("Ctrl+P") << 0x70u << 0x50u << control << Kind::Other << "";
    QTest::newRow("Alt+S") << 0x73u << 0x53u << alt << Kind::Other << "";
    // Control turns even Return into another key, as it does letters.
    QTest::newRow("Ctrl+Enter") << 0xff0du << 0u << control << Kind::Other << "";
    QTest::newRow("Tab") << 0xff09u << 0xfe20u << 0 << Kind::Other << "";
    // A keysym at 0x1000000 or above carries a Unicode character, yet this one comes out as
    // another key.
    QTest::newRow("a Chinese character") << 0x100963fu << 0u << 0 << Kind::Other << "";
}

void TestScanner::keysOfTheXServer()
{
    QFETCH(quint32, unshifted);
    QFETCH(quint32, shifted);
    QFETCH(int, state);
    QFETCH(ScannerPace::Kind, kind);
    QFETCH(QString, character);
    const ScannerPace::Key key = scannerKey(unshifted, shifted, quint16(state), 1234);
    QCOMPARE(key.kind, kind);
    // Kinds other than Character carry a null character, compared here as an empty text.
    QCOMPARE(key.character.isNull() ? QString() : QString(key.character), character);
    // The time given to scannerKey comes back unchanged in the key.
    QCOMPARE(key.time, 1234u);
}

QTEST_GUILESS_MAIN(TestScanner)
#include "test_scanner.moc"
