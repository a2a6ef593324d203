/*
 * Serves a loopback getwork daemon over TLS and WebSocket on 127.0.0.1. It accepts and upgrades
 * connections, hands out JSON jobs built from one template blob with a rising job number, and
 * checks shares against their job's difficulty with the project's proof-of-work hash. Socket work,
 * the job table and the connection lists all live on one io thread, and public calls post to it.
 * Counters are atomics, and the text that tests read sits behind a mutex. The constructor starts
 * the daemon and the destructor stops it.
 */
#include "tests/peers/getwork_daemon.h"
#include "tests/peers/self_signed.h"

#include "pow/pow_hash.h"

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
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
#include <boost/beast/http/write.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/context/fixedsize_stack.hpp>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using asio::ip::tcp;
using nlohmann::json;

namespace {

// Each coroutine (the accept loop and one per connection) gets a fixed 256 KiB stack; share
// hashing is posted off it.
constexpr size_t k_coroutine_stack = 256 * 1024;
// A blob of the kind a daemon hands out; bytes 24..27 carry the job number.
constexpr const char* k_template_blob =
    "41fcfc000000000103cb55c700000000c3443540c243d11f706b6836d516a95500000000a09ff42436cd232cf2dcce95";
constexpr const char* k_prev_hash = "03cb55c786330a91263cf6fbac06994931994878d975c5248670e3624e657640";

// Returns -1 for anything that is not a hex digit, which decode_blob takes as a refusal.
int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts exactly 96 hex digits of either case, giving 48 bytes, so "4f" becomes 0x4f; on a bad
// digit it returns false with out already partly written.
bool decode_blob(const std::string& hex, uint8_t out[48])
{
    if (hex.size() != 96)
        return false;
    for (size_t i = 0; i < 48; ++i) {
        int hi = hex_value(hex[2 * i]);
        int lo = hex_value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

// Completion handler for each spawned coroutine: an exception that escaped the coroutine is
// rethrown here, so it leaves ioc.run() on the io thread.
void rethrow(std::exception_ptr error)
{
    if (error)
        std::rethrow_exception(error);
}

using ws_type = websocket::stream<asio::ssl::stream<beast::tcp_stream>>;

// The outbox holds texts waiting to be written, so that only one async_write is in flight at a
// time, as a Beast WebSocket stream requires; writing marks that write. open is true from the
// upgrade until the connection ends or is dropped, and enqueue discards text once it is false.
struct connection {
    connection(tcp::socket socket, asio::ssl::context& tls) : ws(std::move(socket), tls) {}
    ws_type ws;
    std::deque<std::string> outbox;  // io thread only
    bool writing = false;
    bool open = false;
};

// What was handed out under one jobid, kept so that a later share can be checked against the same
// difficulty.
struct job_record {
    uint8_t blob[48];
    uint64_t difficulty;
};

}  // namespace

bool hash_meets_difficulty(const uint8_t hash[32], uint64_t difficulty)
{
    // 256-bit little-endian hash times a 64-bit factor: it fits below 2^256
    // exactly when the carry out of the top word is zero.
    unsigned __int128 carry = 0;
    // Limbs are built little-endian from bytes 8w to 8w+7. The 128-bit sum cannot overflow, since
    // (2^64−1)² plus a 64-bit carry stays below 2^128. Difficulty 4 passes only when the top two
    // bits of byte 31 are clear.
    for (int word = 0; word < 4; ++word) {
        uint64_t limb = 0;
        for (int b = 7; b >= 0; --b)
            limb = limb << 8 | hash[8 * word + b];
        carry += static_cast<unsigned __int128>(limb) * difficulty;
        carry >>= 64;
    }
    return carry == 0;
}

struct getwork_daemon::impl {
    // Binding and listening happen here, synchronously, so port() is valid as soon as the
    // constructor returns; with port 0 the system picks one and bound_port reads it back. The
    // single pow context is initialized once and used only on the io thread.
    explicit impl(getwork_daemon_options o)
        : options(o), tls(asio::ssl::context::tls_server), acceptor(ioc), timer(ioc)
    {
        use_self_signed_certificate(tls);
        tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), o.port);
        acceptor.open(endpoint.protocol());
        acceptor.set_option(asio::socket_base::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen();
        bound_port = acceptor.local_endpoint().port();
        pow = std::make_unique<pow_context>();
        pow_context_init(*pow);
    }

    getwork_daemon_options options;
    asio::io_context ioc;
    asio::ssl::context tls;
    tcp::acceptor acceptor;
    asio::steady_timer timer;
    std::thread thread;
    // Set by the io thread as its last act, so stop can wait on it with a time limit before
    // joining.
    std::promise<void> ran_out;  // ioc.run() has returned
    uint16_t bound_port = 0;
    std::unique_ptr<pow_context> pow;

    // io thread only
    std::vector<std::shared_ptr<connection>> open;
    // Weak, so this list never keeps a finished connection alive; expired entries are pruned at
    // each accept.
    std::vector<std::weak_ptr<connection>> accepted;  // every connection, from its accept on
    bool stopped = false;  // set by stop(): nothing new starts, every coroutine ends
    // Keyed by jobid; above 64 entries, the entry with the smallest key in string order is erased,
    // and a share for an erased jobid counts as rejected.
    std::map<std::string, job_record> jobs;
    uint64_t job_number = 0;

    // These flags are set from the test thread and read on the io thread, hence atomic rather than
    // guarded by the mutex.
    std::atomic<bool> stalled{false};
    std::atomic<bool> reading_stopped{false};
    std::atomic<int> connection_count{0};
    std::atomic<int> open_count{0};
    std::atomic<int> accept_count{0};
    std::atomic<int> block_count{0};
    std::atomic<int> miniblock_count{0};
    std::atomic<int> rejected_count{0};

    mutable std::mutex mutex;  // guards what tests read
    std::string lasterror;
    std::string last_job_text;
    std::vector<std::string> received;
    std::vector<int> close_codes;
    std::vector<getwork_peer_info> peers;

    // The accept coroutine and the timer are queued before the thread starts, so ioc.run() has
    // work at once and does not return straight away.
    void start()
    {
        asio::spawn(ioc, std::allocator_arg, boost::context::fixedsize_stack(k_coroutine_stack),
                    [this](asio::yield_context yield) { accept_loop(yield); }, rethrow);
        if (options.job_interval_ms > 0)
            arm_timer();
        thread = std::thread([this] {
            ioc.run();
            ran_out.set_value();
        });
    }

    void stop()
    {
        // Runs on the io thread like every other change; once the acceptor, the timer and every
        // socket are closed, the coroutines end and ioc.run() runs out of work.
        asio::post(ioc, [this] {
            stopped = true;
            boost::system::error_code ignored;
            acceptor.close(ignored);
            timer.cancel();
            // Also the connections still in their handshakes: one that completed
            // its upgrade after this point would otherwise wait forever.
            for (auto& weak : accepted) {
                if (auto c = weak.lock()) {
                    c->open = false;
                    beast::get_lowest_layer(c->ws).close();
                }
            }
            accepted.clear();
            open.clear();
        });
        // Bounded: a coroutine that failed to end is reported, not waited for forever.
        if (ran_out.get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            std::fprintf(stderr, "getwork daemon: still busy 30 s after stop; its I/O is stopped\n");
            ioc.stop();
        }
        thread.join();
    }

    // Rearms itself after each broadcast; the cancel in stop delivers an error, which ends the
    // chain.
    void arm_timer()
    {
        timer.expires_after(std::chrono::milliseconds(options.job_interval_ms));
        timer.async_wait([this](const boost::system::error_code& ec) {
            if (ec || stopped)
                return;
            broadcast_job();
            arm_timer();
        });
    }

    void accept_loop(asio::yield_context yield)
    {
        for (;;) {
            boost::system::error_code ec;
            tcp::socket socket(ioc);
            acceptor.async_accept(socket, yield[ec]);
            // Only an abort, a closed acceptor or stop ends the loop; any other accept error is
            // skipped and the next accept starts.
            if (ec == asio::error::operation_aborted || !acceptor.is_open() || stopped)
                return;
            if (ec)
                continue;
            ++accept_count;
            socket.set_option(tcp::no_delay(true), ec);  // a job right after the upgrade must not wait for an ACK
            auto c = std::make_shared<connection>(std::move(socket), tls);
            std::erase_if(accepted, [](const std::weak_ptr<connection>& w) { return w.expired(); });
            accepted.push_back(c);
            asio::spawn(ioc, std::allocator_arg, boost::context::fixedsize_stack(k_coroutine_stack),
                        [this, c](asio::yield_context y) { serve(c, y); }, rethrow);
        }
    }

    // Each call raises job_number, stamps it big-endian into blob bytes 24 to 27 (job 258 gives 00
    // 00 01 02) and also sends it as height. The job is named "<epoch ms>.<number>.notified". The
    // counters are sampled as the job is made, and lasterror is read under the mutex, where the
    // text is also stored for last_job.
    std::string make_job()
    {
        ++job_number;
        job_record job;
        decode_blob(k_template_blob, job.blob);
        for (int i = 0; i < 4; ++i)
            job.blob[24 + i] = static_cast<uint8_t>(job_number >> (8 * (3 - i)));
        job.difficulty = options.difficulty;
        const int64_t epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
        const std::string jobid = std::to_string(epoch) + "." + std::to_string(job_number) + ".notified";
        jobs[jobid] = job;
        if (jobs.size() > 64)
            jobs.erase(jobs.begin());

        static const char digits[] = "0123456789abcdef";
        std::string blob_hex;
        for (uint8_t b : job.blob) {
            blob_hex += digits[b >> 4];
            blob_hex += digits[b & 15];
        }
        json message = {
            {"jobid", jobid},
            {"blockhashing_blob", blob_hex},
            {"difficulty", std::to_string(job.difficulty)},
            {"difficultyuint64", job.difficulty},
            {"height", job_number},
            {"prev_hash", k_prev_hash},
            {"epochmilli", 0},
            {"blocks", block_count.load()},
            {"miniblocks", miniblock_count.load()},
            {"rejected", rejected_count.load()},
            {"status", ""},
        };
        std::lock_guard<std::mutex> lock(mutex);
        message["lasterror"] = lasterror;
        last_job_text = message.dump();
        return last_job_text;
    }

    void broadcast_job()
    {
        // A stall or an empty open list makes no job at all, so job_number does not move.
        if (stalled.load() || open.empty())
            return;
        const std::string text = make_job();
        for (auto& c : open)
            enqueue(c, text);
    }

    void enqueue(const std::shared_ptr<connection>& c, std::string text)
    {
        if (!c->open)
            return;
        c->outbox.push_back(std::move(text));
        if (!c->writing)
            write_next(c);
    }

    // The front text is popped only after its write completes, so its buffer stays alive while
    // Beast uses it. A failed write empties the outbox and clears writing, so a later enqueue on a
    // connection that is still open starts over.
    void write_next(const std::shared_ptr<connection>& c)
    {
        if (c->outbox.empty() || !c->open) {
            c->writing = false;
            return;
        }
        c->writing = true;
        c->ws.text(true);
        c->ws.async_write(asio::buffer(c->outbox.front()),
                          [this, c](const boost::system::error_code& ec, std::size_t) {
                              if (ec) {
                                  c->writing = false;
                                  c->outbox.clear();
                                  return;
                              }
                              c->outbox.pop_front();
                              write_next(c);
                          });
    }

    void serve(std::shared_ptr<connection> c, asio::yield_context yield)
    {
        boost::system::error_code ec;
        auto& lowest = beast::get_lowest_layer(c->ws);
        // One 5-second deadline covers the TLS handshake, the HTTP request and the upgrade
        // together; it is lifted only once the upgrade succeeds.
        lowest.expires_after(std::chrono::seconds(5));
        c->ws.next_layer().async_handshake(asio::ssl::stream_base::server, yield[ec]);
        if (ec)
            return;
        getwork_peer_info info;
        if (const char* name = SSL_get_servername(c->ws.next_layer().native_handle(), TLSEXT_NAMETYPE_host_name))
            info.server_name = name;

        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::async_read(c->ws.next_layer(), buffer, request, yield[ec]);
        if (ec || !websocket::is_upgrade(request))
            return;
        info.target = std::string(request.target());
        info.host = std::string(request[http::field::host]);
        info.user_agent = std::string(request[http::field::user_agent]);
        // A refused peer gets a 403 without keep-alive and is never recorded in peers or counted
        // as a connection.
        if (options.refuse_websocket) {
            http::response<http::string_body> refusal(http::status::forbidden, request.version());
            refusal.keep_alive(false);
            http::async_write(c->ws.next_layer(), refusal, yield[ec]);
            return;
        }
        c->ws.async_accept(request, yield[ec]);
        // An upgrade that completes after stop is abandoned here instead of joining open.
        if (ec || stopped)
            return;
        lowest.expires_never();
        {
            std::lock_guard<std::mutex> lock(mutex);
            peers.push_back(info);
        }
        c->open = true;
        open.push_back(c);
        ++connection_count;
        ++open_count;
        if (options.job_on_connect && !stalled.load())
            enqueue(c, make_job());

        asio::steady_timer pause(ioc);
        // While reading is stopped, no read is pending; the loop only wakes every 5 ms to see
        // whether the connection was dropped or the daemon stopped.
        for (;;) {
            if (reading_stopped.load()) {
                pause.expires_after(std::chrono::milliseconds(5));
                pause.async_wait(yield[ec]);
                if (!c->open || stopped)
                    break;
                continue;
            }
            beast::flat_buffer message;
            c->ws.async_read(message, yield[ec]);
            if (ec) {
                // Only a close frame from the miner records a code; other read errors end the loop
                // without one.
                if (ec == websocket::error::closed) {
                    std::lock_guard<std::mutex> lock(mutex);
                    close_codes.push_back(c->ws.reason().code);
                }
                // A read still pending when reading stopped must not end the
                // connection either: what the miner did (even closing its
                // sending side) stays unnoticed until the daemon drops it.
                if (reading_stopped.load() && c->open && !stopped)
                    continue;
                break;
            }
            std::string text = beast::buffers_to_string(message.data());
            {
                std::lock_guard<std::mutex> lock(mutex);
                received.push_back(text);
            }
            take_share(text);
        }
        c->open = false;
        std::erase(open, c);
        --open_count;
    }

    // A share is {"jobid", "mbl_blob"}; anything else (a hashrate report) is only recorded.
    void take_share(const std::string& text)
    {
        // Parsing without exceptions yields a discarded value on bad JSON, which is_object
        // rejects, so malformed text is only recorded.
        json j = json::parse(text, nullptr, false);
        if (!j.is_object() || !j.contains("jobid") || !j.contains("mbl_blob"))
            return;
        const json& jobid = j["jobid"];
        const json& blob_hex = j["mbl_blob"];
        job_record share;
        auto job = jobid.is_string() ? jobs.find(jobid.get<std::string>()) : jobs.end();
        // An unknown or non-string jobid, or a blob that is not 96 hex digits, counts as rejected
        // at once, without hashing.
        if (job == jobs.end() || !blob_hex.is_string() || !decode_blob(blob_hex.get<std::string>(), share.blob)) {
            ++rejected_count;
            return;
        }
        share.difficulty = job->second.difficulty;
        // The hash needs a deep stack: run it on the thread's own stack, not the coroutine's.
        asio::post(ioc, [this, share] {
            uint8_t hash[32];
            pow_hash(*pow, share.blob, sizeof share.blob, hash);
            if (!hash_meets_difficulty(hash, share.difficulty)) {
                ++rejected_count;
                return;
            }
            // With block_every 3, the 3rd, 6th and 9th accepted miniblocks also count as blocks;
            // with 0 or less, no block is ever counted.
            int accepted = ++miniblock_count;
            if (options.block_every > 0 && accepted % options.block_every == 0)
                ++block_count;
        });
    }

    template <typename F>
    void on_io(F f)
    {
        asio::post(ioc, std::move(f));
    }
};

getwork_daemon::getwork_daemon(getwork_daemon_options options) : impl_(std::make_unique<impl>(options))
{
    impl_->start();
}

getwork_daemon::~getwork_daemon()
{
    impl_->stop();
}

uint16_t getwork_daemon::port() const
{
    return impl_->bound_port;
}

std::string getwork_daemon::address() const
{
    return "127.0.0.1:" + std::to_string(port());
}

void getwork_daemon::send_job()
{
    impl_->on_io([this] {
        // On demand even while the timer is off; a stall holds everything back.
        impl_->broadcast_job();
    });
}

// Sends the text unchanged to every open connection, even while stalled.
void getwork_daemon::send_text(const std::string& text)
{
    impl_->on_io([this, text] {
        for (auto& c : impl_->open)
            impl_->enqueue(c, text);
    });
}

// Takes effect at the next broadcast or connect; texts already queued still go out.
void getwork_daemon::set_stalled(bool stalled)
{
    impl_->stalled.store(stalled);
}

void getwork_daemon::set_lasterror(const std::string& text)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->lasterror = text;
}

