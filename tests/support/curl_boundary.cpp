/*
 * Defines functions under libcurl's names that count or record calls, apply the faults a test has
 * planned and otherwise forward to the real library. The functions in curl_boundary fill one
 * shared State, guarded by its mutex, which the extern "C" functions consult. Options gather per
 * handle as they are set and are copied into a record when a transfer starts. Call numbers run
 * from the last reset, so a test resets first and plans its faults after that. The macro keeps
 * curl's type-checking macros from standing in for the functions defined here.
 */
#define CURL_DISABLE_TYPECHECK
#include "curl_boundary.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <mutex>
#include <set>

namespace {

// RTLD_NEXT looks past the object that holds this code; a plain lookup could find the wrapper
// itself and recurse without end. F must be the exact pointer type of the named function, as the
// cast checks nothing. A found address is kept for later calls.
template <typename F>
F real(const char* name)
{
    static std::map<std::string, void*> found;
    void*& fn = found[name];
    if (!fn) fn = dlsym(RTLD_NEXT, name);
    return reinterpret_cast<F>(fn);
}

struct Plan {
    std::set<int> numbers;
    bool always = false;
    CURLcode code = CURLE_OUT_OF_MEMORY;
    int calls = 0;
    // Counts this call and tells whether it is to fail.
    bool fails()
    {
        // The count goes up before the test, so the first call is number 1: with numbers {2},
        // calls 1 and 3 pass and call 2 fails. Each intercepted call must ask exactly once, or
        // later numbers shift.
        ++calls;
        return always || numbers.count(calls) > 0;
    }
};

struct State {
    // Recursive because several wrappers forward to libcurl while holding it; a call that came
    // back in on the same thread would deadlock on a plain mutex.
    std::recursive_mutex mutex;
    // One plan per Call enumerator, indexed by its value, so a new enumerator needs a larger
    // array.
    Plan plans[4];
    Plan afterTransfer;  // curl_easy_perform calls that transfer, then return its code
    curl_boundary::Counts counts;
    std::string ca;
    bool bundleNamed = false;  // curl_easy_getinfo's CURLINFO_CAINFO answers `bundle`
    std::string bundle;
    std::map<void*, curl_boundary::Perform> options;
    std::vector<curl_boundary::Perform> performs;
    std::set<void*> handles;
    std::set<void*> unanswered;  // handles whose last transfer was injected
    // 0 means that no cap applies.
    long timeoutCap = 0;
    long status = 0;  // what CURLINFO_RESPONSE_CODE answers after a transfer to statusUrlEnd
    std::string statusUrlEnd;
    std::set<curl_slist*> lists;
};

State& state()
{
    static State s;
    return s;
}

// libcurl calls some of its own entry points (a connection cache opens a
// handle of its own, for one); those calls are not the plugin's and pass by.
bool fromLibcurl(void* caller)
{
    // The load address of the object that defines the real curl_easy_init, looked up once. A
    // caller whose return address lies in an object with the same base is libcurl itself.
    static void* libcurlBase = [] {
        Dl_info info{};
        dladdr(dlsym(RTLD_NEXT, "curl_easy_init"), &info);
        return info.dli_fbase;
    }();
    Dl_info info{};
    return dladdr(caller, &info) && info.dli_fbase == libcurlBase;
}

// libcurl's variadic functions take an enum before their "...": their
// signatures are libcurl's, and every ABI this builds for passes the enum as
// an int, which clang's -Wvarargs cannot know.
#ifdef __clang__
#define CURL_BOUNDARY_VA_START(args, last)                                             \
    _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Wvarargs\"") \
        va_start(args, last);                                                          \
    _Pragma("clang diagnostic pop")
#else
#define CURL_BOUNDARY_VA_START(args, last) va_start(args, last)
#endif

// This has to be a macro: __builtin_return_address(0) must be taken in the wrapper's own frame,
// since in a helper function it would name the wrapper as caller. It returns from the wrapper, so
// it stands before any locking or counting.
#define PASS_LIBCURL_OWN_CALLS(name, type, ...) \
    if (fromLibcurl(__builtin_return_address(0))) return real<type>(name)(__VA_ARGS__)

Plan& plan(curl_boundary::Call call) { return state().plans[static_cast<int>(call)]; }

// Tells which pointer options are recorded as text. Others, such as lists and callbacks, are not C
// strings, and copying them as such would read arbitrary memory.
bool isTextOption(CURLoption option)
{
    switch (option) {
    case CURLOPT_URL:
    case CURLOPT_CUSTOMREQUEST:
    case CURLOPT_USERAGENT:
    case CURLOPT_USERNAME:
    case CURLOPT_PASSWORD:
    case CURLOPT_CAPATH:
    case CURLOPT_PROTOCOLS_STR:
    case CURLOPT_REDIR_PROTOCOLS_STR: return true;
    default: return false;
    }
}

}  // namespace

