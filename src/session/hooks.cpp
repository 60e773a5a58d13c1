/*
 * Fills the client's hook table with lambdas that forward each hook to the session, view, chat,
 * sound, hand, video or props function that does the work. Every lambda captures the client by
 * reference, so the client must outlive the hooks, and WireHooks must run before any hook is
 * called.
 */
#include "chat/chat.h"
#include "connection/connection.h"
#include "hand/boards.h"
#include "hand/hand.h"
#include "props/props.h"
#include "session/session.h"
#include "session/table_view.h"
#include "sound/settings.h"
#include "video/video.h"

namespace pelmark::session {

void WireHooks(Client& c) {
  client::Hooks& h = c.hooks;

  h.showProxyFailure = [&c](const std::string& text) { ShowProxyFailure(c, text); };
  h.proxySucceeded = [&c] {
    connection::PostToHall(c, connection::kHallOnlineMsg);
    // On the first line: the second is the login's, whose reply replaces it.
    view::SysMsgClear(c, 0);
    view::SysMsgAdd(c, 0, connection::kProxyConnectedLine);
  };
  // Sets the reply deadline first (only while reconnecting and when none is set), so the loop's
  // first tick can already find the answer overdue.
  h.startMainLoop = [&c] {
    AwaitReply(c);
    StartMainLoop(c);
  };
  // Restores the hall before ending with the failure code, the same order the dispatcher uses.
  h.ringOverflow = [&c] {
    connection::RestoreHall(c);
    c.End(client::kExitFailure);
  };

  h.talkVisible = [&c](bool v) { chat::Talk(c).SetVisible(v); };
  h.huifuVisible = [&c](bool v) { chat::huifu(c).SetVisible(v); };
  // Hiding acts only on a VosSet already present.
  h.vosSetVisible = [&c](bool v) {
    if (v) {
      sound::SettingsDialog(c).SetVisible(true);
    } else if (c.VosSet) {
      c.VosSet->SetVisible(false);
    }
  };

  h.endTurn = [&c] { hand::EndTurn(c); };

  h.resetTableView = [&c] { view::ResetTableView(c); };

  h.switchVideo = [&c](bool on) { video::SwitchVideo(c, on); };
  h.loginVideoServer = [&c] { video::LoginVideoServer(c); };
  h.showLocalVideo = [&c](bool capturing) { video::ShowLocalVideo(c, capturing); };
  h.requestVideo = [&c] { video::RequestVideo(c); };

  h.resetProps = [&c] { props::ResetProps(c); };
  h.recState = [&c](int kind, bool flag, int position) { props::RecState(c, kind, flag, position); };
  h.setKeyDown = [&c](int key) { props::SetKeyDown(c, key); };
  h.setBankState = [&c](int state) { props::SetBankState(c, state); };
  h.viewMouseMove = [&c](int view, double x, double y) { props::OnViewMouseMove(c, view, x, y); };
}

}  // namespace pelmark::session
