/*
 * Tests stl::_set on elements that count their destructions. The tests cover the order each
 * element type keeps, case-insensitive comparison of names, refusal of duplicates, binary and
 * linear search, and deep copying. Helper add hands insert an owning unique_ptr. On a refused
 * insert, the pointer still owns the element, so the element dies when the helper returns.
 * Comparing death counts shows that each element is destroyed exactly once, whether by its set or
 * by its caller.
 */
#include "stl/set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/stl/counted.h"

namespace {

using stltest::Ascending;
using stltest::Counted;

// Joins the names in the set's iteration order, so each expected string spells out the stored
// order directly.
template <typename T>
std::string names(const stl::_set<T>& s) {
  std::string out;
  for (T* x : s) out += std::string(out.empty() ? "" : ",") + x->name.c_str();
  return out;
}

// The result is insert's answer; if the element is refused, x still owns it and destroys it here,
// which bumps the caller's death counter.
template <typename T>
bool add(stl::_set<T>& s, const char* name, int* deaths = nullptr) {
  auto x = std::make_unique<T>(name, deaths);
  return s.insert(x);
}

TEST(SetTest, OrderIsFixedPerElementType) {
  stl::_set<Counted> down;
  stl::_set<Ascending> up;
  for (const char* n : {"b", "a", "c"}) {
    EXPECT_TRUE(add(down, n));
    EXPECT_TRUE(add(up, n));
  }
  // Counted has no SetOrder specialisation in this header and its set comes out descending, while
  // Ascending's specialisation gives the reverse.
  EXPECT_EQ(names(down), "c,b,a");
  EXPECT_EQ(names(up), "a,b,c");
  // Names compare ignoring case, as written.
  for (const char* n : {"B2", "a2", "C0"}) {
    EXPECT_TRUE(add(down, n));
    EXPECT_TRUE(add(up, n));
  }
  // Case is ignored, so "B2" sorts as "b2": after "b", which is its prefix, and before "c".
  EXPECT_EQ(names(up), "a,a2,b,B2,c,C0");
  EXPECT_EQ(names(down), "C0,c,B2,b,a2,a");
}

// A name that equals an existing one ignoring case is refused. Ownership stays with the caller.
TEST(SetTest, RefusesNameDifferingOnlyInCaseAndCallerKeepsIt) {
  int deaths = 0;
  {
    stl::_set<Counted> s;
    EXPECT_TRUE(add(s, "Name", &deaths));
    EXPECT_TRUE(add(s, "other", &deaths));
    auto dup = std::make_unique<Counted>("NAME", &deaths);
    // Insert takes the pointer by reference and leaves it untouched when it refuses, which the
    // next lines check.
    EXPECT_FALSE(s.insert(dup));
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(std::string(dup->name.c_str()), "NAME");
    // Nothing has died yet: the two stored elements belong to the set, and the refused one still
    // belongs to dup.
    EXPECT_EQ(deaths, 0);
    dup.reset();
    EXPECT_EQ(deaths, 1);
    EXPECT_FALSE(add(s, "name", &deaths));
    EXPECT_FALSE(add(s, "OTHER", &deaths));
    // Descending order puts "other" before "Name", because "o" follows "n" once case is ignored.
    EXPECT_EQ(names(s), "other,Name");
    // Three deaths: one from dup.reset, and one for each refused add, since each helper's
    // unique_ptr destroyed its element.
    EXPECT_EQ(deaths, 3);
  }
  // The two stored elements die with the set, bringing the total from 3 to 5.
  EXPECT_EQ(deaths, 5);
}

// Every size up to 40, names inserted in a shuffled order: every present
// name is found (in any case) at its place, every absent one is not.
template <typename T>
void checkSearch() {
  std::mt19937 rng(7);
  for (int n = 0; n <= 40; ++n) {
    SCOPED_TRACE(n);
    std::vector<std::string> all;
    // Names use even numbers only, so odd names such as n101 fall between present ones and must
    // not be found.
    for (int i = 0; i < n; ++i) all.push_back("n" + std::to_string(100 + 2 * i));
    std::shuffle(all.begin(), all.end(), rng);
    stl::_set<T> s;
    for (const std::string& x : all) ASSERT_TRUE(add(s, x.c_str()));
    ASSERT_EQ(s.count(), n);
    for (int i = 1; i < n; ++i)
      ASSERT_TRUE(stl::goesAfter(*s[i], *s[i - 1])) << names(s);
    for (int i = 0; i < n; ++i) {
      std::string upper = s[i]->name.c_str();
      // Upper-casing the first letter checks that both searches ignore case; find returns the
      // index and findName returns the stored pointer.
      upper[0] = 'N';
      T probe(upper.c_str(), nullptr);
      EXPECT_EQ(s.find(probe), i);
      EXPECT_EQ(s.findName(upper.c_str()), s[i]);
    }
    // The absent names include some before every name, one between two names, and one after all of
    // them. They also include a prefix, a longer name between n100 and n102, and the empty name.
    for (const char* absent : {"a", "n099", "n101", "n1000", "n1", "z", ""}) {
      EXPECT_EQ(s.find(T(absent, nullptr)), -1) << absent;
      // The bare binary search over the set's raw items must agree with the set's own find.
      EXPECT_EQ(stl::_binary_search<T>().find(T(absent, nullptr), s.items(), s.count()), -1);
    }
  }
}

TEST(SetTest, BinarySearchFindsEveryElementInBothOrders) {
  checkSearch<Counted>();
  checkSearch<Ascending>();
}

// A linear search scans the items in order and returns the first element that compares equal.
TEST(SetTest, LinearSearchFindsTheFirstEqualElement) {
  int deaths = 0;
  stl::_vector<Counted> v;
  for (const char* n : {"b", "A", "a", "c"}) v.push(std::make_unique<Counted>(n, &deaths));
  stl::_search<Counted> search;
  // For Counted, "a" equals "A" at index 1 before the exact "a" at index 2, so the comparison
  // ignores case.
  EXPECT_EQ(search.find(Counted("a", nullptr), v.items(), v.count()), 1);
  EXPECT_EQ(search.find(Counted("C", nullptr), v.items(), v.count()), 3);
  EXPECT_EQ(search.find(Counted("d", nullptr), v.items(), v.count()), -1);
  // A count of zero searches nothing and gives -1, even though the items exist.
  EXPECT_EQ(search.find(Counted("a", nullptr), v.items(), 0), -1);

  // Vectors of strings compare with case.
  stl::_vector<stl::String> strings;
  for (const char* n : {"Alpha", "alpha", "beta"}) strings.push(std::make_unique<stl::String>(n));
  stl::_search<stl::String> plain;
  // Strings compare with case, so "alpha" is found at 1 rather than at "Alpha" in slot 0, and
  // "BETA" is not found at all.
  EXPECT_EQ(plain.find(stl::String("alpha"), strings.items(), strings.count()), 1);
  EXPECT_EQ(plain.find(stl::String("BETA"), strings.items(), strings.count()), -1);
}

TEST(SetTest, CopyIsDeepAndSortedAgain) {
  int deaths = 0;
  {
    stl::_set<Ascending> original;
    for (const char* n : {"m", "c", "x"}) add(original, n, &deaths);
    // A name changed in place breaks the order; the copy restores it.
    original[0]->name = "q";
    stl::_set<Ascending> copy(original);
    EXPECT_EQ(names(original), "q,m,x");
    EXPECT_EQ(names(copy), "m,q,x");
    // No pointer is shared between the two sets, so changing a name in the copy leaves the
    // original alone.
    for (Ascending* a : copy)
      for (Ascending* b : original) EXPECT_NE(a, b);
    copy[0]->name = "changed";
    EXPECT_EQ(names(original), "q,m,x");

    stl::_set<Ascending> assigned;
    add(assigned, "old", &deaths);
    assigned = copy;
    // Assignment destroyed the single element assigned held before; the copied elements are new.
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(names(assigned), "changed,q,x");
    // Self-assignment must keep the elements, not free them before copying.
    assigned = assigned;
    EXPECT_EQ(names(assigned), "changed,q,x");
  }
  // Three sets of three elements, and the one replaced by the assignment.
  EXPECT_EQ(deaths, 10);
}

}  // namespace
