/*
 * Thin wrappers over the pictures loader. Numbered pictures load from the "GIF" resource type into
 * an Image or PictureBox, an entry name is first turned into its number, and layout pictures are
 * fetched by name.
 */
#include "pictures/loader.h"
#include "pictures/tables.h"
#include "table/internal.h"

namespace pelmark::table::detail {

int LoadPicture(int number, toolkit::Image& target) {
  return pictures::LoadGifResource(number, "GIF", target);
}

int LoadPicture(int number, toolkit::PictureBox& target) {
  return pictures::LoadGifResource(number, "GIF", target);
}

// Returns the loader's result for the number that PictureNumber gives the entry.
int LoadEntry(const std::string& entry, toolkit::Image& target) {
  return LoadPicture(pictures::PictureNumber(entry), target);
}

toolkit::Picture WindowPicture(std::string_view name) { return pictures::LayoutPicture(name); }

}  // namespace pelmark::table::detail
