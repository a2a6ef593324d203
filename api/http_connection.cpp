#include "api/http_connection.h"

#include "api/http_message.h"

#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <memory>
#include <string_view>

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

namespace {

// The client closed or reset its side: no request can arrive any more.
bool client_left(const boost::system::error_code& error)
{
    return error == net::error::eof || error == net::error::connection_reset ||
           error == http::error::end_of_stream || error == http::error::partial_message;
}

// Lives as long as one of its asynchronous operations holds it.
class http_connection : public std::enable_shared_from_this<http_connection> {
public:
    http_connection(tcp::socket accepted, std::chrono::nanoseconds deadline_after, connection_count open)
        : socket(std::move(accepted)), deadline(socket.get_executor()), open_connections(std::move(open))
    {
        ++*open_connections;
        // Asio saturates the expiry at the clock's maximum.
        deadline.expires_after(deadline_after);
    }
    ~http_connection() { --*open_connections; }

    void start()
    {
        read_request();
        deadline.async_wait(
            [self = shared_from_this()](const boost::system::error_code& error) { self->deadline_close_socket(error); });
    }

private:
    void read_request()
    {
        // The request line comes first, on its own, so that HTTP/0.0 can be mended
        // before the parser (which refuses it) sees it.
        const std::size_t room = buffer.max_size() - buffer.size();
        if (room == 0)
            return;  // no line end in the whole buffer: not a request, no answer
        socket.async_read_some(
            buffer.prepare(std::min<std::size_t>(room, 1024)),
            [self = shared_from_this()](const boost::system::error_code& error, std::size_t size) {
                if (error)
                    return self->read_failed(error);
                self->buffer.commit(size);
                char* data = static_cast<char*>(self->buffer.data().data());
                const std::string_view received(data, self->buffer.size());
                const std::size_t line_end = received.find("\r\n");
                if (line_end == std::string_view::npos)
                    return self->read_request();
                mend_request_line(data, line_end);
                self->read_rest_of_request();
            });
    }

    void read_rest_of_request()
    {
        http::async_read(socket, buffer, request,
                         [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                             if (error)
                                 return self->read_failed(error);
                             self->process_http_request();
                         });
    }

    // No answer to a failed read. A client that left frees its descriptor now; a malformed
    // or too large request (or the deadline's close) leaves only the deadline wait holding us.
    void read_failed(const boost::system::error_code& error)
    {
        if (!client_left(error))
            return;
        boost::system::error_code ignored;
        socket.close(ignored);
        deadline.cancel();
    }

    void process_http_request()
    {
        ::process_http_request(request, response);
        write_response();
    }

    void write_response()
    {
        http::async_write(socket, response, [self = shared_from_this()](const boost::system::error_code&, std::size_t) {
            // Succeeded or not: the shutdown ends the body, the cancel releases the deadline's hold.
            boost::system::error_code ignored;
            self->socket.shutdown(tcp::socket::shutdown_send, ignored);
            self->deadline.cancel();
        });
    }

    void deadline_close_socket(const boost::system::error_code& error)
    {
        if (error)
            return;  // cancelled after the write
        boost::system::error_code ignored;
        socket.close(ignored);
    }

    tcp::socket socket;
    boost::beast::flat_buffer buffer{8192};
    http_request request;
    http_response response;
    net::steady_timer deadline;
    connection_count open_connections;
};

}  // namespace

void start_http_connection(tcp::socket socket, std::chrono::nanoseconds deadline_after,
                           const connection_count& open_connections)
{
    std::make_shared<http_connection>(std::move(socket), deadline_after, open_connections)->start();
}
