/*
 * Checks how parse_node_url splits a node text into protocol, host, port, path and query,
 * including odd, empty and binary inputs. It also checks how init_node_tables and
 * apply_dev_endpoints fill the global tables: nodes, sessions, labels, delays, streams and
 * strands. The table tests change these shared globals directly and call init_node_tables to reset
 * them, so each check depends on init running first. They also check that a second init wipes what
 * an earlier run left behind.
 */
#include "net/node_table.h"

#include "net/session.h"
#include "net/settings.h"

#include <gtest/gtest.h>

TEST(node_table, parse_node_url_worked_examples)
{
    struct row {
        const char* text;
        const char* protocol;
        const char* host;
        const char* port;
        const char* path;
        const char* query;
    };
    const row rows[] = {
        {"host:10102", "", "host", "10102", "", ""},
        {"dev_node:443", "", "dev_node", "443", "", ""},
        {"wss://host:443/ws/x?y=1", "wss", "host", "443", "/ws/x", "?y=1"},
        {"ws://host", "ws", "host", "", "", ""},
        {"ws://host/p", "ws", "host", "", "/p", ""},
        {"host", "", "host", "", "", ""},
        {"host:", "", "host", "", "", ""},
        {":80", "", "", "80", "", ""},
        {"a:b:c", "", "a", "b:c", "", ""},
        {"a:b://c", "", "a", "b:", "//c", ""},
        {"host:port/path:x", "", "host", "port", "/path:x", ""},
        {"host/path:x", "", "host", "", "/path:x", ""},
        {"a://b", "a", "b", "", "", ""},
        {"://b", "", "b", "", "", ""},
        {"a://", "", "a", "", "//", ""},
        {"a:/b", "", "a", "", "/b", ""},
        {"host:1/p?q/r", "", "host", "1", "/p", "?q/r"},
        {"host?x=/y", "", "host", "", "", "?x=/y"},
        {"x?y://z", "", "x", "", "", "?y://z"},
        {"[::1]:8080", "", "[", ":1]:8080", "", ""},
        {"a://?", "a", "", "", "", "?"},
        {"", "", "", "", "", ""},
        {"?", "", "", "", "", "?"},
        {":", "", "", "", "", ""},
        {"/", "", "", "", "/", ""},
        {"x", "", "x", "", "", ""},
    };
    // url always keeps the input text unchanged, whatever the split gives.
    for (const auto& r : rows) {
        node_record record = parse_node_url(r.text);
        EXPECT_EQ(record.url, r.text) << r.text;
        EXPECT_EQ(record.protocol, r.protocol) << r.text;
        EXPECT_EQ(record.host, r.host) << r.text;
        EXPECT_EQ(record.port, r.port) << r.text;
        EXPECT_EQ(record.path, r.path) << r.text;
        EXPECT_EQ(record.query, r.query) << r.text;
    }
}

TEST(node_table, parse_node_url_keeps_zero_bytes_and_high_bytes)
{
    // The explicit length 9 keeps the embedded zero byte, where a C string would end, so the parse
    // must work on the whole std::string and pass bytes above 0x7f through as they are.
    std::string text("h\0st:\xff\xfe/p", 9);
    node_record record = parse_node_url(text);
    EXPECT_EQ(record.host, std::string("h\0st", 4));
    EXPECT_EQ(record.port, "\xff\xfe");
    EXPECT_EQ(record.path, "/p");
}

TEST(node_table, init_builds_every_table_with_fresh_state)
{
    init_node_tables();
    // Six entries: index 0 is the user's node and is left empty, and indexes 1 to 5 come from
    // dev_endpoints in order, each parsed with port "443".
    ASSERT_EQ(nodes.size(), 6u);
    EXPECT_EQ(nodes[0].url, "");
    EXPECT_EQ(nodes[0].host, "");
    for (int i = 1; i < 6; ++i) {
        EXPECT_EQ(nodes[i].url, dev_endpoints[i - 1]);
        EXPECT_EQ(nodes[i].port, "443");
    }
    // Delays and labels are fixed per index; index 0 gets no delay and an empty label.
    EXPECT_EQ(connect_delays, (std::vector<int32_t>{0, 0, 15, 15, 0, 25}));
    EXPECT_EQ(node_labels, (std::vector<std::string>{"", "eu1", "br", "eu0", "us", "sg"}));
    ASSERT_EQ(sessions.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(sessions[i]->id, i);
        EXPECT_TRUE(sessions[i]->queue.empty());
        EXPECT_EQ(get_ws(i), nullptr);
        EXPECT_EQ(get_strand(i), nullptr);
    }

    // A second call forgets what the first run left behind.
    nodes[0] = parse_node_url("daemon:1");
    sessions[0]->queue.push_back("share");
    set_ws(2, std::shared_ptr<node_stream>(reinterpret_cast<node_stream*>(0x10), [](node_stream*) {}));
    set_strand(3, reinterpret_cast<node_strand*>(0x20));
    EXPECT_NE(get_ws(2), nullptr);
    EXPECT_EQ(get_strand(3), reinterpret_cast<node_strand*>(0x20));
    init_node_tables();
    EXPECT_EQ(nodes[0].url, "");
    EXPECT_TRUE(sessions[0]->queue.empty());
    EXPECT_EQ(get_ws(2), nullptr);
    EXPECT_EQ(get_strand(3), nullptr);
}

TEST(node_table, apply_dev_endpoints_replaces_developer_entries_only)
{
    // dev_endpoints is a global, so it is saved, restored and followed by a fresh init, leaving
    // the built-in entries for later tests.
    auto saved = dev_endpoints;
    init_node_tables();
    nodes[0] = parse_node_url("daemon:1");
    dev_endpoints = {"127.0.0.1:1", "127.0.0.1:2", "127.0.0.1:3", "127.0.0.1:4", "127.0.0.1:5"};
    apply_dev_endpoints();
    // Index 0 keeps the user's node; only indexes 1 to 5 are reparsed, each from dev_endpoints[i -
    // 1], so node i gets port i here.
    EXPECT_EQ(nodes[0].url, "daemon:1");
    for (int i = 1; i < 6; ++i) {
        EXPECT_EQ(nodes[i].host, "127.0.0.1");
        EXPECT_EQ(nodes[i].port, std::to_string(i));
    }
    dev_endpoints = saved;
    init_node_tables();
}
