/*
 * Holds one worker's job state and the decisions it makes for every hash. User jobs and developer
 * jobs are copied under job_mutex into the worker's own buffers, with that worker's extra nonces
 * written in. choose_dev_job, count_fresh_hash and share_test then route, count and judge each
 * hash. The fee share is recomputed at each developer pick-up, because the alt selection can
 * change with either job.
 */
#include "miner/worker_state.h"

#include "app/options.h"
#include "miner/counters.h"
#include "net/state.h"
#include "pow/byte_order.h"

#include <boost/json.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

worker_state::worker_state() : heavy(make_heavy_job_state()) {}
worker_state::~worker_state() = default;

void start_worker_state(worker_state& w, uint64_t nonce_seed, uint64_t rng_seed)
{
    // A zero state would keep xorshift at zero forever.
    w.nonce_state = nonce_seed == 0 ? 1 : nonce_seed;
    w.thread_rng.seed(rng_seed);
    // Separate user and fee extra nonces keep the worker's two kinds of work apart.
    w.extra_nonce_user = w.thread_rng();
    w.extra_nonce_fee = w.thread_rng();
    std::memset(w.user_blob, 0, sizeof w.user_blob);
    std::memset(w.dev_input, 0, sizeof w.dev_input);
    reset_heavy_target(*w.heavy);
    // In developer-node mode no user job ever comes: generation 0 counts as seen.
    w.user_job_seen = dev_node_mode ? 0 : k_unseen_generation;
}

void decode_blob_hex(const std::string& text, uint8_t blob[k_blob_size])
{
    size_t length = text.size() < 2 * k_blob_size ? text.size() : 2 * k_blob_size;
    for (size_t i = 0; i < length; i += 2) {
        // An odd length decodes the last digit alone. For example, "abc" gives 0xab and then 0x0c.
        char pair[3] = {text[i], i + 1 < length ? text[i + 1] : '\0', '\0'};
        blob[i / 2] = static_cast<uint8_t>(std::strtol(pair, nullptr, 16));
    }
}

int has_alt_flag(const uint8_t* blob)
{
    return (blob[0] >> 4) & 1;
}

bool ready_to_hash(const worker_state& w)
{
    return w.has_user_job || dev_node_mode;
}

bool both_connected()
{
    return main_connected.load() && dev_connected.load() && dev_ever_connected.load();
}

// "difficultyuint64" as an unsigned 64-bit number: integers as they are (a
// negative one wraps), floating point truncated. A float outside the 64-bit
// range saturates instead of being undefined; anything else is a type error.
static uint64_t read_difficulty(const nlohmann::json& value)
{
    if (value.is_number_unsigned()) return value.get<uint64_t>();
    if (value.is_number_integer()) return static_cast<uint64_t>(value.get<int64_t>());
    if (value.is_number_float()) {
        double d = value.get<double>();
        // A value at or above 2^64, or NaN, saturates to all ones.
        if (std::isnan(d) || d >= 18446744073709551616.0) return ~uint64_t{0};
        if (d >= 0) return static_cast<uint64_t>(d);
        // Negative values above -2^63 truncate and then wrap. For example, -1.5 becomes -1, which
        // is 2^64 - 1.
        if (d > -9223372036854775808.0) return static_cast<uint64_t>(static_cast<int64_t>(d));
        // -2^63 and below map to the wrapped value of INT64_MIN.
        return uint64_t{1} << 63;
    }
    throw nlohmann::json::type_error::create(
        302, std::string("type must be number, but is ") + value.type_name(), &value);
}

int pick_up_user_job(worker_state& w)
{
    // An unchanged generation returns without touching the worker.
    if (user_job_generation.load() == w.user_job_seen) return -1;
    nlohmann::json job;
    {
        std::lock_guard<std::mutex> lock(job_mutex);
        job = user_job;
        // Marked seen inside the lock before parsing, so a malformed job is not retried.
        w.user_job_seen = user_job_generation.load();
    }
    // Read everything before replacing anything: a job that fails here must
    // never be hashed, nor its jobid sent with the previous job's blob.
    const auto& blob_text = job.at("blockhashing_blob").get_ref<const std::string&>();
    const uint64_t difficulty = read_difficulty(job.at("difficultyuint64"));
    decode_blob_hex(blob_text, w.user_blob);
    w.user_difficulty = difficulty;
    w.user_job_copy = std::move(job);
    w.has_user_job = true;
    // Written after decoding, so the worker's extra nonce overrides whatever the job held at bytes
    // 36..43.
    store_le64(w.user_blob + k_extra_nonce_offset, w.extra_nonce_user);
    // For example, byte 0 = 0x12 has version nibble 2, so the call returns 0x12 & 0x1f = 18.
    if ((w.user_blob[0] & 0x0f) != 1) return w.user_blob[0] & 0x1f;
    w.alt_selected = has_alt_flag(w.user_blob) != 0;
    return -1;
}

void apply_fee_floor(int32_t& fee_percent, int32_t& fee_percent_alt)
{
    // 9 + 10 = 19 becomes 10/10, while 10 + 10 = 20 is kept.
    if (fee_percent + fee_percent_alt <= k_fee_floor_sum) {
        fee_percent = 10;
        fee_percent_alt = 10;
    }
}

