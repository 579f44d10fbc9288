/*
 * Tests stl::_vector holding Counted objects, each built with a pointer to one shared death
 * counter, so a test can read how many elements the vector has deleted after destruction, resize,
 * clear, takeAt, insertAt and moves. The helper names() renders the contents in order, so both the
 * order and any empty slots show in one string.
 */
#include "stl/vector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "tests/stl/counted.h"

namespace {

using stltest::Counted;

// Joins each element's name in order and writes "-" for a null slot, such as the ones resize
// leaves when it grows; "ab--" means two elements followed by two empty slots.
std::string names(const stl::_vector<Counted>& v) {
  std::string out;
  for (Counted* c : v) out += c ? c->name.c_str() : "-";
  return out;
}

// Pushes one Counted per character of the NUL-terminated letters, each named by that single
// character and all counting into the same deaths.
void fill(stl::_vector<Counted>& v, const char* letters, int* deaths) {
  for (const char* p = letters; *p; ++p) v.push(std::make_unique<Counted>(std::string(1, *p).c_str(), deaths));
}

TEST(VectorTest, DestroyingDeletesEveryElementOnce) {
  int deaths = 0;
  {
    stl::_vector<Counted> v;
    fill(v, "abcde", &deaths);
    EXPECT_EQ(v.count(), 5);
    EXPECT_EQ(names(v), "abcde");
  }
  // All five were deleted once when v left scope, so deaths equals the count pushed.
  EXPECT_EQ(deaths, 5);
}

TEST(VectorTest, ShrinkingAndClearingDeleteWhatIsCutOff) {
  int deaths = 0;
  stl::_vector<Counted> v;
  fill(v, "abcde", &deaths);
  v.resize(2);
  EXPECT_EQ(deaths, 3);
  EXPECT_EQ(names(v), "ab");
  // Growing adds empty slots, which are skipped when deleting.
  v.resize(4);
  EXPECT_EQ(names(v), "ab--");
  EXPECT_EQ(deaths, 3);
  v.clear();
  EXPECT_EQ(deaths, 5);
  EXPECT_EQ(v.count(), 0);
  fill(v, "xy", &deaths);
  // After the clear above deaths was 5; the two newly filled elements x and y are deleted here,
  // giving 7.
  v.resize(0);
  EXPECT_EQ(deaths, 7);
}

TEST(VectorTest, TakenElementsLeaveTheVectorsOwnership) {
  int deaths = 0;
  std::unique_ptr<Counted> taken;
  {
    stl::_vector<Counted> v;
    fill(v, "abc", &deaths);
    // Index 1 holds "b"; the caller now owns it and the vector closes the gap.
    taken = v.takeAt(1);
    EXPECT_EQ(names(v), "ac");
    v.insertAt(0, std::make_unique<Counted>("z", &deaths));
    // Index 3 in the three-element vector "zac" is one past the end, so "y" is appended.
    v.insertAt(3, std::make_unique<Counted>("y", &deaths));
    EXPECT_EQ(names(v), "zacy");
  }
  // Only z, a, c and y were deleted; "b" survives because taken still owns it.
  EXPECT_EQ(deaths, 4);
  EXPECT_EQ(std::string(taken->name.c_str()), "b");
  taken.reset();
  EXPECT_EQ(deaths, 5);
}

TEST(VectorTest, MovesTransferOwnership) {
  int deaths = 0;
  stl::_vector<Counted> a;
  fill(a, "ab", &deaths);
  stl::_vector<Counted> b(std::move(a));
  // The moved-from vector is left holding nothing.
  EXPECT_EQ(a.count(), 0);
  EXPECT_EQ(names(b), "ab");
  stl::_vector<Counted> c;
  fill(c, "xyz", &deaths);
  // Move-assigning into c first deletes its own x, y and z, which accounts for the 3.
  c = std::move(b);
  EXPECT_EQ(deaths, 3);
  EXPECT_EQ(names(c), "ab");
  c.clear();
  EXPECT_EQ(deaths, 5);
}

}  // namespace
