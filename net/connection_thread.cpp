#include "net/connection_thread.h"

#include "app/options.h"
#include "console/clock.h"
#include "console/log.h"
#include "miner/counters.h"
#include "net/node_table.h"
#include "net/session_coroutine.h"
#include "net/state.h"
#include "net/timing.h"

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/context/fixedsize_stack.hpp>
#include <openssl/ssl.h>

#include <chrono>
#include <memory>
#include <thread>

std::mutex ssl_context_mutex;
std::atomic<int32_t> dev_start_release{0};
std::atomic<int32_t> dev_start_waiting{0};
std::atomic<bool> connection_loops_stop{false};
// Orders request_connection_loops_stop against a loop withdrawing its strand.
std::mutex connection_loops_stop_mutex;

namespace {

void sleep_ms(int32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool stopping()
{
    return connection_loops_stop.load();
}

// TLS 1.2 only, no compression. The peer certificate is deliberately not
// verified: a DERO daemon serves a fresh self-signed certificate at every start.
std::unique_ptr<boost::asio::ssl::context> make_tls_context()
{
    std::lock_guard<std::mutex> lock(ssl_context_mutex);
    auto ctx = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tlsv12_client);
    SSL_CTX_set_options(ctx->native_handle(), SSL_OP_NO_COMPRESSION);
    return ctx;
}

// Holds a developer loop back until the daemon is connected. False when stopping.
bool pass_start_gate()
{
    while (!main_connected.load() && !never_stop) {
        if (stopping())
            return false;
        sleep_ms(timing().dev_gate_poll_ms);
    }
    return true;
}

// Lets the developer loops start together. False when stopping (counted out again).
bool pass_start_barrier(int32_t developer_count)
{
    dev_start_release.exchange(0);
    dev_start_waiting.fetch_add(1);
    while (dev_start_waiting.load() != developer_count && dev_start_release.load() == 0) {
        if (stopping()) {
            dev_start_waiting.fetch_sub(1);
            return false;
        }
        sleep_ms(timing().dev_barrier_poll_ms);
    }
    dev_start_release.exchange(1);
    fee_hashes.exchange(0);
    user_hashes.exchange(0);
    alt_fee_hashes.exchange(0);
    alt_user_hashes.exchange(0);
    heavy_fee_hashes.exchange(0);
    return true;
}

}  // namespace

void run_connection_loop(int index)
{
    boost::asio::io_context ioc;
    std::unique_ptr<boost::asio::ssl::context> ctx = make_tls_context();
    auto strand = std::make_unique<node_strand>(ioc);
    set_strand(index, strand.get());

    int32_t wait = timing().backoff_start_ms;
    int64_t start_time = 0;
    const int32_t developer_count = static_cast<int32_t>(nodes.size()) - 1;

    while (!stopping()) {
        try {
            if (index != 0 && (!pass_start_gate() || !pass_start_barrier(developer_count)))
                break;
            start_time = now_ms();
            boost::asio::spawn(
                ioc, std::allocator_arg, boost::context::fixedsize_stack(k_session_stack_bytes),
                [&ioc, &ctx, index](session_yield yield) { do_session(ioc, *ctx, yield, index); },
                [index](std::exception_ptr error) { on_session_end(index, error); });
            ioc.run();
        } catch (...) {
            // An exception that left the session ends it like any failure.
        }
        log_info_fmt_debug("return %d", index);

        if (index == 0) {
            log_error_fmt("Connection error (%s). Retry...", nodes[0].url.c_str());
        } else if (dev_start_waiting.fetch_sub(1) == 1) {
            log_error_fmt("Connection error (dev). Retry...");
        } else {
            // Wait until the developer node in use (if any) has ended its session.
            do {
                sleep_ms(timing().dev_slot_poll_ms);
            } while (active_dev_index.load() != 0 && !stopping());
        }

        wait = next_backoff_wait(wait, start_time, now_ms());
        log_info_fmt_debug("Reconnect %d in %d ms", index, wait);
        sleep_ms(wait);
        ioc.restart();
    }

    // Only tests get here: withdraw the strand, then run what was posted to it.
    {
        std::lock_guard<std::mutex> lock(connection_loops_stop_mutex);
        set_strand(index, nullptr);
    }
    ioc.restart();
    ioc.run();
    set_ws(index, nullptr);  // the stream must not outlive its I/O context
}

void node_connection_thread(int index)
{
    run_connection_loop(index);
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(24));
}
