/*
 * Builds the reconnection popup: the constructor names the form and its controls, and Design lays
 * them out. Design passes caption, size, background and alpha to pictures::DesignPopup, gives both
 * labels one font, and places the two image buttons below them. It also sets the two timers'
 * intervals but leaves both disabled, so nothing ticks until another part enables them.
 */
#include "table/reconnect_form.h"

#include "pictures/popup.h"
#include "resources/resource_table.h"

namespace pelmark::table {

ReconnectForm::ReconnectForm(toolkit::EventLoop& loop)
    : toolkit::Form(loop),
      lbReconnect(*this),
      lbTime(*this),
      pbReconnect(*this),
      pbCancel(*this),
      TimerReconnect(*this),
      TimerCount(*this) {
  Name = "frmReconnect";
  lbReconnect.Name = "lbReconnect";
  lbTime.Name = "lbTime";
  pbReconnect.Name = "pbReconnect";
  pbCancel.Name = "pbCancel";
}

void ReconnectForm::Design() {
  pictures::DesignPopup(*this, {.caption = "重连",
                                .width = kWidth,
                                .height = kHeight,
                                .background = resources::layout::Reconnect,
                                .alpha = kAlpha});

  toolkit::Font font;
  font.Name = "宋体";
  font.Size = 10.5;
  // Both labels get back style 0, alignment 2 and the same 10.5-point font.
  for (toolkit::Label* l : {&lbReconnect, &lbTime}) {
    l->SetBackStyle(0);
    l->SetAlignment(2);
    l->SetFont(font);
  }
  lbReconnect.Move(toolkit::TwipsToPixels(240), toolkit::TwipsToPixels(840), toolkit::TwipsToPixels(3690),
                   toolkit::TwipsToPixels(300));
  lbReconnect.SetCaption("发现网络断开，需要重连吗？");
  lbTime.Move(toolkit::TwipsToPixels(240), toolkit::TwipsToPixels(1320), toolkit::TwipsToPixels(3690),
              toolkit::TwipsToPixels(300));
  // Only the starting caption; the countdown text is rewritten elsewhere.
  lbTime.SetCaption("30 秒后自动重连");
  pbReconnect.Move(toolkit::TwipsToPixels(600), toolkit::TwipsToPixels(2160), toolkit::TwipsToPixels(1140),
                   toolkit::TwipsToPixels(420));
  pbCancel.Move(toolkit::TwipsToPixels(2430), toolkit::TwipsToPixels(2160), toolkit::TwipsToPixels(1140),
                toolkit::TwipsToPixels(420));

  // TimerReconnect gets kCountdownMs and TimerCount gets kAttemptMs (3000).
  TimerReconnect.SetEnabled(false);
  TimerReconnect.SetInterval(kCountdownMs);
  TimerCount.SetEnabled(false);
  TimerCount.SetInterval(kAttemptMs);
}

}  // namespace pelmark::table
