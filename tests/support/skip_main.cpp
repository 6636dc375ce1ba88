// The main of the test programs: as GoogleTest's own, except that a run in which nothing
// failed but something was skipped ends with ctest's skip code, so that the skip shows in
// ctest's summary, and that each skipped test is named again on one line with its reason
// ("[  REASON  ] Suite.Test: why"), which `make test` collects from ctest's log and prints.
#include <gtest/gtest.h>

#include <string>

#include "skip_main.h"

namespace {

// The message of the first skip recorded in result, on one line; empty when there is none.
std::string skip_reason(const testing::TestResult &result) {
    for (int i = 0; i < result.total_part_count(); i++) {
        const testing::TestPartResult &part = result.GetTestPartResult(i);
        if (!part.skipped())
            continue;
        std::string reason = part.message();
        // A scoped trace is added to the message; the reason is what comes before it.
        const std::size_t trace = reason.find("\nGoogle Test trace:");
        if (trace != std::string::npos)
            reason.erase(trace);
        for (char &c : reason)
            if (c == '\n')
                c = ' ';
        while (!reason.empty() && reason.back() == ' ')
            reason.pop_back();
        return reason.empty() ? "skipped without a reason" : reason;
    }
    return "";
}

} // namespace

int vxtest::finish(int result) {
    const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); s++) {
        const testing::TestSuite &suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); t++) {
            const testing::TestInfo &test = *suite.GetTestInfo(t);
            if (!test.should_run() || !test.result()->Skipped())
                continue;
            // A skip in the suite's or the program's set-up is recorded there, not in the test.
            std::string reason = skip_reason(*test.result());
            if (reason.empty())
                reason = skip_reason(suite.ad_hoc_test_result());
            if (reason.empty())
                reason = skip_reason(unit.ad_hoc_test_result());
            if (reason.empty())
                reason = "skipped without a reason";
            std::printf("[  REASON  ] %s.%s: %s\n", suite.name(), test.name(), reason.c_str());
        }
    }
    if (result == 0 && unit.skipped_test_count() > 0) {
        std::printf("[  SKIPPED ] %d of %d tests; the reasons are given above\n",
                    unit.skipped_test_count(), unit.test_to_run_count());
        return k_skip_code;
    }
    return result;
}

#ifndef VX_NO_TEST_MAIN
int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    return vxtest::finish(RUN_ALL_TESTS());
}
#endif
