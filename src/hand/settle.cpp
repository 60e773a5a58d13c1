// The end of a hand: the settlement message's hand-off, the settlement itself (the revealed
// hands, the score board's lines, balances, levels, the hero board, the landlord's animation,
// the ready clock and the history file) and the text helpers its lines use.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

#include "client/phase.h"
#include "base/gbk.h"
#include "hand/boards.h"
#include "hand/hand.h"
#include "hand/internal.h"
#include "sound/sound.h"
#include "table/table.h"

namespace pelmark::hand {

namespace {

using protocol::HandOverMsg;

constexpr std::array<const char*, 40> kLevelNames = {
    "第一级",     "第二级",     "第三级",     "第四级",     "第五级",     "第六级",     "第七级",
    "第八级",     "第九级",     "第十级",     "第十一级",   "第十二级",   "第十三级",   "第十四级",
    "第十五级",   "第十六级",   "第十七级",   "第十八级",   "第十九级",   "第二十级",   "第二十一级",
    "第二十二级", "第二十三级", "第二十四级", "第二十五级", "第二十六级", "第二十七级", "第二十八级",
    "第二十九级", "第三十级",   "第三十一级", "第三十二级", "第三十三级", "第三十四级", "第三十五级",
    "第三十六级", "第三十七级", "第三十八级", "第三十九级", "第四十级"};

// The landlord's result faces, stored pictures of type "GIF".
constexpr int kLandlordWinFemale = 527;
constexpr int kLandlordWinMale = 528;
constexpr int kLandlordLoseFemale = 529;
constexpr int kLandlordLoseMale = 530;

// The bomb list's combination types.
constexpr int kSoftBomb = 10;
constexpr int kHardBomb = 11;
constexpr int kRocket = 12;

// A plug-in line ends in its list's colour as eight digits.
constexpr std::size_t kColourDigits = 8;
constexpr double kMaxPlainColour = 16777215;

constexpr int kReadySecs = 15;
constexpr std::int32_t kMaxCount = std::numeric_limits<std::int32_t>::max();

const std::string kCoins = "金币";

std::string Unit(const HandOverMsg& h) { return h.unit == 1 ? kCoins : "金条"; }

// The leading whole number of a text as the wealth label holds it ("3", " 12"); nothing when it
// does not start with one.
std::optional<std::int64_t> LeadingNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::int64_t v = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  if (i == 0) return std::nullopt;
  return negative ? -v : v;
}

// The last `n` characters of UTF-8 text split off: (front, tail).
std::pair<std::string_view, std::string_view> SplitTail(std::string_view s, std::size_t n) {
  std::size_t cut = s.size();
  for (std::size_t taken = 0; taken < n && cut > 0;) {
    --cut;
    if ((static_cast<unsigned char>(s[cut]) & 0xC0) != 0x80) ++taken;
  }
  return {s.substr(0, cut), s.substr(cut)};
}

// A digit run that reads as a non-negative number, blanks around it allowed.
std::optional<double> ColourNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  double v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    v = v * 10 + (ch - '0');
  }
  return v;
}

std::string RankLabel(int rank) {
  static constexpr const char* kHigh[] = {" 10", "  J", "  Q", "  K", "  A", "  2"};
  if (rank >= 3 && rank <= 9) return "  " + std::to_string(rank);
  if (rank >= 10 && rank <= 15) return kHigh[rank - 10];
  return "";
}

std::optional<std::string> BombLine(int type, int rank, bool wild) {
  if (type == kRocket) return std::string(wild ? "   火箭：  ×4" : "   火箭：  ×2");
  const std::string label = RankLabel(rank);
  if (label.empty()) return std::nullopt;
  if (type == kSoftBomb) return label + "软炸：  ×2";
  if (type == kHardBomb) return label + (wild ? "硬炸：  ×4" : "炸弹：  ×2");
  return std::nullopt;
}

void CountUp(std::int32_t& n) {
  if (n < kMaxCount) ++n;
}

// What one settlement works with beside the client's state.
struct Settling {
  Client& c;
  const HandOverMsg& h;
  ScoreForm& score;
  HeroForm& hero;
  std::string unit;

