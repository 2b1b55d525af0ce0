// The print-list operations without the window, on a real catalogue, and the searches
// behind them compared with the plain statements they stand for.
#include "cataloguegenerator.h"
#include "connection.h"
#include "engineerror.h"
#include "fakeprintlistwindow.h"
#include "goodssearch.h"
#include "labelprices.h"
#include "picklist.h"
#include "plainsearch.h"
#include "printlist.h"
#include "query.h"
#include "sqlite.h"
#include "testdatabase.h"

#include <QTest>
#include <sqlite3.h>

namespace {

struct Fixture {
    TestDatabase db;
    std::unique_ptr<Connection> cnn = db.connect();
    Query bqqry{*cnn};
    Query wzdqry{*cnn};
    FakeWindow window;
    PrintList list{*cnn, bqqry, wzdqry, window};

    Fixture()
    {
        bqqry.setSql(printListViewSql());
        wzdqry.setSql(notFoundViewSql());
        bqqry.open();
        wzdqry.open();
    }
    void scan(const QString &text)
    {
        window.lcp = text;
        list.addFromScanBox();
    }
    QString rows(const QString &columns = QStringLiteral("药品编号,份数,选择")) const
    {
        auto connection = db.connect();
        Query q(*connection);
        q.setSql(QStringLiteral("select %1 from bqdy order by id").arg(columns));
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next()) {
            QStringList cells;
            for (int c = 0; c < q.columnCount(); ++c)
                cells << (q.valueAt(q.currentRow(), c).isNull() ? QStringLiteral("∅") : q.text(q.columnName(c)));
            out << cells.join(QLatin1Char(','));
        }
        return out.join(QLatin1Char('|'));
    }
};

void addGoods(const TestDatabase &db, const QString &values)
{
    db.exec(QStringLiteral("insert into sp (药品编号, 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价) values ") + values);
}

// The rows of the plain statement: what the searches must give.
QStringList plainCodes(Connection &cnn, const QString &text, bool ordered)
{
    Query plain(cnn);
    setPlainFiveFieldSearch(plain, text, ordered);
    plain.open();
    QStringList codes;
    for (plain.first(); !plain.eof(); plain.next())
        codes << plain.text(QStringLiteral("编号"));
    return codes;
}

// The codes of catalogue rows, by their 编号.
QStringList codesOf(Connection &cnn, const QStringList &ids)
{
    QStringList codes;
    Query q(cnn);
    for (const QString &id : ids) {
        q.close();
        q.setSql(QStringLiteral("select 药品编号 from sp where 编号=") + id);
        q.open();
        codes << q.text(QStringLiteral("药品编号"));
    }
    return codes;
}

QStringList pickListCodes(PickList &pick)
{
    QStringList codes;
    for (int row = 0; row < pick.rowCount(); ++row)
        codes << pick.data(pick.index(row, 0), Qt::DisplayRole).toString();
    return codes;
}

// A catalogue whose matches begin late in the code order and in rowid order:
// 30000 generated goods, two without a code, then 25000 more named 迟到药品N with codes
// ZZ0000001 on, which sort after every generated code; last come 2000 named 早到药品1N
// whose codes AA0000001 on sort first.
TestDatabase &lateCatalogue()
{
    static TestDatabase db;
    static bool filled = false;
    if (!filled) {
        auto cnn = db.connect();
        CatalogueGenerator().fill(cnn->database(), 1, 30000);
        db.exec(QStringLiteral("insert into sp (药品编号, 药品全名, 规格) values (NULL, '迟到药品', '1盒'), (NULL, '早到药品', NULL)"));
        db.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 25000)"
                               " insert into sp (药品编号, 药品全名, 规格) select printf('ZZ%07d', i), '迟到药品' || i, '10片' from n"));
        db.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000)"
                               " insert into sp (药品编号, 药品全名) select printf('AA%07d', i), '早到药品1' || i from n"));
        filled = true;
    }
    return db;
}

} // namespace

class TestPrintList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scanAddsARowOrRaisesCopies();
    void scannedArticleNumberFindsItsOtherForms_data();
    void scannedArticleNumberFindsItsOtherForms();
    void aScanOrPickRaisesAndTicksEveryRowOfTheCode();
    void goodsWithoutCodeAppendEachTime();
    void listFollowsTheCatalogue();
    void repricedGoodsReturnToTheList();
    void repricedTicksGoWhenThePriceIsBackToTheLabel();
    void aLastLabelFollowsItsGoodsCode_data();
    void aLastLabelFollowsItsGoodsCode();
    void aGoodsAddedAgainIsTheSameGoods_data();
    void aGoodsAddedAgainIsTheSameGoods();
    void nullFieldsKeepWhatTheDetailBoxesShowed();
    void detailBoxesFollowTheCatalogue();
    void textMatchingNothingIsRecordedEachTime();
    void aScanThatErrsLeavesTheBoxEmpty();
    void queryBoxAndPickList();
    void selectionAndDeletion();
    void failingStepEndsTheOperation();
    void failedWriteLeavesTheListAsTheFileHoldsIt_data();
    void failedWriteLeavesTheListAsTheFileHoldsIt();
    void searchesEqualThePlainStatements_data();
    void searchesEqualThePlainStatements();
    void catalogueSearchEqualsItsPlainStatement_data();
    void catalogueSearchEqualsItsPlainStatement();
    void searchesWhereMatchesBeginLate_data();
    void searchesWhereMatchesBeginLate();
    void firstPageOfEveryAccess_data();
    void firstPageOfEveryAccess();
    void firstPageOfATextFewRowsOfItsTrigramsHold();
};

