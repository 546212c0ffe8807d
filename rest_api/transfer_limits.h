// The limits every transfer runs under, so that a server cannot hold the
// host's thread or grow its process without bound.
#pragma once

#include <cstddef>

namespace rest_api_detail {

// A reply larger than this is refused: a data item's value is far smaller.
const size_t replyLimit = size_t{16} * 1024 * 1024;
// A transfer that moves no byte for this long ends (a server that accepts and
// then stops answering, or one that drips its reply).
const long stallLimitSeconds = 60;
// No transfer takes longer than this, however it trickles.
const long transferTimeLimitSeconds = 600;
// A header line this long is refused: libcurl 8 leaves it out of the
// request without a word.
const int headerLineLimit = 300 * 1024;

}  // namespace rest_api_detail
