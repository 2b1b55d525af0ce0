#include "jetdialect.h"

#include "engineerror.h"
#include "replacematches.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace {

const QChar marker(0x1);

// Replaces every quoted part ('text', "name", [name]) by a numbered marker so that the
// rewriting below only ever sees the statement's own words. A marker character in the
// statement itself is hidden the same way, or it would be taken for one.
QString hideQuoted(const QString &sql, QStringList &quoted)
{
    QString out;
    out.reserve(sql.size());
    for (int i = 0; i < sql.size();) {
        const QChar c = sql.at(i);
        const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
        if (c == marker) {
            quoted << c;
            out += marker + QString::number(quoted.size() - 1) + marker;
            ++i;
            continue;
        }
        if (c != QLatin1Char('\'') && c != QLatin1Char('"') && c != QLatin1Char('[')) {
            out += c;
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < sql.size()) {
            if (sql.at(j) == close) {
                if (close != QLatin1Char(']') && j + 1 < sql.size() && sql.at(j + 1) == close) {
                    j += 2; // a doubled quote stands for one
                    continue;
                }
                break;
            }
            ++j;
        }
        quoted << sql.mid(i, j + 1 - i); // an unclosed quote runs to the end: SQLite reports it
        out += marker + QString::number(quoted.size() - 1) + marker;
        i = j + 1;
    }
    return out;
}

QString restoreQuoted(const QString &sql, const QStringList &quoted)
{
    static const QRegularExpression slot(QStringLiteral("\\x01(\\d+)\\x01"));
    return replaceMatches(sql, slot, [&](const QRegularExpressionMatch &m) { return quoted.at(m.captured(1).toInt()); });
}

// Names may be Chinese, so \\w must mean any letter, not only a Latin one.
const auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

QRegularExpression ci(const char *pattern)
{
    return QRegularExpression(QString::fromUtf8(pattern), options);
}

// The rewrites both engines need: "delete * from", "select top N", "UPDATE t SET t.col".
QString rewriteCommon(QString sql)
{
    static const QRegularExpression deleteStar = ci("^(\\s*delete)\\s+\\*\\s+(from\\b)");
    static const QRegularExpression selectTop = ci("^(\\s*select\\s+(?:distinct\\s+)?)top\\s+(\\d+)\\s+");
    static const QRegularExpression trailing = ci("\\s*;?\\s*$");
    static const QRegularExpression updateTable = ci("^\\s*update\\s+(\\w+)\\s+set\\s");

    sql.replace(deleteStar, QStringLiteral("\\1 \\2"));

    if (const auto top = selectTop.match(sql); top.hasMatch()) {
        const QString limit = top.captured(2);
        sql.replace(top.capturedStart(), top.capturedLength(), top.captured(1));
        sql.replace(trailing, QString());
        sql += QStringLiteral(" LIMIT ") + limit;
    }

    // Neither engine names the target of SET qualified: "UPDATE bqdy SET bqdy.份数" drops "bqdy.".
    if (const auto update = updateTable.match(sql); update.hasMatch()) {
        const QRegularExpression qualifier(
            QStringLiteral("(?<![\\w.])%1\\.(?=\\w)").arg(QRegularExpression::escape(update.captured(1))),
            options);
        sql.replace(qualifier, QString());
    }
    return sql;
}

} // namespace

QString translateJetSql(const QString &jetSql)
{
    static const QRegularExpression parameter = ci("(?<![\\w:]):(\\w+)");

    QStringList quoted;
    const QString sql = rewriteCommon(hideQuoted(jetSql, quoted));
    const QString lowered =
        replaceMatches(sql, parameter, [](const QRegularExpressionMatch &m) { return QLatin1Char(':') + m.captured(1).toLower(); });
    return restoreQuoted(lowered, quoted);
}

namespace {

EngineError untranslatable(const QString &jetSql, const QString &why)
{
    return EngineError(QStringLiteral("不能把语句转换为数据库服务器的写法（%1）：%2").arg(why, jetSql));
}

// The index of the parenthesis closing the one at `open`, or -1.
qsizetype closingParenthesis(const QString &sql, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < sql.size(); ++i) {
        if (sql.at(i) == QLatin1Char('('))
            ++depth;
        else if (sql.at(i) == QLatin1Char(')') && --depth == 0)
            return i;
    }
    return -1;
}

