// What the program's frame-rate run and the peer share: the window they start
// with, their command line and their clock, so both are measured alike.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace framerate {

constexpr int kStartWidth = 640;
constexpr int kStartHeight = 480;
// The clock, in ms, of the frame that --picture writes.
constexpr uint32_t kPictureClockMs = 1234;

// The peers: the plain program drawing straight into the window's default
// framebuffer, the same program going through an offscreen framebuffer and a
// copy (the layer's shape), and the floor, which only clears and swaps.
enum class Peer { kDirect, kCopy, kFloor };

struct Options {
    int width = kStartWidth;
    int height = kStartHeight;
    double warmup = 1.0;
    double seconds = 3.0;
    const char* picture = nullptr; // write one frame at a fixed time and stop
    bool depth = true;             // --depth 0: F2 at the first frame, as a user switches it off
    bool finish = false; // --finish 1: the program's wrapper finishes each offscreen frame
    bool pacing = false; // --pacing 1: print the spread of the frame times instead
    Peer peer = Peer::kDirect;
    const char* glsl = nullptr;      // the peer: read the GLSL from this folder
    const char* writeGlsl = nullptr; // the peer: write the GLSL to this folder and stop
};

inline bool ParsePeer(const std::string& name, Peer* peer) {
    const struct {
        const char* name;
        Peer peer;
    } peers[] = {{"direct", Peer::kDirect}, {"copy", Peer::kCopy}, {"floor", Peer::kFloor}};
    for (const auto& known : peers) {
        if (name == known.name) {
            *peer = known.peer;
            return true;
        }
    }
    return false;
}

// Pairs of "--name value". --depth only for the program (`isProgram`): the
// peers always draw with depth buffering; --peer and the GLSL folders only
// for the peers.
inline bool ParseOptions(int argc, char** argv, bool isProgram, Options* options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--width")
            options->width = std::atoi(value);
        else if (name == "--height")
            options->height = std::atoi(value);
        else if (name == "--warmup")
            options->warmup = std::atof(value);
        else if (name == "--seconds")
            options->seconds = std::atof(value);
        else if (name == "--picture")
            options->picture = value;
        else if (name == "--depth" && isProgram)
            options->depth = std::atoi(value) != 0;
        else if (name == "--finish" && isProgram)
            options->finish = std::atoi(value) != 0;
        else if (name == "--pacing")
            options->pacing = std::atoi(value) != 0;
        else if (name == "--peer" && !isProgram && ParsePeer(value, &options->peer))
            continue;
        else if (name == "--glsl" && !isProgram)
            options->glsl = value;
        else if (name == "--write-glsl" && !isProgram)
            options->writeGlsl = value;
        else
            return false;
    }
    return argc % 2 == 1 && options->width > 0 && options->height > 0 && options->seconds > 0;
}

// Offscreen, a swap does not wait for the frame to be drawn: the peers count
// their frames only once finished, and make the window at the asked size,
// since that driver's GL surface keeps the size it was made with. The
// program needs no finish, since its present bounds the frames in flight.
inline bool FinishesEachFrame(const char* videoDriver) {
    return videoDriver != nullptr && std::strcmp(videoDriver, "offscreen") == 0;
}

inline double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Writes RGBA8 pixels, top row first, as a binary PPM (the alpha left out),
// so that the two programs' pictures compare byte for byte.
inline bool WritePpm(const char* path, int width, int height, const std::vector<uint8_t>& rgba) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    for (size_t i = 0; i < rgba.size(); i += 4)
        std::fwrite(&rgba[i], 1, 3, file);
    return std::fclose(file) == 0;
}

// The timed part of a run, after the warm-up: fed the moment of every present,
// it keeps their count and the times between them, without allocating while
// frames run (room for 50,000 frames a second).
class TimedFrames {
  public:
    explicit TimedFrames(double seconds) : seconds_(seconds) {
        times_.reserve(size_t(seconds * 50000.0) + 16);
    }

    void Begin(double now) {
        start_ = now;
        last_ = now;
    }

    // Counts a present; false once the run's seconds are over.
    bool Presented(double now) {
        if (times_.size() < times_.capacity())
            times_.push_back(now - last_);
        last_ = now;
        ++frames_;
        elapsed_ = now - start_;
        return elapsed_ < seconds_;
    }

    // "NAME WxH frames N seconds S fps F median-frame fps M". M is the rate
    // at the median frame time: on a shared machine other work lengthens some
    // frames a lot and most not at all, so the median follows the frames that
    // ran undisturbed, where the mean F follows the load.
    void Print(const char* name, int width, int height) {
        std::printf("%s %dx%d frames %u seconds %.3f fps %.1f median-frame fps %.1f\n", name, width,
                    height, frames_, elapsed_, double(frames_) / elapsed_, MedianRate());
    }

    // "NAME WxH frames N median-ms A p99-ms B max-ms C": the spread of the
    // times between presents, which a user sees as stutter.
    void PrintPacing(const char* name, int width, int height) {
        std::sort(times_.begin(), times_.end());
        std::printf("%s %dx%d frames %u median-ms %.3f p99-ms %.3f max-ms %.3f\n", name, width,
                    height, frames_, 1e3 * Percentile(0.5), 1e3 * Percentile(0.99),
                    1e3 * Percentile(1.0));
    }

  private:
    // Of the sorted times: the smallest that `share` of them do not exceed.
    double Percentile(double share) const {
        if (times_.empty())
            return 0.0;
        const size_t rank = size_t(std::ceil(share * double(times_.size())));
        return times_[std::min(std::max<size_t>(rank, 1), times_.size()) - 1];
    }

    double MedianRate() {
        if (times_.empty())
            return 0.0;
        const auto middle = times_.begin() + std::ptrdiff_t(times_.size() / 2);
        std::nth_element(times_.begin(), middle, times_.end());
        return *middle > 0.0 ? 1.0 / *middle : 0.0;
    }

    const double seconds_;
    double start_ = 0;
    double last_ = 0;
    double elapsed_ = 0;
    unsigned frames_ = 0;
    std::vector<double> times_;
};

} // namespace framerate
