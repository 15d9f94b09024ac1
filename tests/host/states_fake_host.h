// An overlay host for the states unit's tests: images of a chosen size and
// byte pattern, a frame counter, a readiness switch, scripted refusals, and a
// record of every image handed to load.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "states.h"

struct FakeStatesHost {
    size_t image_size = 4096;
    uint8_t image_seed = 1;
    int64_t frame = 0;
    bool ready = true;
    std::string serialize_error; // non-empty: serialize fails with it
    std::string load_error;      // non-empty: load fails with it
    std::vector<std::vector<uint8_t>> loaded;
    std::string quick_state_path;

    static FakeStatesHost &get()
    {
        static FakeStatesHost h;
        return h;
    }

    // The image serialize hands out now: byte i is seed + i * 7 (mod 256).
    std::vector<uint8_t> image() const
    {
        std::vector<uint8_t> out(image_size);
        for (size_t i = 0; i < out.size(); i++)
            out[i] = (uint8_t)(image_seed + i * 7);
        return out;
    }

    static bool serialize(uint8_t **out, size_t *size, char *error, size_t error_size)
    {
        FakeStatesHost &h = get();
        if (!h.serialize_error.empty()) {
            snprintf(error, error_size, "%s", h.serialize_error.c_str());
            return false;
        }
        // Big images stay untouched (calloc) so that they cost no memory.
        uint8_t *bytes = (uint8_t *)calloc(h.image_size ? h.image_size : 1, 1);
        if (h.image_size <= (1u << 20))
            for (size_t i = 0; i < h.image_size; i++)
                bytes[i] = (uint8_t)(h.image_seed + i * 7);
        *out = bytes;
        *size = h.image_size;
        return true;
    }
    static bool load(const uint8_t *bytes, size_t size, char *error, size_t error_size)
    {
        FakeStatesHost &h = get();
        if (!h.load_error.empty()) {
            snprintf(error, error_size, "%s", h.load_error.c_str());
            return false;
        }
        h.loaded.emplace_back(bytes, bytes + size);
        return true;
    }
    static int64_t frame_counter()
    {
        return get().frame;
    }
    static bool state_ready()
    {
        return get().ready;
    }

    // Resets the host and starts the states unit on it (no renderer).
    static void start(SDL_Renderer *renderer = nullptr, const std::string &quick_state_path = "")
    {
        cyc_states_shutdown();
        FakeStatesHost &h = get();
        h = FakeStatesHost{};
        h.quick_state_path = quick_state_path;
        CycOverlayHost host = {};
        host.frame_counter = frame_counter;
        host.serialize_state = serialize;
        host.load_state = load;
        host.state_host_ready = state_ready;
        host.frame_seconds = 1.0 / 60.0;
        host.quick_state_path = h.quick_state_path.c_str();
        cyc_rewind_configure(1, 100, 4);
        cyc_states_init(renderer, &host);
        cyc_states_capture_thumbnail(nullptr, 0, 0);
    }
};
