/*
 * Tests the statistics listener by running run_api_listen on a background thread with a chosen
 * deadline and restart pause, then talking to it over raw sockets. running_listener starts the
 * thread and stops and joins it when the listener object goes away, and figures_set fixes the
 * miner figures so the stats body can be compared exactly. The cases cover the answer to each kind
 * of request, closing after the answer, at the deadline or when the client leaves, the connection
 * limit, failed starts that log and retry, port text and IPv6.
 */
#include "api/api_listen.h"

#include "api/raw_client.h"
#include "miner/counters.h"
#include "net/state.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cerrno>
#include <optional>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Pins the shipped constants the tests count on, such as a deadline far beyond the client's
// 10-second receive bound and exactly 64 idle clients filling the limit.
static_assert(k_api_deadline == 60s);
static_assert(k_api_restart_pause == 1s);
static_assert(k_api_accept_retry_pause == 100ms);
static_assert(k_api_max_connections == 64);

// Runs the listener on its own thread for the length of a test.
class running_listener {
public:
    // control is declared before thread, so it exists, and its deadline and pause are already set,
    // before the thread first reads it.
    running_listener(const std::string& host, const std::string& port, std::chrono::nanoseconds deadline,
                     std::chrono::nanoseconds restart_pause = k_api_restart_pause)
    {
        control.deadline = deadline;
        control.restart_pause = restart_pause;
        thread = std::thread([this, host, port] { run_api_listen(host, port, control); });
    }
    ~running_listener()
    {
        // Stops the listener before joining, so that no test ends while the thread still uses
        // control.
        control.stop();
        thread.join();
    }
    // Waits up to 10 seconds for the bound port; the tests treat 0 as no port.
    uint16_t port() { return control.wait_port(10s); }

    api_listen_control control;
    std::thread thread;
};

// Known figures, so that the stats line is exact.
class figures_set {
public:
    // Sets the shared figures for the length of a test; the destructor zeroes the counters and the
    // hashrate again so that later tests do not see them.
    figures_set()
    {
        miner_hashrate = 1234.567;
        start_time = 0;
        blocks = 10;
        miniblocks = 2;
        rejected = 2;
        orphans = 1;
    }
    ~figures_set()
    {
        miner_hashrate = 0;
        blocks = miniblocks = rejected = orphans = 0;
    }
};

// The stats body expected from those figures; the hashrate 1234.567 shows rounded to two decimals
// as 1234.57.
constexpr const char* k_line = "1234.57 0 v1.14 12 3";

// One raw request and the exact response expected, with the header lines compared in order.
struct request_case {
    const char* name;
    std::string request;
    const char* status_line;  // nullptr: no response at all
    std::vector<std::string> headers;
    std::string body;
};

