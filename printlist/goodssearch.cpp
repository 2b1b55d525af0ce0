#include "goodssearch.h"

#include "sqlite.h"

#include <QRegularExpression>
#include <limits>

namespace {

// The longest stretch of the text without a wildcard: every matching row contains it.
QString longestPlainRun(const QString &text)
{
    static const QRegularExpression wildcards(QStringLiteral("[%_]"));
    QString longest;
    for (const QString &run : text.split(wildcards))
        if (run.size() > longest.size())
            longest = run;
    return longest;
}

QString quotedPhrase(const QString &text)
{
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

} // namespace

QStringList printListSearchFields()
{
    return {QStringLiteral("药品编号"), QStringLiteral("条形码"), QStringLiteral("药品全名"),
            QStringLiteral("生产厂家"), QStringLiteral("规格")};
}

GoodsSearch::GoodsSearch(QString text, QStringList fields)
    : m_text(std::move(text)), m_fields(std::move(fields)), m_run(longestPlainRun(m_text))
{
    if (m_run.toUcs4().size() >= 3)
        m_match = columnFilter() + quotedPhrase(m_run);
}

QString GoodsSearch::columnFilter() const
{
    return QStringLiteral("{%1} : ").arg(m_fields.join(QLatin1Char(' ')));
}

void GoodsSearch::useRarestTrigram(SqliteDatabase &db)
{
    const QList<uint> characters = m_run.toUcs4();
    if (characters.size() < 3)
        return;
    const auto piece = [&](int at, int length) {
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData() + at), length);
    };
    // The rows holding a trigram, counted up to a cap: beyond it a trigram is common.
    const int cap = 5000;
    SqliteStatement count(db, QStringLiteral("SELECT count(*) FROM (SELECT rowid FROM sp_search WHERE sp_search MATCH ? LIMIT ?)"));
    count.bind(2, cap);
    int rarest = 0;
    int fewest = std::numeric_limits<int>::max();
    for (int at = 0; at + 3 <= characters.size(); ++at) {
        count.bind(1, columnFilter() + quotedPhrase(piece(at, 3)));
        count.step();
        const int rows = count.column(0).toInt();
        count.reset();
        if (rows < fewest) {
            fewest = rows;
            rarest = at;
        }
    }
    // Where every trigram is common, only the whole run narrows the rows enough.
    if (fewest >= cap)
        return;
    // Five characters around it: the trigrams beside it narrow the rows further, and
    // each costs the index no more than the rows of the rarest.
    const int length = qMin(int(characters.size()), 5);
    const int from = qBound(0, rarest - 1, int(characters.size()) - length);
    m_match = columnFilter() + quotedPhrase(piece(from, length));
}

QString GoodsSearch::likePattern() const
{
    return QLatin1Char('%') + m_text + QLatin1Char('%');
}

QString GoodsSearch::likeCondition() const
{
    QStringList tests;
    for (const QString &field : m_fields)
        tests << QStringLiteral("(sp.%1 like :p)").arg(field);
    return tests.join(QStringLiteral(" or "));
}

QString GoodsSearch::exactMatchSql()
{
    return QStringLiteral("SELECT * FROM sp WHERE 条形码 = :t OR 药品编号 = :t LIMIT 1");
}

QString GoodsSearch::firstMatchSql() const
{
    if (canUseIndex())
        return QStringLiteral("SELECT sp.* FROM sp_search JOIN sp ON sp.编号 = sp_search.rowid"
                              " WHERE sp_search MATCH :m AND (%1) LIMIT 1")
            .arg(likeCondition());
    return QStringLiteral("SELECT * FROM sp WHERE %1 LIMIT 1").arg(likeCondition());
}

QString GoodsSearch::orderedWalkSql() const
{
    // Walking the code index gives the rows in order as they are found: the first screen
    // is there as soon as enough rows have matched.
    return QStringLiteral("SELECT 编号 FROM sp INDEXED BY sp_药品编号 WHERE %1 ORDER BY sp.药品编号, sp.编号").arg(likeCondition());
}

