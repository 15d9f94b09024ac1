// The QA server in-process against a real loopback client: request and
// reply forms, line assembly, the refusals of HTTP-looking and overlong
// lines, the per-poll caps and a client that stops reading.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "qa_client.h"
#include "qa_server.h"

namespace
{

// Counts runs of the quit handler. SetUp zeroes it, and tests compare it with 0 to show that a
// line carrying a quit request was not dispatched.
int quit_runs;

// The payload is a run of JSON members without braces. The server puts it after id and ok, so id 0
// arrives as {"id":0,"ok":true,"frame":7}.
void ping(int id, const char *)
{
    cyc_tcp_reply_ok(id, "\"frame\":7");
}
void fail(int id, const char *)
{
    // The raw newline and quotes must be escaped by the server; an unescaped newline would split
    // the reply into two lines for the client.
    cyc_tcp_reply_error(id, "first\nsecond \"quoted\"");
}
// Makes a round trip through both string functions: the argument is decoded from the request's
// JSON, then encoded again for the reply.
void echo(int id, const char *line)
{
    char text[64], payload[160];
    if (!cyc_tcp_arg_string(line, "text", text, sizeof text)) {
        cyc_tcp_reply_error(id, "echo: text");
        return;
    }
    char quoted[140];
    cyc_tcp_json_escape(text, quoted, sizeof quoted);
    // The escaped text brings its own quotes, so the format adds none. With 7 characters of key,
    // at most 139 of text and the NUL, 147 of the 160 bytes are used.
    snprintf(payload, sizeof payload, "\"text\":%s", quoted);
    cyc_tcp_reply_ok(id, payload);
}
// Fields read the way the window's commands read theirs.
void need(int id, const char *line)
{
    int64_t n = 0;
    // Room for seven characters and the NUL: the cases accept "1234567" and refuse "12345678" as
    // too long.
    char text[8];
    int flag = 0;
    // A failing reader has already sent the error reply, so the handler just returns; replying
    // again would answer one request twice. The || order decides which field is reported first.
    // The "" passed for n makes it required, while nullptr lets s and b be absent or null.
    if (cyc_tcp_want_int(id, line, "need", "n", "", &n) < 0 ||
        cyc_tcp_want_string(id, line, "need", "s", nullptr, text, sizeof text) < 0 ||
        cyc_tcp_want_bool(id, line, "need", "b", nullptr, &flag) < 0)
        return;
    cyc_tcp_reply_ok(id, nullptr);
}
void quit(int id, const char *)
{
    quit_runs++;
    cyc_tcp_reply_ok(id, nullptr);
}
void big(int id, const char *)
{
    // Built once and kept, since the stuck-client test asks for it many times. Each payload is 7 +
    // 8192 + 1 = 8200 bytes, so a few unread replies soon fill a socket.
    static std::string payload = "\"hex\":\"" + std::string(8192, 'A') + "\"";
    cyc_tcp_reply_ok(id, payload.c_str());
}

// Runs server and client in one thread. The server's state is global, so each test starts and ends
// with a reset.
class QaServer : public ::testing::Test
{
protected:
    int port = 0;
    QaClient c;
    // Passed to the client as its waiting step. Nothing else runs the server, so a wait without
    // this callback sees only replies sent before it.
    const std::function<void()> poll = [] {
        cyc_tcp_poll();
        usleep(200);
    };

