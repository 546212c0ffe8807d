// Nothing may be thrown into the host: an entry point that meets an
// exception (std::bad_alloc above all) ends what it was doing and says so in
// the log. Saying so may fail for the same reason; then it stays unsaid.
#pragma once

#include <cxxabi.h>

namespace rest_api_detail {

// Called in a catch (...): rethrows what is not a C++ exception. A host
// thread that is cancelled unwinds with glibc's forced unwind, which must
// go on to the host: swallowing it ends the process.
inline void passForeignExceptions()
{
    if (!abi::__cxa_current_exception_type()) throw;
}

template <typename Report>
void reportQuietly(Report report)
{
    try {
        report();
    } catch (...) {
        passForeignExceptions();
    }
}

}  // namespace rest_api_detail
