/*
 * Checks a string-keyed dictionary that remembers insertion order and can be read both by key and
 * by position. The tests mix removal, overwriting and clearing, because each of these must keep
 * the order and the key lookup in step.
 */
#include "platform/core/Dictionary.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using platform::Dictionary;
using Keys = std::vector<std::string>;

Dictionary<int> ABCD() {
  Dictionary<int> d;
  d.Set("a", 1);
  d.Set("b", 2);
  d.Set("c", 3);
  d.Set("d", 4);
  return d;
}

TEST(CoreDictionary, RemovalKeepsTheOrderOfTheRest) {
  Dictionary<int> d = ABCD();
  EXPECT_TRUE(d.Remove("b"));
  EXPECT_EQ(d.Keys(), (Keys{"a", "c", "d"}));
  // Every later key still finds its own value after the shift.
  EXPECT_EQ(d.Value("c"), 3);
  EXPECT_EQ(d.Value("d"), 4);
  EXPECT_FALSE(d.HasKey("b"));
  EXPECT_FALSE(d.Remove("b"));

  EXPECT_TRUE(d.Remove("a"));
  d.Set("b", 20);
  EXPECT_EQ(d.Keys(), (Keys{"c", "d", "b"}));
  EXPECT_EQ(d.Value("b"), 20);
  // Positions count from 0: after both removals "c" is 0, "d" is 1 and the re-added "b" goes to
  // the end at 2.
  EXPECT_EQ(d.Key(2), "b");
  EXPECT_EQ(d.Count(), 3u);
}

TEST(CoreDictionary, SettingAnExistingKeyKeepsItsPlace) {
  Dictionary<int> d = ABCD();
  d.Set("b", 22);
  EXPECT_EQ(d.Keys(), (Keys{"a", "b", "c", "d"}));
  EXPECT_EQ(d.Value("b"), 22);
  // Value hands out a reference, so assigning through it changes the stored entry.
  d.Value("c") = 33;
  EXPECT_EQ(d.Value("c"), 33);
}

TEST(CoreDictionary, KeysAreCaseSensitiveAndMissingOnesThrow) {
  Dictionary<std::string> d;
  d.Set("Key", "upper");
  d.Set("key", "lower");
  EXPECT_EQ(d.Count(), 2u);
  EXPECT_EQ(d.Value("Key"), "upper");
  EXPECT_THROW(d.Value("KEY"), std::out_of_range);
  // Two entries occupy positions 0 and 1, so 2 is the first one out of range.
  EXPECT_THROW(d.Key(2), std::out_of_range);
  d.Clear();
  EXPECT_EQ(d.Count(), 0u);
  EXPECT_FALSE(d.HasKey("Key"));
  d.Set("x", "again");
  EXPECT_EQ(d.Key(0), "x");
}

}  // namespace
