// The disk-action model's record and its save-state section: the "HOST"
// section carries the model's timing and the host's last side across save
// states, for cartridges and disks alike (a cartridge saves the idle model).
#include "cyc_cart.h"

#include <cstring>

#include "cpu.h"

static CycDiskSwapper swapper;
static uint8_t swapper_ready;
static int32_t host_last_side = -1;
static int64_t host_loaded_frame = -1;

void cyc_disk_swapper_init(CycDiskSwapper *model, const CycDiskOps *ops)
{
    memset(model, 0, sizeof *model);
    if (ops)
        model->ops = *ops;
    model->press_window_ms = 3000;
    model->insert_delay = 30;
    model->target = -1;
    model->last_side = model->ops.current_side ? model->ops.current_side(model->ops.user_data) : -1;
}

CycDiskSwapper *cyc_disk_swapper_get(void)
{
    if (!swapper_ready) {
        // The drive's operations join the model with the disk drive; until
        // then it has no sides and stays idle.
        cyc_disk_swapper_init(&swapper, nullptr);
        swapper_ready = 1;
    }
    return &swapper;
}

int32_t cyc_disk_last_side(void)
{
    return host_last_side;
}

int64_t cyc_disk_host_state_frame(void)
{
    return host_loaded_frame;
}

static void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

static void put64(uint8_t *p, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

static uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint64_t get64(const uint8_t *p)
{
    return (uint64_t)get32(p) | (uint64_t)get32(p + 4) << 32;
}

// 40 bytes: version 1, host last side, frame number, insert due, target,
// last side, waiting, seven zero bytes.
enum {
    HOST_VERSION = 0,
    HOST_LAST_SIDE = 4,
    HOST_FRAME = 8,
    HOST_INSERT_DUE = 16,
    HOST_TARGET = 24,
    HOST_MODEL_SIDE = 28,
    HOST_WAITING = 32,
};

int cyc_disk_host_state_save(uint8_t *out, size_t size)
{
    if (!out || size < CYC_DISK_HOST_STATE_SIZE)
        return CYC_DISK_HOST_STATE_SIZE;
    const CycDiskSwapper *m = cyc_disk_swapper_get();
    memset(out, 0, CYC_DISK_HOST_STATE_SIZE);
    put32(out + HOST_VERSION, 1);
    put32(out + HOST_LAST_SIDE, (uint32_t)host_last_side);
    put64(out + HOST_FRAME, cyc_frame_number);
    put64(out + HOST_INSERT_DUE, (uint64_t)m->insert_due);
    put32(out + HOST_TARGET, (uint32_t)m->target);
    put32(out + HOST_MODEL_SIDE, (uint32_t)m->last_side);
    out[HOST_WAITING] = m->waiting;
    return CYC_DISK_HOST_STATE_SIZE;
}

bool cyc_disk_host_state_load(const uint8_t *bytes, size_t size, bool apply)
{
    if (!bytes || size != CYC_DISK_HOST_STATE_SIZE || get32(bytes + HOST_VERSION) != 1)
        return false;
    const int64_t frame = (int64_t)get64(bytes + HOST_FRAME);
    if (frame < 0)
        return false;
    if (!apply)
        return true;
    CycDiskSwapper *m = cyc_disk_swapper_get();
    m->waiting = bytes[HOST_WAITING] != 0;
    host_last_side = (int32_t)get32(bytes + HOST_LAST_SIDE);
    m->target = (int32_t)get32(bytes + HOST_TARGET);
    m->last_side = (int32_t)get32(bytes + HOST_MODEL_SIDE);
    m->insert_due = (int64_t)get64(bytes + HOST_INSERT_DUE);
    host_loaded_frame = frame;
    return true;
}
