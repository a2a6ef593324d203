/*
 * Checks the developer settings: the built-in endpoints and channel constants, parse_dev_nodes and
 * parse_dev_channel with the exact error texts they give, and load_dev_settings reading both
 * environment variables. The parsers report failure through an empty optional and an error string.
 * The loader overwrites the globals dev_endpoints and dev_channel, so the tests that call it save
 * and restore them.
 */
#include "net/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(dev_settings, built_in_defaults_are_documentation_addresses_and_safe_constants)
{
    for (const auto& endpoint : dev_endpoints)
        EXPECT_EQ(endpoint.rfind("192.0.2.", 0), 0u) << endpoint;
    for (uint64_t modulus : {dev_channel.checksum_modulus_high, dev_channel.checksum_modulus_low}) {
        EXPECT_GT(modulus, 0u);
        EXPECT_LT(modulus, 1ull << 32);
        // This is the bound parse_dev_channel enforces below: for a modulus m, (m - 1 + 255) times
        // the multiplier must fit in 64 bits. For m = 2^32 - 1 that factor is 2^32 + 253.
        unsigned __int128 product = static_cast<unsigned __int128>(modulus - 1 + 255) * dev_channel.checksum_multiplier;
        EXPECT_LE(product, static_cast<unsigned __int128>(UINT64_MAX));
    }
}

TEST(dev_settings, parse_dev_nodes)
{
    std::string error;
    // Spaces around an entry are trimmed, since " localhost:65535 " comes back without them.
    auto endpoints = parse_dev_nodes("127.0.0.1:1,127.0.0.1:2, localhost:65535 ,node.example:443,127.0.0.1:5", error);
    ASSERT_TRUE(endpoints) << error;
    EXPECT_EQ(*endpoints, (std::array<std::string, 5>{"127.0.0.1:1", "127.0.0.1:2", "localhost:65535",
                                                      "node.example:443", "127.0.0.1:5"}));
    // Empty text, four entries and six entries all give the same count error.
    for (const char* bad : {"", "a:1,b:1,c:1,d:1", "a:1,b:1,c:1,d:1,e:1,f:1"}) {
        error.clear();
        EXPECT_FALSE(parse_dev_nodes(bad, error)) << bad;
        EXPECT_EQ(error, "KESTRUNE_DEV_NODES must hold exactly five addresses separated by commas") << bad;
    }
}

// Every entry is host:port as the node table splits it, with a port it can connect to.
TEST(dev_settings, parse_dev_nodes_names_the_entry_that_is_not_host_and_port)
{
    struct row {
        const char* entry;
        bool good;
    };
    // Ports must be plain decimal digits from 1 to 65535, and a leading zero is allowed. Signs,
    // spaces, names, overflow and extra colons fail, and so does any scheme, path or query.
    const row rows[] = {
        {"127.0.0.1:443", true},
        {"h:1", true},
        {"h:65535", true},
        {"dev.example.net:10102", true},
        {"h:0443", true},
        {"b", false},                // no port
        {"", false},
        {"h:", false},
        {":443", false},             // no host
        {"h:0", false},
        {"h:65536", false},
        {"h:99999999999999999999", false},
        {"h:-1", false},
        {"h:+1", false},
        {"h:44 3", false},
        {"h:https", false},
        {"h:1:2", false},
        {"[::1]:443", false},        // split at the first colon: host "[", port ":1]:443"
        {"::1:443", false},
        {"wss://h:443", false},
        {"h/path:443", false},
        {"h:443/path", false},
        {"h?x:443", false},
        {"h:443?x", false},
    };
    for (const auto& r : rows) {
        // The tested entry goes in the second slot, so every error must name entry 2, counting
        // from one.
        const std::string text = std::string("127.0.0.1:1,") + r.entry + ",127.0.0.1:3,127.0.0.1:4,127.0.0.1:5";
        std::string error;
        auto endpoints = parse_dev_nodes(text, error);
        EXPECT_EQ(endpoints.has_value(), r.good) << r.entry;
        if (r.good)
            EXPECT_EQ((*endpoints)[1], r.entry);
        else
            EXPECT_EQ(error, std::string("KESTRUNE_DEV_NODES: entry 2 \"") + r.entry +
                                 "\" is not host:port with a port from 1 to 65535")
                << r.entry;
    }
}

