// Runs every test registered through the stand-in gtest.h, in the order of
// registration, and exits with 1 if any check failed.
#include "gtest/gtest.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace testing {
namespace internal {
namespace {

struct Registered {
    std::string name;
    Factory make;
};

// NOTE: built on first use, since the tests register from static initialisers
// in other files.
std::vector<Registered>& Registry() {
    static std::vector<Registered> tests;
    return tests;
}

bool currentFailed = false;

} // namespace

bool RegisterTest(const char* suite, const char* name, Factory make) {
    Registry().push_back({std::string(suite) + "." + name, make});
    return true;
}

void Failure::operator=(const Message& message) const {
    currentFailed = true;
    const std::string extra = message.str();
    std::printf("%s:%d: Failure\n%s\n%s%s", file_, line_, summary_.c_str(), extra.c_str(),
                extra.empty() ? "" : "\n");
}

} // namespace internal
} // namespace testing

int main() {
    using namespace testing::internal;
    std::vector<std::string> failed;
    for (const Registered& test : Registry()) {
        std::printf("[ RUN      ] %s\n", test.name.c_str());
        currentFailed = false;
        std::unique_ptr<testing::Test> instance(test.make());
        instance->SetUp();
        if (!currentFailed)
            instance->TestBody();
        instance->TearDown();
        std::printf("[ %s ] %s\n", currentFailed ? " FAILED " : "      OK", test.name.c_str());
        if (currentFailed)
            failed.push_back(test.name);
    }
    std::printf("[==========] %u tests ran, %u failed.\n", unsigned(Registry().size()),
                unsigned(failed.size()));
    for (const std::string& name : failed)
        std::printf("[  FAILED  ] %s\n", name.c_str());
    std::fflush(stdout);
    return failed.empty() ? 0 : 1;
}
