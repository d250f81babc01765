// Device losses through the real process: the program's entry, wWinMain and
// layer, built on the probed layer (korvex-probed), since the shipped korvex
// holds no way to lose its device on cue. A hung or reset device is rebuilt
// and the run goes on to a normal end; a removed one ends the program with
// its exit code and one line.
#include "tests/support/run_binary.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct LossCase {
    const char* cue; // KORVEX_LOSE_DEVICE
    int code;
    const char* says; // in its one line; null: nothing said
};

TEST(DeviceLoss, TheRealProgramRebuildsOrEndsWithItsCode) {
    const LossCase cases[] = {
        {"hung@3", 0, nullptr},
        {"reset@3", 0, nullptr},
        {"removed@3", 4, "the graphics device was lost for good"},
    };
    testrun::ScratchDir scratch("korvex-device-loss");
    ASSERT_TRUE(scratch.ok());
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.cue);
        testrun::Options options;
        options.workDir = KORVEX_BUILD_DIR; // where ..\misc\D3D11Korvex.sh resolves
        options.set = {"SDL_VIDEODRIVER=offscreen", "LIBGL_ALWAYS_SOFTWARE=1",
                       std::string("KORVEX_LOSE_DEVICE=") + c.cue};
        options.limit = std::chrono::seconds(60);
        const testrun::Ended ended =
            testrun::Run(KORVEX_PROBED, options, scratch.root() + "/stderr.txt");
        ASSERT_TRUE(ended.started) << "cannot start " << KORVEX_PROBED;
        EXPECT_FALSE(ended.timedOut);
        ASSERT_TRUE(ended.exited) << "killed by signal " << ended.signal << "\n" << ended.said;
        EXPECT_EQ(ended.code, c.code) << ended.said;
        if (c.says == nullptr) {
            EXPECT_EQ(ended.said, "");
        } else {
            EXPECT_NE(ended.said.find(c.says), std::string::npos) << ended.said;
            EXPECT_EQ(std::count(ended.said.begin(), ended.said.end(), '\n'), 1) << ended.said;
        }
    }
}

} // namespace
