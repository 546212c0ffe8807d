// The JSON verdict, the form test and form encoding of a body text.
#include "rest_api.h"

#include <QUrl>

#include <gtest/gtest.h>

TEST(BodyEncoding, JsonVerdict)
{
    for (const char* json : {"{}", "[]", "[1, 2]", " {\"a\": 1}\n", "\r\n\t[]  "})
        EXPECT_TRUE(REST_API::isJson(QString::fromUtf8(json))) << json;
    for (const char* other : {"", " ", "42", "true", "null", "\"s\"", "[] []", "{", "a=1"})
        EXPECT_FALSE(REST_API::isJson(QString::fromUtf8(other))) << other;
}

TEST(BodyEncoding, FormTest)
{
    for (const char* form : {"a=1", "a=", "a=1&b=2&c=3", "size=big box&colour=grün", "a=b=c",
                             "%41.~_+-=x", "k=line\nbreak"})
        EXPECT_TRUE(REST_API::isUrlEncodedForm(QString::fromUtf8(form))) << form;
    for (const char* other :
         {"", "=1", "a", "a=1&", "&a=1", "a=1&&b=2", "a b=1", "{\"a\":1}", "ä=1"})
        EXPECT_FALSE(REST_API::isUrlEncodedForm(QString::fromUtf8(other))) << other;
}

// A value may hold "=": each pair splits at its first "=" only.
TEST(BodyEncoding, FormEncoding)
{
    const struct {
        const char* input;
        const char* encoded;
    } cases[] = {
        {"size=big box&colour=grün", "size=big%20box&colour=gr%C3%BCn"},
        {"a=1&flag&b=x=y&c=", "a=1&b=x%3Dy&c="},
        {"q=a+b&p=50%", "q=a%2Bb&p=50%25"},
        {"a=1&&b=2", "a=1&b=2"},
        {"flag&a=1", "a=1"},  // a dropped first piece leaves no "&" behind
        {"k=v/w:1", "k=v%2Fw%3A1"},
        {"a=b=c", "a=b%3Dc"},
        {"token=abc==", "token=abc%3D%3D"},
        {"x=%20", "x=%2520"},
        {"=1", "=1"},
        {"{\"a\": 1}", ""},
        {"", ""},
        {"&&", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(REST_API::decodeUrlEncodedForm(QString::fromUtf8(c.input)).toStdString(),
                  c.encoded)
            << c.input;
}

// Each key and value is encoded as Qt's own percent-encoding does it, for
// every character of the first 256, characters beyond them and a lone half
// of a surrogate pair.
TEST(BodyEncoding, FormPiecesAreEncodedAsQtEncodesThem)
{
    QStringList texts;
    for (ushort c = 1; c < 256; ++c)
        if (c != '&' && c != '=') texts << QString(QChar(c));
    texts << QString::fromUtf8("€ 😀 ß") << QString(QChar(0xd800)) << QString(QChar(0xdfff))
          << QString::fromUtf8("ab~-._Z09");
    for (const QString& t : texts) {
        const QString expected =
            QString::fromLatin1(QUrl::toPercentEncoding(t) + "=" + QUrl::toPercentEncoding(t));
        EXPECT_EQ(REST_API::decodeUrlEncodedForm(t + "=" + t), expected) << t.toStdString();
    }
}

TEST(BodyEncoding, WireBytesAreUtf8)
{
    EXPECT_EQ(rest_api_detail::encodeRequestBody("grün"), QByteArray("gr\xc3\xbcn"));
    EXPECT_TRUE(rest_api_detail::encodeRequestBody("").isEmpty());
    EXPECT_EQ(rest_api_detail::encodeRequestBody("a\nb").size(), 3);
}
