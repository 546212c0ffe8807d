// Numbers in and out of texts, on the path of every request. QString::number
// and QString::toInt go through the locale machinery, and number allocates a
// text of its own; these do the plain decimal case directly.
#pragma once

#include <QString>
#include <QStringBuilder>

namespace rest_api_detail {

// A number in decimal, written straight into a concatenation:
// QStringLiteral("Code: ") + Decimal(status) + ... (with QT_USE_QSTRINGBUILDER,
// as the plugin is built; otherwise join with %).
class Decimal {
public:
    explicit Decimal(qint64 value)
    {
        quint64 magnitude =
            value < 0 ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
        do {
            digits_[--start_] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (value < 0) digits_[--start_] = '-';
    }
    int size() const { return capacity - start_; }
    const char* begin() const { return digits_ + start_; }
    const char* end() const { return digits_ + capacity; }

private:
    static constexpr int capacity = 20;  // "-9223372036854775808"
    char digits_[capacity];
    int start_ = capacity;
};

// A number setting as QString::toInt reads it (0 when it is not a number).
inline int settingNumber(const QString& text)
{
    if (text.isEmpty()) return 0;
    if (text.size() > 9) return text.toInt();
    int value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return text.toInt();
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// The connect timeout, in seconds, that a device's timeout setting gives:
// 10 when it is not a number of at least 1.
inline long connectTimeoutSeconds(const QString& setting)
{
    const long seconds = settingNumber(setting);
    return seconds < 1 ? 10L : seconds;
}

}  // namespace rest_api_detail

template <>
struct QConcatenable<rest_api_detail::Decimal> {
    using type = rest_api_detail::Decimal;
    using ConvertTo = QString;
    enum { ExactSize = true };
    static int size(const type& number) { return number.size(); }
    static void appendTo(const type& number, QChar*& out)
    {
        for (const char digit : number) *out++ = QLatin1Char(digit);
    }
};