TEST(ApiListen, AnswersEachRawRequest)
{
    figures_set figures;
    // Short deadline so the partial request ends quickly.
    running_listener listener("127.0.0.1", "0", 1s);
    const uint16_t port = listener.port();
    ASSERT_NE(port, 0);

    // HTTP/1.1 answers carry Connection: close and HTTP/1.0 answers do not; error answers lack the
    // Server line.
    const std::vector<std::string> ok11 = {"Connection: close", "Server: Beast", "Content-Type: text/plain"};
    const std::vector<std::string> ok10 = {"Server: Beast", "Content-Type: text/plain"};
    const std::vector<std::string> bad11 = {"Connection: close", "Content-Type: text/plain"};
    const std::string not_found = "File not found\r\n";
    // The garbage request is built with an explicit length of 15 because it begins with a NUL
    // byte, which would otherwise end the string at once.
    const request_case cases[] = {
        {"GET /stats HTTP/1.1", "GET /stats HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK", ok11, k_line},
        {"GET /stats HTTP/1.0", "GET /stats HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", ok10, k_line},
        {"trailing slash", "GET /stats/ HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", ok11, not_found},
        {"query string", "GET /stats?x=1 HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", ok11, not_found},
        {"upper case target", "GET /STATS HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", ok11, not_found},
        {"404 over HTTP/1.0", "GET / HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", ok10, not_found},
        {"HEAD", "HEAD /stats HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", bad11, "Invalid request-method 'HEAD'"},
        {"POST with a body", "POST /stats HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", "HTTP/1.1 400 Bad Request", bad11,
         "Invalid request-method 'POST'"},
        {"POST over HTTP/1.0", "POST /stats HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request", {"Content-Type: text/plain"},
         "Invalid request-method 'POST'"},
        {"lower-case get is another method", "get /stats HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", bad11,
         "Invalid request-method 'get'"},
        {"HTTP/0.0 answered as HTTP/1.0", "GET /stats HTTP/0.0\r\n\r\n", "HTTP/1.0 200 OK", ok10, k_line},
        {"HTTP/0.0 HEAD answered as HTTP/1.0", "HEAD /stats HTTP/0.0\r\n\r\n", "HTTP/1.0 400 Bad Request",
         {"Content-Type: text/plain"}, "Invalid request-method 'HEAD'"},
        {"partial request: no answer, closed at the deadline", "GET /sta", nullptr, {}, ""},
        {"garbage: no answer", std::string("\x00\x01\xff garbage\r\n\r\n", 15), nullptr, {}, ""},
    };
    // Each case uses a fresh connection, and the server must end every one within the client's
    // 10-second bound, whether or not it answers.
    for (const request_case& c : cases) {
        const raw_reply reply = raw_exchange(port, c.request);
        ASSERT_TRUE(reply.connected) << c.name;
        EXPECT_TRUE(reply.ended) << c.name;
        // Cases without a status line expect the connection to end with no bytes at all.
        if (!c.status_line) {
            EXPECT_EQ(reply.bytes, "") << c.name;
            continue;
        }
        const raw_response response = split_response(reply.bytes);
        EXPECT_EQ(response.status_line, c.status_line) << c.name;
        EXPECT_EQ(response.headers, c.headers) << c.name;
        EXPECT_EQ(response.body, c.body) << c.name;
    }
    // Still serving after all of that.
    EXPECT_EQ(split_response(raw_exchange(port, "GET /stats HTTP/1.1\r\n\r\n").bytes).body, k_line);
}

