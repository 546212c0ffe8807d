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

}  // namespace rest_api_detail
