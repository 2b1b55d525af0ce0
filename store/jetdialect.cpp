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

// The rewrites the statements need: "delete * from", "select top N", "UPDATE t SET t.col".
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
