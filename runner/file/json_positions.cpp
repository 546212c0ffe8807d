// Reading where each key of a valid JSON text stands, and the keys given twice.
#include "json_positions.h"

#include <algorithm>

namespace {

struct Scanner {
    const QByteArray& text;
    int at = 0;
    JsonPositions positions;

    void blanks()
    {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
    }

    // A string's text as written, `at` past its closing quote.
    QString string()
    {
        const int start = ++at;
        while (at < text.size() && text[at] != '"') at += text[at] == '\\' ? 2 : 1;
        return QString::fromUtf8(text.mid(start, at++ - start));
    }

    void value(const QString& path)
    {
        blanks();
        if (at >= text.size()) return;
        if (text[at] == '{') {
            ++at;
            QHash<QString, int> seen;
            for (blanks(); at < text.size() && text[at] != '}'; blanks()) {
                if (text[at] == ',') {
                    ++at;
                    continue;
                }
                const int offset = at;
                const QString key = string();
                const QString keyPath = path.isEmpty() ? key : path + '.' + key;
                if (seen.contains(key))
                    positions.twice.append({keyPath, seen.value(key), offset});
                else
                    seen.insert(key, offset);
                if (!positions.offsets.contains(keyPath)) positions.offsets.insert(keyPath, offset);
                blanks();
                ++at;  // the colon
                value(keyPath);
            }
            ++at;
        } else if (text[at] == '[') {
            ++at;
            int index = 0;
            for (blanks(); at < text.size() && text[at] != ']'; blanks()) {
                if (text[at] == ',') {
                    ++at;
                    continue;
                }
                const QString itemPath = path + '[' + QString::number(index++) + ']';
                if (!positions.offsets.contains(itemPath)) positions.offsets.insert(itemPath, at);
                value(itemPath);
            }
            ++at;
        } else if (text[at] == '"') {
            string();
        } else {
            while (at < text.size() && !QByteArrayLiteral(",]} \t\r\n").contains(text[at])) ++at;
        }
    }
};

}  // namespace

JsonPositions jsonPositions(const QByteArray& text)
{
    Scanner scanner{text, 0, {}};
    // Room for every path at once (a key stands before each colon, an
    // element at most before each comma or bracket): growing the table as
    // it fills would cost more per key the larger the file.
    scanner.positions.offsets.reserve(static_cast<int>(std::count_if(
        text.begin(), text.end(), [](char c) { return c == ':' || c == ',' || c == '['; })));
    scanner.value(QString());
    return scanner.positions;
}
