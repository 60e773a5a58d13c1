// The engine behind an animated-picture control: it reads a GIF held in memory, decodes every
// frame's palette indices into one strip, composes the frames with their transparency and
// disposal into 32-bit pictures, plays them on the event loop's timers and writes a frame out
// again as a one-frame GIF. One engine serves one control; it draws no window of its own.
//
// A GIF is outside input: every read is checked, writes are clipped, sizes are capped and a
// damaged file yields the frames read whole before the damage.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/event_loop.h"

namespace pelmark::pictures {

// Beyond these a load fails cleanly instead of asking for unbounded memory.
inline constexpr int kMaxGifFrames = 4096;
inline constexpr int kMaxGifSide = 4096;  // frame and picture width and height, in pixels
// All frames' pixels together. A loaded animation holds its frames' indices at one byte a pixel
// and nothing else of that order (the canvas is bounded by the side cap), so this is the cap on
// the memory a load may take: 256 MiB, room for 200 frames of 1000 x 1000 or 16 of 4096 x 4096,
// and every frame's offset fits in 32 bits.
inline constexpr std::uint64_t kMaxFramePixels = 256u * 1024u * 1024u;

// One frame as the reader finds it. Left and Top change when the frames are mirrored; StripX
// first holds the offset in the GIF data where the frame's bytes begin (its control block, or its
// image separator) and after building the offset of the frame's first cell in the strip.
struct GifFrameRec {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t Delay = 0;      // milliseconds; 0 without a control block
  std::int32_t PaletteNo = 0;  // row of Palettes: 0 the global table, else a local one
  std::int32_t StripX = 0;
  std::uint8_t TransIndex = 0;
  std::uint8_t Transparent = 0;
  std::uint8_t Disposal = 0;  // 0 to 3
};

// Where a frame's image lies in the GIF data: from its image separator (0x2C) up to and including
// the zero-length block that ends its data, clamped to the data.
struct FrameSpan {
  std::uint32_t Length = 0;
  std::uint32_t Start = 0;
};

// A colour table: always 256 entries (0x00RRGGBB, unused ones zero = black) and its real size.
struct ColorTable {
  std::array<std::uint32_t, 256> Colors{};
  std::uint32_t Count = 0;
};

// Memory handed out already zeroed and left as it is by the container: large blocks come
// straight from the system, so cells nobody writes cost neither a fill nor a page.
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    void* p = std::calloc(n == 0 ? 1 : n, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { std::free(p); }
  // Growing the container leaves new cells as they are instead of writing them, so a container
  // grown from empty reads zeros without a pass over them.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const ZeroedAllocator<U>&) const noexcept {
    return true;
  }
};

// The frames' palette indices, one byte a pixel, packed one frame after another: frame k's
// Width x Height cells, top row first, begin at its StripX. Cells the decoder never reaches
// (a frame cut short, or not decoded yet) read 0.
struct IndexStrip {
  std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>> Bits;
  bool Empty() const { return Bits.empty(); }
};

// A GIF's frames as a load builds them, before a control's size, stretch or flip touches them:
// what every engine that shows the same stored picture may share, read-only (see
// GifEngine::LoadDecoded). An engine that must change the cells (a flip) copies them first.
struct DecodedGif {
  std::vector<GifFrameRec> Frames;  // StripX the offset of each frame's cells in Strip
  std::vector<ColorTable> Palettes;
  std::int32_t PaletteCount = 0;
  std::int32_t GifWidth = 0;
  std::int32_t GifHeight = 0;
  std::int32_t Loops = 0;  // the file's run count
  IndexStrip Strip;
  // The memory it holds, in bytes.
  std::size_t Bytes() const;
};

// A drawing rectangle: x, y, width and height.
struct DrawRect {
  int X = 0;
  int Y = 0;
  int W = 0;
  int H = 0;
};

// What a frame with disposal 3 covered on the canvas, kept for one PaintFrame call.
struct SavedArea {
  DrawRect Area;
  std::vector<std::uint32_t> Pixels;
};