    void SetUp() override
    {
        cyc_tcp_reset();
        quit_runs = 0;
        // The registration order matters: the help test expects the rows in it, with an empty
        // summary where nullptr is given.
        cyc_tcp_register("ping", "liveness; the frame counter", ping);
        cyc_tcp_register("fail", nullptr, fail);
        cyc_tcp_register("echo", "the text back", echo);
        cyc_tcp_register("quit", "close", quit);
        cyc_tcp_register("big", "a large reply", big);
        cyc_tcp_register("need", nullptr, need);
        // Another process can take the free port before the server listens on it, hence up to 20
        // tries. port keeps the last number tried, which the assertion below compares with the
        // server's own.
        for (int tries = 0; tries < 20 && !cyc_tcp_listen(port = qa_free_port()); tries++) {
        }
        ASSERT_EQ(port, cyc_tcp_port());
        ASSERT_TRUE(c.connect_to(port));
    }
    void TearDown() override
    {
        c.disconnect();
        cyc_tcp_reset();
    }
    // steps bounds the wait (a request that gets no reply waits them all).
    std::vector<std::string> ask(const std::string &text, size_t replies, int steps = 2000)
    {
        // All the text goes out before the server polls again, so it has to fit the socket
        // buffers; a short count means it did not.
        EXPECT_EQ(text.size(), c.send_some(text));
        return c.lines(replies, poll, steps);
    }
};

TEST_F(QaServer, RequestAndReplyForms)
{
    // request is a std::string because one case holds a NUL byte and needs its explicit length of
    // 16. Ids may be written as hex strings or in octal: "0x10" comes back as 16 and 012 as 10.
    // Without a usable id the reply carries 0.
    struct Case {
        std::string request;
        const char *reply;
    } cases[] = {
        {"ping\n", "{\"id\":0,\"ok\":true,\"frame\":7}"},
        {"{\"cmd\":\"ping\",\"id\":\"0x10\"}\n", "{\"id\":16,\"ok\":true,\"frame\":7}"},
        {"{\"id\": 012 , \"cmd\" :\t\"ping\"}\r\n", "{\"id\":10,\"ok\":true,\"frame\":7}"},
        {"{\"cmd\":\"quit\",\"id\":-3}\n", "{\"id\":-3,\"ok\":true}"},
        {"{\"cmd\":\"fail\",\"id\":5}\n", "{\"id\":5,\"ok\":false,\"err\":\"first\\nsecond \\\"quoted\\\"\"}"},
        {"{\"cmd\":\"echo\",\"text\":\"a\\\"b\\\\c\\nd\"}\n", "{\"id\":0,\"ok\":true,\"text\":\"a\\\"b\\\\c\\nd\"}"},
        {"{\"cmd\":\"nope\",\"id\":2}\n", "{\"id\":2,\"ok\":false,\"err\":\"unknown command (try help)\"}"},
        {"PING\n", "{\"id\":0,\"ok\":false,\"err\":\"unknown command (try help)\"}"},
        // A 64-character name: its 63-character prefix is not a name either.
        {"{\"cmd\":\"" + std::string(64, 'p') + "\"}\n",
         "{\"id\":0,\"ok\":false,\"err\":\"unknown command (try help)\"}"},
        // Every line is answered: NUL bytes, broken JSON, no usable cmd.
        {std::string("\0{\"cmd\":\"quit\"}\n", 16), "{\"id\":0,\"ok\":false,\"err\":\"bad request: the line holds a NUL byte\"}"},
        {"{\"cmd\":\"quit\",\"id\":4\n",
         "{\"id\":4,\"ok\":false,\"err\":\"bad request: malformed JSON (expected \\\",\\\" or \\\"}\\\" at character 21)\"}"},
        {"{\"cmd\":quit}\n", "{\"id\":0,\"ok\":false,\"err\":\"bad request: malformed JSON (expected a value at character 8)\"}"},
        {"{\"cmd\":\"quit\\x\"}\n",
         "{\"id\":0,\"ok\":false,\"err\":\"bad request: malformed JSON (an unknown escape in a string at character 14)\"}"},
        {"{\"id\":3}\n", "{\"id\":3,\"ok\":false,\"err\":\"bad request: cmd is missing\"}"},
        {"{\"cmd\":7,\"id\":3}\n", "{\"id\":3,\"ok\":false,\"err\":\"bad request: cmd must be a string\"}"},
        {"{\"cmd\":\"quit\\u0000\"}\n", "{\"id\":0,\"ok\":false,\"err\":\"bad request: cmd holds a NUL character\"}"},
        // Strings decoded as JSON says; keys are the object's own members.
        {"{\"cmd\":\"e\\u0063ho\",\"text\":\"\\u0041\\u00e9\\ud83d\\ude00\\/\\t\"}\n",
         "{\"id\":0,\"ok\":true,\"text\":\"A\xC3\xA9\xF0\x9F\x98\x80/\\u0009\"}"},
        {"{\"cmd\":\"echo\",\"text\":\"\\udc00\\ud800x\"}\n", "{\"id\":0,\"ok\":true,\"text\":\"\xEF\xBF\xBD\xEF\xBF\xBDx\"}"},
        {"{\"cmd\":\"echo\",\"inner\":{\"text\":\"no\"},\"text\":\"yes\"}\n", "{\"id\":0,\"ok\":true,\"text\":\"yes\"}"},
        // Each field is checked for presence and type, by name.
        {"{\"cmd\":\"need\",\"s\":\"x\"}\n", "{\"id\":0,\"ok\":false,\"err\":\"need: n is missing\"}"},
        {"{\"cmd\":\"need\",\"n\":\"x\"}\n", "{\"id\":0,\"ok\":false,\"err\":\"need: n must be an integer\"}"},
        {"{\"cmd\":\"need\",\"n\":1.5}\n", "{\"id\":0,\"ok\":false,\"err\":\"need: n must be an integer\"}"},
        {"{\"cmd\":\"need\",\"n\":[1]}\n", "{\"id\":0,\"ok\":false,\"err\":\"need: n must be an integer\"}"},
        {"{\"cmd\":\"need\",\"n\":99999999999999999999}\n", "{\"id\":0,\"ok\":false,\"err\":\"need: n is out of range\"}"},
        {"{\"cmd\":\"need\",\"n\":1,\"s\":5}\n", "{\"id\":0,\"ok\":false,\"err\":\"need: s must be a string\"}"},
        {"{\"cmd\":\"need\",\"n\":1,\"s\":\"12345678\"}\n", "{\"id\":0,\"ok\":false,\"err\":\"need: s is too long\"}"},
        {"{\"cmd\":\"need\",\"n\":1,\"s\":\"a\\u0000\"}\n", "{\"id\":0,\"ok\":false,\"err\":\"need: s holds a NUL character\"}"},
        {"{\"cmd\":\"need\",\"n\":1,\"b\":\"true\"}\n", "{\"id\":0,\"ok\":false,\"err\":\"need: b must be true or false\"}"},
        {"{\"cmd\":\"need\",\"n\":\"0x7FFFFFFFFFFFFFFF\",\"s\":\"1234567\",\"b\":0,\"x\":{\"n\":[]}}\n", "{\"id\":0,\"ok\":true}"},
        {"{\"cmd\":\"need\",\"n\":-1,\"s\":null,\"b\":null}\n", "{\"id\":0,\"ok\":true}"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.request.c_str());
        // All cases share one connection, so a surplus reply to one case would be taken for the
        // next one's answer.
        const std::vector<std::string> got = ask(k.request, 1);
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(k.reply, got[0]);
    }
}

TEST_F(QaServer, LinesAreAssembledAcrossSegmentsAndSplitWithinOne)
{
    // Two requests in one segment: two replies in order.
    std::vector<std::string> got = ask("{\"cmd\":\"ping\",\"id\":1}\n{\"cmd\":\"quit\",\"id\":2}\n", 2);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ("{\"id\":1,\"ok\":true,\"frame\":7}", got[0]);
    EXPECT_EQ("{\"id\":2,\"ok\":true}", got[1]);
    // One request in three segments: one reply, after the last.
    for (const char *part : {"{\"cmd\":\"pi", "ng\",\"id\"", ":3}"}) {
        // No reply is due yet, so only 100 steps are waited instead of the default 2000.
        EXPECT_TRUE(ask(part, 1, 100).empty());
    }
    // The newline alone completes {"cmd":"ping","id":3} from the three parts.
    got = ask("\n", 1);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("{\"id\":3,\"ok\":true,\"frame\":7}", got[0]);
    // Blank lines get nothing: the next reply is the ping's.
    got = ask(" \r\r \n\n{\"cmd\":\"ping\",\"id\":4}\n", 2);
    // Two replies were asked for though one is due, so the wait runs on and would catch an answer
    // to a blank line.
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("{\"id\":4,\"ok\":true,\"frame\":7}", got[0]);
}

TEST_F(QaServer, HelpListsTheRowsInOrderWithHelpLast)
{
    const std::vector<std::string> got = ask("{\"cmd\":\"help\",\"id\":9}\n", 1);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("{\"id\":9,\"ok\":true,\"commands\":[{\"name\":\"ping\",\"summary\":\"liveness; the frame counter\"},"
              "{\"name\":\"fail\",\"summary\":\"\"},{\"name\":\"echo\",\"summary\":\"the text back\"},"
              "{\"name\":\"quit\",\"summary\":\"close\"},{\"name\":\"big\",\"summary\":\"a large reply\"},"
              "{\"name\":\"need\",\"summary\":\"\"},"
              "{\"name\":\"help\",\"summary\":\"list the commands\"}]}",
              got[0]);
}

TEST_F(QaServer, ListensOnTheLoopbackAddressOnly)
{
    // /proc/net/tcp: local address 0100007F (127.0.0.1) with state 0A
    // (listening) for the port.
    std::ifstream tcp("/proc/net/tcp");
    std::string row;
    char port_hex[8];
    // The table prints ports as four uppercase hex digits; 4370 would be 1112.
    snprintf(port_hex, sizeof port_hex, "%04X", port);
    int found = 0;
    while (std::getline(tcp, row)) {
        std::istringstream in(row);
        std::string slot, local, remote, state;
        in >> slot >> local >> remote >> state;
        // The header row fails the state test, and the length test keeps substr from starting
        // before the string.
        if (state == "0A" && local.size() > 5 && local.substr(local.size() - 4) == port_hex) {
            EXPECT_EQ("0100007F:" + std::string(port_hex), local);
            found++;
        }
    }
    EXPECT_EQ(1, found);
}

TEST_F(QaServer, ASecondClientGetsOneBusyLineAndIsClosed)
{
    // A finished connect only puts the client in the kernel's queue. An answered ping proves that
    // the server has accepted it, so the next client is really the second.
    ASSERT_EQ(1u, ask("ping\n", 1).size());
    QaClient second;
    ASSERT_TRUE(second.connect_to(port));
    EXPECT_EQ(15u, second.send_some("{\"cmd\":\"quit\"}\n"));
    // Asking for two lines keeps the client reading past the busy line, so that it can notice the
    // close or an unwanted second reply.
    const std::vector<std::string> got = second.lines(2, poll);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"busy: another QA client is connected; try again when it has left\"}",
              got[0]);
    EXPECT_TRUE(second.closed);
    EXPECT_EQ(0, quit_runs);
    // The first client is still the one served.
    const std::vector<std::string> again = ask("{\"cmd\":\"ping\",\"id\":2}\n", 1);
    ASSERT_EQ(1u, again.size());
    EXPECT_EQ("{\"id\":2,\"ok\":true,\"frame\":7}", again[0]);
}

