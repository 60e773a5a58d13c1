// libFuzzer target: what the props plug-in hands back to the client, through its scriptable fake,
// into a client started by the session with props allowed (kept warm from one input to the next,
// see WarmClient) and seated (out of a hand, or dealt, or leading). The first byte chooses the
// state and whether the plug-in starts with a chest layout (its slots, sizes and timing from the
// input, its pictures either a 1 x 1 GIF or bytes from the input). The rest is a script of
// steps, each opened by one byte:
//   queued items of any kind, text, frame, notice rect and style; a lying item count; the
//   plug-in's results for a settlement (texts, gold, chest entries and award lines, or "not
//   ready"); its yes/no answers; the server's settlement and its type-44/45/46 frames, so that
//   the settlement is held for the plug-in and the chest phase runs; a click on a chest; time;
//   a plug-in whose results stop coming (the step byte 0xF9; other steps read the byte mod 10).
// Asked for results beyond those scripted, the plug-in has them (the last scripted, or empty
// ones) unless the input said they stop coming: then a held settlement waits out its 10 s, as
// it does when a plug-in hangs. Every input that holds a settlement would otherwise wait them.
// The loop runs the main tick after each step and a few seconds at the end, and the table is
// then painted once (what its animations show is composed).
//
// The client may end through its failure path but must never crash, hang, touch memory out of
// bounds or throw out of the pump.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "props/state.h"
#include "protocol/messages.h"
#include "session_driver.h"
#include "warm_up.h"
#include "table/main_form.h"
#include "toolkit/controls.h"

namespace {

using pelmark::platform::PropChestLayout;
using pelmark::platform::PropItem;
using pelmark::support::TestClient;

// A 1 x 1 GIF, for the chest and award pictures.
const std::string kTinyGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
    "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
    43);

constexpr int kStates[] = {2, 5, pelmark::fuzz::kDealtState, pelmark::fuzz::kPlayingState};
// GetScoreInfo's answers: the results are ready, or not yet.
constexpr int kResultsReady = 1;
constexpr int kResultsNotReady = 0;
// The step byte after which the plug-in's results stop coming (a rare value, so that most
// inputs do not wait 10 s on a held settlement).
constexpr std::uint8_t kResultsStop = 0xF9;

