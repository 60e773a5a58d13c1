// classIniFile: reads and writes single keys of an INI file named by its full path, with the
// rules of the Windows private-profile functions that the client's INI files were written for.
// Section and key names match without regard to case, names and values are trimmed, a value in
// matching quotes loses them, the first match wins, and a read returns at most 1,023 bytes.
// The files are GBK on disk with CRLF lines (LF alone is read too); the interface is UTF-8.
// Every call goes to the file at once; nothing is cached and no call reports failure.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pelmark::base {

class classIniFile {
 public:
  // The full path of the INI file; set before the first read or write.
  std::string INIFileName;

  // The value of [section] key, "" when the file, the section or the key is missing. Leading
  // spaces are dropped; trailing spaces survive only inside quotes.
  std::string GetIniKey(std::string_view section, std::string_view key) const;

  // Writes [section] key = value, creating the file, the section or the key when missing and
  // replacing an existing key's line in place. CR, LF and NUL in the value become spaces, so
  // a value can never break the file's lines. The file is replaced through a temporary file,
  // so a crash leaves either the old or the new file, never half of one.
  void WriteIniKey(std::string_view section, std::string_view key, std::string_view value);

  // Deletes the key, or the whole section with its keys.
  void DelIniKey(std::string_view section, std::string_view key);
  void DelIniSec(std::string_view section);

  // ---- A whole section at once ----
  // For files of many sections (one per hand), where a key-by-key save would rewrite the whole
  // file once per key and a key-by-key load would parse it once per key.

  // Every key of [section] with its value as GetIniKey reads it, from one read and one parse.
  class Section {
   public:
    // The key's value, "" when missing (names match as GetIniKey matches them).
    std::string Get(std::string_view key) const;

   private:
    friend class classIniFile;
    std::unordered_map<std::string, std::string> values_;  // by the key folded to lower case
  };
  Section GetIniSection(std::string_view section) const;

  // Writes the pairs into [section] as WriteIniKey would one after the other, in one rewrite of
  // the file: one temporary file, one fsync, one rename, then the folder is synced. A crash
  // leaves the file as it was before or after the whole section, never half of it.
  using KeyValue = std::pair<std::string, std::string>;
  void WriteIniSection(std::string_view section, std::span<const KeyValue> pairs);
};

}  // namespace pelmark::base
