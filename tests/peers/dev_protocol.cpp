/*
 * Builds the developer node's side of the channel: job blobs and bodies, the challenge, the hello
 * check, and two running keys that each move on by the checksum of every scrambled message. Every
 * multi-byte field is little-endian except the blob's big-endian height.
 */
#include "tests/peers/dev_protocol.h"

#include "net/dev_message.h"
#include "net/settings.h"
#include "tests/support/wire_bytes.h"

#include <cstring>

namespace dev_peer {

namespace {

// Writes the low width bytes of v at off, lowest byte first; s must already hold off+width bytes,
// since nothing is appended. For example, v 0x0102 with width 4 gives 02 01 00 00.
void put_le(std::string& s, size_t off, uint64_t v, int width)
{
    for (int i = 0; i < width; ++i) s[off + i] = static_cast<char>(v >> (8 * i));
}

}  // namespace

std::string job_blob(const job_params& params)
{
    std::string blob(48, static_cast<char>(params.fill));
    uint8_t b0 = static_cast<uint8_t>(blob[0]) & ~0x10u;
    blob[0] = static_cast<char>(params.alt_flag ? b0 | 0x10 : b0);
    // Height 1000 (0x3e8) puts 00 00 00 03 e8 into bytes 3 to 7.
    for (int i = 0; i < 5; ++i) blob[3 + i] = static_cast<char>(params.height >> (8 * (4 - i)));
    put_le(blob, 32, params.miniblocks, 4);
    put_le(blob, 36, params.rejected, 4);
    blob[40] = static_cast<char>(params.heavy ? params.job_type : 0);
    blob[41] = static_cast<char>(params.fee_percent);
    blob[42] = static_cast<char>(params.fee_percent_alt);
    uint8_t b43 = static_cast<uint8_t>(blob[43]) & ~1u;
    blob[43] = static_cast<char>(params.user_owned ? b43 | 1 : b43);
    put_le(blob, 44, params.orphans, 4);
    return blob;
}

std::string job_body(const job_params& params)
{
    std::string body(16, '\0');
    put_le(body, 0, params.job_id, 8);
    if (params.heavy) {
        uint64_t bits;
        // Heavy jobs carry the double's raw bits, so 1.0 goes out as 0x3ff0000000000000.
        std::memcpy(&bits, &params.heavy_difficulty, 8);
        put_le(body, 8, bits, 8);
    } else {
        put_le(body, 8, params.difficulty, 8);
    }
    body += job_blob(params);
    body.append(params.extra, '\x5a');
    return body;
}

std::string make_challenge(uint64_t server_value)
{
    std::string m(8, '\0');
    put_le(m, 0, server_value, 8);
    append_message_checksum(m);
    scramble_message(m, dev_channel.challenge_seed);
    return m;
}

std::optional<hello_content> read_hello(std::string message)
{
    if (message.size() != k_dev_hello_size) return std::nullopt;
    scramble_message(message, dev_channel.hello_seed);
    if (!strip_message_checksum(message)) return std::nullopt;
    return hello_content{wire_le64(message, 0), message.substr(8, k_cpu_brand_size)};
}

key_state key_state::from(uint64_t server_value, uint64_t client_random)
{
    key_state k;
    k.to_miner = server_value ^ dev_channel.receive_key_mask ^ client_random;
    k.from_miner = server_value ^ dev_channel.send_key_mask ^ client_random;
    return k;
}

std::string key_state::seal(std::string body)
{
    append_message_checksum(body);
    scramble_message(body, to_miner);
    // The key moves on by the checksum of the scrambled bytes, mirroring open, which moves its key
    // by the checksum of the bytes as they travelled.
    to_miner ^= message_checksum(body);
    return body;
}

std::optional<std::string> key_state::open(const std::string& wire)
{
    std::string m = wire;
    scramble_message(m, from_miner);
    if (!strip_message_checksum(m)) return std::nullopt;
    // Reached only after the trailer checks out, so a refused message leaves from_miner unchanged.
    from_miner ^= message_checksum(wire);
    return m;
}

}  // namespace dev_peer