void TestPrintList::scanAddsARowOrRaisesCopies()
{
    Fixture f;
    addGoods(f.db, QStringLiteral("('YP1', '阿莫西林胶囊', '国药', '0.25g*24粒', '华北制药', '6901234567892', '盒', 12.5)"));
    f.scan(QStringLiteral("6901234567892"));
    QCOMPARE(f.rows(QStringLiteral("药品编号,药品全名,供应商,规格,生产厂家,条形码,单位,售价,份数,选择")),
             QStringLiteral("YP1,阿莫西林胶囊,国药,0.25g*24粒,华北制药,6901234567892,盒,12.5,1,1"));
    QCOMPARE(f.window.steps, (QStringList{"clear lcp", "focus lcp"}));
    QCOMPARE(f.window.details[0], QStringLiteral("阿莫西林胶囊"));
    QCOMPARE(f.window.details[4], QStringLiteral("12.5"));
    QCOMPARE(f.window.lcp, QString());

    f.db.exec(QStringLiteral("update bqdy set 份数 = NULL"));
    f.scan(QStringLiteral("阿莫")); // any field, any part of it
    QCOMPARE(f.rows(), QStringLiteral("YP1,1,1")); // Null copies count as 0
    f.scan(QStringLiteral("yp1"));                 // Latin letters in either case
    QCOMPARE(f.rows(), QStringLiteral("YP1,2,1"));
    f.scan(QStringLiteral("阿%胶囊"));              // % typed is a wildcard
    f.scan(QStringLiteral("0.25g_24"));            // and so is _
    QCOMPARE(f.rows(), QStringLiteral("YP1,4,1"));
    QCOMPARE(f.bqqry.currentRow(), 0);
    QCOMPARE(f.bqqry.recordCount(), 1);
}

void TestPrintList::scannedArticleNumberFindsItsOtherForms_data()
{
    QTest::addColumn<QString>("scanned");
    QTest::addColumn<QString>("found");   // 药品编号; empty: recorded as not found
    // UPC 036000291452 (stored as 12 digits), EAN-8 96385074 (stored as 13), EAN-13 with a
    // zero in front, goods without a barcode labelled with their code; and goods whose
    // fields hold the digits of others, which a plain text search would find instead.
    QTest::newRow("UPC-A sent as EAN-13") << "0036000291452" << "UPC";
    QTest::newRow("UPC-A sent as GTIN-14") << "00036000291452" << "UPC";
    QTest::newRow("UPC-A as stored") << "036000291452" << "UPC";
    QTest::newRow("EAN-8 as stored in 13 digits") << "96385074" << "EAN8";
    QTest::newRow("EAN-8 sent as GTIN-14") << "00000096385074" << "EAN8";
    QTest::newRow("EAN-13 stored as GTIN-14") << "6901234567892" << "EAN13";
    QTest::newRow("wrong check digit: no other form") << "0036000291453" << "";
    // An article number the catalogue does not hold is not found, though the digits of an
    // EAN-8 stand inside another goods' barcode.
    QTest::newRow("unknown EAN-8 inside another barcode") << "10100707" << "";
    QTest::newRow("unknown EAN-13 inside another's name") << "0000096385081" << "";
    QTest::newRow("the code of goods without a barcode") << "YP0000007" << "YP0000007";
}

// A scan finds the goods stored under the same article number in another of its forms
// (leading zeros added or taken away), before the goods whose fields merely hold its digits.
void TestPrintList::scannedArticleNumberFindsItsOtherForms()
{
    QFETCH(QString, scanned);
    QFETCH(QString, found);
    Fixture f;
    addGoods(f.db, QStringLiteral("('DIGITS', 'X0036000291452X 00000096385074 06901234567892', NULL, NULL, NULL, 'X00036000291452', NULL, NULL),"
                                  "('UPC', '鱼油', NULL, NULL, NULL, '036000291452', NULL, NULL),"
                                  "('EAN8', '维生素C片', NULL, NULL, NULL, '0000096385074', NULL, NULL),"
                                  "('EAN13', '阿莫西林', NULL, NULL, NULL, '06901234567892', NULL, NULL),"
                                  "('YP0000007', '散装枸杞', NULL, NULL, NULL, NULL, NULL, NULL),"
                                  "('FAMILY', '阿莫西林胶囊(家庭装) 0000096385081', NULL, NULL, NULL, '6920101007071', NULL, NULL)"));
    f.scan(scanned);
    QCOMPARE(f.rows(QStringLiteral("药品编号")), found);
    QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from wzdsp")).toInt(), found.isEmpty() ? 1 : 0);
}

// Goods the list holds, printed and unticked, scanned or picked again: every row of their
// code has one more copy and is ticked, so that the next run prints it.
void TestPrintList::aScanOrPickRaisesAndTicksEveryRowOfTheCode()
{
    Fixture f;
    addGoods(f.db, QStringLiteral("('YP1', '板蓝根颗粒', NULL, NULL, NULL, '111', NULL, NULL), ('YP2', '感冒灵', NULL, NULL, NULL, '222', NULL, NULL)"));
    f.db.exec(QStringLiteral("insert into bqdy (选择, 药品编号, 份数) values (0, 'YP1', 3), (1, 'yp1', NULL), (0, 'YP2', 1)"));
    f.scan(QStringLiteral("111"));
    QCOMPARE(f.rows(), QStringLiteral("YP1,4,1|yp1,1,1|YP2,1,0"));
    f.list.addFromPickList(QStringLiteral("YP2"));
    QCOMPARE(f.rows(), QStringLiteral("YP1,4,1|yp1,1,1|YP2,2,1"));
    QCOMPARE(f.bqqry.currentRow(), 0);
    QCOMPARE(f.bqqry.text(QStringLiteral("药品编号")), QStringLiteral("YP2")); // the newest row is on top
}

