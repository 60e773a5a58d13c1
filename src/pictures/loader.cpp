#include "pictures/loader.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "pictures/gif_engine.h"
#include "resources/resource_table.h"

namespace pelmark::pictures {
namespace {

// The still of stored picture bytes, decoded on first use and shared while anything holds it.
// The stored bytes are compiled in and a Picture is never changed (what a control draws goes into
// a canvas of its own), so every control that shows a card or a button can hold the same pixels:
// a deal that puts seventeen cards into their images decodes each picture once. Keyed by where
// the bytes are stored, which names one picture whatever letter case its type was asked in.
// A picture no control holds any more stays among the recently used ones, at most
// kRecentStillBytes of pixels (over a hundred buttons, or a good part of a deck's cards), so
// that the pictures swapped back and forth (a button's hover and pressed pictures) are not
// decoded at each swap; past that it is freed, and decoding it again takes well under a
// millisecond. What stays decoded then follows what the table shows instead of gathering, hand
// after hand, towards every stored picture (about 15 MiB).
constexpr std::size_t kRecentStillBytes = std::size_t{1} << 20;

std::size_t BytesOf(const toolkit::Bitmap& b) { return b.Pixels.size() * sizeof(std::uint32_t); }

toolkit::Picture SharedStill(resources::Bytes bytes) {
  static std::mutex guard;
  static std::unordered_map<const std::uint8_t*, std::weak_ptr<const toolkit::Bitmap>> decoded;
  // The least recently asked for first. A vector keeps its room from one use to the next, and
  // the search starts at the most recent end, where a picture asked for again mostly is.
  static std::vector<toolkit::Picture> recent;
  static std::size_t recentBytes = 0;
  const std::lock_guard<std::mutex> lock(guard);
  toolkit::Picture picture;
  if (const auto it = decoded.find(bytes.data()); it != decoded.end()) picture = it->second.lock();
  if (picture) {
    if (const auto at = std::find(recent.rbegin(), recent.rend(), picture); at != recent.rend()) {
      // Back to the most recent end, the others keeping their order.
      std::rotate(std::next(at).base(), at.base(), recent.end());
      return picture;
    }
  } else {
    picture = DecodeStillGif(bytes);
    if (!picture) return nullptr;
    std::erase_if(decoded, [](const auto& entry) { return entry.second.expired(); });
    decoded[bytes.data()] = picture;
  }
  recent.push_back(picture);
  recentBytes += BytesOf(*picture);
  std::size_t gone = 0;
  while (recentBytes > kRecentStillBytes && recent.size() - gone > 1) {
    recentBytes -= BytesOf(*recent[gone]);
    ++gone;
  }
  recent.erase(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(gone));
  return picture;
}

// The shared animations: every one some control holds is found through `live`; `kept` holds the
// most recently used ones besides, within the bound, so that a picture played again after its
// control let it go (the next hand's bomb) is not decoded again.
struct AnimationEntry {
  std::weak_ptr<const DecodedGif> live;
  std::shared_ptr<const DecodedGif> kept;
  std::size_t bytes = 0;
  std::uint64_t lastUse = 0;
};

struct AnimationCache {
  std::mutex guard;
  std::unordered_map<const std::uint8_t*, AnimationEntry> entries;
  std::size_t keptBytes = 0;
  std::uint64_t uses = 0;
  std::size_t maxKeptBytes = kMaxKeptAnimationBytes;
  std::size_t maxOneBytes = kMaxKeptAnimationSize;

  // Lets the least recently used kept animations go until `room` more bytes fit in the bound.
  void MakeRoom(std::size_t room) {
    while (keptBytes + room > maxKeptBytes) {
      AnimationEntry* oldest = nullptr;
      for (auto& [at, e] : entries) {
        if (e.kept && (oldest == nullptr || e.lastUse < oldest->lastUse)) oldest = &e;
      }
      if (oldest == nullptr) break;
      oldest->kept.reset();
      keptBytes -= oldest->bytes;
    }
  }

  // Keeps `entry`'s animation, letting the least recently used others go while it would pass the
  // bound; a large one is not kept.
  void Keep(AnimationEntry& entry, std::shared_ptr<const DecodedGif> animation) {
    if (entry.kept || entry.bytes > maxOneBytes || entry.bytes > maxKeptBytes) return;
    MakeRoom(entry.bytes);
    entry.kept = std::move(animation);
    keptBytes += entry.bytes;
  }

