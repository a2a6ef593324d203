// Close requests on one handshaken stream: however many arrive before the
// node's strand runs, one closing handshake is made and the loop moves on.
#include "net/disconnect.h"
#include "net/net_fixture.h"
#include "tests/peers/getwork_daemon.h"

namespace {

class close_request_test : public net_test {};

TEST_F(close_request_test, repeated_requests_make_one_close_and_the_loop_reconnects)
{
    connection_timing t = short_timing();
    t.read_limit_ms = 5000;
    set_connection_timing(t);
    for (int requests : {1, 2, 8}) {
        SCOPED_TRACE("close requests: " + std::to_string(requests));
        log_capture out;
        getwork_daemon daemon;
        nodes[0] = parse_node_url(daemon.address());
        main_connected.store(false);
        loop_runner loop({0});
        ASSERT_TRUE(wait_until([] { return main_connected.load(); }));

        // All requests are made before the first posted close can run.
        run_on_strand(0, [requests] {
            for (int i = 0; i < requests; ++i) close_ws(0);
        });
        // A parked close would keep the I/O context busy for good: the loop must
        // see its session end well before a silent peer's read limit.
        EXPECT_TRUE(wait_until([&] { return out.contains("return 0"); }, t.read_limit_ms));
        EXPECT_TRUE(wait_until([&] { return out.contains("Reconnect 0 in ") && daemon.connections() >= 2; }))
            << "the loop did not go on to its next attempt";
        EXPECT_EQ(daemon.close_codes(), std::vector<int>{1000});
        EXPECT_EQ(out.count("ws 0 is open"), 1);
        EXPECT_EQ(out.count("ws 0 isn't open"), requests - 1);
        EXPECT_FALSE(out.contains("async_close 1"));
    }
}

}  // namespace