namespace detail {
// The source pixels one pixel of a stretched blit takes along one axis: first up to last.
struct Span {
  int first = 0;
  int last = 0;
};
}  // namespace detail

// Bytes of one bottom-up bitmap row of `width` pixels at `bits` per pixel, padded to 32 bits.
int ScanlineBytes(int bits, int width);

// The LZW encoder's bit packer: packs codes low bit first and writes them as data sub-blocks
// of up to 254 bytes into a growable buffer.
struct GifCodeWriter {
  explicit GifCodeWriter(std::vector<std::uint8_t>& out) : Out(out) {}
  // A code of 0 or more is appended at the current width; a negative code flushes the rest.
  void OutputCode(int code);

  std::vector<std::uint8_t>& Out;
  std::uint32_t Accumulator = 0;
  int BitsHeld = 0;
  int CodeWidth = 9;
  std::array<std::uint8_t, 255> Packet{};
  int PacketPos = 1;
};

class GifEngine {
 public:
  // `loop` is the container window's loop; without one the control never animates.
  explicit GifEngine(toolkit::EventLoop* loop = nullptr);
  ~GifEngine();
  GifEngine(const GifEngine&) = delete;
  GifEngine& operator=(const GifEngine&) = delete;

  // ---- Set by the control ----
  toolkit::EventLoop* Loop = nullptr;
  std::function<void()> Repaint;     // the control repaints itself (its paint calls PaintFrame)
  std::function<void()> LoopsEnded;  // raised when the runs are done, if the control has it
  int ControlWidth = 0;              // the control's inner size in pixels
  int ControlHeight = 0;
  int MinFrameDelay = 50;  // ms, 10 to 32700
  int Stretch = 1;         // 0 own size, 1 fit, 2 fill, 3 fit without enlarging, 4 take the size
  int DelayAnimation = 1;  // 0 build all first; else frame 1 first; bit 1: do not start playing
  int Mirrored = 0;        // bit 0 left-right, bit 1 upside down
  std::int32_t loops = 0;  // runs through the frames, 0 endless; each load takes the file's

  // ---- The GIF and what the reader and builder make of it ----
  std::vector<std::uint8_t> GifData;  // released once the frames are built
  std::vector<GifFrameRec> Frames;    // frame k is Frames[k - 1]
  std::vector<FrameSpan> FrameSpans;
  std::vector<ColorTable> Palettes;   // row 0 the global table, then the local ones in order
  std::int32_t PaletteCount = 0;
  std::int32_t GifWidth = 0;  // the union of the frames, not the file's logical screen
  std::int32_t GifHeight = 0;
  std::int32_t ParsedFrames = 0;
  IndexStrip StripBitmap;  // the cells of a load decoded here; empty while the frames are shared
  // Composed picture; empty in the direct model. Changed only through the engine's calls, which
  // keep the scaled copy below in step.
  toolkit::Bitmap CanvasBitmap;
  bool HasMask = false;          // the canvas alpha says where earlier frames left pixels
  std::int32_t LoadedPalette = -1;

  // ---- Playing ----
  std::int32_t CurrentFrame = 0;  // 1-based; 0 none
  std::int32_t PlayState = 0;     // 0 stopped, 1 playing (or building), 2 paused
  std::int32_t LoopsDone = 0;
  float DrawScaleX = 0.0f;
  float DrawScaleY = 0.0f;
  bool FrameOneMirrored = false;  // the delayed build mirrored frame 1 already

  int FrameTotal() const { return static_cast<int>(Frames.size()); }
  const GifFrameRec& Frame(int k) const;  // 1-based, checked
  GifFrameRec& Frame(int k);
  // Frame k's cells in the strip (rows of its Width), or null when they are not all there.
  const std::uint8_t* FrameCells(int k) const;
  std::uint8_t* FrameCells(int k);

