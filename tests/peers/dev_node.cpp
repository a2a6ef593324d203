/*
 * Acts as a loopback test peer for the developer channel. It accepts TLS connections, upgrades
 * each to a binary websocket, sends a challenge and checks the miner's hello, then writes scripted
 * jobs and reads the miner's sealed reports. All networking runs as coroutines on one io_context
 * driven by a single thread. Tests read counters and captured data from other threads through a
 * mutex, and a condition variable is notified after each change. After the hello, one coroutine
 * writes queued messages, and a second with a large stack opens reports and checks shares against
 * the jobs recorded as sent. Public calls that touch connections post work to the io_context
 * rather than touching them directly.
 */
#include "tests/peers/dev_node.h"
#include "tests/peers/self_signed.h"

#include "net/dev_message.h"
#include "tests/peers/dev_share_check.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/context/fixedsize_stack.hpp>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace dev_peer {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

using ws_stream = websocket::stream<asio::ssl::stream<beast::tcp_stream>>;

// Share checks run the proof of work, which needs far more stack than the
// default coroutine stack.
constexpr size_t k_reader_stack = 8 * 1024 * 1024;

// Completion handler for spawned coroutines: an exception escaping a coroutine is rethrown out of
// ioc.run(), where the node's thread catches it and calls run() again.
void rethrow(std::exception_ptr e)
{
    if (e) std::rethrow_exception(e);
}

// Per-connection state shared by the writer and reader coroutines and the posted calls, all
// running on the node's thread.
struct connection {
    connection(tcp::socket socket, asio::ssl::context& tls)
        : ws(beast::tcp_stream(std::move(socket)), tls), wake(ws.get_executor())
    {
    }
    ws_stream ws;
    // The writer's idle timer; cancelling it wakes the writer to check pending and open again.
    asio::steady_timer wake;
    node_config config;
    key_state keys;
    std::deque<outgoing> pending;
    std::optional<outgoing> last_job;
    bool channel = false;  // hello checked
    // Cleared by close; the write and drain loops test it, so a closed connection stops both.
    bool open = true;

    void close()
    {
        // Closing the raw socket fails any pending read or write, and cancelling wake ends the
        // writer's wait, so both coroutines leave their loops.
        open = false;
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
        wake.cancel();
    }
};

}  // namespace

