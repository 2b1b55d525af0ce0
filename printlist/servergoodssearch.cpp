#include "servergoodssearch.h"

#include "connection.h"
#include "queryengine.h"
#include "statement.h"
#include "tablenames.h"

#include <algorithm>

namespace {

// The character pairs of the fields the searches look in hold those of the run bound to
// `parameter`: the test the schema's index of the pairs serves, which must name the fields
// as the index does.
QString pairsHold(const QString &parameter)
{
    const QString table = Db::Catalogue::table.toString();
    const QStringList searched = printListSearchFields() << Db::Goods::unit.toString();
    QStringList fields;
    for (const QString &field : searched)
        fields << QStringLiteral("%1.%2::text").arg(table, field);
    return QStringLiteral("sp_row_pairs(%1) @@ sp_run_pairs(%2)").arg(fields.join(QStringLiteral(", ")), parameter);
}

// Whether a run needs the character pairs: the fields' trigram indexes know only Latin letters and digits.
bool beyondAscii(const QString &run)
{
    return std::any_of(run.cbegin(), run.cend(), [](QChar c) { return c.unicode() > 0x7f; });
}

// Whether telling letter case apart changes what `text` matches: the catalogue's database
// folds Latin letters alone. Without one, LIKE finds the rows ILIKE finds, and the server
// tests a row for LIKE at a fraction of the cost of ILIKE, which lowers both texts first.
bool holdsLatinLetter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    });
}

// A field's LIKE test without regard to Latin letter case where the server reads row by
// row: the catalogue's database folds Latin letters alone, as lower() does here, so it finds
// the rows ILIKE finds, at half the cost (ILIKE lowers the pattern again at every row).
// Written on a lowered field, it is also one that no index of the field can serve.
QString caselessRowTest(QStringView field, const QString &parameter)
{
    return QStringLiteral("(lower(%1.%2::text) ~~ lower(like_escape(%3, '')))").arg(Db::Catalogue::table, field, parameter);
}

// Whether the search's text is one that codes may begin with, which the code index finds:
// Latin text without a wildcard, of which the server's index of what follows a code's
// first character finds the rest. Its last character is a letter or a digit, so the first
// text after those beginning with it is that character's successor.
bool codesMayBeginWith(const GoodsSearch &search)
{
    const QString text = search.plainRun();
    return search.canUseIndex() && !beyondAscii(text) && search.likePattern() == QLatin1Char('%') + text + QLatin1Char('%')
           && text.back().isLetterOrNumber();
}

// The rows whose code begins with the text bound to `parameter`, along the code index: the
// codes between the text and the text with its last character's successor, compared as
// the catalogue compares codes (Latin letters without case).
QString codeStartRange(const QString &parameter)
{
    return QStringLiteral("%1 >= CAST(%2 AS citext) AND %1 < CAST(left(lower(%2), -1) || chr(ascii(right(lower(%2), 1)) + 1) AS citext)")
        .arg(Db::Goods::code, parameter);
}

// A code holding the pattern bound to `parameter` after its first character.
QString codeRestHolds(const QString &parameter, bool caseless)
{
    return QStringLiteral("(substr(%1.%2::text, 2) %3 like_escape(%4, ''))")
        .arg(Db::Catalogue::table, Db::Goods::code, caseless ? QStringLiteral("~~*") : QStringLiteral("~~"), parameter);
}

} // namespace

ServerGoodsSearch::ServerGoodsSearch(const QString &text, const QStringList &fields) : m_fields(fields), m_search(text, fields)
{
}

// A field's test as its trigram index serves it (like_escape with no escape character, as
// the program's LIKE has none), and those of every field.
QString ServerGoodsSearch::indexedTest(const QString &field) const
{
    if (holdsLatinLetter(m_search.likePattern()))
        return QStringLiteral("(%1.%2 like :p)").arg(Db::Catalogue::table, field);
    return QStringLiteral("(%1.%2::text ~~ like_escape(:p, ''))").arg(Db::Catalogue::table, field);
}

QString ServerGoodsSearch::indexedCondition() const
{
    QStringList tests;
    for (const QString &field : m_fields)
        tests << indexedTest(field);
    return tests.join(QStringLiteral(" or "));
}

QString ServerGoodsSearch::rowCondition() const
{
    if (!holdsLatinLetter(m_search.likePattern()))
        return indexedCondition();   // LIKE itself, with no case to fold
    QStringList tests;
    for (const QString &field : m_fields)
        tests << caselessRowTest(field, QStringLiteral(":p"));
    return tests.join(QStringLiteral(" or "));
}

QString ServerGoodsSearch::firstMatchesSql() const
{
    const QString order = Db::Catalogue::number.toString();
    return headFirstSql(QStringLiteral("*"), QStringLiteral("*"), order, gatheredFirst(QStringLiteral("*"), order, order));
}

