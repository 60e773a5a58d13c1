/*
 * Tests the client object with every outside service replaced by a fake from support::TestClient.
 * End keeps only the first exit code and calls an optional handler once. Construction throws
 * FatalError when a service is missing. The socket, hall and other fakes record or answer what the
 * client does, with the socket timed on a poll loop. MakeForm attaches a view from makeView and
 * lets the view go before the form. The table's main form ends the program with code 0 when
 * unloaded.
 */
#include "client/client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "table/main_form.h"
#include "protocol/messages.h"
#include "support/test_client.h"
#include "toolkit/poll_loop.h"

namespace pelmark::client {
namespace {

class ClientTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so t must come first: loop and c are references
  // into the object it owns.
  std::unique_ptr<support::TestClient> t = std::make_unique<support::TestClient>();
  toolkit::PollLoop& loop = t->loop;
  Client& c = t->c;
};

TEST(ClientEnd, RecordsTheFirstCodeAndCallsTheHandlerOnce) {
  std::vector<int> calls;
  auto t = std::make_unique<support::TestClient>(support::TestClientOptions{},
                                                 [&](int code) { calls.push_back(code); });
  Client& c = t->c;
  EXPECT_FALSE(c.Ended());
  EXPECT_FALSE(c.EndCode().has_value());

  // Only this first code counts; the handler sees 3 and nothing for the later call.
  c.End(3);
  c.End(0);  // the program is already gone: a later End changes nothing

  EXPECT_TRUE(c.Ended());
  EXPECT_EQ(c.EndCode(), 3);
  EXPECT_EQ(calls, std::vector<int>{3});
}

TEST_F(ClientTest, EndWorksWithoutAHandler) {
  c.End(0);
  EXPECT_EQ(c.EndCode(), 0);
}

TEST(ClientServices, AClientWithoutEveryServiceIsRefused) {
  toolkit::PollLoop loop{toolkit::PollLoop::Clock::kVirtual};
  Services s = DefaultServices(loop);  // everything but the message box
  // The refusal comes from the constructor itself, so the incomplete services never form a usable
  // client.
  EXPECT_THROW(Client(loop, std::move(s)), FatalError);
}

TEST_F(ClientTest, TalksToTheServerAndTheHallThroughItsFakes) {
  // The server's socket: what the client sends is recorded, what arrives raises DataArrival.
  c.Winsock1->RemoteHost = "127.0.0.1";
  c.Winsock1->RemotePort = 9000;
  // The fake completes the connection successfully 10 loop units after Connect; RunFor(20) runs
  // past that point, so the state is connected by the assertion.
  t->socket->onConnect = [](support::FakeSocket& f) { f.FinishConnectAfter(10, true); };
  c.Winsock1->Connect();
  loop.RunFor(20);
  ASSERT_EQ(c.Winsock1->State(), platform::kSocketConnected);
  const protocol::MessageBlock ready = protocol::ReadyMsg{}.Build();
  EXPECT_TRUE(c.Winsock1->SendData(ready.bytes()));
  ASSERT_EQ(t->socket->sent.size(), 1u);
  // A sent message is always one whole block of kMessageSize bytes, whatever message was built.
  EXPECT_EQ(t->socket->sent[0].size(), protocol::kMessageSize);

  std::vector<std::uint8_t> arrived;
  c.Winsock1->OnDataArrival = [&](std::int32_t) { arrived = c.Winsock1->GetData(); };
  // The arrival is scheduled 5 units ahead and RunFor(10) reaches it, raising OnDataArrival, which
  // pulls the bytes with GetData.
  t->socket->ArriveAfter(5, std::vector<std::uint8_t>(ready.bytes().begin(), ready.bytes().end()));
  loop.RunFor(10);
  EXPECT_EQ(arrived.size(), protocol::kMessageSize);

  // The hall: its messages reach the handler, and the client's answers are recorded.
  std::vector<std::uint32_t> heard;
  c.hall->OnMessage = [&](const platform::HallMessage& m) {
    heard.push_back(m.message);
    return 1u;
  };
  // Deliver hands back what the client's handler returned, here 1.
  EXPECT_EQ(t->hall->Deliver(0x400), 1u);
  EXPECT_EQ(heard, std::vector<std::uint32_t>{0x400});
  c.hall->SetCaption(t->hall->hallCaption);
  EXPECT_TRUE(c.hall->Minimize());
  EXPECT_EQ(t->hall->windowState, "minimised");
}

TEST_F(ClientTest, TheOtherServicesAreFakesTooAndTheProgramFolderIsPrivate) {
  EXPECT_EQ(c.screen->Width(), 1024);
  EXPECT_FALSE(c.sound->Present());
  EXPECT_FALSE(c.video->Available());
  std::string why;
  EXPECT_EQ(c.PropPlugin->Create(why), platform::PropLoad::kMissing);
  // The queued fractions feed successive draws; the expected 1 and 2 match 0.5 × 2 and 0.99 × 3
  // rounded down.
  t->random->values = {0.5, 0.99};
  EXPECT_EQ(c.random->Draw(2), 1);
  EXPECT_EQ(c.random->Draw(3), 2);
  c.web->Navigate(1, "javascript:alert(1)", "https://example.invalid");
  c.web->Navigate(2, "https://example.invalid/ad", "https://example.invalid");
  // Only one of the two navigations reaches the fake: the javascript: address is expected to be
  // refused.
  EXPECT_EQ(t->web->navigations.size(), 1u);
  EXPECT_EQ(c.msgBox->Show("hello", toolkit::kOkCancel), toolkit::kResultOk);
  ASSERT_EQ(t->msgBox->shown.size(), 1u);
  EXPECT_EQ(t->msgBox->shown[0].Text, "hello");
  // The home folder is a private test folder whose path carries the pelmark-test- prefix.
  EXPECT_NE(c.home->Path().find("pelmark-test-"), std::string::npos);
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
    // A TestClient of its own, scoped to this block, so everything it owns is destroyed before the
    // log is checked.
    support::TestClient owner;
    Client& c = owner.c;
    // makeView is called once with the new form, and the returned view is tied to that form's
    // lifetime.
    c.makeView = [&](toolkit::Form& f) {
      viewed.push_back(&f);
      return std::make_shared<LoggedView>(log);
    };
    auto form = c.MakeForm<LoggedForm>(owner.loop, log);
    EXPECT_EQ(viewed, std::vector<toolkit::Form*>{form.get()});
  }
  // The view is destroyed before the form that owns it.
  EXPECT_EQ(log, (std::vector<std::string>{"view", "form"}));
}

TEST_F(ClientTest, TableWindowIsABorderlessTableAndUnloadingItEndsTheProgram) {
  c.MainForm = c.MakeForm<table::MainForm>(c);  // no window in a test
  c.MainForm->Show();
  EXPECT_TRUE(c.MainForm->Loaded());
  // The table window is a fixed 1024 by 768 with border style 0, which is no border.
  EXPECT_EQ(c.MainForm->Width(), 1024);
  EXPECT_EQ(c.MainForm->Height(), 768);
  EXPECT_EQ(c.MainForm->BorderStyle(), 0);
  EXPECT_EQ(c.MainForm->BackColor(), table::kTableGreen);
  // The picture box reports the main form as its owner.
  EXPECT_EQ(&c.MainForm->Pic1.OwnerForm(), c.MainForm.get());
  EXPECT_FALSE(c.Ended());

  // Unloading the main form ends the program with code 0.
  c.MainForm->UnloadForm();
  EXPECT_EQ(c.EndCode(), 0);
}

}  // namespace
}  // namespace pelmark::client
