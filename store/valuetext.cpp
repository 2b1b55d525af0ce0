/*
 * Turns stored values into display text and into a truth value.
 */
#include "valuetext.h"

QString valueText(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

QString valueText(const QVariant &value, int decimals)
{
    const QMetaType::Type type = QMetaType::Type(value.typeId());
    if (type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int)
        return QString::number(value.toDouble(), 'f', decimals);
    return valueText(value);
}

bool valueBool(const QVariant &value)
{
    if (value.isNull())
        return false;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        // Text counts as true for "true" in any case, or for a whole nonzero number: " 5 " is
        // true; "yes" and "1.5" are false.
        return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text.toLongLong() != 0;
    }
    return value.toLongLong() != 0;
}
