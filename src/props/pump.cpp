// The props step of the main loop: the plug-in's queued items, the settlement held for its
// results, and the chest countdown. Also the settlement message's hand-off.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <optional>

#include "chat/chat.h"
#include "client/phase.h"
#include "connection/connection.h"
#include "hand/hand.h"
#include "props/internal.h"
#include "props/props.h"
#include "table/main_form.h"

namespace pelmark::props {

namespace {

// The plug-in's frames held back after a settlement: the smoke command and its render form, by
// the command word's quotient by 8.
constexpr std::uint32_t kSmokeCommand = 129;
// HoldBack computes the command as (byte 8 × 256 + byte 9) / 8. For example, bytes 4 and 8 give
// 1032 / 8 = 129, and bytes 12 and 16 give 3088 / 8 = 386.
constexpr std::uint32_t kRenderSmokeCommand = 386;

// Items carried out per tick; the rest wait for the next one, so a flood cannot hold the loop.
constexpr int kItemsPerTick = 32;
// Texts from the plug-in are cut here (on a character boundary).
constexpr std::size_t kMaxText = 4096;
// A held settlement waits this long for the plug-in's results, then shows without them.
constexpr std::int64_t kSettleWaitMs = 10000;

// Keeps whole characters while they fit. For example, 4095 bytes followed by a 3-byte character
// cut at 4095.
std::string CutText(const std::string& text) {
  if (text.size() <= kMaxText) return text;
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t next = end + CharLength(std::string_view(text).substr(end));
    if (next > kMaxText) break;
    end = next;
  }
  return text.substr(0, end);
}

// The text's numeric value rounded half to even, when the whole text (blanks around it aside)
// is a number that fits 16 bits.
std::optional<int> SmallNumber(const std::string& text) {
  // Only spaces and tabs count as blanks; all-blank or empty text gives no number.
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const auto last = text.find_last_not_of(" \t");
  const std::string_view digits = std::string_view(text).substr(first, last - first + 1);
  double v = 0;
  // The whole trimmed text must parse, so "3x" fails. Under the default rounding mode, 2.5 gives 2
  // and 3.5 gives 4.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(v)) {
    return std::nullopt;
  }
  const double r = std::nearbyint(v);
  if (r < -32768.0 || r > 32767.0) return std::nullopt;
  return static_cast<int>(r);
}

std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) { return std::clamp(v, lo, hi); }

void Notice(Client& c, platform::PropItem& item) {
  if (item.text.empty() || item.rect.size() != 4) return;  // the text waits for the next item
  std::vector<std::int32_t> rect = item.rect;
  // Negative rectangle values become 0.
  for (auto& v : rect) v = std::max<std::int32_t>(v, 0);
  std::vector<std::int32_t> style(5, 0);
  // Missing style entries stay 0, and extra ones are ignored. Colour (style[3]) is not bounded.
  for (std::size_t i = 0; i < style.size() && i < item.style.size(); ++i) style[i] = item.style[i];
  // An interval of 0 or below means 0; otherwise it must be in 1..65535.
  style[0] = style[0] > 0 ? Clamp(style[0], 1, 65535) : 0;
  style[1] = Clamp(style[1], 0, 32767);
  style[2] = Clamp(style[2], 1, 72);
  if (style[4] < 0 || style[4] > 2) style[4] = 0;
  ShowPropTip(c, CutText(item.text), rect, style);
}

// Unknown kinds, including the -1 preset when GetSendBuff fills nothing, do nothing.
void CarryOut(Client& c, platform::PropItem& item) {
  switch (item.kind) {
    case 0:
      if (!item.text.empty()) ShowSysMsg(c, CutText(item.text));
      break;
    case 1: Notice(c, item); break;
    case 2:
      // A frame of any other size is dropped unsent.
      if (item.frame.size() == protocol::kMessageSize) {
        protocol::MessageBlock frame = protocol::MessageBlock::FromBytes(item.frame);
        connection::SendMsg(c, frame);
      }
      break;
    case 3: {
      const auto n = SmallNumber(item.text);
      if (n && (*n == 1 || *n == 2)) chat::TouClick(c, *n);
      break;
    }
    case 4: {
      const auto key = SmallNumber(item.text);
      // Only when a KeyDown handler is set; the shift argument is 0.
      if (key && c.MainForm && c.MainForm->Pic1.KeyDown) {
        int code = *key;
        c.MainForm->Pic1.KeyDown(code, 0);
      }
      break;
    }
    case 5: {
      const auto n = SmallNumber(item.text);
      if (n && *n >= 0 && *n <= 2 && c.MainForm && c.MainForm->Tou.MouseMove) {
        c.MainForm->Tou.MouseMove(*n, 0, 0, 0, 0);
      }
      break;
    }
    default: break;
  }
}

// The plug-in's results, bounded: gold finite and within 32 bits.
void TakeScoreInfo(Client& c, const platform::PropScoreInfo& info) {
  PropsState& s = c.props;
  for (std::size_t p = 0; p < 3; ++p) {
    s.PropResultText[p] = CutText(info.resultText[p]);
    const double g = info.gold[p];
    // NaN and infinities become 0; any other value is clamped to ±2147483647.
    s.PropGold[p] = std::isfinite(g) ? std::clamp(g, -2147483647.0, 2147483647.0) : 0.0;
    s.BaoInfo[0][p] = CutText(info.bao[0][p]);
    s.BaoInfo[1][p] = CutText(info.bao[1][p]);
  }
}

