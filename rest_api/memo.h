// The last result of a pure function. A cycle hands the same texts (a
// batch's header settings, a body template, an address) to the same function
// for every data item: a memo that the cycle owns does the work once, and
// goes when the cycle returns.
#pragma once

namespace rest_api_detail {

template <typename Key, typename Result>
class Memo {
public:
    template <typename Compute>
    const Result& get(const Key& key, Compute compute)
    {
        if (!known_ || !(key == key_)) {
            result_ = compute(key);
            key_ = key;
            known_ = true;
        }
        return result_;
    }

private:
    bool known_ = false;
    Key key_{};
    Result result_{};
};

}  // namespace rest_api_detail
