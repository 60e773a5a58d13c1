// The web panels' events on the table: a complete page moves its panel onto its place, a failure
// hides it for the rest of the run.
#include <gtest/gtest.h>

#include "fixture.h"

namespace pelmark::table {
namespace {

using testing::TableClient;

TEST(WebPanels, CompletePagesMoveOntoTheirPlaces) {
  TableClient t;
  WireWebPanels(t.c);
  EXPECT_EQ(t.t->web->places[1], &t.f().WebBrowser1);
  EXPECT_EQ(t.t->web->places[2], &t.f().WebBrowser2);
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
