// Helpers the table's own files share; not for the rest of the client.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "client/client.h"
#include "table/main_form.h"
#include "toolkit/bitmap.h"
#include "toolkit/controls.h"

namespace pelmark::table::detail {

// The design value v in pixels of the table at the screen scale.
inline double X(const Client& c, double v) { return static_cast<double>(c.table.ScaleX) * v; }
inline double Y(const Client& c, double v) { return static_cast<double>(c.table.ScaleY) * v; }
// The full scale: ScaleX compared with exactly 1, as the table was drawn for it.
inline bool FullScale(const Client& c) { return c.table.ScaleX == 1.0f; }

// Puts stored picture `number` into a control; a number that is no picture leaves it as it
// was. The one place the table calls the picture loader.
int LoadPicture(int number, toolkit::Image& target);
int LoadPicture(int number, toolkit::PictureBox& target);
// The same for a picture-table entry (decimal text).
int LoadEntry(const std::string& entry, toolkit::Image& target);
// A window picture by name, decoded; nullptr when there is none.
toolkit::Picture WindowPicture(std::string_view name);

}  // namespace pelmark::table::detail
