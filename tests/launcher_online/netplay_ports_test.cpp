// Port helpers against real sockets: a port is "held" by a test socket bound
// to it, exactly as another program would hold it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_netplay.h"
#include "netplay_ports.h"

namespace {

// UDP sockets bound to 0.0.0.0; closed when the holder goes.
struct PortHolder {
    // Holds just the sockets that bound successfully. A failed hold closes its own socket and adds
    // nothing here, so the destructor closes each descriptor once.
    std::vector<int> fds;
    // The port bound (port 0 asks the system for one), or -1.
    int hold(int port)
    {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            return -1;
        sockaddr_in a;
        memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons((uint16_t)port);
        socklen_t length = sizeof a;
        // getsockname overwrites the address with the one really bound, which is how a request for
        // port 0 learns the port the system picked. On failure the socket is not yet in fds, so it
        // has to be closed here.
        if (bind(fd, (sockaddr *)&a, sizeof a) != 0 || getsockname(fd, (sockaddr *)&a, &length) != 0) {
            close(fd);
            return -1;
        }
        fds.push_back(fd);
        return ntohs(a.sin_port);
    }
    ~PortHolder()
    {
        for (int fd : fds)
            close(fd);
    }
};

} // namespace

TEST(NetplayPorts, HeldPortIsBusyAndTheProbeMovesOn)
{
    // A held port whose successor is free (another program may own one).
    for (int attempt = 0; attempt < 20; attempt++) {
        // Lives for one attempt: continue destroys it and releases the port before the next try.
        PortHolder held;
        const int port = held.hold(0);
        ASSERT_GT(port, 0);
        // 65535 has no successor, so it is ruled out before port + 1 is asked about.
        if (port >= 65535 || !udp_port_is_free(port + 1))
            continue;
        EXPECT_FALSE(udp_port_is_free(port));
        // The probe begins at the given port and the second argument is how many ports it may try.
        // With 32 it steps past the held one to port + 1; with 1 it has nowhere to go.
        EXPECT_EQ(udp_port_probe(port, 32), port + 1);
        EXPECT_EQ(udp_port_probe(port, 1), -1); // only the held one is tried
        return;
    }
    FAIL() << "no held port with a free successor";
}

TEST(NetplayPorts, ProbeRangeAndLimits)
{
    EXPECT_FALSE(udp_port_is_free(0));
    EXPECT_FALSE(udp_port_is_free(-1));
    EXPECT_FALSE(udp_port_is_free(65536));

    // The top of the range is tried only up to 65535.
    PortHolder held;
    for (int port = 65530; port <= 65535; port++)
        held.hold(port); // a port another program holds is busy all the same
    for (int port = 65530; port <= 65535; port++)
        EXPECT_FALSE(udp_port_is_free(port)) << port;
    // A count of 32 from 65530 would run to 65561. All six valid ports are held, so the probe has
    // to give up at 65535. A count of 0 tries nothing and also gives -1.
    EXPECT_EQ(udp_port_probe(65530, 32), -1);
    EXPECT_EQ(udp_port_probe(65530, 0), -1);
}

TEST(NetplayPorts, LanBindAddress)
{
    char small[15];
    EXPECT_EQ(udp_lan_bind_address(small, sizeof small), -1);
    EXPECT_EQ(udp_lan_bind_address(nullptr, 64), -1);

    char text[64] = "";
    // Success is not demanded, because other programs may own the whole range. When an address
    // does come back, its port is read out of the text and must be one of the 32 from 7778 to
    // 7809.
    if (udp_lan_bind_address(text, sizeof text) == 0) {
        const int port = endpoint_port(text);
        EXPECT_EQ(std::string(text), "0.0.0.0:" + std::to_string(port));
        EXPECT_GE(port, 7778);
        EXPECT_LE(port, 7809);
    }

    PortHolder held;
    for (int port = 7778; port <= 7809; port++)
        held.hold(port);
    // A known text shows that a failed call leaves the caller's buffer as it was.
    snprintf(text, sizeof text, "%s", "unchanged");
    EXPECT_EQ(udp_lan_bind_address(text, sizeof text), -1);
    EXPECT_STREQ(text, "unchanged");
}

