// The gamepad table over SDL's virtual joysticks (no video): eight slots,
// closing and reusing, the idle rule at the 8,000 edge, the button mask up
// to button 20, and the gyro through test hooks.
#include "launcher_bindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class GamepadTable : public testing::Test
{
protected:
    std::vector<SDL_Joystick *> held; // the test's own handles, for setting state

    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR), 0) << SDL_GetError();
    }
    void TearDown() override
    {
        zel_gamepads_close_all();
        zel_gamepad_gyro_hooks_set(nullptr);
        for (SDL_Joystick *j : held)
            SDL_JoystickClose(j);
        while (SDL_NumJoysticks() > 0 && SDL_JoystickIsVirtual(0))
            SDL_JoystickDetachVirtual(0);
        SDL_Quit();
    }
    // A virtual pad with six axes and 21 buttons; its device index.
    int attach(const char *name)
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 6;
        desc.nbuttons = 21;
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        return index;
    }
    SDL_Joystick *hold(int index)
    {
        SDL_Joystick *j = SDL_JoystickOpen(index);
        EXPECT_NE(j, nullptr) << SDL_GetError();
        held.push_back(j);
        return j;
    }
};

TEST_F(GamepadTable, EightSlotsClosingAndReuse)
{
    for (int i = 0; i < 9; i++)
        attach(("pad " + std::to_string(i)).c_str());
    ZelGamepadInfo rows[9];
    testing::internal::CaptureStderr();
    EXPECT_EQ(zel_gamepads_enumerate(rows, 9, 0), 8);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("[launcher] gamepad opened: id="), 0u) << log;
    EXPECT_NE(log.find(" name=\"pad 0\" guid="), std::string::npos) << log;
    EXPECT_NE(log.find(" mapping=\""), std::string::npos) << log;
    size_t lines = 0;
    for (char c : log)
        lines += c == '\n';
    EXPECT_EQ(lines, 8u) << "the ninth pad is not opened";
    EXPECT_STREQ(rows[7].name, "pad 7");
    EXPECT_EQ(strlen(rows[0].guid), 32u);
    int count = 0;
    zel_gamepads_listed(&count);
    EXPECT_EQ(count, 8);

    // Unplug the second pad: the next call closes it and lists the ninth
    // without a controller; the call after opens the ninth in the freed slot.
    const int unplugged = rows[1].id;
    ASSERT_EQ(SDL_JoystickDetachVirtual(1), 0);
    SDL_JoystickUpdate();
    testing::internal::CaptureStderr();
    EXPECT_EQ(zel_gamepads_enumerate(rows, 9, 0), 8);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(rows[7].name, "pad 8");
    testing::internal::CaptureStderr();
    EXPECT_EQ(zel_gamepads_enumerate(rows, 9, 0), 8);
    const std::string again = testing::internal::GetCapturedStderr();
    EXPECT_NE(again.find("name=\"pad 8\""), std::string::npos) << again;
    for (const ZelGamepadInfo &r : rows)
        EXPECT_NE(r.id, unplugged);
    EXPECT_EQ(zel_gamepad_buttons(unplugged), 0u);

    // Null rows, zero capacity: nothing changes.
    EXPECT_EQ(zel_gamepads_enumerate(nullptr, 8, 0), 0);
    EXPECT_EQ(zel_gamepads_enumerate(rows, 0, 0), 0);
    zel_gamepads_listed(&count);
    EXPECT_EQ(count, 8);
}

TEST_F(GamepadTable, IdleEdgeAndButtonMask)
{
    const int index = attach("pad");
    SDL_Joystick *j = hold(index);
    ZelGamepadInfo rows[8];
    ASSERT_EQ(zel_gamepads_enumerate(rows, 8, 0), 1);
    const int id = rows[0].id;
    // Raw trigger axes span the whole range; -32,768 reads as released.
    struct {
        int axis, value, idle;
    } cases[] = {{0, 7999, 1}, {0, -7999, 1}, {0, 8000, 0}, {3, -8000, 0}, {5, 32767, 0}, {5, -32768, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis << " at " << c.value);
        for (int a = 0; a < 6; a++)
            SDL_JoystickSetVirtualAxis(j, a, a == c.axis ? (Sint16)c.value : a >= 4 ? -32768 : 0);
        SDL_JoystickUpdate();
        EXPECT_EQ(SDL_GameControllerGetAxis(SDL_GameControllerFromInstanceID(id), (SDL_GameControllerAxis)c.axis),
                  c.axis < 4 ? c.value : c.idle ? 0 : 32767);
        EXPECT_EQ(zel_gamepad_is_idle(id), c.idle);
    }
    // SDL 2.26 maps a virtual pad's buttons up to 19 (its own mapping wins
    // over an added one), so the top bit shown here is 19; 20 is the same
    // path one bit higher.
    SDL_JoystickSetVirtualButton(j, 19, 1);
    SDL_JoystickUpdate();
    EXPECT_EQ(zel_gamepad_buttons(id), 524288u);
    EXPECT_EQ(zel_gamepad_is_idle(id), 0);
    SDL_JoystickSetVirtualButton(j, 0, 1);
    SDL_JoystickUpdate();
    EXPECT_EQ(zel_gamepad_buttons(id), 524289u);
    EXPECT_EQ(zel_gamepad_is_idle(id + 100), 1) << "no controller: idle";
    EXPECT_EQ(zel_gamepad_buttons(id + 100), 0u);
}

struct GyroLog {
    int has = 1;
    int enabled = 0, disabled = 0;
    float value = 1.5f;
};

TEST_F(GamepadTable, GyroEnabledAndDisabledOnce)
{
    attach("gyro pad");
    GyroLog log;
    ZelGyroHooks hooks = {&log, [](void *u, SDL_GameController *) { return ((GyroLog *)u)->has; },
                          [](void *u, SDL_GameController *, int on) {
                              (on ? ((GyroLog *)u)->enabled : ((GyroLog *)u)->disabled)++;
                              return 0;
                          },
                          [](void *u, SDL_GameController *, float out[3]) {
                              out[0] = 9;
                              out[1] = 9;
                              out[2] = ((GyroLog *)u)->value;
                              return 0;
                          }};
    zel_gamepad_gyro_hooks_set(&hooks);
    ZelGamepadInfo rows[8];
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(zel_gamepads_enumerate(rows, 8, 1), 1);
    EXPECT_EQ(rows[0].gyro_valid, 1);
    EXPECT_FLOAT_EQ(rows[0].gyro, 1.5f);
    for (int i = 0; i < 2; i++)
        ASSERT_EQ(zel_gamepads_enumerate(rows, 8, 0), 1);
    EXPECT_EQ(rows[0].gyro_valid, 0);
    EXPECT_EQ(log.enabled, 1);
    EXPECT_EQ(log.disabled, 1);

    // A pad without a gyro never reads one.
    log.has = 0;
    ASSERT_EQ(zel_gamepads_enumerate(rows, 8, 1), 1);
    EXPECT_EQ(rows[0].gyro_valid, 0);
    EXPECT_EQ(log.enabled, 1);

    // SDL's own calls: a virtual pad has no sensor.
    zel_gamepad_gyro_hooks_set(nullptr);
    ASSERT_EQ(zel_gamepads_enumerate(rows, 8, 1), 1);
    EXPECT_EQ(rows[0].gyro_valid, 0);
}

} // namespace