  toolkit::ListBox& Top(int p) { return score.State[p]; }
  void EachList(const std::string& line) {
    for (int p = 0; p < kSeats; ++p) Top(p).AddItem(line);
  }
};

void RevealHand(Client& c, std::uint8_t seatBit, const std::array<std::uint32_t, 20>& codes) {
  const int p = detail::Position(c, seatBit);
  if (p != 1 && p != 2) return;
  SeatRec& seat = c.custom[static_cast<std::size_t>(p)];
  const int start = c.table.NextShownSlot[static_cast<std::size_t>(p)];
  const int count = seat.CardCount;
  for (int j = 0; j < count; ++j) {
    const int slot = start + j;
    // A count the table cannot hold: the slots past the last are left out, the rest shown.
    if (slot < 0 || slot >= kMaxHandCards || j >= static_cast<int>(codes.size())) break;
    seat.Cards[static_cast<std::size_t>(slot)].Code = codes[static_cast<std::size_t>(j)];
  }
  table::SortHandByValue(c, p, count, true, start);
}

// Block 3 of the board: the plug-in's lines of position p; returns how many it added.
int PluginLines(Settling& s, int p, const std::string& text) {
  if (text.empty()) return 0;
  toolkit::ListBox& list = s.Top(p);
  int lines = 0;
  std::size_t from = 0;
  while (true) {
    const std::size_t bar = text.find('|', from);
    const std::string_view segment =
        std::string_view(text).substr(from, bar == std::string::npos ? std::string::npos : bar - from);
    const auto [front, tail] = SplitTail(segment, kColourDigits);
    const std::optional<double> colour = ColourNumber(tail);
    if (colour && *colour <= kMaxPlainColour) list.SetForeColor(static_cast<toolkit::Colour>(*colour));
    // A segment that does not end in its colour is shown whole.
    const bool cut = colour && base::CodePoints(segment) >= kColourDigits;
    list.AddItem(std::string(cut ? front : segment));
    ++lines;
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  return lines;
}

void LandlordAnimation(Client& c, int p) {
  table::MainForm& f = *c.MainForm;
  const float sx = c.table.ScaleX;
  const float sy = c.table.ScaleY;
  const bool reduced = sx < 1.0f;
  auto& bomb = f.bombPlayer;
  bomb.SetAnimatedGIF(nullptr);
  bomb.SetStretch(reduced ? 1 : 4);
  bomb.SetVisible(false);
  const double size = reduced ? 190 : 225;
  bomb.SetWidth(size * sx);
  bomb.SetHeight(size * sy);
  f.UcDiZhu.SetVisible(false);
  if (p == 1 || p == 2) {
    const toolkit::Image& lamp = f.shanImage[p - 1];
    bomb.SetTop(lamp.Top() - 30 * sy);
    if (p == 1) {
      bomb.SetLeft(lamp.Left() - (reduced ? 15 : 25));
    } else {
      bomb.SetLeft(lamp.Left() - (reduced ? 40 : 80) * sx);
    }
  } else {
    const toolkit::Image& tou = f.Tou[0];
    bomb.SetTop(tou.Top() - 225 * sy + 50 * sy);
    bomb.SetLeft(tou.Left() + tou.Width());
  }
  const double final = c.hand.FinalScore[static_cast<std::size_t>(p)];
  const bool win = final >= 0;
  const bool male = c.PlayerInfo[static_cast<std::size_t>(p)].Sex != 0;
  const int picture = win ? (male ? kLandlordWinMale : kLandlordWinFemale)
                          : (male ? kLandlordLoseMale : kLandlordLoseFemale);
  sound::PlayLandlordResult(c, p, win ? 0 : -1);
  bomb.SetVisible(true);
  bomb.BringToFront();
  bomb.LoadAnimatedResource(picture, "GIF");
  bomb.SetLoops(0);
}

void DoubleLines(Settling& s, int p, int farmers, bool counter) {
  toolkit::ListBox& list = s.Top(p);
  if (farmers >= 2) {
    list.AddItem("铲 ×4");
  } else if (farmers == 1) {
    list.AddItem("铲 ×2");
  }
  if (counter) list.AddItem("反铲 ×2");
  list.AddItem("");
}

void Balances(PlayerInfoRec& info, double lastScore, double final) {
  const double coins = info.Coins + final;
  info.Coins = coins < 0 ? 0 : coins;
  if (lastScore > 0) CountUp(info.Wins);
  if (lastScore < 0) CountUp(info.Losses);
  const double points = info.Points + final;
  info.Points = points < 0 ? 1 : points;
}

void ShowScoreBoardAfterSettling(Client& c, ScoreForm& score) {
  for (int p = 0; p < kSeats; ++p) {
    const HandState::ScoreName& name = c.hand.ScoreNames[static_cast<std::size_t>(p)];
    score.ID[p].SetCaption(name.Nick);
    LoadScoreAvatar(c, p, name.PicIndex);
  }
  const toolkit::Form& m = *c.MainForm;
  double top = (m.Height() - score.Height()) / 2 + m.Top();
  if (c.table.ScaleX >= 1.0f) top += toolkit::TwipsToPixels(450);
  score.Move((m.Width() - score.Width()) / 2 + m.Left(), top);
  score.Show();
}

}  // namespace

