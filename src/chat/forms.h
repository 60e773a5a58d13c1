// The chat's windows: the chat history Talk, the quick phrases huifu and the speech bubble
// frmSpeakBox (one per table position). Their handlers are wired by the chat (chat::Wire* in
// chat.h); the forms hold controls and their layout only.
#pragma once

#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/timer.h"

namespace pelmark::chat {

// Talk: the chat history, a borderless translucent window over the lower middle of the table.
class TalkForm : public toolkit::Form {
 public:
  // 4845 x 2580 twips; 3765 x 2040 on the reduced screen scale.
  static constexpr double kWidth = 323;
  static constexpr double kHeight = 172;
  static constexpr double kSmallWidth = 251;
  static constexpr double kSmallHeight = 136;
  static constexpr int kAlpha = 200;

  // `reduced`: the screen scale is below 1.
  TalkForm(toolkit::EventLoop& loop, bool reduced);

  toolkit::ListBox Text1;    // the history lines
  toolkit::PictureBox Pic1;  // hidden: the reduced scale's background
  toolkit::Label Label1;     // the close strip along the top

 protected:
  void Design() override;

 private:
  bool reduced_;
};

// huifu: the two lists of quick phrases; one of them is shown at a time.
class PhraseForm : public toolkit::Form {
 public:
  static constexpr double kSmallWidth = 251;   // 3765 twips
  static constexpr double kSmallHeight = 136;  // 2040 twips
  static constexpr int kAlpha = 200;

  PhraseForm(toolkit::EventLoop& loop, bool reduced);

  toolkit::ListBox List1;
  toolkit::ListBox List2;
  toolkit::PictureBox Pic1;  // hidden: the reduced scale's background
  toolkit::Label Label1;     // the close strip along the top

 protected:
  void Design() override;

 private:
  bool reduced_;
};

// frmSpeakBox: the speech bubble of one table position, shaped like its picture, fading in and
// out on its own timer.
class SpeakBoxForm : public toolkit::Form {
 public:
  // The fade's tick. The original timer asked for 1 ms and ran at the system's 15.6 ms tick,
  // so 15 ms keeps the bubble on the screen for the same five seconds.
  static constexpr int kFadeTickMs = 15;

  SpeakBoxForm(toolkit::EventLoop& loop, int position);

  int Position() const { return position_; }

  toolkit::Timer tmrFadeIn;
  toolkit::Label labPhrase;

  // The fade's counters, as showMe sets them and each tick moves them.
  std::int16_t level = 0;
  std::int16_t peak = 0;
  std::int16_t fadeInStep = 0;
  std::int16_t fadeOutStep = 0;
  std::int16_t hold = 0;

 protected:
  void Design() override;

 private:
  int position_;
};

}  // namespace pelmark::chat
