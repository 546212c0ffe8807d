// The last result of a pure function, kept per thread. A cycle hands the same
// texts (a batch's header settings, a body template, a URL) to the same
// function once per data item, often twice: this does the work once.
#pragma once

#include <utility>

namespace rest_api_detail {

template <typename Key, typename Result>
class LastCall {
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
