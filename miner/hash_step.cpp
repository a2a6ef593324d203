/*
 * Carries out one worker hash in three steps, called in order. plan_hash advances the worker
 * counter, chooses the user or developer job and writes the next nonce into that job's input.
 * run_hash computes the plain proof of work or the HeavyHash over that input. settle_hash counts
 * the hash, stops when the developer link is stale, and otherwise tests the hash against the
 * matching target and sends any share. The plan points into the worker's own buffers, so the next
 * plan_hash overwrites the nonce it describes.
 */
#include "miner/hash_step.h"

#include "app/options.h"
#include "console/log.h"
#include "miner/counters.h"
#include "miner/dev_report.h"
#include "miner/heavy_job.h"
#include "miner/miner_clock.h"
#include "miner/reports.h"
#include "net/state.h"
#include "pow/byte_order.h"
#include "pow/heavy_target.h"
#include "pow/pow_hash.h"

#include <cstring>

hash_plan plan_hash(worker_state& w)
{
    hash_plan plan{};
    w.hash_counter += 1;
    plan.counter = w.hash_counter;
    plan.on_dev_job = choose_dev_job(w, plan.counter);
    // One nonce is drawn per hash whichever job gets it. A heavy job takes it at the heavy header
    // offset and hashes the whole header length.
    uint32_t nonce = next_nonce(w.nonce_state);
    if (!plan.on_dev_job) {
        store_le32(w.user_blob + k_nonce_offset, nonce);
        plan.input = w.user_blob;
        plan.length = k_blob_size;
    } else if (!w.dev_heavy) {
        store_le32(w.dev_input + k_nonce_offset, nonce);
        plan.input = w.dev_input;
        plan.length = k_blob_size;
    } else {
        store_le32(w.dev_input + k_heavy_nonce_offset, nonce);
        plan.input = w.dev_input;
        plan.length = k_heavy_header_size;
        plan.heavy = true;
    }
    return plan;
}

void run_hash(worker_state& w, pow_context& ctx, const hash_plan& plan, uint8_t hash[32])
{
    if (plan.heavy)
        heavy_job_hash(*w.heavy, ctx, plan.input, hash);
    else
        pow_hash(ctx, plan.input, plan.length, hash);
}

static void send_dev_share(worker_state& w, const hash_plan& plan)
{
    dev_report_time.exchange(miner_now_ms());
    dev_report report = plan.heavy
                            ? make_heavy_share_report(w.dev_job_id, load_le64(w.dev_input + k_heavy_nonce_offset),
                                                      w.dev_job_type)
                            : make_miniblock_share_report(w.dev_job_id, w.dev_input, w.dev_user_owned);
    send_to_dev_session(encode_dev_report(report));
    if (!plan.heavy && w.dev_user_owned) {
        int64_t difficulty;
        // memcpy copies the raw difficulty bytes into an int64 for the log line.
        std::memcpy(&difficulty, w.dev_difficulty, sizeof difficulty);
        log_info_fmt("Thread %d found a nonce (%lld)", w.id, static_cast<long long>(difficulty));
    }
}

static void send_user_share(worker_state& w, const uint8_t hash[32])
{
    std::string share = build_share_submission(w.user_job_copy, w.user_blob);
    if (dev_debug_shares) {
        log_info(share);
        uint8_t reversed[32];
        // Printed last byte first, so a hash whose final byte is 0x00 prints starting with "00".
        for (int i = 0; i < 32; ++i) reversed[i] = hash[31 - i];
        log_info_fmt("hash: %s", hash_to_hex(reversed).c_str());
    }
    queue_on_node(0, share);
    log_info_fmt("Thread %d found a nonce (%lld)", w.id, static_cast<long long>(w.user_difficulty));
}

hash_result settle_hash(worker_state& w, const hash_plan& plan, const uint8_t hash[32], int64_t now)
{
    // Every tenth hash of a worker is the developer's and stays out of hash_count.
    if (plan.counter % 10 != 0) hash_count.fetch_add(1);
    // A stale link stops here, after hash_count but before the statistics counters and the share
    // test, so a share found at that moment is never sent.
    if (!link_is_fresh(now)) return hash_result::dropped;

    count_fresh_hash(w, plan.on_dev_job);

    // Heavy goes first because a heavy plan also has on_dev_job set, and it must be tested against
    // the cached heavy target rather than dev_difficulty.
    if (plan.heavy) {
        if (!heavy_job_meets_target(*w.heavy, hash)) return hash_result::no_share;
        send_dev_share(w, plan);
        return hash_result::dev_share;
    }
    if (plan.on_dev_job) {
        if (!share_test(hash, load_le64(w.dev_difficulty))) return hash_result::no_share;
        send_dev_share(w, plan);
        return hash_result::dev_share;
    }
    if (!share_test(hash, w.user_difficulty)) return hash_result::no_share;
    send_user_share(w, hash);
    return hash_result::user_share;
}