QString GoodsSearch::nullCodeWalkSql() const
{
    return QStringLiteral("SELECT 编号 FROM sp INDEXED BY sp_药品编号 WHERE 药品编号 IS NULL AND (%1) ORDER BY sp.编号").arg(likeCondition());
}

QString GoodsSearch::boundedWalkSql() const
{
    return QStringLiteral("SELECT 编号 FROM sp INDEXED BY sp_药品编号 WHERE 药品编号 <= :bound AND (%1) ORDER BY sp.药品编号, sp.编号")
        .arg(likeCondition());
}

QString GoodsSearch::walkBoundSql()
{
    return QStringLiteral("SELECT 药品编号 FROM sp INDEXED BY sp_药品编号 WHERE 药品编号 IS NOT NULL ORDER BY 药品编号 LIMIT 1 OFFSET :w");
}

QString GoodsSearch::orderedCandidatesSql() const
{
    return QStringLiteral("SELECT sp.编号 FROM sp_search JOIN sp ON sp.编号 = sp_search.rowid"
                          " WHERE sp_search MATCH :m AND (%1) ORDER BY sp.药品编号, sp.编号")
        .arg(likeCondition());
}

QString GoodsSearch::candidatesSql()
{
    return QStringLiteral("SELECT rowid FROM sp_search WHERE sp_search MATCH :m");
}

QString GoodsSearch::matchingRowidsSql() const
{
    if (canUseIndex())
        return QStringLiteral("SELECT sp.编号 FROM sp_search JOIN sp ON sp.编号 = sp_search.rowid WHERE sp_search MATCH :m"
                              " AND sp_search.rowid > :after AND sp_search.rowid <= :upto AND (%1)")
            .arg(likeCondition());
    return QStringLiteral("SELECT 编号 FROM sp WHERE 编号 > :after AND 编号 <= :upto AND (%1)").arg(likeCondition());
}

QString GoodsSearch::rowMatchesSql() const
{
    return QStringLiteral("SELECT 1 FROM sp WHERE 编号 = :id AND (%1)").arg(likeCondition());
}

namespace {

// "药品编号 like :bm or ... or 单位 like :dw ", each field name after `qualifier`.
QString catalogueLikes(const QString &qualifier)
{
    const std::pair<const char *, const char *> tests[] = {
        {"药品编号", "bm"}, {"药品全名", "mc"}, {"生产厂家", "cj"}, {"规格", "gg"}, {"单位", "dw"}};
    QStringList likes;
    for (const auto &[field, parameter] : tests)
        likes << QStringLiteral("%1%2 like :%3").arg(qualifier, QString::fromUtf8(field), QLatin1String(parameter));
    return likes.join(QStringLiteral(" or ")) + QLatin1Char(' ');
}

} // namespace

QStringList catalogueSearchSql(SqliteDatabase &db, const QString &text, QString *matchExpression)
{
    GoodsSearch search(text, {QStringLiteral("药品编号"), QStringLiteral("药品全名"), QStringLiteral("生产厂家"),
                                    QStringLiteral("规格"), QStringLiteral("单位")});
    search.useRarestTrigram(db);
    *matchExpression = search.matchExpression();
    if (!search.canUseIndex())
        return {QStringLiteral("select * from sp"), QStringLiteral("where ") + catalogueLikes({}), QStringLiteral("ORDER BY 编号")};
    // The index's own rowid order is the order of entry; sorting on sp's copy of it
    // would read every candidate before the first row.
    return {QStringLiteral("select sp.* from sp_search join sp on sp.编号 = sp_search.rowid"),
            QStringLiteral("where sp_search match :m and (%1)").arg(catalogueLikes(QStringLiteral("sp."))),
            QStringLiteral("ORDER BY sp_search.rowid")};
}
