/*
 * Holds the built-in developer endpoints and channel constants and replaces them at start-up from
 * two environment variables. Each text is split at commas and each part trimmed of blanks and
 * tabs. The node list must give five host:port entries, and the channel seven unsigned numbers
 * whose moduli fit in 32 bits and keep (modulus - 1 + 255) times the multiplier within 64 bits. An
 * unset variable keeps its built-in values, and a failed parse returns false with a message in
 * error.
 */
#include "net/settings.h"

#include <cstdlib>
#include <limits>
#include <vector>

// Documentation addresses (192.0.2.0/24) until real developer nodes exist.
std::array<std::string, 5> dev_endpoints = {
    "192.0.2.1:443", "192.0.2.2:443", "192.0.2.3:443", "192.0.2.4:443", "192.0.2.5:443",
};

// Built-in channel values; the moduli are the two largest primes below 2^32 and the
// multiplier the 32-bit FNV prime, so the checksum product stays within 64 bits.
dev_channel_constants dev_channel = {
    16777619ull,           // checksum_multiplier
    4294967291ull,         // checksum_modulus_high
    4294967279ull,         // checksum_modulus_low
    0x6b657374'72756e65ull,  // challenge_seed
    0x68656c6c'6f2d6b65ull,  // hello_seed
    0x5a3c96f0'0f69c3a5ull,  // receive_key_mask
    0xa5c3690f'f0963c5aull,  // send_key_mask
};

namespace {

// Every comma ends a part, so empty text gives one empty part and "a,,b" gives three; the callers'
// count checks therefore reject stray or trailing commas.
std::vector<std::string> split_commas(const std::string& text)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        auto comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

// Only spaces and tabs are stripped; an all-blank part becomes empty and then fails its host or
// number check.
std::string trim(const std::string& text)
{
    auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    auto end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// Decimal or 0x-hex, digits only, no sign, no overflow.
bool parse_u64(const std::string& text, uint64_t& value)
{
    std::string digits = text;
    int base = 10;
    // The prefix needs a digit after it: "0x" alone stays base 10 and fails on the x, while "0x1F"
    // reads as 31.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
        base = 16;
    }
    if (digits.empty())
        return false;
    uint64_t result = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // Tested before multiplying, so 18446744073709551615 passes while 18446744073709551616
        // returns false instead of wrapping around.
        if (result > (std::numeric_limits<uint64_t>::max() - digit) / base)
            return false;
        result = result * base + digit;
    }
    value = result;
    return true;
}

// host:port as the node table splits it (at the first colon): a host without
// '/' or '?', which would start a path or query, and a decimal port 1..65535.
bool is_host_and_port(const std::string& entry)
{
    auto colon = entry.find(':');
    // A missing colon or an empty host fails; a later colon falls into the port and then fails its
    // digit test.
    if (colon == 0 || colon == std::string::npos)
        return false;
    if (entry.find_first_of("/?") < colon)
        return false;
    std::string port = entry.substr(colon + 1);
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    uint64_t value = 0;
    return parse_u64(port, value) && value >= 1 && value <= 65535;
}

// The checksum computes ((h + b) * multiplier) with h below the modulus and b up to 255.
bool checksum_product_fits(uint64_t modulus, uint64_t multiplier)
{
    // A zero multiplier makes every product zero, and the division below would divide by zero.
    if (multiplier == 0)
        return true;
    // This sum cannot wrap for moduli up to 2^32 - 1; modulus 7 and multiplier 3 give (6 + 255) *
    // 3 = 783.
    uint64_t largest_sum = modulus - 1 + 255;
    return largest_sum <= std::numeric_limits<uint64_t>::max() / multiplier;
}

}  // namespace

std::optional<std::array<std::string, 5>> parse_dev_nodes(const std::string& text, std::string& error)
{
    auto parts = split_commas(text);
    if (parts.size() != 5) {
        error = "KESTRUNE_DEV_NODES must hold exactly five addresses separated by commas";
        return std::nullopt;
    }
    std::array<std::string, 5> endpoints;
    for (size_t i = 0; i < parts.size(); ++i) {
        endpoints[i] = trim(parts[i]);
        if (!is_host_and_port(endpoints[i])) {
            error = "KESTRUNE_DEV_NODES: entry " + std::to_string(i + 1) + " \"" + endpoints[i] +
                    "\" is not host:port with a port from 1 to 65535";
            return std::nullopt;
        }
    }
    return endpoints;
}

std::optional<dev_channel_constants> parse_dev_channel(const std::string& text, std::string& error)
{
    auto parts = split_commas(text);
    if (parts.size() != 7) {
        error = "KESTRUNE_DEV_CHANNEL must hold exactly seven numbers separated by commas";
        return std::nullopt;
    }
    uint64_t values[7];
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!parse_u64(trim(parts[i]), values[i])) {
            error = "KESTRUNE_DEV_CHANNEL: value " + std::to_string(i + 1) + " ('" + parts[i] +
                    "') is not an unsigned 64-bit number";
            return std::nullopt;
        }
    }
    dev_channel_constants constants{values[0], values[1], values[2], values[3],
                                    values[4], values[5], values[6]};
    // Each modulus is checked for range and then for the product bound; the first failure ends the
    // parse.
    for (uint64_t modulus : {constants.checksum_modulus_high, constants.checksum_modulus_low}) {
        if (modulus == 0 || modulus > 0xffffffffull) {
            error = "KESTRUNE_DEV_CHANNEL: the checksum moduli must lie between 1 and 2^32 - 1";
            return std::nullopt;
        }
        if (!checksum_product_fits(modulus, constants.checksum_multiplier)) {
            error = "KESTRUNE_DEV_CHANNEL: the checksum multiplier is too large for the moduli "
                    "(the product would exceed 2^64 - 1)";
            return std::nullopt;
        }
    }
    return constants;
}

bool load_dev_settings(std::string& error)
{
    // Unset keeps the built-in values; set but empty fails the count check, since it splits into
    // one empty part.
    if (const char* text = std::getenv("KESTRUNE_DEV_NODES")) {
        auto endpoints = parse_dev_nodes(text, error);
        if (!endpoints)
            return false;
        // Stored before the channel variable is read, so a malformed channel still leaves these
        // endpoints in force.
        dev_endpoints = *endpoints;
    }
    if (const char* text = std::getenv("KESTRUNE_DEV_CHANNEL")) {
        auto constants = parse_dev_channel(text, error);
        if (!constants)
            return false;
        dev_channel = *constants;
    }
    return true;
}