  // Walks the GIF's blocks without decoding: frames, colour tables, spans, size and loop count.
  // Returns the frames kept, 0 when the data is not a usable GIF or exceeds the caps.
  int ReadGifFile();
  // Clears the engine and builds the frames from GifData; returns the frame count, 0 on failure
  // (the engine is then empty and GifData released).
  int LoadGifData();
  // Clears the engine and takes frames another load built, sharing their cells instead of
  // decoding the GIF again; then as LoadGifData with every frame built (DelayAnimation only
  // says, by bit 1, whether to start). Returns the frame count, 0 for null or no frames.
  int LoadDecoded(std::shared_ptr<const DecodedGif> decoded);
  // Decodes GIF bytes into frames to share; null when they give no frame.
  static std::shared_ptr<const DecodedGif> Decode(std::span<const std::uint8_t> gif);
  // The shared frames this engine shows, null when it decoded its own (or holds none).
  const DecodedGif* Shared() const { return shared_.get(); }
  // The first pass (firstPass true) decodes frame 1 and, depending on DelayAnimation, finishes at
  // once or leaves frames 2..n to the delayed-build timer; a call with firstPass false finishes.
  // False when the strip cannot be made.
  bool BuildFrames(bool& firstPass);
  // Releases everything a load made and stops the timer; never fails.
  void ClearGif();
  // ClearGif, and the picture's size, scale, loop count and runs done back to none.
  void ForgetPicture();

  // Draws `frame` on the control's surface `target`; false when frame is 0. With `kept`, the
  // target is the surface this engine painted last, untouched since: only what changed since is
  // drawn again, and the result is what painting onto a cleared (transparent) surface gives. A
  // kept surface the engine does not know (the first paint, another size, a new picture) is
  // cleared and painted whole.
  // With `clear` (and no `kept`), the caller says the target is wholly transparent (a new
  // surface), which spares blending with what it holds. The pixels are the same either way.
  bool PaintFrame(int& frame, toolkit::Bitmap& target, bool kept = false, bool clear = false);
  // What PaintFrame does to the canvas for `frame`, with no surface: a frame shown that nobody
  // looked at before the next one, which later frames still draw over. Nothing without a canvas
  // (each frame is then drawn on its own) or for a frame that is not there. A kept surface's next
  // paint lays the changes on it.
  void LayOnCanvas(int frame);
  // Draws frame `number` (or the canvas when negative) into `rect` of `target`, scaled to it
  // when `stretch` is on; transparent pixels leave the target as it is.
  void DrawFrame(int number, toolkit::Bitmap& target, bool stretch, DrawRect rect);
  // The canvas work before (after false) or after (after true) frame `frame` is shown.
  void DisposeFrame(int frame, bool after, SavedArea& saved);
  // Flips the frames (and the canvas) from the Mirrored style to `target`.
  void MirrorFrames(int target, bool firstOnly, bool includeCanvas);
  // From the control's inner size, the draw scales and the size the control should take.
  void ComputeScale(int& width, int& height, float& scaleX, float& scaleY) const;
  void CreateCanvas(bool mask);

  // Mode 0 stops; 1 plays from CurrentFrame; 2 starts the 20 ms delayed-build timer.
  // True only when a timer was started.
  bool StartAnimationTimer(int mode);
  void AnimationTimerProc();
  void DelayedLoadTimerProc();
  // How long frame k stays: its delay, at least MinFrameDelay.
  int FrameInterval(int k) const;
  // Stops, forgets the runs and shows nothing until the next load (the stop command).
  void StopAndBlank();

  // The frame as a one-frame GIF89a of its own size with a 256-entry table; empty when there is
  // no such frame.
  std::vector<std::uint8_t> EncodeFrameAsGif(int& frame) const;

