// Reading where each key of a valid JSON text stands, and the keys given twice.
#include "json_positions.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

class Scanner {
public:
    // With `offsets`, every path's offset goes there; the paths are made
    // only then, or for a key given twice.
    Scanner(const QByteArray& text, QHash<QString, int>* offsets) : text_(text), offsets_(offsets)
    {
    }

    void value()
    {
        blanks();
        if (at_ >= text_.size()) return;
        if (text_[at_] == '{') {
            object();
        } else if (text_[at_] == '[') {
            array();
        } else if (text_[at_] == '"') {
            string();
        } else {
            const std::string_view ends(",]} \t\r\n");
            while (at_ < text_.size() && ends.find(text_[at_]) == std::string_view::npos) ++at_;
        }
    }

    QList<JsonKeyGivenTwice> twice;

private:
    // A piece of the path of the value being read: a key as written, or an
    // element's index.
    struct Piece {
        std::string_view key;  // empty with `index`
        int index = -1;
    };

    void blanks()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    // A string as written, `at_` past its closing quote.
    std::string_view string()
    {
        const int start = ++at_;
        while (at_ < text_.size() && text_[at_] != '"') at_ += text_[at_] == '\\' ? 2 : 1;
        const int end = std::min(at_++, text_.size());
        return {text_.constData() + start, static_cast<size_t>(end - start)};
    }

    QString path() const
    {
        QString text;
        for (const Piece& piece : path_) {
            if (piece.index >= 0) {
                text += QLatin1Char('[') + QString::number(piece.index) + QLatin1Char(']');
            } else {
                if (!text.isEmpty()) text += QLatin1Char('.');
                text += QString::fromUtf8(piece.key.data(), static_cast<int>(piece.key.size()));
            }
        }
        return text;
    }

    // The path being read starts at `offset`.
    void place(int offset)
    {
        if (offsets_) {
            const QString here = path();
            if (!offsets_->contains(here)) offsets_->insert(here, offset);
        }
    }

    void object()
    {
        ++at_;
        // An object's keys so far, by their offsets: looked through while
        // they are few, as most objects' are, and then hashed, so that an
        // object of many keys costs in proportion.
        std::array<std::pair<std::string_view, int>, 8> few;
        size_t fewCount = 0;
        std::unordered_map<std::string_view, int> many;
        for (blanks(); at_ < text_.size() && text_[at_] != '}'; blanks()) {
            if (text_[at_] == ',') {
                ++at_;
                continue;
            }
            const int offset = at_;
            const std::string_view key = string();
            int first = -1;
            if (fewCount < few.size()) {
                const auto end = few.begin() + static_cast<std::ptrdiff_t>(fewCount);
                const auto found = std::find_if(
                    few.begin(), end, [&](const auto& seen) { return seen.first == key; });
                if (found != end)
                    first = found->second;
                else
                    few[fewCount++] = {key, offset};
                if (fewCount == few.size()) many.insert(few.begin(), few.end());
            } else if (const auto [found, added] = many.emplace(key, offset); !added) {
                first = found->second;
            }
            path_.push_back({key});
            if (first >= 0) twice.append({path(), first, offset});
            place(offset);
            blanks();
            ++at_;  // the colon
            value();
            path_.pop_back();
        }
        ++at_;
    }

    void array()
    {
        ++at_;
        int index = 0;
        for (blanks(); at_ < text_.size() && text_[at_] != ']'; blanks()) {
            if (text_[at_] == ',') {
                ++at_;
                continue;
            }
            path_.push_back({{}, index++});
            place(at_);
            value();
            path_.pop_back();
        }
        ++at_;
    }

    const QByteArray& text_;
    QHash<QString, int>* offsets_;
    int at_ = 0;
    std::vector<Piece> path_;
};

}  // namespace

QList<JsonKeyGivenTwice> keysGivenTwice(const QByteArray& text)
{
    Scanner scanner(text, nullptr);
    scanner.value();
    return scanner.twice;
}

QHash<QString, int> keyOffsets(const QByteArray& text)
{
    QHash<QString, int> offsets;
    // Room for every path at once (a key stands before each colon, an
    // element at most before each comma or bracket): growing the table as
    // it fills would cost more per key the larger the file.
    offsets.reserve(static_cast<int>(std::count_if(
        text.begin(), text.end(), [](char c) { return c == ':' || c == ',' || c == '['; })));
    Scanner(text, &offsets).value();
    return offsets;
}
