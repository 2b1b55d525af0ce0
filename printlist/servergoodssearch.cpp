#include "servergoodssearch.h"

#include "tablenames.h"

#include <algorithm>

ServerGoodsSearch::ServerGoodsSearch(const QString &text, const QStringList &fields) : m_search(text, fields)
{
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

// A run with other than ASCII characters: the fields' trigram indexes know only Latin
// letters and digits, so only the search key of the catalogue's schema narrows it.
bool ServerGoodsSearch::narrowsByKey() const
{
    const QString run = m_search.plainRun();
    return std::any_of(run.cbegin(), run.cend(), [](QChar c) { return c.unicode() > 0x7f; });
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
    if (narrowsByKey()) {
        // The key over the print list's search fields, in their order: the expression the
        // schema's index is made on, or the index is not used.
        QStringList fields;
        for (const QString &field : printListSearchFields())
            fields << QStringLiteral("%1.%2::text").arg(table, field);
        return QStringLiteral("SELECT * FROM %1 WHERE sp_search_key(%2) ~~ ('%' || sp_search_key(:r) || '%') AND (%3)")
            .arg(table, fields.join(QStringLiteral(", ")), m_search.likeCondition());
    }
    if (m_search.canUseIndex())
        return QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, m_search.likeCondition());
    return {};
}

// The head of the order is a materialised part of its own, so that its matches are
// counted before the second way is chosen; that way runs behind a condition the server
// tests once, before reading a row of it. The narrowed matches are fenced off (OFFSET 0)
// so that the planner does not turn them back into a walk of the order.
QString ServerGoodsSearch::headFirstSql(const QString &output, const QString &columns, const QString &order) const
{
    const QString table = Db::Catalogue::table.toString();
    const QString matches = m_search.likeCondition();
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
