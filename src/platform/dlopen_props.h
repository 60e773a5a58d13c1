// The props plug-in from a shared library in the program folder, through the C table of
// props_abi.h. The library is taken only from <program folder>/plugin/tools/libpelmark_props.so,
// never from the current directory or the loader's search path, and only when it and its folder
// belong to the user or root and nobody else may write them.
#pragma once

#include <string>

#include "platform/props.h"
#include "platform/props_abi.h"

namespace pelmark::platform {

class DlopenPropsPlugin final : public PropsPlugin {
 public:
  explicit DlopenPropsPlugin(std::string programFolder);
  ~DlopenPropsPlugin() override;
  DlopenPropsPlugin(const DlopenPropsPlugin&) = delete;
  DlopenPropsPlugin& operator=(const DlopenPropsPlugin&) = delete;

  // The library's place inside a program folder.
  static std::string LibraryPath(const std::string& programFolder);

  PropLoad Create(std::string& why) override;
  bool HasObject() const override { return object_ != nullptr; }
  void Release() override;
  bool Initdll(const PropStartArgs& args) override;
  bool GetBaoInfo(PropChestLayout& layout) override;
  bool SetUserinfo(const PropUserInfo& user) override;
  void ClearUser(int position) override;
  void Rec_MSG(std::span<const std::uint8_t, 272> message) override;
  int CheckSendBuff() override;
  void GetSendBuff(PropItem& item) override;
  void InitShowEnd() override;
  int GetScoreInfo(PropScoreInfo& info) override;
  bool ShowGif(int which, bool show) override;
  void InitShowNext(bool next) override;
  void setbankstate(int state) override;
  void SetKeyDown(int key) override;
  bool ShowQyVideo(int view, bool show, int extra) override;
  void FixBuffPos() override;
  void rec_state(int kind, bool flag, int position) override;
  void UpdataMyProp(bool flag) override;
  void InitExit(int code) override;

 private:
  std::string folder_;
  void* library_ = nullptr;
  const pelmark_props_v1_table* table_ = nullptr;
  pelmark_props* object_ = nullptr;
};

}  // namespace pelmark::platform
