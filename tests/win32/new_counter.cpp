// The replaced global operator new, in a file of its own so that the compiler
// never pairs its malloc with a delete it inlines elsewhere.
#include "tests/win32/new_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> newCalls{0};
}

namespace win32test {

long NewCalls() {
    return newCalls.load();
}

} // namespace win32test

void* operator new(std::size_t size) {
    ++newCalls;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
