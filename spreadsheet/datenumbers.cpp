#include "datenumbers.h"

#include <QDateTime>
#include <cmath>

namespace {

NumberKind kindOf(bool showsDay, bool showsTime)
{
    if (!showsDay && !showsTime)
        return NumberKind::Number;
    return showsDay && showsTime ? NumberKind::DateTime : showsDay ? NumberKind::Date : NumberKind::Time;
}

} // namespace

// A format shows a date or a time when it holds their letters outside quotes, escapes
// and [colour] brackets.
NumberKind numberKindOfFormat(const QString &formatCode)
{
    if (formatCode.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return NumberKind::Number;
    bool showsDay = false, showsTime = false;
    bool quoted = false, bracket = false;
    for (qsizetype i = 0; i < formatCode.size(); ++i) {
        const QChar c = formatCode.at(i).toLower();
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'\\')
            ++i;
        else if (c == u'[')
            bracket = true;
        else if (c == u']')
            bracket = false;
        else if (!bracket && (c == u'y' || c == u'd' || c == u'm' || c == u'e'))
            showsDay = true;
        else if (!bracket && (c == u'h' || c == u's'))
            showsTime = true;
    }
    return kindOf(showsDay, showsTime);
}

// Formats 14-22 and 45-47 are dates and times, 27-36 and 50-58 the East Asian ones.
NumberKind numberKindOfBuiltInFormat(int id)
{
    const bool showsTime = (id >= 18 && id <= 22) || (id >= 45 && id <= 47) || id == 32 || id == 33;
    const bool showsDay = (id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || (id >= 34 && id <= 36)
        || (id >= 50 && id <= 58);
    return kindOf(showsDay, showsTime);
}

QVariant numberValue(double value, NumberKind kind, bool dates1904)
{
    if (kind == NumberKind::Number || !std::isfinite(value) || value < 0 || value > 2958466)
        return value;
    // Day 0 is 1899-12-30 in the 1900 system (its day 60 is the 29th of February 1900
    // that never was, so earlier days are one off), 1904-01-01 in the 1904 system.
    const QDate epoch = dates1904 ? QDate(1904, 1, 1) : (value < 61 ? QDate(1899, 12, 31) : QDate(1899, 12, 30));
    const double day = std::floor(value);
    const QDate date = epoch.addDays(qint64(day));
    const QTime time = QTime(0, 0).addMSecs(int(std::llround((value - day) * 86400.0) * 1000 % 86400000));
    switch (kind) {
    case NumberKind::Date:
        return date;
    case NumberKind::Time:
        return time;
    default:
        return QDateTime(date, time);
    }
}

NumberKind numberKindOfFormatId(int formatId, const QHash<int, QString> &formatCodes)
{
    const auto code = formatCodes.constFind(formatId);
    return code != formatCodes.cend() ? numberKindOfFormat(*code) : numberKindOfBuiltInFormat(formatId);
}

QVariant CellFormatKinds::value(qsizetype format, double number) const
{
    return numberValue(number, format >= 0 && format < kinds.size() ? kinds.at(format) : NumberKind::Number, dates1904);
}
