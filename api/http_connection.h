#pragma once
// One accepted connection of the statistics endpoint: reads one request, writes
// one response, shuts down its sending side; the deadline ends it, answered or not.
#include <boost/asio/ip/tcp.hpp>

#include <chrono>

// Creates the http_connection in shared ownership, starts its read and its deadline wait.
// The deadline counts from this call (the accept).
void start_http_connection(boost::asio::ip::tcp::socket socket, std::chrono::nanoseconds deadline_after);
