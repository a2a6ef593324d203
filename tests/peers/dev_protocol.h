#pragma once
// The developer node's side of the channel framing, shared by the loopback
// developer node and the unit tests: challenge, hello check, job messages and
// the mirror key schedule.
#include <cstdint>
#include <optional>
#include <string>

namespace dev_peer {

// What goes into one job message.
struct job_params {
    uint64_t job_id = 1;
    bool heavy = false;              // job type byte: 0 miniblock, else HeavyHash
    uint8_t job_type = 1;            // used when heavy
    uint64_t difficulty = 1;         // miniblock jobs: u64
    double heavy_difficulty = 1.0;   // HeavyHash jobs: IEEE double
    uint8_t fee_percent = 10;
    uint8_t fee_percent_alt = 10;
    bool user_owned = false;
    bool alt_flag = false;
    uint64_t height = 0;             // 40 bits, big-endian at blob 3..7
    uint32_t miniblocks = 0;         // blob 32..35
    uint32_t rejected = 0;           // blob 36..39
    uint32_t orphans = 0;            // blob 44..47
    uint8_t fill = 0;                // other blob bytes
    size_t extra = 0;                // bytes after the 64, before the trailer
};

// 64 + extra bytes: job id, difficulty, blob, extra; no trailer yet.
std::string job_body(const job_params& params);
// The 48-byte blob of job_body.
std::string job_blob(const job_params& params);

// The 16-byte challenge for a server value, trailer and scrambling included.
std::string make_challenge(uint64_t server_value);

struct hello_content {
    uint64_t client_random;
    std::string cpu_brand;  // 48 bytes
};
// Unscrambles and checks a hello; empty when its size or trailer is wrong.
std::optional<hello_content> read_hello(std::string message);

// The node's two running keys, the mirror of the miner's schedule.
struct key_state {
    uint64_t to_miner = 0;    // the miner's receive key
    uint64_t from_miner = 0;  // the miner's send key

    static key_state from(uint64_t server_value, uint64_t client_random);

    // Appends the trailer, scrambles with to_miner, moves the key on.
    std::string seal(std::string body);
    // Unscrambles a message from the miner and checks its trailer; the key moves
    // on by the checksum of the bytes as received. Empty when the trailer fails
    // (the key is then left alone).
    std::optional<std::string> open(const std::string& wire);
};

}  // namespace dev_peer
