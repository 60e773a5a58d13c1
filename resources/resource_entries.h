// The tables that the build generates from resources/pictures and resources/layouts.
// Private to the resources library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pelmark::resources::detail {

struct NumberedEntry {
  int Number;
  const unsigned char* Data;
  const std::uint64_t* Size;  // written by the assembler next to the bytes
};

struct NamedEntry {
  std::string_view Name;
  const unsigned char* Data;
  const std::uint64_t* Size;
};

// Sorted by number and by name respectively.
extern const NumberedEntry kNumbered[];
extern const std::size_t kNumberedCount;
extern const NamedEntry kNamed[];
extern const std::size_t kNamedCount;

}  // namespace pelmark::resources::detail
