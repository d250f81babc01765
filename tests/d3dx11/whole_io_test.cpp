// Whole reads and writes: what the compiler's socket, the shader cache and the
// file read rely on. A pipe fed in pieces, a signal arriving while a read or
// a write waits, and the ends of input.
#include "platform/linux/d3dx11/shaderc/whole_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <cstring>
#include <string>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace {

// SIGALRM every millisecond, without SA_RESTART, so that a blocked read or
// write returns EINTR; the old action and timer come back at the end.
class Interruptions {
  public:
    Interruptions() {
        count = 0;
        struct sigaction action {};
        action.sa_handler = [](int) { ++count; };
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, &old_);
        const itimerval every = {{0, 1000}, {0, 1000}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~Interruptions() {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &old_, nullptr);
    }
    static inline volatile sig_atomic_t count = 0;

  private:
    struct sigaction old_ {};
};

// For the helper thread: the signals go to the thread under test.
void BlockAlarm() {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
}

std::string Pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>('a' + i % 26);
    return data;
}

TEST(d3dx11WholeIo, ReadsPiecesThroughSignalsToTheWhole) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string sent = Pattern(3000);
    Interruptions interruptions;
    std::thread writer([&] {
        BlockAlarm();
        for (size_t at = 0; at < sent.size(); at += 1000) {
            usleep(20000); // the reader waits, and the timer interrupts it
            ASSERT_EQ(write(ends[1], sent.data() + at, 1000), 1000);
        }
    });
    std::string got(sent.size(), '\0');
    const ssize_t read = shaderc::ReadUpTo(ends[0], &got[0], got.size());
    writer.join();
    EXPECT_GT(Interruptions::count, 0) << "no signal came while reading";
    EXPECT_EQ(read, ssize_t(sent.size()));
    EXPECT_EQ(got, sent);
    close(ends[0]);
    close(ends[1]);
}

TEST(d3dx11WholeIo, WritesTheWholeThroughSignalsIntoAFullPipe) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string sent = Pattern(1 << 20); // far more than a pipe holds
    std::string got;
    std::thread reader([&] {
        BlockAlarm();
        char chunk[4096];
        ssize_t n;
        usleep(20000);
        while ((n = read(ends[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0)
                got.append(chunk, size_t(n));
        }
    });
    {
        Interruptions interruptions;
        EXPECT_TRUE(shaderc::WriteAll(ends[1], sent.data(), sent.size()));
        EXPECT_GT(Interruptions::count, 0) << "no signal came while writing";
    }
    close(ends[1]);
    reader.join();
    close(ends[0]);
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
}

TEST(d3dx11WholeIo, EndsOfInputAndErrors) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "short", 5), 5);
    close(ends[1]);
    char buffer[16];
    EXPECT_EQ(shaderc::ReadUpTo(ends[0], buffer, sizeof buffer), 5) << "fewer at the end";
    EXPECT_EQ(std::string(buffer, 5), "short");
    EXPECT_EQ(shaderc::ReadUpTo(ends[0], buffer, sizeof buffer), 0) << "nothing after the end";
    close(ends[0]);

    EXPECT_EQ(shaderc::ReadUpTo(-1, buffer, sizeof buffer), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(shaderc::WriteAll(-1, "x", 1));

    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    const sighandler_t old = signal(SIGPIPE, SIG_IGN);
    EXPECT_FALSE(shaderc::WriteAll(ends[1], "x", 1)) << "no reader";
    signal(SIGPIPE, old);
    close(ends[1]);
}

} // namespace