// A text that codes begin with, such as a code's first letters, may have many matches that
// come late in code order ("YP04" in codes YP0000001 to YP1000000): gathering and sorting
// them all takes the server long. Those whose code begins with the text come in order
// from the code index instead, and only the others are gathered.
QString ServerGoodsSearch::firstScreenSql() const
{
    const QString table = Db::Catalogue::table.toString();
    const QString order = QStringLiteral("%1, %2").arg(Db::Goods::code, Db::Catalogue::number);
    const QString rest =
        codesMayBeginWith(m_search)
            ? QStringLiteral("(SELECT %1 FROM %2 WHERE %3 ORDER BY %1 LIMIT :n)\nUNION\n"
                             "(SELECT %1 FROM (SELECT * FROM %2 WHERE %4 OFFSET 0) %2 ORDER BY %5 LIMIT :n)\nORDER BY %1 LIMIT :n")
                  .arg(order, table, codeStartRange(QStringLiteral(":r")), matchesBeyondCodeStart(), gatheredCodeOrder())
            : gatheredFirst(order, order, gatheredCodeOrder());
    return headFirstSql(Db::Catalogue::number.toString(), order, order, rest);
}

// The other matches of a text codes may begin with: those found after a code's first
// character or in another field.
QString ServerGoodsSearch::matchesBeyondCodeStart() const
{
    QStringList tests{codeRestHolds(QStringLiteral(":p"), holdsLatinLetter(m_search.likePattern()))};
    for (const QString &field : m_fields)
        if (field != Db::Goods::code)
            tests << indexedTest(field);
    return tests.join(QStringLiteral(" or "));
}

// The code order of the catalogue's index, in which the server sorts gathered rows
// quickest: a code compares without regard to case by lowering both codes at every
// comparison, where this lowers each code once.
QString ServerGoodsSearch::gatheredCodeOrder()
{
    return QStringLiteral("lower(CAST(%1 AS text)), %2").arg(Db::Goods::code, Db::Catalogue::number);
}

// The narrowed rows are fenced off (OFFSET 0): walking the code order instead would test
// every row of the catalogue one by one.
QString ServerGoodsSearch::allMatchesSql() const
{
    const QString table = Db::Catalogue::table.toString();
    const QString keys = QStringLiteral("string_agg(CAST(%1 AS text), ',' ORDER BY %2)").arg(Db::Catalogue::number, gatheredCodeOrder());
    const QString narrowed = narrowedMatches();
    if (narrowed.isEmpty())
        return QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(keys, table, rowCondition());
    return QStringLiteral("SELECT %1 FROM (%2 OFFSET 0) %3").arg(keys, narrowed, table);
}

// A run with other than ASCII characters: only the character pairs of the catalogue's schema narrow it.
bool ServerGoodsSearch::narrowsByPairs() const
{
    return beyondAscii(m_search.plainRun());
}

int ServerGoodsSearch::walkedRowsForFirstScreen() const
{
    return narrowsByPairs() ? 16384 : 8192;
}

// The matching rows through an index, or empty when no index can narrow them. A run with
// other than ASCII characters goes through the character pairs of the catalogue's schema (the
// trigram indexes of the fields know only Latin letters and digits); a Latin one of three
// characters or more through those indexes, which test a row more cheaply.
QString ServerGoodsSearch::narrowedMatches() const
{
    const QString table = Db::Catalogue::table.toString();
    if (narrowsByPairs())
        return QStringLiteral("SELECT * FROM %1 WHERE %2 AND (%3)").arg(table, pairsHold(QStringLiteral(":r")), rowCondition());
    if (m_search.canUseIndex())
        return QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, indexedCondition());
    return {};
}

// The head of the order is a materialised part of its own, so that its matches are
// counted before the second way is chosen; that way runs behind a condition the server
// tests once, before reading a row of it. The narrowed matches are fenced off (OFFSET 0)
// so that the planner does not turn them back into a walk of the order.
QString ServerGoodsSearch::headFirstSql(const QString &output, const QString &columns, const QString &order,
                                        const QString &rest) const
{
    return QStringLiteral("WITH head AS MATERIALIZED (SELECT %1 FROM (SELECT * FROM %2 ORDER BY %4 LIMIT :walk) %2 WHERE %3 "
                          "ORDER BY %4 LIMIT :n)\n"
                          "SELECT %6 FROM (SELECT * FROM head WHERE (SELECT count(*) FROM head) = :n\n"
                          "UNION ALL\n"
                          "SELECT * FROM (%5) found WHERE (SELECT count(*) FROM head) < :n) first\n"
                          "ORDER BY %4")
        .arg(columns, Db::Catalogue::table, rowCondition(), order, rest, output);
}