struct dev_node::impl {
    asio::io_context ioc;
    asio::ssl::context tls{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{ioc};
    std::thread thread;
    uint16_t port = 0;

    // Touched only on the node's thread.
    std::vector<std::weak_ptr<connection>> connections;

    // Guards the fields below; changed is notified after each change, so wait_for and the
    // destructor can wake.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    node_config config;
    node_stats stats;
    std::vector<dev_report> reports;
    std::vector<std::string> share_errors;
    std::optional<hello_content> hello;
    std::optional<upgrade_info> upgrade;
    // Jobs by id, recorded as they are sealed for sending, so each share can be checked against
    // the job it names.
    std::map<uint64_t, job_params> jobs;
    // Set by the thread once ioc.run() returns normally; the destructor waits on it.
    bool finished = false;

    // Applies f under the lock, then notifies waiters after the lock is released.
    template <typename F>
    void update(F&& f)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            f();
        }
        changed.notify_all();
    }

    void accept_loop(asio::yield_context yield)
    {
        for (;;) {
            beast::error_code ec;
            tcp::socket socket(ioc);
            acceptor.async_accept(socket, yield[ec]);
            // go_away closes the acceptor, which ends this loop with an error.
            if (ec) return;
            auto c = std::make_shared<connection>(std::move(socket), tls);
            {
                std::lock_guard<std::mutex> lock(mutex);
                // The config is copied at accept time, so set_config affects only later
                // connections.
                c->config = config;
                ++stats.tcp_accepted;
            }
            changed.notify_all();
            connections.push_back(c);
            // Each connection is served by its own coroutine, and the captured shared_ptr keeps it
            // alive for that coroutine.
            asio::spawn(ioc, [this, c](asio::yield_context y) { serve(c, y); }, rethrow);
        }
    }

    void serve(const std::shared_ptr<connection>& c, asio::yield_context yield)
    {
        run_channel(c, yield);
        c->close();
        update([&] { ++stats.connections_ended; });
    }

    void run_channel(const std::shared_ptr<connection>& c, asio::yield_context yield)
    {
        beast::error_code ec;
        // A 10 s limit covers the TLS handshake and the HTTP upgrade request. It is removed once
        // the request is read, and the websocket's own 10 s handshake timeout takes over.
        beast::get_lowest_layer(c->ws).expires_after(std::chrono::seconds(10));
        c->ws.next_layer().async_handshake(asio::ssl::stream_base::server, yield[ec]);
        if (ec) return;
        update([&] { ++stats.tls_done; });

        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        // The upgrade request is read by hand, so its target, Host and User-Agent can be recorded
        // before accepting.
        http::async_read(c->ws.next_layer(), buffer, request, yield[ec]);
        if (ec) return;
        beast::get_lowest_layer(c->ws).expires_never();
        c->ws.set_option(websocket::stream_base::timeout{
            std::chrono::seconds(10), websocket::stream_base::none(), false});
        c->ws.async_accept(request, yield[ec]);
        if (ec) return;
        update([&] {
            ++stats.ws_done;
            upgrade = upgrade_info{std::string(request.target()), std::string(request[http::field::host]),
                                   std::string(request[http::field::user_agent])};
        });
        c->ws.binary(true);

        if (!send_challenge(*c, yield)) return;
        if (c->config.challenge != challenge_kind::good) {
            drain(*c, yield);  // the miner is expected to give up; see that it does
            return;
        }

        buffer.clear();
        c->ws.async_read(buffer, yield[ec]);
        if (ec) {
            note_close(*c, ec);
            return;
        }
        // A hello that read_hello rejects ends the connection with only a count.
        auto content = read_hello(beast::buffers_to_string(buffer.data()));
        if (!content) {
            update([&] { ++stats.hellos_bad; });
            return;
        }
        update([&] {
            ++stats.hellos_ok;
            hello = content;
        });
        // The keys come from the configured server value and the miner's random; setting channel
        // lets send() queue to this connection from now on.
        c->keys = key_state::from(c->config.server_value, content->client_random);
        c->channel = true;
        // Scripted messages go first, ahead of anything send() adds later.
        for (const auto& m : c->config.script) c->pending.push_back(m);

        // Reports are read on their own coroutine so reads and writes overlap, while this
        // coroutine becomes the writer.
        asio::spawn(ioc, std::allocator_arg, boost::context::fixedsize_stack(k_reader_stack),
                    [this, c](asio::yield_context y) { read_reports(c, y); }, rethrow);
        write_loop(*c, yield);
    }

    bool send_challenge(connection& c, asio::yield_context yield)
    {
        // The silent kind sends nothing but still returns true, so run_channel goes on to drain.
        if (c.config.challenge == challenge_kind::silent) return true;
        std::string m = make_challenge(c.config.server_value);
        // Broken variants: size_15 cuts the message to 15 bytes, size_17 appends one byte, and
        // bad_trailer flips bit 0x40 of byte 12.
        switch (c.config.challenge) {
        case challenge_kind::size_15: m.resize(15); break;
        case challenge_kind::size_17: m.push_back('\x17'); break;
        case challenge_kind::bad_trailer: m[12] ^= 0x40; break;
        default: break;
        }
        beast::error_code ec;
        c.ws.async_write(asio::buffer(m), yield[ec]);
        if (ec) return false;
        update([&] { ++stats.challenges_sent; });
        return true;
    }

    // Reads until the miner closes or the connection is dropped.
    void drain(connection& c, asio::yield_context yield)
    {
        beast::flat_buffer buffer;
        beast::error_code ec;
        while (!ec && c.open) {
            buffer.clear();
            c.ws.async_read(buffer, yield[ec]);
        }
        note_close(c, ec);
    }

    void note_close(connection& c, const beast::error_code& ec)
    {
        // Only a proper close frame is counted; a dropped socket or any other error is ignored.
        // The close code is then read from the stream.
        if (ec != websocket::error::closed) return;
        update([&] {
            ++stats.closes_received;
            stats.last_close_code = c.ws.reason().code;
        });
    }

    // Turns a queued message into wire bytes. Only a real job is recorded in jobs and sealed with
    // c.keys itself; the broken variants seal with a copy, so c.keys stays as it was for the next
    // real job.
    std::string wire_of(connection& c, const outgoing& m)
    {
        switch (m.kind) {
        case outgoing::job: {
            update([&] { jobs[m.params.job_id] = m.params; });
            return c.keys.seal(job_body(m.params));
        }
        case outgoing::short_71: {
            key_state scratch = c.keys;  // the miner refuses it before using its key
            return scratch.seal(job_body(m.params)).substr(0, 71);
        }
        case outgoing::corrupted: {
            key_state scratch = c.keys;  // nor does its key move on a bad trailer
            std::string wire = scratch.seal(job_body(m.params));
            // Flipping a byte in the middle keeps the length but spoils the content.
            wire[wire.size() / 2] ^= 0x20;
            return wire;
        }
        case outgoing::raw: return m.bytes;
        }
        return {};
    }

    void write_loop(connection& c, asio::yield_context yield)
    {
        while (c.open) {
            if (!c.pending.empty()) {
                outgoing m = c.pending.front();
                c.pending.pop_front();
                // The last job is kept so it can be resent as a keepalive.
                if (m.kind == outgoing::job) c.last_job = m;
                std::string wire = wire_of(c, m);
                beast::error_code ec;
                c.ws.async_write(asio::buffer(wire), yield[ec]);
                if (ec) return;
                update([&] { ++stats.messages_sent; });
                continue;
            }
            int keepalive = c.config.keepalive_ms;
            // With no keepalive the timer runs for an hour, so in practice only send(), drop() or
            // go_away() wakes the writer.
            c.wake.expires_after(keepalive > 0 ? std::chrono::milliseconds(keepalive) : std::chrono::hours(1));
            beast::error_code ec;
            c.wake.async_wait(yield[ec]);
            // Only a timer that ran out with no error queues the last job again; a cancel from
            // send or close gives an error and just loops.
            if (!ec && keepalive > 0 && c.last_job) c.pending.push_back(*c.last_job);
        }
    }

    void read_reports(const std::shared_ptr<connection>& c, asio::yield_context yield)
    {
        beast::flat_buffer buffer;
        for (;;) {
            beast::error_code ec;
            buffer.clear();
            // Any read error ends the reader and closes the connection, which also stops the
            // writer.
            c->ws.async_read(buffer, yield[ec]);
            if (ec) {
                note_close(*c, ec);
                break;
            }
            take_report(*c, beast::buffers_to_string(buffer.data()));
        }
        c->close();
    }

    void take_report(connection& c, const std::string& wire)
    {
        // A report that fails to open or has the wrong size counts as bad, and nothing from it is
        // recorded.
        auto body = c.keys.open(wire);
        if (!body || body->size() != k_dev_report_size) {
            update([&] { ++stats.reports_bad; });
            return;
        }
        dev_report r = decode_dev_report(reinterpret_cast<const uint8_t*>(body->data()));
        std::string error;
        // Statistics reports need no check. For a share, the job is looked up under the lock, and
        // check_share runs outside it so the proof of work doesn't hold the mutex.
        if (r.kind != dev_report_statistics) {
            std::optional<job_params> job;
            {
                std::lock_guard<std::mutex> lock(mutex);
                auto it = jobs.find(r.job_id);
                if (it != jobs.end()) job = it->second;
            }
            // An empty error means the share passed.
            error = job ? check_share(r, *job) : "unknown job";
        }
        update([&] {
            ++stats.reports;
            reports.push_back(r);
            if (r.kind == dev_report_statistics) {
                ++stats.statistics;
            } else if (error.empty()) {
                ++stats.shares_ok;
            } else {
                ++stats.shares_bad;
                share_errors.push_back(error);
            }
        });
    }

    template <typename F>
    void for_each_connection(F&& f)
    {
        // Entries whose connection has ended no longer lock and are skipped.
        for (auto& weak : connections)
            if (auto c = weak.lock()) f(*c);
    }
};

