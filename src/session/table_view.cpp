#include "session/table_view.h"

#include <algorithm>

#include "platform/web.h"
#include "table/main_form.h"

namespace pelmark::session::view {

namespace {

void Record(Client& c, std::string what) { c.session.StandInCalls.push_back(std::move(what)); }

std::string Lower(std::string s) {
  for (char& ch : s) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return s;
}

// True when the web address's host (with its port, when the setting names one) is `host`.
bool OnHost(const std::string& url, const std::string& host) {
  const std::size_t start = url.find("://");
  if (start == std::string::npos) return false;
  std::string authority = url.substr(start + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.find('@') != std::string::npos) return false;  // no user part to hide behind
  const std::string want = Lower(host);
  authority = Lower(authority);
  if (authority == want) return true;
  return want.find(':') == std::string::npos && authority.rfind(want + ":", 0) == 0;
}

}  // namespace

void MinimizeTable(Client& c) {
  if (c.MainForm) c.MainForm->SetWindowState(toolkit::kMinimized);
}

void RestoreTable(Client& c) {
  if (!c.MainForm) return;
  c.MainForm->SetWindowState(toolkit::kNormal);
  c.MainForm->SetFocus();
}

bool TableMinimized(const Client& c) {
  return c.MainForm && c.MainForm->GetWindowState() == toolkit::kMinimized;
}

void FitWindow(Client& c) {
  if (!c.MainForm) return;
  const double w = std::min(c.screen->Width(), 1024);
  const double h = std::min(c.screen->Height(), 768);
  c.MainForm->Move(0, 0, w, h);
}

double ScaleX(const Client& c) {
  return c.screen->Width() < 1024 || c.screen->Height() < 768 ? 800.0 / 1024.0 : 1.0;
}

void InitSeatLayout(Client&) {}
void InitCardLayout(Client&) {}
void ResetTableView(Client& c) { Record(c, "ResetTableView"); }
void ClearGameData(Client& c) {
  c.session.InGame = false;
  c.session.InfoMsgCount = 0;
  Record(c, "ClearGameData");
}

void SysMsgClear(Client&, int) {}
void SysMsgAdd(Client&, int, const std::string&) {}
std::string SysMsgFirst(const Client&, int) { return {}; }

void ShowSeatLabels(Client&, int, const std::string&, const std::string&, const std::string&) {}
bool SeatNameShown(const Client&, int) { return false; }
void ShowAvatar(Client&, int, int) {}
void ClearSeat(Client&, int) {}
void ClearAvatar(Client&, int) {}
void LoadReadyMark(Client&, int, int) {}
void ShowReadyMark(Client&, int) {}
void HideReadyMark(Client&, int) {}
bool ReadyMarkShown(const Client&, int) { return false; }

void ShowWealth(Client&, std::int32_t, bool) {}
void HideWealth(Client&) {}

void LayOutShuffle(Client&) {}
void PlayShuffle(Client&) {}
void StopShuffle(Client& c) {
  c.session.ShuffleRunning = false;
  c.session.ShuffleShown = false;
}
void HideMultipleAndBaseScore(Client&) {}

void HideClock(Client&) {}
void ResetReadyButton(Client& c) { c.session.ButtonDone[2] = false; }

void ChatButtonBlink(Client&, bool) {}
void HideBidBubble(Client&) {}
void ClearChatBox(Client&) {}

void HideVideoCovers(Client&) {}

void MarkDialect(Client&, int) {}

void ShowWebPanels(Client& c, const std::string& infoUrl) {
  // Only pages on the configured web host are loaded; without one, none.
  const std::string host = c.settings->WebHost();
  if (host.empty()) return;
  if (!infoUrl.empty() && platform::IsWebAddress(infoUrl) && OnHost(infoUrl, host)) {
    c.web->Navigate(1, infoUrl);
  }
  c.web->Navigate(2, "http://" + host + (ScaleX(c) == 1.0 ? "/ad/adpmk.php" : "/ad/adpmk_86.php"));
}

}  // namespace pelmark::session::view
