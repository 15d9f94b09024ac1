// The state command's reply: sized from its parts, so any number of
// controllers and texts of any length give whole JSON.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "qa_server.h"
#include "window_internal.h"

namespace
{

// Prints into a small stack buffer first. vsnprintf returns the full length even when it cuts the
// text, so a longer result is printed a second time straight into the string.
void append(std::string *out, const char *format, ...)
{
    char small[256];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0)
        return;
    if ((size_t)n < sizeof small) {
        out->append(small, (size_t)n);
        return;
    }
    const size_t at = out->size();
    // One byte more than the text, because vsnprintf also writes a terminator; the last resize
    // drops it again. A 300-character text grows the string by 301 and then shrinks it by one. The
    // first print used up the argument list, hence the second va_start.
    out->resize(at + (size_t)n + 1);
    va_start(args, format);
    vsnprintf(&(*out)[at], (size_t)n + 1, format, args);
    va_end(args);
    out->resize(at + (size_t)n);
}

// A JSON string of any length (the escaper cuts at its buffer).
void append_string(std::string *out, const char *text)
{
    const size_t length = text ? strlen(text) : 0;
    std::string buffer(length * 6 + 8, '\0');
    cyc_tcp_json_escape(text, &buffer[0], buffer.size());
    out->append(buffer.c_str());
}

const char *flag(bool on)
{
    return on ? "true" : "false";
}

} // namespace

// Gives the members of a JSON object without the braces around them.
std::string cyc_qa_state_payload(const CycQaStateView *v)
{
    std::string out;
    append(&out, "\"frame\":%ld,\"menu_open\":%s,\"fds\":%s,\"side\":%d,\"sides\":%u,\"motor\":%s,\"writing\":%s,",
           (long)v->frame, flag(v->menu_open), flag(v->fds), v->side, v->sides, flag(v->motor), flag(v->writing));
    append(&out, "\"toast\":{\"visible\":%s,\"title\":", flag(v->toast_visible));
    // A hidden toast keeps its keys, with empty texts.
    append_string(&out, v->toast_visible ? v->toast_title : "");
    out += ",\"body\":";
    append_string(&out, v->toast_visible ? v->toast_body : "");
    out += "},\"hle\":";
    append_string(&out, v->hle);
    out += ",\"disk_save\":";
    append_string(&out, v->disk_save);
    out += ",\"disk_binding\":";
    append_string(&out, v->disk_binding);
    append(&out,
           ",\"picture\":[%d,%d],\"dev_ui\":false,\"vantry_ui\":true,\"native\":%s,\"vsync_requested\":%s,"
           "\"vsync_active\":%s,\"audio_synthesis\":\"%s\"",
           v->picture_w, v->picture_h, flag(v->native), flag(v->vsync_requested), flag(v->vsync_active),
           v->synthesis == 1 ? "band-limited" : "legacy");
    out += ",\"pads\":[";
    for (int i = 0; i < v->pad_count && i < CYC_MAX_CONTROLLERS; i++) {
        out += i ? ",{\"guid\":" : "{\"guid\":";
        append_string(&out, v->pad_guid[i]);
        append(&out, ",\"buttons\":%u}", v->pad_buttons[i]);
    }
    out += "]";
    // Goes in as it stands, so it must already be JSON members with no leading comma; null or
    // empty adds nothing.
    if (v->states_members && *v->states_members) {
        out += ",";
        out += v->states_members;
    }
    return out;
}
