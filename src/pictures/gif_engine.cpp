// Loading: the frame builder that decodes every frame's indices into the strip, and the release.
#include "pictures/gif_engine.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/fatal_error.h"

#include "pictures/lzw_decoder.h"

namespace pelmark::pictures {
namespace {

constexpr int kDescriptorSize = 10;  // separator, left, top, width, height, packed byte
constexpr std::uint8_t kLocalTableFlag = 0x80;
constexpr std::uint8_t kInterlaceFlag = 0x40;

}  // namespace

int ScanlineBytes(int bits, int width) {
  const std::int64_t rowBits = static_cast<std::int64_t>(width) * bits;
  return static_cast<int>(((rowBits + 31) & ~std::int64_t{31}) / 8);
}

GifEngine::GifEngine(toolkit::EventLoop* loop) : Loop(loop) {}

GifEngine::~GifEngine() { KillTimer(); }

const GifFrameRec& GifEngine::Frame(int k) const {
  if (k < 1 || k > FrameTotal()) throw FatalError("no frame " + std::to_string(k));
  return Frames[static_cast<std::size_t>(k - 1)];
}

GifFrameRec& GifEngine::Frame(int k) {
  if (k < 1 || k > FrameTotal()) throw FatalError("no frame " + std::to_string(k));
  return Frames[static_cast<std::size_t>(k - 1)];
}

const std::uint8_t* GifEngine::FrameCells(int k) const {
  if (k < 1 || k > FrameTotal()) return nullptr;
  const GifFrameRec& f = Frames[static_cast<std::size_t>(k - 1)];
  if (f.StripX < 0 || f.Width <= 0 || f.Height <= 0) return nullptr;
  const std::size_t cells = static_cast<std::size_t>(f.Width) * static_cast<std::size_t>(f.Height);
  const std::size_t at = static_cast<std::size_t>(f.StripX);
  const auto& bits = shared_ ? shared_->Strip.Bits : StripBitmap.Bits;
  if (at > bits.size() || bits.size() - at < cells) return nullptr;
  return bits.data() + at;
}

std::uint8_t* GifEngine::FrameCells(int k) {
  Unshare();
  return const_cast<std::uint8_t*>(static_cast<const GifEngine*>(this)->FrameCells(k));
}

void GifEngine::Unshare() {
  if (!shared_) return;
  StripBitmap.Bits.assign(shared_->Strip.Bits.begin(), shared_->Strip.Bits.end());
  shared_.reset();
}

std::size_t DecodedGif::Bytes() const {
  return sizeof(DecodedGif) + Strip.Bits.capacity() + Palettes.capacity() * sizeof(ColorTable) +
         Frames.capacity() * sizeof(GifFrameRec);
}

std::shared_ptr<const DecodedGif> GifEngine::Decode(std::span<const std::uint8_t> gif) {
  // An engine without a loop, control or flip builds every frame and nothing else.
  GifEngine engine(nullptr);
  engine.DelayAnimation = 0;
  engine.GifData.assign(gif.begin(), gif.end());
  if (engine.LoadGifData() == 0) return nullptr;
  auto decoded = std::make_shared<DecodedGif>();
  decoded->Frames = std::move(engine.Frames);
  decoded->Palettes = std::move(engine.Palettes);
  decoded->PaletteCount = engine.PaletteCount;
  decoded->GifWidth = engine.GifWidth;
  decoded->GifHeight = engine.GifHeight;
  decoded->Loops = engine.loops;
  decoded->Strip = std::move(engine.StripBitmap);
  return decoded;
}

int GifEngine::LoadDecoded(std::shared_ptr<const DecodedGif> decoded) {
  // The same shared cells again (a bomb played once more): the frames stretched for the control
  // still hold, and StretchedFrame checks that the place and size are the same.
  std::vector<ScaledFrame> stretched;
  const int stretchedW = scaledFramesW_;
  const int stretchedH = scaledFramesH_;
  const std::size_t stretchedBytes = scaledFrameBytes_;
  const bool again = decoded && shared_ == decoded;
  if (again) stretched = std::move(scaledFrames_);
  ForgetPicture();
  GifData.clear();
  GifData.shrink_to_fit();
  ParsedFrames = 0;
  if (!decoded || decoded->Frames.empty()) return 0;
  Frames = decoded->Frames;
  Palettes = decoded->Palettes;
  PaletteCount = decoded->PaletteCount;
  GifWidth = decoded->GifWidth;
  GifHeight = decoded->GifHeight;
  loops = decoded->Loops;
  shared_ = std::move(decoded);
  if (again) {
    scaledFrames_ = std::move(stretched);
    scaledFramesW_ = stretchedW;
    scaledFramesH_ = stretchedH;
    scaledFrameBytes_ = stretchedBytes;
  }
  const int n = FrameTotal();
  ParsedFrames = n;
  // What a load's build does besides decoding, in the same order.
  MakeCanvasForFrames();
  CurrentFrame = 1;
  int w = ControlWidth;
  int h = ControlHeight;
  ComputeScale(w, h, DrawScaleX, DrawScaleY);
  FinishBuild();
  if (n == 1 && Repaint) Repaint();
  return n;
}

void GifEngine::ForgetPicture() {
  ClearGif();
  GifWidth = 0;
  GifHeight = 0;
  loops = 0;
  DrawScaleX = 0.0f;
  DrawScaleY = 0.0f;
  // A new picture starts its runs afresh, whatever the previous one had done.
  LoopsDone = 0;
}

int GifEngine::LoadGifData() {
  ForgetPicture();

  int result = 0;
  if (!GifData.empty() &&
      GifData.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    const int n = ReadGifFile();
    ParsedFrames = n;
    if (n != 0) {
      bool firstPass = true;
      if (BuildFrames(firstPass)) {
        result = n;
        if (n == 1 && Repaint) Repaint();  // a single frame gets no timer to paint it
      }
    }
  } else {
    ParsedFrames = 0;
  }
  if (result == 0) {
    GifData.clear();
    GifData.shrink_to_fit();
    ClearGif();
  }
  return result;
}

bool GifEngine::BuildFrames(bool& firstPass) {
  const int n = FrameTotal();
  if (n == 0) return false;
  if (firstPass) {
    std::uint64_t pixels = 0;
    for (const auto& f : Frames) {
      pixels += static_cast<std::uint64_t>(f.Width) * static_cast<std::uint64_t>(f.Height);
    }
    if (pixels > kMaxFramePixels) return false;
    MakeCanvasForFrames();

    // Each frame at its own size, one after another; the memory comes zeroed, so a frame the
    // decoder cannot finish reads 0 where its data stops.
    StripBitmap.Bits = {};
    StripBitmap.Bits.resize(static_cast<std::size_t>(pixels));
    std::int32_t offset = 0;
    for (auto& f : Frames) {
      f.StripX = offset;
      offset += f.Width * f.Height;
    }

    DecodeFrames(1, 1);
    CurrentFrame = 1;
    int w = ControlWidth;
    int h = ControlHeight;
    ComputeScale(w, h, DrawScaleX, DrawScaleY);

    if (DelayAnimation == 0) {
      bool finishing = false;
      return BuildFrames(finishing);
    }
    if (n == 1) {
      firstPass = false;
    } else {
      // Show frame 1 at once and decode the rest from the timer shortly after.
      MirrorFrames(0, true, false);
      FrameOneMirrored = true;
      StartAnimationTimer(2);
      return true;
    }
  } else if (n > 1) {
    DecodeFrames(2, n);
  }
  if (!firstPass) FinishBuild();
  return true;
}

// Frames that each clear their area afterwards are drawn straight onto the control; any other
// animation is composed on a canvas, with an alpha mask where it may show through.
void GifEngine::MakeCanvasForFrames() {
  const int n = FrameTotal();
  if (n <= 1) return;
  bool anyTransparent = false;
  bool allDispose2 = true;
  bool someDispose23 = false;
  for (const auto& f : Frames) {
    anyTransparent = anyTransparent || f.Transparent != 0;
    if (f.Disposal != 2) allDispose2 = false;
    if (f.Disposal == 2 || f.Disposal == 3) someDispose23 = true;
  }
  if (allDispose2) return;
  const GifFrameRec& f1 = Frames.front();
  const bool mask = someDispose23 || f1.Transparent != 0 ||
                    (anyTransparent && (f1.Width != GifWidth || f1.Height != GifHeight));
  CreateCanvas(mask);
}

void GifEngine::FinishBuild() {
  FrameSpans.clear();
  FrameSpans.shrink_to_fit();
  MirrorFrames(0, false, false);
  // From now on the engine keeps only the strip, the colour tables and the frame table.
  GifData.clear();
  GifData.shrink_to_fit();
  if ((DelayAnimation & 2) == 0) StartAnimationTimer(1);
}

void GifEngine::DecodeFrames(int first, int last) {
  LoadedPalette = -1;
  ForgetScaledFrames();  // stretched from cells now decoded again
  for (int k = first; k <= last; ++k) {
    const GifFrameRec& f = Frame(k);
    if (static_cast<std::size_t>(k) > FrameSpans.size()) continue;
    const FrameSpan& span = FrameSpans[static_cast<std::size_t>(k - 1)];
    if (span.Start >= GifData.size()) continue;
    const std::size_t end = std::min<std::size_t>(std::size_t{span.Start} + span.Length, GifData.size());
    std::size_t pos = span.Start;
    if (end - pos < kDescriptorSize) continue;
    const std::uint8_t packed = GifData[pos + kDescriptorSize - 1];
    pos += kDescriptorSize;
    if (packed & kLocalTableFlag) pos += 3 * (std::size_t{1} << ((packed & 7) + 1));
    if (pos >= end) continue;
    // A frame the decoder cannot read keeps its cells as they are; the load goes on.
    std::uint8_t* cells = FrameCells(k);
    if (cells == nullptr) continue;
    detail::DecodeImageData(GifData.data() + pos, end - pos, cells,
                            static_cast<std::size_t>(f.Width), f.Width, f.Height,
                            (packed & kInterlaceFlag) != 0);
  }
}

void GifEngine::ClearGif() {
  StartAnimationTimer(0);
  Frames.clear();
  PlayState = 0;
  CurrentFrame = 0;
  StripBitmap = IndexStrip{};
  shared_.reset();
  CanvasBitmap = toolkit::Bitmap{};
  HasMask = false;
  drawnBounds_ = DrawRect{};
  ForgetScaledCanvas();
  scaled_ = toolkit::Bitmap{};
  ForgetScaledFrames();
  Palettes.clear();
  FrameSpans.clear();
  PaletteCount = 0;
  LoadedPalette = -1;
  // A build interrupted by a new load must not leave the next one believing frame 1 is mirrored.
  FrameOneMirrored = false;
}

void GifEngine::CreateCanvas(bool mask) {
  CanvasBitmap = toolkit::Bitmap(GifWidth, GifHeight, mask ? 0u : 0xFF000000u);
  HasMask = mask;
  drawnBounds_ = DrawRect{};
  ForgetScaledCanvas();
}

}  // namespace pelmark::pictures
