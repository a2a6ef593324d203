#pragma once
// A plain TCP client for the statistics endpoint: sends raw bytes to 127.0.0.1,
// reads until the server ends the connection (bounded by a receive timeout).
#include <cerrno>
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

// A connected socket to 127.0.0.1 (or ::1) with 10-second send and receive bounds; -1 on failure.
inline int raw_connect(uint16_t port, bool ipv6 = false)
{
    const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    timeval bound{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in6 address6{};
    address6.sin6_family = AF_INET6;
    address6.sin6_port = htons(port);
    address6.sin6_addr = in6addr_loopback;
    const int rc = ipv6 ? connect(fd, reinterpret_cast<sockaddr*>(&address6), sizeof address6)
                        : connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (rc != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline void raw_send(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
}

// Reads until the server ends the connection or the receive bound passes.
inline void raw_receive(int fd, raw_reply& reply)
{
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
}

// Ends the connection with a reset instead of an orderly close.
inline void raw_reset(int fd)
{
    const linger abort_on_close{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    close(fd);
}

// True while the server keeps the connection open without having sent anything.
inline bool raw_still_open(int fd)
{
    char byte;
    return recv(fd, &byte, 1, MSG_DONTWAIT) == -1 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// One whole exchange on a fresh connection.
inline raw_reply raw_exchange(uint16_t port, const std::string& request, bool ipv6 = false)
{
    raw_reply reply;
    const int fd = raw_connect(port, ipv6);
    if (fd < 0)
        return reply;
    reply.connected = true;
    raw_send(fd, request);
    raw_receive(fd, reply);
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