TEST(dev_settings, parse_dev_channel)
{
    std::string error;
    // Seven values in order: multiplier, high and low moduli, challenge seed, hello seed, and
    // receive and send key masks. Decimal and 0x hex in either case are accepted, up to 2^64 - 1.
    auto constants = parse_dev_channel("16777619,0xfffffffb,4294967279,0,1,0xFFFFFFFFFFFFFFFF,18446744073709551615", error);
    ASSERT_TRUE(constants) << error;
    EXPECT_EQ(constants->checksum_multiplier, 16777619u);
    EXPECT_EQ(constants->checksum_modulus_high, 0xfffffffbu);
    EXPECT_EQ(constants->checksum_modulus_low, 4294967279u);
    EXPECT_EQ(constants->challenge_seed, 0u);
    EXPECT_EQ(constants->hello_seed, 1u);
    EXPECT_EQ(constants->receive_key_mask, UINT64_MAX);
    EXPECT_EQ(constants->send_key_mask, UINT64_MAX);

    // Largest multiplier for modulus 2^32-1: (2^32 - 2 + 255) * m <= 2^64 - 1.
    uint64_t largest = UINT64_MAX / (0xffffffffull - 1 + 255);
    EXPECT_TRUE(parse_dev_channel(std::to_string(largest) + ",4294967295,4294967295,0,0,0,0", error));
    struct row {
        std::string text;
        const char* why;
    };
    const row bad[] = {
        {"1,2,3,4,5,6", "six values"},
        {"1,2,3,4,5,6,7,8", "eight values"},
        {"1,2,3,4,5,6,x", "not a number"},
        {"1,2,3,4,5,6,-7", "sign"},
        {"1,2,3,4,5,6,18446744073709551616", "above 2^64-1"},
        {"1,2,3,4,5,6,0x", "bare 0x"},
        {"1,2,3,4,5,6,0x1g", "bad hex digit"},
        {"1,2,,4,5,6,7", "empty value"},
        {"1,0,3,4,5,6,7", "zero modulus"},
        {"1,4294967296,3,4,5,6,7", "modulus 2^32"},
        {std::to_string(largest + 1) + ",4294967295,3,4,5,6,7", "product overflows"},
    };
    for (const auto& r : bad) {
        error.clear();
        EXPECT_FALSE(parse_dev_channel(r.text, error)) << r.why;
        // Each rejection must also set a non-empty error text.
        EXPECT_NE(error, "") << r.why;
    }
}

TEST(dev_settings, load_reads_both_variables)
{
    auto saved_endpoints = dev_endpoints;
    auto saved_channel = dev_channel;
    setenv("KESTRUNE_DEV_NODES", "127.0.0.1:11,127.0.0.1:12,127.0.0.1:13,127.0.0.1:14,127.0.0.1:15", 1);
    // Both variables are set, and the final argument 1 overwrites any earlier value.
    setenv("KESTRUNE_DEV_CHANNEL", "3,5,7,9,11,13,15", 1);
    std::string error;
    EXPECT_TRUE(load_dev_settings(error)) << error;
    EXPECT_EQ(dev_endpoints[2], "127.0.0.1:13");
    EXPECT_EQ(dev_channel.send_key_mask, 15u);
    setenv("KESTRUNE_DEV_CHANNEL", "3,5,7", 1);
    // A malformed channel value makes the whole load fail.
    EXPECT_FALSE(load_dev_settings(error));
    unsetenv("KESTRUNE_DEV_NODES");
    unsetenv("KESTRUNE_DEV_CHANNEL");
    // Restore the globals that the successful load overwrote.
    dev_endpoints = saved_endpoints;
    dev_channel = saved_channel;
}
