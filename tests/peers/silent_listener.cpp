/*
 * Listens on an OS-chosen loopback port and serves every connection from one io thread. It reads
 * whatever a peer sends and never writes back. accept_next re-arms itself after each accept, and
 * read_next re-arms itself after each read. The two atomic counters may be read from any thread,
 * but the peers list is touched only on the io thread. The destructor posts the closes onto that
 * thread, then joins it.
 */
#include "tests/peers/silent_listener.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include <array>
#include <atomic>
#include <list>
#include <thread>

namespace asio = boost::asio;
using asio::ip::tcp;

struct silent_listener::impl {
    asio::io_context ioc;
    // Port 0 lets the OS choose a free port, which port() then reports.
    tcp::acceptor acceptor{ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    std::thread thread;
    std::atomic<int> accept_count{0};
    std::atomic<int> talker_count{0};

    struct peer {
        explicit peer(tcp::socket s) : socket(std::move(s)) {}
        tcp::socket socket;
        std::array<char, 512> buffer{};
        bool counted = false;
    };
    std::list<std::shared_ptr<peer>> peers;  // io thread only

    void accept_next()
    {
        acceptor.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
            // An error, such as the acceptor being closed by the destructor, ends the accept
            // chain, and ioc.run() can then return.
            if (ec)
                return;
            ++accept_count;
            auto p = std::make_shared<peer>(std::move(socket));
            peers.push_back(p);
            read_next(p);
            accept_next();
        });
    }

    void read_next(const std::shared_ptr<peer>& p)
    {
        // The handler holds a copy of p, so the peer and its buffer outlive the pending read.
        p->socket.async_read_some(asio::buffer(p->buffer), [this, p](const boost::system::error_code& ec, std::size_t n) {
            if (ec) {
                // End of stream, a reset or the destructor's close all land here, and removing p
                // drops the list's reference to the peer.
                peers.remove(p);
                return;
            }
            // The flag makes each connection raise talker_count at most once, however many reads
            // it delivers.
            if (n > 0 && !p->counted) {
                p->counted = true;
                ++talker_count;
            }
            read_next(p);
        });
    }
};

silent_listener::silent_listener() : impl_(std::make_unique<impl>())
{
    // The first accept is queued before run() starts, so the context has work and run() does not
    // return at once.
    impl_->accept_next();
    impl_->thread = std::thread([this] { impl_->ioc.run(); });
}

silent_listener::~silent_listener()
{
    // The closes run on the io thread because peers may only be touched there; they make every
    // pending handler fail, which lets run() return before the join.
    asio::post(impl_->ioc, [this] {
        boost::system::error_code ignored;
        impl_->acceptor.close(ignored);
        for (auto& p : impl_->peers)
            p->socket.close(ignored);
    });
    impl_->thread.join();
}

uint16_t silent_listener::port() const
{
    return impl_->acceptor.local_endpoint().port();
}

std::string silent_listener::address() const
{
    return "127.0.0.1:" + std::to_string(port());
}

int silent_listener::accepts() const
{
    return impl_->accept_count.load();
}

int silent_listener::talkers() const
{
    return impl_->talker_count.load();
}

// The acceptor binds a free port and releases it on return, so nothing listens there until another
// socket binds it.
uint16_t unused_loopback_port()
{
    asio::io_context ioc;
    tcp::acceptor acceptor(ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}
