#include "grammar/sgml_rules.h"

#include <gtest/gtest.h>

#include <string>

TEST(SgmlRulesTest, EveryPatternCompilesSilently) {
  testing::internal::CaptureStdout();
  { SGMLrules rules; }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
