#pragma once

#include <QRegularExpression>
#include <QString>

// The text with each match of `pattern` replaced by what `replacement` makes of it (a
// QString from the QRegularExpressionMatch); the text between matches is kept as it is.
template <typename Replacement>
QString replaceMatches(const QString &text, const QRegularExpression &pattern, Replacement replacement)
{
    QString out;
    qsizetype last = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += replacement(m);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}