TEST(NetplayPorts, EndpointPort)
{
    // A missing, zero, too large or overflowing port falls back to 7777. Digits are read up to the
    // first other character, so "8000x" gives 8000, and the last colon splits host from port, so
    // "::1:9000" gives 9000.
    const struct {
        const char *text;
        int port;
    } cases[] = {
        {nullptr, 7777},
        {"", 7777},
        {"192.168.1.5", 7777},
        {"192.168.1.5:", 7777},
        {"192.168.1.5:0", 7777},
        {"192.168.1.5:70000", 7777},
        {"192.168.1.5:99999999999999999999", 7777},
        {"192.168.1.5:8000x", 8000},
        {"192.168.1.5:65535", 65535},
        {"192.168.1.5:1", 1},
        {":0", 7777},
        {":70000", 7777},
        {":8000x", 8000},
        {"::1:9000", 9000},
        {"host:x1", 7777},
    };
    for (const auto &c : cases)
        EXPECT_EQ(endpoint_port(c.text), c.port) << (c.text ? c.text : "(null)");
}

TEST(NetplayPorts, EndpointWithPort)
{
    const struct {
        const char *text;
        size_t size;
        int port;
        int result;
        const char *after;
    } cases[] = {
        {":7777", 64, 7800, 0, "0.0.0.0:7800"},
        {"10.0.0.2", 64, 7800, 0, "10.0.0.2:7800"},
        {"", 64, 7800, 0, "0.0.0.0:7800"},
        {"10.0.0.2:7777", 64, 65535, 0, "10.0.0.2:65535"},
        {"::1:7777", 64, 8000, 0, "::1:8000"},
        {"10.0.0.2:7777", 64, 0, -1, "10.0.0.2:7777"},
        {"10.0.0.2:7777", 64, 65536, -1, "10.0.0.2:7777"},
        {"10.0.0.2:7777", 3, 7800, -1, "10.0.0.2:7777"},
        {"10.0.0.2:7777", 13, 7800, -1, "10.0.0.2:7777"}, // 13 bytes + NUL do not fit
        {"10.0.0.2:7777", 14, 7800, 0, "10.0.0.2:7800"},
    };
    for (const auto &c : cases) {
        // Larger than every size in the table, so sizes 3 and 13 test the limit passed in, not the
        // real storage.
        char buffer[128];
        snprintf(buffer, sizeof buffer, "%s", c.text);
        EXPECT_EQ(endpoint_with_port(buffer, c.size, c.port), c.result) << c.text << " " << c.size;
        EXPECT_STREQ(buffer, c.after) << c.text << " " << c.size;
    }
    EXPECT_EQ(endpoint_with_port(nullptr, 64, 7800), -1);

    // A host longer than 63 characters is cut to 63.
    char buffer[128];
    snprintf(buffer, sizeof buffer, "%s:1", std::string(70, 'h').c_str());
    EXPECT_EQ(endpoint_with_port(buffer, sizeof buffer, 7800), 0);
    EXPECT_EQ(std::string(buffer), std::string(63, 'h') + ":7800");
}

TEST(NetplayPorts, JoinWithEveryLanPortHeldIsRefused)
{
    PageKit kit;
    FakeNetplay fake;
    ModelPtr model = fake_netplay_model(fake);
    fake.lobbies.push_back(FakeNetplay::lobby("lan:10.0.0.7:7777", "Room"));
    model->netplay_selection = 0;
    PortHolder held;
    // Joining needs a local port from this range. With all 32 taken it must stop before the
    // table's join_lobby is called, leaving only the status line.
    for (int port = 7778; port <= 7809; port++)
        held.hold(port);
    launcher_netplay_join_selected(model.get());
    EXPECT_STREQ(model->lobby_status, "No free UDP port near 7778. Try again.");
    EXPECT_EQ(fake.count("join_lobby"), 0);
}
