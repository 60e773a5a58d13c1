// The hall's messages to the table window: status questions, leave, connect.
#include "connection/connection.h"
#include "protocol/message_layout.h"
#include "session/session.h"
#include "session/table_view.h"
#include "table/main_form.h"

namespace pelmark::session {

namespace {

bool SocketConnected(const Client& c) { return c.Winsock1->State() == platform::kSocketConnected; }

void StopWatch(Client& c) {
  c.conn.SoftTimers[connection::kDisconnectSlot].Stop();
  c.conn.SoftTimers[connection::kDisconnectSlot].Count = 0;
}

// Leaves the table (telling the server when connected) and returns to idle.
void LeaveAndIdle(Client& c) {
  if (SocketConnected(c)) {
    StopWatch(c);
    LeaveTable(c);
    if (c.Ended()) return;
  }
  ResetSession(c);
}

// The hall asks the client to connect to the game server again.
void Connect(Client& c) {
  SessionState& s = c.session;
  // A connect through the proxy waits inside itself; a second request meanwhile would start a
  // second handshake under the first one's wait.
  if (s.Connecting) return;
  // Logged in: the old connection's watch must not take the reopening for a lost connection.
  if (s.LoggedIn) StopWatch(c);
  StopReconnection(c);
  ForgetReconnectWait(c);
  connection::BeginConnection(c.conn);
  // A reconnection left the buffer a reconnect request: a fresh connect logs in.
  c.conn.check.SetType(protocol::msgtype::kLoginMsg);
  switch (c.conn.ProxyType) {
    case connection::kProxyDirect:
      connection::ResetBuffers(c.conn);
      c.Winsock1->RemoteHost = c.conn.GameServer.Host;
      c.Winsock1->RemotePort = c.conn.GameServer.Port;
      if (c.Winsock1->State() != platform::kSocketClosed) c.Winsock1->Close();
      c.Winsock1->Connect();
      StartMainLoop(c);
      c.conn.SoftTimers[connection::kLoginSlot].Start();
      break;
    case connection::kProxySocks5:
      ConnectThroughProxy(c);
      if (c.Ended()) return;
      break;
    default:
      break;
  }
  view::ResetReadyButton(c);
  view::HideClock(c);
}

}  // namespace

std::uint32_t WindowProc(Client& c, const platform::HallMessage& m) {
  if (!c.session.WindowProcInstalled || c.Ended()) return 0;
  switch (m.message) {
    case connection::kHallInGameMsg:
      if (!c.hall->Find()) return 0;
      connection::PostToHall(c, c.hand.InGame ? connection::kHallInGameMsg : connection::kHallIdleMsg);
      return 0;
    case connection::kHallOnlineMsg:
      if (!c.hall->Find()) return 0;
      if (c.conn.Connected) {
        connection::PostToHall(c, connection::kHallConnectedMsg);
      } else if (c.hand.InGame) {
        connection::PostToHall(c, connection::kHallInGameMsg);
      } else {
        LeaveAndIdle(c);
        if (c.Ended()) return 0;
        connection::PostToHall(c, connection::kHallIdleMsg);
      }
      return 0;
    case connection::kHallIdleMsg:
      LeaveAndIdle(c);
      if (c.Ended()) return 0;
      connection::PostToHall(c, connection::kHallIdleMsg);
      return 0;
    case connection::kHallConnectMsg:
      Connect(c);
      return 0;
    default:
      return 0;
  }
}

}  // namespace pelmark::session
