// The per-node outgoing queues: one write in flight at a time, in queue order,
// each posted to the node's strand; nothing is retried.
#include "net/session.h"

#include "console/log.h"
#include "net/dev_channel.h"
#include "net/disconnect.h"
#include "net/node_table.h"
#include "net/node_write.h"
#include "net/state.h"
#include "net/ws_stream.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>

namespace {

void on_write_complete(session& s, const boost::system::error_code& ec)
{
    if (ec) {
        log_error_ec_debug(ec, "async_write 2");
        disconnect(s.id, true);
        s.discard_queue();  // the failed message is still at the front
        return;
    }
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.queue.pop_front();
        if (s.queue.empty())
            return;
    }
    s.do_write_loop();
}

void node_write_handler(int index, const boost::system::error_code& ec)
{
    if (ec) {
        log_error_ec_debug(ec, "async_write 1");
        disconnect(index, true);
    }
}

}  // namespace

void session::send(const std::string& message)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(message);
        if (queue.size() != 1)
            return;  // the chain of the message in front reaches this one
    }
    do_write_loop();
}

void session::do_write_loop()
{
    std::shared_ptr<node_stream> stream = get_ws(id);
    node_strand* strand = get_strand(id);
    if (!stream || strand == nullptr) {
        discard_queue();
        return;
    }
    // Only this chain removes messages and appending never moves them, so the
    // front stays put once found; the lock only covers the lookup itself.
    std::string* front = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (queue.empty())
            return;
        front = &queue.front();
    }
    if (id == 0) {
        if (!main_connected.load()) {
            discard_queue();
            return;
        }
    } else {
        if (!dev_connected.load()) {
            discard_queue();
            return;
        }
        // Scrambled once, on reaching the front, with the key of that moment.
        dev_send_scramble(*front);
    }
    // The write's completion holds the stream: it must outlive every operation
    // pending on it, even once a new connection has replaced it in node_streams.
    boost::asio::post(*strand, [this, stream, front] {
        stream->ws.async_write(boost::asio::buffer(*front),
                               [this, stream](const boost::system::error_code& ec, std::size_t) {
                                   on_write_complete(*this, ec);
                               });
    });
}

void session::discard_queue()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (queue.empty())
            return;
        queue.clear();
    }
    if (id == 0)
        log_error_fmt("The socket was closed. Failed to send the nonce/message.");
    else
        log_error_fmt_debug("The dev socket was closed. Failed to send the message.");
}

void post_node_write(node_strand& strand, int index, std::shared_ptr<node_stream> stream,
                     std::string message)
{
    auto owned = std::make_shared<std::string>(std::move(message));
    boost::asio::post(strand, [index, stream = std::move(stream), owned] {
        stream->ws.async_write(boost::asio::buffer(*owned),
                               [index, stream, owned](const boost::system::error_code& ec, std::size_t) {
                                   node_write_handler(index, ec);
                               });
    });
}
