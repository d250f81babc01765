// Times the per-frame scene update and the projection against the same work written with GLM.
//
// How to run, from the repository root:
//   cmake --preset default
//   cmake --build build --target scene_bench
//   build/scene_bench
// Google Benchmark's flags apply, e.g. build/scene_bench --benchmark_repetitions=7
// --benchmark_enable_random_interleaving=true (the summary then uses the medians, and the
// verdict each repetition's ratio). Before timing, it checks once that GLM fills the constant block
// with the same matrices to within one unit in the last place, and aborts if not. The last lines
// printed are the two times of each operation, their ratio, and each repetition's ratio.

#include "scene/scene_constants.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The same block, filled the way a GLM user would fill it.
SceneConstants glmStaging;

const glm::vec3 glmEye(cameraEye.x, cameraEye.y, cameraEye.z);
const glm::vec3 glmFocus(cameraFocus.x, cameraFocus.y, cameraFocus.z);
const glm::vec3 glmUp(cameraUp.x, cameraUp.y, cameraUp.z);

// GLM's column-vector matrices are the transposes of our row-vector ones, and stored column-major
// they hold our rows. The block holds our columns, so GLM has to transpose as well.
void StoreGlm(float (&dst)[4][4], const glm::mat4& m) {
    std::memcpy(dst, glm::value_ptr(glm::transpose(m)), sizeof dst);
}

void GlmSetProjection(uint32_t width, uint32_t height) {
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    StoreGlm(glmStaging.Projection,
             glm::perspectiveLH_ZO(fieldOfViewY, aspect, nearPlane, farPlane));
}

template <typename Clock> void GlmUpdateSceneConstants(Clock&& clock) {
    const glm::mat4 view = glm::lookAtLH(glmEye, glmFocus, glmUp);
    StoreGlm(glmStaging.View, view);
    const glm::vec4 q = view * glm::vec4(lightPosition.x, lightPosition.y, lightPosition.z, 1.0f);
    const glm::vec3 light = glm::vec3(q) / q.w;
    glmStaging.LightPosView[0] = light.x;
    glmStaging.LightPosView[1] = light.y;
    glmStaging.LightPosView[2] = light.z;
    const float angleY = static_cast<float>(clock() % 3000) * glm::pi<float>() / 1500.0f;
    const float angleX = static_cast<float>(clock() % 1500) * glm::pi<float>() / 750.0f;
    // Column vectors: the rightmost rotation, about y, applies first.
    glm::mat4 world = glm::rotate(glm::mat4(1.0f), angleX, glm::vec3(1.0f, 0.0f, 0.0f));
    world = glm::rotate(world, angleY, glm::vec3(0.0f, 1.0f, 0.0f));
    StoreGlm(glmStaging.World, world);
}

// Moves on by a prime step per read so that successive frames see different angles.
uint32_t fakeTime = 0;
uint32_t FakeClock() {
    return fakeTime += 17;
}

int64_t Ordered(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return (u & 0x80000000u) ? -static_cast<int64_t>(u & 0x7FFFFFFFu) : static_cast<int64_t>(u);
}

// Largest distance in units in the last place over the block; -0 and +0 are equal.
int64_t MaxUlps(const SceneConstants& a, const SceneConstants& b) {
    const float* x = &a.World[0][0];
    const float* y = &b.World[0][0];
    int64_t worst = 0;
    for (size_t i = 0; i < sizeof a / sizeof(float); ++i) {
        const int64_t d = Ordered(x[i]) - Ordered(y[i]);
        worst = std::max(worst, d < 0 ? -d : d);
    }
    return worst;
}

