// The end of a test program's run, with ctest's skip code when tests were skipped.
#pragma once

namespace vxtest {

constexpr int k_skip_code = 77;
int finish(int result);

} // namespace vxtest
