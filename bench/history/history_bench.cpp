// The history file at 1,000 hands (about 80 keys each, as a settled board leaves them). Goals:
// saving one board (one section write) takes at most 1.5 x one copy of the file with fsync, and
// loading one board (one section read) at most 1.5 x one parse of the file. The key-by-key save
// (one rewrite per key) is measured beside them for comparison.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/ini_file.h"

namespace pelmark::base {
namespace {

namespace fs = std::filesystem;

constexpr int kHands = 1000;

std::vector<classIniFile::KeyValue> Board(int hand) {
  std::vector<classIniFile::KeyValue> keys;
  for (int i = 0; i < 3; ++i) {
    keys.emplace_back("name( " + std::to_string(i) + " )", "玩家" + std::to_string(i));
    keys.emplace_back("PicIndex( " + std::to_string(i) + " )", std::to_string(i + 3));
  }
  for (int i : {0, 1, 2, 4, 5, 6}) {
    const int lines = i < 4 ? 20 : 1;
    const std::string list = "count( " + std::to_string(i) + " )";
    keys.emplace_back(list, std::to_string(lines));
    for (int j = 0; j < lines; ++j) {
      keys.emplace_back(list + "( " + std::to_string(j) + " )", "游戏得分：" + std::to_string(hand * 10 + j) + "金币");
    }
  }
  for (int i = 0; i < 3; ++i) keys.emplace_back("count( " + std::to_string(i) + " ) ForeColor", "0");
  return keys;
}

struct HistoryFile {
  HistoryFile() {
    std::string pattern = (fs::temp_directory_path() / "pelmark-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    ini.INIFileName = (dir / "info.qy").string();
    // Built as text once: a thousand section writes would take long to set up.
    std::ostringstream text;
    classIniFile one;
    one.INIFileName = (dir / "one.qy").string();
    for (int n = 1; n <= kHands; ++n) {
      fs::remove(one.INIFileName);
      one.WriteIniSection("juNum:" + std::to_string(n), Board(n));
      std::ifstream in(one.INIFileName, std::ios::binary);
      text << in.rdbuf();
    }
    fs::remove(one.INIFileName);
    std::ofstream(ini.INIFileName, std::ios::binary) << text.str();
  }
  ~HistoryFile() { fs::remove_all(dir); }
  fs::path dir;
  classIniFile ini;
};

HistoryFile& File() {
  static HistoryFile f;
  return f;
}

void BM_SaveOneBoard(benchmark::State& state) {
  HistoryFile& f = File();
  const auto board = Board(kHands / 2);
  for (auto _ : state) f.ini.WriteIniSection("juNum:" + std::to_string(kHands / 2), board);
  state.counters["bytes"] = static_cast<double>(fs::file_size(f.ini.INIFileName));
}

// The floor of any whole-file save: read it, write it beside, fsync, rename.
void BM_CopyWithFsync(benchmark::State& state) {
  HistoryFile& f = File();
  const std::string copy = (f.dir / "copy.qy").string();
  for (auto _ : state) {
    std::ifstream in(f.ini.INIFileName, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = std::move(all).str();
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    ::fsync(fd);
    ::close(fd);
    ::rename(copy.c_str(), (f.dir / "copied.qy").c_str());
  }
}

void BM_LoadOneBoard(benchmark::State& state) {
  HistoryFile& f = File();
  for (auto _ : state) {
    auto section = f.ini.GetIniSection("juNum:" + std::to_string(kHands - 1));
    benchmark::DoNotOptimize(section.Get("count( 0 )( 3 )"));
  }
}

// One parse of the file: a single key read that finds nothing reads and parses every line.
void BM_ParseOnce(benchmark::State& state) {
  HistoryFile& f = File();
  for (auto _ : state) benchmark::DoNotOptimize(f.ini.GetIniKey("missing", "key"));
}

// The key-by-key save, one rewrite and fsync per key.
void BM_SaveKeyByKey(benchmark::State& state) {
  HistoryFile& f = File();
  const auto board = Board(kHands / 2);
  for (auto _ : state) {
    for (const auto& [k, v] : board) f.ini.WriteIniKey("juNum:" + std::to_string(kHands / 2), k, v);
  }
  state.counters["rewrites"] = static_cast<double>(board.size());
}

BENCHMARK(BM_SaveOneBoard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyWithFsync)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadOneBoard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveKeyByKey)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace pelmark::base

BENCHMARK_MAIN();
