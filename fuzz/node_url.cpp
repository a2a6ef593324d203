// Address splitting on arbitrary bytes: never fails, and every field is the
// slice of the text that its rule names.
#include "net/node_table.h"

#include <cstdint>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    node_record record = parse_node_url(text);
    check(record.url == text);
    check(record.query.empty() || (record.query[0] == '?' && ends_with(text, record.query)));
    check(record.query.empty() == (text.find('?') == std::string::npos));
    check(record.path.empty() || record.path[0] == '/');
    check(record.path.find('?') == std::string::npos);
    check(record.host.find_first_of("/?:") == std::string::npos);
    check(record.port.find_first_of("/?") == std::string::npos);

    // The fields put back together give the text again (the scheme mark and the
    // port's ':' are the only characters no field keeps).
    bool rebuilt = false;
    for (const std::string& prefix : {record.protocol + "://", std::string()}) {
        if (!record.protocol.empty() && prefix.empty())
            continue;
        for (bool port_colon : {true, false}) {
            if (!port_colon && !record.port.empty())
                continue;
            std::string whole = prefix + record.host + (port_colon ? ":" + record.port : "") + record.path + record.query;
            rebuilt = rebuilt || whole == text;
        }
    }
    check(rebuilt);
    return 0;
}
