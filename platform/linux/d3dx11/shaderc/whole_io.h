// Whole reads and writes on a file or socket, carried on through EINTR and
// short transfers: both halves of the compiler and the shader cache use them.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace shaderc {

// Reads until `size` bytes are in or the end of the input. Returns the bytes
// read (fewer than `size` only at the end), or -1 with errno on an error.
ssize_t ReadUpTo(int fd, void* data, size_t size);

// Writes all `size` bytes; false on an error. A socket whose peer is gone
// gives EPIPE rather than SIGPIPE only where the process ignores SIGPIPE.
bool WriteAll(int fd, const void* data, size_t size);

} // namespace shaderc
