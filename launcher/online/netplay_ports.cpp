// UDP port probes and endpoint texts. Failures are return values only; every
// socket is closed before returning.
#include "netplay_ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

// Tests UDP ports by really binding to them, and reads or replaces the port in "host:port" texts.
// udp_port_probe and udp_lan_bind_address walk a range through udp_port_is_free and stop at the
// first port that binds; the two endpoint functions work on text alone and open no socket. No
// state is kept between calls.
bool udp_port_is_free(int port)
{
    if (port < 1 || port > 65535)
        return false;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons((uint16_t)port);
    const bool bound = bind(fd, (const sockaddr *)&address, sizeof address) == 0;
    close(fd);
    return bound;
}

int udp_port_probe(int start, int count)
{
    if (start < 1 || start > 65535)
        start = NETPLAY_DEFAULT_PORT;
    if (count <= 0)
        count = NETPLAY_LAN_BIND_COUNT;
    // Both bounds matter: with start 65530 and count 32 only 65530 to 65535 are tried.
    for (int i = 0; i < count && start + i <= 65535; i++)
        if (udp_port_is_free(start + i))
            return start + i;
    return -1;
}

int udp_lan_bind_address(char *buffer, size_t size)
{
    if (!buffer || size < 16)
        return -1;
    for (int i = 0; i < NETPLAY_LAN_BIND_COUNT; i++) {
        const int port = NETPLAY_LAN_BIND_FIRST + i;
        if (!udp_port_is_free(port))
            continue;
        char text[32];
        const int n = snprintf(text, sizeof text, "0.0.0.0:%d", port);
        if (n < 0 || (size_t)n >= size)
            return -1;
        memcpy(buffer, text, (size_t)n + 1);
        return 0;
    }
    return -1;
}

int endpoint_port(const char *text)
{
    if (!text || !*text)
        return NETPLAY_DEFAULT_PORT;
    const char *colon = strrchr(text, ':');
    if (!colon || !colon[1])
        return NETPLAY_DEFAULT_PORT;
    long value = 0;
    for (const char *p = colon + 1; *p >= '0' && *p <= '9'; p++) {
        value = value * 10 + (*p - '0');
        // Tested after each digit, so a long run of digits ends here before value can overflow:
        // "70000" stops at its fifth digit.
        if (value > 65535)
            return NETPLAY_DEFAULT_PORT;
    }
    return value >= 1 ? (int)value : NETPLAY_DEFAULT_PORT;
}

int endpoint_with_port(char *buffer, size_t size, int port)
{
    if (!buffer || size <= 3 || port < 1 || port > 65535)
        return -1;
    const char *colon = strrchr(buffer, ':');
    size_t host_length = colon ? (size_t)(colon - buffer) : strlen(buffer);
    if (host_length > 63)
        host_length = 63;
    char host[64];
    memcpy(host, buffer, host_length);
    host[host_length] = '\0';
    char text[80];
    const int n = snprintf(text, sizeof text, "%s:%d", host[0] ? host : "0.0.0.0", port);
    if (n < 0 || (size_t)n >= size)
        return -1;
    memcpy(buffer, text, (size_t)n + 1);
    return 0;
}