void TestPrintList::goodsWithoutCodeAppendEachTime()
{
    Fixture f;
    addGoods(f.db, QStringLiteral("(NULL, '散装甘草', NULL, NULL, NULL, NULL, NULL, NULL)"));
    f.scan(QStringLiteral("甘草"));
    f.scan(QStringLiteral("甘草"));
    QCOMPARE(f.rows(), QStringLiteral("∅,1,1|∅,1,1"));
}

// A label must never print a price the catalogue no longer holds: a change of the goods
// reaches their rows in the list whoever writes it, and a scan of goods the list holds
// gives the row the goods' values with its one more copy.
void TestPrintList::listFollowsTheCatalogue()
{
    Fixture f;
    addGoods(f.db, QStringLiteral("('YP1', '阿莫西林胶囊', '国药', '0.25g*24粒', '华北制药', '6901234567892', '盒', 12.5),"
                                  "('YP2', '板蓝根颗粒', NULL, NULL, NULL, '111', '袋', 15)"));
    f.scan(QStringLiteral("6901234567892"));
    f.db.exec(QStringLiteral("update bqdy set 选择 = 0, 份数 = 3"));
    f.db.exec(QStringLiteral("update sp set 售价 = 13.8, 药品全名 = '阿莫西林胶囊(新)' where 药品编号 = 'YP1'"));
    const QString columns = QStringLiteral("药品编号,药品全名,售价,份数,选择");
    QCOMPARE(f.rows(columns), QStringLiteral("YP1,阿莫西林胶囊(新),13.8,3,0"));

    // A row imported from a workbook with the supplier's older values.
    f.db.exec(QStringLiteral("insert into bqdy (选择, 药品编号, 药品全名, 售价, 份数) values (1, 'YP2', '旧名', 9, 1)"));
    f.scan(QStringLiteral("111"));
    QCOMPARE(f.rows(columns), QStringLiteral("YP1,阿莫西林胶囊(新),13.8,3,0|YP2,板蓝根颗粒,15,2,1"));
}

// 调价标签: the goods whose price moved away from their last label come back ticked with
// the copies of that label's run; printed again, they are no longer among them.
void TestPrintList::repricedGoodsReturnToTheList()
{
    Fixture f;
    addGoods(f.db, QStringLiteral("('YP1', '阿莫西林胶囊', NULL, NULL, NULL, '222', '盒', 12.5), ('YP2', '板蓝根颗粒', NULL, NULL, NULL, '111', '袋', 15),"
                                  "('YP3', '维C', NULL, NULL, NULL, '333', '瓶', 8)"));
    f.db.exec(QStringLiteral("insert into bqdy (选择, 药品编号, 售价, 份数) values (1, 'YP1', 12.5, 2), (1, 'YP2', 15, 1),"
                             " (1, NULL, 5, 1), (1, 'YP3', 7, 1)"));
    // The last row carried a price the catalogue no longer held: its label is wrong at once.
    LabelPrices::remember(f.cnn->database(), {1, 2, 3, 4});
    QCOMPARE(LabelPrices::addRepriced(f.cnn->database()), 1);
    f.db.exec(QStringLiteral("delete from bqdy"));
    f.db.exec(QStringLiteral("update sp set 售价 = 13 where 药品编号 = 'YP1'"));
    f.db.exec(QStringLiteral("update sp set 售价 = 15 where 药品编号 = 'YP2'"));   // the same price again
    QCOMPARE(LabelPrices::addRepriced(f.cnn->database()), 2);
    QCOMPARE(f.rows(QStringLiteral("药品编号,售价,份数,选择")), QStringLiteral("YP1,13,2,1|YP3,8,1,1"));

    f.db.exec(QStringLiteral("update bqdy set 选择 = 0"));
    LabelPrices::remember(f.cnn->database(), {5, 6});
    QCOMPARE(LabelPrices::addRepriced(f.cnn->database()), 0);
    QCOMPARE(f.rows(QStringLiteral("药品编号,选择")), QStringLiteral("YP1,0|YP3,0"));
}

// A wrong price list undone by the old one: 调价标签 had ticked its goods with the copies of
// their last run; with their prices back as their labels show them, those rows are unticked
// and there is nothing to relabel. A row the operator scanned meanwhile stays theirs.
void TestPrintList::repricedTicksGoWhenThePriceIsBackToTheLabel()
{
    Fixture f;
    addGoods(f.db, QStringLiteral("('YP1', '阿莫西林胶囊', NULL, NULL, NULL, '111', NULL, 10), ('YP2', '板蓝根颗粒', NULL, NULL, NULL, '222', NULL, 20),"
                                  "('YP3', '维C', NULL, NULL, NULL, '333', NULL, 30), ('YP4', '甘草片', NULL, NULL, NULL, '444', NULL, 40)"));
    f.db.exec(QStringLiteral("insert into lastlabel (药品编号, 售价, 份数) values ('YP1', 10, 2), ('YP2', 20, 1), ('YP3', 30, 3), ('YP4', 40, 1)"));
    // YP1 printed, then scanned again: one copy more than its run had.
    f.db.exec(QStringLiteral("insert into bqdy (选择, 药品编号, 售价, 份数) values (0, 'YP1', 10, 3)"));
    f.db.exec(QStringLiteral("update sp set 售价 = 售价 + 1 where 药品编号 <> 'YP4'"));
    QCOMPARE(LabelPrices::repricedCount(f.cnn->database()), 3);
    QCOMPARE(LabelPrices::addRepriced(f.cnn->database()), 3);
    const QString columns = QStringLiteral("药品编号,售价,份数,选择");
    QCOMPARE(f.rows(columns), QStringLiteral("YP1,11,2,1|YP2,21,1,1|YP3,31,3,1"));
    f.scan(QStringLiteral("333"));

    f.db.exec(QStringLiteral("update sp set 售价 = 售价 - 1 where 药品编号 <> 'YP4'"));
    QCOMPARE(LabelPrices::repricedCount(f.cnn->database()), 0);
    QCOMPARE(f.rows(columns), QStringLiteral("YP1,10,2,0|YP2,20,1,0|YP3,30,4,1"));
    QCOMPARE(LabelPrices::addRepriced(f.cnn->database()), 0);
}

