// The main of the test programs: as GoogleTest's own, except that a run in which nothing
// failed but something was skipped ends with ctest's skip code, so that the skip shows in
// ctest's summary; the reasons are in the output.
#include <gtest/gtest.h>

#include "skip_main.h"

int vxtest::finish(int result) {
    const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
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
