/*
 * Validates one text message from the daemon, stores it as user_job under job_mutex when it is a
 * complete job, reports the daemon's lasterror or the missing keys, and copies any chain figures
 * it carries into the shared atomics. A job must have both difficultyuint64 and blockhashing_blob;
 * storing one also bumps user_job_generation. The text is parsed only after json::accept passes
 * and a string-aware bracket count stays within k_max_message_depth. The first job that arrives
 * while awaiting_first_job is set flips main_connected and clears the flag, so the Connected line
 * is printed once per session.
 */
#include "net/daemon_message.h"

#include "app/options.h"
#include "console/log.h"
#include "net/node_table.h"
#include "net/state.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>

using nlohmann::json;

namespace {

// Same conversions as the JSON library's typed read, except that a floating
// value outside the target range saturates instead of being undefined.
int32_t read_int32(const json& value)
{
    // Floats are truncated and then clamped, while integers keep the library's own conversion. For
    // example, 3.9 gives 3 and -1e10 gives INT32_MIN.
    if (value.is_number_float()) {
        double d = std::trunc(value.get<double>());
        if (std::isnan(d)) return 0;
        // Both int32 bounds are exact in double, so a value equal to a bound also returns that
        // bound.
        if (d <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
        if (d >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
        return static_cast<int32_t>(d);
    }
    return value.get<int32_t>();
}

uint64_t read_uint64(const json& value)
{
    if (value.is_number_float()) {
        double d = std::trunc(value.get<double>());
        if (std::isnan(d)) return 0;
        // 0x1p64 is 2^64, one past the uint64 range. A value such as 1e20 therefore gives
        // UINT64_MAX.
        if (d >= 0x1p64) return std::numeric_limits<uint64_t>::max();
        if (d >= 0) return static_cast<uint64_t>(d);
        if (d >= -0x1p63) return static_cast<uint64_t>(static_cast<int64_t>(d));  // wraps like an integer
        // Below -2^63 the int64 cast would be out of range, so such values give 0 instead.
        return 0;
    }
    return value.get<uint64_t>();
}

void read_figures(const json& j)
{
    // Each figure is replaced only when its key is present, and an absent key keeps the previous
    // value. tovrik33_mod is read with a plain get<bool>, so a non-boolean value throws.
    auto it = j.find("blocks");
    if (it != j.end()) blocks.exchange(read_int32(*it));
    it = j.find("miniblocks");
    if (it != j.end()) miniblocks.exchange(read_int32(*it));
    it = j.find("rejected");
    if (it != j.end()) rejected.exchange(read_int32(*it));
    it = j.find("orphans");
    if (it != j.end()) orphans.exchange(read_int32(*it));
    it = j.find("height");
    if (it != j.end()) height.exchange(read_uint64(*it));
    it = j.find("difficultyuint64");
    if (it != j.end()) difficultyuint64.exchange(read_uint64(*it));
    it = j.find("tovrik33_mod");
    if (it != j.end()) tovrik33_mod.exchange(it->get<bool>());
}

}  // namespace

// Brackets inside strings are skipped, and a backslash skips the next character so an escaped
// quote does not end the string. For example, {"a":[1,{"b":"]"}]} gives 3.
int json_nesting_depth(std::string_view text)
{
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
        } else if (c == ']' || c == '}') {
            // In valid JSON the closers match the openers, so only the running maximum matters.
            --depth;
        }
    }
    return deepest;
}

void handle_daemon_message(std::string_view m, bool& awaiting_first_job, int64_t connect_ms)
{
    if (dev_debug_getwork) log_info_fmt("GETWORK %.*s", static_cast<int>(m.size()), m.data());

    // accept runs first, so the depth count only ever sees valid JSON, which is what it relies on.
    if (!json::accept(m.begin(), m.end()) || json_nesting_depth(m) > k_max_message_depth) {
        log_error_fmt("Data is not a valid JSON");
        log_info_fmt_debug("%.*s", static_cast<int>(m.size()), m.data());
        return;
    }
    json j = json::parse(m.begin(), m.end());

    // A valid array or scalar is reported as lacking both job keys and is otherwise dropped.
    if (!j.is_object()) {
        log_error_fmt("Missing difficultyuint64");
        log_error_fmt("Missing blockhashing_blob");
        return;
    }

    const bool has_difficulty = j.contains("difficultyuint64");
    const bool has_blob = j.contains("blockhashing_blob");
    const bool is_job = has_difficulty && has_blob;
    // Only a message with both keys replaces the job. The generation count changes with each
    // stored job, so readers can tell a new job from the old one.
    if (is_job) {
        std::lock_guard<std::mutex> lock(job_mutex);
        user_job = j;
        user_job_generation.fetch_add(1);
    }

    auto lasterror = j.find("lasterror");
    // A non-empty lasterror replaces the missing-key lines. A lasterror that is not a string
    // throws a type error from get.
    if (lasterror != j.end() && *lasterror != json("")) {
        log_error_fmt("Message from your node: %s", lasterror->get<std::string>().c_str());
    } else {
        if (!has_difficulty) log_error_fmt("Missing difficultyuint64");
        if (!has_blob) log_error_fmt("Missing blockhashing_blob");
    }

    // Figures are read from every object, including error messages that carry no job.
    read_figures(j);

    if (awaiting_first_job && is_job) {
        bool expected = false;
        // Only the false-to-true change logs and clears the flag. If main_connected is already
        // true, awaiting_first_job stays set and a later job tries again.
        if (main_connected.compare_exchange_strong(expected, true)) {
            log_info_fmt("Connected (%s) (%d ms)", nodes[0].url.c_str(), static_cast<int>(connect_ms));
            awaiting_first_job = false;
        }
    }
}
