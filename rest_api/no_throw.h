// Nothing may be thrown into the host: an entry point that meets an
// exception (std::bad_alloc above all) ends what it was doing and says so in
// the log. Saying so may fail for the same reason; then it stays unsaid.
#pragma once

namespace rest_api_detail {

template <typename Report>
void reportQuietly(Report report) noexcept
{
    try {
        report();
    } catch (...) {
    }
}

}  // namespace rest_api_detail
