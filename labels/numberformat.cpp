/*
 * Turns a printf-like pattern into a prefix, a suffix and one number's flags, width and decimals,
 * then writes doubles in that form. parse walks the pattern once and refuses anything outside the
 * notation. apply takes its digits from fixedDigits, which rounds the double's shortest decimal
 * form rather than its binary value, then adds the sign, pads to the width and puts the texts
 * around the number.
 */
#include "numberformat.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// From here on a double's whole digits are no longer all its own, and no label has room.
const double largestFixed = 1e15;

const QString numberNotation = QStringLiteral("数字写作 %f（小数，如 %.2f）或 %d（整数），百分号本身写作 %%");

QString refused(QStringView pattern, const QString &reason)
{
    return QStringLiteral("数字格式“%1”不能用：%2").arg(pattern.toString(), reason);
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The ASCII digits from *at on as a number, read no further than `cap` lest it overflow.
int readNumber(QStringView pattern, qsizetype *at, int cap)
{
    int value = 0;
    for (; *at < pattern.size() && isAsciiDigit(pattern.at(*at)); ++*at)
        value = std::min(value * 10 + (pattern.at(*at).unicode() - u'0'), cap + 1);
    return value;
}

// |value| below largestFixed in decimal digits, rounded half up to `decimals` places, with
// a point and thousands separators as asked. *allZero tells whether every digit shown is 0.
QString fixedDigits(double magnitude, int decimals, bool grouped, bool *allZero)
{
    // The shortest form that reads back as the same double: "1.23615e+02".
    char shortest[32];
    const auto written = std::to_chars(shortest, shortest + sizeof shortest, magnitude, std::chars_format::scientific);
    char significant[20];
    int count = 0;
    const char *c = shortest;
    // Gathers the digits around the point as values 0–9; for 123.615 they are 1 2 3 6 1 5.
    for (; c < written.ptr && *c != 'e'; ++c)
        if (*c != '.')
            significant[count++] = char(*c - '0');
    int exponent = 0;   // the power of ten of significant[0]
    // Steps over the "e" and a "+", which from_chars does not take, but keeps a "-": "e+02" gives
    // 2 and "e-03" gives -3.
    c += (c + 1 < written.ptr && c[1] == '+') ? 2 : 1;
    std::from_chars(c, written.ptr, exponent);

    // digits[0] takes a carry; digits[1] stands at 10^top, the last one at 10^-decimals.
    // Below largestFixed, top is at most 14.
    const int top = std::max(exponent, 0);
    // The carry's place, top + 1 whole digits and the decimals: 123.615 at 2 places takes 1 + 3 +
    // 2 = 6.
    const int length = 1 + top + 1 + decimals;
    int digits[1 + 15 + 1 + NumberFormat::mostDecimals] = {};
    auto digitAt = [&](int power) {
        const int k = exponent - power;
        return k >= 0 && k < count ? significant[k] : 0;
    };
    for (int i = 1; i < length; ++i)
        digits[i] = digitAt(top - (i - 1));
    // Rounds half up on the first dropped digit, carrying leftwards: 9.995 at 2 places turns 9 9 9
    // into 0 0 0 with a 1 in the carry's place, giving "10.00".
    if (digitAt(-decimals - 1) >= 5)
        for (int i = length - 1; ++digits[i] == 10; --i)
            digits[i] = 0;

    QString out;
    out.reserve(length + length / 3 + 1);
    *allZero = true;
    const int wholeDigits = top + 2;   // the carry's place and 10^top .. 10^0
    int first = 0;
    // Leading zeros are skipped but the units digit always stays, so 0.004 gives "0.00".
    while (first < wholeDigits - 1 && digits[first] == 0)
        ++first;
    for (int i = first; i < length; ++i) {
        // The point goes before the 10^-1 digit, and a comma before each later whole digit a
        // multiple of three from the point: 1234567 gives "1,234,567".
        if (i == wholeDigits)
            out += u'.';
        else if (grouped && i > first && i < wholeDigits && (wholeDigits - i) % 3 == 0)
            out += u',';
        out += QChar(u'0' + digits[i]);
        *allZero = *allZero && digits[i] == 0;
    }
    return out;
}

} // namespace

