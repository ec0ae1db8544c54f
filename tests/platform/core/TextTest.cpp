/*
 * Checks the conversions between numbers and text and the string helpers that work in characters.
 * Most tests walk a table of inputs and expected results and print the input with a failure, so
 * the failing row can be found. Some tests chain two helpers, passing what Str or Format wrote to
 * CDbl, so a change to the writing side must stay readable to the reading side. The checks are
 * EXPECTs, so one wrong row does not hide the rows after it.
 */
#include "platform/core/Text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace platform;
constexpr double kInf = std::numeric_limits<double>::infinity();
// Used only as an input: NaN compares unequal to itself, so it could not serve as an expected
// value with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(CoreToInt32, TruncatesTowardZeroAndSaturates) {
  struct Case {
    double value;
    int32_t expected;
  };
  // The rows sit close to both limits: 2147483646.9 is still cut to 2147483646, while 2147483647.5
  // and everything above stay at the maximum. The minimum is written as -2147483647 - 1 because
  // 2147483648, before the minus applies, is outside int32_t.
  const std::vector<Case> cases{
      {2.9, 2},
      {-2.9, -2},
      {0.9999, 0},
      {-0.5, 0},
      {kNaN, 0},
      {2147483646.9, 2147483646},
      {2147483647.0, 2147483647},
      {2147483647.5, 2147483647},
      {1e10, 2147483647},
      {kInf, 2147483647},
      {-2147483648.0, -2147483647 - 1},
      {-2147483648.9, -2147483647 - 1},
      {-2147483647.9, -2147483647},
      {-1e10, -2147483647 - 1},
      {-kInf, -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ToInt32(c.value), c.expected) << c.value;
}

TEST(CoreStr, GivesShortestTextWithoutPointForWholeNumbers) {
  struct Case {
    double value;
    const char* expected;
  };
  // Shortest means the fewest digits that still identify the double: 0.1 needs one, 4.0 / 3.0
  // needs all seventeen. A twelve-digit whole number is written out, 1e20 takes an exponent.
  const std::vector<Case> cases{
      {3.0, "3"},         {-2.0, "-2"},   {0.5, "0.5"},     {-0.5, "-0.5"},
      {0.1, "0.1"},       {0.0, "0"},     {1e20, "1e+20"},  {123456789012.0, "123456789012"},
      {1.5e-7, "1.5e-07"}, {4.0 / 3.0, "1.3333333333333333"},
  };
  for (const auto& c : cases) EXPECT_EQ(Str(c.value), c.expected) << c.value;
  // This is one beyond -2^53 and has no double of its own; on the way through a double it would
  // come out as -9007199254740992. The integer overload therefore has to format the integer
  // itself.
  EXPECT_EQ(Str(int64_t{-9007199254740993}), "-9007199254740993");
  EXPECT_EQ(Str(int32_t{-3}), "-3");
}

TEST(CoreStr, ReadsBackThroughCDblToTheSameDouble) {
  const std::vector<double> values{0.1 + 0.2,
                                   1.0 / 3.0,
                                   -2.0 / 3.0,
                                   3.141592653589793,
                                   1e300,
                                   -1e-300,
                                   std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::min(),
                                   std::numeric_limits<double>::denorm_min(),
                                   9007199254740993.0,
                                   1542.0,
                                   -0.0};
  for (double v : values) {
    const double back = CDbl(Str(v));
    // Compared bit by bit because -0.0 == 0.0 holds, so a plain comparison would miss a lost sign.
    EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(v)) << Str(v);
  }
}

TEST(CoreCDbl, ReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    double expected;
  };
  // The longest valid start of the text counts and the rest is ignored, so an exponent without
  // digits is dropped: "1e+" gives 1. Blanks are skipped before the number but not after its sign.
  // "0.0001e-320" is 1e-324, less than half the smallest double, and so becomes 0.
  const std::vector<Case> cases{
      {"12", 12},        {"  12abc", 12},   {"\t 42", 42},     {"-3.5", -3.5},    {"+7", 7},
      {".5", 0.5},       {"5.", 5},         {"1e3", 1000},     {"2E-2", 0.02},    {"1e", 1},
      {"1e+", 1},        {"1ex", 1},        {"1,5", 1},        {"1542", 1542},    {"007", 7},
      {"&H33", 51},      {"&HFF", 255},     {"&hff", 255},     {"&h0A", 10},      {"&HFFFFFFFF", 4294967295.0},
      {"&H1G", 1},       {"&h", 0},         {"&HZZ", 0},       {"&", 0},          {"abc", 0},
      {"", 0},           {"-", 0},          {".", 0},          {"+.e3", 0},       {"- 5", 0},
      {"1e999", kInf},   {"-1e999", -kInf}, {"1e-999", 0},     {"0.0001e-320", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CDbl(c.text), c.expected) << '"' << c.text << '"';
  // The sign is asked for separately, since a comparison with 0 passes for either zero.
  EXPECT_TRUE(std::signbit(CDbl("-0")));
}

