// The QA command server. Invariant: the game never waits for the client.
// Every socket call is non-blocking; replies go into a queue that each poll
// flushes as far as the socket takes, and no request is handled while a
// reply is still queued, so a client that stops reading only stops being
// served (and is closed after CYC_TCP_STUCK_MS without progress).
#include "qa_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace
{

CycTcpCommand commands[CYC_TCP_MAX_COMMANDS];
int command_count;

int listen_fd = -1;
int listen_port;
int client_fd = -1;
uint64_t client_serial; // grows with every accepted client

// The request line being assembled; an overlong line is remembered as such
// and discarded whole at its newline.
char line[CYC_TCP_LINE_MAX + 1];
size_t line_len;
bool line_overlong;

// Bytes received but not yet looked at (left over when a poll stops early).
char input[4096];
size_t input_pos, input_len;

// Replies not yet taken by the socket.
char *queue;
size_t queue_len, queue_sent, queue_cap;
uint64_t queue_progress_ms; // last time the queue moved (or began)
bool poll_ended;            // a handler asked for no more requests this poll

uint32_t stuck_ms = CYC_TCP_STUCK_MS;
// Clients turned away in one poll (the rest wait for the next).
constexpr int TURN_AWAY_PER_POLL = 4;
void *(*reply_alloc)(size_t) = malloc;

uint64_t now_ms(void)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

void client_close(void)
{
    if (client_fd >= 0)
        close(client_fd);
    client_fd = -1;
    line_len = 0;
    line_overlong = false;
    input_pos = input_len = 0;
    queue_len = queue_sent = 0;
}

// Sends what the socket takes now; false when the client was closed.
bool flush(void)
{
    while (client_fd >= 0 && queue_sent < queue_len) {
        const ssize_t n = send(client_fd, queue + queue_sent, queue_len - queue_sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            queue_sent += (size_t)n;
            queue_progress_ms = now_ms();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        client_close();
        return false;
    }
    queue_len = queue_sent = 0;
    return client_fd >= 0;
}

// Appends text and a newline to the queue and sends what it can. A queue
// that cannot grow closes the client: a reply is never sent in part.
void send_line(const char *text, size_t length)
{
    if (client_fd < 0)
        return;
    if (queue_sent && queue_sent == queue_len)
        queue_len = queue_sent = 0;
    const size_t need = queue_len + length + 1;
    if (need > CYC_TCP_QUEUE_LIMIT) {
        client_close();
        return;
    }
    if (need > queue_cap) {
        size_t cap = queue_cap ? queue_cap : 4096;
        while (cap < need)
            cap *= 2;
        char *grown = (char *)realloc(queue, cap);
        if (!grown) {
            client_close();
            return;
        }
        queue = grown;
        queue_cap = cap;
    }
    if (queue_len == queue_sent)
        queue_progress_ms = now_ms();
    memcpy(queue + queue_len, text, length);
    queue[queue_len + length] = '\n';
    queue_len += length + 1;
    flush();
}

void help_handler(int id, const char *)
{
    size_t size = 256;
    for (int i = 0; i < command_count; i++)
        size += 2 * strlen(commands[i].name) + 2 * strlen(commands[i].summary) + 40;
    char *payload = (char *)reply_alloc(size);
    if (!payload) {
        cyc_tcp_reply_error(id, "help: out of memory");
        return;
    }
    size_t at = (size_t)snprintf(payload, size, "\"commands\":[");
    char name[512], summary[512];
    for (int i = 0; i < command_count && at < size; i++) {
        cyc_tcp_json_escape(commands[i].name, name, sizeof name);
        cyc_tcp_json_escape(commands[i].summary, summary, sizeof summary);
        at += (size_t)snprintf(payload + at, size - at, "%s{\"name\":%s,\"summary\":%s}", i ? "," : "", name, summary);
    }
    if (at < size)
        snprintf(payload + at, size - at, "]");
    cyc_tcp_reply_ok(id, payload);
    free(payload);
}

// A browser can be made to send to a loopback port: a request line
// ("POST / HTTP/1.1") or a header ("Host: ...") means the peer is not a QA
// client, and nothing it sent may run.
bool looks_like_http(const char *text)
{
    const char *p = text;
    while (*p >= 'A' && *p <= 'Z')
        p++;
    if (p > text && *p == ' ' && strstr(p, " HTTP/"))
        return true;
    p = text;
    if (!((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')))
        return false;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '-')
        p++;
    return *p == ':';
}

// A client that connects while another is served gets one error line and
// is closed; it never waits unanswered.
void turn_away(void)
{
    // A client that has closed and sent nothing more is gone: the next
    // client is served, not turned away.
    char peek;
    const ssize_t n = recv(client_fd, &peek, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        client_close();
        return;
    }
    static const char busy[] =
        "{\"id\":0,\"ok\":false,\"err\":\"busy: another QA client is connected; try again when it has left\"}\n";
    for (int i = 0; i < TURN_AWAY_PER_POLL; i++) {
        const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // A fresh socket's buffer takes the short line whole. What the
        // client sent already is read first: closing over unread bytes
        // resets the connection, which can drop the line before it is read.
        (void)send(fd, busy, sizeof busy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        shutdown(fd, SHUT_WR);
        char sink[2048];
        for (int k = 0; k < 8 && recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; k++) {
        }
        close(fd);
    }
}

int request_id(const char *text)
{
    int64_t id = 0;
    return cyc_tcp_arg_int(text, "id", &id) ? (int)id : 0;
}

void handle_line(void)
{
    line[line_len] = 0;
    const size_t length = line_len;
    const bool overlong = line_overlong;
    line_len = 0;
    line_overlong = false;
    if (overlong) {
        cyc_tcp_reply_error(request_id(line), "line too long");
        return;
    }
    if (memchr(line, 0, length)) {
        cyc_tcp_reply_error(request_id(line), "bad request: the line holds a NUL byte");
        return;
    }
    size_t n = length;
    while (n && (line[n - 1] == '\r' || line[n - 1] == ' '))
        line[--n] = 0;
    if (!n)
        return;
    if (looks_like_http(line)) {
        client_close();
        return;
    }
    const int id = request_id(line);
    // One byte more than a name may have: a longer name never matches a row
    // by its cut prefix.
    char name[CYC_TCP_NAME_MAX + 2];
    const char *first = line + strspn(line, " \t");
    if (*first == '{') {
        char reason[160];
        if (!cyc_tcp_json_check(line, reason, sizeof reason)) {
            char text[200];
            snprintf(text, sizeof text, "bad request: malformed JSON (%s)", reason);
            cyc_tcp_reply_error(id, text);
            return;
        }
        switch (cyc_tcp_field_string(line, "cmd", name, sizeof name)) {
        case CYC_TCP_FIELD_OK:
        case CYC_TCP_FIELD_LONG: break;
        case CYC_TCP_FIELD_MISSING: cyc_tcp_reply_error(id, "bad request: cmd is missing"); return;
        case CYC_TCP_FIELD_NUL: cyc_tcp_reply_error(id, "bad request: cmd holds a NUL character"); return;
        default: cyc_tcp_reply_error(id, "bad request: cmd must be a string"); return;
        }
    } else if (!cyc_tcp_arg_string(line, "cmd", name, sizeof name)) {
        snprintf(name, sizeof name, "%.*s", (int)sizeof name - 1, line);
    }
    if (strlen(name) <= CYC_TCP_NAME_MAX)
        for (int i = 0; i < command_count; i++)
            if (!strcmp(commands[i].name, name)) {
                commands[i].handler(id, line);
                return;
            }
    cyc_tcp_reply_error(id, "unknown command (try help)");
}

} // namespace

void cyc_tcp_register(const char *name, const char *summary, CycTcpHandler handler)
{
    if (command_count >= CYC_TCP_MAX_COMMANDS) {
        fprintf(stderr, "[cyc tcp] command table full: %s is not served\n", name);
        return;
    }
    commands[command_count++] = {name, summary ? summary : "", handler};
}

int cyc_tcp_command_count(void)
{
    return command_count;
}

const CycTcpCommand *cyc_tcp_command(int index)
{
    return index >= 0 && index < command_count ? &commands[index] : nullptr;
}

bool cyc_tcp_listen(int port)
{
    if (port <= 0 || port > 65535)
        return false;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int on = 1;
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons((uint16_t)port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(fd, (sockaddr *)&addr, sizeof addr) != 0 || listen(fd, 1) != 0 ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        close(fd);
        return false;
    }
    listen_fd = fd;
    listen_port = port;
    bool have_help = false;
    for (int i = 0; i < command_count; i++)
        have_help = have_help || !strcmp(commands[i].name, "help");
    if (!have_help)
        cyc_tcp_register("help", "list the commands", help_handler);
    return true;
}

void cyc_tcp_end_poll(void)
{
    poll_ended = true;
}

void cyc_tcp_poll(void)
{
    poll_ended = false;
    if (listen_fd < 0)
        return;
    if (client_fd >= 0 && queue_len > queue_sent) {
        if (!flush())
            return;
        if (queue_len > queue_sent) {
            if (now_ms() - queue_progress_ms >= stuck_ms)
                client_close();
            return;
        }
    }
    if (client_fd >= 0)
        turn_away();
    if (client_fd < 0) {
        const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        client_close();
        // Replies are short lines: each goes out at once.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        client_fd = fd;
        client_serial++;
    }
    int lines = 0;
    size_t received = 0;
    for (;;) {
        while (input_pos < input_len) {
            const char c = input[input_pos++];
            if (c != '\n') {
                if (line_len < CYC_TCP_LINE_MAX)
                    line[line_len++] = c;
                else
                    line_overlong = true;
                continue;
            }
            handle_line();
            lines++;
            if (client_fd < 0 || queue_len > queue_sent || poll_ended || lines >= CYC_TCP_LINES_PER_POLL)
                return;
        }
        input_pos = input_len = 0;
        if (received >= CYC_TCP_BYTES_PER_POLL)
            return;
        size_t room = CYC_TCP_BYTES_PER_POLL - received;
        if (room > sizeof input)
            room = sizeof input;
        const ssize_t n = recv(client_fd, input, room, MSG_DONTWAIT);
        if (n > 0) {
            input_len = (size_t)n;
            received += (size_t)n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        client_close();
        return;
    }
}

void cyc_tcp_close(void)
{
    if (client_fd >= 0)
        flush();
    client_close();
    if (listen_fd >= 0)
        close(listen_fd);
    listen_fd = -1;
    listen_port = 0;
}

int cyc_tcp_port(void)
{
    return listen_fd >= 0 ? listen_port : 0;
}

uint64_t cyc_tcp_client_serial(void)
{
    return client_fd >= 0 ? client_serial : 0;
}

void cyc_tcp_reply_ok(int id, const char *payload)
{
    const size_t payload_len = payload ? strlen(payload) : 0;
    const size_t size = payload_len + 64;
    char *text = (char *)reply_alloc(size);
    if (!text) {
        cyc_tcp_reply_error(id, "out of memory: the reply could not be built");
        return;
    }
    const int n =
        snprintf(text, size, "{\"id\":%d,\"ok\":true%s%s}", id, payload_len ? "," : "", payload_len ? payload : "");
    send_line(text, (size_t)n);
    free(text);
}

void cyc_tcp_reply_error(int id, const char *message)
{
    char escaped[512];
    cyc_tcp_json_escape(message, escaped, sizeof escaped);
    char text[600];
    const int n = snprintf(text, sizeof text, "{\"id\":%d,\"ok\":false,\"err\":%s}", id, escaped);
    send_line(text, (size_t)n < sizeof text ? (size_t)n : sizeof text - 1);
}

void cyc_tcp_reply_ok_to(uint64_t client, int id, const char *payload)
{
    if (client && client == cyc_tcp_client_serial())
        cyc_tcp_reply_ok(id, payload);
}

void cyc_tcp_reply_error_to(uint64_t client, int id, const char *message)
{
    if (client && client == cyc_tcp_client_serial())
        cyc_tcp_reply_error(id, message);
}

bool cyc_tcp_arg_string(const char *text, const char *name, char *buffer, size_t size)
{
    const char *p = cyc_tcp_lookup_key(text, name);
    if (!p || *p != '"' || !size)
        return false;
    cyc_tcp_json_decode(p, buffer, size, nullptr);
    return true;
}

bool cyc_tcp_arg_int(const char *text, const char *name, int64_t *value)
{
    return cyc_tcp_field_int(text, name, value) == CYC_TCP_FIELD_OK;
}

bool cyc_tcp_arg_number(const char *text, const char *name, double *value)
{
    const char *p = cyc_tcp_lookup_key(text, name);
    if (!p)
        return false;
    if (*p == '"')
        p++;
    char *end = nullptr;
    const double v = strtod(p, &end);
    if (end == p)
        return false;
    *value = v;
    return true;
}

bool cyc_tcp_arg_bool(const char *text, const char *name, int *value)
{
    return cyc_tcp_field_bool(text, name, value) == CYC_TCP_FIELD_OK;
}

void cyc_tcp_json_escape(const char *text, char *buffer, size_t size)
{
    if (size < 3) {
        if (size)
            buffer[0] = 0;
        return;
    }
    size_t at = 0;
    buffer[at++] = '"';
    for (const unsigned char *p = (const unsigned char *)(text ? text : ""); *p && at + 7 < size; p++) {
        if (*p == '"' || *p == '\\') {
            buffer[at++] = '\\';
            buffer[at++] = (char)*p;
        } else if (*p == '\n') {
            buffer[at++] = '\\';
            buffer[at++] = 'n';
        } else if (*p < 0x20) {
            at += (size_t)snprintf(buffer + at, size - at, "\\u%04x", *p);
        } else {
            buffer[at++] = (char)*p;
        }
    }
    buffer[at++] = '"';
    buffer[at] = 0;
}

void cyc_tcp_json_quote(const char *text, char *buffer, size_t size)
{
    cyc_tcp_json_escape(text, buffer, size);
}

void cyc_tcp_reset(void)
{
    cyc_tcp_close();
    command_count = 0;
    stuck_ms = CYC_TCP_STUCK_MS;
    reply_alloc = malloc;
}

void cyc_tcp_set_stuck_ms(uint32_t ms)
{
    stuck_ms = ms;
}

void cyc_tcp_set_alloc(void *(*alloc)(size_t size))
{
    reply_alloc = alloc ? alloc : malloc;
}
