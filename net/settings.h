#pragma once
// Built-in developer endpoints and channel constants. Both can be replaced at
// start-up: KESTRUNE_DEV_NODES (five host:port entries, comma-separated, node
// order 1 to 5) and KESTRUNE_DEV_CHANNEL (seven unsigned 64-bit numbers, decimal or
// 0x-hex, comma-separated, in the order of dev_channel_constants).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct dev_channel_constants {
    uint64_t checksum_multiplier;
    uint64_t checksum_modulus_high;
    uint64_t checksum_modulus_low;
    uint64_t challenge_seed;
    uint64_t hello_seed;
    uint64_t receive_key_mask;
    uint64_t send_key_mask;
};

extern std::array<std::string, 5> dev_endpoints;
extern dev_channel_constants dev_channel;

// Parsers of the two variables' texts; an empty optional and a message on error.
std::optional<std::array<std::string, 5>> parse_dev_nodes(const std::string& text, std::string& error);
std::optional<dev_channel_constants> parse_dev_channel(const std::string& text, std::string& error);

// Reads both variables into dev_endpoints and dev_channel. Returns false and
// sets error when either is malformed (main then ends with exit code 1).
bool load_dev_settings(std::string& error);
