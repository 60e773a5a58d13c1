#include "client/client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "table/main_form.h"
#include "toolkit/poll_loop.h"

namespace pelmark::client {
namespace {

class ClientTest : public ::testing::Test {
 protected:
  toolkit::PollLoop loop{toolkit::PollLoop::Clock::kVirtual};
};

TEST_F(ClientTest, EndRecordsTheFirstCodeAndCallsTheHandlerOnce) {
  std::vector<int> calls;
  Client c(loop, [&](int code) { calls.push_back(code); });
  EXPECT_FALSE(c.Ended());
  EXPECT_FALSE(c.EndCode().has_value());

  c.End(3);
  c.End(0);  // the program is already gone: a later End changes nothing

  EXPECT_TRUE(c.Ended());
  EXPECT_EQ(c.EndCode(), 3);
  EXPECT_EQ(calls, std::vector<int>{3});
}

TEST_F(ClientTest, EndWorksWithoutAHandler) {
  Client c(loop);
  c.End(0);
  EXPECT_EQ(c.EndCode(), 0);
}

TEST_F(ClientTest, MessageBoxRecordsByDefault) {
  Client c(loop);
  auto* box = dynamic_cast<toolkit::RecordingMessageBox*>(c.msgBox.get());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(c.msgBox->Show("hello", toolkit::kOkCancel), toolkit::kResultOk);
  ASSERT_EQ(box->shown.size(), 1u);
  EXPECT_EQ(box->shown[0].Text, "hello");
}

// A form that logs its own destruction, to see the order in which a form and its window go.
class LoggedForm : public toolkit::Form {
 public:
  LoggedForm(toolkit::EventLoop& loop, std::vector<std::string>& log) : Form(loop), log_(log) {}
  ~LoggedForm() override { log_.push_back("form"); }

 private:
  std::vector<std::string>& log_;
};

struct LoggedView {
  explicit LoggedView(std::vector<std::string>& log) : log(log) {}
  ~LoggedView() { log.push_back("view"); }
  std::vector<std::string>& log;
};

TEST_F(ClientTest, MakeFormGivesTheFormItsWindowAndDropsTheWindowFirst) {
  std::vector<std::string> log;
  std::vector<toolkit::Form*> viewed;
  {
    Client c(loop);
    c.makeView = [&](toolkit::Form& f) {
      viewed.push_back(&f);
      return std::make_shared<LoggedView>(log);
    };
    auto form = c.MakeForm<LoggedForm>(loop, log);
    EXPECT_EQ(viewed, std::vector<toolkit::Form*>{form.get()});
  }
  EXPECT_EQ(log, (std::vector<std::string>{"view", "form"}));
}

TEST_F(ClientTest, TableWindowIsAnEmptyBorderlessTableAndUnloadingItEndsTheProgram) {
  Client c(loop);
  c.MainForm = c.MakeForm<table::MainForm>(c);  // no window in a test
  c.MainForm->Show();
  EXPECT_TRUE(c.MainForm->Loaded());
  EXPECT_EQ(c.MainForm->Width(), 1024);
  EXPECT_EQ(c.MainForm->Height(), 768);
  EXPECT_EQ(c.MainForm->BorderStyle(), 0);
  EXPECT_EQ(c.MainForm->BackColor(), table::kTableGreen);
  EXPECT_TRUE(c.MainForm->Children().empty());
  EXPECT_FALSE(c.Ended());

  c.MainForm->UnloadForm();
  EXPECT_EQ(c.EndCode(), 0);
}

}  // namespace
}  // namespace pelmark::client
