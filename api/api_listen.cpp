#include "api/api_listen.h"

#include "api/http_connection.h"
#include "console/log.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Ends the attempt with the failing step's word and the system's message,
// e.g. "bind: Address already in use".
void throw_on_failure(const boost::system::error_code& ec, const char* step)
{
    if (ec)
        throw std::runtime_error(std::string(step) + ": " + ec.message());
}

// Numeric addresses only: IPv6 text form first, then IPv4 dotted; throws for anything else.
net::ip::address parse_listen_address(const std::string& host)
{
    boost::system::error_code ec;
    const net::ip::address_v6 v6 = net::ip::make_address_v6(host, ec);
    if (!ec)
        return v6;
    const net::ip::address_v4 v4 = net::ip::make_address_v4(host, ec);
    throw_on_failure(ec, "address");
    return v4;
}

// The acceptor with its one accept socket, for one listener attempt.
struct api_listener {
    api_listener(net::io_context& context, const tcp::endpoint& endpoint, std::chrono::nanoseconds deadline)
        : acceptor(context), socket(context), retry(context), deadline(deadline)
    {
        boost::system::error_code ec;
        acceptor.open(endpoint.protocol(), ec);
        throw_on_failure(ec, "open");
        // An IPv6 listener also takes IPv4 clients where the system maps them.
        if (endpoint.address().is_v6()) {
            acceptor.set_option(net::ip::v6_only(false), ec);
            throw_on_failure(ec, "set_option");
        }
        acceptor.set_option(net::socket_base::reuse_address(true), ec);
        throw_on_failure(ec, "set_option");
        acceptor.bind(endpoint, ec);
        throw_on_failure(ec, "bind");
        acceptor.listen(net::socket_base::max_listen_connections, ec);
        throw_on_failure(ec, "listen");
    }

    uint16_t port()
    {
        boost::system::error_code ec;
        const tcp::endpoint local = acceptor.local_endpoint(ec);
        throw_on_failure(ec, "local_endpoint");
        return local.port();
    }

    void start_accept()
    {
        acceptor.async_accept(socket, [this](const boost::system::error_code& error) { on_api_accept(error); });
    }

    void on_api_accept(const boost::system::error_code& error)
    {
        if (error) {
            // Most likely a full descriptor table, which an immediate retry would only
            // spin on; open connections are still served during the pause.
            retry.expires_after(k_api_accept_retry_pause);
            retry.async_wait([this](const boost::system::error_code& cancelled) {
                if (!cancelled)
                    start_accept();
            });
            return;
        }
        if (*open_connections >= k_api_max_connections) {
            // Over the limit: closed unanswered, so a flood cannot take every descriptor.
            boost::system::error_code ignored;
            socket.close(ignored);
        } else {
            start_http_connection(std::move(socket), deadline, open_connections);
        }
        start_accept();
    }

    tcp::acceptor acceptor;
    tcp::socket socket;
    net::steady_timer retry;
    std::chrono::nanoseconds deadline;
    connection_count open_connections = std::make_shared<std::size_t>(0);
};

}  // namespace

uint16_t api_port_number(const std::string& text)
{
    // strtol saturates where atoi overflows; the low 16 bits agree with (int)strtol's.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<uint16_t>(static_cast<unsigned long>(value) & 0xFFFFu);
}

void api_listen_control::stop()
{
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
    if (running)
        running->stop();
    wake.notify_all();
}

uint16_t api_listen_control::wait_port(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait_for(lock, timeout, [this] { return bound_port.load() != 0 || stopping; });
    return bound_port.load();
}

bool api_listen_control::enter(net::io_context* context, uint16_t port)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping)
        return false;
    running = context;
    bound_port = port;
    wake.notify_all();
    return true;
}

void api_listen_control::leave()
{
    std::lock_guard<std::mutex> lock(mutex);
    running = nullptr;
    bound_port = 0;
}

bool api_listen_control::stopped()
{
    std::lock_guard<std::mutex> lock(mutex);
    return stopping;
}

bool api_listen_control::pause()
{
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait_for(lock, restart_pause, [this] { return stopping; });
    return !stopping;
}

void run_api_listen(const std::string& host, const std::string& port, api_listen_control& control)
{
    for (;;) {
        std::unique_ptr<net::io_context> context;
        try {
            const tcp::endpoint endpoint(parse_listen_address(host), api_port_number(port));
            context = std::make_unique<net::io_context>(1);
            // Inside the context's scope, so it goes first: the acceptor needs a live context.
            api_listener listener(*context, endpoint, control.deadline);
            listener.start_accept();
            if (!control.enter(context.get(), listener.port()))
                return;
            context->run();
            control.leave();
        } catch (const std::exception& e) {
            control.leave();
            // Destroying the context drops its pending operations and so ends every open connection.
            context.reset();
            log_error(std::string("Exception in api_listen: ") + e.what());
        }
        context.reset();
        if (control.stopped())
            return;
        log_info("Restart...");
        if (!control.pause())
            return;
    }
}

[[noreturn]] void api_listen(const std::string& host, const std::string& port)
{
    api_listen_control control;
    for (;;)
        run_api_listen(host, port, control);
}
