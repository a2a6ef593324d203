#pragma once
// The WebSocket-over-TLS-over-TCP stream of one node. Only the network code
// includes this header: it pulls in Beast.
#include "net/node_table.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <atomic>

struct node_stream {
    using websocket_type =
        boost::beast::websocket::stream<boost::asio::ssl::stream<boost::beast::tcp_stream>>;

    node_stream(boost::asio::io_context& ioc, boost::asio::ssl::context& ctx) : ws(ioc, ctx) {}

    websocket_type ws;
    // Set by the one close_ws call that starts the closing handshake: the
    // stream allows one close at a time, and a second one would never complete.
    std::atomic<bool> close_begun{false};
};
