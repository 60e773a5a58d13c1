// The real program idle at a full table, logged in, with props off and with the stand-in plug-in
// running (started by pelmark-hall against pelmark-server with props on, on an X server of its
// own when Xvfb is there, else Qt's offscreen platform), and once more with props off and no
// camera; beside them, in the same run on the same X server, a bare Qt window program with one
// 50 ms timer (the floor of the client's 50 ms main loop). Over the measuring time (30 s unless
// given in seconds as the first argument), after a settling time: wake-ups per second (context
// switches of all the client's threads, and of its main thread alone), its CPU time as a share of
// one core, and its RSS and PSS at the end.
// CPU moves with the machine's load, so it is also measured as a ratio: a second bare program
// runs beside each client run, both on one CPU while they are measured, and both are read over
// the same stretches of time (slices of 5 s), so that whatever else the machine does falls on both
// alike (on CPUs of their own, the same two programs came out 1.2x to 1.9x apart run to run).
// Goals of the idle table with no camera (the default where the machine has none): wake-ups at
// most 1.1 times the bare program's, CPU at most 1.5 times the bare program's beside it, RSS at
// most twice the bare program's, neither GStreamer nor the web engine mapped (each is loaded at
// its first use).
// With props on: at most 21 wake-ups a second, CPU at most 1.5 times the bare program's beside
// it, PSS under 60 MiB.
// Then hands (20 unless given as the second argument; 0 skips them), no camera, played as a
// player plays them: the table stays shown, and a player (xdotool on the table window, turns read
// from the server's --verbose log) answers every own turn after a moment, the server's players
// at the server's own pace: a bid or a pass in the bidding, no double, a pass with a right click
// when following, a card from the middle of the hand when leading, and Continue a few seconds
// after each settlement. Measured: each deal's first 3 s, second by second from the deal block's
// arrival (the server logs a block before it sends it; the worst second of all the deals and their
// mean; goal: no second above 100 wake-ups), the rest of the first hand (goal: at most twice the
// idle table's wake-ups) and RSS after the last settlement, once the heap's freed memory has gone
// back (goal: at most 1.2 times the idle table's RSS in the same run).
// Run: build/bench/props/bench_props_idle [seconds] [hands]; PELMARK_BENCH_CLIENT=PATH measures
// another build of the client.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"
#include "protocol/message_layout.h"
#include "server_log.h"
#include "shared/proc_stats.h"
#include "shared/x_maps.h"
#include "support/temp_folder.h"

namespace {

using pelmark::bench::Children;
using pelmark::bench::ProcessTotals;
using pelmark::bench::RssKiB;
using pelmark::bench::ThreadTotals;
using pelmark::bench::TreePssKiB;
using pelmark::e2e::CountOf;
using pelmark::e2e::Have;
using pelmark::e2e::NowMs;
using pelmark::e2e::Output;
using pelmark::e2e::Process;
namespace msgtype = pelmark::protocol::msgtype;

constexpr int kSettleMs = 3000;
constexpr int kCpuSliceMs = 5000;

// The client measured: the build's, or another build of it named by PELMARK_BENCH_CLIENT, so that
// a baseline and a change are measured in the same run.
std::string ClientExe() {
  const char* other = std::getenv("PELMARK_BENCH_CLIENT");
  return other != nullptr && *other != '\0' ? other : PELMARK_CLIENT_EXE;
}

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " / " + five;
}

// Reads what the children wrote for `ms`: a child whose output is not read blocks once its pipe
// is full (Xvfb writes a screenful of keyboard warnings at each reset).
void PumpAll(const std::vector<Process*>& children, int ms) {
  const std::int64_t end = NowMs() + ms;
  do {
    for (Process* p : children) {
      if (p != nullptr) p->Pump(0);
    }
    ::usleep(50 * 1000);
  } while (NowMs() < end);
}

// The client's CPU against the bare program's beside it, over the same slices of time: the whole
// ratio, and the lowest and highest slice's.
struct CpuRatio {
  double ratio = 0;
  double lowest = 0;
  double highest = 0;
  double barePercent = 0;  // the bare program's own share of a core over the whole time
};

struct Figures {
  bool ok = false;
  double wakeUps = 0;      // all threads, per second
  double mainWakeUps = 0;  // the main thread, per second
  double cpuPercent = 0;   // of one core
  CpuRatio cpu;            // against the bare program beside it; 0 when there was none
  double pssMiB = 0;
  double rssMiB = 0;
  std::size_t threads = 0;
  std::string perThread;  // each thread's wake-ups per second, by name, busiest first
  std::string heavy;  // the heavy libraries mapped at the end, by name; empty for none
  bool sound = false;  // SDL2 mapped (the sound device)
};

