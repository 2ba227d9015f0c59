/*
 * Checks running version strings against a required "3.8": only an exact major.minor match passes,
 * so "3.81" fails, while any text after the minor, such as "+" or a build note, is ignored.
 */
#include "binding/version_check.h"

#include <gtest/gtest.h>

TEST(VersionCheck, MajorMinorMustMatchExactly) {
  struct Case {
    const char* running;
    bool ok;
  } cases[] = {
      {"3.8.10 (default, Nov 14 2022) [GCC 12]", true},
      {"3.8.18", true},
      {"3.8", true},
      {"3.8+", true},
      {"3.80.1", false},
      {"3.81", false},
      {"3.9.18 (main)", false},
      {"3.7.16", false},
      {"2.7.18", false},
      {"3.", false},
      {"", false},
  };
  // The streamed running string names the failing case in the test output.
  for (const Case& c : cases) EXPECT_EQ(IsCompatibleVersion("3.8", c.running), c.ok) << c.running;
}
