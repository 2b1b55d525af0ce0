#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The number format of a template's text: text before, one number, text after, written
// in the printf-like notation the templates keep: "%.2f", "¥%d", "%,.2f元", "%%" for a
// percent sign. The number is
//   %[flags][width][.decimals]f   a fixed number of decimals (6 when not given)
//   %[flags][width]d              a whole number, rounded
// flags: '-' left-aligned, '+' always a sign, ' ' a blank for the plus sign, '0' padded
// with zeros, ',' or '\'' thousands separated. Templates come from anywhere, so nothing
// else is read: a format is refused, with the reason, unless it is exactly this.
class NumberFormat {
public:
    static constexpr int widest = 30;
    static constexpr int mostDecimals = 10;

    // The format written as `pattern`, or nothing with the reason in *error.
    static std::optional<NumberFormat> parse(QStringView pattern, QString *error);
    // Why `pattern` cannot be used, or empty when it can; an empty pattern means no format.
    static QString problem(QStringView pattern);

    // Rounded half up on the number's shortest decimal form (123.615 gives 123.62, as
    // written, not 123.61 as its binary neighbour would). A number beyond 15 whole digits,
    // an infinity or NaN keeps its short plain form ("1e+300"), between the texts.
    QString apply(double value) const;

private:
    bool takeFlag(QChar c);   // false: not a flag

    QString m_prefix, m_suffix;
    int m_width = 0;
    int m_decimals = 6;
    bool m_left = false, m_plus = false, m_blank = false, m_zeros = false, m_grouped = false;
};
