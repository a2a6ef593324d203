// Challenge, keys and job messages of the developer channel, without sockets.
#include "net/dev_channel.h"
#include "app/options.h"
#include "net/state.h"
#include "support/dev_constants.h"
#include "tests/peers/dev_protocol.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Fresh channel state per test; the connection flags and figures are globals.
class DevChannel : public ::testing::Test {
protected:
    // Declared first, so it is built before saved_mode and destroyed after it.
    scoped_dev_channel constants;
    // Captured when the fixture is built. TearDown restores it because some tests switch
    // dev_node_mode.
    bool saved_mode = dev_node_mode;

    // The flags, times and figures are process globals, so each test starts them from zero.
    void SetUp() override
    {
        dev_connected = false;
        dev_ever_connected = false;
        dev_job_time = 0;
        dev_report_time = 0;
        height = 0;
        difficultyuint64 = 0;
        miniblocks = 0;
        rejected = 0;
        orphans = 0;
        miniblocks_total = 0;
        rejected_total = 0;
        orphans_total = 0;
    }
    void TearDown() override
    {
        dev_node_mode = saved_mode;
        dev_connected = false;
        dev_ever_connected = false;
    }

    // Opens the channel with the node's challenge for v and the miner's random r.
    dev_peer::key_state open(uint64_t v, uint64_t r)
    {
        std::string hello;
        // Besides checking the status, this confirms the hello carries r. The key_state returned
        // is the test's model of the node side, used to seal jobs and open reports.
        EXPECT_EQ(accept_dev_challenge(dev_peer::make_challenge(v), r, hello), dev_status::ok);
        auto content = dev_peer::read_hello(hello);
        EXPECT_TRUE(content);
        if (content) {
            EXPECT_EQ(content->client_random, r);
        }
        return dev_peer::key_state::from(v, r);
    }

    // Takes the wire by value because take_dev_message gets a mutable reference, so a row's string
    // is reused unchanged.
    dev_status take(std::string wire, bool& awaiting)
    {
        bool fresh = false;
        return take_dev_message(wire, awaiting, fresh);
    }
};

TEST_F(DevChannel, ChallengeSetsKeysAndHello)
{
    const uint64_t v = 0x1122334455667788ull, r = 0x99aabbccddeeff00ull;
    std::string hello;
    ASSERT_EQ(accept_dev_challenge(dev_peer::make_challenge(v), r, hello), dev_status::ok);
    // Both keys mix the node's value v with the miner's random r under different constant masks,
    // so they differ from each other.
    EXPECT_EQ(dev_receive_key.load(), v ^ 0x0f0f0f0f0f0f0f0full ^ r);
    EXPECT_EQ(dev_send_key.load(), v ^ 0xf0f0f0f0f0f0f0f0ull ^ r);
    ASSERT_EQ(hello.size(), 64u);
    auto content = dev_peer::read_hello(hello);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->client_random, r);
    char brand[48];
    cpu_brand_string(brand);
    // The hello holds the 48-byte CPU brand as read on this machine.
    EXPECT_EQ(content->cpu_brand, std::string(brand, 48));
    EXPECT_NE(dev_job_time.load(), 0);
    // Accepting a challenge sets both times to the same nonzero instant.
    EXPECT_EQ(dev_report_time.load(), dev_job_time.load());
}

TEST_F(DevChannel, BadChallenges)
{
    std::string good = dev_peer::make_challenge(5), hello;
    struct row {
        std::string challenge;
        dev_status expected;
        bool times_set;
    } rows[] = {
        {good.substr(0, 15), dev_status::bad_challenge_size, false},
        {good + "x", dev_status::bad_challenge_size, false},
        {std::string(), dev_status::bad_challenge_size, false},
        {std::string(good).replace(12, 1, 1, good[12] ^ 0x40), dev_status::bad_challenge_trailer, true},
        {std::string(good).replace(0, 1, 1, good[0] ^ 1), dev_status::bad_challenge_trailer, true},
    };
    for (const auto& r : rows) {
        dev_job_time = 0;
        dev_report_time = 0;
        EXPECT_EQ(accept_dev_challenge(r.challenge, 1, hello), r.expected) << r.challenge.size();
        EXPECT_EQ(dev_job_time.load() != 0, r.times_set);
        EXPECT_EQ(dev_report_time.load() != 0, r.times_set);
    }
    EXPECT_STREQ(dev_status_text(dev_status::bad_challenge_size), "Corrupted Buffer 1");
    EXPECT_STREQ(dev_status_text(dev_status::bad_challenge_trailer), "Corrupted Buffer 2");
}