dev_node::dev_node(node_config config) : d_(std::make_unique<impl>())
{
    d_->config = std::move(config);
    use_self_signed_certificate(d_->tls);
    // A listen_port of 0 lets the system choose a port; port() reports the one actually bound.
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), d_->config.listen_port);
    d_->acceptor.open(endpoint.protocol());
    d_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    d_->acceptor.bind(endpoint);
    d_->acceptor.listen();
    d_->port = d_->acceptor.local_endpoint().port();
    // The accept coroutine is spawned before the thread starts, so run() has work from the start.
    asio::spawn(d_->ioc, [this](asio::yield_context y) { d_->accept_loop(y); }, rethrow);
    d_->thread = std::thread([this] {
        // run() is called again after an escaping exception, so one failing coroutine leaves the
        // others running; it returns normally only when no work is left or the context is stopped.
        for (;;) {
            try {
                d_->ioc.run();
                break;
            } catch (const std::exception&) {
                // A peer's own fault ends that coroutine only.
            }
        }
        // Tells the destructor the context ran out of work.
        d_->update([this] { d_->finished = true; });
    });
}

dev_node::~dev_node()
{
    // Close the acceptor and all connections, then allow up to 3 s for the coroutines to finish
    // before the context is stopped outright.
    go_away();
    {
        std::unique_lock<std::mutex> lock(d_->mutex);
        d_->changed.wait_for(lock, std::chrono::seconds(3), [this] { return d_->finished; });
    }
    d_->ioc.stop();
    d_->thread.join();
}