void ShowAndGoOn(Client& c) {
  // Settle can shut the plug-in down through AfterSettlement, so Running is checked again before
  // InitShowNext.
  Settle(c, c.props.SettleMsg);
  if (Running(c)) c.PropPlugin->InitShowNext(false);
}

}  // namespace

std::size_t CharLength(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = static_cast<unsigned char>(s[0]);
  std::size_t n = 1;
  // Continuation bytes (0x80–0xBF) and bytes below 0xC0 count as 1. The min keeps a truncated
  // trailing character within s; for example, a lone 0xE3 at the end gives 1.
  if (b >= 0xF0) n = 4;
  else if (b >= 0xE0) n = 3;
  else if (b >= 0xC0) n = 2;
  return std::min(n, s.size());
}

std::string FirstChars(std::string_view s, std::size_t n) {
  std::size_t end = 0;
  // Stops early when s runs out, so a large n returns all of s.
  for (std::size_t k = 0; k < n && end < s.size(); ++k) end += CharLength(s.substr(end));
  return std::string(s.substr(0, end));
}

void Settle(Client& c, const protocol::HandOverMsg& m) {
  hand::SuanFen(c, m);
  // AfterSettlement is skipped once the program has ended.
  if (c.Ended()) return;
  AfterSettlement(c);
}

bool HoldBack(Client& c, const protocol::MessageBlock& m) {
  if (m.Type() != protocol::msgtype::kPropMsg45) return false;
  PropsState& s = c.props;
  const std::uint32_t command = (static_cast<std::uint32_t>(m.U8(8)) * 256 + m.U8(9)) / 8;
  // Each hold is taken once per settlement. A second smoke frame in the same window is sent
  // normally.
  if (command == kSmokeCommand && s.HoldSmoke) {
    s.HeldSmokeMsg = m;
    s.HoldSmoke = false;
    return true;
  }
  if (command == kRenderSmokeCommand && s.HoldRenderSmoke) {
    s.HeldRenderSmokeMsg = m;
    s.HoldRenderSmoke = false;
    return true;
  }
  return false;
}

void ForgetHeldFrames(Client& c) {
  PropsState& s = c.props;
  s.HoldSmoke = false;
  s.HoldRenderSmoke = false;
  s.HeldSmokeMsg = protocol::MessageBlock();
  s.HeldRenderSmokeMsg = protocol::MessageBlock();
}

void OnHandOver(Client& c, const protocol::HandOverMsg& m) {
  // A hand-over outside Settling leaves the held frames and the SettleMsg copy untouched.
  if (!client::In(c, client::Phase::Settling)) return;
  PropsState& s = c.props;
  // The holds are set for every settlement, even when it shows at once below.
  s.HoldSmoke = true;
  s.HoldRenderSmoke = true;
  s.HeldSmokeMsg = protocol::MessageBlock();
  s.HeldRenderSmokeMsg = protocol::MessageBlock();
  s.SettleMsg = m;
  if (!Running(c)) {
    Settle(c, m);
    return;
  }
  s.SettlePending = true;
  // Lets OnTableClosed defer a shutdown until AfterSettlement.
  c.table.SettleDeferred = 1;
  s.SettleSince = c.loop.NowMs();
  s.PropGold = {};
  s.PropResultText = {};
  s.BaoInfo = {};
  c.PropPlugin->InitShowEnd();
}

bool PumpPropPlugin(Client& c) {
  PropsState& s = c.props;
  if (Running(c)) {
    // For example, 100 queued items are carried out 32, 32, 32 and 4 over four ticks.
    const int n = std::min(c.PropPlugin->CheckSendBuff(), kItemsPerTick);
    for (int i = 0; i < n; ++i) {
      // An earlier item can shut the plug-in down, so Running is checked before each fetch.
      if (!Running(c)) return false;
      platform::PropItem item;
      item.kind = -1;
      c.PropPlugin->GetSendBuff(item);
      CarryOut(c, item);
      if (c.Ended()) return false;
    }
  }
  if (s.SettlePending) {
    // The plug-in stopped while the settlement was held: it is shown from the kept copy, without
    // results.
    if (!Running(c)) {
      s.SettlePending = false;
      Settle(c, s.SettleMsg);
      return false;
    }
    // No type 46 frame arrived, so the first step after the hand-over shows the settlement.
    if (!s.ScoreInfoPending) {
      s.SettlePending = false;
      ShowAndGoOn(c);
    } else {
      platform::PropScoreInfo info;
      const int r = c.PropPlugin->GetScoreInfo(info);
      // Any result other than 1 keeps waiting, until the deadline below.
      if (r == 1) {
        s.ScoreInfoPending = false;
        s.SettlePending = false;
        s.ChestPicked = false;
        TakeScoreInfo(c, info);
        // With chests, the settlement waits behind the chest phase; without them, it is shown now.
        if (s.Prop_GameDllState == kPropsWithChests) {
          PlayBaoXiang(c);
        } else {
          ShowAndGoOn(c);
        }
      } else if (c.loop.NowMs() - s.SettleSince >= kSettleWaitMs) {
        std::cerr << "pelmark: the props plug-in gave no results in 10 s; settling without them\n";
        s.ScoreInfoPending = false;
        s.SettlePending = false;
        s.PropGold = {};
        s.PropResultText = {};
        s.BaoInfo = {};
        ShowAndGoOn(c);
      }
    }
    if (c.Ended()) return false;
  }
  // While chests are being chosen, the countdown advances on every tick.
  if (s.ChestChoosing) ChestCountdown(c);
  return true;
}

}  // namespace pelmark::props
