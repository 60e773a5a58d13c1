// The speech bubbles: one shaped window per table position that shows a received quick phrase
// beside its speaker, fades in, holds and fades out.
#include <optional>
#include <string>
#include <vector>

#include "chat/chat.h"
#include "chat/forms.h"
#include "pictures/loader.h"
#include "resources/resource_table.h"
#include "table/main_form.h"

namespace pelmark::chat {

namespace {

using toolkit::TwipsToPixels;

// `p` indexes the three names directly, so it must be 0, 1 or 2; InitSpeakBox checks this before
// shaping.
toolkit::Picture BubblePicture(int p) {
  static constexpr std::string_view kNames[] = {resources::layout::SpeakBox0,
                                                 resources::layout::SpeakBox1,
                                                 resources::layout::SpeakBox2};
  return pictures::LayoutPicture(kNames[p]);
}

// The bubble's shape: its picture's opaque pixels, one rectangle per run of a row.
std::vector<toolkit::Rect> OpaqueRuns(const toolkit::Bitmap& pic) {
  std::vector<toolkit::Rect> runs;
  for (int y = 0; y < pic.Height; ++y) {
    int start = -1;
    // The loop runs one column past the width so that a run touching the right edge is still
    // closed. For example, alpha in columns 3 to 5 of a 6-wide row gives the rectangle {3, y, 6,
    // y+1}, with right and bottom exclusive.
    for (int x = 0; x <= pic.Width; ++x) {
      const bool opaque = x < pic.Width && (pic.At(x, y) >> 24) != 0;
      if (opaque && start < 0) start = x;
      if (!opaque && start >= 0) {
        runs.push_back({start, y, x, y + 1});
        start = -1;
      }
    }
  }
  return runs;
}

// Shapes a new bubble window to its picture.
void MakeBubbleShape(SpeakBoxForm& box, int p) {
  const toolkit::Picture pic = BubblePicture(p);
  // With no picture, the window is left hidden at its designed size and unshaped.
  box.Hide();
  if (!pic) return;
  box.SetPicture(pic);
  box.Move(box.Left(), box.Top(), pic->Width, pic->Height);
  box.SetShape(OpaqueRuns(*pic));
}

double ScaleX(const Client& c) { return c.table.ScaleX; }
double ScaleY(const Client& c) { return c.table.ScaleY; }

// The top of the side players' bubbles: beside their avatars.
double SideTop(const Client& c) {
  const table::MainForm& f = *c.MainForm;
  return f.Top() + f.Pic1.Top() + 0.11 * f.Pic1.Height() + TwipsToPixels(80) * ScaleY(c);
}

// Each tick raises level by fadeInStep. Alpha follows it only while it is below peak, then holds
// until level passes peak + hold. After that, peak itself drops by fadeOutStep each tick. With the
// chat display's 210, 8, 4 and 2000, the hold ends at tick 277 (level 2216). Peak falls to 1 or
// below 53 ticks later, about 330 ticks in all.
void FadeTick(SpeakBoxForm& box) {
  box.level = static_cast<std::int16_t>(box.level + box.fadeInStep);
  if (box.level < box.peak) SetWindowAlpha(box, box.level);
  if (box.level <= box.peak + box.hold) return;
  box.peak = static_cast<std::int16_t>(box.peak - box.fadeOutStep);
  SetWindowAlpha(box, box.peak);
  if (box.peak > 1) return;
  // The fade is over: the bubble waits off the screen for the next phrase.
  box.tmrFadeIn.SetEnabled(false);
  box.labPhrase.SetCaption("");
  // The bubble parks off the screen to the left, at twice its width.
  box.SetLeft(-2 * box.Width());
}

}  // namespace

bool SetWindowAlpha(toolkit::Form& window, int alpha) {
  // Values outside 0..255 change nothing and return false.
  if (alpha < 0 || alpha > 255) return false;
  window.SetOpacity(alpha);
  return true;
}

// Only -1 makes the window topmost; any other flag clears it.
void SetTopMost(toolkit::Form& window, int flag) { window.SetTopMost(flag == -1); }

void InitSpeakBox(Client& c, int p) {
  if (p < 0 || p > 2 || !c.MainForm) return;
  auto& slot = c.speakBoxes[static_cast<std::size_t>(p)];
  // A loaded bubble is left alone. An unloaded one keeps its object and its timer handler, which
  // is attached only when the slot is first filled.
  if (slot && slot->Loaded()) return;
  if (!slot) {
    slot = c.MakeForm<SpeakBoxForm>(c.loop, p);
    SpeakBoxForm* box = slot.get();
    box->tmrFadeIn.OnTimer = [box] { FadeTick(*box); };
  }
  SpeakBoxForm& box = *slot;
  box.LoadForm();
  MakeBubbleShape(box, p);
  box.labPhrase.SetCaption("  ");
  const table::MainForm& f = *c.MainForm;
  // These are starting places only; showMe moves the bubble beside its speaker before each phrase.
  switch (p) {
    case 1:
      box.Move(-box.Width() - TwipsToPixels(400) * ScaleY(c), SideTop(c));
      box.labPhrase.Move(TwipsToPixels(510) * ScaleX(c), TwipsToPixels(665) * ScaleY(c));
      break;
    case 2:
      box.Move(f.Left() + TwipsToPixels(11175) * ScaleX(c) - TwipsToPixels(400) * ScaleY(c), SideTop(c));
      box.labPhrase.Move(TwipsToPixels(430) * ScaleX(c), TwipsToPixels(705) * ScaleY(c));
      break;
    default:
      box.Move(-box.Width(), f.Top() + TwipsToPixels(8550) * ScaleY(c));
      box.labPhrase.Move(TwipsToPixels(260) * ScaleX(c), TwipsToPixels(190) * ScaleY(c));
      break;
  }
  SetTopMost(box, -1);
  box.Show();
}

void showMe(Client& c, SpeakBoxForm& box, int seat, const std::string& phrase, int perc, int fadeIn,
            int fadeOut, int showTime) {
  // Without the main form, the bubble shows wherever it already is.
  if (c.MainForm) {
    const table::MainForm& f = *c.MainForm;
    switch (seat) {
      case 0:
        box.Move(f.Left() + TwipsToPixels(1500) * ScaleX(c), f.Top() + TwipsToPixels(8550) * ScaleY(c));
        break;
      case 1:
        box.Move(f.Left() + TwipsToPixels(1050 - 400) * ScaleX(c), SideTop(c));
        break;
      case 2:
        box.Move(f.Left() + TwipsToPixels(11175 - 400) * ScaleX(c), SideTop(c));
        break;
      default:
        break;
    }
  }
  box.peak = static_cast<std::int16_t>(perc);
  box.fadeInStep = static_cast<std::int16_t>(fadeIn);
  box.fadeOutStep = static_cast<std::int16_t>(fadeOut);
  box.hold = static_cast<std::int16_t>(showTime);
  box.labPhrase.SetCaption(phrase);
  // A phrase during a running fade starts it again from the beginning.
  box.tmrFadeIn.SetEnabled(false);
  box.tmrFadeIn.SetEnabled(true);
  box.level = 0;
}

void HideSpeakBoxes(Client& c) {
  for (auto& box : c.speakBoxes) {
    if (box && box->Loaded()) box->Hide();
  }
}

// Besides hiding, this stops any fade and sets alpha to 0.
void ResetSpeakBoxes(Client& c) {
  for (auto& box : c.speakBoxes) {
    if (!box || !box->Loaded()) continue;
    box->tmrFadeIn.SetEnabled(false);
    SetWindowAlpha(*box, 0);
    box->Hide();
    SetTopMost(*box, -1);
  }
}

void UnloadSpeakBoxes(Client& c) {
  for (auto& box : c.speakBoxes) {
    // Unloading keeps each object in its slot, so InitSpeakBox can reload and reshape it later.
    if (box && box->Loaded()) box->UnloadForm();
  }
}

}  // namespace pelmark::chat
