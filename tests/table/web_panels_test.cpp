// The web panels' events on the table: a complete page moves its panel onto its place, a failure
// hides it for the rest of the run.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "fixture.h"
#include "toolkit/form.h"

namespace pelmark::table {
namespace {

using testing::TableClient;

// The window system's side of the table window: its native window, and the views laid over
// its controls.
struct HostingView final : toolkit::FormView {
  void Changed(toolkit::Control*) override {}
  void* NativeWindow() override { return this; }
  void HostWindow(toolkit::Control* control, void* window) override { hosted.emplace_back(control, window); }
  std::vector<std::pair<toolkit::Control*, void*>> hosted;
};

// The panels get the table window's native window and lay their views over WebBrowser1 and
// WebBrowser2; their reports run as the window's events.
TEST(WebPanels, TheViewsLieOverTheirPlacesOnTheTableWindow) {
  TableClient t;
  WireWebPanels(t.c);
  auto& places = t.t->web->places;
  EXPECT_EQ(places[1].NativeWindow(), nullptr);  // no display: nothing to show a page in
  HostingView view;
  t.f().SetView(&view);
  int engine1 = 0, engine2 = 0;  // the engine's views, by address
  for (int panel : {1, 2}) {
    EXPECT_EQ(places[static_cast<std::size_t>(panel)].NativeWindow(), &view) << panel;
  }
  places[1].Host(&engine1);
  places[2].Host(&engine2);
  const std::vector<std::pair<toolkit::Control*, void*>> want = {{&t.f().WebBrowser1, &engine1},
                                                                 {&t.f().WebBrowser2, &engine2}};
  EXPECT_EQ(view.hosted, want);
  int reports = 0;
  places[2].RunAsEvent([&reports] { ++reports; });
  EXPECT_EQ(reports, 1);
  t.f().SetView(nullptr);
}

TEST(WebPanels, CompletePagesMoveOntoTheirPlaces) {
  TableClient t;
  WireWebPanels(t.c);
  t.f().WebBrowser1.Move(5000, 5000);  // loading off the table
  t.t->web->Complete(1);
  t.t->web->Complete(2);
  EXPECT_DOUBLE_EQ(t.f().WebBrowser1.Left(), t.f().Bird.Left());
  EXPECT_DOUBLE_EQ(t.f().WebBrowser1.Top(), t.f().Bird.Top());
  EXPECT_DOUBLE_EQ(t.f().WebBrowser2.Left(), t.f().imgAd2.Left());
  EXPECT_DOUBLE_EQ(t.f().WebBrowser2.Top(), t.f().imgAd2.Top());
  EXPECT_TRUE(t.f().WebBrowser1.Visible());
  EXPECT_TRUE(t.f().WebBrowser2.Visible());
}

TEST(WebPanels, AFailureIsFinalEvenAfterALoad) {
  for (int panel : {1, 2}) {
    SCOPED_TRACE(panel);
    TableClient t;
    WireWebPanels(t.c);
    ViewPlace& view = panel == 1 ? t.f().WebBrowser1 : t.f().WebBrowser2;
    t.f().imgAd2.SetVisible(false);
    t.t->web->Complete(panel);
    ASSERT_TRUE(view.Visible());
    t.t->web->Fail(panel);  // a frame of the loaded page failed
    EXPECT_FALSE(view.Visible());
    EXPECT_EQ(t.f().imgAd2.Visible(), panel == 2);
    t.t->web->Complete(panel);
    EXPECT_FALSE(view.Visible());
    EXPECT_TRUE(panel == 1 ? t.c.table.Web1Failed : t.c.table.Web2Failed);
    EXPECT_FALSE(panel == 1 ? t.c.table.Web2Failed : t.c.table.Web1Failed);
  }
}

}  // namespace
}  // namespace pelmark::table
