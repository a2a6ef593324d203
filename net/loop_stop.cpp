// Ending the connection loops on request, for tests; the miner never stops them.
#include "net/connection_thread.h"
#include "net/node_table.h"
#include "net/ws_stream.h"

#include <boost/asio/post.hpp>

extern std::mutex connection_loops_stop_mutex;

// The flag is set first so the resolve loop sees it. Then a TCP close is posted for each node with
// a registered strand, which makes pending I/O on that socket finish with an error.
void request_connection_loops_stop()
{
    connection_loops_stop.store(true);
    std::lock_guard<std::mutex> lock(connection_loops_stop_mutex);
    for (size_t i = 0; i < nodes.size(); ++i) {
        node_strand* strand = get_strand(static_cast<int>(i));
        if (strand == nullptr)
            continue;
        boost::asio::post(*strand, [i] {
            if (auto stream = get_ws(static_cast<int>(i)))
                boost::beast::get_lowest_layer(stream->ws).close();
        });
    }
}
