// One props step of the main loop with the stand-in plug-in: idle (goal under 5 us) and with 32
// notices queued (goal under 1 ms).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/dlopen_props.h"
#include "props/props.h"
#include "support/test_client.h"
#include "table/main_form.h"
#include "table/table.h"

namespace pelmark {
namespace {

namespace fs = std::filesystem;

// Construction lays out a runtime folder with the plug-in library and a tools script, then brings
// a client to where the props plug-in is polled, so the benchmarks only pump.
struct PropsBench {
  PropsBench() {
    const std::string program = folder / "runtime";
    const std::string tools = program + "/plugin/tools";
    fs::create_directories(tools);
    // Sets each directory's mode explicitly, so it does not depend on the umask that
    // create_directories applied.
    for (const std::string& d : {program, program + "/plugin", tools}) ::chmod(d.c_str(), 0755);
    const std::string lib = platform::DlopenPropsPlugin::LibraryPath(program);
    fs::copy_file(PELMARK_PROPS_PLUGIN, lib, fs::copy_options::overwrite_existing);
    ::chmod(lib.c_str(), 0644);
    std::ofstream(tools + "/props.script") << "bao no\n";
    Client& c = t.c;
    c.PropPlugin = std::make_unique<platform::DlopenPropsPlugin>(program);
    c.MainForm = c.MakeForm<table::MainForm>(c);
    c.MainForm->LoadForm();
    table::FitWindowToScreen(c);
    props::Wire(c);
    c.session.LoggedIn = true;
    c.session.Line.Prop_swicth = 1;
    c.PlayerInfo[0].Coins = 100;
    // With the session logged in, the props switch on and coins set, this call is expected to
    // start the plug-in; the check after it throws otherwise.
    props::AfterPlayerInfo(c, 0, false);
    if (!c.props.PropPoll) throw std::runtime_error("the stand-in plug-in did not start");
  }
  support::TempFolder folder;
  support::TestClient t;
};

void BM_PropsStepIdle(benchmark::State& state) {
  PropsBench b;
  for (auto _ : state) benchmark::DoNotOptimize(props::PumpPropPlugin(b.t.c));
}
BENCHMARK(BM_PropsStepIdle);

void BM_PropsStepWith32Notices(benchmark::State& state) {
  PropsBench b;
  for (auto _ : state) {
    // Queueing is kept out of the timing, so each iteration times only the pump with 32 notices
    // waiting.
    state.PauseTiming();
    // The store button queues one notice in the stand-in each time.
    for (int i = 0; i < 32; ++i) b.t.c.PropPlugin->setbankstate(0);
    state.ResumeTiming();
    benchmark::DoNotOptimize(props::PumpPropPlugin(b.t.c));
  }
}
// Microseconds, since this step's goal is under 1 ms.
BENCHMARK(BM_PropsStepWith32Notices)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelmark
BENCHMARK_MAIN();
