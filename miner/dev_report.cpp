/*
 * Builds developer reports from the shared counters and converts them to and from the fixed
 * little-endian record. The builders load the counters one at a time, so the counters can move
 * between two loads of the same report. encode_dev_report writes every field at its offset and
 * appends the checksum trailer. decode_dev_report reads the same offsets back and uses the kind at
 * byte 72 to choose between the blob and the statistic fields.
 */
#include "miner/dev_report.h"

#include "miner/counters.h"
#include "net/dev_message.h"
#include "pow/byte_order.h"

#include <cstring>

namespace {

// Kinds 1 and 3 put the 48 blob bytes at offsets 8..55, over the nonce, job_type and three alt
// counters. Every other kind, unknown values included, takes the statistic layout.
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
    // Starting from a statistics report fills the three alt counters and both main counters before
    // kind and the job fields are set.
    dev_report r = make_statistics_report();  // the same five counters
    r.kind = dev_report_heavy_share;
    r.job_id = job_id;
    r.nonce = nonce;
    // Widening through int64_t sign-extends, so a job_type of -1 is stored as 0xFFFFFFFFFFFFFFFF,
    // not 0x00000000FFFFFFFF.
    r.job_type = static_cast<uint64_t>(static_cast<int64_t>(job_type));
    return r;
}

std::string encode_dev_report(const dev_report& report)
{
    // Zero-filled, so the reserved bytes 48..55 of the statistic layout, and any field a kind does
    // not write, stay zero.
    std::string out(k_dev_report_size, '\0');
    store_le64(out.data(), report.job_id);
    if (carries_blob(report.kind)) {
        std::memcpy(out.data() + 8, report.blob, sizeof report.blob);
    } else {
        store_le64(out.data() + 8, report.nonce);
        store_le64(out.data() + 16, report.job_type);
        store_le64(out.data() + 24, report.alt_user_hashes);
        store_le64(out.data() + 32, report.alt_fee_hashes);
        store_le64(out.data() + 40, report.heavy_fee_hashes);
    }
    store_le64(out.data() + 56, report.user_hashes);
    store_le64(out.data() + 64, report.fee_hashes);
    store_le32(out.data() + 72, report.kind);
    append_message_checksum(out);
    return out;
}

dev_report decode_dev_report(const uint8_t* bytes)
{
    dev_report r;
    // Kind is read first because it decides how bytes 8..55 are read. No trailer is checked here,
    // and bytes must hold at least the 76 record bytes.
    r.kind = load_le32(bytes + 72);
    r.job_id = load_le64(bytes);
    if (carries_blob(r.kind)) {
        std::memcpy(r.blob, bytes + 8, sizeof r.blob);
    } else {
        r.nonce = load_le64(bytes + 8);
        r.job_type = load_le64(bytes + 16);
        r.alt_user_hashes = load_le64(bytes + 24);
        r.alt_fee_hashes = load_le64(bytes + 32);
        r.heavy_fee_hashes = load_le64(bytes + 40);
    }
    r.user_hashes = load_le64(bytes + 56);
    r.fee_hashes = load_le64(bytes + 64);
    return r;
}
