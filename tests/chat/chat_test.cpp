/*
 * Tests of the chat module: composing and sending lines, the send gate, choosing an addressee by
 * avatar, quick phrases, received lines, dialect codes, phrase bubbles, the wrapped history and
 * the two-line ticker. The fixture builds a test client with its main form and avatars, names
 * three players with one seat bit each and moves the client to the logged-in phase. Helpers type
 * into the chat box, press Enter, drain the send ring and feed messages to the handler after a
 * build-and-read round trip. Timed behaviour is driven by advancing the test loop with RunFor.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/phase.h"
#include "base/gbk.h"
#include "chat/chat.h"
#include "chat/forms.h"
#include "connection/connection.h"
#include "protocol/message_layout.h"
#include "protocol/messages.h"
#include "sound/sound.h"
#include "support/test_client.h"
#include "table/main_form.h"

namespace pelmark::chat {
namespace {

// Alice at seat bit 1 (position 0), Bob on her left (seat bit 2), Carol on her right (4).
class ChatTest : public ::testing::Test {
 protected:
  // The main form must exist and be loaded before the avatars are checked and Wire runs, and the
  // logged-in phase is set last.
  void SetUp() override {
    c.MainForm = c.MakeForm<table::MainForm>(c);
    c.MainForm->LoadForm();
    c.MainForm->Unload = nullptr;
    // Avatars for positions 1 and 2 are loaded only when the form did not already create them, so
    // Load never runs twice for one index.
    for (int p = 1; p <= 2; ++p) {
      if (!c.MainForm->Tou.Exists(p)) c.MainForm->Tou.Load(p);
    }
    Wire(c);
    const char* nicks[] = {"alice", "bob", "carol"};
    for (int p = 0; p < 3; ++p) {
      c.PlayerInfo[static_cast<std::size_t>(p)].Nick = nicks[p];
      // Position p gets seat bit 1 << p: alice 1, bob 2, carol 4, the seat bytes the send and
      // receive cases use.
      c.custom[static_cast<std::size_t>(p)].SeatBit = static_cast<std::uint8_t>(1 << p);
    }
    client::SetPhase(c, client::Phase::LoggedIn);
  }

  // The phrase file is written as GBK bytes in binary mode, so the CRLFs given in the text reach
  // the file unchanged.
  void WritePhrases(const std::string& utf8) {
    std::ofstream(t.home->File("chat.ini"), std::ios::binary) << base::ToGbk(utf8);
  }

  // Every chat message queued so far, taken out of the send ring.
  std::vector<protocol::ChatMsg> Sent() {
    // Taking messages out empties the ring, so each call returns only what was queued since the
    // previous call.
    std::vector<protocol::ChatMsg> out;
    while (auto m = connection::TakeSendMessage(c.conn)) out.push_back(protocol::ChatMsg::Read(*m));
    return out;
  }

  void Type(const std::string& text) { c.MainForm->Chat.SetText(text); }
  void Enter() {
    // Key 13 is carriage return; ChatKeyPress takes the key by reference, so it is passed as a
    // variable.
    int key = 13;
    ChatKeyPress(c, key);
  }
  std::vector<std::string> History() { return Talk(c).Text1.Items(); }
  // Yields the first entry of ticker line k, or an empty string when that line holds nothing.
  std::string Ticker(int k) {
    auto& l = c.MainForm->Sysmsg[k];
    return l.ListCount() ? l.List(0) : "";
  }

  void Receive(std::uint8_t seat, const std::string& text, std::uint8_t target = 0,
               std::uint8_t list = 0, std::uint8_t number = 0) {
    // Defaults mean a public line (target 0) with no phrase (list 0); building and reading back
    // gives the handler the fields a decoded wire message would carry.
    protocol::ChatMsg m;
    m.seatBit = seat;
    m.text = text;
    m.target = target;
    m.phraseList = list;
    m.phraseNo = number;
    OnChat(c, protocol::ChatMsg::Read(m.Build()));  // as the message arrives
  }

  support::TestClient t;
  Client& c = t.c;
};

// ---- Sending ----

TEST_F(ChatTest, TheComposerBuildsPublicAndPrivateLines) {
  const std::string prefix = "你对bob说 ：";
  // Private lines lose the prefix and go to the addressee's seat byte; public lines gain "alice说道：
  // ". A box holding only the prefix, blanks or nothing sends nothing. Blanks with a prefix absent
  // from the box go out as a public line. An addressee with seat bit 0 turns the line public, with
  // the prefix's "你" replaced by alice's nick.
  struct Case {
    const char* name;
    std::string box;
    std::string chatPrefix;
    std::int16_t target;
    std::optional<std::string> text;  // nullopt: nothing leaves
    std::uint8_t targetByte;
  } cases[] = {
      {"public", "hello", "", 0, "alice说道： hello", 0},
      {"private, prefix in front", prefix + "hi", prefix, 2, "hi", 2},
      {"private, prefix after typed text", "well " + prefix + "hi", prefix, 2, "well hi", 2},
      {"bare prefix", prefix, prefix, 2, std::nullopt, 0},
      {"bare prefix with blanks", "  " + prefix + " ", prefix, 2, std::nullopt, 0},
      {"empty", "", "", 0, std::nullopt, 0},
      {"blanks, no addressee", "   ", "", 0, std::nullopt, 0},
      {"blanks, addressee not in the box", "   ", prefix, 2, "alice说道：    ", 0},
      {"addressee without a seat bit", prefix + "hi", prefix, 0, "alice对bob说 ：hi", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c.chat.ChatPrefix = k.chatPrefix;
    c.chat.ChatTarget = k.target;
    const bool sent = ComposeAndSend(c, k.box);
    const auto msgs = Sent();
    // The box is emptied in every case, whether the line left or not.
    EXPECT_EQ(c.MainForm->Chat.Text(), "");
    if (!k.text) {
      EXPECT_FALSE(sent);
      EXPECT_TRUE(msgs.empty());
      EXPECT_EQ(c.chat.ChatPrefix, k.chatPrefix);  // a refused line keeps the addressee
      continue;
    }
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].text, *k.text);
    EXPECT_EQ(msgs[0].target, k.targetByte);
    EXPECT_EQ(msgs[0].seatBit, 1);
    EXPECT_EQ(msgs[0].phraseList, 0);
    EXPECT_EQ(c.chat.ChatPrefix, "");
    EXPECT_EQ(c.chat.ChatTarget, k.target);  // the addressee outlives the prefix
  }
}

TEST_F(ChatTest, ALongLineIsCutToHundredCharactersWithTheNickname) {
  // "alice说道： " is 9 characters (5 + 2 + 1 + 1 blank), so 100 typed x keep 91 and the sent line is
  // 100 characters.
  ComposeAndSend(c, std::string(100, 'x'));
  const auto msgs = Sent();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text, "alice说道： " + std::string(100 - 9, 'x'));
}

TEST_F(ChatTest, OnlookersSendNothingOnAnyPath) {
  // The watching flag blocks Enter, the send button and a phrase alike; the box, the prefix and
  // the open gate all stay as they were.
  c.session.IsWatching = true;
  c.chat.ChatPrefix = "你对bob说 ：";
  c.chat.ChatTarget = 2;
  Type("你对bob说 ：hi");
  Enter();
  SendButton(c);
  WritePhrases("[Phrase1]\r\nnum=1\r\n1=你好\r\n");
  huifu(c).List1.SetListIndex(0);
  PhraseDblClick(c, 1);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(c.MainForm->Chat.Text(), "你对bob说 ：hi");
  EXPECT_EQ(c.chat.ChatPrefix, "你对bob说 ：");
  EXPECT_TRUE(c.chat.ChatAllowed);
}

TEST_F(ChatTest, TheGateRefusesASecondLineWithinEightHundredMilliseconds) {
  Type("one");
  Enter();
  // The second line comes 500 ms after the first, inside the 800 ms gate.
  t.loop.RunFor(500);
  Type("two");
  Enter();
  EXPECT_EQ(c.MainForm->Chat.Text(), "");  // the refused line is lost
  EXPECT_EQ(History().back(), "（发送消息太快！）");
  // A further 400 ms brings the total to 900 ms, past the gate.
  t.loop.RunFor(400);  // 0.9 s after the first line
  Type("three");
  Enter();
  const auto msgs = Sent();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].text, "alice说道： one");
  EXPECT_EQ(msgs[1].text, "alice说道： three");
  // An empty box while the gate is closed says nothing.
  const auto lines = History().size();
  // The gate is closed again by "three", and the box is empty.
  Enter();
  EXPECT_EQ(History().size(), lines);
}

TEST_F(ChatTest, TheSendButtonIgnoresTheGate) {
  Type("one");
  Enter();
  // The button is pressed right after Enter sent a line, and both lines go out.
  Type("two");
  SendButton(c);
  EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(ChatTest, AvatarClicksChooseAndReplaceTheAddressee) {
  Type("hello");
  // Index 1 is bob's avatar (seat bit 2); the caret is placed after the text, counted in code
  // points rather than bytes.
  TouClick(c, 1);
  EXPECT_EQ(c.MainForm->Chat.Text(), "你对bob说 ：hello");
  EXPECT_EQ(c.MainForm->Chat.SelStart(), static_cast<int>(base::CodePoints("你对bob说 ：hello")));
  EXPECT_EQ(c.chat.ChatTarget, 2);
  TouClick(c, 2);
  EXPECT_EQ(c.MainForm->Chat.Text(), "你对carol说 ：hello");
  EXPECT_EQ(c.chat.ChatTarget, 4);
  // Typed text before the prefix stays where it was; the prefix leaves from where it stands.
  Type("hey 你对carol说 ：there");
  TouClick(c, 1);
  EXPECT_EQ(c.MainForm->Chat.Text(), "你对bob说 ：hey there");
  // Nothing for the own avatar, an empty seat, or before the login.
  TouClick(c, 0);
  c.PlayerInfo[2].Nick.clear();
  TouClick(c, 2);
  c.session.LoggedIn = false;
  c.PlayerInfo[2].Nick = "carol";
  TouClick(c, 2);
  EXPECT_EQ(c.chat.ChatTarget, 2);
  EXPECT_EQ(c.MainForm->Chat.Text(), "你对bob说 ：hey there");
}

// ---- Quick phrases ----

TEST_F(ChatTest, APhraseDoubleClickSendsListAndNumber) {
  WritePhrases("[Phrase1]\r\nnum=2\r\n1=一\r\n2=二\r\n[Phrase2]\r\nnum=3\r\n1=甲\r\n2=乙\r\n3=丙\r\n");
  PhraseForm& f = huifu(c);
  f.Show();
  f.List2.SetListIndex(2);
  // Index 2 of list 2 is the third phrase 丙, so phraseNo is the index plus one; list 2 is marked
  // 97 and list 1 is marked 0.
  PhraseDblClick(c, 2);
  auto msgs = Sent();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].phraseList, 2);
  EXPECT_EQ(msgs[0].list2Mark, 97);
  EXPECT_EQ(msgs[0].phraseNo, 3);
  EXPECT_EQ(msgs[0].text, "alice说道： 丙");
  EXPECT_FALSE(f.Visible());
  // Private: the bare phrase to the addressee, the box and prefix emptied.
  c.chat.ChatPrefix = "你对bob说 ：";
  c.chat.ChatTarget = 2;
  Type("你对bob说 ：");
  f.List1.SetListIndex(0);
  PhraseDblClick(c, 1);
  msgs = Sent();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text, "一");
  EXPECT_EQ(msgs[0].target, 2);
  EXPECT_EQ(msgs[0].list2Mark, 0);
  EXPECT_EQ(c.MainForm->Chat.Text(), "");
  EXPECT_EQ(c.chat.ChatPrefix, "");
  // Nothing selected sends nothing.
  f.List1.SetListIndex(-1);
  PhraseDblClick(c, 1);
  EXPECT_TRUE(Sent().empty());
}

// With wild cards in play, 1 to 6 own cards refuse the phrase; 0 or 7 cards, or no wild cards, let
// it go.
TEST_F(ChatTest, PhrasesAreHushedNearTheEndOfAWildHand) {
  WritePhrases("[Phrase1]\r\nnum=1\r\n1=一\r\n");
  huifu(c).List1.SetListIndex(0);
  struct Case {
    std::int16_t wild, cards;
    bool sent;
  } cases[] = {{0, 3, true}, {1, 0, true}, {1, 1, false}, {1, 6, false}, {1, 7, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.wild << " wild, " << k.cards << " cards");
    c.hand.WildCount = k.wild;
    c.custom[0].CardCount = k.cards;
    Type("kept");
    PhraseDblClick(c, 1);
    EXPECT_EQ(Sent().size(), k.sent ? 1u : 0u);
    EXPECT_EQ(c.MainForm->Chat.Text(), k.sent ? "" : "kept");
  }
  // The two refusals fill the top ticker line and then the bottom one with the same warning.
  EXPECT_EQ(Ticker(0), "牌局关键时刻禁言！");
  EXPECT_EQ(Ticker(1), "牌局关键时刻禁言！");
}

TEST_F(ChatTest, ThePhraseFileIsReadOnceWithinItsLimits) {
  // num=4 with keys 1 and 3 gives four entries with blanks in the gaps; num=300 is held to 255
  // entries.
  std::string ini = "[Phrase1]\r\nnum=4\r\n1=a\r\n3=c\r\n[Phrase2]\r\nnum=300\r\n";
  for (int i = 1; i <= 300; ++i) ini += std::to_string(i) + "=p" + std::to_string(i) + "\r\n";
  WritePhrases(ini);
  PhraseForm& f = huifu(c);
  EXPECT_EQ(f.List1.Items(), (std::vector<std::string>{"a", "", "c", ""}));
  EXPECT_EQ(f.List2.ListCount(), 255);
  EXPECT_EQ(f.List2.List(254), "p255");
  // The form was built from the earlier file and is not built again, so this edit is not seen.
  WritePhrases("[Phrase1]\r\nnum=1\r\n1=changed\r\n");
  EXPECT_EQ(huifu(c).List1.List(0), "a");  // edits count from the next start
}

TEST_F(ChatTest, AMissingPhraseFileLeavesBothListsEmpty) {
  EXPECT_EQ(huifu(c).List1.ListCount(), 0);
  EXPECT_EQ(huifu(c).List2.ListCount(), 0);
}

// ---- Receiving ----

TEST_F(ChatTest, ReceivedLinesAreComposedReplacedAndFiltered) {
  // Own lines read "你" in place of the nick and never blink; others blink for 8 steps. A text that
  // does not start with the sender's own prefix gets that prefix added in front. Control
  // characters become blanks, and the word filter works case-sensitively and only once: removing 淫
  // from 他妈淫的 leaves 他妈的 standing.
  struct Case {
    const char* name;
    std::uint8_t seat, target;
    std::string text;
    std::string line;
    bool blink;
  } cases[] = {
      {"public from bob", 2, 0, "bob说道： hi", "bob说道： hi", true},
      {"own public line", 1, 0, "alice说道： hi", "你说道： hi", false},
      {"private from bob to me", 2, 1, "hi", "bob对你说道： hi", true},
      {"own private line to bob", 1, 2, "hi", "你对bob说道： hi", false},
      {"own nick in bob's public line stays", 2, 0, "bob说道： alice!", "bob说道： alice!", true},
      {"spoof under a longer name", 2, 0, "bobby说道： x", "bob说道： bobby说道： x", true},
      {"spoof under another name", 2, 0, "carol说道： x", "bob说道： carol说道： x", true},
      {"named addressee", 2, 0, "bob对carol说 ：x", "bob对carol说 ：x", true},
      {"control characters", 4, 0, "carol说道： a\tb\x01" "c", "carol说道： a b c", true},
      {"capital Shit stays", 2, 0, "bob说道： Shit", "bob说道： Shit", true},
      {"shitty", 2, 0, "bob说道： shitty", "bob说道： ty", true},
      {"long form whole", 2, 0, "bob说道： 婊子养的x", "bob说道： x", true},
      {"word made by a removal stays", 2, 0, "bob说道： 他妈淫的", "bob说道： 他妈的", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Only the history is cleared per case; the ticker keeps filling, so its newest entry is on
    // the bottom line once that holds something.
    Talk(c).Text1.Clear();
    c.chat.BlinkSteps = 0;
    c.conn.SoftTimers[connection::kBlinkSlot].Stop();
    Receive(k.seat, k.text, k.target);
    EXPECT_EQ(History(), std::vector<std::string>{k.line});
    EXPECT_EQ(c.MainForm->Sysmsg[1].ListCount() ? Ticker(1) : Ticker(0), k.line);
    EXPECT_EQ(c.chat.BlinkSteps, k.blink ? 8 : 0);
    EXPECT_EQ(c.conn.SoftTimers[connection::kBlinkSlot].Flag, k.blink);
  }
}

TEST_F(ChatTest, SystemLinesGoWholeUnfilteredAndStartNoBlink) {
  // Seat 0 is the system: unfiltered, whole in the ticker, and without a blink.
  const std::string text = "系统：shit " + std::string(60, 'y');
  Receive(0, text);
  EXPECT_EQ(Ticker(0), text);
  EXPECT_EQ(History().front(), text.substr(0, History().front().size()));
  EXPECT_EQ(c.chat.BlinkSteps, 0);
  // A player's long line reaches the ticker cut to 45 characters.
  Receive(2, "bob说道： " + std::string(60, 'z'));
  // "bob说道： " is 7 characters (3 + 2 + 1 + 1 blank), leaving 38 z in the 45-character ticker line.
  EXPECT_EQ(Ticker(1), "bob说道： " + std::string(45 - 7, 'z'));
}

TEST_F(ChatTest, DialectAnnouncementsSetTheSpeakersCode) {
  struct Case {
    std::uint8_t seat;
    std::uint32_t code;
    int p;
    const char* digits;
  } cases[] = {{2, 0, 1, "0010"}, {2, 7, 1, "0007"}, {4, 999, 2, "0999"}, {4, 1000, 2, "0999"},
               {0x12, 25, 1, "0025"}, {3, 42, 1, "0025"}, {0, 42, 0, "kept"}};
  c.PlayerInfo[0].DialectCode = "kept";
  for (const Case& k : cases) {
    protocol::ChatMsg m;
    m.seatBit = k.seat;
    m.subtype = protocol::chat::kSubtypeDialect;
    m.dialectCode = k.code;
    OnChat(c, protocol::ChatMsg::Read(m.Build()));  // as the message arrives
    EXPECT_EQ(c.PlayerInfo[static_cast<std::size_t>(k.p)].DialectCode, k.digits) << k.code;
  }
  EXPECT_TRUE(History().empty());
  EXPECT_EQ(Ticker(0), "");
}

TEST_F(ChatTest, ReceivedPhrasesShowABubbleAndPlayTheVoice) {
  WritePhrases("[Phrase1]\r\nnum=2\r\n1=一\r\n2=二\r\n[Phrase2]\r\nnum=3\r\n1=甲\r\n2=乙\r\n3=丙\r\n");
  sound::StartSound(c);
  c.PlayerInfo[1].VoiceSet = "2";
  c.PlayerInfo[1].Sex = 1;
  // The phrase voices started, as (channel, file name).
  const auto voices = [this] {
    std::vector<std::pair<int, std::string>> out;
    for (const auto& s : t.sound->starts) {
      out.emplace_back(s.target, std::filesystem::path(s.path).filename().string());
    }
    return out;
  };
  using Voices = std::vector<std::pair<int, std::string>>;
  struct Case {
    std::uint8_t list, number;
    bool shown;
  } cases[] = {{1, 0, false}, {1, 1, true}, {1, 2, true},  {1, 3, false}, {1, 255, false},
               {2, 0, false}, {2, 1, true}, {2, 3, true}, {2, 4, false}, {2, 255, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.list) << "/" << int(k.number));
    t.sound->starts.clear();
    const std::size_t lines = History().size();
    Receive(2, "bob说道： x", 0, k.list, k.number);
    EXPECT_EQ(History().size(), lines + 1);  // the line shows in every case
    const auto& box = c.speakBoxes[1];
    if (k.shown) {
      ASSERT_TRUE(box);
      EXPECT_TRUE(box->Visible());
      EXPECT_EQ(box->labPhrase.Caption(), k.list == 1 ? (k.number == 1 ? "一" : "二")
                                                      : (k.number == 1 ? "甲" : "丙"));
      // Bob's voice (set 2, male) on his channel.
      const std::string file = std::string("v201") + (k.list == 1 ? "01" : "02") + "0" +
                               std::to_string(k.number) + ".wav";
      EXPECT_EQ(voices(), (Voices{{1, file}}));
    } else {
      EXPECT_EQ(voices(), Voices{});
    }
  }
  // A bad seat byte, or a minimised table: the line without bubble or voice.
  t.sound->starts.clear();
  // Seat 3 resolves to no single player; a minimised table shows no bubble even for carol's good
  // seat.
  Receive(3, "x", 0, 1, 1);
  c.MainForm->SetWindowState(toolkit::kMinimized);
  Receive(4, "carol说道： x", 0, 1, 1);
  EXPECT_EQ(voices(), Voices{});
  EXPECT_FALSE(c.speakBoxes[2]);
}

TEST_F(ChatTest, TheBubbleFadesInHoldsAndLeavesTheScreen) {
  WritePhrases("[Phrase1]\r\nnum=1\r\n1=一\r\n");
  Receive(4, "carol说道： 一", 0, 1, 1);
  ASSERT_TRUE(c.speakBoxes[2]);
  SpeakBoxForm& box = *c.speakBoxes[2];
  EXPECT_EQ(box.Caption(), "speakbox");
  EXPECT_TRUE(box.TopMost());
  EXPECT_TRUE(box.Shape().has_value());
  EXPECT_FALSE(box.Shape()->empty());
  t.loop.RunFor(15);
  // The fade steps every 15 ms: 8 after the first tick, then 2 per tick, so after 101 ticks 8 +
  // 100 * 2 = 208.
  EXPECT_EQ(box.Opacity(), 8);
  t.loop.RunFor(15 * 100);
  EXPECT_EQ(box.Opacity(), 208);
  EXPECT_GE(box.Left(), 0);
  // The box stays on screen until 4935 ms, then moves to twice its width left of the screen edge,
  // nearly transparent and with no caption.
  t.loop.RunFor(4935 - 15 * 101 - 1);
  EXPECT_GE(box.Left(), 0);
  t.loop.RunFor(1);
  EXPECT_EQ(box.Left(), -2 * box.Width());
  EXPECT_EQ(box.Opacity(), 2);
  EXPECT_EQ(box.labPhrase.Caption(), "");
  EXPECT_FALSE(box.tmrFadeIn.Enabled());
  // The return to idle unloads it; the next phrase loads the same window again.
  UnloadSpeakBoxes(c);
  EXPECT_FALSE(box.Loaded());
  Receive(4, "carol说道： 一", 0, 1, 1);
  EXPECT_EQ(c.speakBoxes[2].get(), &box);
  EXPECT_TRUE(box.Loaded() && box.Visible());
  // Restored table: stopped, transparent, hidden, topmost.
  ResetSpeakBoxes(c);
  EXPECT_FALSE(box.tmrFadeIn.Enabled());
  EXPECT_EQ(box.Opacity(), 0);
  EXPECT_FALSE(box.Visible());
}

TEST_F(ChatTest, WindowAlphaAndTopMost) {
  SpeakBoxForm box(t.loop, 0);
  // Values outside 0 to 255 are refused and leave the opacity at 255.
  EXPECT_FALSE(SetWindowAlpha(box, 256));
  EXPECT_FALSE(SetWindowAlpha(box, -2));
  EXPECT_EQ(box.Opacity(), 255);
  EXPECT_TRUE(SetWindowAlpha(box, 0));
  EXPECT_EQ(box.Opacity(), 0);
  // SetTopMost with -1 sets the top-most state and with 1 clears it.
  SetTopMost(box, -1);
  EXPECT_TRUE(box.TopMost());
  SetTopMost(box, 1);
  EXPECT_FALSE(box.TopMost());
}

// ---- History and ticker ----

TEST_F(ChatTest, WrappedLinesFollowTheColumnCount) {
  const std::string han = "汉";
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('a' + i % 26);
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {std::string(41, 'x'), 41, {std::string(41, 'x')}},
      {std::string(42, 'x'), 41, {std::string(42, 'x')}},
      {std::string(43, 'x'), 41, {std::string(42, 'x'), " x"}},
      {hundred, 41, {hundred.substr(0, 42), " " + hundred.substr(42, 40), " " + hundred.substr(82)}},
      {repeat(han, 21), 41, {repeat(han, 21)}},
      {repeat(han, 30), 41, {repeat(han, 22), " " + repeat(han, 8)}},
      {std::string(33, 'x'), 31, {std::string(32, 'x'), " x"}},
      {std::string(46, 'x'), 44, {std::string(45, 'x'), " x"}},
      {"", 41, {}},
      {std::string("\0abc", 4), 41, {}},
      // Mixed widths: the cut falls where the columns reach the width, not at a byte count.
      {repeat("a" + han, 14), 41, {repeat("a" + han, 14)}},
      {repeat("a" + han, 15), 41, {repeat("a" + han, 14) + "a", " " + han}},
      // A character GBK lacks counts one column, as does a broken byte; neither takes the
      // bytes after it along.
      {repeat("😀", 43), 41, {repeat("😀", 42), " 😀"}},
      {std::string(43, '\xE6'), 41, {std::string(42, '\xE6'), " \xE6"}},
      {repeat("\xE6" + han, 15), 41, {repeat("\xE6" + han, 14) + "\xE6", " " + han}},
  };
  // Each case clears the list first. Empty text and text starting with a NUL add no lines;
  // continuation lines start with a blank.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    toolkit::ListBox& list = Talk(c).Text1;
    list.Clear();
    AddWrappedText(list, k.text, k.width);
    EXPECT_EQ(list.Items(), k.lines);
  }
  EXPECT_TRUE(IsSingleByteChar("a"));
  EXPECT_FALSE(IsSingleByteChar("汉"));
  // A character GBK lacks travels as one "?", so it counts as single-byte.
  EXPECT_TRUE(IsSingleByteChar("😀"));  // GBK lacks it: it travels as one "?"
}

TEST_F(ChatTest, TheTickerFillsTopThenBottomThenScrolls) {
  PushTicker(c, "one");
  EXPECT_EQ(Ticker(0), "one");
  EXPECT_EQ(Ticker(1), "");
  PushTicker(c, "two");
  EXPECT_EQ(Ticker(1), "two");
  // Once both lines are full, the bottom line moves up and the new text takes the bottom.
  PushTicker(c, "three");
  EXPECT_EQ(Ticker(0), "two");
  EXPECT_EQ(Ticker(1), "three");
}

TEST_F(ChatTest, TheHistoryKeepsItsNewestThousandLinesAndTheKeyPressClearsIt) {
  // Of 1005 lines the oldest 5 go, and the list scrolls to its last line (index 999).
  for (int i = 0; i < 1005; ++i) AddHistoryLine(c, "line " + std::to_string(i));
  EXPECT_EQ(History().size(), 1000u);
  EXPECT_EQ(History().front(), "line 5");
  EXPECT_EQ(Talk(c).Text1.TopIndex(), 999);
  int key = 'a';
  // A key press other than Enter clears the history and returns the key unchanged.
  ChatKeyPress(c, key);
  EXPECT_TRUE(History().empty());
  EXPECT_EQ(key, 'a');
}

TEST_F(ChatTest, TogglesAndAltC) {
  // The quick-phrase window is shown first; opening the talk window hides it.
  c.hooks.huifuVisible(true);  // the table's quick-phrase button
  ToggleTalk(c);
  EXPECT_FALSE(c.huifu->Visible());
  EXPECT_TRUE(Talk(c).Visible());
  EXPECT_EQ(Talk(c).Opacity(), 200);
  ToggleTalk(c);
  EXPECT_FALSE(Talk(c).Visible());
  struct Case {
    std::vector<int> keys;
    bool closes;
  } cases[] = {{{18, 67}, true}, {{67, 18}, true}, {{18, 18, 67}, true}, {{18, 65, 67}, false}};
  for (const Case& k : cases) {
    // The Alt-C state is cleared per case, so no key carries over from the previous row.
    c.chat.AltC = {};
    Talk(c).Show();
    for (int key : k.keys) Talk(c).Text1.KeyDown(key, 0);
    EXPECT_EQ(Talk(c).Visible(), !k.closes);
  }
}

}  // namespace
}  // namespace pelmark::chat
