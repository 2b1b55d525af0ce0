#include "goodssearch.h"

#include "checkdigit.h"
#include "sqlite.h"
#include "tablenames.h"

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
    using namespace Db::Goods;
    return {code.toString(), barcode.toString(), name.toString(), maker.toString(), spec.toString()};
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
    // The rows holding a trigram, read up to a cap: a rare one is counted; a common one
    // is judged by how densely its first rows lie in rowid order, from the first
    // of them on, so that rows beginning late are not taken for few.
    const int cap = 512;
    const int firstRowsEnough = 64;
    SqliteStatement last(db, QStringLiteral("SELECT coalesce(max(rowid), 0) FROM %1").arg(Db::Catalogue::table));
    last.step();
    const double lastRowid = last.column(0).toDouble();
    SqliteStatement count(db, QStringLiteral("SELECT count(*), min(rowid), max(rowid) FROM "
                                             "(SELECT rowid FROM %1 WHERE %1 MATCH ? LIMIT ?)")
        .arg(Db::Catalogue::searchIndex));
    count.bind(2, cap);
    int rarest = 0;
    m_estimatedRows = std::numeric_limits<double>::max();
    for (int at = 0; at + 3 <= characters.size(); ++at) {
        count.bind(1, columnFilter() + quotedPhrase(piece(at, 3)));
        count.step();
        const int found = count.column(0).toInt();
        const double first = count.column(1).toDouble();
        const double rows = found < cap ? found : cap * (lastRowid - first + 1) / (count.column(2).toDouble() - first + 1);
        count.reset();
        if (rows < m_estimatedRows) {
            m_estimatedRows = rows;
            rarest = at;
        }
        if (found < firstRowsEnough)   // rare enough: the others would cost more than they save
            break;
    }
    m_rarestTrigram = quotedPhrase(piece(rarest, 3));
    // Characters around it: the trigrams beside it narrow the rows further, while the
    // index reads the positions of every trigram of the phrase, for every row holding
    // them all. Five around a rare trigram; where every trigram is common, seven, as
    // fewer would leave many rows that the text's own test turns away.
    const int length = qMin(int(characters.size()), m_estimatedRows < cap ? 5 : 7);
    const int from = qBound(0, rarest - (length - 3) / 2, int(characters.size()) - length);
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
        tests << QStringLiteral("(%1.%2 like :p)").arg(Db::Catalogue::table, field);
    return tests.join(QStringLiteral(" or "));
}

QString GoodsSearch::exactMatchSql()
{
    return QStringLiteral("SELECT * FROM %1 WHERE %2 = :t OR %3 = :t LIMIT 1")
        .arg(Db::Catalogue::table, Db::Goods::barcode, Db::Goods::code);
}

QString GoodsSearch::gtinMatchSql()
{
    return QStringLiteral("SELECT * FROM %1 WHERE %2 IN (:g8, :g12, :g13, :g14) LIMIT 1").arg(Db::Catalogue::table, Db::Goods::barcode);
}

QMap<int, QString> gtinForms(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^(\\d{8}|\\d{12,14})$"));
    if (!digits.match(text).hasMatch() || !hasGs1CheckDigit(text))
        return {};
    // Zeros in front add nothing to the check digit: every form keeps the article's.
    const QString fourteen = text.rightJustified(14, QLatin1Char('0'));
    QMap<int, QString> forms;
    for (const int length : {8, 12, 13, 14})
        if (QStringView(fourteen).first(14 - length).count(QLatin1Char('0')) == 14 - length)
            forms.insert(length, fourteen.right(length));
    return forms;
}

QString GoodsSearch::firstMatchSql() const
{
    if (canUseIndex())
        return QStringLiteral("SELECT %1.* FROM %2 JOIN %1 ON %1.%3 = %2.rowid WHERE %2 MATCH :m AND (%4) LIMIT 1")
            .arg(Db::Catalogue::table, Db::Catalogue::searchIndex, Db::Catalogue::number, likeCondition());
    return QStringLiteral("SELECT * FROM %1 WHERE %2 LIMIT 1").arg(Db::Catalogue::table, likeCondition());
}

QString GoodsSearch::orderedScanSql() const
{
    // An index scan of the code index gives the rows in order as they are found: the
    // first page of rows is there as soon as enough rows have matched.
    return QStringLiteral("SELECT %1 FROM %2 INDEXED BY %3 WHERE %5 ORDER BY %2.%4, %2.%1")
        .arg(Db::Catalogue::number, Db::Catalogue::table, Db::Catalogue::codeIndex, Db::Goods::code, likeCondition());
}