TEST_F(DevChannel, JobStoredAndReceiveKeyMoves)
{
    auto node = open(77, 88);
    const uint64_t r0 = dev_receive_key.load();
    uint64_t generation = dev_job_generation.load();

    dev_peer::job_params a;
    a.job_id = 0xabc;
    a.difficulty = 12345;
    a.fill = 0x21;
    // Sealing uses the node model's keys, so each sealed message depends on those sealed before it
    // in sequence.
    std::string wire_a = node.seal(dev_peer::job_body(a));
    dev_peer::job_params b = a;
    b.job_id = 0xdef;
    b.extra = 28;  // 100 bytes on the wire: bytes 64..91 are ignored
    std::string wire_b = node.seal(dev_peer::job_body(b));
    ASSERT_EQ(wire_b.size(), 100u);
    // Checksums come from the sealed bytes, taken before take_dev_message gets its copy.
    const uint64_t c0 = message_checksum(wire_a), c1 = message_checksum(wire_b);

    bool awaiting = true, fresh = false;
    std::string m = wire_a;
    // The first accepted job marks the link connected: fresh reports that change and awaiting is
    // cleared.
    ASSERT_EQ(take_dev_message(m, awaiting, fresh), dev_status::ok);
    EXPECT_TRUE(fresh);
    EXPECT_FALSE(awaiting);
    EXPECT_TRUE(dev_connected.load());
    EXPECT_TRUE(dev_ever_connected.load());
    EXPECT_EQ(dev_job_generation.load(), generation + 1);

    m = wire_b;
    ASSERT_EQ(take_dev_message(m, awaiting, fresh), dev_status::ok);
    EXPECT_FALSE(fresh);
    // Each accepted message XORs its wire checksum into the receive key: r0 ^ c0 ^ c1 after two.
    EXPECT_EQ(dev_receive_key.load(), r0 ^ c0 ^ c1);
    EXPECT_EQ(dev_job_generation.load(), generation + 2);

    std::lock_guard<std::mutex> lock(job_mutex);
    EXPECT_EQ(dev_job.job_id, 0xdefu);
    uint64_t difficulty;
    // The difficulty is stored as 8 raw bytes and read back with memcpy in native byte order.
    std::memcpy(&difficulty, dev_job.difficulty, 8);
    EXPECT_EQ(difficulty, 12345u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dev_job.blob), 48), dev_peer::job_blob(b));
}

TEST_F(DevChannel, BadJobMessagesStoreNothing)
{
    auto node = open(1, 2);
    const uint64_t key = dev_receive_key.load();
    const uint64_t generation = dev_job_generation.load();

    dev_peer::key_state copy = node;
    std::string good = copy.seal(dev_peer::job_body({}));
    struct row {
        const char* name;
        std::string wire;
        dev_status expected;
    } rows[] = {
        {"71 bytes", good.substr(0, 71), dev_status::short_message},
        {"empty", std::string(), dev_status::short_message},
        {"flipped byte", std::string(good).replace(30, 1, 1, good[30] ^ 4), dev_status::corrupted_data},
        {"wrong key", dev_peer::key_state{key ^ 1, 0}.seal(dev_peer::job_body({})), dev_status::corrupted_data},
    };
    for (const auto& r : rows) {
        bool awaiting = true;
        EXPECT_EQ(take(r.wire, awaiting), r.expected) << r.name;
        EXPECT_TRUE(awaiting) << r.name;
        EXPECT_EQ(dev_receive_key.load(), key) << r.name;
        EXPECT_EQ(dev_job_generation.load(), generation) << r.name;
        EXPECT_FALSE(dev_connected.load()) << r.name;
    }
    // The channel is still in step: the good message is taken afterwards.
    bool awaiting = true;
    EXPECT_EQ(take(good, awaiting), dev_status::ok);
}

TEST_F(DevChannel, ShortestJobMessageAccepted)
{
    auto node = open(3, 4);
    std::string wire = node.seal(dev_peer::job_body({}));
    ASSERT_EQ(wire.size(), 72u);
    bool awaiting = true;
    EXPECT_EQ(take(wire, awaiting), dev_status::ok);
}

// Because the flag is already set, this message brings no fresh connection, and awaiting is not
// cleared.
TEST_F(DevChannel, AlreadyConnectedKeepsAwaiting)
{
    auto node = open(3, 4);
    dev_connected = true;  // set by an earlier session and not yet cleared
    bool awaiting = true, fresh = true;
    std::string m = node.seal(dev_peer::job_body({}));
    EXPECT_EQ(take_dev_message(m, awaiting, fresh), dev_status::ok);
    EXPECT_FALSE(fresh);
    EXPECT_TRUE(awaiting);
}

