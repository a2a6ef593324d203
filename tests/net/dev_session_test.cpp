// The developer channel over real sessions against the loopback developer node:
// the opening, the job messages, the reports and the choice among five nodes.
#include "net/dev_channel.h"
#include "miner/dev_report.h"
#include "net/net_fixture.h"
#include "net/session_coroutine.h"
#include "tests/peers/dev_node.h"
#include "tests/peers/dev_share_check.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/context/fixedsize_stack.hpp>

#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

namespace {

using namespace dev_peer;

// One session of a developer node on an I/O context of its own, on a thread of
// its own, as the node's connection loop would run it.
class session_thread {
public:
    explicit session_thread(int index) : index_(index)
    {
        thread_ = std::thread([this] {
            boost::asio::io_context ioc;
            boost::asio::ssl::context ctx(boost::asio::ssl::context::tlsv12_client);
            node_strand strand(ioc);
            set_strand(index_, &strand);
            boost::asio::spawn(
                ioc, std::allocator_arg, boost::context::fixedsize_stack(k_session_stack_bytes),
                [&ioc, &ctx, this](session_yield yield) { do_session(ioc, ctx, yield, index_); },
                [this](std::exception_ptr e) { on_session_end(index_, e); });
            try {
                ioc.run();
            } catch (...) {
            }
            set_strand(index_, nullptr);
            ioc.restart();
            ioc.run();  // what was posted to the strand meanwhile
            set_ws(index_, nullptr);  // the stream must not outlive its I/O context
            ended_.set_value();
        });
    }
    ~session_thread() { thread_.join(); }

    // True once the session has ended (within the limit).
    bool ended(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        return done_.wait_for(limit) == std::future_status::ready;
    }

private:
    int index_;
    std::promise<void> ended_;
    std::future<void> done_ = ended_.get_future();
    std::thread thread_;
};

class DevSession : public net_test {
protected:
    void SetUp() override
    {
        net_test::SetUp();
        connection_timing t = short_timing();
        t.read_limit_ms = 800;  // the silent cases end quickly
        set_connection_timing(t);
        dev_ever_connected = false;
        dev_job_time = 0;
        dev_report_time = 0;
        dev_node_mode = false;
        miniblocks_total = 0;
        rejected_total = 0;
        orphans_total = 0;
    }
    void TearDown() override
    {
        dev_node_mode = false;
        net_test::TearDown();
    }

    static node_config jobs(std::vector<job_params> specs, int keepalive_ms = 0)
    {
        node_config c;
        for (auto& s : specs) c.script.push_back(outgoing::make_job(s));
        c.keepalive_ms = keepalive_ms;
        return c;
    }