QString GoodsSearch::nullCodeScanSql() const
{
    return QStringLiteral("SELECT %1 FROM %2 INDEXED BY %3 WHERE %4 IS NULL AND (%5) ORDER BY %2.%1")
        .arg(Db::Catalogue::number, Db::Catalogue::table, Db::Catalogue::codeIndex, Db::Goods::code, likeCondition());
}

QString GoodsSearch::boundedScanSql() const
{
    return QStringLiteral("SELECT %1 FROM %2 INDEXED BY %3 WHERE %4 <= :bound AND (%5) ORDER BY %2.%4, %2.%1")
        .arg(Db::Catalogue::number, Db::Catalogue::table, Db::Catalogue::codeIndex, Db::Goods::code, likeCondition());
}

QString GoodsSearch::scanBoundSql()
{
    return QStringLiteral("SELECT %1 FROM %2 INDEXED BY %3 WHERE %1 IS NOT NULL ORDER BY %1 LIMIT 1 OFFSET :w")
        .arg(Db::Goods::code, Db::Catalogue::table, Db::Catalogue::codeIndex);
}

QString GoodsSearch::orderedCandidatesSql() const
{
    return QStringLiteral("SELECT %1.%3 FROM %2 JOIN %1 ON %1.%3 = %2.rowid WHERE %2 MATCH :m AND (%5) ORDER BY %1.%4, %1.%3")
        .arg(Db::Catalogue::table, Db::Catalogue::searchIndex, Db::Catalogue::number, Db::Goods::code, likeCondition());
}

QString GoodsSearch::candidatesSql()
{
    return QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH :m").arg(Db::Catalogue::searchIndex);
}

QString GoodsSearch::matchingRowidsSql() const
{
    if (canUseIndex())
        return QStringLiteral("SELECT %1.%3 FROM %2 JOIN %1 ON %1.%3 = %2.rowid WHERE %2 MATCH :m"
                              " AND %2.rowid > :after AND %2.rowid <= :upto AND (%4)")
            .arg(Db::Catalogue::table, Db::Catalogue::searchIndex, Db::Catalogue::number, likeCondition());
    return QStringLiteral("SELECT %1 FROM %2 WHERE %1 > :after AND %1 <= :upto AND (%3)")
        .arg(Db::Catalogue::number, Db::Catalogue::table, likeCondition());
}

QString GoodsSearch::rowMatchesSql() const
{
    return QStringLiteral("SELECT 1 FROM %1 WHERE %2 = :id AND (%3)")
        .arg(Db::Catalogue::table, Db::Catalogue::number, likeCondition());
}

namespace {

// "药品编号 like :bm or ... or 单位 like :dw ", each field name after `qualifier`.
QString catalogueLikes(const QString &qualifier)
{
    using namespace Db::Goods;
    const std::pair<QStringView, const char *> tests[] = {{code, "bm"}, {name, "mc"}, {maker, "cj"}, {spec, "gg"}, {unit, "dw"}};
    QStringList likes;
    for (const auto &[field, parameter] : tests)
        likes << QStringLiteral("%1%2 like :%3").arg(qualifier, field, QLatin1String(parameter));
    return likes.join(QStringLiteral(" or ")) + QLatin1Char(' ');
}

} // namespace

QStringList catalogueSearchSql(SqliteDatabase &db, const QString &text, QString *matchExpression)
{
    using namespace Db::Goods;
    GoodsSearch search(text, {code.toString(), name.toString(), maker.toString(), spec.toString(), unit.toString()});
    search.useRarestTrigram(db);
    *matchExpression = search.matchExpression();
    if (!search.canUseIndex())
        return {QStringLiteral("select * from %1").arg(Db::Catalogue::table), QStringLiteral("where ") + catalogueLikes({}),
                QStringLiteral("ORDER BY %1").arg(Db::Catalogue::number)};
    // The FTS5 index returns its rows in rowid order already; an ORDER BY on sp.编号
    // (the same rowid) would read every candidate before the first row.
    using namespace Db::Catalogue;
    return {QStringLiteral("select %1.* from %2 join %1 on %1.%3 = %2.rowid").arg(table, searchIndex, number),
            QStringLiteral("where %1 match :m and (%2)").arg(searchIndex, catalogueLikes(table.toString() + QLatin1Char('.'))),
            QStringLiteral("ORDER BY %1.rowid").arg(searchIndex)};
}
