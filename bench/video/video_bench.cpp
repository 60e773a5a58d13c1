// A received frame: the relay's bytes read into a message, then into the stored frame, the
// remote view and its open zoom window. The goal is well under 0.25 ms a frame.
#include <benchmark/benchmark.h>

#include "protocol/video_wire.h"
#include "video/video_fixture.h"

namespace {

using namespace pelmark;

void BM_ReceivedFrameToViewAndZoom(benchmark::State& state) {
  video::testing::VideoClient v;
  v.link().UserCount = 2;
  v.link().ids[1] = "bob";
  v.link().states[1] = 15;
  video::OnPeerFrame(v.c, 1, video::testing::SolidFrame(1));  // the view opens
  video::ToolButton(v.c, 5);                                   // and its zoom window
  protocol::VideoMessage m{protocol::video::kPeerFrame, "bob", 0, video::testing::SolidFrame(7)};
  const std::vector<std::uint8_t> wire = protocol::EncodeVideoMessage(m);
  protocol::VideoMessageReader reader;
  for (auto _ : state) {
    for (protocol::VideoMessage& got : reader.Feed(wire)) video::OnPeerFrame(v.c, 1, got.frame);
  }
  if (!v.c.frm_Remote1->tamlin1.Drawing()) state.SkipWithError("the zoom window drew nothing");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(wire.size()));
}
BENCHMARK(BM_ReceivedFrameToViewAndZoom);

void BM_ReadFrame(benchmark::State& state) {
  const platform::FrameBytes f = video::testing::SolidFrame(3);
  for (auto _ : state) benchmark::DoNotOptimize(platform::ReadFrame(f));
}
BENCHMARK(BM_ReadFrame);

}  // namespace

BENCHMARK_MAIN();