    static job_params job(uint64_t id)
    {
        job_params s;
        s.job_id = id;
        s.fill = static_cast<uint8_t>(id);
        return s;
    }
};

// The head starts on a clock the test moves: a node waits until the clock has
// reached its delay, so which node is first past it does not depend on scheduling.
std::mutex head_start_mutex;
std::condition_variable head_start_moved;
int32_t head_start_clock_ms = 0;

void set_head_start_clock(int32_t ms)
{
    {
        std::lock_guard<std::mutex> lock(head_start_mutex);
        head_start_clock_ms = ms;
    }
    head_start_moved.notify_all();
}

void wait_head_start(int, int32_t ms)
{
    std::unique_lock<std::mutex> lock(head_start_mutex);
    // Bounded: a test that fails early must not keep a loop here.
    head_start_moved.wait_for(lock, std::chrono::seconds(60), [ms] { return head_start_clock_ms >= ms; });
}

// Lets every waiting head start pass when the test ends, however it ends.
struct head_start_release {
    ~head_start_release() { set_head_start_clock(1 << 30); }
};

uint64_t stored_job_id()
{
    std::lock_guard<std::mutex> lock(job_mutex);
    return dev_job.job_id;
}

TEST_F(DevSession, FirstGoodJobConnectsOnce)
{
    dev_node node(jobs({job(1), job(2), job(3)}));
    nodes[1] = parse_node_url(node.address());
    const uint64_t generation = dev_job_generation.load();
    {
        session_thread session(1);
        ASSERT_TRUE(wait_until([&] { return dev_job_generation.load() == generation + 3; }));
        EXPECT_TRUE(dev_connected.load());
        EXPECT_TRUE(dev_ever_connected.load());
        EXPECT_EQ(stored_job_id(), 3u);
        // Silent after its jobs: the read times out and marks the node down.
        ASSERT_TRUE(session.ended());
    }
    EXPECT_EQ(log.count("Connected (dev eu1) ("), 1);
    EXPECT_TRUE(log.contains("async_read 1"));
    EXPECT_FALSE(dev_connected.load());
    EXPECT_TRUE(dev_ever_connected.load());
    EXPECT_EQ(active_dev_index.load(), 0);

    auto hello = node.last_hello();
    ASSERT_TRUE(hello);
    char brand[48];
    cpu_brand_string(brand);
    EXPECT_EQ(hello->cpu_brand, std::string(brand, 48));
    auto s = node.stats();
    EXPECT_EQ(s.hellos_ok, 1);
    EXPECT_EQ(s.closes_received, 0);  // a read failure leaves the socket alone
}

struct bad_case {
    const char* name;
    node_config config;
    const char* line;
    bool connected_first;  // a good job came before the fault
    bool closes;           // the miner closes the WebSocket (code 1000)
};

TEST_F(DevSession, FaultsEndTheSession)
{
    auto challenge = [](challenge_kind k) {
        node_config c;
        c.challenge = k;
        return c;
    };
    auto script = [](std::vector<outgoing> messages) {
        node_config c;
        c.script = std::move(messages);
        return c;
    };
    const std::vector<bad_case> cases = {
        {"challenge 15 bytes", challenge(challenge_kind::size_15), "Corrupted Buffer 1", false, true},
        {"challenge 17 bytes", challenge(challenge_kind::size_17), "Corrupted Buffer 1", false, true},
        {"challenge trailer", challenge(challenge_kind::bad_trailer), "Corrupted Buffer 2", false, true},
        {"no challenge", challenge(challenge_kind::silent), "async_read 2", false, false},
        {"job 71 bytes", script({outgoing::make(outgoing::short_71)}), "msg.size() < 72", false, true},
        {"corrupted job", script({outgoing::make_job(job(1)), outgoing::make(outgoing::corrupted, job(2))}),
         "Corrupted Data", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_capture case_log;
        dev_job_time = 0;
        dev_report_time = 0;
        const uint64_t generation = dev_job_generation.load();
        dev_node node(c.config);
        nodes[1] = parse_node_url(node.address());
        {
            session_thread session(1);
            ASSERT_TRUE(session.ended());
        }
        EXPECT_TRUE(case_log.contains(c.line));
        EXPECT_EQ(case_log.contains("Connected (dev eu1)"), c.connected_first);
        EXPECT_EQ(dev_job_generation.load(), generation + (c.connected_first ? 1 : 0));
        EXPECT_FALSE(dev_connected.load());
        EXPECT_EQ(active_dev_index.load(), 0);
        if (c.config.challenge == challenge_kind::bad_trailer) {
            EXPECT_NE(dev_job_time.load(), 0);
            EXPECT_NE(dev_report_time.load(), 0);
        }
        if (c.closes) {
            EXPECT_TRUE(node.wait_for([](const node_stats& s) { return s.closes_received == 1; }));
            EXPECT_EQ(node.stats().last_close_code, 1000);
        } else {
            EXPECT_EQ(node.stats().closes_received, 0);
        }
    }
}

TEST_F(DevSession, ShortestAndLongerJobsAccepted)
{
    job_params longer = job(2);
    longer.extra = 28;  // 100 bytes on the wire
    dev_node node(jobs({job(1), longer}, 50));
    nodes[1] = parse_node_url(node.address());
    const uint64_t generation = dev_job_generation.load();
    session_thread session(1);
    ASSERT_TRUE(wait_until([&] { return dev_job_generation.load() >= generation + 3; }));
    EXPECT_EQ(stored_job_id(), 2u);
    {
        std::lock_guard<std::mutex> lock(job_mutex);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(dev_job.blob), 48), job_blob(longer));
    }
    node.drop();
    ASSERT_TRUE(session.ended());
    EXPECT_FALSE(log.contains("Corrupted"));
    EXPECT_FALSE(log.contains("msg.size()"));
}

TEST_F(DevSession, QueuedReportsFollowTheSendKey)
{
    job_params mini = job(5);
    mini.difficulty = 1;  // every hash is a share
    dev_node node(jobs({mini}, 50));
    nodes[1] = parse_node_url(node.address());
    session_thread session(1);
    ASSERT_TRUE(wait_until([] { return dev_connected.load(); }));

    std::string blob = job_blob(mini);
    uint8_t hashed[48];
    std::memcpy(hashed, blob.data(), 48);
    hashed[44] = 0x7b;  // the worker's nonce
    user_hashes = 11;
    fee_hashes = 22;
    // Queued together: the second waits behind the first and is scrambled with
    // the key as the first moved it.
    sessions[1]->send(encode_dev_report(make_miniblock_share_report(5, hashed, false)));
    sessions[1]->send(encode_dev_report(make_statistics_report()));
    sessions[1]->send(encode_dev_report(make_statistics_report()));
    ASSERT_TRUE(node.wait_for([](const node_stats& s) { return s.reports + s.reports_bad == 3; }));
    auto s = node.stats();
    EXPECT_EQ(s.reports_bad, 0);
    EXPECT_EQ(s.shares_ok, 1);
    EXPECT_EQ(s.statistics, 2);
    auto reports = node.reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[1].user_hashes, 11u);
    EXPECT_EQ(reports[1].fee_hashes, 22u);
    user_hashes = 0;
    fee_hashes = 0;
    node.drop();
    ASSERT_TRUE(session.ended());
}

