/*
 * Parses the command line into Options, supplies the help text, and runs GameServer, which joins a
 * NetServer to a Table. The socket layer reports four events to GameServer's handlers: a new
 * connection is timed in `unseated_`, an incoming block is logged and handed to the table with the
 * time and peer address, a close is forgotten and reported to the table, and seatedness is asked
 * of the table. The table replies through three callbacks into `net_`: whole blocks, closes, and
 * raw partial bytes. RunOnce polls the sockets no longer than the table's next deadline, then
 * ticks the table, then closes connections still unseated past the login timeout.
 */
#include "server.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <random>
#include <sstream>

#include "protocol/message_layout.h"

namespace pelmark::server {

namespace {

// Succeeds only when the whole string is a decimal number within lo..hi; `out` is left untouched
// otherwise. "12x" fails because parsing stops before the 'x'. An empty string, a leading '+' or a
// leading space also fail, since from_chars takes none of them.
bool ParseInt(const std::string& s, long lo, long hi, long& out) {
  long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

// How much of a block the log shows. A play and the play's echo go up to their last card field,
// so a check can compare every card; any other block only its header and first fields, which
// stop before the login's password (from byte 32 on).
std::size_t LoggedBytes(const protocol::MessageBlock& m) {
  switch (m.Type()) {
    case protocol::msgtype::kPlayMsg:
      return protocol::play::kWildEntries.End();
    case protocol::msgtype::kPlayStateMsg:
      return protocol::playstate::kCards.End();
    default:
      return 24;
  }
}

// Writes each logged byte as two lowercase hex digits, high nibble first, so 0xA7 becomes "a7" and
// the text is twice LoggedBytes long.
std::string Hex(const protocol::MessageBlock& m) {
  static const char* kDigits = "0123456789abcdef";
  const std::size_t n = LoggedBytes(m);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += kDigits[m.bytes()[i] >> 4];
    s += kDigits[m.bytes()[i] & 15];
  }
  return s;
}

// The card ids of --hand ("4,8,52"): 1 to 17 different ids 0-53; empty when the text is not that.
std::vector<int> ParseCardIds(const std::string& text) {
  std::vector<int> ids;
  std::size_t from = 0;
  // The `<=` runs one more piece after the last comma, so "4,8," ends on an empty piece, which
  // ParseInt refuses. Empty text fails the same way. For "4,8,52": the commas at 1 and 3 give 4
  // and 8. The third search misses, so min() ends the piece at 6, giving 52, and `from` becomes 7,
  // which stops the loop.
  while (from <= text.size()) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    long id = 0;
    if (!ParseInt(text.substr(from, comma - from), 0, 53, id)) return {};
    // A repeated id rejects the whole list rather than being skipped.
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return {};
    ids.push_back(static_cast<int>(id));
    from = comma + 1;
  }
  // More ids than the deal's card count also make the result empty, the same as any other bad
  // text.
  return ids.size() <= protocol::deal::kCardCount ? ids : std::vector<int>{};
}

}  // namespace

