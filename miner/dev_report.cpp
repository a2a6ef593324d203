#include "miner/dev_report.h"

#include "miner/counters.h"
#include "net/dev_message.h"

#include <cstring>

namespace {

void put64(std::string& out, size_t offset, uint64_t v)
{
    for (int i = 0; i < 8; ++i) out[offset + i] = static_cast<char>(v >> (8 * i));
}

uint64_t get64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}

bool carries_blob(uint32_t kind)
{
    return kind == dev_report_miniblock_share || kind == dev_report_user_owned_share;
}

}  // namespace

dev_report make_statistics_report()
{
    dev_report r;
    r.kind = dev_report_statistics;
    r.alt_user_hashes = alt_user_hashes.load();
    r.alt_fee_hashes = alt_fee_hashes.load();
    r.heavy_fee_hashes = heavy_fee_hashes.load();
    r.user_hashes = user_hashes.load();
    r.fee_hashes = fee_hashes.load();
    return r;
}

dev_report make_miniblock_share_report(uint64_t job_id, const uint8_t blob[48], bool user_owned)
{
    dev_report r;
    r.kind = user_owned ? dev_report_user_owned_share : dev_report_miniblock_share;
    r.job_id = job_id;
    std::memcpy(r.blob, blob, sizeof r.blob);
    r.user_hashes = user_hashes.load();
    r.fee_hashes = fee_hashes.load();
    return r;
}

dev_report make_heavy_share_report(uint64_t job_id, uint64_t nonce, int32_t job_type)
{
    dev_report r;
    r.kind = dev_report_heavy_share;
    r.job_id = job_id;
    r.nonce = nonce;
    r.job_type = static_cast<uint64_t>(static_cast<int64_t>(job_type));
    r.alt_user_hashes = alt_user_hashes.load();
    r.alt_fee_hashes = alt_fee_hashes.load();
    r.heavy_fee_hashes = heavy_fee_hashes.load();
    r.user_hashes = user_hashes.load();
    r.fee_hashes = fee_hashes.load();
    return r;
}

std::string encode_dev_report(const dev_report& report)
{
    std::string out(k_dev_report_size, '\0');
    put64(out, 0, report.job_id);
    if (carries_blob(report.kind)) {
        std::memcpy(out.data() + 8, report.blob, sizeof report.blob);
    } else {
        put64(out, 8, report.nonce);
        put64(out, 16, report.job_type);
        put64(out, 24, report.alt_user_hashes);
        put64(out, 32, report.alt_fee_hashes);
        put64(out, 40, report.heavy_fee_hashes);
    }
    put64(out, 56, report.user_hashes);
    put64(out, 64, report.fee_hashes);
    for (int i = 0; i < 4; ++i) out[72 + i] = static_cast<char>(report.kind >> (8 * i));
    append_message_checksum(out);
    return out;
}

dev_report decode_dev_report(const uint8_t* bytes)
{
    dev_report r;
    r.kind = uint32_t(bytes[72]) | uint32_t(bytes[73]) << 8 | uint32_t(bytes[74]) << 16 |
             uint32_t(bytes[75]) << 24;
    r.job_id = get64(bytes);
    if (carries_blob(r.kind)) {
        std::memcpy(r.blob, bytes + 8, sizeof r.blob);
    } else {
        r.nonce = get64(bytes + 8);
        r.job_type = get64(bytes + 16);
        r.alt_user_hashes = get64(bytes + 24);
        r.alt_fee_hashes = get64(bytes + 32);
        r.heavy_fee_hashes = get64(bytes + 40);
    }
    r.user_hashes = get64(bytes + 56);
    r.fee_hashes = get64(bytes + 64);
    return r;
}