std::optional<NumberFormat> NumberFormat::parse(QStringView pattern, QString *error)
{
    NumberFormat format;
    QString *text = &format.m_prefix;
    bool converted = false;
    auto fail = [&](const QString &reason) {
        *error = refused(pattern, reason);
        return std::nullopt;
    };
    for (qsizetype i = 0; i < pattern.size();) {
        if (pattern.at(i) != u'%') {
            *text += pattern.at(i++);
            continue;
        }
        if (i + 1 < pattern.size() && pattern.at(i + 1) == u'%') {
            *text += u'%';
            i += 2;
            continue;
        }
        const qsizetype start = i++;
        while (i < pattern.size() && format.takeFlag(pattern.at(i)))
            ++i;
        // A '0' right after the '%' was taken as a flag by the loop above, so "%08.2f" means zero
        // padding and width 8.
        format.m_width = readNumber(pattern, &i, widest);
        if (format.m_width > widest)
            return fail(QStringLiteral("宽度不能超过 %1").arg(widest));
        bool decimalsGiven = false;
        if (i < pattern.size() && pattern.at(i) == u'.') {
            if (++i == pattern.size() || !isAsciiDigit(pattern.at(i)))
                return fail(QStringLiteral("小数点后缺少小数位数，如 %.2f"));
            format.m_decimals = readNumber(pattern, &i, mostDecimals);
            if (format.m_decimals > mostDecimals)
                return fail(QStringLiteral("小数位数不能超过 %1").arg(mostDecimals));
            decimalsGiven = true;
        }
        if (i == pattern.size())
            return fail(QStringLiteral("末尾的“%1”没有写完；").arg(pattern.mid(start)) + numberNotation);
        const QChar conversion = pattern.at(i++);
        if (conversion == u'd') {
            if (decimalsGiven)
                return fail(QStringLiteral("%d 是整数，不能有小数位数；小数写作 %.2f"));
            format.m_decimals = 0;
        } else if (conversion != u'f') {
            return fail(QStringLiteral("“%1”不是可用的写法；").arg(pattern.mid(start, i - start)) + numberNotation);
        }
        // Checked only after the second number is read, so that number's own faults are reported
        // first.
        if (converted)
            return fail(QStringLiteral("只能有一个数字；") + numberNotation);
        converted = true;
        text = &format.m_suffix;
    }
    if (!converted)
        return fail(QStringLiteral("缺少数字的位置；") + numberNotation);
    return format;
}

bool NumberFormat::takeFlag(QChar c)
{
    switch (c.unicode()) {
    case u'-': m_left = true; return true;
    case u'+': m_plus = true; return true;
    case u' ': m_blank = true; return true;
    case u'0': m_zeros = true; return true;
    case u',':
    case u'\'': m_grouped = true; return true;
    default: return false;
    }
}

QString NumberFormat::problem(QStringView pattern)
{
    QString error;
    if (!pattern.isEmpty())
        parse(pattern, &error);
    return error;
}

QString NumberFormat::apply(double value) const
{
    QString sign, body;
    // Zero padding gives way to left alignment, because the spaces then go after the number.
    bool zeros = m_zeros && !m_left;
    if (std::isfinite(value) && std::fabs(value) < largestFixed) {
        bool allZero = false;
        body = fixedDigits(std::fabs(value), m_decimals, m_grouped, &allZero);
        // A negative number that rounds to all zeros, and negative zero, show no minus: -0.004 at
        // 2 places gives "0.00".
        if (std::signbit(value) && !allZero)
            sign = QStringLiteral("-");
        else if (m_plus)
            sign = QStringLiteral("+");
        else if (m_blank)
            sign = QStringLiteral(" ");
    } else {
        body = QString::number(value, 'g', 15);   // the plain form fields show without a format
        // The width still pads this form with spaces, but zeros would stand in front of "inf".
        zeros = false;
    }
    const qsizetype padding = m_width - sign.size() - body.size();
    // For "%+08.2f" and 3.14159, the sign is "+" and the body "3.14", so 3 zeros go between them:
    // "+0003.14". Without '0', the spaces go before the sign.
    if (padding > 0) {
        if (m_left)
            body += QString(padding, u' ');
        else if (zeros)
            body.prepend(QString(padding, u'0'));
        else
            sign.prepend(QString(padding, u' '));
    }
    return m_prefix + sign + body + m_suffix;
}
