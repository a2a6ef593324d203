/*
 * Turns one parsed request into its whole response. process_http_request sets the version and
 * keep-alive, answers a non-GET with 400, and hands GET to build_stats_response, which answers the
 * exact target with the stats line and any other with 404. mend_request_line instead works on the
 * raw request line before the parser sees it.
 */
#include "api/http_message.h"

#include "api/stats_line.h"

#include <boost/beast/core/ostream.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/verb.hpp>

#include <string_view>

namespace http = boost::beast::http;

namespace {

void set_body(http_response& response, const std::string& text)
{
    // Appends through a stream onto the dynamic body; each branch of the two builders calls this
    // once per response.
    boost::beast::ostream(response.body()) << text;
}

}  // namespace

void mend_request_line(char* line, std::size_t length)
{
    static constexpr std::string_view version_0_0 = " HTTP/0.0";
    // Example: "GET / HTTP/0.0" has length 14, its last nine bytes match, and byte 11 (the first
    // '0' after "HTTP/") becomes '1', giving HTTP/1.0. A line shorter than nine bytes is skipped,
    // so the subtraction cannot wrap.
    if (length >= version_0_0.size() &&
        std::string_view(line + length - version_0_0.size(), version_0_0.size()) == version_0_0)
        line[length - 3] = '1';
}

void build_stats_response(const http_request& request, http_response& response)
{
    // An exact comparison, so "/stats/" or "/stats?x" gets 404; the status set here replaces the
    // 200 the caller set.
    if (request.target() != "/stats") {
        response.result(http::status::not_found);
        response.set(http::field::content_type, "text/plain");
        set_body(response, "File not found\r\n");
        return;
    }
    response.set(http::field::content_type, "text/plain");
    set_body(response, stats_line());
}

void process_http_request(const http_request& request, http_response& response)
{
    // Version 0 cannot be written back; answer as HTTP/1.0 should a parser ever pass it.
    response.version(request.version() == 0 ? 10 : request.version());
    // Set first so that Connection (HTTP/1.1 only) leads the headers.
    response.keep_alive(false);
    // Methods match case-sensitively: "get" is an unknown method.
    if (request.method() == http::verb::get) {
        response.result(http::status::ok);
        response.set(http::field::server, "Beast");
        build_stats_response(request, response);
    } else {
        response.result(http::status::bad_request);
        response.set(http::field::content_type, "text/plain");
        set_body(response, "Invalid request-method '" + std::string(request.method_string()) + "'");
    }
}
