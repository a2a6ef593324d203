/*
 * Holds the parallel per-node tables, where index 0 is the daemon and 1 onward are the developer
 * endpoints. init_node_tables sizes streams, mutexes and strands to nodes.size(), and get_ws,
 * set_ws, get_strand and set_strand index them without bounds checks. Streams are guarded by each
 * node's own mutex, and strands are atomic pointers.
 */
#include "net/node_table.h"

#include "net/session.h"
#include "net/settings.h"

std::vector<node_record> nodes;
std::vector<int32_t> connect_delays;
std::vector<std::string> node_labels;
std::vector<std::unique_ptr<std::mutex>> node_mutexes;
std::vector<std::shared_ptr<node_stream>> node_streams;
std::vector<std::atomic<node_strand*>> node_strands;

namespace {
// Source of nodes[0] and node_labels[0] until main stores the daemon address.
const std::string default_address;
}  // namespace

node_record parse_node_url(const std::string& text)
{
    node_record record;
    record.url = text;
    if (text.empty())
        return record;

    const size_t end = text.size();
    size_t query_pos = text.find('?');
    if (query_pos == std::string::npos)
        query_pos = end;
    else
        record.query = text.substr(query_pos);

    // Only the first ':' can start a scheme mark, and something must follow "://".
    size_t host_start = 0;
    size_t colon = text.find(':');
    // At least one character must follow "://", and a colon after '?' never starts a scheme.
    if (colon < query_pos && end - colon > 3 && text.compare(colon, 3, "://") == 0) {
        record.protocol = text.substr(0, colon);
        host_start = colon + 3;
    }

    size_t slash = text.find('/', host_start);
    // A slash inside the query is not a path.
    if (slash >= query_pos)
        slash = std::string::npos;
    if (slash != std::string::npos)
        record.path = text.substr(slash, query_pos - slash);
    const size_t host_end = slash != std::string::npos ? slash : query_pos;

    size_t port_colon = text.find(':', host_start);
    // A colon after the host, such as one in the path, is not a port.
    if (port_colon < host_end) {
        record.host = text.substr(host_start, port_colon - host_start);
        record.port = text.substr(port_colon + 1, host_end - port_colon - 1);
    } else {
        record.host = text.substr(host_start, host_end - host_start);
    }
    return record;
}

void init_node_tables()
{
    nodes.clear();
    nodes.push_back(parse_node_url(default_address));
    for (const auto& endpoint : dev_endpoints)
        nodes.push_back(parse_node_url(endpoint));

    // These two tables have six fixed entries whatever the count of dev_endpoints.
    connect_delays = {0, 0, 15, 15, 0, 25};
    node_labels = {default_address, "eu1", "br", "eu0", "us", "sg"};

    node_streams.assign(nodes.size(), nullptr);
    node_mutexes.clear();
    for (size_t i = 0; i < nodes.size(); ++i)
        node_mutexes.push_back(std::make_unique<std::mutex>());
    // Atomics cannot be copied, so the vector is rebuilt instead of assigned.
    node_strands = std::vector<std::atomic<node_strand*>>(nodes.size());
    for (auto& strand : node_strands)
        strand.store(nullptr);

    init_connection_state();
}

void apply_dev_endpoints()
{
    // Only slots that already exist are overwritten: extra endpoints are ignored and no table is
    // resized.
    for (size_t i = 0; i < dev_endpoints.size() && i + 1 < nodes.size(); ++i)
        nodes[i + 1] = parse_node_url(dev_endpoints[i]);
}

std::shared_ptr<node_stream> get_ws(int index)
{
    std::lock_guard<std::mutex> lock(*node_mutexes[index]);
    return node_streams[index];
}

void set_ws(int index, std::shared_ptr<node_stream> stream)
{
    std::lock_guard<std::mutex> lock(*node_mutexes[index]);
    node_streams[index] = std::move(stream);
}

void set_strand(int index, node_strand* strand)
{
    node_strands[index].store(strand);
}

node_strand* get_strand(int index)
{
    return node_strands[index].load();
}
