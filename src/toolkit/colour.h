// Colours as the platform stores them: 0x00BBGGRR (red in the low byte). Pictures and the view
// use 0xAARRGGBB; these helpers are the one place that converts between the two.
#pragma once

#include <cstdint>

namespace pelmark::toolkit {

using Colour = std::uint32_t;  // 0x00BBGGRR

// RGB(r, g, b): each channel is taken modulo 256, as the platform's macro does.
constexpr Colour Rgb(int r, int g, int b) {
  return (static_cast<Colour>(b & 0xFF) << 16) | (static_cast<Colour>(g & 0xFF) << 8) |
         static_cast<Colour>(r & 0xFF);
}
constexpr int RedOf(Colour c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(Colour c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(Colour c) { return static_cast<int>((c >> 16) & 0xFF); }

// An opaque ARGB pixel of the colour; the top byte of a stored colour is ignored.
constexpr std::uint32_t ColourToArgb(Colour c) {
  return 0xFF000000u | (static_cast<std::uint32_t>(RedOf(c)) << 16) |
         (static_cast<std::uint32_t>(GreenOf(c)) << 8) | static_cast<std::uint32_t>(BlueOf(c));
}
// The colour of an ARGB pixel; alpha is dropped.
constexpr Colour ArgbToColour(std::uint32_t argb) {
  return Rgb(static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
             static_cast<int>(argb & 0xFF));
}

constexpr Colour kBlack = 0x000000;
// What a pixel read outside a surface gives (the platform's CLR_INVALID).
constexpr Colour kNoColour = 0xFFFFFFFF;
constexpr Colour kWhite = 0xFFFFFF;

}  // namespace pelmark::toolkit