// Of the libraries the client loads only when first needed, those an idle table without a camera
// that shows no page maps now: GStreamer (the first capture) and the web engine (the first page).
// SDL2 (the sound device) is left out: the table's music is its first sound.
std::string HeavyLibrariesMapped(const std::string& maps) {
  std::string found;
  for (const char* name : {"libgstreamer", "libQt6WebEngine"}) {
    if (maps.find(name) == std::string::npos) continue;
    found += found.empty() ? "" : ", ";
    found += name;
  }
  return found;
}

using Threads = std::vector<std::pair<int, pelmark::bench::NamedThread>>;

// What the threads did between two readings (with `only`, that thread alone): a thread that ended
// between them is left out, one that started counts from nothing. (The whole process's totals
// read twice would lose an ended thread's whole count, and could even go back.)
ThreadTotals Between(const Threads& before, const Threads& after, int only = 0) {
  ThreadTotals sum;
  for (const auto& [tid, now] : after) {
    if (only != 0 && tid != only) continue;
    ThreadTotals from;
    for (const auto& [t, then] : before) {
      if (t == tid) from = then.totals;
    }
    sum.switches += now.totals.switches - from.switches;
    sum.cpuNs += now.totals.cpuNs - from.cpuNs;
  }
  return sum;
}

// The wake-ups of each thread between two readings, per second: "name n/s" for every thread
// that woke, busiest first.
std::string PerThread(const Threads& before, const Threads& after, int mainTid, double secs) {
  std::vector<std::pair<double, std::string>> rows;
  for (const auto& [tid, now] : after) {
    std::uint64_t from = 0;
    for (const auto& [t, then] : before) {
      if (t == tid) from = then.totals.switches;
    }
    const double rate = static_cast<double>(now.totals.switches - from) / secs;
    if (rate >= 0.05) rows.emplace_back(rate, (tid == mainTid ? std::string("main ") : std::string()) + now.name);
  }
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string out;
  for (const auto& [rate, name] : rows) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s%s %.1f", out.empty() ? "" : ", ", name.c_str(), rate);
    out += buf;
  }
  return out;
}

// Wake-ups and CPU of the process over `seconds`, its memory at the end; with `bare` (a pid), the
// CPU of that program over the same slices of time beside it.
void Sample(int pid, const std::vector<Process*>& pumped, int seconds, Figures& f, int bare = 0) {
  const Threads threads0 = pelmark::bench::ThreadsOf(pid);
  const std::int64_t t0 = NowMs();
  std::uint64_t clientNs = 0, bareNs = 0;
  int slices = 0;
  Threads client = threads0;
  ThreadTotals other = bare > 0 ? ProcessTotals(bare) : ThreadTotals{};
  // Compared on CPU time, the two share one CPU while they are measured.
  const int cpu = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)) - 1;
  if (bare > 0) {
    pelmark::bench::PinThreads(pid, cpu);
    pelmark::bench::PinThreads(bare, cpu);
  }
  for (int left = seconds * 1000; left > 0; left -= kCpuSliceMs) {
    PumpAll(pumped, std::min(left, kCpuSliceMs));
    if (bare <= 0) continue;
    const Threads c1 = pelmark::bench::ThreadsOf(pid);
    const ThreadTotals b1 = ProcessTotals(bare);
    const std::uint64_t used = Between(client, c1).cpuNs;
    const double slice = static_cast<double>(b1.cpuNs - other.cpuNs);
    const double ratio = slice > 0 ? static_cast<double>(used) / slice : 0;
    f.cpu.lowest = slices++ == 0 ? ratio : std::min(f.cpu.lowest, ratio);
    f.cpu.highest = std::max(f.cpu.highest, ratio);
    clientNs += used;
    bareNs += b1.cpuNs - other.cpuNs;
    client = c1;
    other = b1;
  }
  if (bare > 0) {
    pelmark::bench::PinThreads(pid, -1);
    pelmark::bench::PinThreads(bare, -1);
  }
  const Threads threads1 = pelmark::bench::ThreadsOf(pid);
  const ThreadTotals all = Between(threads0, threads1);
  const double secs = static_cast<double>(NowMs() - t0) / 1000.0;
  f.perThread = PerThread(threads0, threads1, pid, secs);
  f.wakeUps = static_cast<double>(all.switches) / secs;
  f.mainWakeUps = static_cast<double>(Between(threads0, threads1, pid).switches) / secs;
  f.cpuPercent = 100.0 * static_cast<double>(all.cpuNs) / 1e9 / secs;
  if (bareNs > 0) {
    f.cpu.ratio = static_cast<double>(clientNs) / static_cast<double>(bareNs);
    f.cpu.barePercent = 100.0 * static_cast<double>(bareNs) / 1e9 / secs;
  }
  f.pssMiB = static_cast<double>(TreePssKiB(pid)) / 1024.0;
  f.rssMiB = static_cast<double>(RssKiB(pid)) / 1024.0;
  const std::string maps = Read("/proc/" + std::to_string(pid) + "/maps");
  f.heavy = HeavyLibrariesMapped(maps);
  f.sound = maps.find("libSDL2-2.0") != std::string::npos;
  std::error_code ec;
  for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    ++f.threads;
  }
}

