/*
 * Lets a test program carry on after a failed check, so one run can report several. RunNamed picks
 * a test from the map by its command-line name, the macros inside that test report through Fail,
 * and the shared counter then decides the exit status: 0 for passed, 1 for failed, 2 for a wrong
 * command line.
 */
#pragma once

// The checks of the programs that run under Wine: each failure is printed and counted, and the
// program's exit status says whether any failed.

#include <windows.h>

#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>
#include <sstream>
#include <string>
#include <type_traits>

namespace check {

// Being inline, this is one counter for the whole program, even when several source files include
// the header.
inline int failures = 0;

inline void Fail(const char* file, int line, const std::string& what) {
    std::printf("%s:%d: %s\n", file, line, what.c_str());
    ++failures;
}

// The first call measures and the second fills. Passing the length explicitly keeps a terminator
// out of the result; empty text gives size 0 and an empty string.
inline std::string Utf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

template <typename T>
std::string Show(const T& value) {
    // Scoped enums have no stream output, so enums are shown by number.
    if constexpr (std::is_enum_v<T>) {
        return std::to_string(static_cast<int>(value));
    } else if constexpr (std::is_same_v<T, std::wstring>) {
        return Utf8(value);
    } else {
        std::ostringstream out;
        out << value;
        return out.str();
    }
}

// Runs the one test that the command line names.
inline int RunNamed(int argc, wchar_t** argv, const std::map<std::wstring, std::function<void()>>& tests) {
    // The count is tested first, so argv[1] is not looked up when no name was given.
    if (argc != 2 || tests.count(argv[1]) == 0) {
        std::printf("usage: %ls <test>\n", argc > 0 ? argv[0] : L"test");
        return 2;
    }
    try {
        tests.at(argv[1])();
    } catch (const std::exception& error) {
        // An escaped exception counts as a failure; the printed position is this handler, not the
        // throw.
        Fail(__FILE__, __LINE__, std::string("uncaught: ") + error.what());
    }
    std::printf("%s\n", failures ? "FAILED" : "passed");
    return failures ? 1 : 0;
}

} // namespace check

// The do-while wrapper makes the macro a single statement, usable in an unbraced if with an else.
#define CHECK(condition)                                                                                      \
    do {                                                                                                       \
        if (!(condition)) check::Fail(__FILE__, __LINE__, "failed: " #condition);                             \
    } while (0)

// Each operand is evaluated once and bound to a reference, so calls with side effects are not
// repeated for the message. Both types must work with Show, even when the check passes.
#define CHECK_EQ(actual, expected)                                                                            \
    do {                                                                                                       \
        const auto& a_ = (actual);                                                                             \
        const auto& e_ = (expected);                                                                           \
        if (!(a_ == e_)) {                                                                                     \
            check::Fail(__FILE__, __LINE__,                                                                    \
                        std::string(#actual) + " is [" + check::Show(a_) + "], expected [" + check::Show(e_) + "]"); \
        }                                                                                                      \
    } while (0)