void getwork_daemon::close_connections()
{
    impl_->on_io([this] {
        for (auto& c : impl_->open) {
            // A normal close handshake; the pending read then fails, which ends that connection's
            // loop unless reading is stopped.
            c->ws.async_close(websocket::close_code::normal, [c](const boost::system::error_code&) {});
        }
    });
}

void getwork_daemon::drop_connections()
{
    impl_->on_io([this] {
        for (auto& c : impl_->open) {
            c->open = false;
            auto& socket = beast::get_lowest_layer(c->ws).socket();
            boost::system::error_code ignored;
            // A zero linger makes the close abortive, so the miner sees a reset instead of an
            // orderly shutdown.
            socket.set_option(asio::socket_base::linger(true, 0), ignored);
            beast::get_lowest_layer(c->ws).close();
        }
    });
}

// Read by each connection's loop; a read already pending still completes and its text is recorded.
void getwork_daemon::stop_reading(bool stop)
{
    impl_->reading_stopped.store(stop);
}

// Counts every upgrade ever completed, while open_connections counts those not yet ended.
int getwork_daemon::connections() const
{
    return impl_->connection_count.load();
}

int getwork_daemon::open_connections() const
{
    return impl_->open_count.load();
}

int getwork_daemon::tcp_accepts() const
{
    return impl_->accept_count.load();
}

std::vector<std::string> getwork_daemon::received() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->received;
}

std::vector<int> getwork_daemon::close_codes() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->close_codes;
}

std::vector<getwork_peer_info> getwork_daemon::peers() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->peers;
}

std::string getwork_daemon::last_job() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->last_job_text;
}

int getwork_daemon::blocks() const
{
    return impl_->block_count.load();
}

int getwork_daemon::miniblocks() const
{
    return impl_->miniblock_count.load();
}

// Counts refused shares of both kinds: those with an unknown job or a bad blob, and those whose
// hash misses the difficulty.
int getwork_daemon::rejected() const
{
    return impl_->rejected_count.load();
}
