#pragma once
// Request and response of the statistics endpoint, and the answer to one request.
// Pulls in Beast's HTTP messages: include only from api/ sources and the fuzz target.
#include <boost/beast/http/dynamic_body.hpp>
#include <boost/beast/http/message.hpp>

#include <cstddef>

using http_request = boost::beast::http::request<boost::beast::http::dynamic_body>;
using http_response = boost::beast::http::response<boost::beast::http::dynamic_body>;

// The HTTP parser reads only versions 1.0 and 1.1. A request line (without its CRLF)
// that ends in " HTTP/0.0" is rewritten in place to HTTP/1.0, so that such a request
// is answered as HTTP/1.0; any other line is left alone.
void mend_request_line(char* line, std::size_t length);

// Builds the whole response to one request: version copied, keep-alive off,
// GET goes to build_stats_response, every other method gets 400.
// No Content-Length: the body ends where the server shuts down its side.
void process_http_request(const http_request& request, http_response& response);

// The target test and body of a GET: "/stats" exactly gives the stats line, anything else 404.
void build_stats_response(const http_request& request, http_response& response);
