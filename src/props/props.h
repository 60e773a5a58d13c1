// The props plug-in at the table: its start and shutdown, the frames it trades with the server,
// the items it queues for the main loop, the settlement held while it prepares treasure chests,
// the chest phase, its notices, its overlay over the video views and the table events it is told.
//
// The subsystems below props reach it through c.hooks (wired by the session's start-up); the
// session calls these procedures directly. Every call into the plug-in happens only while it runs
// (c.props.Prop_GameDllState 1 or more), except the start's own calls and the overlay's hiding.
#pragma once

#include <string>
#include <string_view>

#include "client/client.h"
#include "protocol/messages.h"

namespace pelmark::props {

// Sets the table window's handlers that belong to props: the chest images' clicks, TimerProp,
// the store button and the overlay's hover zones. Called once the table window exists.
void Wire(Client& c);

// ---- Start and shutdown ----

// Starts the plug-in when it is not started: state 1 or 2 with the props step running, -1 when
// not logged in or the library is missing or refused, 0 again when it refuses to start.
// True when it started.
bool InitPropPlugin(Client& c);
// Shuts a running plug-in down (code 1 when the program ends, else 0): the chest phase, the
// notice and the chest images go; the object stays for a later start.
void ExitPropPlugin(Client& c, int code);
// The table window unloads: shutdown with code 1, then the object goes.
void UnloadPropPlugin(Client& c);
// The return to idle, a reconnection given up or refused: no held settlement survives it, and
// a running plug-in is shut down.
void ResetPropSession(Client& c);

// ---- Per hand ----

// A new hand: the chest images and the notice are cleared, the plug-in told InitShowNext(True)
// while it runs, the last results emptied.
void ResetProps(Client& c);
// The settlement message (type 9), after the hand's own steps moved the table to Settling (a
// settlement the hand did not take is none of this): the held frames' switches set; shown at
// once unless the plug-in runs, else held for the props step.
void OnHandOver(Client& c, const protocol::HandOverMsg& m);
// A table closed for seats short of coins (type 16) or a kick (type 22): while the settlement is
// with the plug-in the shutdown waits for its display, else a running plug-in is shut down now.
void OnTableClosed(Client& c);
// The end of every settlement display: the shutdown a close asked for meanwhile, else the
// settlement counts as shown.
void AfterSettlement(Client& c);

// ---- The dispatcher's hand-offs ----

// Player information for position p: before the record is taken in (the old player there goes)
// and after it (start or switch off by byte 255 and the hall's switch; tell the plug-in the
// player). `propsOff` is byte 255.
void BeforePlayerInfo(Client& c, int p);
void AfterPlayerInfo(Client& c, int p, bool propsOff);
// A player removed at position p (player left, coins short).
void ClearUser(Client& c, int p);
// Types 44, 45, 46 and every type without a handler of its own: to the plug-in while it runs;
// a type 46 makes the held settlement wait for the plug-in's results.
void OnPropFrame(Client& c, const protocol::PropFrameMsg& m);
// A chat message: the plug-in's own chat frames (subtype 260 or 272) go to it as OnPropFrame
// passes a frame; every other line is the chat's.
void OnChat(Client& c, const protocol::ChatMsg& m);

// ---- The main loop ----

// The props step, every tick while c.props.PropPoll: the queued items, the held settlement and
// the chest countdown. False: the plug-in stopped during an item; the tick ends here.
bool PumpPropPlugin(Client& c);
// The send step's look at each queued message before it goes: from a settlement to the next
// deal the plug-in's first smoke frame and first render-smoke frame are kept back, one each
// (HeldSmokeMsg, HeldRenderSmokeMsg), to go out with the deal. True when `m` was kept: it is
// not sent now.
bool HoldBack(Client& c, const protocol::MessageBlock& m);
// A login: nothing is held back, and nothing kept goes out with the next deal.
void ForgetHeldFrames(Client& c);

// ---- Texts ----

// A line in the chat history and the ticker.
void ShowSysMsg(Client& c, const std::string& text);
// Display width in columns: 2 for a double-byte character in GBK, 1 for any other.
int GetTextWidth(std::string_view text);

// ---- Table hooks (each calls the plug-in only while it runs) ----

// rec_state(kind, flag, position): 1 system sounds, 2 a video view closed, 3 connected.
void RecState(Client& c, int kind, bool flag, int position = 0);
// A function key (112 to 117) for the plug-in; other keys are ignored.
void SetKeyDown(Client& c, int key);
// 0 opens the prop store, 2 a dialog covers the table.
void SetBankState(Client& c, int state);
void FixBuffPos(Client& c);
void UpdataMyProp(Client& c);
// The pointer over video view `view` (0 own pane, 1 left, 2 right) at x, y pixels of it: the
// plug-in's overlay, asked for once per entry.
void OnViewMouseMove(Client& c, int view, double x, double y);
// The pointer left the views: a shown overlay is hidden, whatever the state.
void OnLeaveViews(Client& c);

}  // namespace pelmark::props