void TestPrintList::aLastLabelFollowsItsGoodsCode_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<QString>("labels");
    QTest::addColumn<QString>("after");   // 药品编号:调价 of each last label
    QTest::newRow("the code changed") << "('YP1', 10)" << "('YP1', 10)" << "YP9:0";
    QTest::newRow("and the price") << "('YP1', 10)" << "('YP1', 12)" << "YP9:1";
    QTest::newRow("another goods keeps the old code") << "('YP1', 10), ('YP1', 12)" << "('YP1', 10)" << "YP1:0";
    QTest::newRow("the new code has a label of its own") << "('YP1', 10)" << "('YP1', 10), ('YP9', 12)" << "YP1:0|YP9:1";
}

// A goods' code changed knowingly in the catalogue: its last label goes with it, so that
// 调价标签 still knows which price its shelf shows.
void TestPrintList::aLastLabelFollowsItsGoodsCode()
{
    QFETCH(QString, catalogue);
    QFETCH(QString, labels);
    QFETCH(QString, after);
    Fixture f;
    f.db.exec(QStringLiteral("insert into sp (药品编号, 售价) values ") + catalogue);
    f.db.exec(QStringLiteral("insert into lastlabel (药品编号, 售价) values ") + labels);
    f.db.exec(QStringLiteral("update sp set 药品编号 = 'YP9' where 编号 = 1"));
    QCOMPARE(f.db.scalar(QStringLiteral("select group_concat(药品编号 || ':' || 调价, '|') from (select * from lastlabel order by 药品编号)"))
                 .toString(),
             after);
}

void TestPrintList::aGoodsAddedAgainIsTheSameGoods_data()
{
    QTest::addColumn<QString>("change");     // of the catalogue, where YP1 was printed at 199
    QTest::addColumn<QString>("listed");     // 售价 of YP1's row in the print list afterwards
    QTest::addColumn<int>("repriced");       // goods 调价标签 finds
    QTest::addColumn<QString>("labelled");   // the price its next label prints
    QTest::newRow("deleted, added again") << "delete from sp where 药品编号 = 'YP1'; insert into sp (药品编号, 药品全名, 售价) values ('YP1', '新名', 188)"
                                          << "188" << 1 << "188";
    QTest::newRow("added again, then the old row deleted")
        << "insert into sp (药品编号, 药品全名, 售价) values ('YP1', '新名', 188); delete from sp where 编号 = 1" << "188" << 1 << "188";
    QTest::newRow("a second goods of the code") << "insert into sp (药品编号, 药品全名, 售价) values ('YP1', '新名', 188)" << "199" << 0 << "199";
    QTest::newRow("the second goods' row deleted")
        << "insert into sp (药品编号, 药品全名, 售价) values ('YP1', '新名', 188); delete from sp where 编号 = 3" << "199" << 0 << "199";
    // A row the list holds with values older than the catalogue's, as a list imported from a workbook has them.
    QTest::newRow("a row with older values") << "update sp set 售价 = 188, 药品全名 = '新名' where 药品编号 = 'YP1'; update bqdy set 售价 = 199, 药品全名 = '旧名'"
                                             << "199" << 1 << "188";
}

// A goods that leaves the catalogue and comes back under its code is the same goods: its
// row in the print list takes the values it came back with, and its last label still says
// which price the shelf shows. 调价标签 gives the rows it ticks the catalogue's values, so the
// label prints the new price, and once printed the goods is current.
void TestPrintList::aGoodsAddedAgainIsTheSameGoods()
{
    QFETCH(QString, change);
    QFETCH(QString, listed);
    QFETCH(int, repriced);
    QFETCH(QString, labelled);
    Fixture f;
    addGoods(f.db, QStringLiteral("('YP1', '旧名', NULL, NULL, NULL, '111', '盒', 199), ('YP2', '维C', NULL, NULL, NULL, '222', '瓶', 8)"));
    f.scan(QStringLiteral("111"));
    LabelPrices::remember(f.cnn->database(), {1});
    f.db.exec(QStringLiteral("update bqdy set 选择 = 0"));
    for (const QString &statement : change.split(QLatin1Char(';')))
        f.db.exec(statement);
    const QString columns = QStringLiteral("药品编号,售价,选择");
    QCOMPARE(f.rows(columns), QStringLiteral("YP1,%1,0").arg(listed));
    QCOMPARE(LabelPrices::repricedCount(f.cnn->database()), repriced);
    QCOMPARE(LabelPrices::addRepriced(f.cnn->database()), repriced);
    QCOMPARE(f.rows(QStringLiteral("药品编号,药品全名,售价")),
             QStringLiteral("YP1,%1,%2").arg(labelled == QLatin1String("199") ? "旧名" : "新名", labelled));
    LabelPrices::remember(f.cnn->database(), {1});   // printed
    QCOMPARE(f.db.scalar(QStringLiteral("select 售价 || '/' || 调价 from lastlabel")).toString(), labelled + ".0/0");
    QCOMPARE(LabelPrices::addRepriced(f.cnn->database()), 0);
}

