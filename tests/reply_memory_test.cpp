// A process that runs out of memory while a reply arrives: the write
// callback refuses the bytes it cannot keep, libcurl ends the transfer with
// its write error, and the failure lands in the records. The test binary's
// own operator new fails every allocation from a set size on.
#include "cycle_fixture.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> failingFrom{0};  // 0: no allocation fails

void* allocate(size_t size)
{
    const size_t limit = failingFrom.load();
    if (limit && size >= limit) throw std::bad_alloc();
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}

void* allocateOrNull(size_t size) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

// Every form that allocates, the nothrow ones too (GoogleTest 1.16 uses
// them), so that nothing is freed by another allocator than its own.
void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

TEST(WriteCallback, RefusesBytesItCannotKeep)
{
    const std::string bytes(2 << 20, 'x');
    std::string buffer = "kept";
    failingFrom = 1 << 20;
    const size_t taken =
        CurlWrite_CallbackFunc_StdString(const_cast<char*>(bytes.data()), 1, bytes.size(), &buffer);
    failingFrom = 0;
    EXPECT_EQ(taken, 0u);
    EXPECT_EQ(buffer, "kept");
}

TEST_F(CycleTest, ReplyThatCannotBeKeptIsAFailedTransfer)
{
    // The server's copies of 2.5 MiB are allowed; the reply buffer's growth
    // past 2 MiB, to twice that, is not.
    server.route("/big", {200, std::string(5 << 19, 'x')});
    LogList list = batch({"big", "big"}, "sent");
    failingFrom = 3 << 20;
    const bool result = plugin->writeData(&list);
    failingFrom = 0;
    EXPECT_FALSE(result);
    EXPECT_EQ(list.device.lastError, curl_easy_strerror(CURLE_WRITE_ERROR));
    EXPECT_EQ(list.items[0].values["value"], "sent");
    EXPECT_EQ(server.requests().size(), 1u);  // the URL is passed over after it failed
    EXPECT_EQ(logTexts(virel_stand_in::Level::Error),
              QStringList("Curl error REST API: " + QString(curl_easy_strerror(CURLE_WRITE_ERROR)) +
                          ". curl res: 23"));
}
