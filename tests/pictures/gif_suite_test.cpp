// The public GIF decoder test suite, kept in tests/pictures/data/gif-suite: every test's file
// through our reader, frame builder and compositor, compared with the test's expected frames,
// delays and loop count.
//
// Where this program means something else than the suite, the case says what we check instead:
// - the picture is the union of the frames, not the logical screen (a file without images has
//   no frames; pixels outside every frame are transparent either way);
// - a frame of zero width or height is dropped, and a picture wider or taller than 4,096 pixels
//   is refused;
// - a frame is kept up to a bad code or a short end of data; an index past the colour table
//   draws opaque black; the suite drops such frames;
// - every image is a frame of its own, with or without a control block before it; the suite
//   merges images into frames, so there its frames are matched in order against ours;
// - plain-text blocks are skipped, and the image after one is shown;
// - the loop count is the number the file stores, and 0 (or none) plays for ever.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "pictures/gif_engine.h"

namespace pelmark::pictures {
namespace {

const std::string kSuite = std::string(PELMARK_TESTDATA) + "/gif-suite/";

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

using Conf = std::map<std::string, std::map<std::string, std::string>>;

Conf ReadConf(const std::string& path) {
  Conf conf;
  std::ifstream in(path);
  std::string line, section;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    conf[section][Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
  }
  return conf;
}

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> out;
  std::stringstream ss(list);
  std::string item;
  while (std::getline(ss, item, ',')) {
    item = Trim(item);
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

std::vector<std::string> TestNames() {
  std::vector<std::string> names;
  std::ifstream in(kSuite + "TESTS");
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (!line.empty()) names.push_back(line);
  }
  return names;
}

// Where we deliberately differ: the frame count we produce; with `merged` the suite's frames are
// still compared, each with the picture after one of our frames, in order.
struct Deviation {
  int frames;
  const char* why;
  bool merged = false;
};
const std::map<std::string, Deviation> kDeviations = {
    {"no-data", {0, "no image in the file: the picture has no frames"}},
    {"image-zero-width", {0, "zero-width frame dropped"}},
    {"image-zero-height", {0, "zero-height frame dropped"}},
    {"image-zero-size", {0, "zero-size frame dropped"}},
    {"max-width", {0, "picture beyond 4,096 pixels refused"}},
    {"max-height", {0, "picture beyond 4,096 pixels refused"}},
    {"invalid-code", {1, "frame kept up to the bad code"}},
    {"overflow-codes", {1, "frame kept up to the bad code"}},
    {"overflow-codes-max", {1, "frame kept up to the bad code"}},
    {"invalid-colors", {1, "index past the table drawn black"}},
    {"plain-text", {1, "plain text skipped, its image shown"}},
    {"images-combine", {4, "every image a frame", true}},
    {"images-overlap", {2, "every image a frame", true}},
    {"high-color", {4, "every image a frame", true}},
    {"dispose-restore-previous", {5, "every image a frame", true}},
    {"animation-multi-image", {7, "every image a frame", true}},
    {"animation-multi-image-explicit-zero-delay", {7, "every image a frame", true}},
};

// Compares our painted picture with the suite's RGBA over the suite's logical screen; pixels
// outside our picture count as transparent. Returns the number of pixels that differ.
int CountDifferences(const toolkit::Bitmap& ours, const std::vector<std::uint8_t>& rgba, int w, int h) {
  int wrong = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * w + x) * 4;
      const std::uint32_t px = (x < ours.Width && y < ours.Height) ? ours.At(x, y) : 0;
      const bool match = p[3] == 0 ? (px >> 24) == 0
                                   : px == ((std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) |
                                            (std::uint32_t{p[1]} << 8) | p[2]);
      if (!match) ++wrong;
    }
  }
  return wrong;
}

// A missing or emptied suite would leave no case to run, and the parameterised cases would
// vanish quietly; this test fails instead and says where the files should be.
TEST(GifSuiteFiles, ArePresent) {
  const auto names = TestNames();
  ASSERT_FALSE(names.empty()) << "the GIF suite's list of tests " << kSuite
                              << "TESTS is missing or empty; the suite ships with the repository";
  for (const auto& name : names) {
    EXPECT_FALSE(ReadConf(kSuite + name + ".conf").empty()) << kSuite << name << ".conf is missing";
  }
}

class GifSuite : public ::testing::TestWithParam<std::string> {};

TEST_P(GifSuite, MatchesExpectation) {
  const std::string name = GetParam();
  Conf conf = ReadConf(kSuite + name + ".conf");
  auto& config = conf["config"];
  GifEngine e;
  e.DelayAnimation = 0;
  e.Stretch = 4;
  e.GifData = ReadFile(kSuite + config["input"]);
  ASSERT_FALSE(e.GifData.empty()) << name;
  const int n = e.LoadGifData();

  const auto frames = Split(config["frames"]);
  const int w = std::stoi(config["width"]);
  const int h = std::stoi(config["height"]);
  auto expected = [&](int j) {
    auto& section = conf[frames[static_cast<std::size_t>(j)]];
    return ReadFile(kSuite + section["pixels"]);
  };

  const auto dev = kDeviations.find(name);
  if (dev != kDeviations.end()) {
    ASSERT_EQ(n, dev->second.frames) << name << ": " << dev->second.why;
    if (!dev->second.merged) return;
    // Each of the suite's frames must appear as the picture after one of our frames, in order.
    int k = 0;
    for (std::size_t j = 0; j < frames.size(); ++j) {
      const auto rgba = expected(static_cast<int>(j));
      bool found = false;
      while (!found && k < n) {
        int frame = ++k;
        toolkit::Bitmap target(e.GifWidth, e.GifHeight, 0);
        ASSERT_TRUE(e.PaintFrame(frame, target));
        found = CountDifferences(target, rgba, w, h) == 0;
      }
      EXPECT_TRUE(found) << name << ": suite frame " << j << " never shown";
    }
    return;
  }
  ASSERT_EQ(n, static_cast<int>(frames.size())) << name;
  if (n == 0) return;

  const std::string loop = config["loop-count"];
  EXPECT_EQ(e.loops, loop == "infinite" ? 0 : std::stoi(loop)) << name;

  for (int k = 1; k <= n; ++k) {
    auto& section = conf[frames[static_cast<std::size_t>(k - 1)]];
    const int delay = section.count("delay") ? std::stoi(section["delay"]) : 0;
    EXPECT_EQ(e.Frame(k).Delay, delay * 10) << name << " frame " << k;

    ASSERT_TRUE(section.count("pixels")) << name;
    const auto rgba = ReadFile(kSuite + section["pixels"]);
    ASSERT_EQ(rgba.size(), static_cast<std::size_t>(w) * h * 4) << name;
    toolkit::Bitmap target(e.GifWidth, e.GifHeight, 0);
    int frame = k;
    ASSERT_TRUE(e.PaintFrame(frame, target));
    EXPECT_EQ(CountDifferences(target, rgba, w, h), 0) << name << " frame " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, GifSuite, ::testing::ValuesIn(TestNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string s = info.param;
                           for (char& ch : s) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return s;
                         });

}  // namespace
}  // namespace pelmark::pictures
