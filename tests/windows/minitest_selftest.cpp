// The stand-in harness must report what fails: three of these six tests fail
// on purpose, and ctest expects exactly that count and a failing exit code.
#include <gtest/gtest.h>

#include <string>

namespace {

int stepsAfterFatalFailure = 0;

TEST(minitestSelf, PassingChecksPass) {
    EXPECT_EQ(1 + 1, 2);
    EXPECT_NE(1, 2);
    EXPECT_NEAR(1.0f, 1.05f, 0.1f);
    EXPECT_TRUE(2 > 1);
    ASSERT_EQ(std::string("same"), std::string("same"));
}

TEST(minitestSelf, FailedEqualityFails) {
    EXPECT_EQ(std::string("00000000"), std::string("80000000")) << "with a message";
}

TEST(minitestSelf, DistanceBeyondToleranceFails) {
    EXPECT_NEAR(1.0, 1.5, 0.1);
}

TEST(minitestSelf, FailedAssertionStopsTheTest) {
    ASSERT_EQ(1, 2);
    ++stepsAfterFatalFailure;
}

TEST(minitestSelf, NothingRanAfterTheFatalFailure) {
    EXPECT_EQ(stepsAfterFatalFailure, 0);
}

class minitestFixture : public ::testing::Test {
  protected:
    void SetUp() override { value = 7; }
    int value = 0;
};

TEST_F(minitestFixture, SetUpRunsFirst) {
    EXPECT_EQ(value, 7);
}

} // namespace
