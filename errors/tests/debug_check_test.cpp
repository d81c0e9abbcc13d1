/*
 * Pins the check macro in both builds: live, it evaluates its condition once and aborts on
 * failure; compiled out, it skips the condition.
 */
#include <gtest/gtest.h>

#include "vk/errors/debug_check.hpp"

namespace {

#if VK_DEBUG_CHECKS_LIVE
TEST(DebugCheck, FailedCheckNamesTheConditionAndAborts) {
  int calls = 0;
  VK_DEBUG_CHECK(++calls == 1);
  EXPECT_EQ(calls, 1);
  // The plus is escaped because the expected output is a regular expression.
  EXPECT_DEATH(VK_DEBUG_CHECK(calls + 1 == 3), "debug check failed: calls \\+ 1 == 3");
}
#else
TEST(DebugCheck, CompiledOutConditionIsNeverEvaluated) {
  int calls = 0;
  VK_DEBUG_CHECK(++calls == 5);
  EXPECT_EQ(calls, 0);
}
#endif

}  // namespace
