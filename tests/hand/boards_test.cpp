// The score and hero boards and the history file info.qy.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/gbk.h"
#include "base/ini_file.h"
#include "hand/boards.h"
#include "pictures/tables.h"
#include "support/test_client.h"

namespace pelmark::hand {
namespace {

namespace fs = std::filesystem;

struct BoardClient {
  BoardClient() { pictures::InitResourceTables(c.pictures, c.table.ScaleX); }
  support::TestClient t;
  Client& c = t.c;

  ScoreForm& score() { return Score(c); }
  HeroForm& hero() { return Hero(c); }
  std::string file() const { return HistoryFile(c); }
  void Put(const std::string& bytes) const { std::ofstream(file(), std::ios::binary) << bytes; }
};

// A board as a settlement leaves it: a blank line, a line with leading blanks, GBK text.
void FillBoard(BoardClient& b, const std::string& tag) {
  ScoreForm& s = b.score();
  for (int p = 0; p < kSeats; ++p) {
    s.State[p].Clear();
    s.State[p + 4].Clear();
    s.State[p].AddItem("初始：" + tag);
    s.State[p].AddItem("");
    s.State[p].AddItem(p == 1 ? "   地 主" : "");
    s.State[p].AddItem("游戏得分：-100金币");
    s.State[p + 4].AddItem("最终分：" + tag);
    s.State[p].SetForeColor(0x0000FF00u + static_cast<unsigned>(p));
    b.c.hand.ScoreNames[static_cast<std::size_t>(p)] = {"玩家" + std::to_string(p), std::to_string(p + 3)};
  }
}

std::vector<std::string> Lines(const toolkit::ListBox& l) { return l.Items(); }

TEST(ScoreBoard, WindowsAndTheirHandlers) {
  BoardClient b;
  ScoreForm& s = b.score();
  HeroForm& h = b.hero();
  EXPECT_EQ(s.Caption(), "战绩板");
  EXPECT_EQ(h.Caption(), "英雄榜");
  for (toolkit::Form* f : {static_cast<toolkit::Form*>(&s), static_cast<toolkit::Form*>(&h)}) {
    EXPECT_EQ(f->Opacity(), 200);
    EXPECT_EQ(f->BorderStyle(), 0);
    EXPECT_FALSE(f->ShowInTaskbar());
    EXPECT_FALSE(f->Visible());
  }
  EXPECT_DOUBLE_EQ(s.Width(), 464);
  EXPECT_DOUBLE_EQ(h.Height(), 384);
  EXPECT_DOUBLE_EQ(s.State[5].Left(), 2430 / 15.0);
  EXPECT_DOUBLE_EQ(h.Grade[2].Left(), 6045 / 15.0);

  // Each close image hides its board, which stays loaded.
  for (int i = 0; i < 2; ++i) {
    s.Show();
    h.Show();
    s.Image1[i].Click();
    h.Image1[i].Click();
    EXPECT_FALSE(s.Visible());
    EXPECT_FALSE(h.Visible());
    EXPECT_TRUE(s.Loaded());
  }

  // The left button drags the borderless window; the right one does not.
  struct DragView : toolkit::FormView {
    int moves = 0;
    void Changed(toolkit::Control*) override {}
    void StartMove() override { ++moves; }
  } view;
  h.SetView(&view);
  h.Show();
  h.MouseDownAt(toolkit::kRightButton, 0, 5, 5);
  h.MouseUpAt(toolkit::kRightButton, 0, 5, 5);
  EXPECT_EQ(view.moves, 0);
  h.MouseDownAt(toolkit::kLeftButton, 0, 5, 5);
  EXPECT_EQ(view.moves, 1);
  h.SetView(nullptr);
}

TEST(HeroBoard, ListsMoveTogetherAndADoubleClickShowsTheHand) {
  BoardClient b;
  HeroForm& h = b.hero();
  for (int k = 1; k <= 8; ++k) {
    h.Num.AddItem(std::to_string(k));
    for (int p = 0; p < kSeats; ++p) {
      // A faulty settlement left Grade(2) shorter than the others.
      if (p != 2 || k <= 2) h.Grade[p].AddItem(std::to_string(k * 10 + p));
    }
  }
  h.Grade[1].ScrollFromView(2);
  h.Grade[1].SelectFromView(3);
  EXPECT_EQ(h.Num.ListIndex(), 3);
  EXPECT_EQ(h.Grade[0].ListIndex(), 3);
  EXPECT_EQ(h.Grade[2].ListIndex(), 1);  // clamped to its own last line
  EXPECT_EQ(h.Num.TopIndex(), 2);
  EXPECT_EQ(h.Grade[0].TopIndex(), 2);

  h.Num.ScrollFromView(5);
  h.Num.SelectFromView(6);
  for (int p : {0, 1}) {
    EXPECT_EQ(h.Grade[p].ListIndex(), 6);
    EXPECT_EQ(h.Grade[p].TopIndex(), 5);
  }

  // A double click on line 3 reloads hand 4 into the score board and shows it.
  FillBoard(b, "第四局");
  SaveScoreBoard(b.c, 4);
  for (int i : {0, 1, 2, 4, 5, 6}) b.score().State[i].Clear();
  h.Grade[1].SelectFromView(3);
  h.Grade[1].DblClick();
  EXPECT_TRUE(b.score().Visible());
  EXPECT_EQ(b.score().State[0].List(0), "初始：第四局");
}

TEST(HeroBoard, BeforeAnyHandADoubleClickShowsTheBoardAsItWas) {
  BoardClient b;
  b.score().State[0].AddItem("kept");
  b.hero().Num.DblClick();
  EXPECT_TRUE(b.score().Visible());
  EXPECT_EQ(Lines(b.score().State[0]), std::vector<std::string>{"kept"});
}

TEST(HeroBoard, ItsLoadScrollsEachGradeListToItsLastLine) {
  BoardClient b;
  HeroForm& h = b.hero();
  for (int k = 0; k < 6; ++k) {
    h.Num.AddItem("x");
    h.Grade[0].AddItem("x");
  }
  h.UnloadForm();
  h.LoadForm();
  EXPECT_EQ(h.Grade[0].TopIndex(), 5);
  EXPECT_EQ(h.Grade[1].TopIndex(), 0);  // no lines
  EXPECT_EQ(h.Num.TopIndex(), 0);       // not scrolled
}

TEST(History, ARoundTripKeepsTheBoardAsTheFileGivesItBack) {
  BoardClient b;
  FillBoard(b, "1000金币");
  SaveScoreBoard(b.c, 3);
  ScoreForm& s = b.score();
  for (int i : {0, 1, 2, 4, 5, 6}) {
    s.State[i].Clear();
    s.State[i].AddItem("stale");
  }
  for (int p = 0; p < kSeats; ++p) {
    s.ID[p].SetCaption("");
    s.Tou[p].SetPicture(nullptr);
    s.State[p].SetForeColor(0);
  }
  LoadScoreBoard(b.c, 3);
  // A blank line comes back as one blank; the landlord mark without its leading blanks.
  EXPECT_EQ(Lines(s.State[0]), (std::vector<std::string>{"初始：1000金币", " ", " ", "游戏得分：-100金币"}));
  EXPECT_EQ(Lines(s.State[1]), (std::vector<std::string>{"初始：1000金币", " ", "地 主", "游戏得分：-100金币"}));
  EXPECT_EQ(Lines(s.State[6]), std::vector<std::string>{"最终分：1000金币"});
  for (int p = 0; p < kSeats; ++p) {
    EXPECT_EQ(s.ID[p].Caption(), "玩家" + std::to_string(p));
    EXPECT_NE(s.Tou[p].GetPicture(), nullptr);
    EXPECT_EQ(s.State[p].ForeColor(), 0x0000FF00u + static_cast<unsigned>(p));
  }
  // The file is GBK, one section per hand, keys in the order written.
  std::ifstream in(b.file(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("[juNum:3]\r\nname( 0 )=" + base::ToGbk("玩家0") + "\r\nPicIndex( 0 )=3\r\n"),
            std::string::npos);
  EXPECT_NE(bytes.find("count( 5 )=1\r\ncount( 5 )( 0 )=" + base::ToGbk("最终分：1000金币") + "\r\n"),
            std::string::npos);

  // Hand 0 loads nothing.
  s.State[0].Clear();
  LoadScoreBoard(b.c, 0);
  EXPECT_EQ(s.State[0].ListCount(), 0);
}

TEST(History, ANewerShorterBoardOfTheSameNumberHidesTheOldLines) {
  BoardClient b;
  FillBoard(b, "old");
  for (int k = 0; k < 6; ++k) b.score().State[2].AddItem("extra");
  SaveScoreBoard(b.c, 2);
  FillBoard(b, "new");  // the numbering started again after a return to idle
  SaveScoreBoard(b.c, 2);
  b.score().State[2].Clear();
  LoadScoreBoard(b.c, 2);
  EXPECT_EQ(b.score().State[2].ListCount(), 4);
  EXPECT_EQ(b.score().State[2].List(0), "初始：new");
  base::classIniFile ini;
  ini.INIFileName = b.file();
  EXPECT_EQ(ini.GetIniKey("juNum:2", "count( 2 )( 9 )"), "extra");  // left behind, never shown
}

// What a damaged or hand-edited file does: never an end of the client, the valid part shown.
TEST(History, DamagedFilesLoadTheirValidPart) {
  const std::string good = "[juNum:1]\r\nname( 0 )=A\r\ncount( 0 )=2\r\ncount( 0 )( 0 )=x\r\n"
                           "count( 0 )( 1 )=y\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> list0;  // State(0) after the load (it held "before")
    std::vector<std::string> list1;  // State(1) after the load (it held "before")
    toolkit::Colour colour0;
  };
  const std::vector<std::string> before{"before"};
  std::string junk(10 << 20, '\0');
  std::mt19937 rng(7);
  for (char& ch : junk) ch = static_cast<char>(rng());
  const std::vector<Case> cases = {
      {"missing", "", before, before, 5},
      {"empty", "\r\n", before, before, 5},
      {"binary garbage", std::string("\xFF\xFE\0[juNum:1\x01=\x02", 14), before, before, 5},
      {"not a number", good + "count( 1 )=two\r\n", {"x", "y"}, before, 5},
      {"negative", good + "count( 1 )=-1\r\n", {"x", "y"}, before, 5},
      {"a billion lines", good + "count( 1 )=1000000000\r\n", {"x", "y"}, before, 5},
      {"colour past 32 bits",
       good + "count( 1 )=0\r\ncount( 2 )=0\r\ncount( 4 )=0\r\ncount( 5 )=0\r\ncount( 6 )=0\r\n"
              "count( 0 ) ForeColor=1099511627776\r\ncount( 1 ) ForeColor=255\r\n",
       {"x", "y"}, {}, 5},
      {"invalid GBK", "[juNum:1]\r\ncount( 0 )=1\r\ncount( 0 )( 0 )=\x81\x20z\r\n", {"\xEF\xBF\xBD z"}, before, 5},
      {"avatar 20", good + "PicIndex( 0 )=20\r\n", {"x", "y"}, before, 5},
      {"10 MB of junk", junk, before, before, 5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    BoardClient b;
    if (std::string(k.what) != "missing") b.Put(k.bytes);
    ScoreForm& s = b.score();
    for (int i : {0, 1}) {
      s.State[i].AddItem("before");
      s.State[i].SetForeColor(5);
    }
    LoadScoreBoard(b.c, 1);
    EXPECT_FALSE(b.c.Ended());
    EXPECT_EQ(Lines(s.State[0]), k.list0);
    EXPECT_EQ(Lines(s.State[1]), k.list1);
    EXPECT_EQ(s.State[0].ForeColor(), k.colour0);
    EXPECT_EQ(s.Tou[0].GetPicture(), nullptr);  // no avatar number 0..19 was given
  }
}

// A save is all or nothing: a client killed at any moment leaves each section as one whole
// board, and the temporary file of a cut save is removed by the next one.
TEST(History, AKilledSaveNeverLeavesHalfABoard) {
  BoardClient b;
  const int sections = 3;
  auto boardOf = [](int generation) { return "g" + std::to_string(generation); };
  std::mt19937 rng(20261214);
  for (int round = 0; round < 50; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const int start = round * 1000;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      for (int g = start;; ++g) {
        FillBoard(b, boardOf(g));
        for (int k = 0; k < g % 7; ++k) b.score().State[g % 3].AddItem(boardOf(g));
        SaveScoreBoard(b.c, static_cast<std::int16_t>(g % sections + 1));
        const char one = 1;
        if (write(ready[1], &one, 1) != 1) _exit(1);
      }
    }
    close(ready[1]);
    // Let a random number of saves finish, then kill the child inside a later one.
    const int saves = 1 + static_cast<int>(rng() % 4);
    char got = 0;
    for (int i = 0; i < saves; ++i) ASSERT_EQ(read(ready[0], &got, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);

    base::classIniFile ini;
    ini.INIFileName = b.file();
    for (int n = 1; n <= sections; ++n) {
      const auto section = ini.GetIniSection("juNum:" + std::to_string(n));
      const std::string first = section.Get("count( 0 )( 0 )");
      if (first.empty()) continue;  // not written yet
      const std::string tag = first.substr(std::string("初始：").size());
      // Every line of every list is the same generation's.
      for (int i : {0, 1, 2}) {
        EXPECT_EQ(section.Get("count( " + std::to_string(i) + " )( 0 )"), "初始：" + tag);
        const int count = std::stoi(section.Get("count( " + std::to_string(i) + " )"));
        const int g = std::stoi(tag.substr(1));
        EXPECT_EQ(count, 4 + (i == g % 3 ? g % 7 : 0)) << "section " << n;
      }
      EXPECT_EQ(section.Get("count( 4 )( 0 )"), "最终分：" + tag);
    }
  }
  FillBoard(b, "after");
  SaveScoreBoard(b.c, 1);
  for (const auto& e : fs::directory_iterator(fs::path(b.file()).parent_path())) {
    EXPECT_EQ(e.path().filename().string().find("info.qy."), std::string::npos) << e.path();
  }
}

}  // namespace
}  // namespace pelmark::hand
