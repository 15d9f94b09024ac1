// UDP port checks and endpoint texts ("host:port") for the netplay screens,
// before an address is handed to the netplay provider. The only socket code
// of those screens: each probe binds an IPv4 UDP socket to 0.0.0.0 and
// closes it at once, so a port found free may be taken again before the
// provider binds it (the provider's -4 from create_lobby covers that).
#pragma once

#include <cstddef>

enum {
    NETPLAY_DEFAULT_PORT = 7777,
    NETPLAY_LAN_BIND_FIRST = 7778, // the LAN bind range: 7778..7809
    NETPLAY_LAN_BIND_COUNT = 32,
};

// true when the port is within 1..65535 and a UDP socket binds to it.
bool udp_port_is_free(int port);
// The first free port among start, start + 1, ... (count ports, 32 when
// count <= 0, never above 65535), else -1. A start outside 1..65535 is 7777.
int udp_port_probe(int start, int count);
// "0.0.0.0:<port>" with the first free port of 7778..7809; 0 when written,
// -1 when none is free, the buffer is null or under 16 bytes, or too small.
int udp_lan_bind_address(char *buffer, size_t size);
// The decimal port after the last ":" (digits up to the first non-digit)
// when within 1..65535, else 7777.
int endpoint_port(const char *text);
// Rewrites the buffer as "<host>:<port>": the host is the text before the
// last ":" (or the whole text), at most 63 characters, "0.0.0.0" when
// empty. 0 when written; -1 for a null buffer, size <= 3, a port outside
// 1..65535 or a result that does not fit (the buffer is then unchanged).
int endpoint_with_port(char *buffer, size_t size, int port);
