// Small helpers for sound tests: a steady tone written as a WAV file, and the loudness of the
// raw 16-bit samples that SDL's disk audio driver writes.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace pelmark::support {

// Writes a 16-bit PCM WAV file: a sine of `hz` at `amplitude` (0 to 1) of full scale.
inline void WriteToneWav(const std::string& path, int rate, int channels, double seconds,
                         double hz, double amplitude) {
  const auto frames = static_cast<std::uint32_t>(rate * seconds);
  const std::uint32_t dataBytes = frames * static_cast<std::uint32_t>(channels) * 2;
  std::vector<std::uint8_t> b;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i]));
  };
  tag("RIFF");
  u32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(static_cast<std::uint32_t>(channels));
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate * channels * 2));
  u16(static_cast<std::uint32_t>(channels * 2));
  u16(16);
  tag("data");
  u32(dataBytes);
  const double pi = std::acos(-1.0);
  for (std::uint32_t f = 0; f < frames; ++f) {
    const double v = amplitude * std::sin(2 * pi * hz * f / rate);
    const auto s = static_cast<std::int16_t>(std::lround(v * 32767));
    for (int ch = 0; ch < channels; ++ch) u16(static_cast<std::uint16_t>(s));
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The root mean square, 0 to 1 of full scale, of the 16-bit little-endian samples between byte
// `from` and byte `to` of a raw file; 0 when there are none.
inline double RawRms(const std::string& path, std::uintmax_t from, std::uintmax_t to) {
  from &= ~static_cast<std::uintmax_t>(1);
  if (to <= from) return 0;
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from));
  std::vector<char> bytes(static_cast<std::size_t>(to - from));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const auto n = static_cast<std::size_t>(in.gcount()) / 2;
  if (n == 0) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto lo = static_cast<std::uint8_t>(bytes[2 * i]);
    const auto hi = static_cast<std::uint8_t>(bytes[2 * i + 1]);
    const auto s = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    const double v = s / 32768.0;
    sum += v * v;
  }
  return std::sqrt(sum / static_cast<double>(n));
}

}  // namespace pelmark::support
