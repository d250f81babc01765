/*
 * Both loops advance `done` by what each call moved and ask only for the rest, so pieces land back
 * to back.
 */
#include "platform/linux/d3dx11/shaderc/whole_io.h"

#include <cerrno>
#include <unistd.h>

namespace shaderc {

ssize_t ReadUpTo(int fd, void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, bytes + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        // An error after some bytes arrived still answers -1; the partial count is lost.
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t put = write(fd, bytes + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        // A write of 0 counts as failure, since retrying it could loop forever.
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

} // namespace shaderc
