// The key a mistyped or other-named key most likely meant.
#include "suggest.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace {

// Optimal string alignment distance.
int distance(const QString& a, const QString& b)
{
    const auto n = static_cast<size_t>(a.size()), m = static_cast<size_t>(b.size());
    const auto at = [](const QString& text, size_t i) { return text[static_cast<int>(i)]; };
    // d[i][j] is the distance between the first i characters of a and the first j of b; row and
    // column 0 stand for the empty prefix.
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
    for (size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
    for (size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            const int cost = at(a, i - 1) == at(b, j - 1) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two neighbours swapped count as one edit: "ab" against "ba" gives 1 here, where two
            // replacements would give 2.
            if (i > 1 && j > 1 && at(a, i - 1) == at(b, j - 2) && at(a, i - 2) == at(b, j - 1))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

}  // namespace

QString nearest(const QString& key, const QStringList& candidates)
{
    // What people write for a key by another name.
    static const QHash<QString, QStringList> synonyms{
        {"method", {"type"}},
        {"verb", {"type"}},
        {"url", {"endpoint"}},
        {"path", {"endpoint"}},
        {"headers", {"header", "default_headers"}},
        {"user", {"username"}},
        {"login", {"username"}},
        {"pass", {"password"}},
    };
    const QString lower = key.toLower();
    // A key without synonyms yields an empty list and falls through to the distance search. Order
    // matters: "headers" gives "header" if that is a candidate, else "default_headers".
    for (const QString& meant : synonyms.value(lower))
        if (candidates.contains(meant)) return meant;
    QString best;
    // Exclusive bound: a key of 7 characters gives 3, so distances up to 2 pass; one of 12 gives
    // 5, so up to 4 pass.
    int bestDistance = std::max(2, static_cast<int>(key.size()) / 3) + 1;  // no further off
    for (const QString& candidate : candidates) {
        const int d = distance(lower, candidate.toLower());
        if (d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    return best;
}

QString suggestion(const QString& key, const QStringList& candidates, const QString& what)
{
    const QString list = what + ": " + candidates.join(QStringLiteral(", "));
    const QString meant = nearest(key, candidates);
    // The two-argument arg fills both places in one pass, so a "%2" inside the key's text is not
    // replaced in turn.
    return meant.isEmpty() ? list : QStringLiteral("did you mean \"%1\"? (%2)").arg(meant, list);
}