// The parts of `text` between its commas outside parentheses.
QStringList splitTopLevel(const QString &text)
{
    QStringList parts;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            parts << text.mid(start, i - start);
            start = i + 1;
        }
    }
    parts << text.mid(start);
    return parts;
}

// iif(test, a, b) -> CASE WHEN test THEN a ELSE b END, the last one first so that its
// arguments hold no iif of their own.
QString rewriteIif(QString sql, const QString &jetSql)
{
    static const QRegularExpression iif = ci("(?<![\\w.])iif\\s*\\(");
    for (;;) {
        qsizetype at = -1, open = -1;
        for (auto it = iif.globalMatch(sql); it.hasNext();) {
            const auto m = it.next();
            at = m.capturedStart();
            open = m.capturedEnd() - 1;
        }
        if (at < 0)
            return sql;
        const qsizetype close = closingParenthesis(sql, open);
        const QStringList arguments = close < 0 ? QStringList() : splitTopLevel(sql.mid(open + 1, close - open - 1));
        if (arguments.size() != 3)
            throw untranslatable(jetSql, QStringLiteral("iif 要有三个参数"));
        sql.replace(at, close + 1 - at,
                    QStringLiteral("CASE WHEN %1 THEN %2 ELSE %3 END")
                        .arg(arguments.at(0).trimmed(), arguments.at(1).trimmed(), arguments.at(2).trimmed()));
    }
}

// Jet's and SQLite's LIKE match Latin letters in either case and know no escape character.
// On the server the test is made on the text (a number is matched as its digits), where a
// trigram index can serve it, and folds Latin letters only since the columns' collation is C.
QString rewriteLike(const QString &sql, const QString &jetSql)
{
    static const QRegularExpression like =
        ci("((?:\\w+\\.)?(?:\\w+|\\x01\\d+\\x01))\\s+(not\\s+)?like\\s+(:\\w+|\\?\\d*|\\x01\\d+\\x01|(?:\\w+\\.)?\\w+)");
    static const QRegularExpression anyLike = ci("\\blike\\b");
    const QString out = replaceMatches(sql, like, [](const QRegularExpressionMatch &m) {
        return QStringLiteral("%1::text %2ILIKE %3 ESCAPE ''")
            .arg(m.captured(1), m.captured(2).isEmpty() ? QString() : QStringLiteral("NOT "), m.captured(3));
    });
    if (out.contains(anyLike))
        throw untranslatable(jetSql, QStringLiteral("like 的两边只能是字段、参数或常量"));
    return out;
}

// The key of each of the program's tables: SQLite reads a table without an order in the
// order of entry, so the server is asked for that order by the key.
const QHash<QString, QString> &entryOrderKeys()
{
    static const QHash<QString, QString> keys{{QStringLiteral("sp"), QStringLiteral("编号")},
                                              {QStringLiteral("bqdy"), QStringLiteral("id")},
                                              {QStringLiteral("wzdsp"), QStringLiteral("id")}};
    return keys;
}

QString entryOrderKey(const QString &table)
{
    return entryOrderKeys().value(table.toLower());
}

// A key is never Null, so where its Nulls would go does not matter; left unsaid, the
// order is the one of the key's own index, which the server can then walk.
bool isKey(const QString &term)
{
    static const QRegularExpression keyTerm = ci("^(?:\\w+\\.)?(\\w+)(?:\\s+(?:asc|desc))?$");
    const auto m = keyTerm.match(term);
    return m.hasMatch() && std::any_of(entryOrderKeys().cbegin(), entryOrderKeys().cend(),
                                       [&](const QString &key) { return key.compare(m.captured(1), Qt::CaseInsensitive) == 0; });
}

bool startsClauseEnd(const QString &sql, qsizetype at)
{
    static const QRegularExpression clauseEnd = ci("\\b(?:limit|offset)\\b");
    return clauseEnd.match(sql, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption).hasMatch();
}