std::string Usage() {
  return "Usage: pelmark-server [options]\n"
         "A stand-in game server for the pelmark table client. It runs one table of three\n"
         "seats. Seats no client takes are played by the server itself (robot1, robot2, ...),\n"
         "which is always ready: a hand is dealt as soon as every client at the table has\n"
         "said it is ready, and between hands a new client takes a robot's seat.\n"
         "\n"
         "Login results (the reply's result byte):\n"
         "  1  accepted: the client has a seat\n"
         "  2  no seat: the account is at the table already, or no seat is free (three\n"
         "     clients, or a hand in play). A player whose connection drops keeps the seat\n"
         "     for 90 s to reconnect; a login with that account gets 2 meanwhile\n"
         "  3  verification failed: an empty account, an account with characters outside\n"
         "     ASCII, or (with --password-file) a wrong password\n"
         "Refusals are logged on stderr with their reason (at most 20 a second). A reconnection\n"
         "needs the reconnect id of the player's last deal and his echo token, and with them\n"
         "is taken at once and never refused: a link of the player's the server still holds\n"
         "is closed. After 3 failed attempts from one address within 60 s, that address's\n"
         "failed requests are answered one a second; the others wait.\n"
         "\n"
         "What a seat sends to the others: chat, 5 lines at once, then 2 a second; the props\n"
         "plug-in's frames (types 44 and 45), 8 at once, then 4 a second. What comes over that\n"
         "is dropped (and logged once a flood). Joins: one address may take a seat 6 times at\n"
         "once, then once every 5 s, and all addresses together 10 times at once, then once\n"
         "every 2 s; a login over that gets 2 (no seat).\n"
         "\n"
         "Connections: at most 4096 at once (fewer when the limit on open files is lower).\n"
         "When all are taken, a newcomer takes the place of a connection waiting to log in:\n"
         "the oldest from the address with the most of them, whatever that address. A\n"
         "connection that has not logged in within the login timeout is closed. Seated\n"
         "players are served first and never make room.\n"
         "\n"
         "  --host ADDR          IPv4 address to listen on (default 127.0.0.1)\n"
         "  --port N             TCP port; 0 (the default) picks a free one. The port is\n"
         "                       printed on stdout as \"port N\" once the server listens\n"
         "  --wild N             wild cards in play in every hand, 0 to 4, or \"random\"\n"
         "                       (the default: drawn for every hand)\n"
         "  --turn-time S        seconds for a play turn, 2 to 255 (default 20)\n"
         "  --password-file F    refuse every login whose password is not the first line\n"
         "                       of F (default: any password is taken)\n"
         "  --seed N             seed of the shuffle and of the server's own players\n"
         "                       (default: drawn from the system)\n"
         "  --robot-delay MS     how long the server's own players take to act (default 800)\n"
         "  --wild-rank R        the wild cards' rank in every hand, 3-10, 11 J, 12 Q, 13 K,\n"
         "                       14 A, 15 the two (default: drawn for every hand)\n"
         "  --hand IDS           the first client seat is dealt these cards in every hand,\n"
         "                       the rest of its hand and the other seats' from the shuffle:\n"
         "                       1-17 different card ids, separated by commas; a card's id\n"
         "                       is 4 x (rank - 3) + suit (0 diamonds, 1 clubs, 2 hearts,\n"
         "                       3 spades), 52 the small joker, 53 the big one\n"
         "  --login-timeout S    seconds a new connection has to log in, 1 to 3600 (default 5)\n"
         "  --drop-after N[/B]   when the N-th block for a client's seat is due (counted from\n"
         "                       its login reply, over the whole run), write only its first\n"
         "                       B bytes (0-271, default 0) and close the connection; the\n"
         "                       whole block waits, with whatever else the seat misses, for\n"
         "                       the player's reconnection. Repeatable\n"
         "  --script FILE        instead of a table, accept one client and play the steps of\n"
         "                       FILE against it; the exit status says whether they passed.\n"
         "                       TERM or INT ends it at once, with 1 before the last step.\n"
         "                       Steps, one a line ('#' starts a comment):\n"
         "                         send TYPE [N=V ...] [N:HEX] [N=\"text\"]\n"
         "                         sendraw HEX\n"
         "                         expect TYPE [N=V ...] [N:HEX] [N=\"text\"] [timeout=MS] [after=MS]\n"
         "                         wait MS\n"
         "                         quiet MS  (nothing but keep-alives, and no new\n"
         "                                    connection, for MS)\n"
         "                         hold [timeout=MS]  (until a line on standard input)\n"
         "                         close  (the steps after it talk to the client's\n"
         "                                 next connection, a reconnection)\n"
         "  --ignore-reconnects  take reconnect requests (and whatever else comes before a\n"
         "                       login) and never answer them; the connection stays until\n"
         "                       the login timeout closes it\n"
         "  --props              allow the props plug-in: player information says so, its\n"
         "                       frames (types 44, 45) reach the other clients, and a type-46\n"
         "                       frame goes to each client before every settlement\n"
         "  --video-port N       also run the video relay on TCP port N; 0 picks a free one,\n"
         "                       printed on stdout as \"video port N\". Without it: no relay\n"
         "  --info-url URL       the information page's address the login reply carries\n"
         "                       (default: none)\n"
         "  --verbose            log every message in and out on stderr (in hex: a play and\n"
         "                       its echo up to the last card, any other message its first\n"
         "                       24 bytes), and the hand's multiple after the landlord\n"
         "                       message and each doubling step\n"
         "  --help               this text\n";
}

