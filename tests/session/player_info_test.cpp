#include <gtest/gtest.h>

#include <string>

#include "base/fatal_error.h"
#include "protocol/messages.h"
#include "session/player_info.h"

namespace pelmark::session {
namespace {

// The player information as it arrives.
protocol::PlayerInfoMsg Info(const std::string& nick, std::uint32_t dialect = 0) {
  protocol::PlayerInfoMsg m;
  m.nick = nick;
  m.coins = 59999;
  m.dialectCode = dialect;
  m.describedSeat = 1;
  return protocol::PlayerInfoMsg::Read(m.Build());
}

DrawFn Always(int r) {
  return [r](int) { return r; };
}

TEST(PlayerInfo, ReadUserInfoFillsTheRecord) {
  PlayerInfoRecs info;
  VoiceSetFlags used{};
  info[1].VoiceSex = 3;
  ReadUserInfo(info, 1, used, Info("ann", 7), Always(1));
  EXPECT_EQ(info[1].Nick, "ann");
  EXPECT_EQ(info[1].Figure, "m1");  // no avatar code in the message
  EXPECT_EQ(info[1].Coins, 59999.0);
  EXPECT_EQ(info[1].DialectCode, "0007");
  EXPECT_EQ(info[1].VoiceSet, "2");
  EXPECT_EQ(info[1].VoiceSex, 3);  // left to the bidding message
  EXPECT_TRUE(used[2]);
}

TEST(PlayerInfo, VoiceSetsAreDrawnAmongTheFreeOnes) {
  PlayerInfoRecs info;
  VoiceSetFlags used{};
  // First player: any of the three (here the draw picks the third).
  ReadUserInfo(info, 0, used, Info("a"), Always(2));
  EXPECT_EQ(info[0].VoiceSet, "3");
  // Second: the lowest (draw 0) or the highest (draw 1) free set.
  ReadUserInfo(info, 1, used, Info("b"), Always(1));
  EXPECT_EQ(info[1].VoiceSet, "2");
  // Third: the last free set, whatever the draw.
  ReadUserInfo(info, 2, used, Info("c"), Always(0));
  EXPECT_EQ(info[2].VoiceSet, "1");
  // Sent again while the other two hold their sets and all three are taken: none.
  ReadUserInfo(info, 2, used, Info("c"), Always(0));
  EXPECT_EQ(info[2].VoiceSet, "");
}

TEST(PlayerInfo, SecondPlayerLowestOrHighest) {
  for (int r : {0, 1}) {
    PlayerInfoRecs info;
    VoiceSetFlags used{};
    ReadUserInfo(info, 0, used, Info("a"), Always(1));  // set 2
    ReadUserInfo(info, 1, used, Info("b"), Always(r));
    EXPECT_EQ(info[1].VoiceSet, r == 0 ? "1" : "3");
  }
}

TEST(PlayerInfo, DialectDigits) {
  EXPECT_EQ(DialectDigits(0), "0010");
  EXPECT_EQ(DialectDigits(10), "0010");
  EXPECT_EQ(DialectDigits(7), "0007");
  EXPECT_EQ(DialectDigits(25), "0025");
  EXPECT_EQ(DialectDigits(999), "0999");
  EXPECT_EQ(DialectDigits(1000), std::nullopt);
}

TEST(PlayerInfo, AvatarIndex) {
  struct Case {
    const char* figure;
    int index;
  };
  for (const Case& c : {Case{"m1", 0}, Case{"m10", 9}, Case{"w1", 10}, Case{"w10", 19},
                        Case{"m12", 0}, Case{"w15", 10}, Case{"m11", 0}, Case{"w12", 10},
                        Case{"m", 0}, Case{"w", 10}, Case{"w1234", 10}, Case{"m0", 0},
                        Case{"w0", 10}, Case{"w00", 10}, Case{"mx", 0}, Case{"w1x", 10},
                        Case{"x5", 4}}) {
    EXPECT_EQ(AvatarIndex(c.figure), c.index) << c.figure;
  }
}

TEST(PlayerInfo, CoinLevel) {
  EXPECT_EQ(CoinLevel(19999), 0);
  EXPECT_EQ(CoinLevel(20000), 1);
  EXPECT_EQ(CoinLevel(59999), 1);
  EXPECT_EQ(CoinLevel(60000), 2);
}

// Ten characters is the limit, a Chinese character counting one like any other.
TEST(PlayerInfo, LocationFontSize) {
  EXPECT_EQ(LocationFontSize("一二三四五六七八九十", 1.0), 12);
  EXPECT_EQ(LocationFontSize("一二三四五六七八九十a", 1.0), 10);
  EXPECT_EQ(LocationFontSize("一二三四五六", 0.78125), 10);
  EXPECT_EQ(LocationFontSize("一二三四五六七八九十一", 0.78125), 8);
  EXPECT_EQ(LocationFontSize("abcdefghij", 0.78125), 10);
  EXPECT_EQ(LocationFontSize("abcdefghijk", 1.0), 10);
}

}  // namespace
}  // namespace pelmark::session