// The input read front to back; past its end every read gives zeros.
class Script {
 public:
  Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::int32_t Int32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return static_cast<std::int32_t>(v);
  }
  // One byte for -20 to 179, three for any 16-bit number, five for any 32-bit number.
  std::int32_t Number() {
    const std::uint8_t b = Byte();
    if (b < 200) return static_cast<std::int32_t>(b) - 20;
    if (b < 255) {
      const std::uint8_t low = Byte();
      return static_cast<std::int16_t>(low | Byte() << 8);
    }
    return Int32();
  }
  double Real() {
    const std::uint8_t b = Byte();
    if (b < 240) return static_cast<double>(b) * 100.0 - 1000.0;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(Byte()) << (8 * i);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;  // NaN and infinities included
  }
  // A length byte, then that many bytes (up to 255; 255 means 5,000 copies of the next byte).
  std::string Text() {
    const std::uint8_t n = Byte();
    if (n == 255) return std::string(5000, static_cast<char>(Byte()));
    std::string s;
    for (std::uint8_t i = 0; i < n && More(); ++i) s.push_back(static_cast<char>(Byte()));
    return s;
  }
  std::vector<std::int32_t> Numbers(std::size_t most) {
    std::vector<std::int32_t> v(Byte() % (most + 1));
    for (auto& x : v) x = Number();
    return v;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

PropChestLayout Layout(Script& in) {
  PropChestLayout l;
  // Ten slots mostly, as a usable layout has; another count now and then.
  const std::uint8_t slots = in.Byte();
  const std::size_t count = slots < 200 ? 10 : slots % 13;
  for (std::size_t k = 0; k < count; ++k) l.chestSlots.push_back({in.Number(), in.Number()});
  l.centre = {in.Number(), in.Number()};
  for (auto& seat : l.seats) seat = {in.Number(), in.Number()};
  l.labelAnchor = {in.Number(), in.Number()};
  l.timing = {in.Number(), in.Number()};
  l.chestSize = {in.Number(), in.Number()};
  l.awardSize = {in.Number(), in.Number()};
  const bool ownPictures = (in.Byte() & 1) != 0;
  l.chestPicture = ownPictures ? in.Text() : kTinyGif;
  l.awardPicture = ownPictures ? in.Text() : kTinyGif;
  return l;
}

PropItem Item(Script& in) {
  PropItem item;
  const std::uint8_t kind = in.Byte();
  item.kind = static_cast<std::int16_t>(kind < 224 ? kind % 7 - 1 : static_cast<std::int8_t>(kind));
  item.text = in.Text();
  const std::uint8_t frame = in.Byte();
  if (frame % 3 == 1) {
    item.frame.resize(pelmark::protocol::kMessageSize);
    for (auto& b : item.frame) b = in.Byte();
  } else if (frame % 3 == 2) {
    item.frame.resize(in.Byte());
  }
  item.rect = in.Numbers(5);
  item.style = in.Numbers(6);
  return item;
}

// The server's settlement for the three seats (bits 1, 2, 4), scores from the input.
pelmark::protocol::MessageBlock Settlement(Script& in) {
  pelmark::protocol::HandOverMsg h;
  h.stake = static_cast<std::uint32_t>(in.Number());
  h.unit = in.Byte() & 1;
  for (std::size_t i = 0; i < 3; ++i) {
    auto& e = h.entries[i];
    e.seatBit = static_cast<std::uint8_t>(1u << i);
    e.scoreSign = in.Byte() & 1;
    e.scoreMagnitude = static_cast<std::uint32_t>(in.Number());
    e.finalSign = in.Byte() & 1;
    e.finalMagnitude = static_cast<std::uint32_t>(in.Number());
    e.level = in.Byte() % 42;
    e.capped = in.Byte() & 1;
  }
  h.taxRate = in.Byte();
  return h.Build();
}

// The plug-in as each input meets it: loaded, with the input's chest layout, its other answers
// the defaults and nothing queued or recorded from the input before. A kept client keeps its
// plug-in object, as a player's next table does.
void ScriptPlugin(pelmark::support::FakePropsPlugin& fake, bool chests, const PropChestLayout& layout) {
  const pelmark::support::FakePropsPlugin defaults;
  fake.load = pelmark::platform::PropLoad::kLoaded;
  fake.baoResult = chests;
  fake.layout = layout;
  fake.initResult = defaults.initResult;
  fake.userinfoResult = defaults.userinfoResult;
  fake.items.clear();
  fake.checkAnswer = defaults.checkAnswer;
  fake.scoreAnswers.clear();
  fake.scoreFallback = kResultsReady;
  fake.recordCalls = false;
  fake.score = defaults.score;
  fake.showQyVideoResult = defaults.showQyVideoResult;
  fake.showGifResult = defaults.showGifResult;
  fake.calls.clear();
  fake.starts.clear();
  fake.users.clear();
  fake.received.clear();
}

void Step(TestClient& t, Script& in) {
  pelmark::support::FakePropsPlugin& fake = *t.props;
  const std::uint8_t op = in.Byte();
  if (op == kResultsStop) {
    fake.scoreFallback = kResultsNotReady;
    return;
  }
  switch (op % 10) {
    case 0:
    case 1: fake.items.push_back(Item(in)); break;
    case 2: fake.checkAnswer = in.Byte() < 200 ? -1 : in.Number(); break;
    case 3: {
      // The plug-in's results: ready (1) or not, and what they hold when ready.
      const std::uint8_t answer = in.Byte();
      fake.scoreAnswers.push_back(answer < 160 ? kResultsReady : answer < 240 ? kResultsNotReady : in.Int32());
      for (std::size_t p = 0; p < 3; ++p) {
        fake.score.resultText[p] = in.Text();
        fake.score.gold[p] = in.Real();
        fake.score.bao[0][p] = in.Text();
        fake.score.bao[1][p] = in.Text();
      }
      break;
    }
    case 4: {
      const std::uint8_t answers = in.Byte();
      fake.showGifResult = (answers & 1) != 0;
      fake.showQyVideoResult = (answers & 2) != 0;
      fake.userinfoResult = (answers & 4) == 0;
      break;
    }
    case 5: {
      // The settlement, alone or after a type-46 frame in the same arrival: then it is held
      // until the plug-in's results are ready.
      const pelmark::protocol::MessageBlock settlement = Settlement(in);
      if ((in.Byte() & 1) != 0) {
        pelmark::protocol::MessageBlock m;
        m.SetType(46);
        t.socket->Arrive(std::span<const std::uint8_t>(m.data(), pelmark::protocol::kMessageSize));
      }
      pelmark::fuzz::Serve(t, settlement);
      break;
    }
    case 6: {
      // A prop frame from the server: 46 makes a held settlement wait for the results.
      static constexpr std::uint8_t kTypes[] = {44, 45, 46, 46};
      pelmark::protocol::MessageBlock m;
      m.SetType(kTypes[in.Byte() % 4]);
      pelmark::fuzz::Serve(t, m);
      break;
    }
    case 7: {
      const int k = in.Byte() % 12;
      auto& chests = t.c.MainForm->ImgProp;
      if (chests.Exists(k) && chests.Click) chests.Click(k);
      break;
    }
    case 8: t.loop.RunFor(50 * (1 + in.Byte() % 64)); break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Script in(data, size);
  const std::uint8_t setup = in.Byte();
  const bool chests = (setup & 4) != 0;
  const PropChestLayout layout = chests ? Layout(in) : PropChestLayout{};
  // A client started to replace an ended one finds the plug-in there, without chests.
  static pelmark::fuzz::WarmClient warm(pelmark::fuzz::kPropsCommandLine,
                                        [](TestClient& c) { ScriptPlugin(*c.props, false, PropChestLayout{}); });
  TestClient* t = warm.In(
      kStates[setup % 4], setup / 8, [&](TestClient& c) { ScriptPlugin(*c.props, chests, layout); },
      [](const TestClient& c) { return c.c.props.Prop_GameDllState > 0; });
  if (t == nullptr) std::abort();
  // The plug-in started with the own player's information.
  if (t->c.props.Prop_GameDllState <= 0) std::abort();

  while (in.More() && !t->c.Ended()) {
    Step(*t, in);
    if (!t->c.Ended()) t->loop.RunFor(50);
  }
  // Until a held settlement's wait, the chest phase and the count-up have ended (30 s at most),
  // looked at every main-loop tick, then a second more.
  const auto busy = [t] {
    const pelmark::props::PropsState& s = t->c.props;
    return s.SettlePending || s.ChestChoosing || s.AwardRunning;
  };
  constexpr int kTickMs = 50;
  for (int ms = 0; ms < 30000 && busy() && !t->c.Ended(); ms += kTickMs) t->loop.RunFor(kTickMs);
  if (!t->c.Ended()) t->loop.RunFor(1000);
  warm.Leave();
  return 0;
}