// SQLite puts Null first in an ascending order and last in a descending one.
QString rewriteOrderBy(QString sql)
{
    static const QRegularExpression orderBy = ci("\\border\\s+by\\s");
    static const QRegularExpression descending = ci("\\bdesc\\s*$");
    static const QRegularExpression nulls = ci("\\bnulls\\s+(?:first|last)\\b");
    qsizetype from = 0;
    for (;;) {
        const auto m = orderBy.match(sql, from);
        if (!m.hasMatch())
            return sql;
        // The terms run to the end of their parentheses, a LIMIT or OFFSET, or a ';'.
        qsizetype end = m.capturedEnd();
        int depth = 0;
        for (; end < sql.size(); ++end) {
            const QChar c = sql.at(end);
            if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')') && depth-- == 0)
                break;
            else if (depth == 0 && (c == QLatin1Char(';') || startsClauseEnd(sql, end)))
                break;
        }
        QStringList terms;
        for (QString term : splitTopLevel(sql.mid(m.capturedEnd(), end - m.capturedEnd()))) {
            const QString bare = term.trimmed();
            if (!bare.contains(nulls) && !isKey(bare))
                term = bare + (bare.contains(descending) ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST"));
            terms << term.trimmed();
        }
        // The space after the clause stays, before whatever follows it.
        const QString clause = sql.mid(m.capturedEnd(), end - m.capturedEnd());
        qsizetype kept = clause.size();
        while (kept > 0 && clause.at(kept - 1).isSpace())
            --kept;
        const QString rewritten = terms.join(QStringLiteral(", ")) + clause.mid(kept);
        sql.replace(m.capturedEnd(), end - m.capturedEnd(), rewritten);
        from = m.capturedEnd() + rewritten.size();
    }
}

// A SELECT of rows (not of a summary) from one table is read in the order of entry, on the
// station's file its ties too: the server is asked for that order by the key, as the whole
// order or after the statement's own.
QString addEntryOrder(QString sql)
{
    static const QRegularExpression plainSelect = ci("^\\s*select\\s+(?!distinct\\b)[^()]*?\\bfrom\\s+(\\w+)\\s*($|where\\b|order\\b|limit\\b)");
    static const QRegularExpression summary = ci("\\bgroup\\s+by\\b|\\b(?:count|max|min|sum|avg)\\s*\\(|\\bjoin\\b|\\bunion\\b");
    static const QRegularExpression orderBy = ci("\\border\\s+by\\s");
    static const QRegularExpression limit = ci("\\s*\\b(?:limit|offset)\\b");
    const auto m = plainSelect.match(sql);
    if (!m.hasMatch() || sql.contains(summary))
        return sql;
    const QString key = entryOrderKey(m.captured(1));
    if (key.isEmpty())
        return sql;
    sql.replace(QRegularExpression(QStringLiteral("\\s*;?\\s*$")), QString());
    // A clause within parentheses is a subquery's own.
    const auto topLevel = [&](qsizetype at) { return sql.left(at).count(QLatin1Char('(')) == sql.left(at).count(QLatin1Char(')')); };
    qsizetype end = sql.size();
    for (auto it = limit.globalMatch(sql); it.hasNext();)
        if (const auto at = it.next(); topLevel(at.capturedStart())) {
            end = at.capturedStart();
            break;
        }
    QRegularExpressionMatch order;
    const qsizetype orderAt = sql.lastIndexOf(orderBy, end, &order);
    if (orderAt < 0 || !topLevel(orderAt)) {
        sql.insert(end, QStringLiteral(" ORDER BY %1").arg(key));
        return sql;
    }
    const QStringList terms = splitTopLevel(sql.mid(order.capturedEnd(), end - order.capturedEnd()));
    if (std::none_of(terms.cbegin(), terms.cend(), [](const QString &term) { return isKey(term.trimmed()); }))
        sql.insert(end, QStringLiteral(", %1").arg(key));
    return sql;
}

} // namespace

