// Counts the test binary's operator new calls, for the no-allocation checks.
#pragma once

namespace win32test {

long NewCalls();

} // namespace win32test
