// The host's thread cancelled while a cycle waits on the server, or inside
// init: the cancellation passes through the plugin (which must not swallow
// it), every libcurl handle and header list the cycle took is freed on the
// way out, and the plugin serves the next call as before.
#include "cycle_fixture.h"

#include <pthread.h>

#include <chrono>
#include <thread>

namespace {

struct Call {
    VirelInterface* plugin;
    LogList* list;
    bool write;
};

void* runCycle(void* argument)
{
    auto* call = static_cast<Call*>(argument);
    if (call->write)
        call->plugin->writeData(call->list);
    else
        call->plugin->readData(call->list);
    return nullptr;
}

class ThreadCancelTest : public CycleTest {
protected:
    // Runs a cycle on a thread of its own, cancels that thread once the
    // server holds the request, and returns what joining it gave.
    void* cancelledCycle(bool write)
    {
        test_server::Reply stall;
        stall.kind = test_server::Reply::Kind::Stall;
        server.route("/stall", stall);
        LogList list = batch({"stall"}, "v");
        Call call{plugin, &list, write};
        pthread_t thread;
        EXPECT_EQ(pthread_create(&thread, nullptr, runCycle, &call), 0);
        for (int waited = 0; server.requests().empty() && waited < 5000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(server.requests().size(), 1u);
        pthread_cancel(thread);
        void* result = nullptr;
        pthread_join(thread, &result);
        return result;
    }
};

}  // namespace

TEST_F(ThreadCancelTest, CancellationPassesThroughEitherCycle)
{
    server.route("/fine", {200, "fine"});
    for (bool write : {true, false}) {
        SCOPED_TRACE(write ? "write" : "read");
        server.clear();
        curl_boundary::reset();
        EXPECT_EQ(cancelledCycle(write), PTHREAD_CANCELED);
        EXPECT_EQ(curl_boundary::openHandles(), 0);
        EXPECT_EQ(curl_boundary::openLists(), 0);
        // No error line: a cancellation is not the cycle running out of memory.
        EXPECT_EQ(logTexts(virel_stand_in::Level::Error), QStringList());

        LogList next = batch({"fine"}, "v");
        EXPECT_TRUE(write ? plugin->writeData(&next) : plugin->readData(&next));
        EXPECT_EQ(next.items[0].values["value"], "fine");
    }
}

namespace {

// Runs init with a cancellation pending, so that the thread is cancelled at
// the first cancellation point inside it: the host's echo of the
// declaration, a write to standard error.
void* initCancelled(void* argument)
{
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    pthread_cancel(pthread_self());
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
    static_cast<VirelInterface*>(argument)->init();
    return nullptr;
}

}  // namespace

TEST_F(ThreadCancelTest, CancellationInsideInitPassesThrough)
{
    virel_stand_in::setEchoFrom(virel_stand_in::Level::Info);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, initCancelled, plugin), 0);
    void* result = nullptr;
    pthread_join(thread, &result);
    virel_stand_in::setEcho(false);
    EXPECT_EQ(result, PTHREAD_CANCELED);
    EXPECT_EQ(logTexts(virel_stand_in::Level::Error), QStringList());
    EXPECT_TRUE(plugin->init());
}
