/*
 * Checks that the name rule matches "Abc1" at the start of "Abc1 x", stops at the space, and adds
 * one child node holding it.
 */
#include <gtest/gtest.h>

#include "parse/rule_kinds.h"
#include "parse/tree_queries.h"
#include "tests/support/tree_dump.h"

TEST(SmokeTest, NameMatches) {
  RegexRule name("[55] name", "[-\\.a-zA-Z][-\\.a-zA-Z0-9]*", parse::lowerCaseTable, true, false);
  ParseSession s;
  s.text = "Abc1 x";
  ParseNode root(std::make_unique<_Storage>());
  EXPECT_EQ(name.parse(s, &root, parse::TopLevelFlags, nullptr), parse::Match);
  EXPECT_EQ(testsupport::dumpChildren(&root), "[55] name\"Abc1\"");
}
