/*
 * Defines fopen and fopen64 for the process, so that calls bound to them are counted by path
 * before going on to the next definition, normally the C library's. The counts sit in one table
 * under a mutex, which count reads and reset clears.
 */
#include "file_opens.h"

#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <mutex>

namespace {

struct Opens {
    std::mutex mutex;
    std::map<std::string, int> byPath;
};

Opens& opens()
{
    static Opens instance;
    return instance;
}

// Runs before the open, so failed attempts count too. Paths are compared as written: "a.pem" and
// "./a.pem" have separate counts.
void note(const char* path)
{
    if (!path) return;
    std::lock_guard<std::mutex> lock(opens().mutex);
    ++opens().byPath[path];
}

using Fopen = FILE* (*)(const char*, const char*);

Fopen next(const char* name) { return reinterpret_cast<Fopen>(dlsym(RTLD_NEXT, name)); }

}  // namespace

extern "C" FILE* fopen(const char* path, const char* mode)
{
    static const Fopen real = next("fopen");
    note(path);
    return real(path, mode);
}

extern "C" FILE* fopen64(const char* path, const char* mode)
{
    static const Fopen real = next("fopen64");
    note(path);
    return real(path, mode);
}

namespace file_opens {

int count(const std::string& path)
{
    std::lock_guard<std::mutex> lock(opens().mutex);
    const auto found = opens().byPath.find(path);
    return found == opens().byPath.end() ? 0 : found->second;
}

void reset()
{
    std::lock_guard<std::mutex> lock(opens().mutex);
    opens().byPath.clear();
}

}  // namespace file_opens