namespace curl_boundary {

// Handles, their options and the open lists are kept, since they follow live libcurl objects and
// not a test's settings. The URL ending and the bundle path may stay too: they have no effect
// while status is 0 and bundleNamed is false.
void reset()
{
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    for (Plan& p : state().plans) p = Plan();
    state().afterTransfer = Plan();
    state().counts = Counts();
    state().performs.clear();
    state().ca.clear();
    state().bundleNamed = false;
    state().timeoutCap = 0;
    state().status = 0;
}

void reportStatus(long status, const std::string& urlEnd)
{
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().status = status;
    state().statusUrlEnd = urlEnd;
}

void failCalls(Call call, std::vector<int> numbers, CURLcode code)
{
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    // Numbers add up over several calls for the same kind, but the code is replaced for all of
    // them.
    plan(call).numbers.insert(numbers.begin(), numbers.end());
    plan(call).code = code;
}

void answerAfterTransfer(std::vector<int> numbers, CURLcode code)
{
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().afterTransfer.numbers.insert(numbers.begin(), numbers.end());
    state().afterTransfer.code = code;
}

void failAlways(Call call, CURLcode code)
{
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    plan(call).always = true;
    plan(call).code = code;
}

void trustCa(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().ca = path;
}

void nameDefaultBundle(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().bundleNamed = true;
    state().bundle = path;
}

void capTimeout(long seconds)
{
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().timeoutCap = seconds;
}

Counts counts()
{
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().counts;
}

std::vector<Perform> performs()
{
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().performs;
}

int openHandles()
{
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return static_cast<int>(state().handles.size());
}

int openLists()
{
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return static_cast<int>(state().lists.size());
}

}  // namespace curl_boundary

extern "C" {

CURLcode curl_global_init(long flags)
{
    {
        std::lock_guard<std::recursive_mutex> lock(state().mutex);
        ++state().counts.globalInit;
        Plan& p = plan(curl_boundary::Call::GlobalInit);
        if (p.fails()) return p.code;
    }
    return real<CURLcode (*)(long)>("curl_global_init")(flags);
}

void curl_global_cleanup(void)
{
    {
        std::lock_guard<std::recursive_mutex> lock(state().mutex);
        ++state().counts.globalCleanup;
    }
    real<void (*)()>("curl_global_cleanup")();
}

CURL* curl_easy_init(void)
{
    if (fromLibcurl(__builtin_return_address(0))) return real<CURL* (*)()>("curl_easy_init")();
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    ++state().counts.easyInit;
    if (plan(curl_boundary::Call::EasyInit).fails()) return nullptr;
    CURL* handle = real<CURL* (*)()>("curl_easy_init")();
    state().handles.insert(handle);
    state().options[handle] = curl_boundary::Perform{handle, {}, {}, {}, false};
    return handle;
}

void curl_easy_cleanup(CURL* handle)
{
    PASS_LIBCURL_OWN_CALLS("curl_easy_cleanup", void (*)(CURL*), handle);
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    ++state().counts.easyCleanup;
    // The records go before the real cleanup: once freed, the address may be given to a new
    // handle, which must not inherit them.
    state().handles.erase(handle);
    state().options.erase(handle);
    state().unanswered.erase(handle);
    real<void (*)(CURL*)>("curl_easy_cleanup")(handle);
}

void curl_easy_reset(CURL* handle)
{
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    ++state().counts.easyReset;
    // The real reset returns options to their defaults, so the record starts empty again as well.
    // The handle still counts as open.
    state().options[handle] = curl_boundary::Perform{handle, {}, {}, {}, false};
    real<void (*)(CURL*)>("curl_easy_reset")(handle);
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    va_list args;
    CURL_BOUNDARY_VA_START(args, option);
    CURLcode code;
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    // The option's number tells the argument's type, and va_arg must read the type the caller
    // passed. CURLOPT_TIMEOUT (13) lies below 10000 and is a long; CURLOPT_URL (10002) is a
    // pointer. Function pointers and blobs take the last branch.
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        long value = va_arg(args, long);
        // Recorded before the cap: with a cap of 2 and a value of 60, performs() shows 60 while
        // libcurl gets 2.
        state().options[handle].longs[option] = value;
        if (option == CURLOPT_TIMEOUT && state().timeoutCap > 0)
            value = std::min(value, state().timeoutCap);
        code =
            real<CURLcode (*)(CURL*, CURLoption, long)>("curl_easy_setopt")(handle, option, value);
    } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
        const curl_off_t value = va_arg(args, curl_off_t);
        state().options[handle].longs[option] = static_cast<long>(value);
        code = real<CURLcode (*)(CURL*, CURLoption, curl_off_t)>("curl_easy_setopt")(handle, option,
                                                                                     value);
    } else {
        void* value = va_arg(args, void*);
        if (isTextOption(option))
            state().options[handle].texts[option] = value ? static_cast<const char*>(value) : "";
        code =
            real<CURLcode (*)(CURL*, CURLoption, void*)>("curl_easy_setopt")(handle, option, value);
    }
    va_end(args);
    return code;
}

