// No C++ exception crosses an entry point of the layer: a COM-style call
// answers E_OUTOFMEMORY when memory runs out, as the platform's do, and E_FAIL
// for any other exception a library might throw.
#pragma once

#include "platform/linux/include/base.h"

#include <new>

namespace layer {

template <class Call> HRESULT NoThrow(Call&& call) noexcept {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

} // namespace layer
