// Any bytes as the request of one statistics connection: the request line is
// mended, the rest parsed with the endpoint's limits, the answer built and serialised.
#include "api/http_message.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/write.hpp>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

namespace http = boost::beast::http;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The connection reads at most 8192 bytes before it sees the line end.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t line_end = std::string_view(bytes).find("\r\n");
    if (line_end == std::string_view::npos || line_end + 2 > 8192)
        return 0;
    mend_request_line(bytes.data(), line_end);

    http::request_parser<http::dynamic_body> parser;  // default limits, as the connection's read
    boost::system::error_code ec;
    size_t used = 0;
    while (!parser.is_done() && used < bytes.size()) {
        const size_t n = parser.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), ec);
        used += n;
        if (ec == http::error::need_more)
            ec = {};
        else if (ec)
            return 0;  // the connection would give no answer
        if (n == 0)
            break;
    }
    if (!parser.is_done())
        return 0;

    http_response response;
    process_http_request(parser.get(), response);
    std::ostringstream out;
    out << response;
    const std::string written = out.str();
    // Every answer is a complete HTTP/1.x response.
    if (written.rfind("HTTP/1.", 0) != 0)
        __builtin_trap();
    return 0;
}
