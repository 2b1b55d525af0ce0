#include "shopnumbers.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Digits grouped by three between `group` marks, as in 1,234,567.
bool groupedByThousands(QStringView digits, QChar group)
{
    const QList<QStringView> parts = digits.split(group);
    if (parts.first().isEmpty() || parts.first().size() > 3)
        return false;
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (parts.at(i).size() != 3)
            return false;
    return true;
}

} // namespace

std::optional<double> shopNumber(const QString &text, bool decimalComma)
{
    // Full-width digits, points, commas and signs become their plain forms; the full-width
    // yuan sign becomes ¥.
    QString number = text.normalized(QString::NormalizationForm_KC).trimmed();
    static const QRegularExpression currency(QStringLiteral(R"(^(?:¥|RMB|CNY)\s*|\s*元$)"),
                                             QRegularExpression::CaseInsensitiveOption);
    number.remove(currency);

    // Of a comma and a point, the last one stands before the decimals and the other
    // between thousands; a comma alone does so where the file writes decimal commas.
    const qsizetype comma = number.lastIndexOf(QLatin1Char(',')), point = number.lastIndexOf(QLatin1Char('.'));
    const bool commaIsDecimal = comma >= 0 && (point >= 0 ? comma > point : decimalComma);
    const QChar decimal = commaIsDecimal ? QLatin1Char(',') : QLatin1Char('.');
    const QChar group = commaIsDecimal ? QLatin1Char('.') : QLatin1Char(',');
    if (number.count(decimal) > 1)
        return std::nullopt;
    const qsizetype decimalAt = number.indexOf(decimal);
    QStringView whole = QStringView(number).left(decimalAt < 0 ? number.size() : decimalAt);
    if (whole.startsWith(u'-') || whole.startsWith(u'+'))
        whole = whole.mid(1);
    if (whole.contains(group)) {
        if (!groupedByThousands(whole, group))
            return std::nullopt;
        number.remove(group);
    }
    number.replace(decimal, QLatin1Char('.'));

    static const QRegularExpression plain(QStringLiteral(R"(^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$)"));
    if (!plain.match(number).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool isScientificNotation(const QString &text)
{
    if (!text.contains(QLatin1Char('E'), Qt::CaseInsensitive))
        return false;   // the usual code or barcode, told at once
    static const QRegularExpression scientific(QStringLiteral(R"(^\s*\d+(\.\d+)?[eE]\+\d+\s*$)"));
    return scientific.match(text).hasMatch();
}
