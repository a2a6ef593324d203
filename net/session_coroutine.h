#pragma once
// One connection attempt to one node, run as a stackful coroutine by the
// node's connection loop.
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/asio/ssl/context.hpp>

#include <exception>

using session_yield = boost::asio::basic_yield_context<boost::asio::io_context::executor_type>;

// Resolve, connect, (developer) head start and claim, TLS and WebSocket
// handshakes, then the read loop. Returns when the session is over.
void do_session(boost::asio::io_context& ioc, boost::asio::ssl::context& ctx, session_yield yield,
                int index);

// Completion of the spawned session: releases a developer claim and rethrows
// an exception that left the session, so that it reaches the loop.
void on_session_end(int index, std::exception_ptr error);