TEST(CoreFormat, PatternTable) {
  struct Case {
    double value;
    const char* pattern;
    const char* expected;
  };
  // Rounding has to follow the decimal reading of the value: 0.15 is stored slightly below 0.15,
  // so rounding the stored value would give 0.1 instead of 0.2. The sign is decided after
  // rounding, which is why -0.04 gives "0.0" and not "-0.0".
  const std::vector<Case> cases{
      // "0": rounded half away from zero, no separators.
      {1542, "0", "1542"},
      {1541.5, "0", "1542"},
      {2.5, "0", "3"},
      {-2.5, "0", "-3"},
      {0.4, "0", "0"},
      {-0.4, "0", "0"},
      {-0.0, "0", "0"},
      {1234567.0, "0", "1234567"},
      {1e20, "0", "100000000000000000000"},
      // "00": at least two digits.
      {5, "00", "05"},
      {0, "00", "00"},
      {12, "00", "12"},
      {123, "00", "123"},
      {59.6, "00", "60"},
      // "0.0": one decimal.
      {1.5, "0.0", "1.5"},
      {1572864 / 1024.0 / 1024.0, "0.0", "1.5"},
      {100 / 1024.0 / 1024.0, "0.0", "0.0"},
      {0.15, "0.0", "0.2"},
      {0.05, "0.0", "0.1"},
      {9.96, "0.0", "10.0"},
      {-0.04, "0.0", "0.0"},
      {-1.25, "0.0", "-1.3"},
      {700.0, "0.0", "700.0"},
      // "-#": sign only when negative; zero is "0", never empty.
      {-3, "-#", "-3"},
      {3, "-#", "3"},
      {0, "-#", "0"},
      {-0.0, "-#", "0"},
      {1234.5, "-#", "1235"},
      {2147483647, "-#", "2147483647"},
      {-2147483648.0, "-#", "-2147483648"},
      {0.3, "-#", "0"},
      // Other runs of 0/#, optional fraction digits, literal text around.
      {3.14159, "0.00", "3.14"},
      {2.5, "0.##", "2.5"},
      {2, "#.##", "2"},
      {0.5, "#.0", "0.5"},
      {2.999, "0.0#", "3.0"},
      {5, "+0", "+5"},
      {-5, "+0", "-5"},
      {-5, "#", "-5"},
      {12, "0 MB", "12 MB"},
      {2.5, "", "2.5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Format(c.value, c.pattern), c.expected) << c.value << " with \"" << c.pattern << '"';
  }
}

TEST(CoreFormat, WholeNumberTextsReadBackAsTheSameNumber) {
  // The largest value is 2^53, up to which a double holds every whole number exactly.
  for (double v : {0.0, 1.0, -1.0, 1542.0, -2147483648.0, 2147483647.0, 9007199254740992.0}) {
    EXPECT_EQ(CDbl(Format(v, "-#")), v);
    EXPECT_EQ(CDbl(Format(v, "0")), v);
  }
}

// "äbc€d": ä is two bytes, € three.
const char* const kMixed = "\xC3\xA4" "bc" "\xE2\x82\xAC" "d";

TEST(CoreTextHelpers, CountCodePoints) {
  // Eight bytes, five characters.
  EXPECT_EQ(Len(kMixed), 5u);
  EXPECT_EQ(Len(""), 0u);
  EXPECT_EQ(Left(kMixed, 2), "\xC3\xA4" "b");
  EXPECT_EQ(Left(kMixed, 9), kMixed);
  EXPECT_EQ(Right(kMixed, 2), "\xE2\x82\xAC" "d");
  EXPECT_EQ(Right(kMixed, 0), "");
  EXPECT_EQ(Mid(kMixed, 4), "\xE2\x82\xAC" "d");
  EXPECT_EQ(Mid(kMixed, 2, 3), "bc\xE2\x82\xAC");
  EXPECT_EQ(Mid(kMixed, 6), "");
  EXPECT_EQ(Mid(kMixed, 5, 10), "d");
  // A malformed byte counts as one character and is never split or dropped.
  EXPECT_EQ(Len("\xFF" "a\xC3"), 3u);
  EXPECT_EQ(Mid("\xFF" "a\xC3", 2), "a\xC3");
}

TEST(CoreTextHelpers, InStrCountsFromOneAndGivesZeroWhenAbsent) {
  EXPECT_EQ(InStr(kMixed, "\xE2\x82\xAC"), 4u);
  EXPECT_EQ(InStr(kMixed, "d"), 5u);
  EXPECT_EQ(InStr(kMixed, "x"), 0u);
  EXPECT_EQ(InStr(kMixed, ""), 0u);
  EXPECT_EQ(InStr("2009-03-05T07:08:09Z", "T"), 11u);
  // The start position only limits where the search begins; the result still counts from the start
  // of the text, so starting at 3 gives 4, not 2.
  EXPECT_EQ(InStr(1, "a\xE2\x82\xAC" "b\xE2\x82\xAC", "\xE2\x82\xAC"), 2u);
  EXPECT_EQ(InStr(3, "a\xE2\x82\xAC" "b\xE2\x82\xAC", "\xE2\x82\xAC"), 4u);
  EXPECT_EQ(InStr(5, "a\xE2\x82\xAC" "b\xE2\x82\xAC", "\xE2\x82\xAC"), 0u);
  EXPECT_EQ(InStr("abc", "C"), 0u);
}

TEST(CoreTextHelpers, FieldsReplaceCaseHex) {
  EXPECT_EQ(NthField("2009-03-05", "-", 1), "2009");
  EXPECT_EQ(NthField("2009-03-05", "-", 3), "05");
  // A field past the last one looks the same as an empty field in the middle, as in "a--b" below;
  // only CountFields tells them apart.
  EXPECT_EQ(NthField("2009-03-05", "-", 4), "");
  EXPECT_EQ(NthField("2009", "-", 1), "2009");
  EXPECT_EQ(NthField("a--b", "-", 2), "");
  EXPECT_EQ(NthField("a--b", "-", 3), "b");
  EXPECT_EQ(NthField("a::b::c", "::", 2), "b");
  EXPECT_EQ(CountFields("a,b,,c", ","), 4u);
  EXPECT_EQ(CountFields("abc", ","), 1u);
  // Empty text has no field at all, while text without a separator has one.
  EXPECT_EQ(CountFields("", ","), 0u);

  EXPECT_EQ(ReplaceAll("a&b&&c", "&", "&amp;"), "a&amp;b&amp;&amp;c");
  // The scan goes on behind each replacement and does not look at the result again: the first two
  // letters become "a", the third is kept. Scanning again would end at "a".
  EXPECT_EQ(ReplaceAll("aaa", "aa", "a"), "aa");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");

  // Only ASCII letters change case; the two bytes of Ä pass through untouched.
  EXPECT_EQ(Lowercase("MiXeD \xC3\x84"), "mixed \xC3\x84");
  EXPECT_EQ(Uppercase("png"), "PNG");

  EXPECT_EQ(Hex(0), "0");
  EXPECT_EQ(Hex(255), "FF");
  EXPECT_EQ(Hex(0x0A0B0C), "A0B0C");
  EXPECT_EQ(Hex(0xFFFFFFFFu), "FFFFFFFF");
}

TEST(CoreHexChannel, ReadsHexadecimalDigitsUpToTheFirstOtherCharacter) {
  struct Case {
    const char* pair;
    int32_t expected;
  };
  // Stricter than CDbl: a leading blank or sign already ends the number. A single digit is taken
  // at its own value, so "Fz" is 15 and not 240.
  const std::vector<Case> cases{
      {"00", 0}, {"FF", 255}, {"ff", 255}, {"7f", 127}, {"0A", 10}, {"A", 10},
      {"Fz", 15}, {"zF", 0},  {"", 0},     {" F", 0},   {"-1", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(HexChannel(c.pair), c.expected) << c.pair;
}

}  // namespace
