/*
 * Marks a node as down and, unless told to keep the socket, closes its WebSocket. Node 0 owns
 * main_connected, and a developer node clears dev_connected only while it is active_dev_index.
 * close_ws fetches the stream through get_ws under the node's mutex, and its close_begun flag
 * keeps a second close from being posted for the same stream.
 */
#include "net/disconnect.h"

#include "console/log.h"
#include "net/node_table.h"
#include "net/state.h"
#include "net/ws_stream.h"

#include <boost/asio/post.hpp>

void disconnect(int index, bool keep_socket)
{
    if (index != 0) {
        // Only the node in use owns dev_connected; the others change nothing.
        if (index == active_dev_index.load()) {
            bool expected = true;
            // The debug line appears only when this call turns the flag from true to false.
            if (dev_connected.compare_exchange_strong(expected, false))
                log_info_fmt_debug("Disconnected (dev)");
        }
    } else {
        bool expected = true;
        if (main_connected.compare_exchange_strong(expected, false))
            log_info_fmt_debug("Disconnected (%s)", nodes[0].url.c_str());
    }
    if (!keep_socket)
        close_ws(index);
}

void close_ws(int index)
{
    std::shared_ptr<node_stream> stream = get_ws(index);
    if (!stream)
        return;
    // When the stream is already closed or a close is under way, nothing is posted.
    if (!stream->ws.is_open() || stream->close_begun.load()) {
        log_info_fmt_debug("ws %d isn't open", index);
        return;
    }
    log_info_fmt_debug("ws %d is open", index);
    node_strand* strand = get_strand(index);
    if (strand == nullptr)
        return;
    // exchange both tests and sets the flag, so of two callers that passed the earlier check only
    // one posts.
    if (stream->close_begun.exchange(true))
        return;  // another caller got there first
    // The stream stays alive until its close has completed.
    boost::asio::post(*strand, [stream] {
        // A close error is only logged at debug level, and the stream is released once this
        // handler has run.
        stream->ws.async_close(boost::beast::websocket::close_code::normal,
                               [stream](const boost::system::error_code& ec) {
                                   if (ec)
                                       log_error_ec_debug(ec, "async_close 1");
                               });
    });
}
