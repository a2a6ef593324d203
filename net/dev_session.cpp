// The developer channel's steps inside do_session: the opening after the
// WebSocket handshake and each message of the read loop.
#include "net/dev_channel.h"

#include "console/clock.h"
#include "console/log.h"
#include "net/disconnect.h"
#include "net/node_table.h"
#include "net/node_write.h"
#include "net/timing.h"
#include "net/ws_stream.h"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <chrono>

namespace beast = boost::beast;

bool open_dev_channel(const std::shared_ptr<node_stream>& stream, session_yield yield, int index)
{
    auto& ws = stream->ws;
    // Binary frames are selected before the challenge is read.
    ws.binary(true);

    // The challenge has the same time limit as every later read.
    beast::get_lowest_layer(ws).expires_after(std::chrono::milliseconds(timing().read_limit_ms));
    beast::flat_buffer buffer;
    boost::system::error_code ec;
    ws.async_read(buffer, yield[ec]);
    if (ec) {
        // A read failure marks the node down but leaves the socket, while a rejected challenge
        // below also closes the WebSocket.
        log_error_ec_debug(ec, "async_read 2");
        disconnect(index, true);
        return false;
    }

    std::string hello;
    // random64 supplies r, which goes into both keys and the first 8 bytes of the hello.
    dev_status status = accept_dev_challenge(beast::buffers_to_string(buffer.data()), random64(), hello);
    if (status != dev_status::ok) {
        log_error_fmt_debug("%s", dev_status_text(status));
        disconnect(index, false);
        return false;
    }
    // Without a registered strand no hello is posted, but the session still continues.
    if (node_strand* strand = get_strand(index)) post_node_write(*strand, index, stream, std::move(hello));
    return true;
}

bool handle_dev_message(int index, std::string& message, bool& awaiting_first_job, int64_t connect_ms)
{
    bool newly_connected = false;
    // message is unscrambled and stripped in place, so the caller must not reuse it.
    dev_status status = take_dev_message(message, awaiting_first_job, newly_connected);
    if (status != dev_status::ok) {
        log_error_fmt_debug("%s", dev_status_text(status));
        disconnect(index, false);
        return false;
    }
    if (newly_connected)
        log_info_fmt("Connected (dev %s) (%d ms)", node_labels[index].c_str(), static_cast<int>(connect_ms));
    return true;
}