// Options are read left to right. A repeated option overwrites the earlier value, except
// --drop-after, whose entries accumulate in `cuts`. Fields that no argument names keep the value
// `out` came with, except robotDelayMs and, without --seed, the seed.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Reset before the loop so that a --robot-delay anywhere in the arguments wins, and its absence
  // gives 800.
  out.table.robotDelayMs = 800;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Consumes the next argument by advancing `i`, so the loop does not read a value as an option.
    // Returns false when the option is the last argument.
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string v;
    long n = 0;
    if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--props") {
      out.table.props = true;
    } else if (a == "--ignore-reconnects") {
      out.table.ignoreReconnects = true;
    } else if (a == "--verbose") {
      out.verbose = true;
    } else if (a == "--host") {
      if (!value(out.host)) return fail("--host needs an address");
    } else if (a == "--video-port") {
      if (!value(v) || !ParseInt(v, 0, 65535, n)) return fail("--video-port needs a number 0-65535");
      out.videoPort = n;
    } else if (a == "--port") {
      if (!value(v) || !ParseInt(v, 0, 65535, n)) return fail("--port needs a number 0-65535");
      out.port = static_cast<std::uint16_t>(n);
    } else if (a == "--wild") {
      if (!value(v)) return fail("--wild needs 0-4 or random");
      if (v == "random") {
        out.table.wildCount = -1;
      } else if (ParseInt(v, 0, 4, n)) {
        out.table.wildCount = static_cast<int>(n);
      } else {
        return fail("--wild needs 0-4 or random");
      }
    } else if (a == "--turn-time") {
      if (!value(v) || !ParseInt(v, 2, 255, n)) return fail("--turn-time needs 2-255 seconds");
      out.table.turnSecs = static_cast<int>(n);
    } else if (a == "--password-file") {
      if (!value(v)) return fail("--password-file needs a file");
      // Only the first line of the file counts. A trailing '\r' is stripped so a file saved with
      // CRLF endings still matches.
      std::ifstream f(v);
      if (!f) return fail("cannot read the password file " + v);
      std::string pw;
      std::getline(f, pw);
      if (!pw.empty() && pw.back() == '\r') pw.pop_back();
      out.table.checkPassword = true;
      out.table.password = pw;
    } else if (a == "--seed") {
      if (!value(v) || !ParseInt(v, 0, 4294967295L, n)) return fail("--seed needs a number");
      out.table.seed = static_cast<std::uint32_t>(n);
      out.seedGiven = true;
    } else if (a == "--robot-delay") {
      if (!value(v) || !ParseInt(v, 0, 60000, n)) return fail("--robot-delay needs 0-60000 ms");
      out.table.robotDelayMs = static_cast<int>(n);
    } else if (a == "--login-timeout") {
      if (!value(v) || !ParseInt(v, 1, 3600, n)) return fail("--login-timeout needs 1-3600 s");
      // Given in seconds and kept in milliseconds: 5 becomes 5000.
      out.loginTimeoutMs = static_cast<int>(n) * 1000;
    } else if (a == "--info-url") {
      if (!value(out.table.infoUrl)) return fail("--info-url needs an address");
      // Longer text would not fit the login reply's field, so it is refused here instead of being
      // cut later.
      if (out.table.infoUrl.size() > protocol::loginreply::kInfoUrl.size) {
        return fail("--info-url is longer than the login reply's 100 bytes");
      }
    } else if (a == "--drop-after") {
      const std::string bad = "--drop-after needs N or N/B (N from 1, B 0-271)";
      if (!value(v)) return fail(bad);
      const std::size_t slash = v.find('/');
      long bytes = 0;
      // Without a slash, substr(0, npos) is the whole text and `bytes` stays 0. For "7/20" the
      // seventh block is cut after 20 bytes, and B may go up to one byte short of a whole block.
      if (!ParseInt(v.substr(0, slash), 1, 1L << 30, n)) return fail(bad);
      if (slash != std::string::npos &&
          !ParseInt(v.substr(slash + 1), 0, static_cast<long>(protocol::kMessageSize) - 1, bytes)) {
        return fail(bad);
      }
      out.table.cuts.push_back({static_cast<int>(n), static_cast<int>(bytes)});
    } else if (a == "--wild-rank") {
      if (!value(v) || !ParseInt(v, 3, 15, n)) return fail("--wild-rank needs a rank 3-15");
      out.table.wildRank = static_cast<int>(n);
    } else if (a == "--hand") {
      // The assignment stores the parsed ids whatever they are, and an empty result is the sign of
      // bad text.
      if (!value(v) || (out.table.clientHand = ParseCardIds(v)).empty()) {
        return fail("--hand needs 1-17 different card ids 0-53, separated by commas");
      }
    } else if (a == "--script") {
      if (!value(out.scriptFile)) return fail("--script needs a file");
    } else {
      return fail("unknown option " + a);
    }
  }
  // Drawn after the loop, so a --seed anywhere among the arguments prevents it.
  if (!out.seedGiven) out.table.seed = std::random_device{}();
  return true;
}

