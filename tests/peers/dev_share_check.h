#pragma once
// Checks the shares a miner reports to the developer node with the project's
// own proof of work: kinds 1 and 3 (miniblock jobs) and 2 (HeavyHash jobs).
#include "miner/dev_report.h"
#include "tests/peers/dev_protocol.h"

#include <string>

namespace dev_peer {

// Why a share report was refused; "" when it is a valid share of the job.
std::string check_share(const dev_report& report, const job_params& job);

// The 32-byte hash a miniblock share's blob gives, and the HeavyHash of a
// HeavyHash share (header from the job, nonce from the report).
void miniblock_hash(const uint8_t blob[48], uint8_t out[32]);
void heavy_share_hash(const job_params& job, uint64_t nonce, uint8_t out[32]);

// The 64-bit difficulty test of miniblock shares: hash (little-endian 256-bit)
// times difficulty below 2^256.
bool meets_difficulty(const uint8_t hash[32], uint64_t difficulty);

}  // namespace dev_peer
