// The table window of the real program on X servers of five screens, grabbed from the screen
// once the table came up (the hall logged its minimise): where the window lies, its frame and
// title buttons where it has them, and the felt of the right background. PELMARK_PNG_DIR keeps
// the grabs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fixture.h"
#include "pictures/loader.h"
#include "process.h"
#include "resources/resource_table.h"
#include "toolkit/bitmap.h"

namespace pelmark::e2e {
namespace {

// The screen as `import` wrote it: a binary PPM, read to 0xRRGGBB pixels.
struct Grab {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

bool ReadPpm(const std::string& path, Grab& out) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> out.width >> out.height >> maxval;
  in.get();
  if (!in || magic != "P6" || out.width <= 0 || out.height <= 0 || maxval <= 0 || maxval > 255) return false;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(out.width) * out.height * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  if (!in) return false;
  out.pixels.resize(rgb.size() / 3);
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    out.pixels[i] = (std::uint32_t{rgb[3 * i]} << 16) | (std::uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
  }
  return true;
}

toolkit::Picture Layout(std::string_view name) {
  const auto bytes = resources::FindLayout(name);
  return bytes ? pictures::DecodeStillGif(*bytes) : nullptr;
}

std::uint32_t Rgb(const toolkit::Picture& p, int x, int y) { return p->At(x, y) & 0xFFFFFFu; }

// A 16-bit screen keeps 5, 6 and 5 bits of red, green and blue.
std::uint32_t To565(std::uint32_t rgb) {
  return ((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F);
}

std::string Hex(std::uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "%06x", v);
  return s;
}

// One place of the screen and the colours it may show.
struct Probe {
  std::string what;
  int x, y;
  std::set<std::uint32_t> colours;
};

// The colours of a picture's rectangle: what a slice stretched over the screen may show.
std::set<std::uint32_t> Colours(const toolkit::Picture& p, int x0, int y0, int x1, int y1) {
  std::set<std::uint32_t> out;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) out.insert(Rgb(p, x, y));
  }
  return out;
}

struct Screen {
  std::string name;  // WxHxDEPTH
  int width, height;
  bool deep16;
  std::function<std::vector<Probe>()> probes;
};