TEST(ApiListen, EndsTheConnectionRightAfterTheAnswer)
{
    figures_set figures;
    // The shipped deadline: the end of stream must come from the shutdown after the write.
    running_listener listener("127.0.0.1", "0", k_api_deadline);
    const uint16_t port = listener.port();
    ASSERT_NE(port, 0);
    // With a 60-second deadline, an end of stream seen within the client's bound can only come
    // from the server closing after its write.
    const raw_reply reply = raw_exchange(port, "GET /stats HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(reply.ended);
    EXPECT_EQ(split_response(reply.bytes).body, k_line);
}

// With a 200 ms deadline and nothing sent, the server closes without writing a byte.
TEST(ApiListen, DisconnectsASilentClientAtTheDeadline)
{
    running_listener listener("127.0.0.1", "0", 200ms);
    const uint16_t port = listener.port();
    ASSERT_NE(port, 0);
    const raw_reply reply = raw_exchange(port, "");
    EXPECT_TRUE(reply.connected);
    EXPECT_TRUE(reply.ended);
    EXPECT_EQ(reply.bytes, "");
}

TEST(ApiListen, KeepsAnUnansweredClientUntilTheListenerEnds)
{
    figures_set figures;
    // The listener sits in an optional, so the test can stop it with reset while the partial
    // client's socket stays open.
    std::optional<running_listener> listener;
    listener.emplace("127.0.0.1", "0", k_api_deadline);
    const uint16_t port = listener->port();
    ASSERT_NE(port, 0);
    const int partial = raw_connect(port);
    ASSERT_GE(partial, 0);
    raw_send(partial, "GET /sta");
    // Another client is served meanwhile, on the same thread.
    EXPECT_EQ(split_response(raw_exchange(port, "GET /stats HTTP/1.1\r\n\r\n").bytes).body, k_line);
    // Holds only if no byte has arrived and the connection has not ended.
    EXPECT_TRUE(raw_still_open(partial)) << "closed long before its deadline";
    // A stopped listener takes its open connections with it.
    listener.reset();
    raw_reply reply;
    // After the listener stops, the partial client reads end of stream with no bytes.
    raw_receive(partial, reply);
    close(partial);
    EXPECT_TRUE(reply.ended);
    EXPECT_EQ(reply.bytes, "");
}

// A host name rather than a numeric address fails at the address step, and a port held elsewhere
// fails at bind. A 20 ms restart pause lets three cycles pass quickly.
TEST(ApiListen, FailedAttemptLogsItsStepAndRestartsAfterEachPause)
{
    // A port that another listener holds.
    boost::asio::io_context context;
    // Port 0 lets the system choose a free port, and holder keeps it bound while the second case
    // tries it.
    boost::asio::ip::tcp::acceptor holder(context, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
    const std::string taken = std::to_string(holder.local_endpoint().port());
    const struct {
        const char* host;
        std::string port;
        const char* error;
    } cases[] = {
        {"localhost", "0", "Exception in api_listen: address: Invalid argument"},
        {"127.0.0.1", taken, "Exception in api_listen: bind: Address already in use"},
    };
    for (const auto& c : cases) {
        std::string text;
        {
            log_capture capture;
            running_listener listener(c.host, c.port, k_api_deadline, 20ms);
            // Reads the captured log again until at least three Restart lines have appeared.
            wait_until([&] {
                text = capture.text();
                size_t restarts = 0;
                for (size_t at = text.find("Restart..."); at != std::string::npos; at = text.find("Restart...", at + 1))
                    ++restarts;
                return restarts >= 3;
            });
            // No port is published while every attempt fails.
            EXPECT_EQ(listener.control.port(), 0) << c.host;
        }
        // An ERROR line naming the failed step in words, then an INFO line, cycle after cycle.
        std::vector<std::string> lines;
        std::istringstream in(text);
        // Keeps only the listener's lines, so the first six should alternate between ERROR and
        // INFO over three cycles.
        for (std::string line; std::getline(in, line);)
            if (line.find("api_listen") != std::string::npos || line.find("Restart") != std::string::npos)
                lines.push_back(line);
        ASSERT_GE(lines.size(), 6u) << text;
        // i takes 0, 2 and 4, pairing each ERROR line with the Restart line after it.
        for (size_t i = 0; i + 1 < 6; i += 2) {
            EXPECT_NE(lines[i].find(" ERROR "), std::string::npos) << lines[i];
            EXPECT_TRUE(lines[i].ends_with(c.error)) << lines[i];
            EXPECT_NE(lines[i + 1].find(" INFO  "), std::string::npos) << lines[i + 1];
            EXPECT_TRUE(lines[i + 1].ends_with("Restart...")) << lines[i + 1];
        }
    }
}

// With the long deadline, whatever ends a connection within the client's 10-second
// receive bound is not the deadline.
TEST(ApiListen, ClosesAtOnceWhenTheClientClosesItsSide)
{
    running_listener listener("127.0.0.1", "0", k_api_deadline);
    const uint16_t port = listener.port();
    ASSERT_NE(port, 0);
    const struct {
        const char* name;
        std::string sent;
    } cases[] = {
        {"nothing sent", ""},
        {"inside the request line", "GET /sta"},
        {"inside the headers", "GET /stats HTTP/1.1\r\nHost: x"},
    };
    for (const auto& c : cases) {
        const int fd = raw_connect(port);
        ASSERT_GE(fd, 0) << c.name;
        raw_send(fd, c.sent);
        // Only the send side is closed, so the client can still read how the server ends the
        // connection.
        shutdown(fd, SHUT_WR);
        raw_reply reply;
        raw_receive(fd, reply);
        close(fd);
        EXPECT_TRUE(reply.ended) << c.name;
        EXPECT_EQ(reply.bytes, "") << c.name;
    }
}

// The client that leaves (closed, reset, or closed mid-request) gives its place back
// right away: with the limit reached, a new client is answered soon after, not only
// when the deadline frees the place.
TEST(ApiListen, HoldsAtMostTheLimitAndFreesThePlaceOfAClientThatLeft)
{
    figures_set figures;
    const struct {
        const char* name;
        void (*leave)(int fd);
    } cases[] = {
        {"closed", [](int fd) { close(fd); }},
        {"reset", raw_reset},
        {"closed mid-request",
         [](int fd) {
             raw_send(fd, "GET /stats HTTP/1.1\r\nHo");
             close(fd);
         }},
    };
    for (const auto& c : cases) {
        running_listener listener("127.0.0.1", "0", k_api_deadline);
        const uint16_t port = listener.port();
        ASSERT_NE(port, 0);
        std::vector<int> idle;
        // Fills every one of the k_api_max_connections places with a client that sends nothing.
        for (size_t i = 0; i < k_api_max_connections; ++i) {
            idle.push_back(raw_connect(port));
            ASSERT_GE(idle.back(), 0) << c.name;
        }
        // Accepted after the others, so counted after them: closed at once, unanswered
        // (it sends nothing, so that the close is not turned into a reset by unread bytes).
        const raw_reply over = raw_exchange(port, "");
        EXPECT_TRUE(over.connected) << c.name;
        EXPECT_TRUE(over.ended) << c.name;
        EXPECT_EQ(over.bytes, "") << c.name;
        // The extra client is the one dropped, and each of the older clients is still held.
        for (int fd : idle)
            EXPECT_TRUE(raw_still_open(fd)) << c.name;

        // Frees one place in the case's own way, leaving 63 idle clients.
        c.leave(idle.front());
        idle.erase(idle.begin());
        // Refused until the place is free; far less than the deadline either way.
        const auto limit = std::chrono::steady_clock::now() + 10s;
        std::string body;
        // Each attempt uses a new connection, retried every 10 ms until the stats body comes back
        // or 10 seconds pass.
        while ((body = split_response(raw_exchange(port, "GET /stats HTTP/1.1\r\n\r\n").bytes).body) != k_line &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(body, k_line) << c.name;
        for (int fd : idle)
            close(fd);
    }
}

// api_port_number reads leading digits like atoi, accepting a leading space or plus, and keeps the
// low 16 bits. For example, 70000 - 65536 = 4464, 65536 gives 0, -1 gives 65535, and 12ab stops at
// the first letter.
TEST(ApiListen, PortTextReadLikeAtoiLow16Bits)
{
    const struct {
        const char* text;
        uint16_t port;
    } cases[] = {
        {"8080", 8080}, {"70000", 4464}, {"65536", 0},     {"", 0},        {"abc", 0},
        {" 81", 81},    {"+82", 82},     {"12ab", 12},     {"-1", 65535},  {"99999999999999999999999", 65535},
    };
    for (const auto& c : cases)
        EXPECT_EQ(api_port_number(c.text), c.port) << '"' << c.text << '"';
}

// True when an IPv6 socket can bind to ::1 on a system-chosen port; both calls report into ec
// instead of throwing.
bool ipv6_loopback_available()
{
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor probe(context);
    boost::system::error_code ec;
    probe.open(boost::asio::ip::tcp::v6(), ec);
    probe.bind({boost::asio::ip::make_address_v6("::1"), 0}, ec);
    return !ec;
}

TEST(ApiListen, ListensOnANumericIpv6Address)
{
    if (!ipv6_loopback_available())
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    figures_set figures;
    running_listener listener("::1", "0", k_api_deadline);
    const uint16_t port = listener.port();
    ASSERT_NE(port, 0);
    // The final true makes raw_exchange connect to ::1.
    EXPECT_EQ(split_response(raw_exchange(port, "GET /stats HTTP/1.1\r\n\r\n", true).bytes).body, k_line);
}

bool port_is_free(uint16_t port)
{
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor probe(context);
    boost::system::error_code ec;
    probe.open(boost::asio::ip::tcp::v4(), ec);
    // reuse_address lets a port left in TIME_WAIT count as free.
    probe.set_option(boost::asio::socket_base::reuse_address(true), ec);
    probe.bind({boost::asio::ip::make_address_v4("127.0.0.1"), port}, ec);
    return !ec;
}

TEST(ApiListen, Port70000ListensOn4464)
{
    if (!port_is_free(4464))
        GTEST_SKIP() << "port 4464 is taken on this machine";
    figures_set figures;
    running_listener listener("127.0.0.1", "70000", k_api_deadline);
    // The text 70000 keeps its low 16 bits, 70000 - 65536 = 4464.
    ASSERT_EQ(listener.port(), 4464);
    EXPECT_EQ(split_response(raw_exchange(4464, "GET /stats HTTP/1.1\r\n\r\n").bytes).body, k_line);
}

TEST(ApiListen, NonNumericPortListensOnASystemChosenPort)
{
    figures_set figures;
    // Text with no leading digits reads as 0, so the system chooses the port.
    running_listener listener("127.0.0.1", "any", k_api_deadline);
    const uint16_t port = listener.port();
    ASSERT_NE(port, 0);
    EXPECT_EQ(split_response(raw_exchange(port, "GET /stats HTTP/1.1\r\n\r\n").bytes).body, k_line);
}

}  // namespace
