// The outgoing queue of node 0 against the loopback daemon: order, discards,
// a failed write, the closing handshake, and shares checked by the daemon.
#include "net/disconnect.h"
#include "net/net_fixture.h"
#include "net/ws_stream.h"
#include "tests/peers/getwork_daemon.h"
#include "tests/peers/silent_listener.h"

#include <nlohmann/json.hpp>

namespace {

// Logged once for each discarded send or dropped queue; tests count it to tell one drop from
// several.
const char* const k_discard_line = "The socket was closed. Failed to send the nonce/message.";

class session_queue_test : public net_test {
protected:
    // Reads the queue under the session's mutex, because the node's I/O thread may be changing it.
    bool queue_empty(int index)
    {
        std::lock_guard<std::mutex> lock(sessions[index]->mutex);
        return sessions[index]->queue.empty();
    }
};

TEST_F(session_queue_test, burst_is_written_in_order)
{
    getwork_daemon daemon;
    nodes[0] = parse_node_url(daemon.address());
    loop_runner loop({0});
    // Sends must wait for main_connected; a send made before it is dropped, as the next test
    // shows.
    ASSERT_TRUE(wait_until([] { return main_connected.load(); }));
    std::vector<std::string> sent;
    for (int i = 0; i < 20; ++i) {
        sent.push_back(R"({"n":)" + std::to_string(i) + "}");
        // Twenty sends made back to back from the test thread must reach the daemon in the order
        // given, with none lost and none discarded.
        sessions[0]->send(sent.back());
    }
    ASSERT_TRUE(wait_until([&] { return daemon.received().size() == sent.size(); }));
    EXPECT_EQ(daemon.received(), sent);
    EXPECT_TRUE(wait_until([&] { return queue_empty(0); }));
    EXPECT_FALSE(log.contains(k_discard_line));
}

TEST_F(session_queue_test, send_while_down_drops_at_once_and_starts_afresh)
{
    // With no stream and no strand, send drops the message at once and logs the discard line
    // exactly once.
    sessions[0]->send("share 1");  // no session yet: no stream, no strand
    EXPECT_EQ(log.count(k_discard_line), 1);
    EXPECT_TRUE(queue_empty(0));

    getwork_daemon_options options;
    options.job_on_connect = false;  // connected at TCP level, main_connected still clear
    getwork_daemon daemon(options);
    nodes[0] = parse_node_url(daemon.address());
    loop_runner loop({0});
    // The TCP connection is open but main_connected is still clear, so this send is dropped as
    // well rather than held until a job arrives.
    ASSERT_TRUE(wait_until([&] { return daemon.open_connections() == 1; }));
    sessions[0]->send("share 2");
    EXPECT_EQ(log.count(k_discard_line), 2);
    EXPECT_TRUE(queue_empty(0));
    EXPECT_TRUE(daemon.received().empty());
}

TEST_F(session_queue_test, failed_write_marks_the_node_down_and_drops_the_queue)
{
    getwork_daemon daemon;
    nodes[0] = parse_node_url(daemon.address());
    loop_runner loop({0});
    ASSERT_TRUE(wait_until([] { return main_connected.load(); }));
    daemon.stop_reading(true);
    daemon.set_stalled(true);  // a later session (after the read limit) stays unconnected
    // Running on the strand puts the shutdown and the three sends in one handler, so no write
    // completes in between; the whole queue must then be dropped with a single discard line, as
    // counted below.
    run_on_strand(0, [] {
        // The sending side goes away under the session; its read stays pending.
        boost::system::error_code ignored;
        boost::beast::get_lowest_layer(get_ws(0)->ws).socket().shutdown(
            boost::asio::ip::tcp::socket::shutdown_send, ignored);
        sessions[0]->send("a");
        sessions[0]->send("b");
        sessions[0]->send("c");
    });
    ASSERT_TRUE(wait_until([&] { return log.contains(k_discard_line); }));
    // The failed write is logged as the async_write step, and disconnect then reports the node
    // down by its address.
    EXPECT_TRUE(log.contains("async_write 2: "));
    EXPECT_TRUE(log.contains("Disconnected (" + daemon.address() + ")"));
    EXPECT_FALSE(main_connected.load());
    EXPECT_TRUE(queue_empty(0));
    EXPECT_EQ(log.count(k_discard_line), 1);
    EXPECT_FALSE(log.contains("ws 0 is"));  // the write path leaves the socket to the session
    EXPECT_TRUE(daemon.received().empty());
}

TEST_F(session_queue_test, close_ws_sends_1000_only_on_an_open_websocket)
{
    {
        getwork_daemon daemon;
        nodes[0] = parse_node_url(daemon.address());
        loop_runner loop({0});
        ASSERT_TRUE(wait_until([] { return main_connected.load(); }));
        daemon.set_stalled(true);  // the loop reconnects at once: no job may mark it connected again
        // disconnect with false also closes the stream, so the daemon receives a close frame with
        // code 1000, the normal-closure code.
        run_on_strand(0, [] { disconnect(0, false); });
        ASSERT_TRUE(wait_until([&] { return !daemon.close_codes().empty(); }));
        EXPECT_EQ(daemon.close_codes(), std::vector<int>{1000});
        EXPECT_TRUE(log.contains("ws 0 is open"));
        EXPECT_FALSE(main_connected.load());
    }
    {
        // Second case: a listener that accepts TCP but never answers TLS keeps the websocket
        // unopened, and the handshake limit is raised to 400 ms so close_ws runs while the session
        // still waits.
        connection_timing t = short_timing();
        t.handshake_limit_ms = 400;
        set_connection_timing(t);
        silent_listener silent;  // the session waits in its TLS handshake
        nodes[0] = parse_node_url(silent.address());
        loop_runner loop({0});
        ASSERT_TRUE(wait_until([&] { return silent.talkers() == 1; }));
        // On a stream that isn't open, close_ws only logs that and sends no close frame.
        run_on_strand(0, [] { close_ws(0); });
        EXPECT_TRUE(log.contains("ws 0 isn't open"));
    }
}

TEST_F(session_queue_test, disconnect_clears_each_flag_once_and_only_for_the_node_in_use)
{
    // No connection is made here; disconnect is called directly to check how it handles the flags.
    nodes[0] = parse_node_url("daemon.example:1");
    main_connected.store(true);
    disconnect(0, true);
    // The second call finds main_connected already clear and logs nothing, so the line is counted
    // once.
    disconnect(0, true);
    EXPECT_FALSE(main_connected.load());
    EXPECT_EQ(log.count("Disconnected (daemon.example:1)"), 1);

    dev_connected.store(true);
    active_dev_index.store(4);
    // Developer nodes share the single dev_connected flag, so disconnect clears it only for the
    // index held in active_dev_index.
    disconnect(3, true);  // not the node in use
    EXPECT_TRUE(dev_connected.load());
    disconnect(4, true);
    disconnect(4, true);
    EXPECT_FALSE(dev_connected.load());
    EXPECT_EQ(log.count("Disconnected (dev)"), 1);
    disconnect(2, false);  // no stream: close_ws does nothing
    EXPECT_FALSE(log.contains("ws 2"));
    // Reset the global claim so later tests start with no developer node in use.
    active_dev_index.store(0);
}

TEST_F(session_queue_test, daemon_checks_shares_and_reports_its_counts)
{
    getwork_daemon_options options;
    options.difficulty = 1;  // every hash passes
    options.block_every = 1;
    getwork_daemon daemon(options);
    nodes[0] = parse_node_url(daemon.address());
    loop_runner loop({0});
    ASSERT_TRUE(wait_until([] { return main_connected.load(); }));
    nlohmann::json job;
    {
        std::lock_guard<std::mutex> lock(job_mutex);
        job = user_job;
    }
    // One share for the current job and one naming a job the daemon never sent; the daemon should
    // count one miniblock and one rejection.
    sessions[0]->send(nlohmann::json{{"jobid", job["jobid"]}, {"mbl_blob", job["blockhashing_blob"]}}.dump());
    sessions[0]->send(nlohmann::json{{"jobid", "unknown"}, {"mbl_blob", job["blockhashing_blob"]}}.dump());
    ASSERT_TRUE(wait_until([&] { return daemon.miniblocks() == 1 && daemon.rejected() == 1; }));
    // The counts reach the miner with a later job, so a second job is sent and awaited by its
    // generation number, 2.
    daemon.send_job();
    ASSERT_TRUE(wait_until([] { return user_job_generation.load() == 2; }));
    // The figures are taken just after the job is stored: wait for them too.
    wait_until([] { return miniblocks.load() == 1 && blocks.load() == 1 && rejected.load() == 1; });
    EXPECT_EQ(miniblocks.load(), 1);
    EXPECT_EQ(blocks.load(), 1);
    EXPECT_EQ(rejected.load(), 1);
}

TEST(difficulty_test, product_below_two_to_the_256)
{
    uint8_t hash[32] = {};
    hash[31] = 0x01;  // 2^248
    // Read as a little-endian number h, the hash passes when h times the difficulty stays below
    // 2^256: 2^248 * 255 is below it, while 2^248 * 256 equals it.
    EXPECT_TRUE(hash_meets_difficulty(hash, 255));
    EXPECT_FALSE(hash_meets_difficulty(hash, 256));
    uint8_t top[32];
    std::fill(std::begin(top), std::end(top), 0xff);
    // All bytes 0xff is 2^256 - 1, which passes only for difficulty 1.
    EXPECT_TRUE(hash_meets_difficulty(top, 1));
    EXPECT_FALSE(hash_meets_difficulty(top, 2));
}

}  // namespace
