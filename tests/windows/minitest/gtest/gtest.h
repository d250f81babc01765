// A stand-in for the few GoogleTest macros that the math and scene tests use, so
// that those very test files build where GoogleTest does not: mingw-w64 has no
// GoogleTest package, and its thread model cannot build GoogleTest's sources.
// Failures print as "file:line: Failure" and make the program exit with 1.
#pragma once

#include <cmath>
#include <sstream>
#include <string>

namespace testing {

// The runner in main makes a new instance for each registered test, so no member state carries
// over from one test to the next.
class Test {
  public:
    // Must stay virtual: main deletes each test through a pointer to this base, and fixture
    // members need their own destructors run.
    virtual ~Test() = default;
    // A failed check in here makes main skip TestBody, though TearDown still runs. Fixtures may
    // override it as protected, since main calls it through this base, where it is public.
    virtual void SetUp() {}
    virtual void TearDown() {}
    virtual void TestBody() = 0;
};

class Message {
  public:
    // Returning the message lets values chain. Because << binds tighter than =, the whole chain is
    // collected before Failure's assignment prints it.
    template <typename T> Message& operator<<(const T& value) {
        stream_ << value;
        return *this;
    }
    std::string str() const { return stream_.str(); }

  private:
    std::ostringstream stream_;
};

namespace internal {

using Factory = Test* (*)();
// Returns true only so that a namespace-scope constant can be initialised with the call, which
// puts the test in the registry before main walks it.
bool RegisterTest(const char* suite, const char* name, Factory make);

// The outcome of one check: on failure, what was compared and what was found.
struct Result {
    bool passed;
    std::string summary;
    explicit operator bool() const { return passed; }
};

// Reports a failed check, with the user's streamed message, when assigned one.
class Failure {
  public:
    Failure(const char* file, int line, const std::string& summary)
        : file_(file), line_(line), summary_(summary) {}
    // Returns void so that the ASSERT macros can put `return` in front of the assignment inside a
    // void function.
    void operator=(const Message& message) const;

  private:
    const char* file_;
    int line_;
    // A reference, not a copy: it points into the Result declared in the macro's `if`, which lives
    // until the end of the else branch.
    const std::string& summary_;
};

template <typename T> std::string Show(const T& value) {
    std::ostringstream text;
    // Nine significant digits tell any two different floats apart: 1.05f shows as 1.04999995,
    // where the default six would give 1.05.
    text.precision(9);
    text << value;
    return text.str();
}
// Chosen over the template for std::string; the quotes make empty strings and trailing spaces
// visible.
inline std::string Show(const std::string& value) {
    return "\"" + value + "\"";
}

// The caller has already compared the values, and `op` is only text for the report. Show is
// instantiated even for checks that pass, so both types must be streamable.
template <typename A, typename B>
Result Compare(bool passed, const char* op, const char* a, const char* b, const A& valueA,
               const B& valueB) {
    if (passed)
        return {true, {}};
    return {false, std::string("Expected: (") + a + ") " + op + " (" + b + ")\n  " + a + " is " +
                       Show(valueA) + "\n  " + b + " is " + Show(valueB)};
}

template <typename A, typename B>
Result Equal(const char* a, const char* b, const A& x, const B& y) {
    return Compare(x == y, "==", a, b, x, y);
}
template <typename A, typename B>
Result NotEqual(const char* a, const char* b, const A& x, const B& y) {
    return Compare(x != y, "!=", a, b, x, y);
}
inline Result Near(const char* a, const char* b, const char* tolerance, double x, double y,
                   double limit) {
    const double difference = std::fabs(x - y);
    // The limit is inclusive, and a NaN difference compares false and so fails. For 1.0, 1.5 and
    // 0.1 the difference 0.5 exceeds the limit.
    if (difference <= limit)
        return {true, {}};
    return {false, std::string("The difference between ") + a + " and " + b + " is " +
                       Show(difference) + ", which exceeds " + tolerance + "\n  " + a + " is " +
                       Show(x) + "\n  " + b + " is " + Show(y)};
}
inline Result True(const char* text, bool value) {
    if (value)
        return {true, {}};
    return {false, std::string("Value of: ") + text + "\n  Actual: false\n  Expected: true"};
}

} // namespace internal
} // namespace testing

// The switch keeps a caller's `if (c) EXPECT_EQ(a, b); else ...` unambiguous.
#define MINITEST_CHECK_(result, onFailure)                                                         \
    switch (0)                                                                                     \
    case 0:                                                                                        \
    default:                                                                                       \
        if (const ::testing::internal::Result minitestResult = (result)) {                         \
        } else                                                                                     \
            onFailure ::testing::internal::Failure(__FILE__, __LINE__, minitestResult.summary) =   \
                ::testing::Message()

// The empty last argument leaves the failure report as a plain statement, so the test carries on
// after it. Each operand is evaluated once; its other use is as source text.
#define EXPECT_EQ(a, b) MINITEST_CHECK_(::testing::internal::Equal(#a, #b, a, b), )
#define EXPECT_NE(a, b) MINITEST_CHECK_(::testing::internal::NotEqual(#a, #b, a, b), )
#define EXPECT_NEAR(a, b, tolerance)                                                               \
    MINITEST_CHECK_(::testing::internal::Near(#a, #b, #tolerance, a, b, tolerance), )
#define EXPECT_TRUE(condition) MINITEST_CHECK_(::testing::internal::True(#condition, condition), )
// The `return` leaves just the enclosing function, which must return void. From a test body,
// control goes back to main, which still calls TearDown.
#define ASSERT_EQ(a, b) MINITEST_CHECK_(::testing::internal::Equal(#a, #b, a, b), return )
#define ASSERT_TRUE(condition)                                                                     \
    MINITEST_CHECK_(::testing::internal::True(#condition, condition), return )

// Ends with an open function header, so the braces after TEST become the body of TestBody. The
// lambda captures nothing and therefore converts to a Factory pointer. The pasted class name means
// a repeated suite and name pair in one scope does not compile.
#define MINITEST_DEFINE_(suite, name, base)                                                        \
    class suite##_##name##_Test : public base {                                                    \
      public:                                                                                      \
        void TestBody() override;                                                                  \
    };                                                                                             \
    [[maybe_unused]] const bool suite##_##name##_registered = ::testing::internal::RegisterTest(   \
        #suite, #name, []() -> ::testing::Test* { return new suite##_##name##_Test; });            \
    void suite##_##name##_Test::TestBody()

#define TEST(suite, name) MINITEST_DEFINE_(suite, name, ::testing::Test)
// The fixture serves as both suite name and base class, which lets the body use its protected
// members. It must be a single identifier, because it is pasted into the class name.
#define TEST_F(fixture, name) MINITEST_DEFINE_(fixture, name, fixture)
