// A props plug-in for tests: every answer scripted, every call recorded as one line
// ("Initdll", "GetScoreInfo -> 1", "ShowGif 1 1"). By default the library is missing, as in a
// program folder without the plug-in.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/props.h"

namespace pelmark::support {

class FakePropsPlugin final : public platform::PropsPlugin {
 public:
  // ---- Answers ----
  platform::PropLoad load = platform::PropLoad::kMissing;
  std::string refusal = "refused by the test";
  bool initResult = true;
  bool baoResult = false;
  platform::PropChestLayout layout;  // given by GetBaoInfo
  bool userinfoResult = true;
  std::deque<platform::PropItem> items;  // handed out in order by GetSendBuff
  // CheckSendBuff's answer; negative: the number of items waiting.
  int checkAnswer = -1;
  // GetScoreInfo's answers in order; once used up, `scoreFallback`.
  std::deque<int> scoreAnswers;
  int scoreFallback = 0;
  platform::PropScoreInfo score;  // filled in when the answer is 1
  bool showQyVideoResult = true;
  bool showGifResult = true;
  // Called after every recorded call with its line: a test acts in the middle of a call here
  // (a shutdown during an item).
  std::function<void(const std::string& call)> onCall;
  // Off: calls are neither recorded nor put into words (a fuzz target that never reads them and
  // would pay for a line per tick); `onCall` still hears each one.
  bool recordCalls = true;

  // ---- What happened ----
  std::vector<std::string> calls;
  std::vector<platform::PropStartArgs> starts;
  std::vector<platform::PropUserInfo> users;
  std::vector<std::vector<std::uint8_t>> received;  // Rec_MSG frames
  int creates = 0;
  bool hasObject = false;

  bool Called(const std::string& line) const {
    for (const auto& c : calls) {
      if (c == line) return true;
    }
    return false;
  }
  int Count(const std::string& line) const {
    int n = 0;
    for (const auto& c : calls) n += c == line ? 1 : 0;
    return n;
  }

  platform::PropLoad Create(std::string& why) override {
    if (hasObject) return platform::PropLoad::kLoaded;
    ++creates;
    if (load == platform::PropLoad::kRefused) why = refusal;
    hasObject = load == platform::PropLoad::kLoaded;
    if (Listening()) Note("Create");
    return load;
  }
  bool HasObject() const override { return hasObject; }
  void Release() override {
    hasObject = false;
    if (Listening()) Note("Release");
  }
  bool Initdll(const platform::PropStartArgs& args) override {
    starts.push_back(args);
    if (Listening()) Note("Initdll");
    return initResult;
  }
  bool GetBaoInfo(platform::PropChestLayout& l) override {
    if (baoResult) l = layout;
    if (Listening()) Note("GetBaoInfo");
    return baoResult;
  }
  bool SetUserinfo(const platform::PropUserInfo& user) override {
    users.push_back(user);
    if (Listening()) Note("SetUserinfo " + std::to_string(user.position));
    return userinfoResult;
  }
  void ClearUser(int position) override {
    if (Listening()) Note("ClearUser " + std::to_string(position));
  }
  void Rec_MSG(std::span<const std::uint8_t, 272> m) override {
    received.emplace_back(m.begin(), m.end());
    if (Listening()) Note("Rec_MSG " + std::to_string(m[3]));
  }
  int CheckSendBuff() override {
    const int n = checkAnswer >= 0 ? checkAnswer : static_cast<int>(items.size());
    if (Listening()) Note("CheckSendBuff");
    return n;
  }
  void GetSendBuff(platform::PropItem& item) override {
    if (!items.empty()) {
      item = items.front();
      items.pop_front();
    }
    if (Listening()) Note("GetSendBuff");
  }
  void InitShowEnd() override {
    if (Listening()) Note("InitShowEnd");
  }
  int GetScoreInfo(platform::PropScoreInfo& info) override {
    int r = scoreFallback;
    if (!scoreAnswers.empty()) {
      r = scoreAnswers.front();
      scoreAnswers.pop_front();
    }
    if (r == 1) info = score;
    if (Listening()) Note("GetScoreInfo -> " + std::to_string(r));
    return r;
  }
  bool ShowGif(int which, bool show) override {
    if (Listening()) Note("ShowGif " + std::to_string(which) + " " + (show ? "1" : "0"));
    return showGifResult;
  }
  void InitShowNext(bool next) override {
    if (Listening()) Note(std::string("InitShowNext ") + (next ? "1" : "0"));
  }
  void setbankstate(int state) override {
    if (Listening()) Note("setbankstate " + std::to_string(state));
  }
  void SetKeyDown(int key) override {
    if (Listening()) Note("SetKeyDown " + std::to_string(key));
  }
  bool ShowQyVideo(int view, bool show, int) override {
    if (Listening()) Note("ShowQyVideo " + std::to_string(view) + " " + (show ? "1" : "0"));
    return showQyVideoResult;
  }
  void FixBuffPos() override {
    if (Listening()) Note("FixBuffPos");
  }
  void rec_state(int kind, bool flag, int position) override {
    if (Listening()) {
      Note("rec_state " + std::to_string(kind) + " " + (flag ? "1" : "0") + " " + std::to_string(position));
    }
  }
  void UpdataMyProp(bool flag) override {
    if (Listening()) Note(std::string("UpdataMyProp ") + (flag ? "1" : "0"));
  }
  void InitExit(int code) override {
    if (Listening()) Note("InitExit " + std::to_string(code));
  }

 private:
  bool Listening() const { return recordCalls || onCall; }
  void Note(const std::string& line) {
    if (recordCalls) calls.push_back(line);
    if (onCall) onCall(line);
  }
};

}  // namespace pelmark::support