void TestPrintList::nullFieldsKeepWhatTheDetailBoxesShowed()
{
    Fixture f;
    addGoods(f.db, QStringLiteral("('YP1', '维C', '国药', '100片', '白云山', '111', '瓶', 8), ('YP2', NULL, NULL, '10g', NULL, '222', NULL, NULL)"));
    f.scan(QStringLiteral("111"));
    f.scan(QStringLiteral("222"));
    QCOMPARE(QStringList(f.window.details, f.window.details + 5), (QStringList{"维C", "国药", "白云山", "10g", "8"}));
    f.scan(QStringLiteral("没有这个"));
    QCOMPARE(f.window.details[3], QStringLiteral("10g"));
}

// The detail boxes show the goods found last as the catalogue holds them now: a new price
// or name, also under a new code; goods deleted since leave the boxes as they were.
void TestPrintList::detailBoxesFollowTheCatalogue()
{
    Fixture f;
    addGoods(f.db, QStringLiteral("('YP1', '维C', '国药', '100片', '白云山', '111', '瓶', 8), ('YP2', '甘草片', NULL, NULL, NULL, '222', NULL, 5)"));
    f.list.refreshDetails();   // nothing shown yet: nothing to show
    QCOMPARE(QStringList(f.window.details, f.window.details + 5), QStringList(5));
    f.scan(QStringLiteral("111"));
    f.db.exec(QStringLiteral("update sp set 售价 = 8.5, 药品全名 = '维C(新)', 药品编号 = 'YP9' where 编号 = 1"));
    f.list.refreshDetails();
    QCOMPARE(QStringList(f.window.details, f.window.details + 5), (QStringList{"维C(新)", "国药", "白云山", "100片", "8.5"}));
    f.db.exec(QStringLiteral("delete from sp where 编号 = 1"));
    f.list.refreshDetails();
    QCOMPARE(f.window.details[4], QStringLiteral("8.5"));
}

void TestPrintList::textMatchingNothingIsRecordedEachTime()
{
    Fixture f;
    f.scan(QStringLiteral("6909999999999"));
    f.scan(QStringLiteral("6909999999999"));
    QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from wzdsp where 条码='6909999999999'")).toInt(), 2);
    QCOMPARE(f.rows(), QString());
    const QString failed = QStringLiteral("scan failed: 未找到商品“6909999999999”，已记入未找到的商品。");
    QCOMPARE(f.window.steps, (QStringList{"clear lcp", "focus lcp", failed, "clear lcp", "focus lcp", failed}));
}

// A lookup that fails with an error has already emptied the scan box: the next scan is
// not appended to the failed one.
void TestPrintList::aScanThatErrsLeavesTheBoxEmpty()
{
    Fixture f;
    f.db.exec(QStringLiteral("alter table sp rename column 条形码 to 条形码_away"));
    QVERIFY_THROWS_EXCEPTION(EngineError, f.scan(QStringLiteral("6901234567892")));
    f.db.exec(QStringLiteral("alter table sp rename column 条形码_away to 条形码"));
    QCOMPARE(f.window.lcp, QString());
    QCOMPARE(f.window.steps, (QStringList{"clear lcp", "focus lcp"}));
    QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from wzdsp")).toInt(), 0);
}

void TestPrintList::queryBoxAndPickList()
{
    Fixture f;
    addGoods(f.db, QStringLiteral("('YP1', '甘草片', NULL, NULL, NULL, '111', NULL, NULL), ('YP2', '甘草颗粒', NULL, NULL, NULL, '222', NULL, NULL)"));
    f.window.sm = QStringLiteral("无此药");
    f.list.addFromQueryBox();
    QCOMPARE(f.db.scalar(QStringLiteral("select 条码 from wzdsp")).toString(), QStringLiteral("无此药"));
    QCOMPARE(f.window.steps, (QStringList{"clear sm", "focus sm"}));

    f.window.steps.clear();
    f.list.addFromPickList(QStringLiteral("YP2"));
    QCOMPARE(f.rows(), QStringLiteral("YP2,1,1"));
    QCOMPARE(f.window.steps, (QStringList{"clear sm", "hide pick list"}));
    f.list.addFromPickList(QStringLiteral("YP")); // by code exactly, no wildcards
    f.list.addFromPickList(QVariant());          // an empty pick list
    QCOMPARE(f.rows(), QStringLiteral("YP2,1,1"));
    QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from wzdsp")).toInt(), 1); // picking records nothing
}

void TestPrintList::selectionAndDeletion()
{
    Fixture f;
    f.db.exec(QStringLiteral("insert into bqdy (选择, 药品编号, 份数) values (0, 'A', 1), (1, 'B', 2), (0, 'C', 3)"));
    f.list.reloadPrintList();
    f.list.selectAll();
    QCOMPARE(f.rows(), QStringLiteral("A,1,1|B,2,1|C,3,1"));
    QCOMPARE(f.bqqry.boolean(QStringLiteral("选择")), false); // no reload of its own
    f.list.clearSelection();
    QCOMPARE(f.rows(), QStringLiteral("A,1,0|B,2,0|C,3,0"));

    f.window.answers = {false, true};
    f.list.deleteCurrentRow();
    QCOMPARE(f.rows(), QStringLiteral("A,1,0|B,2,0|C,3,0"));
    f.list.deleteCurrentRow(); // the top row, the newest
    QCOMPARE(f.rows(), QStringLiteral("A,1,0|B,2,0"));
    QCOMPARE(f.bqqry.recordCount(), 2); // left the grid at once, without a reload
    QCOMPARE(f.window.steps, (QStringList(2, QStringLiteral("您是否确定要删除这笔记录吗?"))));

    f.db.exec(QStringLiteral("insert into wzdsp (条码) values ('x')"));
    f.window.answers = {false, true};
    f.list.deleteAllRows();
    QCOMPARE(f.bqqry.recordCount(), 2);
    f.list.deleteAllRows();
    QCOMPARE(f.rows(), QString());
    QCOMPARE(f.bqqry.recordCount(), 0);
    QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from wzdsp")).toInt(), 1);

    f.window.answers = {true};
    f.list.deleteCurrentRow(); // an empty list: nothing to delete, nothing changes
    QCOMPARE(f.rows(), QString());
}