TEST_F(QaServer, HttpLookingLinesCloseTheClientAndRunNothing)
{
    for (const char *request :
         {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n\r\n{\"cmd\":\"quit\"}\n",
          "Host: 127.0.0.1:4370\r\n{\"cmd\":\"quit\"}\n", "GET /?cmd=quit HTTP/1.0\r\n"}) {
        SCOPED_TRACE(request);
        EXPECT_TRUE(ask(request, 1, 200).empty());
        EXPECT_TRUE(c.closed);
        EXPECT_EQ(0, quit_runs);
        c.disconnect();
        // A fresh client drops the closed flag of the previous round, which would otherwise make
        // the next check pass by itself.
        c = QaClient();
        ASSERT_TRUE(c.connect_to(port));
    }
    // The next client is served.
    EXPECT_EQ(1u, ask("ping\n", 1).size());
}

TEST_F(QaServer, AnOverlongLineIsDiscardedWhole)
{
    // The kept prefix would be a whole quit request.
    const std::string line = "{\"cmd\":\"quit\",\"id\":6}" + std::string(9000, ' ') + "x\n";
    std::vector<std::string> got = ask(line, 1);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("{\"id\":6,\"ok\":false,\"err\":\"line too long\"}", got[0]);
    EXPECT_EQ(0, quit_runs);
    // 8,191 characters are still one request.
    std::string fits = "{\"cmd\":\"quit\",\"id\":7}";
    // 21 characters of request plus 8170 spaces make 8191; the newline comes on top.
    fits += std::string(8191 - fits.size(), ' ');
    got = ask(fits + "\n", 1);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("{\"id\":7,\"ok\":true}", got[0]);
}

TEST_F(QaServer, OnePollHandlesAtMostItsCapOfLines)
{
    std::string many;
    // The count must stay above the cap of lines per poll, or nothing would be left for the second
    // read and rest.back() would have no element.
    for (int i = 0; i < 100; i++)
        many += "{\"cmd\":\"ping\",\"id\":" + std::to_string(i) + "}\n";
    ASSERT_EQ(many.size(), c.send_some(many));
    // Wait until the server can see everything, then poll once.
    usleep(20000);
    cyc_tcp_poll();
    // This waiting step sleeps without polling, so only replies from the single poll above can
    // arrive. One more than the cap is asked for, to expose an excess.
    std::vector<std::string> got = c.lines(
        CYC_TCP_LINES_PER_POLL + 1, [] { usleep(1000); }, 50);
    EXPECT_EQ((size_t)CYC_TCP_LINES_PER_POLL, got.size());
    const std::vector<std::string> rest = c.lines(100 - got.size(), poll);
    ASSERT_EQ(100u - got.size(), rest.size());
    // The last id is 99, so the lines beyond the cap were kept for later polls and not dropped.
    EXPECT_EQ("{\"id\":99,\"ok\":true,\"frame\":7}", rest.back());
}

// A handler that ends the poll: the request after it waits for the next
// poll, already received or not.
TEST_F(QaServer, AHandlerCanEndThePollAfterItsRequest)
{
    cyc_tcp_register("last", nullptr, [](int id, const char *) {
        cyc_tcp_reply_ok(id, nullptr);
        cyc_tcp_end_poll();
    });
    const std::string two = "{\"cmd\":\"last\",\"id\":1}\n{\"cmd\":\"ping\",\"id\":2}\n";
    ASSERT_EQ(two.size(), c.send_some(two));
    usleep(20000);
    cyc_tcp_poll();
    // Two lines are awaited without polling; only the first arrives, though both requests were
    // sent together.
    EXPECT_EQ(std::vector<std::string>{"{\"id\":1,\"ok\":true}"}, c.lines(2, [] { usleep(1000); }, 50));
    // Nothing new is sent before this poll: it has to find the ping left over from the last one.
    cyc_tcp_poll();
    EXPECT_EQ(std::vector<std::string>{"{\"id\":2,\"ok\":true,\"frame\":7}"}, c.lines(1, [] { usleep(1000); }, 50));
}

TEST_F(QaServer, AClientThatStopsReadingIsClosedWithoutStallingThePoll)
{
    // A short limit lets the close happen well within the 5000 steps of at least 1 ms each.
    cyc_tcp_set_stuck_ms(200);
    std::string request;
    for (int i = 0; i < 64; i++)
        request += "{\"cmd\":\"big\"}\n";
    // The client writes and never reads: the server's replies pile up in
    // the socket until it takes no more, then in the queue; every poll
    // returns at once, and the client is closed once the queue stood still
    // for the limit.
    bool was_closed = false;
    for (int step = 0; step < 5000 && !was_closed; step++) {
        // The count is ignored on purpose: once the buffers are full, only part of the text or
        // none is taken.
        c.send_some(request);
        cyc_tcp_poll();
        usleep(1000);
        // A serial of 0 means that no client is connected.
        was_closed = cyc_tcp_client_serial() == 0;
    }
    EXPECT_TRUE(was_closed);
    // A new client is served at once.
    c.disconnect();
    c = QaClient();
    ASSERT_TRUE(c.connect_to(port));
    EXPECT_EQ(1u, ask("ping\n", 1).size());
}

void *no_memory(size_t)
{
    return nullptr;
}

TEST_F(QaServer, ASuccessReplyThatCannotBeBuiltAnswersAnError)
{
    // Success replies now fail to get memory, yet the error must still arrive, so the error path
    // may not depend on this allocator.
    cyc_tcp_set_alloc(no_memory);
    const std::vector<std::string> got = ask("{\"cmd\":\"ping\",\"id\":8}\n", 1);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("{\"id\":8,\"ok\":false,\"err\":\"out of memory: the reply could not be built\"}", got[0]);
}

TEST_F(QaServer, AKeptReplyReachesOnlyItsOwnClient)
{
    // The serial is nonzero only once the server has accepted the client, which the answered ping
    // ensures.
    ASSERT_EQ(1u, ask("ping\n", 1).size());
    const uint64_t first = cyc_tcp_client_serial();
    ASSERT_NE(0u, first);
    c.disconnect();
    c = QaClient();
    ASSERT_TRUE(c.connect_to(port));
    ASSERT_EQ(1u, ask("{\"cmd\":\"ping\",\"id\":1}\n", 1).size());
    // The first client is gone, so this reply must vanish. It is sent before 78, so if it leaked
    // to the new client it would be the line read below.
    cyc_tcp_reply_ok_to(first, 77, nullptr);
    cyc_tcp_reply_ok_to(cyc_tcp_client_serial(), 78, nullptr);
    const std::vector<std::string> got = c.lines(1, poll);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("{\"id\":78,\"ok\":true}", got[0]);
}

TEST(QaArgs, ReadersFollowTheirRules)
{
    // Deliberately not valid JSON: yes is a bare word and \q an unknown escape. These readers
    // still find their fields, where the server's own check of a request line would refuse it.
    const char *line = "{\"cmd\":\"x\",\"n\":\"0x1F\",\"m\":-12,\"o\":\"zz\",\"t\":true,\"f\":0,\"b\":yes,"
                       "\"s\":\"a\\qb\\\",\"inner\":\"\\\"n\\\": 5\"}";
    int64_t v = 99;
    EXPECT_TRUE(cyc_tcp_arg_int(line, "n", &v));
    EXPECT_EQ(31, v);
    EXPECT_TRUE(cyc_tcp_arg_int(line, "m", &v));
    EXPECT_EQ(-12, v);
    EXPECT_FALSE(cyc_tcp_arg_int(line, "o", &v));
    EXPECT_FALSE(cyc_tcp_arg_int(line, "missing", &v));
    // Failed reads leave the output alone, so v still holds the value of m.
    EXPECT_EQ(-12, v);
    int b = 5;
    EXPECT_TRUE(cyc_tcp_arg_bool(line, "t", &b));
    EXPECT_EQ(1, b);
    EXPECT_TRUE(cyc_tcp_arg_bool(line, "f", &b));
    EXPECT_EQ(0, b);
    EXPECT_FALSE(cyc_tcp_arg_bool(line, "b", &b));
    EXPECT_EQ(0, b);
    char s[8];
    EXPECT_TRUE(cyc_tcp_arg_string(line, "s", s, sizeof s));
    // \q gives q and \" gives a quote that does not end the string; the value runs on through the
    // comma to the next bare quote.
    EXPECT_EQ(std::string("aqb\","), s);
    // Two bytes hold one character and the NUL. The value is cut and still counts as read, unlike
    // in the need handler's reader, which refuses a long string.
    EXPECT_TRUE(cyc_tcp_arg_string(line, "o", s, 2));
    EXPECT_EQ(std::string("z"), s);
    EXPECT_FALSE(cyc_tcp_arg_string(line, "m", s, sizeof s));
    EXPECT_FALSE(cyc_tcp_arg_string(line, "o", s, 0));

    char out[16];
    cyc_tcp_json_escape("tab\there", out, sizeof out);
    EXPECT_EQ(std::string("\"tab\\u0009\""), out); // cut: 8 bytes of room needed
    cyc_tcp_json_escape(nullptr, out, sizeof out);
    EXPECT_EQ(std::string("\"\""), out);
    // Planted so that the check below proves the call wrote something: 2 bytes cannot hold both
    // quotes and the NUL, and the result is an empty string, not a broken one.
    out[0] = 'x';
    cyc_tcp_json_quote("abc", out, 2);
    EXPECT_EQ(std::string(""), out);
}

// Works without the fixture, so it resets the global table itself, before and after. Repeated
// names each take a row, which lets one name fill the table.
TEST(QaRegister, AFullTableRefusesFurtherRows)
{
    cyc_tcp_reset();
    for (int i = 0; i < CYC_TCP_MAX_COMMANDS; i++)
        cyc_tcp_register("x", "", ping);
    // Capturing starts after the table is filled, so the exact comparison covers just the refused
    // registration.
    testing::internal::CaptureStderr();
    cyc_tcp_register("late", "", ping);
    EXPECT_EQ("[cyc tcp] command table full: late is not served\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(CYC_TCP_MAX_COMMANDS, cyc_tcp_command_count());
    cyc_tcp_reset();
}

} // namespace
