#pragma once

#include <QStringList>
#include <QVariant>
#include <functional>

// A value with its kind, so that 1, 1.0 and "1" differ.
inline QString describe(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("∅");
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return QStringLiteral("int ") + QString::number(value.toLongLong());
    case QMetaType::Double:
        return QStringLiteral("real ") + QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QString:
        return QLatin1Char('\'') + value.toString() + QLatin1Char('\'');
    default:
        return QStringLiteral("%1 %2").arg(QString::fromUtf8(value.typeName()), value.toString());
    }
}

// A value as its text, Null as ∅.
inline QString plainText(const QVariant &value)
{
    return value.isNull() ? QStringLiteral("∅") : value.toString();
}

// Every row a statement of either engine gives, its values joined by '|'.
template <typename Statement>
QStringList rowsOf(Statement &&statement, const std::function<QString(const QVariant &)> &text = describe)
{
    QStringList rows;
    while (statement.step()) {
        QStringList row;
        for (int c = 0; c < statement.columnCount(); ++c)
            row << text(statement.column(c));
        rows << row.join(QLatin1Char('|'));
    }
    return rows;
}
