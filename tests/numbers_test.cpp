// Numbers in log lines and results, and number settings, read and written
// exactly as Qt's own conversions would.
#include "numbers.h"

#include <gtest/gtest.h>

#include <limits>

using rest_api_detail::Decimal;
using rest_api_detail::settingNumber;

TEST(Numbers, DecimalWritesWhatQStringNumberWrites)
{
    for (const qint64 value :
         {qint64{0}, qint64{7}, qint64{-1}, qint64{200}, qint64{-28}, qint64{1000000},
          std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}) {
        const QString text = QStringLiteral("(") % Decimal(value) % QStringLiteral(")");
        EXPECT_EQ(text, "(" + QString::number(value) + ")") << value;
    }
}

TEST(Numbers, SettingNumberReadsWhatToIntReads)
{
    const char* const texts[] = {
        "",           "0",           "5",           "30",  "007",         "-5",        "+5",
        " 5",         "5 ",          "ten",         "5x",  "0x10",        "999999999", "2147483647",
        "2147483648", "-2147483648", "99999999999", "1.5", "\xef\xbc\x95"};
    for (const char* text : texts) {
        const QString setting = QString::fromUtf8(text);
        EXPECT_EQ(settingNumber(setting), setting.toInt()) << text;
    }
}
