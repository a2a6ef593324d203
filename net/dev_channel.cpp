/*
 * Implements the developer channel's key schedule and job intake. accept_dev_challenge must come
 * first: it unscrambles the 16-byte challenge with the fixed challenge seed, derives the receive
 * and send keys from its value and the client random, and builds the hello. Each later message is
 * unscrambled with dev_receive_key, checked, and then the key is XORed with the checksum of the
 * bytes as received. Both ends must therefore handle every message in order, and dev_send_scramble
 * applies the same rule to outgoing messages. Jobs go into dev_job under job_mutex, and in
 * dev_node mode the blob also supplies height, difficulty and counts.
 */
#include "net/dev_channel.h"

#include "app/options.h"
#include "console/clock.h"
#include "net/settings.h"
#include "net/state.h"
#include "pow/byte_order.h"

#include <cstring>
#include <mutex>

std::atomic<uint64_t> dev_receive_key{0};
std::atomic<uint64_t> dev_send_key{0};

namespace {

// A falling count means the daemon restarted its own count: keep what it had.
void update_figure(std::atomic<int32_t>& figure, std::atomic<int32_t>& total, uint32_t fresh)
{
    // The old value is added to total before the caller overwrites figure, so total plus figure
    // keeps the running sum. For example, current 10 and fresh 2 add 10 to total, and figure then
    // becomes 2.
    uint32_t current = static_cast<uint32_t>(figure.load());
    if (fresh < current) total.fetch_add(static_cast<int32_t>(current));
}

// "dev_node:443" mode: a miniblock job (type 0, no alt flag) carries the chain
// figures that the daemon connection would otherwise deliver.
void take_dev_node_figures(const uint8_t* blob, const uint8_t* difficulty)
{
    // Other jobs (byte 40 non-zero or bit 4 of byte 0 set) leave every figure untouched.
    if (blob[40] != 0 || (blob[0] >> 4 & 1) != 0) return;
    difficultyuint64.exchange(load_le64(difficulty));
    uint64_t h = 0;
    // Bytes 3 to 7 are read big-endian. For example, 00 00 01 02 03 gives height 0x010203.
    for (int i = 3; i <= 7; ++i) h = h << 8 | blob[i];
    height.exchange(h);
    // Counts are taken only when bit 0 of byte 43 is set, but difficulty and height are updated
    // either way.
    if ((blob[43] & 1) == 0) return;
    uint32_t fresh_miniblocks = load_le32(blob + 32);
    uint32_t fresh_rejected = load_le32(blob + 36);
    uint32_t fresh_orphans = load_le32(blob + 44);
    update_figure(miniblocks, miniblocks_total, fresh_miniblocks);
    update_figure(rejected, rejected_total, fresh_rejected);
    update_figure(orphans, orphans_total, fresh_orphans);
    // These stores come after the update_figure calls because those calls compare against the old
    // values.
    miniblocks.exchange(static_cast<int32_t>(fresh_miniblocks));
    rejected.exchange(static_cast<int32_t>(fresh_rejected));
    orphans.exchange(static_cast<int32_t>(fresh_orphans));
}

}  // namespace

const char* dev_status_text(dev_status status)
{
    switch (status) {
    case dev_status::ok: return "";
    case dev_status::bad_challenge_size: return "Corrupted Buffer 1";
    case dev_status::bad_challenge_trailer: return "Corrupted Buffer 2";
    case dev_status::short_message: return "msg.size() < 72";
    case dev_status::corrupted_data: return "Corrupted Data";
    }
    return "";
}

dev_status accept_dev_challenge(const std::string& challenge, uint64_t r, std::string& hello)
{
    // Any other length returns before times or keys are touched.
    if (challenge.size() != k_dev_challenge_size) return dev_status::bad_challenge_size;
    int64_t t = now_ms();
    dev_job_time.exchange(t);
    dev_report_time.exchange(t);

    // The challenge is const, so a copy is unscrambled and stripped, leaving the 8-byte server
    // value.
    std::string body = challenge;
    scramble_message(body, dev_channel.challenge_seed);
    if (!strip_message_checksum(body)) return dev_status::bad_challenge_trailer;

    uint64_t v = load_le64(body.data());
    // The same server value and r are combined with different masks, so each direction runs its
    // own key.
    dev_receive_key.store(v ^ dev_channel.receive_key_mask ^ r);
    dev_send_key.store(v ^ dev_channel.send_key_mask ^ r);

    // The hello is built as 56 bytes: r in bytes 0 to 7 and the brand in bytes 8 to 55. The
    // trailer then brings it to 64, and the checksum covers these bytes before they are scrambled
    // with hello_seed.
    hello.assign(k_dev_hello_size - k_checksum_trailer_size, '\0');
    store_le64(hello.data(), r);
    cpu_brand_string(hello.data() + 8);
    append_message_checksum(hello);
    scramble_message(hello, dev_channel.hello_seed);
    return dev_status::ok;
}

dev_status take_dev_message(std::string& message, bool& awaiting_first_job, bool& newly_connected)
{
    newly_connected = false;
    // A message below 72 bytes is rejected before the key is read or moved.
    if (message.size() < k_dev_job_message_min) return dev_status::short_message;
    // The checksum is taken over the bytes as received, before they are unscrambled in place. That
    // is the same value the sender hashes after scrambling, so both keys advance alike.
    uint64_t received_sum = message_checksum(message);
    uint64_t key = dev_receive_key.load();
    scramble_message(message, key);
    if (!strip_message_checksum(message)) return dev_status::corrupted_data;
    // The key moves only after the trailer matches, and on corrupted_data it is left as it was.
    dev_receive_key.store(key ^ received_sum);

    // Layout: bytes 0 to 7 hold the job id (little-endian), 8 to 15 the difficulty and 16 to 63
    // the blob. Any further bytes are ignored.
    const auto* m = reinterpret_cast<const uint8_t*>(message.data());
    uint8_t blob[48];
    uint8_t difficulty[8];
    {
        std::lock_guard<std::mutex> lock(job_mutex);
        dev_job.job_id = load_le64(m);
        std::memcpy(dev_job.difficulty, m + 8, 8);
        std::memcpy(dev_job.blob, m + 16, 48);
        // Local copies let the dev_node figures be read after job_mutex is released.
        std::memcpy(blob, dev_job.blob, 48);
        std::memcpy(difficulty, dev_job.difficulty, 8);
        dev_job_generation.fetch_add(1);
    }

    if (dev_node_mode) take_dev_node_figures(blob, difficulty);

    if (awaiting_first_job) {
        bool expected = false;
        // Only the false-to-true change counts, and dev_ever_connected is never cleared here.
        if (dev_connected.compare_exchange_strong(expected, true)) {
            dev_ever_connected.store(true);
            newly_connected = true;
            awaiting_first_job = false;
        }
    }
    dev_job_time.exchange(now_ms());
    return dev_status::ok;
}

void dev_send_scramble(std::string& message)
{
    uint64_t key = dev_send_key.load();
    scramble_message(message, key);
    // The key advances by the checksum of the scrambled output, which is the same rule the receive
    // side follows.
    dev_send_key.store(key ^ message_checksum(message));
}
