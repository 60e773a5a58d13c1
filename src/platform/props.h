// The props plug-in: a library of another maker that runs inside the client, shows its prop store
// and notices, trades frames with the server through us and adds treasure chests to the
// settlement. The client calls it by these members only; every value it hands back is outside
// input and is checked by the caller (lengths kept as the plug-in gave them, so that the caller
// can refuse a notice rect of three or a frame of 100 bytes).
//
// No member throws. A call that fails inside the plug-in answers as "nothing": false, 0, or an
// item of kind -1.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pelmark::platform {

// The start's arguments (Initdll). The password stays in memory only: no log, file or message.
struct PropStartArgs {
  std::string account;
  std::string password;
  std::uint32_t window = 0;  // the table window's handle, 0 where there is none
  std::int16_t sizeMode = 1; // 1 at screen scale 1.0, else 2
  std::int16_t propArg = 0;  // the hall's argument for the plug-in
};

// One player as the plug-in is told of him (SetUserinfo).
struct PropUserInfo {
  std::string nick;
  std::string account;
  std::int32_t seatBit = 0;
  std::int16_t position = 0;  // 0 the local player, 1 left, 2 right
  bool credit = false;
  std::int16_t sex = 0;
  std::string remark;
  std::string figure;  // the avatar code, "m1" to "w10"
};

// The treasure-chest layout (GetBaoInfo), in table pixels.
struct PropChestLayout {
  std::vector<std::array<std::int32_t, 2>> chestSlots;  // Left, Top of each chest slot; 10 expected
  std::array<std::int32_t, 2> centre{};            // where a picked chest ends, an award starts
  std::array<std::array<std::int32_t, 2>, 3> seats{};  // where position p's award ends
  std::array<std::int32_t, 2> labelAnchor{};       // top centre of the label during the phase
  std::array<std::int32_t, 2> timing{};            // count-up interval in ms, step count
  std::string chestPicture;                        // GIF bytes
  std::array<std::int32_t, 2> chestSize{};         // width, height
  std::string awardPicture;                        // GIF bytes
  std::array<std::int32_t, 2> awardSize{};
};

// One queued item (GetSendBuff). Kinds: 0 a system line, 1 a notice in the prop label, 2 a
// frame for the server, 3 a click on avatar 1 or 2, 4 a key for the table, 5 the player pop-up.
struct PropItem {
  std::int16_t kind = -1;
  std::string text;                  // UTF-8
  std::vector<std::uint8_t> frame;   // sent only when exactly 272 bytes
  std::vector<std::int32_t> rect;    // width, height, left, top: shown only when exactly 4
  std::vector<std::int32_t> style;   // interval ms, ticks, font size, colour, alignment
};

// The plug-in's results for a settlement (GetScoreInfo), per position.
struct PropScoreInfo {
  std::array<std::string, 3> resultText;  // a line for the score board
  std::array<double, 3> gold{};           // gold won
  // [0][p] the chest entry's name, [1][p] its award lines joined by "|"; both empty: no chest.
  std::array<std::array<std::string, 3>, 2> bao;
};

enum class PropLoad {
  kLoaded,   // the object exists
  kMissing,  // no library: props are off, silently
  kRefused,  // a library is there but may not or cannot be used: off for the run, logged once
};

class PropsPlugin {
 public:
  virtual ~PropsPlugin() = default;

  // Makes the plug-in object on first use; later calls keep it. On kRefused, `why` says why.
  virtual PropLoad Create(std::string& why) = 0;
  virtual bool HasObject() const = 0;
  // Lets the object go; the next Create makes it anew.
  virtual void Release() = 0;

  // True: started.
  virtual bool Initdll(const PropStartArgs& args) = 0;
  // True: the chest phase is possible; fills `layout`.
  virtual bool GetBaoInfo(PropChestLayout& layout) = 0;
  // False: the plug-in will not have this player; props stop for the run.
  virtual bool SetUserinfo(const PropUserInfo& user) = 0;
  virtual void ClearUser(int position) = 0;
  virtual void Rec_MSG(std::span<const std::uint8_t, 272> message) = 0;
  // The number of queued items.
  virtual int CheckSendBuff() = 0;
  // The next item; its kind is -1 when there is none.
  virtual void GetSendBuff(PropItem& item) = 0;
  virtual void InitShowEnd() = 0;
  // 1: the results are ready and `info` is filled; anything else: ask again later.
  virtual int GetScoreInfo(PropScoreInfo& info) = 0;
  virtual bool ShowGif(int which, bool show) = 0;
  virtual void InitShowNext(bool next) = 0;
  virtual void setbankstate(int state) = 0;
  virtual void SetKeyDown(int key) = 0;
  // True: the overlay over that video view (0 own, 1 left, 2 right) is shown.
  virtual bool ShowQyVideo(int view, bool show, int extra) = 0;
  virtual void FixBuffPos() = 0;
  // 1 system sounds on, 2 a video view closed (flag) at `position`, 3 connected.
  virtual void rec_state(int kind, bool flag, int position) = 0;
  virtual void UpdataMyProp(bool flag) = 0;
  // The last call: code 1 when the program ends, else 0.
  virtual void InitExit(int code) = 0;
};

// No plug-in library: every start reports it missing, so props stay off and every settlement
// shows at once.
class PropsLibraryMissing final : public PropsPlugin {
 public:
  PropLoad Create(std::string&) override { return PropLoad::kMissing; }
  bool HasObject() const override { return false; }
  void Release() override {}
  bool Initdll(const PropStartArgs&) override { return false; }
  bool GetBaoInfo(PropChestLayout&) override { return false; }
  bool SetUserinfo(const PropUserInfo&) override { return false; }
  void ClearUser(int) override {}
  void Rec_MSG(std::span<const std::uint8_t, 272>) override {}
  int CheckSendBuff() override { return 0; }
  void GetSendBuff(PropItem& item) override { item.kind = -1; }
  void InitShowEnd() override {}
  int GetScoreInfo(PropScoreInfo&) override { return 0; }
  bool ShowGif(int, bool) override { return false; }
  void InitShowNext(bool) override {}
  void setbankstate(int) override {}
  void SetKeyDown(int) override {}
  bool ShowQyVideo(int, bool, int) override { return false; }
  void FixBuffPos() override {}
  void rec_state(int, bool, int) override {}
  void UpdataMyProp(bool) override {}
  void InitExit(int) override {}
};

}  // namespace pelmark::platform
