// One node-0 session against the loopback daemon: handshakes, failures of each
// step, the read time limit and a message after the node was marked down.
#include "net/disconnect.h"
#include "net/net_fixture.h"
#include "net/session_coroutine.h"
#include "tests/peers/getwork_daemon.h"
#include "tests/peers/silent_listener.h"

namespace {

// Uses net_test's set-up and tear-down unchanged.
class session_test : public net_test {};

TEST_F(session_test, handshake_carries_target_host_agent_and_server_name)
{
    getwork_daemon daemon;
    nodes[0] = parse_node_url(daemon.address());
    loop_runner loop({0});
    ASSERT_TRUE(wait_until([] { return main_connected.load(); }));
    // Exactly one peer record, so a single session reached the daemon.
    auto peers = daemon.peers();
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_EQ(peers[0].target, "/ws/testwallet");
    EXPECT_EQ(peers[0].host, daemon.address());
    // The user agent is Beast's default for the coroutine client, and the TLS server name is the
    // host part of the node address.
    EXPECT_EQ(peers[0].user_agent, "Boost.Beast/347 websocket-client-coro");
    EXPECT_EQ(peers[0].server_name, "127.0.0.1");
    EXPECT_TRUE(log.contains("Connected (" + daemon.address() + ") ("));
}

TEST_F(session_test, empty_wallet_gives_bare_target)
{
    // With an empty wallet the target is only its fixed prefix; waiting for the daemon's
    // connection count is enough to read the recorded target.
    wallet.clear();
    getwork_daemon daemon;
    nodes[0] = parse_node_url(daemon.address());
    loop_runner loop({0});
    ASSERT_TRUE(wait_until([&] { return daemon.connections() == 1; }));
    EXPECT_EQ(daemon.peers()[0].target, "/ws/");
}

TEST_F(session_test, read_time_limit_clears_main_connected)
{
    connection_timing t = short_timing();
    // Reads are limited to 150 ms and the daemon stalls after its first job, so the read times
    // out. That is logged as the async_read step, then as a connection error and a disconnect.
    t.read_limit_ms = 150;
    set_connection_timing(t);
    getwork_daemon daemon;  // one job at connect, then silence
    nodes[0] = parse_node_url(daemon.address());
    loop_runner loop({0});
    ASSERT_TRUE(wait_until([] { return main_connected.load(); }));
    daemon.set_stalled(true);
    ASSERT_TRUE(wait_until([&] { return log.contains("Connection error (" + daemon.address() + "). Retry..."); }));
    EXPECT_TRUE(log.contains("async_read 1: "));
    EXPECT_TRUE(log.contains("Disconnected (" + daemon.address() + ")"));
    // Stop the loop before checking, so no new session can set main_connected again.
    loop.stop();
    EXPECT_FALSE(main_connected.load());
}

TEST_F(session_test, message_after_the_node_was_marked_down_ends_the_session)
{
    getwork_daemon daemon;
    nodes[0] = parse_node_url(daemon.address());
    loop_runner loop({0});
    ASSERT_TRUE(wait_until([] { return main_connected.load(); }));
    run_on_strand(0, [] { disconnect(0, true); });  // as a failed write does
    // The same job again, sent past the stall: the loop reconnects within
    // milliseconds, and a job on that new session must not count here.
    daemon.set_stalled(true);
    // Replays the last job text on the old session; with the node marked down, the session must
    // end after that read instead of storing the job.
    daemon.send_text(daemon.last_job());
    ASSERT_TRUE(wait_until([&] { return log.contains("The connection was closed after async_read"); }));
    // Generation 1 is the first job; storing the replay would have made it 2.
    EXPECT_EQ(user_job_generation.load(), 1u);  // the late job was not stored
    EXPECT_EQ(log.count("Disconnected ("), 1);
}

TEST_F(session_test, unresolvable_host_is_retried_with_a_line_each_time)
{
    // Names under .invalid never resolve, so each retry logs the resolve failure and never reaches
    // the connect step.
    nodes[0] = parse_node_url("kestrune-test.invalid:10100");
    loop_runner loop({0});
    ASSERT_TRUE(wait_until([&] { return log.count("Could not resolve kestrune-test.invalid") >= 3; }));
    loop.stop();
    EXPECT_FALSE(log.contains("start connect"));
}

struct step_failure {
    const char* name;
    const char* word;  // context word of the logged step
};

TEST_F(session_test, each_failing_step_is_logged_with_its_word_and_the_loop_retries)
{
    // Three failures in turn, each in its own scope so the loop and the peer stop before the next
    // begins: nothing listening fails at connect, a silent listener fails at the TLS handshake,
    // and a refused upgrade fails at the websocket handshake.
    connection_timing t = short_timing();
    t.handshake_limit_ms = 150;
    set_connection_timing(t);

    {  // nothing listening
        nodes[0] = parse_node_url("127.0.0.1:" + std::to_string(unused_loopback_port()));
        loop_runner loop({0});
        ASSERT_TRUE(wait_until([&] { return log.count("Connection error (" + nodes[0].url + "). Retry...") >= 2; }));
        EXPECT_TRUE(log.contains("connect: "));
    }
    {  // TCP up, TLS never answered
        silent_listener silent;
        nodes[0] = parse_node_url(silent.address());
        loop_runner loop({0});
        ASSERT_TRUE(wait_until([&] { return log.contains("Connection error (" + silent.address() + "). Retry..."); }));
        EXPECT_TRUE(log.contains("ssl_handshake: "));
    }
    {  // TLS up, upgrade refused
        getwork_daemon_options options;
        options.refuse_websocket = true;
        getwork_daemon daemon(options);
        nodes[0] = parse_node_url(daemon.address());
        loop_runner loop({0});
        ASSERT_TRUE(wait_until([&] { return log.contains("Connection error (" + daemon.address() + "). Retry..."); }));
        EXPECT_TRUE(log.contains("handshake: "));
    }
    EXPECT_FALSE(main_connected.load());
}

TEST_F(session_test, developer_step_failures_are_silent_without_debug)
{
    // Without debug, developer step errors are not logged; only the generic retry line naming dev
    // appears.
    dev_debug = false;
    nodes[1] = parse_node_url("127.0.0.1:" + std::to_string(unused_loopback_port()));
    nodes.resize(2);  // one developer loop: it alone completes the barrier
    main_connected.store(true);
    loop_runner loop({1});
    ASSERT_TRUE(wait_until([&] { return log.count("Connection error (dev). Retry...") >= 2; }));
    loop.stop();
    EXPECT_FALSE(log.contains("connect: "));
}

TEST_F(session_test, session_end_releases_only_its_own_claim_and_rethrows)
{
    // on_session_end releases active_dev_index only when the ending node holds it, and it rethrows
    // a passed exception after releasing. Ending 3 leaves the claim at 2, and ending 2 with an
    // exception clears it to 0 and throws.
    active_dev_index.store(2);
    on_session_end(3, nullptr);
    EXPECT_EQ(active_dev_index.load(), 2);
    EXPECT_THROW(on_session_end(2, std::make_exception_ptr(std::runtime_error("x"))), std::runtime_error);
    EXPECT_EQ(active_dev_index.load(), 0);
    active_dev_index.store(0);
    // Index 0 with no exception returns quietly.
    EXPECT_NO_THROW(on_session_end(0, nullptr));
}

}  // namespace
