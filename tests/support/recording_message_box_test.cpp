/*
 * Checks that the box answers from its script while the script lasts and then with the style's
 * first button, records the text, style and title of every box, and runs its hook once for each
 * box.
 */
#include "support/recording_message_box.h"

#include <gtest/gtest.h>

namespace pelmark::support {
namespace {

using namespace toolkit;  // the styles and results

TEST(RecordingMessageBox, RecordsAndAnswersFromTheScriptThenWithTheFirstButton) {
  RecordingMessageBox box;
  int during = 0;
  box.whileShown = [&] { ++during; };
  box.answers = {kResultNo};
  EXPECT_EQ(box.Show("确定退出？", kYesNo | kQuestion, "退出"), kResultNo);
  EXPECT_EQ(box.Show("本游戏需从游戏大厅中启动！", kOkOnly, "警告"), kResultOk);
  // The script's only answer went to the first box, so this box, like the second, gets the style's
  // first button.
  EXPECT_EQ(box.Show("x", kRetryCancel), kResultRetry);
  ASSERT_EQ(box.shown.size(), 3u);
  EXPECT_EQ(box.shown[0].Style, kYesNo | kQuestion);
  EXPECT_EQ(box.shown[1].Title, "警告");
  EXPECT_EQ(box.shown[2].Title, "");
  EXPECT_EQ(during, 3);
}

}  // namespace
}  // namespace pelmark::support
