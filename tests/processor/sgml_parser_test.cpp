/*
 * Checks that a new SGMLparser turns its wide base path into a UTF-8 directory ending in sgml/,
 * and starts with no rules and an empty cache.
 */
#include "processor/sgml_parser.h"

#include <gtest/gtest.h>

TEST(SGMLparserTest, DirectoryIsTheBasePathWithSgmlAppendedInUtf8) {
  SGMLparser plain(stl::_string<wchar_t>(L"base/"));
  EXPECT_EQ(std::string(plain.directory.view()), "base/sgml/");
  SGMLparser accented(stl::_string<wchar_t>(L"/tmp/caf\u00e9/"));
  EXPECT_EQ(std::string(accented.directory.view()), "/tmp/caf\xc3\xa9/sgml/");
  EXPECT_EQ(accented.rules, nullptr);  // built by the first analysis only
  EXPECT_EQ(accented.cache.count(), 0);
}
