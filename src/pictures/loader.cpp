#include "pictures/loader.h"

#include <memory>

#include "pictures/gif_engine.h"
#include "resources/resource_table.h"

namespace pelmark::pictures {
namespace {

// The picture of a stored resource, or nullptr.
toolkit::Picture StoredPicture(int number, std::string_view type) {
  if (number < 0) return nullptr;
  const auto bytes = resources::FindResource(number, type);
  if (!bytes) return nullptr;
  return DecodeStillGif(*bytes);
}

}  // namespace

toolkit::Picture DecodeStillGif(std::span<const std::uint8_t> gif) {
  // An engine without a loop builds frame 1 only and never plays: exactly a still decode.
  GifEngine engine(nullptr);
  engine.Stretch = 4;  // the picture's own size, scale 1
  engine.DelayAnimation = 1;
  engine.GifData.assign(gif.begin(), gif.end());
  if (engine.LoadGifData() == 0 || engine.GifWidth <= 0 || engine.GifHeight <= 0) return nullptr;
  auto still = std::make_shared<toolkit::Bitmap>(engine.GifWidth, engine.GifHeight, 0u);
  int frame = 1;
  engine.PaintFrame(frame, *still);
  return still;
}

toolkit::Picture LayoutPicture(std::string_view name) {
  const auto bytes = resources::FindLayout(name);
  return bytes ? DecodeStillGif(*bytes) : nullptr;
}

std::vector<std::uint8_t> LoadResData(int number, std::string_view type) {
  if (number < 0) return {};
  const auto bytes = resources::FindResource(number, type);
  if (!bytes) return {};
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

int LoadGifResource(int number, std::string_view type, toolkit::Image& target) {
  return target.TryLoadPicture(StoredPicture(number, type)) ? 1 : 0;
}

int LoadGifResource(int number, std::string_view type, toolkit::PictureBox& target) {
  return target.TryLoadPicture(StoredPicture(number, type)) ? 1 : 0;
}

int LoadGifResource(int number, std::string_view type, toolkit::Form& target) {
  toolkit::Picture picture = StoredPicture(number, type);
  if (!picture) return 0;
  target.SetPicture(std::move(picture));
  return 1;
}

}  // namespace pelmark::pictures
