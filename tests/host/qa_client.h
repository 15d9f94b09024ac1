// A loopback TCP client for QA server tests: non-blocking, every wait
// bounded by a number of steps.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

struct QaClient {
    int fd = -1;
    std::string pending; // received, not yet split into lines
    bool closed = false; // the server closed the connection

    bool connect_to(int port)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || connect(fd, (sockaddr *)&a, sizeof a) != 0) {
            disconnect();
            return false;
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        // Each send is its own segment, at once.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return true;
    }

    // Sends what the socket takes; the count of bytes sent.
    size_t send_some(const std::string &text)
    {
        size_t at = 0;
        while (at < text.size()) {
            const ssize_t n = send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            at += (size_t)n;
        }
        return at;
    }

    // Reads what has arrived; marks closed at end of stream or reset.
    void pump()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                pending.append(buffer, (size_t)n);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                closed = true;
            return;
        }
    }

    std::vector<std::string> take_lines()
    {
        std::vector<std::string> lines;
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            lines.push_back(pending.substr(0, nl));
            pending.erase(0, nl + 1);
        }
        return lines;
    }

    // Steps `step` (a server poll, or a sleep while another process serves)
    // until count lines arrived, the server closed, or the steps ran out.
    std::vector<std::string> lines(size_t count, const std::function<void()> &step, int steps = 2000)
    {
        std::vector<std::string> got;
        for (int i = 0; i < steps && got.size() < count && !closed; i++) {
            step();
            pump();
            for (std::string &l : take_lines())
                got.push_back(l);
        }
        return got;
    }

    void disconnect()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }

    ~QaClient()
    {
        disconnect();
    }
};

// A port nothing listens on now (the kernel's pick for a socket bound to 0).
inline int qa_free_port(void)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, (sockaddr *)&a, sizeof a) == 0 && getsockname(fd, (sockaddr *)&a, &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}