std::vector<std::string> DisplayEnv(const std::string& display) {
  if (display.empty()) return {"QT_QPA_PLATFORM=offscreen"};
  return {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"};
}

// The bare Qt window program with its one 50 ms timer.
std::unique_ptr<Process> StartBare(const std::string& display) {
  return std::make_unique<Process>(std::vector<std::string>{PELMARK_BARE_QT_EXE, "50"}, DisplayEnv(display));
}

// The baseline: the bare program alone, measured as the client is.
Figures MeasureBare(Process* xvfb, const std::string& display, int seconds) {
  Figures f;
  const auto bare = StartBare(display);
  PumpAll({bare.get(), xvfb}, kSettleMs);
  Sample(bare->Pid(), {bare.get(), xvfb}, seconds, f);
  f.ok = f.threads > 0;
  return f;
}

Figures Measure(bool props, bool camera, Process* xvfb, const std::string& display, int seconds) {
  Figures f;
  pelmark::support::TempFolder dirs;
  const std::string home = dirs.Path().string() + "/home", run = dirs.Path().string() + "/run";
  const std::string tools = home + "/plugin/tools";
  std::filesystem::create_directories(tools);
  std::filesystem::create_directories(run);
  std::filesystem::permissions(run, std::filesystem::perms::owner_all);
  const std::string callLog = dirs.Path().string() + "/calls.log";
  // Without a camera the own pane shows no live preview: what is left is the table's own cost.
  if (!camera) std::ofstream(home + "/pelmark.ini") << "[pelmark]\nCameraSource=none\n";
  if (props) {
    for (const std::string& d : {home, home + "/plugin", tools}) ::chmod(d.c_str(), 0755);
    const std::string lib = tools + "/libpelmark_props.so";
    std::filesystem::copy_file(PELMARK_PROPS_PLUGIN, lib);
    ::chmod(lib.c_str(), 0644);
    std::ofstream(tools + "/props.script") << "score now\n";
  }
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--robot-delay", "0", "--props"});
  if (!server.WaitFor("port ", 15000) || !server.WaitFor("\n", 15000)) return f;
  const int port = std::atoi(server.Log().c_str() + server.Log().find("port ") + 5);
  std::vector<std::string> env = {"PELMARK_HOME=" + home, "XDG_RUNTIME_DIR=" + run, "PELMARK_PROPS_LOG=" + callLog};
  for (const std::string& e : DisplayEnv(display)) env.push_back(e);
  const auto bare = StartBare(display);
  Process hall({PELMARK_HALL_EXE, "--trace", "--client", ClientExe(), "--account", "bench", "--password", "pw",
                "--port", std::to_string(port), "--props", props ? "1" : "0"},
               env);
  const std::vector<Process*> all = {&hall, &server, bare.get(), xvfb};
  const std::int64_t up = NowMs() + 30000;
  while (hall.Log().find("hall window: minimised") == std::string::npos && NowMs() < up) PumpAll(all, 100);
  if (hall.Log().find("hall window: minimised") == std::string::npos) {
    std::fprintf(stderr, "%s", hall.Log().c_str());
    return f;
  }
  if (props) {
    // The plug-in told of all three players: it runs at a full table.
    const std::int64_t end = NowMs() + 15000;
    while (CountOf(Read(callLog), "SetUserinfo ") < 3 && NowMs() < end) PumpAll(all, 100);
    if (CountOf(Read(callLog), "SetUserinfo ") < 3) {
      std::fprintf(stderr, "%s%s", hall.Log().c_str(), Read(callLog).c_str());
      return f;
    }
  }
  PumpAll(all, kSettleMs);
  const std::vector<int> kids = Children(hall.Pid());
  if (kids.empty()) return f;
  const int client = kids.front();

  Sample(client, all, seconds, f, bare->Pid());
  if (f.threads == 0 || (props && CountOf(Read(callLog), "InitExit") != 0)) {
    // The client or its plug-in must still run at the end.
    std::fprintf(stderr, "%s%s", hall.Log().c_str(), Read(callLog).c_str());
    return f;
  }
  f.ok = true;
  return f;
}

// ---- Hands played as a player plays them ----

constexpr int kDealWindowSecs = 3;
constexpr int kThinkMs = 600;        // from a turn's opening to the player's answer
constexpr int kAnswerMs = 1000;      // a click that brought no answer by then is tried again
constexpr int kAfterSettleMs = 5000;  // the settlement looked at; the heap's trim has run by then
constexpr int kRobotMs = 800;        // the server's players at the server's own pace, quicker than most people
constexpr int kTurnSecs = 10;        // the server's play turns, in case the player misses one
constexpr int kBidSecs = 20, kDoubleSecs = 10;  // the client's bid and doubling clocks

// Points on the table window (xdotool --window coordinates: the table's own pixels lie under the
// window's painted title band, 20, and edge, 8), on the full-size table.
constexpr int kEdge = 8, kTitle = 20;
constexpr int kButtonRow = 470 + 20;  // the middle of the bid, doubling and play buttons' row
struct Point {
  int x = 0;
  int y = 0;
};
Point OnTable(double x, double y) { return {static_cast<int>(x) + kEdge, static_cast<int>(y) + kTitle}; }
// Continue (the ready button, 60 x 30 at 716, 705).
const Point kContinue = OnTable(716 + 30, 705 + 15);
// The bare cloth above the middle of the table, below the hole cards and above the plays.
const Point kBareTable = OnTable(600, 280);
// The bid buttons (60 x 40): 1, 2, 3 points and no bid, in a row from 360 + 36 x the highest bid
// so far, 72 apart (the buttons of bids at or under it are not shown).
Point BidButton(int button, int highest) {
  return OnTable(360 + 36 * highest + (button - highest) * 72 + 30, kButtonRow);
}
// No double (60 x 40), 2.1 play-button widths (69) right of the play buttons' 400.
const Point kNoDouble = OnTable(400 + 2.1 * 69 + 30, kButtonRow);
// A card near the middle of the own hand (its row at 565, the cards 120 high): the hand's middle
// card lies at about 455, and the played cards close up towards the middle.
Point HandCard() { return OnTable(465, 565 + 60); }

enum class Turn { kNone, kBid, kDouble, kLead, kFollow };

// The deal's wake-ups, second by second from its block's arrival.
struct DealSeconds {
  std::vector<double> wakeUps;  // per second, each second's own
  double mainFirst = 0;         // the main thread's, over the whole window
  std::string perThread;        // over the whole window
};

struct HandFigures {
  bool ok = false;
  Figures idle, hand;
  std::vector<DealSeconds> deals;
  int hands = 0;
  int turnsAnswered = 0;   // by the player's clicks
  int turnsByClock = 0;    // answered by the client's clock for the player
  int turnsUnanswered = 0;  // decided by the server
  int minimised = 0;       // hall minimised by the client after the table came up (the boss key)
  bool tableShown = false;  // the table window on the screen at the end
  std::vector<double> rssAfterMiB;  // after each settlement, before Continue
};

// Reads the server's log as it grows and answers the local seat's turns on the table window, as
// a player does: after a moment, and never in the first seconds of a deal, which the player
// watches.
class Player {
 public:
  Player(std::string xdo, std::string window) : xdo_(std::move(xdo)), window_(std::move(window)) {}

  // The blocks the log gained since the last call; what the player does next.
  void Read(const std::string& log, std::int64_t now) {
    const std::size_t end = log.rfind('\n');
    if (end == std::string::npos || end + 1 <= read_) return;
    const std::string fresh = log.substr(read_, end + 1 - read_);
    read_ = end + 1;
    for (const pelmark::e2e::LoggedBlock& b : pelmark::e2e::LoggedBlocks(fresh)) Take(b, now);
  }

  // Clicks when a turn of the player's is due.
  void Act(std::int64_t now) {
    if (now < dealAt_ + kDealWindowSecs * 1000) return;
    if (settledAt_ >= 0 && now >= settledAt_ + kAfterSettleMs && continueDue_) {
      continueDue_ = false;
      CloseScoreBoard();
      Click(kContinue);
      return;
    }
    if (turn_ == Turn::kNone || now < openedAt_ + kThinkMs) return;
    if (clickedAt_ >= 0 && now < clickedAt_ + kAnswerMs) return;
    clickedAt_ = now;
    switch (turn_) {
      case Turn::kBid:
        // Every other deal the player bids 3 and is the landlord; otherwise no bid.
        Click(BidButton(deals_ % 2 == 0 && highestBid_ < 3 ? 2 : 3, highestBid_));
        break;
      case Turn::kDouble: Click(kNoDouble); break;
      case Turn::kFollow: Click(kBareTable, 3); break;
      case Turn::kLead:
        // One card from the middle of the hand goes up once; a try the client was not ready for
        // leaves it up for the next one (the clock's own lead puts it down).
        if (!raised_) Click(HandCard());
        raised_ = true;
        Click(kBareTable, 3);
        break;
      case Turn::kNone: break;
    }
  }

  int Deals() const { return deals_; }
  int Settled() const { return settled_; }
  std::int64_t DealAt() const { return dealAt_; }
  std::int64_t SettledAt() const { return settledAt_; }
  int Answered() const { return answered_; }
  int ByClock() const { return byClock_; }
  int Unanswered() const { return unanswered_; }

 private:
  void Click(Point p, int button = 1) const {
    Output(xdo_ + "mousemove --window " + window_ + " " + std::to_string(p.x) + " " + std::to_string(p.y) +
           " click " + std::to_string(button) + " 2>/dev/null");
  }

  // The score board the settlement showed, a window of its own over the table's middle, closed
  // by its close mark (49 x 17 at the top right of the 464-pixel board).
  void CloseScoreBoard() const {
    const std::string found = Output(xdo_ + "search --onlyvisible --name '战绩板' 2>/dev/null");
    if (found.empty()) return;
    Output(xdo_ + "mousemove --window " + found.substr(0, found.find('\n')) + " 444 8 click 1 2>/dev/null");
  }

  void Open(Turn t, std::int64_t now) {
    turn_ = t;
    openedAt_ = now;
    clickedAt_ = -1;
  }

  void Take(const pelmark::e2e::LoggedBlock& b, std::int64_t now) {
    namespace p = pelmark::protocol;
    const p::MessageBlock& m = b.m;
    if (b.in) {
      // The seat's answer: the player's when a click went before it and the turn's clock had not
      // run out, else the clock's.
      if ((m.Type() == msgtype::kBidMsg || m.Type() == msgtype::kPlayMsg) && turn_ != Turn::kNone) {
        const bool inTime = now - openedAt_ < (ClockSecs(turn_) - 1) * 1000;
        ++(clickedAt_ >= 0 && inTime ? answered_ : byClock_);
        turn_ = Turn::kNone;
        raised_ = false;
      }
      return;
    }
    // A turn the seat did not answer, which the server then decided for it, ends with the next.
    const bool turnMoves = m.Type() == msgtype::kBidStateMsg || m.Type() == msgtype::kDoubleStateMsg ||
                           m.Type() == msgtype::kPlayStateMsg || m.Type() == msgtype::kHandOverMsg ||
                           m.Type() == msgtype::kDealMsg;
    if (turnMoves && turn_ != Turn::kNone) {
      ++unanswered_;
      turn_ = Turn::kNone;
      raised_ = false;
    }
    switch (m.Type()) {
      case msgtype::kDealMsg:
        seat_ = m.SeatBit();
        ++deals_;
        dealAt_ = now;
        highestBid_ = 0;
        bids_ = 0;
        continueDue_ = false;
        turn_ = Turn::kNone;
        break;
      case msgtype::kBidStateMsg: {
        const int kind = m.U8(p::bidstate::kKind);
        if (kind == p::bidstate::kKindFirstBidder) {
          if (m.SeatBit() == seat_) Open(Turn::kBid, now);
        } else if (kind == p::bidstate::kKindBid) {
          highestBid_ = std::max<int>(highestBid_, m.U8(p::bidstate::kBid));
          ++bids_;
          if (highestBid_ < 3 && bids_ < 3 && Next(m.SeatBit()) == seat_) Open(Turn::kBid, now);
        }
        break;
      }
      case msgtype::kDoubleStateMsg:
        if (m.U8(p::doublestate::kNextSeat) == seat_) Open(Turn::kDouble, now);
        break;
      case msgtype::kPlayStateMsg:
        if (m.U8(p::playstate::kNextSeat) == seat_) {
          Open(m.U8(p::playstate::kTrickOver) == 1 ? Turn::kLead : Turn::kFollow, now);
        }
        break;
      case msgtype::kHandOverMsg:
        ++settled_;
        settledAt_ = now;
        continueDue_ = true;
        turn_ = Turn::kNone;
        break;
      default: break;
    }
  }

  // The seconds the client's clock gives the turn before it answers for the player.
  static int ClockSecs(Turn t) {
    switch (t) {
      case Turn::kBid: return kBidSecs;
      case Turn::kDouble: return kDoubleSecs;
      default: return kTurnSecs;
    }
  }

  // The seat after `bit` in the order the turns go (seat 0, 2, 1, as bits 1, 4, 2).
  static int Next(int bit) { return bit == 1 ? 4 : bit >> 1; }

  std::string xdo_, window_;
  std::size_t read_ = 0;
  int seat_ = -1;
  int deals_ = 0, settled_ = 0;
  int highestBid_ = 0, bids_ = 0;
  std::int64_t dealAt_ = -1000000, settledAt_ = -1;
  bool continueDue_ = false;
  Turn turn_ = Turn::kNone;
  std::int64_t openedAt_ = 0, clickedAt_ = -1;
  bool raised_ = false;  // a card of the hand raised for the lead
  int answered_ = 0, byClock_ = 0, unanswered_ = 0;
};

// The client at a full table with no camera, idle for `seconds`, then through `hands` hands
// played with the table shown.
HandFigures MeasureHands(Process* xvfb, const std::string& display, int seconds, int hands) {
  HandFigures h;
  pelmark::support::TempFolder dirs;
  const std::string home = dirs.Path().string() + "/home", run = dirs.Path().string() + "/run";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(run);
  std::filesystem::permissions(run, std::filesystem::perms::owner_all);
  std::ofstream(home + "/pelmark.ini") << "[pelmark]\nCameraSource=none\n";
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--robot-delay", std::to_string(kRobotMs), "--turn-time",
                  std::to_string(kTurnSecs), "--verbose"});
  const int port = server.Announced("port ", 15000);
  if (port <= 0) return h;
  std::vector<std::string> env = {"PELMARK_HOME=" + home, "XDG_RUNTIME_DIR=" + run};
  for (const std::string& e : DisplayEnv(display)) env.push_back(e);
  const auto bare = StartBare(display);
  Process hall({PELMARK_HALL_EXE, "--trace", "--client", ClientExe(), "--account", "bench", "--password", "pw", "--port",
                std::to_string(port)},
               env);
  const std::vector<Process*> all = {&hall, &server, bare.get(), xvfb};
  const std::int64_t up = NowMs() + 30000;
  while (hall.Log().find("hall window: minimised") == std::string::npos && NowMs() < up) PumpAll(all, 100);
  PumpAll(all, kSettleMs);
  const std::vector<int> kids = Children(hall.Pid());
  if (kids.empty()) return h;
  const int client = kids.front();
  Sample(client, all, seconds, h.idle, bare->Pid());
  const int minimisedAtStart = CountOf(hall.Log(), "SC_MINIMIZE");

  const std::string xdo = "DISPLAY=" + display + " xdotool ";
  const std::string id = Output(xdo + "search --onlyvisible --pid " + std::to_string(client) + " 2>/dev/null");
  if (id.empty()) return h;
  const std::string window = id.substr(0, id.find('\n'));
  Player player(xdo, window);
  // The first Ready is pressed until the server has it; the player's Continue starts the others.
  std::int64_t readyAt = -1;
  bool ready = false;
  // Each deal's window is read second by second from the moment its block is logged; the log is
  // read every few milliseconds, so that moment is the block's arrival within that.
  struct Window {
    std::int64_t from = 0;
    Threads start, at;  // at the deal's arrival, at the last second's end
    DealSeconds seconds;
  };
  std::optional<Window> deal;
  int dealsSeen = 0;
  // The rest of the first hand: from the end of its deal's window to its settlement.
  std::int64_t restFrom = -1;
  Threads restThreads;
  int rssTaken = 0;  // the settlements whose memory was read
  const std::int64_t until = NowMs() + 60000 + static_cast<std::int64_t>(hands) * 120000;
  while (NowMs() < until) {
    server.Pump(5);
    hall.Pump(0);
    bare->Pump(0);
    if (xvfb != nullptr) xvfb->Pump(0);
    const std::int64_t now = NowMs();
    if (!ready) ready = pelmark::e2e::BlocksLogged(server.Log(), "in  ", msgtype::kSeatMsg, 1) > 0;
    if (!ready && now >= readyAt + 1000) {
      readyAt = now;
      Output(xdo + "mousemove --window " + window + " " + std::to_string(kContinue.x) + " " +
             std::to_string(kContinue.y) + " click 1 2>/dev/null");
    }
    player.Read(server.Log(), now);
    if (player.Deals() > dealsSeen) {
      dealsSeen = player.Deals();
      if (deal) h.deals.push_back(deal->seconds);  // a deal cut short by the next one
      const Threads t = pelmark::bench::ThreadsOf(client);
      deal = Window{player.DealAt(), t, t, {}};
    }
    if (deal && now >= deal->from + 1000 * static_cast<std::int64_t>(deal->seconds.wakeUps.size() + 1)) {
      const Threads t = pelmark::bench::ThreadsOf(client);
      const std::int64_t second = deal->from + 1000 * static_cast<std::int64_t>(deal->seconds.wakeUps.size());
      deal->seconds.wakeUps.push_back(static_cast<double>(Between(deal->at, t).switches) * 1000.0 /
                                      static_cast<double>(std::max<std::int64_t>(1, now - second)));
      deal->at = t;
      if (static_cast<int>(deal->seconds.wakeUps.size()) == kDealWindowSecs) {
        const double secs = static_cast<double>(now - deal->from) / 1000.0;
        deal->seconds.mainFirst = static_cast<double>(Between(deal->start, t, client).switches) / secs;
        deal->seconds.perThread = PerThread(deal->start, t, client, secs);
        h.deals.push_back(deal->seconds);
        deal.reset();
        if (player.Settled() == 0 && restFrom < 0) {
          restFrom = now;
          restThreads = t;
        }
      }
    }
    if (restFrom >= 0 && h.hand.wakeUps == 0 && player.Settled() > 0) {
      const Threads t = pelmark::bench::ThreadsOf(client);
      const ThreadTotals rest = Between(restThreads, t);
      const double secs = static_cast<double>(now - restFrom) / 1000.0;
      h.hand.perThread = PerThread(restThreads, t, client, secs);
      h.hand.wakeUps = static_cast<double>(rest.switches) / secs;
      h.hand.cpuPercent = 100.0 * static_cast<double>(rest.cpuNs) / 1e9 / secs;
    }
    // The memory after each settlement, once the player has looked at it, before Continue.
    if (rssTaken < player.Settled() && now >= player.SettledAt() + kAfterSettleMs - 100) {
      rssTaken = player.Settled();
      h.rssAfterMiB.push_back(static_cast<double>(RssKiB(client)) / 1024.0);
      if (player.Settled() >= hands) break;
    }
    player.Act(now);
    if (Children(hall.Pid()).empty()) break;
  }
  h.hands = player.Settled();
  h.turnsAnswered = player.Answered();
  h.turnsByClock = player.ByClock();
  h.turnsUnanswered = player.Unanswered();
  h.minimised = CountOf(hall.Log(), "SC_MINIMIZE") - minimisedAtStart;
  h.tableShown = !Output(xdo + "search --onlyvisible --pid " + std::to_string(client) + " 2>/dev/null").empty();
  h.ok = !h.rssAfterMiB.empty() && h.hands >= hands && !h.deals.empty();
  if (!h.ok) std::fprintf(stderr, "bench_props_idle: %d hands of %d\n%s", h.hands, hands, hall.Log().c_str());
  return h;
}

