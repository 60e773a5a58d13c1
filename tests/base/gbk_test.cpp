#include "base/gbk.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmark::base {
namespace {

// "山庄" in GBK: C9 BD D7 AF.
const std::string kShanZhuangGbk = "\xC9\xBD\xD7\xAF";

TEST(GbkTest, RoundTripsChineseAndAscii) {
  const std::string text = "Quenby山庄 斗地主 2:1";
  std::string gbk = ToGbk(text);
  EXPECT_EQ(gbk.size(), GbkLength(text));
  EXPECT_EQ(FromGbk(gbk), text);
  EXPECT_EQ(ToGbk("山庄"), kShanZhuangGbk);
  EXPECT_EQ(FromGbk(kShanZhuangGbk), "山庄");
}

TEST(GbkTest, UnencodableOrBrokenUtf8BecomesQuestionMark) {
  struct Case {
    std::string utf8;
    std::string gbk;
  };
  const Case cases[] = {
      {"a\xF0\x9F\x98\x80z", "a?z"},           // an emoji GBK cannot hold: one '?' per character
      {"a\xFFz", "a?z"},                       // a byte that is never UTF-8
      {"a\xE5\xB1", "a?" "?"},                 // a sequence cut off at the end: one '?' per byte
      {"\xC0\xAF", "??"},                      // an overlong form is not accepted
      {"\xED\xA0\x80", "???"},                 // nor a surrogate
      {"山\xFF庄", "\xC9\xBD?\xD7\xAF"},       // good text around a bad byte survives
      {"\xF4\x90\x80\x80", "????"},          // beyond U+10FFFF
      {"\x80\xBF\xFE山\x80", "???\xC9\xBD?"},  // runs of broken bytes, before and after
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToGbk(c.utf8), c.gbk) << c.utf8;
  }
}

TEST(GbkTest, InvalidGbkBecomesReplacementCharacterAndGoesOn) {
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_EQ(FromGbk("a\xFF" "b"), "a" + fffd + "b");
  // A lead byte whose partner is missing at the end.
  EXPECT_EQ(FromGbk("ab\xC9"), "ab" + fffd);
  // A lead byte followed by a byte that cannot trail: the trailing ASCII is kept.
  EXPECT_EQ(FromGbk("\xC9\x0A" "x"), fffd + "\nx");
  EXPECT_EQ(FromGbk(""), "");
}

TEST(GbkTest, LengthCountsOneBelow0x80AndTwoOtherwise) {
  EXPECT_EQ(GbkLength(""), 0u);
  EXPECT_EQ(GbkLength("abc"), 3u);
  EXPECT_EQ(GbkLength("山庄"), 4u);
  EXPECT_EQ(GbkLength("a山b"), 4u);
  EXPECT_EQ(GbkLength("é"), 2u);  // not ASCII, so two, whatever GBK makes of it
}

TEST(GbkTest, CutNeverSplitsATwoByteCharacter) {
  const std::string gbk = "a" + kShanZhuangGbk + "b";  // a 山 庄 b: 1 + 2 + 2 + 1 bytes
  struct Case {
    std::size_t max;
    std::string expected;
  };
  const Case cases[] = {
      {0, ""},
      {1, "a"},
      {2, "a"},  // the cut would fall inside 山
      {3, "a\xC9\xBD"},
      {4, "a\xC9\xBD"},
      {5, "a" + kShanZhuangGbk},
      {6, gbk},
      {100, gbk},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutGbk(gbk, c.max), c.expected) << c.max;
  }
  // The cut text still converts cleanly.
  EXPECT_EQ(FromGbk(CutGbk(gbk, 4)), "a山");
}

TEST(GbkTest, CutKeepsTheEuroSignASingleByte) {
  // Found by fuzzing: 0x80 is GBK's one-byte euro sign, but the cut took it for a lead byte,
  // paired it with the next byte and so split the character after it (a chat or kick text of
  // euro signs came out of the 200-byte field with a lone lead byte at its end).
  const std::string euroShan = "\x80\xC9\xBD";  // €山
  EXPECT_EQ(FromGbk(euroShan), "€山");
  EXPECT_EQ(ToGbk("€山"), euroShan);
  EXPECT_EQ(CutGbk(euroShan, 1), "\x80");
  EXPECT_EQ(CutGbk(euroShan, 2), "\x80");  // not the lead byte of 山 alone
  EXPECT_EQ(CutGbk(euroShan, 3), euroShan);
  EXPECT_EQ(CutGbk("\x80\x80\x80", 2), "\x80\x80");
}

TEST(GbkTest, CutToLengthKeepsWholeUtf8Characters) {
  EXPECT_EQ(CutToGbkLength("a山庄b", 2), "a");
  EXPECT_EQ(CutToGbkLength("a山庄b", 3), "a山");
  EXPECT_EQ(CutToGbkLength("a山庄b", 6), "a山庄b");
  EXPECT_EQ(CutToGbkLength("山庄", 1), "");
  EXPECT_EQ(ToGbk(CutToGbkLength("a山庄b", 5)), CutGbk(ToGbk("a山庄b"), 5));
}

}  // namespace
}  // namespace pelmark::base
