// Unit tests of arrays, lists and maps of texts.
#include "platform/collections.h"

#include <gtest/gtest.h>

#include <vector>

namespace plat {
namespace {

// array_dim throws away the old texts and leaves n empty ones. array_size gives the last index, so
// 2 elements give 1. A count of zero or below leaves no elements, and the size is -1.
TEST(Arrays, DimGivesEmptyTexts) {
  TextArray array = {u"old", u"texts", u"here"};
  array_dim(2, array);
  EXPECT_EQ(array, (TextArray{u"", u""}));
  EXPECT_EQ(array_size(array), 1);
  array_dim(0, array);
  EXPECT_EQ(array_size(array), -1);
  array_dim(-4, array);
  EXPECT_EQ(array_size(array), -1);
}

struct RedimCase {
  long count;
  TextArray expected;
};

// array_redim keeps the leading elements up to the count and pads with empty texts, so 5 turns {a,
// b, c} into a, b, c, "", "". A count of 0 or -1 empties the array.
TEST(Arrays, RedimKeepsWhatRemains) {
  const std::vector<RedimCase> cases = {
      {3, {u"a", u"b", u"c"}}, {5, {u"a", u"b", u"c", u"", u""}}, {1, {u"a"}}, {0, {}}, {-1, {}},
  };
  for (const auto& c : cases) {
    TextArray array = {u"a", u"b", u"c"};
    array_redim(c.count, array);
    EXPECT_EQ(array, c.expected) << c.count;
    EXPECT_EQ(array_size(array), static_cast<long>(c.expected.size()) - 1) << c.count;
  }
}

// Walks from the front with list_reset and list_next, and copies each text in order. Afterwards
// the last element stays current, as the next test shows.
std::vector<Text> walk(TextList& list) {
  std::vector<Text> seen;
  list_reset(list);
  while (const Text* t = list_next(list)) seen.push_back(*t);
  return seen;
}

// Each add goes in after the current element and becomes current itself, which is why three adds
// in a row come out as a, b, c.
TEST(Lists, AddInsertsAfterCurrent) {
  TextList list;
  list_new(list);
  EXPECT_EQ(list_size(list), 0);
  EXPECT_EQ(list_next(list), nullptr);

  list_add(list) = u"a";
  list_add(list) = u"b";
  list_add(list) = u"c";
  EXPECT_EQ(walk(list), (std::vector<Text>{u"a", u"b", u"c"}));

  // With none current the new element goes in front.
  list_reset(list);
  list_add(list) = u"front";
  EXPECT_EQ(walk(list), (std::vector<Text>{u"front", u"a", u"b", u"c"}));

  // After "a" is current, the new element follows it.
  list_reset(list);
  // The first next makes "front" current and the second makes "a" current.
  list_next(list);
  list_next(list);
  list_add(list) = u"after a";
  EXPECT_EQ(walk(list), (std::vector<Text>{u"front", u"a", u"after a", u"b", u"c"}));
  EXPECT_EQ(list_size(list), 5);
}

// Once past the end, list_next keeps giving null, but the current element does not change.
TEST(Lists, NextAtEndKeepsLastCurrent) {
  TextList list;
  list_new(list);
  list_add(list) = u"x";
  list_add(list) = u"y";
  list_reset(list);
  ASSERT_NE(list_next(list), nullptr);
  ASSERT_NE(list_next(list), nullptr);
  EXPECT_EQ(list_next(list), nullptr);
  EXPECT_EQ(list_next(list), nullptr);
  // The last element is still current, so an add appends.
  list_add(list) = u"z";
  EXPECT_EQ(walk(list), (std::vector<Text>{u"x", u"y", u"z"}));
}

// Here list_new follows an add, and it drops the "x" that was already in the list.
TEST(Lists, NewForgetsEverything) {
  TextList list;
  list_add(list) = u"x";
  list_new(list);
  EXPECT_EQ(list_size(list), 0);
  EXPECT_EQ(list_next(list), nullptr);
  list_add(list) = u"y";
  EXPECT_EQ(walk(list), (std::vector<Text>{u"y"}));
}

// Keys are matched exactly, so case and a trailing blank make different keys. The size of 3 counts
// "name", "Name" and "missing". map_access added "missing" with an empty value; map_read never
// adds a key.
TEST(Maps, AccessAddsReadDoesNot) {
  TextMap map;
  map_new(map, 512);
  EXPECT_GE(map.bucket_count(), 512u);

  EXPECT_EQ(map_read(map, u"name"), u"");
  EXPECT_EQ(map.size(), 0u);

  map_access(map, u"name") = u"Demo";
  map_access(map, u"Name") = u"other case";
  EXPECT_EQ(map_read(map, u"name"), u"Demo");
  EXPECT_EQ(map_read(map, u"Name"), u"other case");
  EXPECT_EQ(map_read(map, u"name "), u"");

  EXPECT_EQ(map_access(map, u"missing"), u"");
  EXPECT_EQ(map.size(), 3u);

  map_access(map, u"name") += u"!";
  EXPECT_EQ(map_read(map, u"name"), u"Demo!");

  map_new(map, 512);
  EXPECT_EQ(map.size(), 0u);
}

// 5000 keys are many more than the 512 buckets asked for. The hash also depends on the order of
// the characters.
TEST(Maps, ManyKeys) {
  TextMap map;
  map_new(map, 512);
  for (int i = 0; i < 5000; ++i) map_access(map, int64_to_text(i)) = int64_to_text(i * 2);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(map_read(map, int64_to_text(i)), int64_to_text(i * 2));
  EXPECT_NE(TextHash()(u"ab"), TextHash()(u"ba"));
}

}  // namespace
}  // namespace plat