std::string Spread(const CpuRatio& r) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%.2fx the bare program's beside it (5 s slices %.2f-%.2fx; bare %.2f %%)", r.ratio,
                r.lowest, r.highest, r.barePercent);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 30;
  const int hands = argc >= 3 ? std::max(0, std::atoi(argv[2])) : 20;
  std::unique_ptr<Process> xvfb;
  std::string display;
  if (Have("Xvfb")) {
    // Neither the programs it starts nor Qt here start a session bus through the X server.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", pelmark::e2e::kNoSessionBusAddress, 1);
    xvfb = std::make_unique<Process>(pelmark::e2e::XvfbArgs("1280x1024x24"));
    display = pelmark::e2e::XvfbDisplay(*xvfb, 15000);
  }
  std::printf("the real program idle at a full table for %d s on %s, load average (1 / 5 min) %s\nclient %s\n",
              seconds, display.empty() ? "Qt's offscreen platform" : ("Xvfb " + display).c_str(), LoadAverage().c_str(),
              ClientExe().c_str());
  const auto print = [](const char* name, const Figures& f) {
    std::printf("%s: %.1f wake-ups/s (main thread %.1f, %zu threads), CPU %.2f %% of a core, RSS %.1f MiB, PSS %.1f MiB\n",
                name, f.wakeUps, f.mainWakeUps, f.threads, f.cpuPercent, f.rssMiB, f.pssMiB);
    if (f.cpu.ratio > 0) std::printf("  CPU %s\n", Spread(f.cpu).c_str());
  };
  const Figures bare = MeasureBare(xvfb.get(), display, seconds);
  if (!bare.ok) {
    std::fprintf(stderr, "bench_props_idle: the bare Qt program did not come up\n");
    return 1;
  }
  print("bare Qt window, one 50 ms timer", bare);
  struct Run {
    bool props;
    bool camera;
    const char* name;
  };
  for (const Run r : {Run{false, true, "props off, camera as set (automatic)"}, Run{true, true, "props on"},
                      Run{false, false, "props off, no camera"}}) {
    // Mesa's GLX under Xvfb now and then crashes a program in its QApplication start, before
    // any of ours runs: such a run is tried again.
    Figures f;
    for (int attempt = 0; attempt < 3 && !f.ok; ++attempt) f = Measure(r.props, r.camera, xvfb.get(), display, seconds);
    if (!f.ok) {
      std::fprintf(stderr, "bench_props_idle: the run with %s did not come up\n", r.name);
      return 1;
    }
    print(r.name, f);
    if (r.props) {
      const bool met = f.wakeUps <= 21.0 && f.cpu.ratio <= 1.5 && f.pssMiB < 60.0;
      std::printf("  goal with props on: at most 21 wake-ups/s, CPU at most 1.5x the bare program's beside it, PSS "
                  "under 60 MiB: %s\n",
                  met ? "met" : "not met");
    } else if (!r.camera) {
      const auto goal = [](const char* what, double figure, double limit, const char* unit) {
        std::printf("  goal: %s %.2f%s, at most %.2f%s: %s\n", what, figure, unit, limit, unit,
                    figure <= limit ? "met" : "not met");
      };
      goal("wake-ups/s (1.1x the bare program's)", f.wakeUps, 1.1 * bare.wakeUps, "");
      goal("CPU against the bare program's beside it", f.cpu.ratio, 1.5, "x");
      goal("RSS (2.0x the bare window's)", f.rssMiB, 2.0 * bare.rssMiB, " MiB");
      std::printf("  goal: no camera or web engine library mapped: %s: %s (SDL2, for the music: %s)\n",
                  f.heavy.empty() ? "none" : f.heavy.c_str(), f.heavy.empty() ? "met" : "not met",
                  f.sound ? "mapped" : "not mapped");
      std::printf("  ratios to the bare program: wake-ups %.2fx, RSS %.2fx\n", f.wakeUps / bare.wakeUps,
                  f.rssMiB / bare.rssMiB);
    }
  }
  if (hands > 0) {
    const HandFigures h = MeasureHands(xvfb.get(), display, seconds, hands);
    if (!h.ok) return 1;
    std::printf("hands, no camera, the table shown and the turns answered: idle before them %.1f wake-ups/s, "
                "CPU %.2f %%, RSS %.1f MiB\n",
                h.idle.wakeUps, h.idle.cpuPercent, h.idle.rssMiB);
    std::printf("    (CPU %s; by thread: %s)\n", Spread(h.idle.cpu).c_str(), h.idle.perThread.c_str());
    std::printf("  %d hands, %d turns answered by the player, %d by the client's clock, %d by the server; the boss "
                "key %s; the table %s at the end\n",
                h.hands, h.turnsAnswered, h.turnsByClock, h.turnsUnanswered,
                h.minimised == 0 ? "never pressed" : ("minimised the table " + std::to_string(h.minimised) + " times").c_str(),
                h.tableShown ? "shown" : "not shown");
    const auto goal = [](const char* what, double figure, double limit) {
      std::printf("  goal: %s %.1f, at most %.1f: %s\n", what, figure, limit, figure <= limit ? "met" : "not met");
    };
    // The deals: the first one's seconds, and the worst second and the mean over them all.
    double worst = 0, sum = 0;
    int n = 0, worstDeal = 0;
    for (std::size_t d = 0; d < h.deals.size(); ++d) {
      for (double w : h.deals[d].wakeUps) {
        if (w > worst) {
          worst = w;
          worstDeal = static_cast<int>(d) + 1;
        }
        sum += w;
        ++n;
      }
    }
    std::string first;
    for (double w : h.deals.front().wakeUps) first += (first.empty() ? "" : ", ") + std::to_string(static_cast<int>(w + 0.5));
    std::printf("  the first deal from its block's arrival, wake-ups in each second: %s (main thread %.1f/s)\n",
                first.c_str(), h.deals.front().mainFirst);
    std::printf("    (by thread: %s)\n", h.deals.front().perThread.c_str());
    goal(("the worst second of " + std::to_string(h.deals.size()) + " deals' first " + std::to_string(kDealWindowSecs) +
          " s, wake-ups (deal " + std::to_string(worstDeal) + ")")
             .c_str(),
         worst, 100);
    std::printf("    (mean of those seconds %.1f wake-ups/s)\n", n > 0 ? sum / n : 0.0);
    goal("the rest of the first hand, wake-ups/s (2x idle)", h.hand.wakeUps, 2 * h.idle.wakeUps);
    std::printf("    (CPU %.2f %% of a core; by thread: %s)\n", h.hand.cpuPercent, h.hand.perThread.c_str());
    std::string series;
    for (std::size_t k = 0; k < h.rssAfterMiB.size(); ++k) {
      if (k == 0 || (k + 1) % 5 == 0 || k + 1 == h.rssAfterMiB.size()) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%s%zu: %.1f", series.empty() ? "" : ", ", k + 1, h.rssAfterMiB[k]);
        series += buf;
      }
    }
    std::printf("  RSS after hand %s MiB\n", series.c_str());
    const bool shown = h.minimised == 0 && h.tableShown;
    const double rss = h.rssAfterMiB.back();
    std::printf("  goal: RSS after %d hands played with the table shown, MiB (1.2x idle) %.1f (%.2fx), at most %.1f: %s\n",
                h.hands, rss, rss / h.idle.rssMiB, 1.2 * h.idle.rssMiB,
                shown && rss <= 1.2 * h.idle.rssMiB ? "met" : shown ? "not met" : "not met (the table was not kept shown)");
  }
  std::printf("load average at the end %s\n", LoadAverage().c_str());
  return 0;
}