class TableOnScreen : public RealProgram {
 protected:
  void SetUp() override {
    if (!Have("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    if (!Have("import")) GTEST_SKIP() << "import (imagemagick) is not installed";
  }

  bool TakeGrab(const std::string& file, Grab& grab) {
    const std::string cmd = "import -display " + display_ + " -window root -depth 8 ppm:" + file + " 2>/dev/null";
    return RunShell(cmd).status == 0 && ReadPpm(file, grab);
  }

  // The table comes up on `screen`; its grab shows every probe within the bound.
  void Check(const Screen& screen) {
    SCOPED_TRACE(screen.name);
    StartX(screen.name);
    Process server(ServerArgs());
    const int port = ServerPort(server);
    ASSERT_GT(port, 0) << server.Log();
    Process hall(Hall(port), Env());
    ASSERT_TRUE(hall.WaitFor("hall window: minimised", 30000)) << hall.Log() << server.Log();

    const std::vector<Probe> probes = screen.probes();
    const std::string file = base_ + "/screen.ppm";
    std::vector<std::string> wrong;
    Grab grab;
    // The window paints soon after it comes up; a busy machine may take a while.
    const std::int64_t end = NowMs() + 15000;
    do {
      wrong.clear();
      if (!TakeGrab(file, grab)) {
        wrong.push_back("no grab");
      } else if (grab.width != screen.width || grab.height != screen.height) {
        wrong.push_back("grab of " + std::to_string(grab.width) + "x" + std::to_string(grab.height));
      } else {
        for (const Probe& p : probes) {
          std::uint32_t got = grab.At(p.x, p.y);
          bool ok = false;
          for (std::uint32_t want : p.colours) ok = ok || (screen.deep16 ? To565(got) == To565(want) : got == want);
          if (!ok) wrong.push_back(p.what + " at " + std::to_string(p.x) + "," + std::to_string(p.y) + ": " + Hex(got));
        }
      }
      if (wrong.empty()) break;
      ::usleep(300 * 1000);
    } while (NowMs() < end);
    for (const std::string& w : wrong) ADD_FAILURE() << w;

    if (const char* dir = std::getenv("PELMARK_PNG_DIR"); dir != nullptr && dir[0] != '\0') {
      const std::string cmd = "import -display " + display_ + " -window root " + std::string(dir) +
                              "/e2e-table-" + screen.name + ".png 2>/dev/null";
      EXPECT_EQ(RunShell(cmd).status, 0);
    }
  }
};

constexpr std::uint32_t kBlack = 0;

// The close and minimise buttons of a window `width` wide: the close button 70 twips in from the
// right edge, the minimise button 30 twips left of it, both 25 twips down; their centres.
std::vector<Probe> TitleButtons(double width) {
  const toolkit::Picture close = Layout(resources::layout::TitleCloseNormal);
  const toolkit::Picture min = Layout(resources::layout::TitleMinNormal);
  const double closeLeft = width - close->Width - 70 / 15.0;
  const double minLeft = closeLeft - min->Width - 2;
  const auto centre = [](const char* what, const toolkit::Picture& p, double left) {
    // Fractional places round either way: the picture's pixels around its centre.
    const int cx = p->Width / 2, cy = p->Height / 2;
    return Probe{what, static_cast<int>(left) + cx, static_cast<int>(25 / 15.0) + cy,
                 Colours(p, cx - 1, cy - 1, cx + 2, cy + 2)};
  };
  return {centre("close button", close, closeLeft), centre("minimise button", min, minLeft)};
}

// Where the title buttons of a window `width` wide would be, seen through to the felt laid at
// (feltLeft, 0): the felt's colours around those places.
std::vector<Probe> FeltOverTitleButtons(double width, int feltLeft, const toolkit::Picture& felt) {
  std::vector<Probe> out = TitleButtons(width);
  for (Probe& p : out) {
    p.what = "felt over the " + p.what;
    p.colours = Colours(felt, p.x - feltLeft - 1, p.y - 1, p.x - feltLeft + 2, p.y + 2);
  }
  return out;
}

TEST_F(TableOnScreen, FramedWindowReducedTableSixteenBitsAndBareTable) {
  namespace layout = resources::layout;
  const Screen screens[] = {
      // The whole 1040 x 796 window fits: at (0, 0) with its painted frame, the title buttons
      // and the 1024 x 768 felt 8 pixels in and 20 down.
      {"1280x1024x24", 1280, 1024, false,
       [] {
         const toolkit::Picture skin = Layout(layout::Skin);
         const toolkit::Picture felt = Layout(layout::TableGreen);
         std::vector<Probe> probes = TitleButtons(1040);
         probes.insert(probes.end(), {
             {"top left corner", 3, 10, {Rgb(skin, 3, 10)}},
             {"top right corner", 1035, 6, {Rgb(skin, 41, 6)}},
             {"bottom left corner", 4, 792, {Rgb(skin, 4, 216)}},
             {"bottom right corner", 1036, 793, {Rgb(skin, 42, 217)}},
             {"left edge", 3, 400, Colours(skin, 3, 20, 4, 212)},
             {"right edge", 1036, 400, Colours(skin, 42, 20, 43, 212)},
             {"title band", 500, 14, Colours(skin, 8, 14, 16, 15)},
             {"bottom band", 500, 791, Colours(skin, 8, 215, 16, 216)},
             {"felt", 8 + 2, 20 + 1, {Rgb(felt, 2, 1)}},
             {"felt", 8 + 1000, 20 + 300, {Rgb(felt, 1000, 300)}},
             {"right of the window", 1100, 400, {kBlack}},
             {"below the window", 400, 900, {kBlack}},
         });
         return probes;
       }},
      // Below 1024 x 768: the reduced table fills the screen.
      {"800x600x24", 800, 600, false,
       [] {
         const toolkit::Picture felt = Layout(layout::TableGreenSmall);
         return std::vector<Probe>{
             {"felt", 2, 1, {Rgb(felt, 2, 1)}},
             {"felt", 790, 300, {Rgb(felt, 790, 300)}},
             {"felt", 300, 400, {Rgb(felt, 300, 400)}},
         };
       }},
      // 16 bits: the 16-bit background.
      {"1024x768x16", 1024, 768, true,
       [] {
         const toolkit::Picture felt = Layout(layout::Table16Bit);
         return std::vector<Probe>{
             {"felt", 2, 1, {Rgb(felt, 2, 1)}},
             {"felt", 1010, 300, {Rgb(felt, 1010, 300)}},
             {"felt", 400, 500, {Rgb(felt, 400, 500)}},
         };
       }},
      // Wider than the table only: 1040 x 768 at (0, 0), the felt 8 pixels in between the
      // painted side edges and as high as the screen; the title band the frame paints lies under
      // the felt, and the window has no title buttons: the right edge beside them is the frame.
      {"1366x768x24", 1366, 768, false,
       [] {
         const toolkit::Picture skin = Layout(layout::Skin);
         const toolkit::Picture felt = Layout(layout::TableGreen);
         std::vector<Probe> probes = FeltOverTitleButtons(1040, 8, felt);
         probes.insert(probes.end(), {
             {"top left corner", 3, 10, {Rgb(skin, 3, 10)}},
             {"left edge", 3, 400, Colours(skin, 3, 20, 4, 212)},
             {"right edge", 1036, 400, Colours(skin, 42, 20, 43, 212)},
             {"top right corner beside the close button's place", 1033, 8, {Rgb(skin, 39, 8)}},
             {"bottom left corner", 4, 764, {Rgb(skin, 4, 216)}},
             {"felt at the top", 8 + 500, 2, {Rgb(felt, 500, 2)}},
             {"felt", 8 + 1000, 300, {Rgb(felt, 1000, 300)}},
             {"felt at the bottom", 8 + 500, 766, {Rgb(felt, 500, 766)}},
             {"right of the window", 1100, 300, {kBlack}},
         });
         return probes;
       }},
      // Taller than the table only: 1024 x 796 at (0, 0), the felt 20 pixels down under the
      // painted title band with its buttons, the bottom band below it, as wide as the screen.
      {"1024x800x24", 1024, 800, false,
       [] {
         const toolkit::Picture skin = Layout(layout::Skin);
         const toolkit::Picture felt = Layout(layout::TableGreen);
         std::vector<Probe> probes = TitleButtons(1024);
         probes.insert(probes.end(), {
             {"top left corner", 3, 10, {Rgb(skin, 3, 10)}},
             {"top right corner", 1019, 6, {Rgb(skin, 41, 6)}},
             {"title band", 500, 14, Colours(skin, 8, 14, 16, 15)},
             {"bottom band", 500, 791, Colours(skin, 8, 215, 16, 216)},
             {"felt at the left", 3, 20 + 380, {Rgb(felt, 3, 380)}},
             {"felt at the right", 1020, 20 + 300, {Rgb(felt, 1020, 300)}},
             {"below the window", 400, 798, {kBlack}},
         });
         return probes;
       }},
  };
  for (const Screen& s : screens) Check(s);
}

// The own seat's speech bubble on the framed window of a 1366 x 768 screen, under a window
// manager, which keeps a strip of every window it manages on the screen: once the bubble has
// faded and gone off the screen, the frame's left edge and the felt beside it, along the rows
// the bubble stood on, show as the frame and the felt do, not a strip of the bubble.
TEST_F(TableOnScreen, ABubbleGoneOffTheScreenLeavesNothingOnTheFrame) {
  if (!Have("openbox")) GTEST_SKIP() << "openbox is not installed";
  if (!Have("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  StartX("1366x768x24");
  Process wm({"openbox"}, Env());
  // The window manager owns the screen once it answers for the desktops.
  const std::string askDesktop = "DISPLAY=" + display_ + " xdotool get_desktop >/dev/null 2>&1";
  ASSERT_TRUE(Until([&] { return RunShell(askDesktop).status == 0; }, kStartMs)) << wm.Log();

  // Three players seated (the table comes up), then a quick phrase of the own seat; the keep-alives
  // hold the connection while the bubble fades.
  const std::string script = base_ + "/bubble.txt";
  std::ofstream steps(script);
  steps << "expect 18 timeout=30000\n"
           "send 18 15=1 11=20\n"
           "send 20 6=1 226=1 168=\"e2e\"\n"
           "send 20 6=1 226=2 168=\"left\"\n"
           "send 20 6=1 226=4 168=\"right\"\n"
           "send 19 6=1 9=1 15=1 16=\"x\"\n";
  for (int k = 0; k < 24; ++k) steps << "expect 24 timeout=30000\n";
  steps.close();
  // The phrases come from the program folder's chat.ini.
  std::filesystem::copy_file(std::string(PELMARK_RUNTIME_DIR) + "/chat.ini", home_ + "/chat.ini");
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--script", script});
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  Process hall(Hall(port), Env());
  ASSERT_TRUE(hall.WaitFor("hall window: minimised", 30000)) << hall.Log() << server.Log();

  namespace layout = resources::layout;
  const toolkit::Picture skin = Layout(layout::Skin);
  const toolkit::Picture felt = Layout(layout::TableGreen);
  const toolkit::Picture bubble = Layout(layout::SpeakBox0);
  ASSERT_TRUE(skin && felt && bubble);
  // The own bubble stands 100 pixels right of the window's left edge and 570 down; a place of
  // its picture right of its phrase.
  constexpr int kBubbleLeft = 100, kBubbleTop = 570;
  const int px = kBubbleLeft + 163, py = kBubbleTop + 40;
  const std::string file = base_ + "/screen.ppm";
  Grab grab;
  const auto showing = [&](std::uint32_t colour) {
    return [&, colour] { return TakeGrab(file, grab) && grab.width == 1366 && grab.At(px, py) == colour; };
  };
  ASSERT_TRUE(Until(showing(Rgb(bubble, 163, 40)), 30000)) << "no bubble came\n" << hall.Log();
  // It fades over some 330 steps of its timer, a few seconds, later on a busy machine.
  ASSERT_TRUE(Until(showing(Rgb(felt, px - 8, py)), 60000)) << "the bubble did not go\n" << hall.Log();

  ASSERT_TRUE(TakeGrab(file, grab));
  std::vector<std::string> wrong;
  for (int y = kBubbleTop; y < kBubbleTop + bubble->Height; ++y) {
    for (int x = 0; x < 16; ++x) {
      const std::uint32_t got = grab.At(x, y);
      // The frame's left edge is its skin's column stretched down; the felt starts 8 pixels in.
      const bool ok = x < 8 ? Colours(skin, x, 20, x + 1, 212).count(got) != 0 : got == Rgb(felt, x - 8, y);
      if (!ok && wrong.size() < 10) wrong.push_back(std::to_string(x) + "," + std::to_string(y) + ": " + Hex(got));
    }
  }
  for (const std::string& w : wrong) ADD_FAILURE() << "left of the table at " << w;
  if (const char* dir = std::getenv("PELMARK_PNG_DIR"); dir != nullptr && dir[0] != '\0') {
    const std::string cmd = "import -display " + display_ + " -window root " + std::string(dir) +
                            "/e2e-bubble-gone-1366x768.png 2>/dev/null";
    EXPECT_EQ(RunShell(cmd).status, 0);
  }
}

}  // namespace
}  // namespace pelmark::e2e
