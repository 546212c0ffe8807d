// What an exchange's result means for the data item, as the cycles act on it.
#pragma once

#include <curl/curl.h>

namespace rest_api_detail {

enum class Outcome {
    Reply,           // 2xx: the reply is the data item's new value
    Rejected,        // 300 to 499: the result text goes to the mapping (write cycle)
    Failed,          // 500 and above, or a final 1xx: the result text goes to the item
    TransferFailed,  // no status (0 included): the device's error; the URL is passed over
    OutOfMemory,     // libcurl out of memory before any answer: the data item again
};

inline Outcome classify(int exchangeResult)
{
    if (exchangeResult >= 200 && exchangeResult <= 299) return Outcome::Reply;
    if (exchangeResult >= 300 && exchangeResult <= 499) return Outcome::Rejected;
    if (exchangeResult > 0) return Outcome::Failed;
    if (exchangeResult == -CURLE_OUT_OF_MEMORY) return Outcome::OutOfMemory;
    return Outcome::TransferFailed;
}

// Whether the server answered with a status at all.
inline bool answered(Outcome outcome)
{
    return outcome == Outcome::Reply || outcome == Outcome::Rejected || outcome == Outcome::Failed;
}

}  // namespace rest_api_detail
