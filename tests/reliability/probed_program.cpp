// The program on the layer's probed build: the real entry, wWinMain and
// layer, from the same sources as korvex, plus the one thing that the
// shipped program must never have, a device loss on cue.
// KORVEX_LOSE_DEVICE=REASON@N (REASON hung, reset or removed) loses the
// device at the Nth present; a few presents after the device is back the
// program is sent Esc. A hung or reset device that was never made again
// ends the run with exit code 65 and a line saying so.
#include "state/app_state.h"
#include "platform/linux/probe/probe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned kPresentsAfterLoss = 5;

struct Reason {
    const char* name;
    int32_t hr;
};
constexpr Reason kReasons[] = {{"hung", DXGI_ERROR_DEVICE_HUNG},
                               {"reset", DXGI_ERROR_DEVICE_RESET},
                               {"removed", DXGI_ERROR_DEVICE_REMOVED}};

// NOTE: a static initialiser, so that the cue is armed before the entry
// runs wWinMain; the executable takes this file as an object of its own.
struct LossOnCue {
    LossOnCue() {
        const char* cue = std::getenv("KORVEX_LOSE_DEVICE");
        if (cue == nullptr)
            return;
        const char* at = std::strchr(cue, '@');
        const unsigned present = at != nullptr ? unsigned(std::strtoul(at + 1, nullptr, 10)) : 0;
        for (const Reason& reason : kReasons) {
            if (at == nullptr || present == 0 ||
                std::strncmp(cue, reason.name, size_t(at - cue)) != 0 ||
                reason.name[at - cue] != '\0')
                continue;
            const int32_t hr = reason.hr;
            expectRebuild = hr != DXGI_ERROR_DEVICE_REMOVED;
            probe::OnCall("Present", present, [this, hr] {
                probe::LoseDevice(hr);
                probe::OnCall("D3D11CreateDeviceAndSwapChain", 1, [this] { rebuilt = true; });
            });
            probe::OnCall("Present", present + kPresentsAfterLoss,
                          [] { probe::PressKey(app.window, VK_ESCAPE); });
            return;
        }
        std::fprintf(stderr, "korvex-probed: KORVEX_LOSE_DEVICE=%s is not REASON@N\n", cue);
        std::exit(64);
    }
    ~LossOnCue() {
        if (expectRebuild && !rebuilt) {
            std::fprintf(stderr, "korvex-probed: the lost device was never made again\n");
            std::_Exit(65);
        }
    }

    bool expectRebuild = false;
    bool rebuilt = false;
} lossOnCue;

} // namespace