uint16_t dev_node::port() const { return d_->port; }

std::string dev_node::address() const { return "127.0.0.1:" + std::to_string(d_->port); }

void dev_node::set_config(const node_config& config)
{
    std::lock_guard<std::mutex> lock(d_->mutex);
    // Only connections accepted after this call see the new config.
    d_->config = config;
}

void dev_node::send(const outgoing& message)
{
    // Posted, so pending and wake are touched only on the node's thread; connections without a
    // checked hello, or already closed, are skipped.
    asio::post(d_->ioc, [this, message] {
        d_->for_each_connection([&](connection& c) {
            if (!c.channel || !c.open) return;
            c.pending.push_back(message);
            // Cancelling wake makes a waiting writer send at once.
            c.wake.cancel();
        });
    });
}

void dev_node::drop()
{
    // Closes every connection but keeps the acceptor open, so the miner can connect again.
    asio::post(d_->ioc, [this] { d_->for_each_connection([](connection& c) { c.close(); }); });
}

void dev_node::go_away()
{
    asio::post(d_->ioc, [this] {
        beast::error_code ignored;
        d_->acceptor.close(ignored);
        d_->for_each_connection([](connection& c) { c.close(); });
    });
}

node_stats dev_node::stats() const
{
    std::lock_guard<std::mutex> lock(d_->mutex);
    // Returns a copy taken under the lock.
    return d_->stats;
}

std::vector<dev_report> dev_node::reports() const
{
    std::lock_guard<std::mutex> lock(d_->mutex);
    return d_->reports;
}

std::vector<std::string> dev_node::share_errors() const
{
    std::lock_guard<std::mutex> lock(d_->mutex);
    return d_->share_errors;
}

std::optional<hello_content> dev_node::last_hello() const
{
    std::lock_guard<std::mutex> lock(d_->mutex);
    return d_->hello;
}

std::optional<upgrade_info> dev_node::last_upgrade() const
{
    std::lock_guard<std::mutex> lock(d_->mutex);
    return d_->upgrade;
}

bool dev_node::wait_for(const std::function<bool(const node_stats&)>& pred, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(d_->mutex);
    // Waits up to limit for pred to hold on the stats. pred runs under the lock on each notified
    // change, and the result is false on timeout.
    return d_->changed.wait_for(lock, limit, [&] { return pred(d_->stats); });
}

}  // namespace dev_peer