// The four NetServer handlers are, in order: connection opened, block received, connection closed,
// and "is this connection seated". The last one lets the socket layer tell seated players from
// connections still waiting to log in.
GameServer::GameServer(TableConfig config, std::function<std::int64_t()> clock,
                       int loginTimeoutMs, std::size_t maxConnections)
    : clock_(std::move(clock)),
      loginTimeoutMs_(loginTimeoutMs),
      net_(NetServer::Handler{
          [this](int conn) { unseated_[conn] = clock_(); },
          [this](int conn, const protocol::MessageBlock& m) {
            if (log_) log_("in  " + std::to_string(conn) + " " + Hex(m));
            // `table_` is created in the constructor body after `net_`, so this handler
            // dereferences a table that exists only once construction has finished.
            table_->OnMessage(conn, m, clock_(), net_.PeerAddress(conn));
          },
          [this](int conn) {
            // Forgotten before the table hears of the close, so RunOnce never times out a
            // connection that is already gone.
            unseated_.erase(conn);
            if (log_) log_("closed " + std::to_string(conn));
            table_->OnDisconnect(conn, clock_());
          },
          [this](int conn) { return table_->seatOf(conn) >= 0; }},
           maxConnections) {
  // The table sends through three callbacks. Whole blocks go through the log and `net_.Send`.
  // Closes go to `net_.Close`. Raw bytes, which the table's --drop-after cuts use to write part of
  // a block, go to `net_.SendRaw`.
  table_ = std::make_unique<Table>(
      std::move(config),
      [this](int conn, const protocol::MessageBlock& m) {
        if (log_) log_("out " + std::to_string(conn) + " " + Hex(m));
        net_.Send(conn, m);
      },
      [this](int conn) { net_.Close(conn); },
      [this](int conn, const std::string& bytes) { net_.SendRaw(conn, bytes); });
}

// connOfAccount gives -1 for an empty account or for a seat whose player has dropped (conn < 0),
// so a player who is away does not pass this check.
bool GameServer::SeatedFrom(const std::string& account, std::uint32_t peer) const {
  const int conn = table_->connOfAccount(account);
  return conn >= 0 && net_.PeerAddress(conn) == peer;
}

bool GameServer::Listen(const std::string& host, std::uint16_t port, std::string* error) {
  return net_.Listen(host, port, error);
}

void GameServer::RunOnce(int maxWaitMs) {
  std::int64_t now = clock_();
  std::int64_t due = table_->NextDeadline();
  int wait = maxWaitMs;
  // With a deadline due at 1500, now 1000 and maxWaitMs 200, the wait is 200. A deadline already
  // passed gives 0, so the sockets are polled without blocking. No deadline (-1) leaves maxWaitMs
  // unchanged.
  if (due >= 0) wait = static_cast<int>(std::clamp<std::int64_t>(due - now, 0, maxWaitMs));
  net_.RunOnce(wait);
  // Read again because the socket wait may have taken up to `wait` milliseconds, and both the tick
  // and the login timeout need the current time.
  now = clock_();
  table_->Tick(now);
  for (auto it = unseated_.begin(); it != unseated_.end();) {
    // Once seated, a connection leaves the map for good and is never timed out again, even if it
    // later loses its seat.
    if (table_->seatOf(it->first) >= 0) {
      it = unseated_.erase(it);
    } else {
      // The comparison is strict: with a 5000 ms timeout and a connection opened at 0, it is
      // closed at the first pass where now is 5001 or later. Its entry is not erased here.
      if (now - it->second > loginTimeoutMs_) net_.Close(it->first);
      ++it;
    }
  }
}

}  // namespace pelmark::server