  std::shared_ptr<const DecodedGif> Find(resources::Bytes bytes) {
    const std::lock_guard<std::mutex> lock(guard);
    // Entries neither kept nor held by a control are forgotten.
    std::erase_if(entries, [](const auto& e) { return !e.second.kept && e.second.live.expired(); });
    AnimationEntry& entry = entries[bytes.data()];
    entry.lastUse = ++uses;
    std::shared_ptr<const DecodedGif> animation = entry.kept ? entry.kept : entry.live.lock();
    if (!animation) {
      animation = GifEngine::Decode(bytes);
      if (!animation) {
        entries.erase(bytes.data());
        return nullptr;
      }
      entry.live = animation;
      entry.bytes = animation->Bytes();
    }
    Keep(entry, animation);
    return animation;
  }
};

AnimationCache& Animations() {
  static AnimationCache cache;
  return cache;
}

}  // namespace

void KeepAnimationsWithin(std::size_t keptBytes, std::size_t oneAnimationBytes) {
  AnimationCache& cache = Animations();
  const std::lock_guard<std::mutex> lock(cache.guard);
  cache.maxKeptBytes = keptBytes;
  cache.maxOneBytes = oneAnimationBytes;
  for (auto& [at, e] : cache.entries) {
    if (e.kept && e.bytes > oneAnimationBytes) {
      e.kept.reset();
      cache.keptBytes -= e.bytes;
    }
  }
  cache.MakeRoom(0);
}

namespace {

// The picture of a stored resource, or nullptr.
toolkit::Picture StoredPicture(int number, std::string_view type) {
  if (number < 0) return nullptr;
  const auto bytes = resources::FindResource(number, type);
  if (!bytes) return nullptr;
  return SharedStill(*bytes);
}

}  // namespace

std::shared_ptr<const DecodedGif> SharedAnimation(int number, std::string_view type) {
  if (number < 0) return nullptr;
  const auto bytes = resources::FindResource(number, type);
  if (!bytes) return nullptr;
  return Animations().Find(*bytes);
}

SharedAnimationUse SharedAnimationsKept() {
  AnimationCache& cache = Animations();
  const std::lock_guard<std::mutex> lock(cache.guard);
  SharedAnimationUse use;
  use.keptBytes = cache.keptBytes;
  for (const auto& [at, e] : cache.entries) use.kept += e.kept ? 1 : 0;
  return use;
}

toolkit::Picture DecodeStillGif(std::span<const std::uint8_t> gif) {
  // An engine without a loop builds frame 1 only and never plays: exactly a still decode.
  GifEngine engine(nullptr);
  engine.Stretch = 4;  // the picture's own size, scale 1
  engine.DelayAnimation = 1;
  engine.GifData.assign(gif.begin(), gif.end());
  if (engine.LoadGifData() == 0 || engine.GifWidth <= 0 || engine.GifHeight <= 0) return nullptr;
  auto still = std::make_shared<toolkit::Bitmap>(engine.GifWidth, engine.GifHeight, 0u);
  int frame = 1;
  engine.PaintFrame(frame, *still, false, true);
  return still;
}

std::vector<std::uint8_t> LoadResData(int number, std::string_view type) {
  if (number < 0) return {};
  const auto bytes = resources::FindResource(number, type);
  if (!bytes) return {};
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

toolkit::Picture LayoutPicture(std::string_view name) {
  // The window pictures are a small fixed set (about 20 MiB decoded, most of it the table's
  // backgrounds, which the table window holds for its whole life anyway). Each is decoded under
  // a lock of its own: a picture decoded ahead on another thread keeps no other waiting. They
  // live as long as the process: the program may end while that thread is still decoding.
  struct Entry {
    std::once_flag once;
    toolkit::Picture picture;
  };
  static std::mutex& guard = *new std::mutex;
  static auto& decoded = *new std::map<std::string, std::shared_ptr<Entry>, std::less<>>;
  const auto bytes = resources::FindLayout(name);
  if (!bytes) return nullptr;
  std::shared_ptr<Entry> entry;
  {
    const std::lock_guard<std::mutex> lock(guard);
    auto it = decoded.find(name);
    if (it == decoded.end()) it = decoded.emplace(std::string(name), std::make_shared<Entry>()).first;
    entry = it->second;
  }
  std::call_once(entry->once, [&] { entry->picture = DecodeStillGif(*bytes); });
  return entry->picture;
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