// The first :n matches with `columns` in `order`, gathered through an index where the text
// allows it and sorted by `gatheredOrder`, the same order; else walked along the order.
QString ServerGoodsSearch::gatheredFirst(const QString &columns, const QString &order, const QString &gatheredOrder) const
{
    const QString table = Db::Catalogue::table.toString();
    const QString narrowed = narrowedMatches();
    if (narrowed.isEmpty())
        return QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT :n").arg(columns, table, rowCondition(), order);
    return QStringLiteral("SELECT %1 FROM (%2 OFFSET 0) %3 ORDER BY %4 LIMIT :n").arg(columns, narrowed, table, gatheredOrder);
}

namespace {

// Whether the first rows of the catalogue's order hold matches densely: the fields, joined
// by a character no one types, are lowered and tested at once, which costs the server
// less than testing each. A match it finds across two fields only makes the window walk.
bool headHoldsMatches(Connection &cnn, const QStringList &fields, const QString &pattern)
{
    QStringList texts;
    for (const QString &field : fields)
        texts << QStringLiteral("%1.%2::text").arg(Db::Catalogue::table, field);
    const QString sql = QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM (SELECT * FROM %1 ORDER BY %2 LIMIT %3) %1 "
                                       "WHERE lower(concat_ws(chr(1), %4)) ~~ lower(like_escape(:p, '')) LIMIT %5) head")
                            .arg(Db::Catalogue::table, Db::Catalogue::number)
                            .arg(catalogueHeadRows)
                            .arg(texts.join(QStringLiteral(", ")))
                            .arg(catalogueHeadMatches);
    const std::unique_ptr<Statement> probe = queryEngineFor(cnn, sql)->prepare(sql);
    probe->bind(1, pattern);
    return probe->step() && probe->column(0).toInt() == catalogueHeadMatches;
}

} // namespace

QStringList serverCatalogueSearchSql(Connection &cnn, const QString &text, QString *matchExpression, Planning *planning)
{
    using namespace Db::Goods;
    const GoodsSearch search(text, {});
    const QString run = search.plainRun();
    const std::pair<QStringView, const char *> fields[] = {{code, "bm"}, {name, "mc"}, {maker, "cj"}, {spec, "gg"}, {unit, "dw"}};
    const QString table = Db::Catalogue::table.toString();
    const QString number = Db::Catalogue::number.toString();
    const QString select = QStringLiteral("select * from %1").arg(table);
    const QString order = QStringLiteral("ORDER BY %1").arg(number);
    // Each field's test on its text, where no index serves it and the server tests it row by
    // row: LIKE where it finds the rows of `like` (on a field the index cannot see through).
    const bool caseless = holdsLatinLetter(text);
    QStringList tests, searched;
    for (const auto &[field, parameter] : fields) {
        const QString bound = QLatin1Char(':') + QLatin1String(parameter);
        tests << (caseless ? caselessRowTest(field, bound)
                           : QStringLiteral("(%1.%2::text || '') ~~ like_escape(%3, '')").arg(table, field, bound));
        searched << field.toString();
    }
    const QString walked = tests.join(QStringLiteral(" or "));
    matchExpression->clear();
    const bool indexNarrows = beyondAscii(run) || search.canUseIndex();
    if (!indexNarrows || headHoldsMatches(cnn, searched, QLatin1Char('%') + text + QLatin1Char('%'))) {
        *planning = Planning::FirstRows;
        return {select, QStringLiteral("where ") + walked + QLatin1Char(' '), order};
    }
    *planning = Planning::AllRows;
    if (codesMayBeginWith(search)) {
        // As in the pick list, the rows whose code begins with the text come from the code
        // index, of which their numbers alone are read, and the others are gathered; the
        // rows are then read in order along the numbers, as the window reads on.
        *matchExpression = text;
        QStringList beyond{codeRestHolds(QStringLiteral(":bm"), caseless)};
        for (const auto &[field, parameter] : fields)
            if (field != code)
                beyond << QStringLiteral("%1 like :%2").arg(field, QLatin1String(parameter));
        return {select,
                QStringLiteral("where %1 = ANY (ARRAY(SELECT %1 FROM %2 WHERE %3 UNION ALL SELECT %1 FROM %2 WHERE %4)) ")
                    .arg(number, table, codeStartRange(QStringLiteral(":m")), beyond.join(QStringLiteral(" or "))),
                order};
    }
    if (!beyondAscii(run)) {   // the fields' trigram indexes serve the plain lines
        QStringList likes;
        for (const auto &[field, parameter] : fields)
            likes << QStringLiteral("%1 like :%2").arg(field, QLatin1String(parameter));
        return {select, QStringLiteral("where ") + likes.join(QStringLiteral(" or ")) + QLatin1Char(' '), order};
    }
    // The rows come through the character pairs alone: the fields' own trigram indexes know no Chinese.
    *matchExpression = run;
    return {select, QStringLiteral("where %1 and (%2) ").arg(pairsHold(QStringLiteral(":m")), walked), order};
}