std::string NumberText(double v) {
  if (!std::isfinite(v)) return "0";
  const double whole = std::trunc(v);
  if (whole == 0) return "0";
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", whole);
  return buf;
}

std::string PadLeft(const std::string& text, int width) {
  const std::size_t n = base::CodePoints(text);
  if (width <= 0 || n >= static_cast<std::size_t>(width)) return text;
  return std::string(static_cast<std::size_t>(width) - n, ' ') + text;
}

std::int32_t MinWealthMultiple(const Client& c) {
  std::int32_t least = 0;
  for (std::int32_t w : c.table.SeatWealth) {
    if (w > 0 && (least == 0 || w < least)) least = w;
  }
  return least;
}

// The figures are SuanFen's, once the props part lets the settlement through.
void OnHandOver(Client& c, const HandOverMsg& /*m*/) {
  if (!AtLeast(c, Phase::LoggedIn) || !detail::TableLaidOut(c)) return;
  session::SessionState& s = c.session;
  client::SetPhase(c, Phase::Settling);
  c.MainForm->Time_Img.SetVisible(false);
  c.MainForm->Number.SetVisible(false);
  EndTurn(c);
  ScoreForm& score = Score(c);
  for (int p = 0; p < kSeats; ++p) {
    score.State[p].Clear();
    score.State[p + 4].Clear();
  }
  // The settlement itself follows, at once or once the props plug-in has its results.
  s.PlayerCount = 0;
}

