#pragma once
// The one write to a node that bypasses its session queue: the reply to the
// developer node's challenge. No connected-flag test, no send-key scrambling.
#include "net/node_table.h"

#include <memory>
#include <string>

// Posts to strand a write of message (one whole message, framed as the stream
// is set) on stream. On failure: "async_write 1" (debug) and disconnect(index, true).
void post_node_write(node_strand& strand, int index, std::shared_ptr<node_stream> stream,
                     std::string message);
