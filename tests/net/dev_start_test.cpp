// The five developer loops together: start gate, start barrier, head starts
// and the claim of active_dev_index, against loopback listeners.
#include "net/net_fixture.h"
#include "tests/peers/silent_listener.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {

const char* const k_dev_error = "Connection error (dev). Retry...";

class dev_start_test : public net_test {
protected:
    // The losers' wait for a free slot must outlast the slowest session of a
    // cycle (as 1 s does against real nodes), or that cycle has no last loop:
    // the node in use frees its slot just before it counts itself out.
    void SetUp() override
    {
        net_test::SetUp();
        connection_timing t = short_timing();
        t.dev_slot_poll_ms = 500;  // 350 ms past the 150 ms handshake limit, also under load
        t.handshake_limit_ms = 150;
        set_connection_timing(t);
    }

    std::vector<int> dev_indexes() const { return {1, 2, 3, 4, 5}; }
};

// Silent listeners keep the winner in its TLS handshake, so that the others
// lose the claim; per cycle exactly one node gets as far as sending bytes.
TEST_F(dev_start_test, gate_then_one_claim_per_cycle)
{
    std::array<std::unique_ptr<silent_listener>, 5> listeners;
    for (int i = 0; i < 5; ++i) {
        listeners[i] = std::make_unique<silent_listener>();
        nodes[i + 1] = parse_node_url(listeners[i]->address());
    }
    fee_hashes.store(77);
    heavy_fee_hashes.store(5);
    auto accepts = [&] {
        int n = 0;
        for (auto& l : listeners)
            n += l->accepts();
        return n;
    };
    auto talkers = [&] {
        int n = 0;
        for (auto& l : listeners)
            n += l->talkers();
        return n;
    };

    loop_runner loops(dev_indexes());
    // The gate holds every loop while the daemon is down.
    ASSERT_FALSE(wait_until([&] { return accepts() > 0; }, 50));
    EXPECT_EQ(fee_hashes.load(), 77u);
    main_connected.store(true);

    ASSERT_TRUE(wait_until([&] { return log.count(k_dev_error) >= 3; }));
    loops.stop();

    // Every error line closes a whole cycle. A cycle can also end without
    // one: the node in use frees its slot just before it counts itself out,
    // so a loser that polls in that instant starts the next cycle early.
    // Count the cycles that began by the sessions of the busiest loop.
    const int completed = log.count(k_dev_error);
    int begun = 0;
    for (int i = 1; i <= 5; ++i)
        begun = std::max(begun, log.count("start session " + std::to_string(i) + "\n"));
    // The listeners count on their own thread; let them catch up.
    EXPECT_TRUE(wait_until([&] { return talkers() >= completed && accepts() >= 5 * completed; }, 2000))
        << "talkers " << talkers() << ", accepts " << accepts() << ", cycles " << completed;
    EXPECT_LE(talkers(), begun) << "cycles begun " << begun;
    EXPECT_EQ(fee_hashes.load(), 0u);  // cleared when the barrier opened
    EXPECT_EQ(heavy_fee_hashes.load(), 0u);
    EXPECT_EQ(active_dev_index.load(), 0);
    EXPECT_TRUE(log.contains("sleep 5 for 25 ms"));
}

TEST_F(dev_start_test, one_error_line_per_cycle_when_all_fail)
{
    for (int i = 1; i <= 5; ++i)
        nodes[i] = parse_node_url("127.0.0.1:" + std::to_string(unused_loopback_port()));
    never_stop = true;  // passes the gate without a daemon
    loop_runner loops(dev_indexes());
    ASSERT_TRUE(wait_until([&] { return log.count(k_dev_error) >= 3; }));
    loops.stop();
    const int errors = log.count(k_dev_error);
    const int returns = log.count("return ");
    EXPECT_GE(returns, 5 * errors);
    EXPECT_LE(returns, 5 * errors + 4);
    EXPECT_EQ(active_dev_index.load(), 0);
    EXPECT_EQ(dev_start_waiting.load(), 0);
}

}  // namespace
