/*
 * Applies to a form only the look fields that are set, leaving every other property as it is, and
 * always removes the border and the task-bar entry.
 */
#include "pictures/popup.h"

#include "pictures/loader.h"

namespace pelmark::pictures {

void DesignPopup(toolkit::Form& form, const PopupLook& look) {
  if (look.caption) form.SetCaption(look.caption);
  form.SetBorderStyle(0);
  form.SetShowInTaskbar(false);
  if (look.backColour) form.SetBackColor(*look.backColour);
  // Both sizes are passed even when only one is positive, so the other becomes 0; the window keeps
  // its current left and top.
  if (look.width > 0 || look.height > 0) form.Move(form.Left(), form.Top(), look.width, look.height);
  if (!look.background.empty()) form.SetPicture(LayoutPicture(look.background));
  if (look.alpha) form.SetOpacity(*look.alpha);
}

}  // namespace pelmark::pictures
