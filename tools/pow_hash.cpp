// pow-hash: the AstroBWT v3 hash of each input line.
// A line is hex digits, or "ascii:" followed by the text to hash as is.
// Prints one line per input: the 32-byte hash in lower-case hex, byte 0 first.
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

bool parse_line(const std::string& line, std::vector<uint8_t>& out)
{
    static const std::string ascii_prefix = "ascii:";
    out.clear();
    if (line.compare(0, ascii_prefix.size(), ascii_prefix) == 0) {
        out.assign(line.begin() + static_cast<std::ptrdiff_t>(ascii_prefix.size()), line.end());
        return true;
    }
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
        if (!parse_line(line, input)) {
            std::fprintf(stderr, "pow-hash: not hex and no ascii: prefix: %s\n", line.c_str());
            std::printf("\n");
            status = 1;
            continue;
        }
        uint8_t hash[32];
        pow_hash(*ctx, input.data(), input.size(), hash);
        for (uint8_t b : hash)
            std::printf("%02x", b);
        std::printf("\n");
    }
    return status;
}
