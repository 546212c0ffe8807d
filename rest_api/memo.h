// The last result of a pure function. A cycle hands the same texts (a
// batch's header settings, a body template, an address) to the same function
// for every data item: a memo that the cycle owns does the work once, and
// goes when the cycle returns.
#pragma once

#include <QString>

#include <tuple>
#include <utility>

namespace rest_api_detail {

// Key equality. Texts that a batch repeats are mostly one shared copy, which
// settles the question without reading them.
template <typename T>
bool sameKey(const T& a, const T& b)
{
    return a == b;
}
inline bool sameKey(const QString& a, const QString& b) { return a.isSharedWith(b) || a == b; }
template <typename A, typename B>
bool sameKey(const std::pair<A, B>& a, const std::pair<A, B>& b)
{
    return sameKey(a.first, b.first) && sameKey(a.second, b.second);
}
template <typename... T>
bool sameKey(const std::tuple<T...>& a, const std::tuple<T...>& b)
{
    return std::apply(
        [&](const T&... x) {
            return std::apply([&](const T&... y) { return (sameKey(x, y) && ...); }, b);
        },
        a);
}

template <typename Key, typename Result>
class Memo {
public:
    template <typename Compute>
    const Result& get(const Key& key, Compute compute)
    {
        if (!known_ || !sameKey(key, key_)) {
            result_ = compute(key);
            key_ = key;
            known_ = true;
        }
        return result_;
    }
    // The last result, or the default one before any.
    const Result& last() const { return result_; }

private:
    bool known_ = false;
    Key key_{};
    Result result_{};
};

}  // namespace rest_api_detail
