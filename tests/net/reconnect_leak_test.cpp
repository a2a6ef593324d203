// Many sessions one after another leave no thread and no descriptor behind.
#include "net/net_fixture.h"
#include "tests/peers/getwork_daemon.h"

namespace {

#ifdef KESTRUNE_SANITIZED
constexpr int k_cycles = 20;
#else
constexpr int k_cycles = 100;
#endif

class reconnect_leak_test : public net_test {};

TEST_F(reconnect_leak_test, hundred_reconnects_keep_threads_and_descriptors)
{
    dev_debug = false;  // keep the captured log small
    getwork_daemon daemon;
    nodes[0] = parse_node_url(daemon.address());
    loop_runner loop({0});
    ASSERT_TRUE(wait_until([&] { return daemon.open_connections() == 1 && main_connected.load(); }));
    const int fds = open_fd_count();
    const int threads = thread_count();

    for (int cycle = 1; cycle <= k_cycles; ++cycle) {
        // Alternate the two ways a daemon ends a connection.
        if (cycle % 2)
            daemon.drop_connections();
        else
            daemon.close_connections();
        ASSERT_TRUE(wait_until([&] { return daemon.connections() == cycle + 1 && main_connected.load(); }))
            << "cycle " << cycle;
    }
    EXPECT_TRUE(wait_until([&] { return open_fd_count() == fds && daemon.open_connections() == 1; }))
        << open_fd_count() << " descriptors, " << fds << " before";
    EXPECT_EQ(thread_count(), threads);
    EXPECT_EQ(log.count("Connection error ("), k_cycles);
}

}  // namespace