TEST_F(DevSession, ReportBeforeFirstJobIsDroppedWithoutMovingTheKey)
{
    dev_node node;  // challenge only; the jobs come when the test says
    nodes[1] = parse_node_url(node.address());
    session_thread session(1);
    ASSERT_TRUE(node.wait_for([](const node_stats& s) { return s.hellos_ok == 1; }));
    sessions[1]->send(encode_dev_report(make_statistics_report()));
    EXPECT_TRUE(log.contains("The dev socket was closed. Failed to send the message."));

    node.send(outgoing::make_job(job(1)));
    ASSERT_TRUE(wait_until([] { return dev_connected.load(); }));
    sessions[1]->send(encode_dev_report(make_statistics_report()));
    ASSERT_TRUE(node.wait_for([](const node_stats& s) { return s.reports + s.reports_bad == 1; }));
    EXPECT_EQ(node.stats().reports, 1);
    node.drop();
    ASSERT_TRUE(session.ended());
}

TEST_F(DevSession, DevNodeModeFigures)
{
    dev_node_mode = true;
    job_params a = job(1);
    a.user_owned = true;
    a.height = 4242;
    a.difficulty = 900;
    a.miniblocks = 10;
    job_params b = a;
    b.job_id = 2;
    b.miniblocks = 2;
    job_params heavy = b;
    heavy.job_id = 3;
    heavy.heavy = true;
    heavy.miniblocks = 0;
    heavy.height = 1;
    job_params alt = heavy;
    alt.job_id = 4;
    alt.heavy = false;
    alt.alt_flag = true;
    dev_node node(jobs({a, b, heavy, alt}));
    nodes[1] = parse_node_url(node.address());
    const uint64_t generation = dev_job_generation.load();
    session_thread session(1);
    ASSERT_TRUE(wait_until([&] { return dev_job_generation.load() == generation + 4; }));
    EXPECT_EQ(miniblocks.load(), 2);
    EXPECT_EQ(miniblocks_total.load(), 10);
    EXPECT_EQ(height.load(), 4242u);
    EXPECT_EQ(difficultyuint64.load(), 900u);
    node.drop();
    ASSERT_TRUE(session.ended());
}

TEST_F(DevSession, FirstPastItsHeadStartIsUsed)
{
    never_stop = true;  // the developer loops do not wait for a daemon
    connect_delays = {0, 300, 200, 0, 400, 500};
    connection_timing t = timing();
    t.head_start_wait = wait_head_start;
    // The node in use counts itself out only after it has freed the slot; the
    // losers, waiting for the slot, must not be back at the barrier by then, or
    // it is not the last one out and reports no connection error. A margin, not
    // an order: the loops give no stronger one, so it is wide enough for a
    // thread stalled on a loaded machine.
    t.backoff_start_ms = 1000;
    t.backoff_max_ms = 1000;
    set_connection_timing(t);
    set_head_start_clock(0);
    std::vector<std::unique_ptr<dev_node>> dev;
    for (int i = 1; i <= 5; ++i) {
        dev.push_back(std::make_unique<dev_node>(jobs({job(static_cast<uint64_t>(i))}, 50)));
        nodes[i] = parse_node_url(dev.back()->address());
    }
    {
        loop_runner loops({1, 2, 3, 4, 5});
        head_start_release release;  // before the loops are stopped
        auto& eu0 = *dev[2];
        // eu0 has no head start; the others wait for the clock.
        ASSERT_TRUE(eu0.wait_for([](const node_stats& s) { return s.hellos_ok == 1; }));
        ASSERT_TRUE(wait_until([&] { return log.contains("Connected (dev eu0)"); }));
        // The others end their sessions once past their head starts, before TLS.
        set_head_start_clock(500);
        ASSERT_TRUE(wait_until([] { return dev_start_waiting.load() == 1; }));
        for (int i : {0, 1, 3, 4}) {
            EXPECT_EQ(dev[i]->stats().tcp_accepted, 1) << i;
            EXPECT_EQ(dev[i]->stats().tls_done, 0) << i;
        }
        EXPECT_EQ(active_dev_index.load(), 3);

        // The node in use goes away: the next barrier cycle picks the next one,
        // br (200 ms) ahead of eu1 (300 ms).
        set_head_start_clock(0);
        eu0.go_away();
        set_head_start_clock(200);
        auto& br = *dev[1];
        ASSERT_TRUE(br.wait_for([](const node_stats& s) { return s.hellos_ok == 1; }));
        ASSERT_TRUE(wait_until([&] { return log.contains("Connected (dev br)"); }));
        set_head_start_clock(500);
        ASSERT_TRUE(wait_until([] { return dev_start_waiting.load() == 1; }));
        EXPECT_GE(log.count("Connection error (dev). Retry..."), 1);
        for (int i : {0, 3, 4}) EXPECT_EQ(dev[i]->stats().tls_done, 0) << i;
        EXPECT_EQ(active_dev_index.load(), 2);
    }
}

}  // namespace
