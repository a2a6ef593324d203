// Daemon messages over a real loopback session: each row is sent by the test
// daemon as the first message of a fresh session, then a marker that is not
// JSON shows that the row has been handled.
#include "net/daemon_message.h"
#include "net/net_fixture.h"
#include "tests/peers/getwork_daemon.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <optional>

namespace {

// Hex text used as the blockhashing_blob of every job that job() builds.
const std::string k_blob = "41fcfc000000000103cb55c700000000c3443540c243d11f706b6836d516a95500000000a09ff42436cd232cf2dcce95";

// Expected values of the global figures after a row. The zero defaults mean a row written as {}
// expects every figure untouched after the reset.
struct figures {
    int32_t blocks = 0;
    int32_t miniblocks = 0;
    int32_t rejected = 0;
    int32_t orphans = 0;
    uint64_t height = 0;
    uint64_t difficulty = 0;
    bool tovrik = false;
};

struct message_case {
    const char* name;
    std::string message;
    std::vector<std::string> lines;     // must appear, in this order
    std::vector<std::string> absent;    // must not appear
    // stored and connected are checked independently: a row may store its job yet leave the link
    // unmarked, as in lasterror_number.
    bool stored;                        // user_job holds the message afterwards
    bool connected;                     // main_connected afterwards
    figures expect;
};

// gtest prints a parameter with this, so a failure names the row and does not dump its bytes.
void PrintTo(const message_case& c, std::ostream* os)
{
    *os << c.name;
}

// extra is pasted before the closing brace, so it must start with a comma. An empty extra gives
// the minimal job with difficulty 10000.
std::string job(const std::string& extra)
{
    return R"({"jobid":"1.0.notified","blockhashing_blob":")" + k_blob + R"(","difficultyuint64":10000)" + extra + "}";
}

// Argument order: blocks, miniblocks, rejected, orphans, height, difficulty, tovrik flag.
figures fig(int32_t b, int32_t mb, int32_t r, int32_t o, uint64_t h, uint64_t d, bool t = false)
{
    return figures{b, mb, r, o, h, d, t};
}

const std::string missing_d = "Missing difficultyuint64";
const std::string missing_b = "Missing blockhashing_blob";
const std::string invalid = "Data is not a valid JSON";

std::vector<message_case> cases()
{
    // 200 nested arrays inside an otherwise valid object. The row below expects the invalid-JSON
    // line for it.
    std::string deep = R"({"blockhashing_blob":"x","difficultyuint64":1,"d":)" + std::string(200, '[') +
                       std::string(200, ']') + "}";
    // Rows show the handling of types: 7.9 becomes 7 and true becomes 1. ±1e300 clamps to
    // INT32_MAX and INT32_MIN. Wrongly typed lasterror or difficulty gives a Socket line after the
    // job is already stored, so stored is true while connected stays false. A message missing
    // difficulty or blob still updates the figures it carries.
    return {
        {"sample_job", job(R"(,"height":1,"blocks":2,"miniblocks":3,"rejected":4,"lasterror":"","status":"")"),
         {"Connected (127.0.0.1:"}, {missing_d, missing_b, "Message from", "Socket:"}, true, true,
         fig(2, 3, 4, 0, 1, 10000)},
        {"array", "[1,2,3]", {missing_d, missing_b}, {"Connected ("}, false, false, {}},
        {"number", "42", {missing_d, missing_b}, {}, false, false, {}},
        {"not_json", "hello{", {invalid, "hello{"}, {missing_d}, false, false, {}},
        {"trailing_text", R"({"blocks":1} x)", {invalid}, {missing_d}, false, false, {}},
        {"comment", R"({"blocks":1 /* c */})", {invalid}, {}, false, false, {}},
        {"empty_message", "", {invalid}, {}, false, false, {}},
        {"lasterror_with_job", job(R"(,"lasterror":"rejected share")"),
         {"Message from your node: rejected share", "Connected ("}, {missing_d}, true, true, fig(0, 0, 0, 0, 0, 10000)},
        {"lasterror_alone", R"({"lasterror":"wait 15 mins","blocks":5,"orphans":6})",
         {"Message from your node: wait 15 mins"}, {missing_d, missing_b}, false, false, fig(5, 0, 0, 6, 0, 0)},
        {"lasterror_number", job(R"(,"lasterror":3,"blocks":9)"), {"Socket: ", "string"},
         {"Connected (", missing_d}, true, false, {}},
        {"blob_only", R"({"blockhashing_blob":"00","height":7})", {missing_d}, {missing_b}, false, false,
         fig(0, 0, 0, 0, 7, 0)},
        {"difficulty_only", R"({"difficultyuint64":5})", {missing_b}, {missing_d}, false, false, fig(0, 0, 0, 0, 0, 5)},
        {"difficulty_string_job", job("").replace(job("").find("10000"), 5, "\"10000\""), {"Socket: "},
         {"Connected ("}, true, false, {}},
        {"blocks_string", R"({"blocks":"x","miniblocks":4})", {missing_d, missing_b, "Socket: ", "number"}, {},
         false, false, {}},
        {"blocks_float", R"({"blocks":7.9})", {missing_d}, {"Socket:"}, false, false, fig(7, 0, 0, 0, 0, 0)},
        {"blocks_true", R"({"blocks":true})", {missing_d}, {"Socket:"}, false, false, fig(1, 0, 0, 0, 0, 0)},
        {"blocks_huge_float", R"({"blocks":1e300,"rejected":-1e300})", {missing_d}, {"Socket:"}, false, false,
         fig(INT32_MAX, 0, INT32_MIN, 0, 0, 0)},
        {"height_true", R"({"height":true,"difficultyuint64":3})", {missing_b, "Socket: "}, {}, false, false, {}},
        {"tovrik_number", R"({"tovrik33_mod":1})", {"Socket: ", "boolean"}, {}, false, false, {}},
        {"tovrik_true", job(R"(,"tovrik33_mod":true)"), {"Connected ("}, {"Socket:"}, true, true,
         fig(0, 0, 0, 0, 0, 10000, true)},
        {"too_deep", deep, {invalid}, {missing_d}, false, false, {}},
    };
}

class daemon_message_test : public net_test, public ::testing::WithParamInterface<message_case> {};

TEST_P(daemon_message_test, lines_job_and_flags)
{
    const message_case& c = GetParam();
    getwork_daemon_options options;
    // No job on connect, so the row is the first message the session handles.
    options.job_on_connect = false;
    getwork_daemon daemon(options);
    nodes[0] = parse_node_url(daemon.address());
    {
        loop_runner loop({0});
        ASSERT_TRUE(wait_until([&] { return daemon.open_connections() == 1; }));
        daemon.send_text(c.message);
        // The marker is not JSON, so its text is echoed in the invalid-JSON log line. That line
        // shows the row before it was fully handled.
        daemon.send_text("end-of-row");
        ASSERT_TRUE(wait_until([&] { return log.contains("end-of-row"); })) << log.text();

        EXPECT_EQ(main_connected.load(), c.connected);
        // user_job and its generation are read under job_mutex, while the loop is still running.
        std::lock_guard<std::mutex> lock(job_mutex);
        if (c.stored) {
            EXPECT_EQ(user_job, nlohmann::json::parse(c.message));
            // Generation 1 means exactly one job was stored, namely this row's.
            EXPECT_EQ(user_job_generation.load(), 1u);
        } else {
            EXPECT_TRUE(user_job.is_null());
            EXPECT_EQ(user_job_generation.load(), 0u);
        }
    }
    const std::string text = log.text();
    // The log is cut at the marker, so lines from handling the marker itself never count for the
    // row.
    const std::string row_part = text.substr(0, text.find("end-of-row"));
    size_t at = 0;
    // Each line is searched for from just past the previous match, which enforces the listed
    // order.
    for (const auto& line : c.lines) {
        size_t found = row_part.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << row_part;
        if (found != std::string::npos)
            at = found + line.size();
    }
    for (const auto& line : c.absent)
        EXPECT_EQ(row_part.find(line), std::string::npos) << "unexpected: " << line;
    // The figures are read after loop_runner has gone out of scope.
    EXPECT_EQ(blocks.load(), c.expect.blocks);
    EXPECT_EQ(miniblocks.load(), c.expect.miniblocks);
    EXPECT_EQ(rejected.load(), c.expect.rejected);
    EXPECT_EQ(orphans.load(), c.expect.orphans);
    EXPECT_EQ(height.load(), c.expect.height);
    EXPECT_EQ(difficultyuint64.load(), c.expect.difficulty);
    EXPECT_EQ(tovrik33_mod.load(), c.expect.tovrik);
}

INSTANTIATE_TEST_SUITE_P(rows, daemon_message_test, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Direct calls: connection is reported once, and not when the flag was already set.
class daemon_message_direct : public net_test {};

// No loop runs here, so the host name is only printed in the Connected line. The second call with
// awaiting already false stores the job again (generation 2) without another Connected line.
TEST_F(daemon_message_direct, connected_line_once_and_not_over_a_set_flag)
{
    nodes[0] = parse_node_url("daemon.example:10100");
    bool awaiting = true;
    const std::string j = job("");
    handle_daemon_message(j, awaiting, 12);
    handle_daemon_message(j, awaiting, 12);
    EXPECT_FALSE(awaiting);
    EXPECT_EQ(log.count("Connected (daemon.example:10100) (12 ms)"), 1);
    EXPECT_EQ(user_job_generation.load(), 2u);

    main_connected.store(true);
    bool second_session_awaiting = true;
    handle_daemon_message(j, second_session_awaiting, 5);
    EXPECT_TRUE(second_session_awaiting);  // the swap failed: still waiting
    EXPECT_EQ(log.count("Connected ("), 1);
}

TEST_F(daemon_message_direct, getwork_debug_echoes_every_message)
{
    // With the flag set, even a message that is not an object is echoed with the GETWORK prefix.
    dev_debug_getwork = true;
    bool awaiting = true;
    handle_daemon_message("[]", awaiting, 0);
    EXPECT_TRUE(log.contains("GETWORK []"));
}

// Depth is the deepest bracket nesting. Brackets inside strings, including after an escaped quote,
// are skipped, so the third case counts only its outer braces.
TEST(json_nesting_depth, counts_brackets_outside_strings)
{
    EXPECT_EQ(json_nesting_depth("1"), 0);
    EXPECT_EQ(json_nesting_depth(R"({"a":[1,{"b":2}]})"), 3);
    EXPECT_EQ(json_nesting_depth(R"({"a":"[[[\"[["})"), 1);
}

}  // namespace
