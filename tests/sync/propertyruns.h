// What the sync's model-based property tests share: where their folders go
// and how many of RapidCheck's cases they run (each sync is datatool::syncRun).
#pragma once

#include <gtest/gtest.h>
#include <rapidcheck.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "support/replay.h"

namespace propertyruns {

// While it lives, the test folders made are made in RAM where the system has
// a RAM disk: a sync makes each write durable (fsync), which on a busy disk is
// most of a case's time, and the models are about what the files say.
class FoldersInRam {
public:
    FoldersInRam() {
        if (const char* was = std::getenv("TMPDIR")) was_ = was;
        if (std::filesystem::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
    }
    ~FoldersInRam() {
        if (was_)
            ::setenv("TMPDIR", was_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    FoldersInRam(const FoldersInRam&) = delete;
    FoldersInRam& operator=(const FoldersInRam&) = delete;

private:
    std::optional<std::string> was_;
};

// Each case runs dayvane-data several times, which the sanitizers slow down
// about five times.
#if defined(__SANITIZE_ADDRESS__)  // GCC's; clang's below
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// The property run as the current test with the given share of RapidCheck's
// cases (in a hundred; the sanitizers' share in their build). RC_PARAMS
// max_success scales them, and RC_PARAMS reproduce works as for
// RC_GTEST_PROP.
template <typename Testable>
void checkShareOfCases(int inAHundred, int inAHundredSanitized, Testable&& testable) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    rc::detail::TestMetadata metadata;
    metadata.id = std::string(info->test_suite_name()) + "/" + info->name();
    metadata.description = info->name();
    rc::detail::TestParams params = rc::detail::configuration().testParams;
    const int share = Sanitized ? inAHundredSanitized : inAHundred;
    params.maxSuccess = std::max(1, params.maxSuccess * share / 100);
    const rc::detail::TestResult result =
        rc::detail::checkTestable(std::forward<Testable>(testable), metadata, params);
    if (!result.template is<rc::detail::SuccessResult>()) {
        std::ostringstream message;
        rc::detail::printResultMessage(result, message);
        FAIL() << message.str();
    }
}

}  // namespace propertyruns
