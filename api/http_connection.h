#pragma once
// One accepted connection of the statistics endpoint: reads one request, writes
// one response, shuts down its sending side; the deadline ends it, answered or not,
// and a client that closes or resets its side ends it at once.
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <memory>

// The number of open connections of one listener. Every connection holds it, since
// the listener's I/O context may end connections after the listener itself is gone.
using connection_count = std::shared_ptr<std::size_t>;

// Creates the http_connection in shared ownership, counted in open_connections while it
// lives, and starts its read and its deadline wait. The deadline counts from this call (the accept).
void start_http_connection(boost::asio::ip::tcp::socket socket, std::chrono::nanoseconds deadline_after,
                           const connection_count& open_connections);
