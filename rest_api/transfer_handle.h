// The one owner of a cycle's transfer handle: it opens the handle with the
// common options, lends the cycle's memo with it, and closes it on every way
// out of the cycle.
#pragma once

class REST_API;

namespace rest_api_detail {

struct CycleMemo;

class TransferHandle {
public:
    TransferHandle(REST_API& plugin, CycleMemo& memo);
    ~TransferHandle();
    TransferHandle(const TransferHandle&) = delete;
    TransferHandle& operator=(const TransferHandle&) = delete;

    // The handle, or null when none could be opened.
    void* get() const { return curl_; }

    // After libcurl ran out of memory: resets and closes the handle and opens
    // a new one in its place.
    void renew();

private:
    void open();

    REST_API& plugin_;
    CycleMemo& memo_;
    void* curl_ = nullptr;
};

}  // namespace rest_api_detail