CURLcode curl_easy_perform(CURL* handle)
{
    std::unique_lock<std::recursive_mutex> lock(state().mutex);
    ++state().counts.perform;
    curl_boundary::Perform record = state().options[handle];
    record.at = std::chrono::steady_clock::now();
    Plan& p = plan(curl_boundary::Call::Perform);
    record.injected = p.fails();
    // Both plans count every call, even one the first plan already fails, so their numbers mean
    // the same calls. With failCalls on 1 and answerAfterTransfer on 2, the first transfer is not
    // made and the second is made but has its code replaced.
    const bool replaced = state().afterTransfer.fails();
    // Stored before the transfer, so the record can be seen while the transfer still runs, and
    // records stand in the order the calls began.
    state().performs.push_back(record);
    // A transfer that was not made sent nothing and got no answer: its
    // handle reports neither, as after a real transfer that failed before
    // sending.
    if (record.injected) {
        state().unanswered.insert(handle);
        return p.code;
    }
    // From here the handle makes a real transfer, so curl_easy_getinfo may answer from libcurl
    // again.
    state().unanswered.erase(handle);
    // Set last, so it overrides a CA file set on the handle earlier.
    if (!state().ca.empty())
        real<CURLcode (*)(CURL*, CURLoption, const char*)>("curl_easy_setopt")(
            handle, CURLOPT_CAINFO, state().ca.c_str());
    const CURLcode replacement = state().afterTransfer.code;
    // A transfer can block for long; unlocked, other threads can still use the boundary. What is
    // needed afterwards has been copied to locals.
    lock.unlock();
    const CURLcode code = real<CURLcode (*)(CURL*)>("curl_easy_perform")(handle);
    return replaced ? replacement : code;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
{
    va_list args;
    CURL_BOUNDARY_VA_START(args, info);
    // Each info writes its answer through a pointer, so one void* serves them all and is cast
    // below to the type that info uses.
    void* out = va_arg(args, void*);
    va_end(args);
    PASS_LIBCURL_OWN_CALLS("curl_easy_getinfo", CURLcode(*)(CURL*, CURLINFO, void*), handle, info,
                           out);
    {
        std::lock_guard<std::recursive_mutex> lock(state().mutex);
        // Tested before the reported status, so an injected transfer answers 0 even if its URL has
        // the chosen ending. The download size has its own branch because it is a curl_off_t, not
        // a long.
        if ((info == CURLINFO_RESPONSE_CODE || info == CURLINFO_REQUEST_SIZE) &&
            state().unanswered.count(handle)) {
            *static_cast<long*>(out) = 0;
            return CURLE_OK;
        }
        if (info == CURLINFO_SIZE_DOWNLOAD_T && state().unanswered.count(handle)) {
            *static_cast<curl_off_t*>(out) = 0;
            return CURLE_OK;
        }
        const std::string& url = state().options[handle].texts[CURLOPT_URL];
        const std::string& end = state().statusUrlEnd;
        // Compares the end of the URL; the size test keeps the subtraction from wrapping around
        // when the URL is the shorter one. An empty ending matches every URL.
        if (info == CURLINFO_RESPONSE_CODE && state().status && url.size() >= end.size() &&
            url.compare(url.size() - end.size(), end.size(), end) == 0) {
            *static_cast<long*>(out) = state().status;
            return CURLE_OK;
        }
        // The caller gets a pointer into the stored string, which holds until the bundle is named
        // again.
        if (info == CURLINFO_CAINFO && state().bundleNamed) {
            *static_cast<const char**>(out) =
                state().bundle.empty() ? nullptr : state().bundle.c_str();
            return CURLE_OK;
        }
    }
    return real<CURLcode (*)(CURL*, CURLINFO, void*)>("curl_easy_getinfo")(handle, info, out);
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text)
{
    PASS_LIBCURL_OWN_CALLS("curl_slist_append", curl_slist * (*)(curl_slist*, const char*), list,
                           text);
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    ++state().counts.slistAppend;
    // On an injected failure the list passed in is left as it was and still belongs to the caller,
    // as with the real function.
    if (plan(curl_boundary::Call::SlistAppend).fails()) return nullptr;
    curl_slist* longer =
        real<curl_slist* (*)(curl_slist*, const char*)>("curl_slist_append")(list, text);
    // Appending "a" to null and then "b" to the result gives one entry here, so openLists() is 1
    // until the list is freed.
    if (longer && !list) state().lists.insert(longer);  // a new list; appends keep its head
    return longer;
}

void curl_slist_free_all(struct curl_slist* list)
{
    PASS_LIBCURL_OWN_CALLS("curl_slist_free_all", void (*)(curl_slist*), list);
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    ++state().counts.slistFreeAll;
    state().lists.erase(list);
    real<void (*)(curl_slist*)>("curl_slist_free_all")(list);
}

}  // extern "C"
