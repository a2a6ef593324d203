/*
 * Support for the network tests: stopping the connection-loop threads, running work on a node's
 * strand, resetting the shared connection globals around each test, and counting this process's
 * open descriptors and threads. net_test::SetUp puts every flag, counter and timing back to a
 * known start, and TearDown restores the default timing.
 */
#include "net/net_fixture.h"

#include "net/ws_stream.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/stream_traits.hpp>

#include <atomic>
#include <dirent.h>
#include <future>

// Returns at once when no loops run. A single stop request can miss a session that is blocked in a
// read, so a second thread repeats the request every 5 ms until every loop thread has been joined.
void loop_runner::stop()
{
    if (threads_.empty())
        return;
    // A session may sit in a read: keep closing sockets until the loops are gone.
    std::atomic<bool> done{false};
    std::thread closer([&done] {
        while (!done.load()) {
            request_connection_loops_stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    for (auto& t : threads_)
        t.join();
    done.store(true);
    closer.join();
    threads_.clear();
    // Cleared only after all loops are gone, so the next loop_runner does not see a stale stop
    // request and quit at once.
    connection_loops_stop.store(false);
}

// Blocks the test until fn has run on the strand of node index, for up to 30 s. The ASSERT macros
// return from this void function on failure.
void run_on_strand(int index, const std::function<void()>& fn)
{
    node_strand* strand = get_strand(index);
    ASSERT_NE(strand, nullptr);
    // Shared: after a timeout the posted work may still run.
    auto ran = std::make_shared<std::promise<void>>();
    std::future<void> done = ran->get_future();
    boost::asio::post(*strand, [ran, fn] {
        fn();
        ran->set_value();
    });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the node's strand did not run the work";
}

// Keeps connect, handshake and read limits within seconds and the backoff and poll intervals at a
// few milliseconds, so that retry cycles finish quickly in tests.
connection_timing net_test::short_timing()
{
    connection_timing t;
    t.connect_limit_ms = 2000;
    t.handshake_limit_ms = 2000;
    t.read_limit_ms = 3000;
    t.resolve_retry_ms = 10;
    t.backoff_start_ms = 1;
    t.backoff_max_ms = 8;
    t.long_session_ms = 16;
    t.dev_gate_poll_ms = 1;
    t.dev_barrier_poll_ms = 1;
    t.dev_slot_poll_ms = 2;
    return t;
}

void net_test::SetUp()
{
    init_node_tables();
    set_connection_timing(short_timing());
    connection_loops_stop.store(false);
    main_connected.store(false);
    dev_connected.store(false);
    active_dev_index.store(0);
    dev_start_release.store(0);
    dev_start_waiting.store(0);
    {
        std::lock_guard<std::mutex> lock(job_mutex);
        user_job = nullptr;
    }
    user_job_generation.store(0);
    blocks.store(0);
    miniblocks.store(0);
    rejected.store(0);
    orphans.store(0);
    height.store(0);
    difficultyuint64.store(0);
    tovrik33_mod.store(false);
    dev_debug = true;
    dev_debug_getwork = false;
    never_stop = false;
    wallet = "testwallet";
}

void net_test::TearDown()
{
    // A default-constructed timing replaces the short one, so code outside this fixture does not
    // keep test limits.
    set_connection_timing(connection_timing{});
    dev_debug = false;
    wallet.clear();
}

// Counts directory entries, including "." and ".." and the descriptor opened for the listing
// itself, so the count is higher than the real one. It is only meaningful when compared with
// another count. It returns 0 when the directory cannot be opened.
int open_fd_count()
{
    int n = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr)
            ++n;
        closedir(dir);
    }
    return n;
}

// Same counting as open_fd_count, over the process's task entries.
int thread_count()
{
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (readdir(dir) != nullptr)
            ++n;
        closedir(dir);
    }
    return n;
}