bool SuanFen(Client& c, const HandOverMsg& h) {
  if (!detail::TableLaidOut(c)) {
    client::EndHand(c);
    return false;
  }
  HandState& hs = c.hand;
  table::MainForm& f = *c.MainForm;
  Settling s{c, h, Score(c), Hero(c), Unit(h)};
  // A settlement of a hand kept for the plug-in may come after the board was filled again.
  for (int p = 0; p < kSeats; ++p) {
    s.Top(p).Clear();
    s.score.State[p + 4].Clear();
  }

  // 1, 2: the caps and who doubled.
  std::array<int, kSeats> positions{};
  for (std::size_t i = 0; i < kSeats; ++i) {
    hs.CapFlags[i] = h.entries[i].capped;
    positions[i] = detail::Position(c, h.entries[i].seatBit);
  }
  int farmersDoubled = 0;
  bool landlordCounter = false;
  if (hs.Doubled) {
    for (std::size_t i = 0; i < kSeats; ++i) {
      if ((h.doubles >> i & 1) == 0) continue;
      if (c.custom[static_cast<std::size_t>(positions[i])].Landlord) {
        landlordCounter = true;
      } else {
        ++farmersDoubled;
      }
    }
  }

  // 3: the head.
  for (int p = 0; p < kSeats; ++p) {
    s.Top(p).AddItem("初始：" + hs.InitialText[static_cast<std::size_t>(p)]);
    s.Top(p).AddItem("");
  }

  // 4, 5: the table's pictures of the hand go; the others' hands are shown.
  for (int i = 0; i < 2; ++i) {
    f.shanImage[i].SetVisible(false);
    f.Waring[i].SetVisible(false);
  }
  for (int i = 0; i < 3; ++i) f.imgDipai[i].SetVisible(false);
  f.imgDipaiTask.SetVisible(false);
  RevealHand(c, h.hand1Seat, h.hand1);
  if (c.Ended()) return false;
  RevealHand(c, h.hand2Seat, h.hand2);
  if (c.Ended()) return false;

  // 6, 7: stake, base score, plug-in lines, landlord mark; alignment, bombs, springs.
  hs.RoomStake = h.stake;
  std::array<double, kSeats> gold{};
  std::array<int, kSeats> pluginLines{};
  for (int p = 0; p < kSeats; ++p) {
    const auto pp = static_cast<std::size_t>(p);
    toolkit::ListBox& list = s.Top(p);
    list.AddItem("房间底金：" + std::to_string(hs.RoomStake) + kCoins);
    list.AddItem("本局底分：" + std::to_string(hs.BaseScore));
    list.SetForeColor(toolkit::Rgb(0, 0, 0));
    if (!c.props.PropResultText[pp].empty()) {
      gold[pp] = c.props.PropGold[pp];
      pluginLines[pp] = PluginLines(s, p, c.props.PropResultText[pp]);
      c.props.PropGold[pp] = 0;
      c.props.PropResultText[pp].clear();
    }
    list.AddItem(c.custom[pp].Landlord ? "   地 主" : "");
  }
  const int most = *std::max_element(pluginLines.begin(), pluginLines.end());
  for (int p = 0; p < kSeats; ++p) {
    for (int k = pluginLines[static_cast<std::size_t>(p)]; k < most; ++k) s.Top(p).AddItem("");
  }
  const int used = std::clamp<int>(hs.BombList[0], 0, kBombListSize - 1);
  for (int m2 = 1; m2 < used && m2 + 1 < kBombListSize; m2 += 2) {
    const auto line = BombLine(hs.BombList[static_cast<std::size_t>(m2)],
                               hs.BombList[static_cast<std::size_t>(m2 + 1)], hs.WildCount >= 1);
    if (line) s.EachList(*line);
  }
  if (h.spring != 0) {
    s.EachList("地主打的： ×2");
    if (c.audio.VoiceOn) sound::PlaySpring(c, hs.FirstOut);
  }
  if (h.reverseSpring != 0) s.EachList("地主被打的：×2");

  // 8, 9: a blank line; the task factors; the game scores.
  s.EachList("");
  if (!hs.DiPaiTask_flag) hs.DiPaiTaskTimes = 0;
  hs.FeiGeTaskTimes = h.pigeonFactor;
  for (std::size_t i = 0; i < kSeats; ++i) {
    c.custom[static_cast<std::size_t>(positions[i])].LastScore = h.entries[i].Score();
  }

  // 10: the tasks.
  if (hs.DiPaiTask_flag) s.EachList("底牌任务：     " + std::to_string(hs.DiPaiTaskTimes) + "倍");
  if (hs.FeiGeTask_flag) {
    s.EachList("---------任务--------");
    if (h.singleThree == 1) s.EachList("单3任务：      2倍");
    if (h.pigeonFactor != 0) s.EachList("飞鸽任务：     " + std::to_string(h.pigeonFactor) + "倍");
    std::int32_t product = hs.FeiGeTaskTimes != 0 ? hs.FeiGeTaskTimes : 1;
    if (hs.DiPaiTaskTimes != 0) product = CappedProduct(product, hs.DiPaiTaskTimes);
    if (h.singleThree == 1) product = CappedProduct(product, 2);
    s.EachList("");
    s.EachList("任务倍数累乘： ×" + std::to_string(product));
    s.EachList("-------------------");
    s.EachList("");
  }

  // 11: each entry's scores.
  const std::optional<std::int64_t> wealthValue = LeadingNumber(hs.strWealthMutiple);
  const bool wealthLines = wealthValue.value_or(0) != 0 && c.table.isWealthMutiple != 0;
  // Every settlement multiplies the game score by the hand's multiple, 0 as well: the sign
  // reads 0 when no seat left at the table had a positive multiple (MinWealthMultiple), and the
  // hand's game score is then 0, neither a win nor a loss. The coins and points follow the final
  // score, which the multiple does not touch. The text is always the sign's number or "1"; one
  // that gave no number would leave the score as it is.
  const double wealth = wealthValue ? static_cast<double>(*wealthValue) : 1.0;
  for (std::size_t i = 0; i < kSeats; ++i) {
    const int p = positions[i];
    const auto pp = static_cast<std::size_t>(p);
    SeatRec& seat = c.custom[pp];
    toolkit::ListBox& list = s.Top(p);
    if (hs.Doubled) DoubleLines(s, p, farmersDoubled, landlordCounter);
    hs.FinalScore[pp] = h.entries[i].Final();
    if (wealthLines) {
      list.AddItem("小计:" + NumberText(seat.LastScore) + kCoins);
      list.AddItem("财富加倍 ×" + hs.strWealthMutiple);
    }
    seat.LastScore *= wealth;
    hs.FinalScore[pp] += gold[pp];
    if (seat.Landlord) LandlordAnimation(c, p);
    Balances(c.PlayerInfo[pp], seat.LastScore, hs.FinalScore[pp]);

    const std::string final = NumberText(hs.FinalScore[pp]) + s.unit;
    list.AddItem("游戏得分：" + NumberText(seat.LastScore) + s.unit);
    s.score.State[p + 4].AddItem("最终分：" + final);
    s.hero.Grade[p].AddItem(PadLeft(final, 10));
    list.AddItem(hs.CapFlags[i] != 0 && c.table.isWealthMutiple != 0 ? "   封顶" : "");
    if (hs.FinalScore[pp] > 0) {
      list.AddItem(hs.FeePlain == 1 ? hs.FeeText : hs.FeeText + std::to_string(h.taxRate) + "%");
    } else {
      list.AddItem("");
    }
    list.AddItem("最终分：" + final);

    hs.TotalScore[pp] += hs.FinalScore[pp];
    s.hero.sunScore[p].SetCaption(NumberText(hs.TotalScore[pp]));
    const int level = h.entries[i].level;
    if (level >= 1 && level <= static_cast<int>(kLevelNames.size())) {
      f.Level[p].SetCaption(kLevelNames[static_cast<std::size_t>(level - 1)]);
      f.Level[p].BringToFront();
    }
  }

  // 12, 13: the hand's number on the hero board; the coins at the seats.
  if (c.table.GameCount < std::numeric_limits<std::int16_t>::max()) ++c.table.GameCount;
  s.hero.Num.AddItem(PadLeft(std::to_string(c.table.GameCount), 9));
  for (int p = 0; p < kSeats; ++p) {
    f.Cash[p].SetCaption(NumberText(c.PlayerInfo[static_cast<std::size_t>(p)].Coins) + s.unit);
  }

  // 14: the board, unless the table is down.
  if (f.GetWindowState() != toolkit::kMinimized) ShowScoreBoardAfterSettling(c, s.score);
  c.hand.ReturnMemoryDue = true;

  // 15: the hand is over; the ready clock runs.
  for (int line = 0; line < 2; ++line) f.Sysmsg[line].Clear();
  f.Sysmsg[0].AddItem("请点击【继续】按钮继续游戏！");
  f.Sysmsg[1].AddItem("游戏将在15秒内开始");
  c.table.ButtonDone[2] = false;
  client::EndHand(c);
  c.session.ReadySent = false;
  c.session.TableReady = false;
  if (!c.session.IsWatching) StartReadyClock(c, kReadySecs);

  // 16, 17: the history file; the plug-in's part.
  SaveScoreBoard(c, c.table.GameCount);
  if (!c.table.LeftDuringSettle) {
    c.table.SettleDeferred = 2;
    return false;
  }
  return c.props.Prop_GameDllState > 0;
}

}  // namespace pelmark::hand