 private:
  void DecodeFrames(int first, int last);
  // DrawFrame for a frame; with `ontoClear` the rect of the target is transparent, so the
  // frame's pixels are written as they are, transparent ones included.
  void DrawCells(int number, toolkit::Bitmap& target, bool stretch, DrawRect rect, bool ontoClear);
  void MakeCanvasForFrames();
  void FinishBuild();
  // The cells this engine may change: a shared strip is copied into StripBitmap first.
  void Unshare();
  void ArmTimer(int mode, int intervalMs);
  void KillTimer();
  const std::array<std::uint32_t, 256>& LoadPalette(int row);

  std::shared_ptr<const DecodedGif> shared_;  // the frames' cells when shared, else StripBitmap
  toolkit::TimerId timer_ = 0;
  bool timerArmed_ = false;
  std::array<std::uint32_t, 256> loadedColors_{};

  // What a paint does not need to redo. The canvas outside drawnBounds_ holds only the
  // background, so frame 1 clears no more than that; scaled_ is the canvas as last stretched
  // for the control (the pixels before they are laid over it, at most the control's size), and
  // canvasChanges_ the parts of the canvas changed since, so a scaled paint rescales only those.
  void CanvasChanged(DrawRect r, bool drawn);
  // With `incremental`, the target holds the previous show of the same shape and only the
  // canvas changes since are laid on it again.
  void ShowCanvas(toolkit::Bitmap& target, bool stretch, DrawRect rect, bool incremental = false);
  void ForgetScaledCanvas();
  DrawRect drawnBounds_;
  std::vector<DrawRect> canvasChanges_;
  toolkit::Bitmap scaled_;   // the part of the stretched canvas that lands on the control
  DrawRect scaledSize_;      // the whole stretched size it belongs to
  DrawRect scaledWindow_;    // where scaled_ lies in it
  bool scaledValid_ = false;
  std::vector<detail::Span> scaledColumns_;  // the canvas columns each column of scaled_ takes
  std::vector<detail::Span> scaledRows_;
  std::vector<DrawRect> scaledRedone_;  // the parts of scaled_ the last show made again

  // Without a canvas each frame is stretched on its own; a frame shown again at the same size is
  // laid from the copy kept here instead of being scaled again (an animation repeats its frames
  // for as long as it plays). The copy holds the stretched pixels before they are laid over the
  // surface, for the part of the frame's rectangle on the surface. Only the frames at one
  // surface size are kept: a new surface size, new frames or a flip drops them all.
  struct ScaledFrame {
    bool Held = false;
    DrawRect Rect;               // where the frame was stretched to
    int SourceW = 0;             // the frame's own size and colours it was made from
    int SourceH = 0;
    std::int32_t PaletteNo = 0;
    bool Transparent = false;
    std::uint8_t TransIndex = 0;
    DrawRect Window;             // the part of Rect on the surface, in Rect's pixels
    std::vector<std::uint32_t> Pixels;  // Window's stretched pixels, 0 where nothing shows
    bool Opaque = false;                // every one of them is
  };
  // Frame `number` stretched to `rect` for a surface of the given size, made when not kept.
  const ScaledFrame& StretchedFrame(int number, int surfaceW, int surfaceH, DrawRect rect);
  void ForgetScaledFrames();
  std::vector<ScaledFrame> scaledFrames_;  // frame k at k - 1
  ScaledFrame scaledScratch_;              // a frame made when keeping it would pass the bound
  int scaledFramesW_ = 0;                  // the surface size the kept frames belong to
  int scaledFramesH_ = 0;
  std::size_t scaledFrameBytes_ = 0;

  // The kept surface of PaintFrame: what the engine last put on it. While shownKnown_, the canvas
  // changes since are listed in canvasChanges_ (or, without a canvas, shownRect_ is where the
  // last frame was drawn), so the next paint redraws only those.
  bool shownKnown_ = false;
  bool shownDirect_ = false;
  bool shownStretch_ = false;
  int shownWidth_ = 0;   // the surface's size
  int shownHeight_ = 0;
  DrawRect shownRect_;
};

}  // namespace pelmark::pictures
