#pragma once
// The record the miner sends to the developer node after its hello: periodic
// statistics (kind 0) and shares of developer jobs (kinds 1 to 3).
//
// Layout, 76 bytes, little-endian, then the 8-byte checksum trailer:
//   off  kind 0            kinds 1, 3              kind 2
//     0  job_id = 0        job_id                  job_id
//     8  nonce = 0         blob (48 bytes, 8..55)  nonce (heavy header, as hashed)
//    16  job_type = 0      .                       job_type
//    24  alt_user_hashes   .                       alt_user_hashes
//    32  alt_fee_hashes    .                       alt_fee_hashes
//    40  heavy_fee_hashes  .                       heavy_fee_hashes
//    48  reserved = 0      . (blob bytes 40..47)   reserved = 0
//    56  user_hashes       user_hashes             user_hashes
//    64  fee_hashes        fee_hashes              fee_hashes
//    72  kind (u32)        kind 1, or 3 user-owned kind 2
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t k_dev_report_size = 76;
constexpr size_t k_dev_report_wire_size = 84;  // with the checksum trailer

enum dev_report_kind : uint32_t {
    dev_report_statistics = 0,
    dev_report_miniblock_share = 1,
    dev_report_heavy_share = 2,
    dev_report_user_owned_share = 3,
};

struct dev_report {
    uint64_t job_id = 0;
    uint8_t blob[48] = {};  // kinds 1 and 3: the input bytes as hashed
    uint64_t nonce = 0;     // kind 2
    uint64_t job_type = 0;  // kind 2
    uint64_t alt_user_hashes = 0;  // kinds 0 and 2
    uint64_t alt_fee_hashes = 0;
    uint64_t heavy_fee_hashes = 0;
    uint64_t user_hashes = 0;
    uint64_t fee_hashes = 0;
    uint32_t kind = dev_report_statistics;
};

// Builders: each reads the shared counters one by one (atomic loads).
dev_report make_statistics_report();
dev_report make_miniblock_share_report(uint64_t job_id, const uint8_t blob[48], bool user_owned);
dev_report make_heavy_share_report(uint64_t job_id, uint64_t nonce, int32_t job_type);

// The 76 record bytes followed by the trailer: 84 bytes, ready for the queue.
std::string encode_dev_report(const dev_report& report);

// The reverse, for the developer node's side: reads 76 record bytes.
dev_report decode_dev_report(const uint8_t* bytes);
