#include <gtest/gtest.h>
TEST(ShellCases, Placeholder) { SUCCEED(); }