void TestPrintList::failingStepEndsTheOperation()
{
    Fixture f;
    f.db.exec(QStringLiteral("drop table wzdsp"));
    f.window.sm = QStringLiteral("没有的");
    QVERIFY_THROWS_EXCEPTION(EngineError, f.list.addFromQueryBox());
    QCOMPARE(f.window.sm, QStringLiteral("没有的")); // the closing steps did not run
    QVERIFY(f.window.steps.isEmpty());
}

// A scan whose row the file refuses (another program holds the file, the disk is full)
// reports the engine's error and leaves nothing pending: the next scan stores its own row
// and only its own.
void TestPrintList::failedWriteLeavesTheListAsTheFileHoldsIt_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::newRow("locked by another program") << "lock" << SQLITE_BUSY << "其他程序";
    QTest::newRow("disk full") << "full" << SQLITE_FULL << "磁盘已满";
}

void TestPrintList::failedWriteLeavesTheListAsTheFileHoldsIt()
{
    QFETCH(QString, fault);
    QFETCH(int, code);
    QFETCH(QString, reason);
    Fixture f;
    // Names long enough to need pages of their own, so that a full file refuses them.
    const QString longName = QString(3000, QChar(0x836F));
    addGoods(f.db, QStringLiteral("('YP1', '%1', '', '', '', '6901234567892', '', 1), ('YP2', '%1', '', '', '', '6920000000017', '', 2)")
                       .arg(longName));
    std::unique_ptr<SqliteDatabase> other;
    if (fault == QLatin1String("lock")) {
        other = std::make_unique<SqliteDatabase>(f.db.path(), SqliteDatabase::Access::ReadWrite);
        other->exec(QStringLiteral("BEGIN EXCLUSIVE"));
    } else {
        const QVariant pages = f.db.scalar(QStringLiteral("PRAGMA page_count"));
        f.cnn->database().exec(QStringLiteral("PRAGMA max_page_count=%1").arg(pages.toLongLong()));
    }
    try {
        f.scan(QStringLiteral("6901234567892"));
        QFAIL("the refused row was reported as stored");
    } catch (const EngineError &e) {
        QCOMPARE(e.sqliteCode() & 0xff, code);   // the primary result code under the extended one
        QVERIFY2(e.text().contains(reason), qPrintable(e.text()));
    }
    QCOMPARE(f.bqqry.recordCount(), 0);   // the grid shows no row the file does not hold
    QCOMPARE(f.bqqry.state(), Query::State::Browse);

    if (other)
        other->exec(QStringLiteral("ROLLBACK"));
    else
        f.cnn->database().exec(QStringLiteral("PRAGMA max_page_count=1073741823"));
    f.scan(QStringLiteral("6920000000017"));
    QCOMPARE(f.rows(), QStringLiteral("YP2,1,1"));
    QCOMPARE(f.bqqry.recordCount(), 1);
}

void TestPrintList::searchesEqualThePlainStatements_data()
{
    QTest::addColumn<QString>("text");
    for (const char *text : {"1", "9", "YP", "yp000", "阿", "胶囊", "华北制药", "6912", "0.25g*24", "YP0000042",
                             "缓释片", "%片", "阿_西", "mg*1", "pharma", "PHARMA co", "无此药品名", "'", "\"", "%", "_",
                             "__", "6900000000000", "Sino-Kang Pharma", "yp0000042", "6900000000017"})
        QTest::newRow(text) << QString::fromUtf8(text);
}

void TestPrintList::searchesEqualThePlainStatements()
{
    QFETCH(QString, text);
    static TestDatabase db;
    static bool filled = false;
    if (!filled) {
        auto cnn = db.connect();
        CatalogueGenerator().fill(cnn->database(), 1, 3000);
        db.exec(QStringLiteral("insert into sp (药品编号, 药品全名) values (NULL, '阿莫西林'), ('yp0000042', NULL)"));
        filled = true;
    }
    auto cnn = db.connect();
    const QStringList expected = plainCodes(*cnn, text, true);

    // The pick list, read to its end, holds the plain statement's rows in its order.
    PickList pick(*cnn);
    pick.search(text);
    while (pick.canFetchMore({}))
        pick.fetchMore({});
    Query ids(*cnn);
    QStringList codes;
    for (int row = 0; row < pick.rowCount(); ++row)
        codes << pick.data(pick.index(row, 0), Qt::DisplayRole).toString();
    QStringList expectedCodes;
    for (const QString &id : expected) {
        ids.close();
        ids.setSql(QStringLiteral("select 药品编号 from sp where 编号=") + id);
        ids.open();
        expectedCodes << ids.text(QStringLiteral("药品编号"));
    }
    QCOMPARE(codes, expectedCodes);

    // The scan lookup finds a row exactly when the plain statement does, and one of its rows.
    const GoodsSearch search(text, printListSearchFields());
    Query first(*cnn);
    first.setSql(search.firstMatchSql());
    first.setParameter(QStringLiteral("p"), search.likePattern());
    if (search.canUseIndex())
        first.setParameter(QStringLiteral("m"), search.matchExpression());
    first.open();
    QCOMPARE(first.isEmpty(), expected.isEmpty());
    if (!first.isEmpty())
        QVERIFY(expected.contains(first.text(QStringLiteral("编号"))));

    Query exact(*cnn);
    exact.setSql(GoodsSearch::exactMatchSql());
    exact.setParameter(QStringLiteral("t"), text);
    exact.open();
    if (!exact.isEmpty())
        QVERIFY(expected.contains(exact.text(QStringLiteral("编号"))));
}