QStringList tablesNamed(const QString &jetSql)
{
    static const QRegularExpression table = ci("\\b(?:from|into|update|join)\\s+(\\w+|\\x01\\d+\\x01)");
    static const QRegularExpression commonTable = ci("(\\w+|\\x01\\d+\\x01)\\s+as\\s+(?:(?:not\\s+)?materialized\\s+)?\\(");
    QStringList quoted;
    const QString sql = hideQuoted(jetSql, quoted);
    const auto bareName = [&](const QString &word) {
        QString name = restoreQuoted(word, quoted);
        if (name.startsWith(QLatin1Char('"')) || name.startsWith(QLatin1Char('[')))
            name = name.mid(1, name.size() - 2);
        return name.toLower();
    };
    // The statement's own named parts (WITH name AS (...)) are no tables.
    QStringList own;
    for (auto it = commonTable.globalMatch(sql); it.hasNext();)
        own << bareName(it.next().captured(1));
    QStringList tables;
    for (auto it = table.globalMatch(sql); it.hasNext();) {
        const QString name = bareName(it.next().captured(1));
        if (!tables.contains(name) && !own.contains(name))
            tables << name;
    }
    return tables;
}

PostgresSql translateJetSqlForPostgres(const QString &jetSql)
{
    static const QRegularExpression indexedBy = ci("\\s+indexed\\s+by\\s+\\w+");
    static const QRegularExpression comparedTruth =
        ci("((?:[=<>]|!=)\\s*)(true|false)(?![\\w.])|(?<![\\w.])(true|false)(?=\\s*(?:[=<>]|!=))");
    static const QRegularExpression parameter = ci("(?<![\\w:]):(\\w+)|\\?(\\d*)");
    static const QRegularExpression word = ci("(?<![\\w$])\\w+");

    QStringList quoted;
    QString sql = rewriteCommon(hideQuoted(jetSql, quoted));
    // A bracketed name is a quoted identifier on the server.
    for (QString &part : quoted)
        if (part.startsWith(QLatin1Char('[')) && part.endsWith(QLatin1Char(']')))
            part = QLatin1Char('"') + part.mid(1, part.size() - 2).replace(QLatin1String("\""), QLatin1String("\"\"")) +
                   QLatin1Char('"');

    sql.remove(indexedBy);   // an SQLite hint: the server picks its own index
    sql = addEntryOrder(rewriteOrderBy(rewriteLike(rewriteIif(sql, jetSql), jetSql)));
    // SQLite's truth values are the numbers 1 and 0, and so are the flags they are compared
    // with; a condition that is only "true" stays one.
    sql = replaceMatches(sql, comparedTruth, [](const QRegularExpressionMatch &m) {
        const QString truth = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
        return m.captured(1) + (truth.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? QStringLiteral("1")
                                                                                              : QStringLiteral("0"));
    });

    // Named parameters (any letter case) and SQLite's ?N and ? become $N.
    PostgresSql statement;
    bool named = false, positional = false;
    sql = replaceMatches(sql, parameter, [&](const QRegularExpressionMatch &m) {
        QString name;
        if (m.capturedLength(1) > 0) {
            named = true;
            name = m.captured(1).toLower();
        } else {
            positional = true;
            name = m.captured(2).isEmpty() ? QString::number(statement.parameters.size() + 1) : m.captured(2);
        }
        qsizetype index = statement.parameters.indexOf(name);
        if (index < 0) {
            if (positional && name.toInt() != statement.parameters.size() + 1)
                throw untranslatable(jetSql, QStringLiteral("参数 ?%1 前面的参数没有用到").arg(name));
            statement.parameters << name;
            index = statement.parameters.size() - 1;
        }
        return QLatin1Char('$') + QString::number(index + 1);
    });
    if (named && positional)
        throw untranslatable(jetSql, QStringLiteral("命名参数和按位置的参数不能混用"));

    // A name with letters beyond Latin ones (a Chinese column name) is quoted on the server.
    sql = replaceMatches(sql, word, [](const QRegularExpressionMatch &m) {
        const QString name = m.captured(0);
        for (const QChar c : name)
            if (c.unicode() > 0x7f)
                return QLatin1Char('"') + name + QLatin1Char('"');
        return name;
    });

    statement.sql = restoreQuoted(sql, quoted);
    return statement;
}