TEST_F(DevChannel, DevNodeModeFigures)
{
    dev_node_mode = true;
    auto node = open(9, 10);
    bool awaiting = true;

    dev_peer::job_params job;
    job.user_owned = true;
    job.height = 0x0102030405ull;
    job.difficulty = 777;
    job.miniblocks = 10;
    job.rejected = 4;
    job.orphans = 1;
    ASSERT_EQ(take(node.seal(dev_peer::job_body(job)), awaiting), dev_status::ok);
    EXPECT_EQ(height.load(), 0x0102030405ull);
    EXPECT_EQ(difficultyuint64.load(), 777u);
    EXPECT_EQ(miniblocks.load(), 10);
    EXPECT_EQ(miniblocks_total.load(), 0);

    // The falling miniblocks 10 to 2 adds 10 to the total. The falling orphans 1 to 0 adds 1. The
    // rising rejected 4 to 5 adds nothing.
    job.miniblocks = 2;  // falls: the old count goes to the total
    job.rejected = 5;    // rises: nothing added
    job.orphans = 0;
    ASSERT_EQ(take(node.seal(dev_peer::job_body(job)), awaiting), dev_status::ok);
    EXPECT_EQ(miniblocks.load(), 2);
    EXPECT_EQ(miniblocks_total.load(), 10);
    EXPECT_EQ(rejected.load(), 5);
    EXPECT_EQ(rejected_total.load(), 0);
    EXPECT_EQ(orphans.load(), 0);
    EXPECT_EQ(orphans_total.load(), 1);

    // Rising 2 to 3 leaves the total at 10.
    job.miniblocks = 3;
    ASSERT_EQ(take(node.seal(dev_peer::job_body(job)), awaiting), dev_status::ok);
    EXPECT_EQ(miniblocks.load(), 3);
    EXPECT_EQ(miniblocks_total.load(), 10);

    // HeavyHash jobs and alt blobs leave every figure alone.
    dev_peer::job_params heavy = job;
    heavy.heavy = true;
    heavy.miniblocks = 0;
    heavy.height = 1;
    dev_peer::job_params alt = job;
    alt.alt_flag = true;
    alt.miniblocks = 0;
    alt.height = 1;
    alt.difficulty = 1;
    for (const auto& other : {heavy, alt}) {
        ASSERT_EQ(take(node.seal(dev_peer::job_body(other)), awaiting), dev_status::ok);
        EXPECT_EQ(height.load(), 0x0102030405ull);
        EXPECT_EQ(difficultyuint64.load(), 777u);
        EXPECT_EQ(miniblocks.load(), 3);
        EXPECT_EQ(miniblocks_total.load(), 10);
    }

    // Not user-owned: height and difficulty only.
    dev_peer::job_params plain = job;
    plain.user_owned = false;
    plain.height = 42;
    plain.miniblocks = 0;
    // height moves to 42, while miniblocks keeps 3 even though this job carries 0.
    ASSERT_EQ(take(node.seal(dev_peer::job_body(plain)), awaiting), dev_status::ok);
    EXPECT_EQ(height.load(), 42u);
    EXPECT_EQ(miniblocks.load(), 3);
}

// Outside dev node mode even a user-owned job leaves the figures at their reset zeros.
TEST_F(DevChannel, FiguresUntouchedOutsideDevNodeMode)
{
    dev_node_mode = false;
    auto node = open(9, 10);
    dev_peer::job_params job;
    job.user_owned = true;
    job.height = 99;
    job.miniblocks = 7;
    bool awaiting = true;
    ASSERT_EQ(take(node.seal(dev_peer::job_body(job)), awaiting), dev_status::ok);
    EXPECT_EQ(height.load(), 0u);
    EXPECT_EQ(miniblocks.load(), 0);
}

TEST_F(DevChannel, SendKeyMovesPerMessage)
{
    auto node = open(11, 12);
    const uint64_t s0 = dev_send_key.load();
    std::string first = "first report";
    std::string second = "second report, longer";
    // The checksum goes on before scrambling, just as a report is built.
    append_message_checksum(first);
    append_message_checksum(second);
    std::string plain_first = first, plain_second = second;

    dev_send_scramble(first);
    const uint64_t s1 = dev_send_key.load();
    // The key moves by the checksum of the scrambled bytes, so the node's copy of the key stays in
    // step by reading what arrived.
    EXPECT_EQ(s1, s0 ^ message_checksum(first));
    dev_send_scramble(second);
    EXPECT_EQ(dev_send_key.load(), s1 ^ message_checksum(second));

    auto a = node.open(first);
    auto b = node.open(second);
    ASSERT_TRUE(a && b);
    // open checks the message and returns it without its 8-byte checksum.
    EXPECT_EQ(*a, plain_first.substr(0, plain_first.size() - 8));
    EXPECT_EQ(*b, plain_second.substr(0, plain_second.size() - 8));
}

}  // namespace