void TestPrintList::catalogueSearchEqualsItsPlainStatement_data()
{
    QTest::addColumn<QString>("text");
    for (const char *text : {"", "板", "YP", "yp00001", "胶囊", "缓释胶囊", "华北制药", "0.25g*24", "mg*1", "PHARMA co",
                             "盒", "%片", "阿_西", "'", "_", "无此药品名", "6900000000017", "YP0000042", "yp0000042"})
        QTest::newRow(text) << QString::fromUtf8(text);
}

// The catalogue window's statement, narrowed through the index or not, lists the rows of
// the plain statement in the same order.
void TestPrintList::catalogueSearchEqualsItsPlainStatement()
{
    QFETCH(QString, text);
    static TestDatabase db;
    static bool filled = false;
    if (!filled) {
        auto cnn = db.connect();
        CatalogueGenerator().fill(cnn->database(), 1, 20000);
        db.exec(QStringLiteral("insert into sp (药品编号, 药品全名, 单位) values (NULL, '阿莫西林', NULL), ('yp0000042', NULL, '盒')"));
        filled = true;
    }
    auto cnn = db.connect();
    auto rows = [&](const QStringList &lines, const QString &match) {
        Query query(*cnn);
        for (const QString &line : lines)
            query.addSql(line);
        for (const char *name : {"bm", "mc", "CJ", "GG", "dw"})
            query.setParameter(QString::fromLatin1(name), QLatin1Char('%') + text + QLatin1Char('%'));
        if (!match.isEmpty())
            query.setParameter(QStringLiteral("m"), match);
        query.open();
        QStringList ids;
        for (query.first(); !query.eof(); query.next())
            ids << query.text(QStringLiteral("编号"));
        return ids;
    };
    const QStringList plain = rows({QStringLiteral("select * from sp"),
                                    QStringLiteral("where 药品编号 like :bm or 药品全名 like :mc or 生产厂家 like :cj or 规格 like :gg or 单位 like :dw "),
                                    QStringLiteral("ORDER BY 编号")},
                                   QString());
    QString match;
    const QStringList lines = catalogueSearchSql(cnn->database(), text, &match);
    QCOMPARE(rows(lines, match), plain);
    static int narrowed = 0;
    narrowed += !match.isEmpty();
    if (text == QStringLiteral("yp0000042"))
        QVERIFY(narrowed >= 5);   // the index took part in a good share of the cases
}

void TestPrintList::searchesWhereMatchesBeginLate_data()
{
    QTest::addColumn<QString>("text");
    // Few rows late in both orders, many rows late in both orders (and some without a
    // code, which come first), texts too short for the trigram index, wildcards, and
    // texts most rows hold.
    for (const char *text : {"YP00299", "YP0029", "迟到药", "迟到药品", "迟到", "迟%药", "迟到_品", "到药品9", "ZZ0",
                             "ZZ00123", "9999", "YP", "胶囊", "无此药品名"})
        QTest::newRow(text) << QString::fromUtf8(text);
}

// Both searches on a catalogue whose matches begin late in the code order and in rowid
// order: the pick list, left to count by itself, comes to hold the plain
// statement's rows in its order, and so does the catalogue window's statement. Then
// codes change and the pick list follows them.
void TestPrintList::searchesWhereMatchesBeginLate()
{
    QFETCH(QString, text);
    TestDatabase &db = lateCatalogue();
    auto cnn = db.connect();

    PickList pick(*cnn);
    pick.search(text);
    const QStringList expected = codesOf(*cnn, plainCodes(*cnn, text, true));
    QTRY_COMPARE_WITH_TIMEOUT(pick.rowCount(), expected.size(), 20000);
    QVERIFY(!pick.canFetchMore({}));
    QCOMPARE(pickListCodes(pick), expected);

    QString match;
    Query catalogue(*cnn);
    for (const QString &line : catalogueSearchSql(cnn->database(), text, &match))
        catalogue.addSql(line);
    for (const char *name : {"bm", "mc", "CJ", "GG", "dw"})
        catalogue.setParameter(QString::fromLatin1(name), QLatin1Char('%') + text + QLatin1Char('%'));
    if (!match.isEmpty())
        catalogue.setParameter(QStringLiteral("m"), match);
    catalogue.open();
    QStringList ids;
    for (catalogue.first(); !catalogue.eof(); catalogue.next())
        ids << catalogue.text(QStringLiteral("编号"));
    Query plain(*cnn);
    plain.addSql(QStringLiteral("select * from sp"));
    plain.addSql(QStringLiteral("where 药品编号 like :bm or 药品全名 like :mc or 生产厂家 like :cj or 规格 like :gg or 单位 like :dw "));
    plain.addSql(QStringLiteral("ORDER BY 编号"));
    for (const char *name : {"bm", "mc", "CJ", "GG", "dw"})
        plain.setParameter(QString::fromLatin1(name), QLatin1Char('%') + text + QLatin1Char('%'));
    plain.open();
    QStringList plainIds;
    for (plain.first(); !plain.eof(); plain.next())
        plainIds << plain.text(QStringLiteral("编号"));
    QCOMPARE(ids, plainIds);

    // A late row moved to the front of the code order, and one given the text: the list
    // read before the change knows nothing of them, the next search does.
    auto writer = db.connect();
    Query change(*writer);
    change.setSql(QStringLiteral("update sp set 药品编号 = 'A' || 药品编号 where 编号 = (select max(编号) from sp)"));
    change.execSql();
    change.setSql(QStringLiteral("update sp set 规格 = :t where 编号 = 7"));
    change.setParameter(QStringLiteral("t"), text);
    change.execSql();
    pick.search(text);
    const QStringList changed = codesOf(*cnn, plainCodes(*cnn, text, true));
    QTRY_COMPARE_WITH_TIMEOUT(pick.rowCount(), changed.size(), 20000);
    QCOMPARE(pickListCodes(pick), changed);
    change.setSql(QStringLiteral("update sp set 药品编号 = substr(药品编号, 2) where 编号 = (select max(编号) from sp)"));
    change.execSql();
    change.setSql(QStringLiteral("update sp set 规格 = '10g' where 编号 = 7"));
    change.execSql();
}

