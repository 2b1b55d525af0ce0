#include "servergoodssearch.h"

#include "tablenames.h"

#include <algorithm>

namespace {

// The search key of the print list's search fields holds that of `parameter`: the test
// the schema's index on the key serves, which must name the fields as the index does.
QString searchKeyHolds(const QString &parameter)
{
    const QString table = Db::Catalogue::table.toString();
    QStringList fields;
    for (const QString &field : printListSearchFields())
        fields << QStringLiteral("%1.%2::text").arg(table, field);
    return QStringLiteral("sp_text_key(%1) ~~ ('%' || sp_text_key(%2) || '%')").arg(fields.join(QStringLiteral(", ")), parameter);
}

// Whether a run needs the search key: the fields' trigram indexes know only Latin letters and digits.
bool beyondAscii(const QString &run)
{
    return std::any_of(run.cbegin(), run.cend(), [](QChar c) { return c.unicode() > 0x7f; });
}

} // namespace

ServerGoodsSearch::ServerGoodsSearch(const QString &text, const QStringList &fields) : m_fields(fields), m_search(text, fields)
{
}

// The fields' tests as the server makes them quickest. Without a Latin letter in the text,
// telling letter case apart or not finds the same rows, and the server tests a row for
// LIKE at a fraction of the cost of ILIKE, which lowers both texts first (like_escape
// with no escape character, as the program's LIKE has none).
QString ServerGoodsSearch::matchCondition() const
{
    const QString text = m_search.likePattern();
    const bool letters = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    });
    if (letters)
        return m_search.likeCondition();
    QStringList tests;
    for (const QString &field : m_fields)
        tests << QStringLiteral("(%1.%2::text ~~ like_escape(:p, ''))").arg(Db::Catalogue::table, field);
    return tests.join(QStringLiteral(" or "));
}

QString ServerGoodsSearch::firstMatchesSql() const
{
    return headFirstSql(QStringLiteral("*"), QStringLiteral("*"), Db::Catalogue::number.toString());
}

QString ServerGoodsSearch::firstScreenSql() const
{
    const QString order = QStringLiteral("%1, %2").arg(Db::Goods::code, Db::Catalogue::number);
    return headFirstSql(Db::Catalogue::number.toString(), order, order);
}

// The narrowed rows are fenced off (OFFSET 0): walking the code order instead would test
// every row of the catalogue one by one.
QString ServerGoodsSearch::allMatchesSql() const
{
    const QString table = Db::Catalogue::table.toString();
    const QString keys = QStringLiteral("string_agg(CAST(%1 AS text), ',' ORDER BY %2, %1)").arg(Db::Catalogue::number, Db::Goods::code);
    const QString narrowed = narrowedMatches();
    if (narrowed.isEmpty())
        return QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(keys, table, matchCondition());
    return QStringLiteral("SELECT %1 FROM (%2 OFFSET 0) %3").arg(keys, narrowed, table);
}

// A run with other than ASCII characters: only the search key of the catalogue's schema narrows it.
bool ServerGoodsSearch::narrowsByKey() const
{
    return beyondAscii(m_search.plainRun());
}

int ServerGoodsSearch::walkedRowsForFirstScreen() const
{
    return narrowsByKey() ? 32768 : 8192;
}

// The matching rows through an index, or empty when no index can narrow them. A run with
// other than ASCII characters goes through the search key of the catalogue's schema (the
// trigram indexes of the fields know only Latin letters and digits); a Latin one of three
// characters or more through those indexes, which test a row more cheaply.
QString ServerGoodsSearch::narrowedMatches() const
{
    const QString table = Db::Catalogue::table.toString();
    if (narrowsByKey())
        return QStringLiteral("SELECT * FROM %1 WHERE %2 AND (%3)").arg(table, searchKeyHolds(QStringLiteral(":r")), matchCondition());
    if (m_search.canUseIndex())
        return QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, matchCondition());
    return {};
}

// The head of the order is a materialised part of its own, so that its matches are
// counted before the second way is chosen; that way runs behind a condition the server
// tests once, before reading a row of it. The narrowed matches are fenced off (OFFSET 0)
// so that the planner does not turn them back into a walk of the order.
QString ServerGoodsSearch::headFirstSql(const QString &output, const QString &columns, const QString &order) const
{
    const QString table = Db::Catalogue::table.toString();
    const QString matches = matchCondition();
    const QString narrowed = narrowedMatches();
    const QString rest =
        narrowed.isEmpty()
            ? QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT :n").arg(columns, table, matches, order)
            : QStringLiteral("SELECT %1 FROM (%2 OFFSET 0) %3 ORDER BY %4 LIMIT :n").arg(columns, narrowed, table, order);
    return QStringLiteral("WITH head AS MATERIALIZED (SELECT %1 FROM (SELECT * FROM %2 ORDER BY %4 LIMIT :walk) %2 WHERE %3 "
                          "ORDER BY %4 LIMIT :n)\n"
                          "SELECT %6 FROM (SELECT * FROM head WHERE (SELECT count(*) FROM head) = :n\n"
                          "UNION ALL\n"
                          "SELECT * FROM (%5) found WHERE (SELECT count(*) FROM head) < :n) first\n"
                          "ORDER BY %4")
        .arg(columns, table, matches, order, rest, output);
}

QStringList serverCatalogueSearchSql(const QString &text, QString *matchExpression)
{
    using namespace Db::Goods;
    const QString run = GoodsSearch(text, {}).plainRun();
    const std::pair<QStringView, const char *> tests[] = {{code, "bm"}, {name, "mc"}, {maker, "cj"}, {spec, "gg"}, {unit, "dw"}};
    const QString table = Db::Catalogue::table.toString();
    const QString number = Db::Catalogue::number.toString();
    QStringList likes;
    if (!beyondAscii(run)) {
        matchExpression->clear();
        for (const auto &[field, parameter] : tests)
            likes << QStringLiteral("%1 like :%2").arg(field, QLatin1String(parameter));
        return {QStringLiteral("select * from %1").arg(table), QStringLiteral("where ") + likes.join(QStringLiteral(" or ")) + QLatin1Char(' '),
                QStringLiteral("ORDER BY %1").arg(number)};
    }
    // The rows come through the search key alone. The fields' own trigram indexes know no
    // Chinese, and the server would read every row of them: their tests are made on
    // expressions no index is made on (ILIKE with no escape character, as `like`). The
    // unit is not in the key: its rows join the others.
    *matchExpression = run;
    for (const auto &[field, parameter] : tests)
        likes << QStringLiteral("(%1.%2::text || '') ~~* like_escape(:%3, '')").arg(table, field, QLatin1String(parameter));
    const QString unitLike = likes.takeLast();
    return {QStringLiteral("select * from %1").arg(table),
            QStringLiteral("where %1 in (select %1 from %2 where %3 and (%4) union all select %1 from %2 where %5)")
                .arg(number, table, searchKeyHolds(QStringLiteral(":m")), likes.join(QStringLiteral(" or ")), unitLike),
            QStringLiteral("ORDER BY %1").arg(number)};
}
