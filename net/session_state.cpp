/*
 * Fills sessions with one empty queue per nodes entry, each id equal to its index, after dropping
 * any earlier sessions.
 */
#include "net/session.h"

#include "net/node_table.h"

std::vector<std::unique_ptr<session>> sessions;

void init_connection_state()
{
    sessions.clear();
    for (size_t i = 0; i < nodes.size(); ++i) {
        auto entry = std::make_unique<session>();
        entry->id = static_cast<int32_t>(i);
        sessions.push_back(std::move(entry));
    }
}