void TestPrintList::firstPageOfEveryAccess_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("orderRead");
    QTest::addColumn<PickList::FirstPageAccess>("way");
    using Way = PickList::FirstPageAccess;
    // Too short for the index; few rows, before and after the code order is read, and
    // late ones that most rows of their rarest trigram hold (到药品24); many rows from
    // the start of the code order on (YP0, P00); many rows, most of them late (10片,
    // which the early rows hold more sparsely, so that they look few); many rows, all
    // late in both orders (ZZ0), or late but for one row without a code, the first of
    // the code order (迟到药); late rows behind many early ones that hold the rarest
    // trigram but not the text (迟到药品1 behind 早到药品1N).
    QTest::newRow("迟到") << QStringLiteral("迟到") << true << Way::IndexScan;
    QTest::newRow("YP00299 at once") << QStringLiteral("YP00299") << false << Way::CandidatesSortedByRows;
    QTest::newRow("YP00299") << QStringLiteral("YP00299") << true << Way::PhraseCandidatesInCodeOrder;
    QTest::newRow("到药品24") << QStringLiteral("到药品24") << true << Way::CandidatesInCodeOrder;
    QTest::newRow("YP0") << QStringLiteral("YP0") << true << Way::IndexScanOfFirstRows;
    QTest::newRow("P00") << QStringLiteral("P00") << true << Way::IndexScanOfFirstRows;
    QTest::newRow("10片") << QStringLiteral("10片") << true << Way::CandidatesInCodeOrder;
    QTest::newRow("ZZ0") << QStringLiteral("ZZ0") << true << Way::CandidatesInCodeOrder;
    QTest::newRow("迟到药") << QStringLiteral("迟到药") << true << Way::CandidatesInCodeOrder;
    QTest::newRow("迟到药品1") << QStringLiteral("迟到药品1") << true << Way::PhraseCandidatesInCodeOrder;
}

// The first page of the pick list, as the search finds it before the rest is counted,
// by the access path expected for where the matches lie: it is the first rows of the
// plain statement's result in their order, and the whole list follows.
void TestPrintList::firstPageOfEveryAccess()
{
    QFETCH(QString, text);
    QFETCH(bool, orderRead);
    QFETCH(PickList::FirstPageAccess, way);
    auto cnn = lateCatalogue().connect();
    PickList pick(*cnn);
    if (orderRead) {   // the list reads the code order by the time it has counted
        pick.search(QStringLiteral("YP"));
        QTRY_VERIFY_WITH_TIMEOUT(pick.isCounted(), 20000);
    }
    pick.search(text);
    QCOMPARE(pick.firstPageAccess(), way);
    const QStringList expected = codesOf(*cnn, plainCodes(*cnn, text, true));
    const int screen = 30;
    QVERIFY(pick.rowCount() >= qMin(screen, int(expected.size())));
    QCOMPARE(pickListCodes(pick), expected.mid(0, pick.rowCount()));
    pick.finishCounting();
    QCOMPARE(pickListCodes(pick), expected);
}

// Every trigram of the text is in half the rows or more, the text itself in few of them,
// and those lie early in the code order as in rowid order: an index scan of the first rows
// of the code order finds the first page, where reading the phrase's rows would go
// through the long lists of all its trigrams.
void TestPrintList::firstPageOfATextFewRowsOfItsTrigramsHold()
{
    TestDatabase db;
    db.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 60000)"
                           " insert into sp (药品编号, 规格) select printf('C%06d', i), case when i % 2 = 1 then 'YBCDE'"
                           " when i * 7919 % 100 < 3 then 'ABCDE' else 'ABCDX' end from n"));
    auto cnn = db.connect();
    PickList pick(*cnn);
    pick.search(QStringLiteral("YBC"));   // the code order is read by the time it has counted
    QTRY_VERIFY_WITH_TIMEOUT(pick.isCounted(), 20000);
    pick.search(QStringLiteral("ABCDE"));
    QCOMPARE(pick.firstPageAccess(), PickList::FirstPageAccess::IndexScanOfFirstRows);
    const QStringList expected = codesOf(*cnn, plainCodes(*cnn, QStringLiteral("ABCDE"), true));
    QCOMPARE(pickListCodes(pick), expected.mid(0, pick.rowCount()));
    pick.finishCounting();
    QCOMPARE(pickListCodes(pick), expected);
}

QTEST_GUILESS_MAIN(TestPrintList)
#include "test_printlist.moc"
