#pragma once
// A plain TCP client for the statistics endpoint: sends raw bytes to 127.0.0.1,
// reads until the server ends the connection (bounded by a receive timeout).
#include <cstdint>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

struct raw_reply {
    bool connected = false;
    std::string bytes;   // everything received
    bool ended = false;  // the server ended the connection (end of stream) before the bound
};

inline raw_reply raw_exchange(uint16_t port, const std::string& request, int bound_seconds = 10)
{
    raw_reply reply;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return reply;
    timeval bound{bound_seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return reply;
    }
    reply.connected = true;
    size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    char chunk[4096];
    for (;;) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            reply.bytes.append(chunk, static_cast<size_t>(n));
            continue;
        }
        reply.ended = n == 0;
        break;
    }
    close(fd);
    return reply;
}

// A response split into its status line, its header lines in order and its body.
struct raw_response {
    std::string status_line;
    std::vector<std::string> headers;
    std::string body;
};

inline raw_response split_response(const std::string& bytes)
{
    raw_response response;
    const size_t head_end = bytes.find("\r\n\r\n");
    if (head_end == std::string::npos)
        return response;
    response.body = bytes.substr(head_end + 4);
    const std::string head = bytes.substr(0, head_end);
    size_t start = 0;
    bool first = true;
    while (start <= head.size()) {
        size_t end = head.find("\r\n", start);
        if (end == std::string::npos)
            end = head.size();
        const std::string line = head.substr(start, end - start);
        if (first)
            response.status_line = line;
        else
            response.headers.push_back(line);
        first = false;
        start = end + 2;
    }
    return response;
}