// Once, on the first frame the timing loop sees and a size that is not 4:3: a slip in order,
// handedness or transposition shows as a gross difference. (Over many frames World drifts by up
// to 2 ulps now and then, as glm::rotate takes single-precision sine and cosine.)
void CheckSameMatrices() {
    const uint32_t width = 1024, height = 400;
    const uint32_t start = fakeTime;
    SetProjection(width, height);
    UpdateSceneConstants(FakeClock);
    fakeTime = start;
    GlmSetProjection(width, height);
    GlmUpdateSceneConstants(FakeClock);
    fakeTime = start;
    const int64_t ulps = MaxUlps(staging, glmStaging);
    if (ulps > 1) {
        std::fprintf(stderr, "scene_bench: the GLM version differs by %lld ulps; not timing\n",
                     static_cast<long long>(ulps));
        std::abort();
    }
}

void BM_UpdateSceneConstants_Korvex(benchmark::State& state) {
    for (auto _ : state) {
        UpdateSceneConstants(FakeClock);
        benchmark::DoNotOptimize(staging);
        benchmark::ClobberMemory();
    }
}

void BM_UpdateSceneConstants_GLM(benchmark::State& state) {
    for (auto _ : state) {
        GlmUpdateSceneConstants(FakeClock);
        benchmark::DoNotOptimize(glmStaging);
        benchmark::ClobberMemory();
    }
}

// The width changes every call so the aspect cannot be folded away.
void BM_SetProjection_Korvex(benchmark::State& state) {
    uint32_t width = 640;
    for (auto _ : state) {
        SetProjection(width, 480);
        width = 640 + ((width + 1) & 255);
        benchmark::DoNotOptimize(staging);
        benchmark::ClobberMemory();
    }
}

void BM_SetProjection_GLM(benchmark::State& state) {
    uint32_t width = 640;
    for (auto _ : state) {
        GlmSetProjection(width, 480);
        width = 640 + ((width + 1) & 255);
        benchmark::DoNotOptimize(glmStaging);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_UpdateSceneConstants_Korvex)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_UpdateSceneConstants_GLM)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_SetProjection_Korvex)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_SetProjection_GLM)->Unit(benchmark::kNanosecond);

// Prints as usual and keeps each benchmark's CPU time per iteration: the median when there are
// repetitions, otherwise the single run; and each repetition's own, in order.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> nanoseconds;
    std::map<std::string, std::vector<double>> repetitions;

    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians_[name] = true;
                nanoseconds[name] = run.GetAdjustedCPUTime();
            } else if (run.run_type == Run::RT_Iteration) {
                repetitions[name].push_back(run.GetAdjustedCPUTime());
                if (!medians_[name])
                    nanoseconds[name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }

  private:
    std::map<std::string, bool> medians_;
};

// The median times and their ratio; then, for the verdict, the ratio of each repetition of
// korvex's to the same repetition of GLM's (interleaved, they ran side by side).
void PrintRatio(SummaryReporter& reporter, const char* operation) {
    const std::string ours = std::string("BM_") + operation + "_Korvex";
    const std::string glm = std::string("BM_") + operation + "_GLM";
    const auto o = reporter.nanoseconds.find(ours);
    const auto g = reporter.nanoseconds.find(glm);
    if (o == reporter.nanoseconds.end() || g == reporter.nanoseconds.end()) {
        return;
    }
    std::printf("%-22s korvex %8.2f ns   GLM %8.2f ns   korvex/GLM = %.2f\n", operation, o->second,
                g->second, o->second / g->second);
    const std::vector<double>& a = reporter.repetitions[ours];
    const std::vector<double>& b = reporter.repetitions[glm];
    std::printf("  ratio %s korvex/GLM, goal <= 1.0:", operation);
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        std::printf(" %.3f", a[i] / b[i]);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    CheckSameMatrices();
    std::printf("scene_bench: GLM fills the same 208 bytes to within 1 ulp\n");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n=== korvex vs GLM (CPU time per call; ratio < 1 means korvex is faster) ===\n");
    PrintRatio(reporter, "UpdateSceneConstants");
    PrintRatio(reporter, "SetProjection");
    return 0;
}
