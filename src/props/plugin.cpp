// The plug-in's start and shutdown, the dispatcher's hand-offs and the table events it is told.
#include <cmath>
#include <iostream>

#include "chat/chat.h"
#include "client/phase.h"
#include "pictures/loader.h"
#include "props/internal.h"
#include "protocol/message_layout.h"
#include "props/props.h"
#include "table/main_form.h"

namespace pelmark::props {

namespace {

// Image slots 0 to 9: slot 0 always exists on the table window, and InitPropPlugin loads 1 to 9
// when they are missing. A chest layout must list exactly this many slots.
constexpr int kChestSlots = 10;

// The chest phase needs ten slots, sizes above zero and two pictures that decode; anything else
// leaves the plug-in running without chests.
bool UsableLayout(const platform::PropChestLayout& l, toolkit::Picture& chest,
                  toolkit::Picture& award) {
  if (l.chestSlots.size() != kChestSlots) return false;
  if (l.chestSize[0] <= 0 || l.chestSize[1] <= 0 || l.awardSize[0] <= 0 || l.awardSize[1] <= 0) {
    return false;
  }
  // Views a string's bytes as unsigned bytes, without a copy, in the span form that DecodeStillGif
  // takes.
  auto bytes = [](const std::string& s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  // Both pictures are decoded and written into the caller's references even when the first fails.
  // On false, InitPropPlugin sets both to null itself.
  chest = pictures::DecodeStillGif(bytes(l.chestPicture));
  award = pictures::DecodeStillGif(bytes(l.awardPicture));
  return chest && award;
}

// Chest images 1 to 9 go, image 0 is hidden and disabled, the label is emptied and hidden.
void RemoveChestImages(Client& c) {
  // Renewed before the window check, so it happens even when there is no table window.
  c.props.ChestLife.Renew();
  if (!c.MainForm) return;
  table::MainForm& f = *c.MainForm;
  // Slots 1 to 9 are unloaded, but slot 0 is only hidden and disabled, because the loop below and
  // InitPropPlugin keep using index 0.
  for (int k : f.ImgProp.Indexes()) {
    if (k != 0) f.ImgProp.Unload(k);
  }
  f.ImgProp[0].SetVisible(false);
  f.ImgProp[0].SetEnabled(false);
  f.LbProp.SetCaption("");
  f.LbProp.SetVisible(false);
}

}  // namespace

// Only states above zero count. Off (-1) and not started (0) both give false, so every hook
// guarded by this leaves the plug-in alone in those states.
bool Running(const Client& c) { return c.props.Prop_GameDllState > 0; }

bool InitPropPlugin(Client& c) {
  PropsState& s = c.props;
  if (c.MainForm) {
    table::MainForm& f = *c.MainForm;
    f.Bank.SetVisible(true);
    f.Bank.BringToFront();
    f.SetKeyPreview(true);
  }
  c.random->Seed(static_cast<std::uint32_t>(c.loop.SecondsSinceMidnight()));
  s.AwardNames = {};
  platform::PropsPlugin& plugin = *c.PropPlugin;
  // Creation is tried only with no object and state 0. A refusal sets RefusedForRun, so later
  // calls in this run give up at the check above without calling Create again.
  if (!plugin.HasObject() && s.Prop_GameDllState == kPropsNotStarted) {
    if (!c.session.LoggedIn || s.RefusedForRun) {
      s.Prop_GameDllState = kPropsOff;
      return false;
    }
    std::string why;
    switch (plugin.Create(why)) {
      case platform::PropLoad::kLoaded: break;
      case platform::PropLoad::kMissing:
        s.Prop_GameDllState = kPropsOff;
        return false;
      case platform::PropLoad::kRefused:
        std::cerr << "pelmark: props plug-in not used: " << why << "\n";
        s.RefusedForRun = true;
        s.Prop_GameDllState = kPropsOff;
        return false;
    }
  }
  // An object created earlier skips the block above and starts again here. Without an object, any
  // state other than 0 ends the start here.
  if (!plugin.HasObject() || !c.session.LoggedIn) {
    s.Prop_GameDllState = kPropsOff;
    return false;
  }
  // While Initdll and GetBaoInfo run, Running(c) is false, so the guarded calls in this file do
  // not reach the half-started plug-in.
  s.Prop_GameDllState = kPropsOff;  // stays so unless the start gets through
  platform::PropStartArgs args;
  args.account = c.session.Line.Account;
  args.password = s.PropPass;
  // Mode 1 only when ScaleY is exactly 1.0; any scaled table gives 2.
  args.sizeMode = c.table.ScaleY == 1.0 ? 1 : 2;
  args.propArg = c.session.Line.PropArg;
  // A failed start sets state 0, not off, and releases the object. The next player information
  // then calls InitPropPlugin again, which tries Create anew.
  if (!plugin.Initdll(args)) {
    s.PropPoll = false;
    s.Prop_GameDllState = kPropsNotStarted;
    plugin.Release();
    return false;
  }
  platform::PropChestLayout layout;
  // GetBaoInfo is skipped-over in effect: an unusable layout is not kept, the pictures are nulled,
  // and the plug-in runs as state 1 without chests.
  const bool chests = plugin.GetBaoInfo(layout) && UsableLayout(layout, s.ChestPic, s.AwardPic);
  s.Layout = chests ? layout : platform::PropChestLayout{};
  if (!chests) s.ChestPic = s.AwardPic = nullptr;
  s.Prop_GameDllState = chests ? kPropsWithChests : kPropsStarted;
  if (c.MainForm) {
    table::MainForm& f = *c.MainForm;
    f.ImgProp[0].SetVisible(false);
    f.ImgProp[0].SetEnabled(false);
    for (int k = 1; k < kChestSlots; ++k) {
      if (!f.ImgProp.Exists(k)) f.ImgProp.Load(k);
      f.ImgProp[k].SetVisible(false);
      f.ImgProp[k].SetEnabled(false);
    }
  }
  // From here PumpPropPlugin runs each tick.
  s.PropPoll = true;
  return true;
}

void ExitPropPlugin(Client& c, int code) {
  PropsState& s = c.props;
  // A plug-in that is not running gets no InitExit. Its images, timer and layout are left as they
  // are.
  if (!Running(c)) return;
  c.PropPlugin->InitExit(code);
  // State 0, not off, so AfterPlayerInfo may start the kept object again.
  s.Prop_GameDllState = kPropsNotStarted;
  s.PropPoll = false;
  // Stops TimerProp, whose tick drives AwardTick.
  if (c.MainForm) c.MainForm->TimerProp.SetEnabled(false);
  s.ChestChoosing = false;
  s.AwardRunning = false;
  RemoveChestImages(c);
  // The chest layout and its pictures are the exited start's; the next start asks again.
  s.Layout = platform::PropChestLayout{};
  s.ChestPic = nullptr;
  s.AwardPic = nullptr;
}

void UnloadPropPlugin(Client& c) {
  // Release happens even when the plug-in was not running, because ExitPropPlugin then returns at
  // once.
  ExitPropPlugin(c, 1);
  c.PropPlugin->Release();
}

void ResetPropSession(Client& c) {
  PropsState& s = c.props;
  // Cleared before the shutdown so no older settlement is later shown from SettleMsg.
  s.SettlePending = false;
  s.ScoreInfoPending = false;
  s.ChestLife.Renew();
  ExitPropPlugin(c, 0);
}

void ResetProps(Client& c) {
  PropsState& s = c.props;
  if (c.MainForm) {
    table::MainForm& f = *c.MainForm;
    bool removed = false;
    // ChestLife is renewed only when some image was actually shown or enabled. A hand with nothing
    // visible keeps it.
    for (int k : f.ImgProp.Indexes()) {
      toolkit::Image& img = f.ImgProp[k];
      if (img.Visible() || img.Enabled()) {
        img.SetVisible(false);
        img.SetEnabled(false);
        removed = true;
      }
    }
    if (removed) s.ChestLife.Renew();
    if (f.LbProp.Visible()) {
      f.LbProp.SetCaption("");
      f.LbProp.SetVisible(false);
    }
  }
  if (Running(c)) c.PropPlugin->InitShowNext(true);
  s.PropResultText = {};
  s.AwardLines.clear();
  s.PropGold = {};
}

void OnTableClosed(Client& c) {
  // SettleDeferred is 1 while OnHandOver holds the settlement for the plug-in. The shutdown is
  // then noted and done by AfterSettlement once the settlement has been displayed.
  if (c.table.SettleDeferred == 1) {
    c.table.LeftDuringSettle = true;
  } else {
    ExitPropPlugin(c, 0);
  }
}

void AfterSettlement(Client& c) {
  if (c.table.LeftDuringSettle) {
    ExitPropPlugin(c, 0);
  } else {
    // A value of 2 marks the settlement as shown, so a later close shuts down at once.
    c.table.SettleDeferred = 2;
  }
}

void BeforePlayerInfo(Client& c, int p) {
  // Only positions 1 and 2 are cleared; position 0 never is.
  if (p == 1 || p == 2) ClearUser(c, p);
}

void AfterPlayerInfo(Client& c, int p, bool propsOff) {
  PropsState& s = c.props;
  // The hall switch must be exactly 1. A start is tried only from state 0, so an off state set
  // here stays off for later player information.
  if (propsOff || c.session.Line.Prop_swicth != 1) {
    s.Prop_GameDllState = kPropsOff;
  } else if (s.Prop_GameDllState == kPropsNotStarted) {
    InitPropPlugin(c);
  }
  // Bounds p before it indexes the three-entry PlayerInfo and custom arrays; this also makes the
  // int16 cast below exact.
  if (p < 0 || p > 2) return;
  const auto pp = static_cast<std::size_t>(p);
  const PlayerInfoRec& info = c.PlayerInfo[pp];
  // Players with no coins, or a missing object, are not passed to the plug-in.
  if (!c.PropPlugin->HasObject() || info.Coins <= 0) return;
  platform::PropUserInfo user;
  user.nick = info.Nick;
  user.account = c.custom[pp].name;
  user.seatBit = c.custom[pp].SeatBit;
  user.position = static_cast<std::int16_t>(p);
  user.credit = info.Credit != 0;
  user.sex = info.Sex;
  user.remark = info.Remark;
  user.figure = info.Figure;
  if (!c.PropPlugin->SetUserinfo(user)) {
    // The plug-in will not have this player: props stop for the run. The shutdown stops the
    // props step and the chest phase, so a settlement not shown yet (held for the results, or
    // waiting behind the chests) is shown here from its kept copy.
    const bool unshown = s.SettlePending || client::TablePhase(c) == client::Phase::Settling;
    ExitPropPlugin(c, 0);
    // ExitPropPlugin leaves state 0. Setting off afterwards stops AfterPlayerInfo from starting
    // the plug-in again.
    s.Prop_GameDllState = kPropsOff;
    s.SettlePending = false;
    if (unshown) Settle(c, s.SettleMsg);
  }
  // The Tou image is shown whether or not SetUserinfo succeeded.
  if (c.MainForm && c.MainForm->Tou.Exists(p)) c.MainForm->Tou[p].SetVisible(true);
}

void ClearUser(Client& c, int p) {
  if (Running(c)) c.PropPlugin->ClearUser(p);
}

void OnPropFrame(Client& c, const protocol::PropFrameMsg& m) {
  if (!Running(c)) return;
  // Makes PumpPropPlugin wait for GetScoreInfo before showing a held settlement.
  if (m.Type() == protocol::msgtype::kPropMsg46) c.props.ScoreInfoPending = true;
  c.PropPlugin->Rec_MSG(std::span<const std::uint8_t, 272>(m.block.bytes()));
}

void OnChat(Client& c, const protocol::ChatMsg& m) {
  if (m.IsPropFrame()) OnPropFrame(c, m.frame);
}

// ---- Texts ----

void ShowSysMsg(Client& c, const std::string& text) {
  chat::TalkForm& talk = chat::Talk(c);
  // Lines wrap at 41 columns, and the list scrolls to its last entry.
  chat::AddWrappedText(talk.Text1, text, 41);
  if (talk.Text1.ListCount() > 0) talk.Text1.SetTopIndex(talk.Text1.ListCount() - 1);
  // Counts UTF-8 characters, not bytes.
  chat::PushTicker(c, FirstChars(text, 45));
}

// Steps through the text by CharLength and counts each character 1 or 2. For example, "ab"
// followed by one character that is not single-byte gives 1 + 1 + 2 = 4.
int GetTextWidth(std::string_view text) {
  int width = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::string_view rest = text.substr(i);
    width += chat::IsSingleByteChar(rest) ? 1 : 2;
    i += CharLength(rest);
  }
  return width;
}

// ---- Table hooks ----

void RecState(Client& c, int kind, bool flag, int position) {
  if (Running(c)) c.PropPlugin->rec_state(kind, flag, position);
}

void SetKeyDown(Client& c, int key) {
  // Keys outside 112 to 117 are dropped even while the plug-in runs.
  if (key < 112 || key > 117) return;
  if (Running(c)) c.PropPlugin->SetKeyDown(key);
}

void SetBankState(Client& c, int state) {
  if (Running(c)) c.PropPlugin->setbankstate(state);
}

void FixBuffPos(Client& c) {
  if (Running(c)) c.PropPlugin->FixBuffPos();
}

void UpdataMyProp(Client& c) {
  if (Running(c)) c.PropPlugin->UpdataMyProp(false);
}

}  // namespace pelmark::props