void pick_up_dev_job(worker_state& w)
{
    if (dev_job_generation.load() != w.dev_job_seen) {
        // Zeroing keeps the header bytes past the 40 copied ones at zero.
        std::memset(w.dev_input, 0, sizeof w.dev_input);
        uint8_t flags[8];
        {
            std::lock_guard<std::mutex> lock(job_mutex);
            // Only bytes 0..39 reach dev_input; the flag bytes 40..47 are copied apart.
            std::memcpy(w.dev_input, dev_job.blob, k_dev_flags_offset);
            w.dev_job_id = dev_job.job_id;
            std::memcpy(w.dev_difficulty, dev_job.difficulty, sizeof w.dev_difficulty);
            std::memcpy(flags, dev_job.blob + k_dev_flags_offset, sizeof flags);
            w.dev_job_seen = dev_job_generation.load();
        }
        w.dev_user_owned = (flags[3] & 1) != 0;
        w.dev_job_type = flags[0];
        w.fee_percent = flags[1];
        w.fee_percent_alt = flags[2];
        apply_fee_floor(w.fee_percent, w.fee_percent_alt);

        if (w.dev_job_type != 0) {
            if (dev_node_mode) w.alt_selected = true;
            // A heavy job takes the fee extra nonce at 72..79 and reads the difficulty bytes as a
            // double.
            store_le64(w.dev_input + k_heavy_nonce_offset, w.extra_nonce_fee);
            double difficulty;
            std::memcpy(&difficulty, w.dev_difficulty, sizeof difficulty);
            set_up_heavy_job(*w.heavy, w.dev_input, difficulty);
            w.dev_heavy = true;
            w.dev_alt = true;
        } else {
            w.dev_alt = has_alt_flag(w.dev_input) != 0;
            if (dev_node_mode) w.alt_selected = w.dev_alt;
            w.dev_heavy = false;
            store_le64(w.dev_input + k_extra_nonce_offset,
                         w.dev_user_owned ? w.extra_nonce_user : w.extra_nonce_fee);
        }
    }
    // Runs on every call, even without a new job, because a user pick-up may have changed
    // alt_selected.
    w.fee_share = w.alt_selected ? w.fee_percent_alt : w.fee_percent;
}

uint32_t next_nonce(uint64_t& state)
{
    uint64_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return static_cast<uint32_t>(x);
}

int32_t effective_fee_share(const worker_state& w)
{
    int32_t p = w.fee_share;
    // Raises only shares below 10. For example, 100001 fresh hashes with 30000 alt gives 90000 <
    // 100001, so the share becomes 10.
    if (w.fresh_hashes > k_fee_catch_up_hashes && p < 10 && 3 * w.fresh_alt_hashes < w.fresh_hashes) p = 10;
    return p;
}

bool choose_dev_job(worker_state& w, uint32_t c)
{
    int32_t p = effective_fee_share(w);
    // Every tenth counter value goes to the developer job.
    if (c % 10 == 0 || dev_node_mode) return true;
    // Fee hashes up to 999 go to the developer job in full.
    if (fee_hashes.load() <= k_fee_warmup_hashes) return true;
    if (!both_connected()) return true;
    // The draw is 0..99, so p = 10 gives a 10% chance; a negative p counts as 0.
    return fee_draw(w.thread_rng) < static_cast<uint32_t>(p < 0 ? 0 : p);
}

bool link_is_fresh(int64_t now)
{
    return dev_connected.load() && now - dev_job_time.load() < k_fresh_ms;
}

void count_fresh_hash(worker_state& w, bool on_dev_job)
{
    w.fresh_hashes += 1;
    if (w.alt_selected) w.fresh_alt_hashes += 1;
    // User-owned developer hashes count as user hashes.
    if (w.dev_user_owned || !on_dev_job) {
        user_hashes.fetch_add(1);
        if (w.dev_alt) alt_user_hashes.fetch_add(1);
    } else {
        fee_hashes.fetch_add(1);
        if (w.dev_alt) {
            alt_fee_hashes.fetch_add(1);
            if (w.dev_heavy) heavy_fee_hashes.fetch_add(1);
        }
    }
}

bool share_test(const uint8_t hash[32], uint64_t difficulty)
{
    // Only the carries into bits 256..319 of hash x difficulty matter.
    using u128 = unsigned __int128;
    // The low word's product contributes only its high half as a carry. A final carry of 0 means
    // the product is below 2^256.
    uint64_t carry = static_cast<uint64_t>((u128{difficulty} * load_le64(hash)) >> 64);
    for (int word = 1; word < 4; ++word) {
        u128 sum = u128{difficulty} * load_le64(hash + 8 * word) + carry;
        carry = static_cast<uint64_t>(sum >> 64);
    }
    return carry == 0;
}

std::string blob_to_hex(const uint8_t* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out(2 * size, '0');
    for (size_t i = 0; i < size; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 15];
    }
    return out;
}

std::string build_share_submission(const nlohmann::json& user_job_copy, const uint8_t blob[k_blob_size])
{
    // at throws when the key is missing and get_ref throws when the value is not a string.
    const auto& jobid = user_job_copy.at("jobid").get_ref<const std::string&>();
    boost::json::object share;
    share["jobid"] = jobid;
    share["mbl_blob"] = blob_to_hex(blob, k_blob_size);
    return boost::json::serialize(share);
}
