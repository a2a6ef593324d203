// pow-hash: the AstroBWT v3 hash of each input line.
// A line is hex digits, or "ascii:" followed by the text to hash as is, or
// "heavy:" followed by an 80-byte HeavyHash header in hex, optionally then ":"
// and a 32-byte matrix seed in hex (by default the header's first 32 bytes,
// as a worker takes it); such a line gets the whole HeavyHash proof of work.
// Prints one line per input: the 32-byte hash in lower-case hex, byte 0 first.
#include "pow/heavy_pow_hash.h"
#include "pow/pow_hash.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parse_hex(const std::string& line, std::vector<uint8_t>& out)
{
    out.clear();
    if (line.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < line.size(); i += 2) {
        const int hi = hex_digit(line[i]);
        const int lo = hex_digit(line[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return true;
}

bool parse_line(const std::string& line, std::vector<uint8_t>& out)
{
    static const std::string ascii_prefix = "ascii:";
    if (line.compare(0, ascii_prefix.size(), ascii_prefix) == 0) {
        out.assign(line.begin() + static_cast<std::ptrdiff_t>(ascii_prefix.size()), line.end());
        return true;
    }
    return parse_hex(line, out);
}

const std::string heavy_prefix = "heavy:";

// The rest of a "heavy:" line, "HEADER[:SEED]"; false when it is malformed.
bool heavy_line(pow_context& ctx, const std::string& rest, uint8_t hash[32])
{
    const size_t colon = rest.find(':');
    std::vector<uint8_t> header, seed;
    if (!parse_hex(rest.substr(0, colon), header) || header.size() != k_heavy_header_size)
        return false;
    if (colon == std::string::npos)
        seed.assign(header.begin(), header.begin() + k_heavy_seed_size);
    else if (!parse_hex(rest.substr(colon + 1), seed) || seed.size() != k_heavy_seed_size)
        return false;
    static uint16_t matrix[k_matrix_dim][k_matrix_dim];
    generate_matrix(seed.data(), matrix);
    heavy_pow_hash(ctx, header.data(), matrix, hash);
    return true;
}

}  // namespace

int main()
{
    auto ctx = std::make_unique<pow_context>();
    pow_context_init(*ctx);

    int status = 0;
    std::string line;
    std::vector<uint8_t> input;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        uint8_t hash[32];
        if (line.compare(0, heavy_prefix.size(), heavy_prefix) == 0) {
            if (!heavy_line(*ctx, line.substr(heavy_prefix.size()), hash)) {
                std::fprintf(stderr, "pow-hash: heavy: needs a 160-digit hex header, then optionally"
                                     " : and a 64-digit hex seed: %s\n", line.c_str());
                std::printf("\n");
                status = 1;
                continue;
            }
        } else if (parse_line(line, input)) {
            pow_hash(*ctx, input.data(), input.size(), hash);
        } else {
            std::fprintf(stderr, "pow-hash: not hex and no ascii: prefix: %s\n", line.c_str());
            std::printf("\n");
            status = 1;
            continue;
        }
        for (uint8_t b : hash)
            std::printf("%02x", b);
        std::printf("\n");
    }
    return status;
}
