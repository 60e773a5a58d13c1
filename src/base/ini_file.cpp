#include "base/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "base/gbk.h"

namespace pelmark::base {

namespace {

// A read returns at most this many bytes, as the client's 1,024-byte buffer holds.
constexpr std::size_t kMaxValueBytes = 1023;

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

// Trims blanks; safe on GBK, whose second bytes are never below 0x40.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char LowerAscii(unsigned char ch) {
  return static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
}

// Case-insensitive for the single-byte characters only: the second byte of a GBK character may
// be a letter and must match exactly.
bool NameEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Through the bytes directly: every name of a file and a section is compared in these loops.
  const auto* x = reinterpret_cast<const unsigned char*>(a.data());
  const auto* y = reinterpret_cast<const unsigned char*>(b.data());
  for (std::size_t i = 0; i < a.size();) {
    if (x[i] >= 0x81 && i + 1 < a.size()) {
      if (x[i] != y[i] || x[i + 1] != y[i + 1]) return false;
      i += 2;
      continue;
    }
    if (LowerAscii(x[i]) != LowerAscii(y[i])) return false;
    ++i;
  }
  return true;
}

// A name as NameEquals compares it: single-byte letters lower-cased, GBK characters as they are.
std::string Fold(std::string_view name) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (static_cast<unsigned char>(out[i]) >= 0x81 && i + 1 < out.size()) {
      ++i;
      continue;
    }
    out[i] = LowerAscii(static_cast<unsigned char>(out[i]));
  }
  return out;
}

enum class Kind { kOther, kSection, kKey };

struct Parsed {
  Kind kind = Kind::kOther;
  std::string_view name;
  std::string_view value;
};

Parsed ParseLine(std::string_view line) {
  Parsed p;
  const std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';') return p;
  if (t.front() == '[') {
    // The closing bracket, skipping the second bytes of GBK characters.
    std::size_t close = t.size();
    for (std::size_t i = 1; i < t.size(); ++i) {
      const auto ch = static_cast<unsigned char>(t[i]);
      if (ch >= 0x81) {
        ++i;
        continue;
      }
      if (ch == ']') {
        close = i;
        break;
      }
    }
    p.kind = Kind::kSection;
    p.name = Trim(t.substr(1, close - 1));
    return p;
  }
  const std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return p;
  p.name = Trim(t.substr(0, eq));
  if (p.name.empty()) return p;
  p.kind = Kind::kKey;
  std::string_view v = Trim(t.substr(eq + 1));
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  p.value = v;
  return p;
}

std::optional<std::string> ReadText(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // Read straight into the text, sized by the file with a byte to spare, so that the read that
  // finds the end needs no more room.
  std::string text;
  struct stat st {};
  std::size_t room = 4096;
  if (fstat(fd, &st) == 0 && st.st_size > 0) room = static_cast<std::size_t>(st.st_size) + 1;
  text.resize(room);
  std::size_t used = 0;
  while (true) {
    if (used == text.size()) text.resize(2 * text.size());
    const ssize_t n = read(fd, text.data() + used, text.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  close(fd);
  text.resize(used);
  return text;
}

// The file's lines as views into its text, CR LF or LF alike.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Whether every line ends with CR LF, the last included (an empty text has no lines).
bool EndsEveryLineWithCrLf(std::string_view text) {
  if (!text.empty() && text.back() != '\n') return false;
  for (std::size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', lf + 1)) {
    if (lf == 0 || text[lf - 1] != '\r') return false;
  }
  return true;
}

// The text's lines (as SplitLines reads them), each ended with CR LF.
std::string WithCrLfLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 2);
  for (const std::string_view line : SplitLines(text)) out.append(line).append("\r\n");
  return out;
}

std::optional<std::vector<std::string>> ReadLines(const std::string& path) {
  const std::optional<std::string> text = ReadText(path);
  if (!text) return std::nullopt;
  std::vector<std::string> lines;
  for (std::string_view l : SplitLines(*text)) lines.emplace_back(l);
  return lines;
}

// The temporary file of a rewrite sits beside the file under this infix and a random suffix.
constexpr std::string_view kTempInfix = ".pelmark-tmp.";
constexpr std::size_t kTempSuffix = 6;  // mkstemp's XXXXXX

// A rewrite cut short by a crash leaves its temporary file; the first rewrite of the same file in
// the next run of the program removes it. Such files are never read. A rewrite of this process
// leaves none (a failed one removes its own), so the folder is looked through once per file and
// process, not at every rewrite (the game history is rewritten at every settlement).
void RemoveLeftovers(const std::string& path) {
  static std::mutex mutex;
  static std::unordered_set<std::string> swept;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!swept.insert(path).second) return;
  }
  namespace fs = std::filesystem;
  const fs::path file(path);
  const std::string prefix = file.filename().string() + std::string(kTempInfix);
  std::error_code ec;
  fs::directory_iterator it(file.parent_path().empty() ? fs::path(".") : file.parent_path(), ec);
  if (ec) return;
  for (const fs::directory_entry& e : it) {
    const std::string name = e.path().filename().string();
    if (name.size() == prefix.size() + kTempSuffix && name.compare(0, prefix.size(), prefix) == 0) {
      fs::remove(e.path(), ec);
    }
  }
}

// The folder's entry of a renamed file is durable only once the folder itself is synced.
void SyncFolder(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  const int fd = open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Replaces the file through a temporary file beside it and a rename, so the old file stays
// whole until the new one is complete. A failure leaves the old file and is not reported.
void WriteText(const std::string& path, const std::string& text) {
  if (path.empty()) return;
  RemoveLeftovers(path);
  std::string tmpl = path + std::string(kTempInfix) + std::string(kTempSuffix, 'X');
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) return;
  struct stat st {};
  mode_t mode = 0;
  if (stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = fchmod(fd, mode) == 0;
  std::size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (!ok || rename(tmpl.c_str(), path.c_str()) != 0) {
    unlink(tmpl.c_str());
    return;
  }
  SyncFolder(path);
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text.append(l).append("\r\n");
  WriteText(path, text);
}

// Where a key lives in the file's lines.
struct Place {
  std::optional<std::size_t> section;  // header of the first matching section
  std::size_t sectionEnd = 0;          // one past the section's last non-blank line
  std::optional<std::size_t> key;      // the first matching key in a matching section
};

Place Find(const std::vector<std::string>& lines, std::string_view section, std::string_view key) {
  Place place;
  bool inSection = false;
  bool inFirst = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Parsed p = ParseLine(lines[i]);
    if (p.kind == Kind::kSection) {
      inSection = NameEquals(p.name, section);
      inFirst = inSection && !place.section;
      if (inFirst) {
        place.section = i;
        place.sectionEnd = i + 1;
      }
      continue;
    }
    if (inFirst && !Trim(lines[i]).empty()) place.sectionEnd = i + 1;
    if (inSection && p.kind == Kind::kKey && !place.key && !key.empty() && NameEquals(p.name, key)) {
      place.key = i;
    }
  }
  return place;
}

std::string Clean(std::string_view value) {
  std::string v(value);
  for (char& ch : v) {
    if (ch == '\r' || ch == '\n' || ch == '\0') ch = ' ';
  }
  return v;
}

// A stored value as a read returns it: cut to what the client's buffer holds, in UTF-8.
std::string ReadValue(std::string_view stored) {
  std::string value = FromGbk(CutGbk(stored, kMaxValueBytes));
  // A NUL in a damaged file is dropped, so the value never carries one; then only the leading
  // spaces go (trailing ones can only come from inside quotes and are kept). In this order no
  // space that stood between NULs ends up in front.
  std::erase(value, '\0');
  const std::size_t first = value.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  value.erase(0, first);
  return value;
}

// Texts as the file holds them: CR, LF and NUL as spaces, in GBK. Plain ASCII (the usual name
// and value) is that already and is used as it stands; other text is converted into one buffer
// that all of them share, so that a section of many keys costs no allocation per key. A text's
// view is taken once every text has been added.
class StoredTexts {
 public:
  explicit StoredTexts(std::size_t count) { pieces_.reserve(count); }

  // The number the text is then asked for by.
  std::size_t Add(std::string_view utf8) {
    Piece piece;
    if (!IsPlain(utf8)) {
      piece.from = converted_.size();
      AppendGbk(converted_, utf8);
      // The same as converting the text with these bytes made spaces: they are ASCII, and GBK's
      // two-byte characters never use them.
      for (std::size_t i = piece.from; i < converted_.size(); ++i) {
        char& ch = converted_[i];
        if (ch == '\r' || ch == '\n' || ch == '\0') ch = ' ';
      }
      piece.size = converted_.size() - piece.from;
    } else {
      piece.plain = utf8;
    }
    pieces_.push_back(piece);
    return pieces_.size() - 1;
  }

  std::string_view operator[](std::size_t k) const {
    const Piece& p = pieces_[k];
    return p.from == kPlain ? p.plain : std::string_view(converted_).substr(p.from, p.size);
  }

 private:
  static constexpr std::size_t kPlain = static_cast<std::size_t>(-1);
  static bool IsPlain(std::string_view utf8) {
    for (const char ch : utf8) {
      const auto b = static_cast<unsigned char>(ch);
      if (b == 0 || b >= 0x80 || b == '\r' || b == '\n') return false;
    }
    return true;
  }
  struct Piece {
    std::string_view plain;
    std::size_t from = kPlain;
    std::size_t size = 0;
  };
  std::string converted_;
  std::vector<Piece> pieces_;
};

// Hashes a name as NameEquals compares it (as Fold spells it), without making the folded copy.
std::size_t NameHash(std::string_view name) {
  std::uint64_t h = 14695981039346656037ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto b = bytes[i];
    if (b >= 0x81 && i + 1 < name.size()) {
      h = (h ^ b) * 1099511628211ull;
      b = bytes[++i];
    } else {
      b = static_cast<unsigned char>(LowerAscii(b));
    }
    h = (h ^ b) * 1099511628211ull;
  }
  return static_cast<std::size_t>(h);
}

// Names matched as NameEquals matches them, each with the number of the entry it stands for; a
// table of fixed room (twice the most names it is given, so that it never fills) in one vector.
class NameTable {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  explicit NameTable(std::size_t most) : slots_(std::bit_ceil(2 * most + 2)) {}

  // The entry kept for the name; when it has none, `entry` is kept for it and returned.
  std::size_t FindOrAdd(std::string_view name, std::size_t entry) {
    const std::size_t hash = NameHash(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.entry == kNone) {
        slot = Slot{name, hash, entry};
        return entry;
      }
      if (slot.hash == hash && NameEquals(slot.name, name)) return slot.entry;
    }
  }

 private:
  struct Slot {
    std::string_view name;
    std::size_t hash = 0;
    std::size_t entry = kNone;
  };
  std::vector<Slot> slots_;
};

// The first non-blank character of a line opens a section header.
bool IsHeader(std::string_view line) {
  const std::string_view t = Trim(line);
  return !t.empty() && t.front() == '[';
}

}  // namespace

std::string classIniFile::GetIniKey(std::string_view section, std::string_view key) const {
  const auto lines = ReadLines(INIFileName);
  if (!lines) return "";
  const std::string sec = ToGbk(section);
  const std::string k = ToGbk(key);
  const Place place = Find(*lines, sec, k);
  if (!place.key) return "";
  return ReadValue(ParseLine((*lines)[*place.key]).value);
}

std::string classIniFile::Section::Get(std::string_view key) const {
  const auto it = values_.find(Fold(ToGbk(key)));
  return it == values_.end() ? std::string() : it->second;
}

classIniFile::Section classIniFile::GetIniSection(std::string_view section) const {
  Section out;
  const std::optional<std::string> text = ReadText(INIFileName);
  if (!text) return out;
  const std::string sec = ToGbk(section);
  bool inSection = false;
  for (std::string_view line : SplitLines(*text)) {
    if (!inSection && !IsHeader(line)) continue;
    const Parsed p = ParseLine(line);
    if (p.kind == Kind::kSection) {
      inSection = NameEquals(p.name, sec);
    } else if (p.kind == Kind::kKey) {
      // The first match wins, as for a single read.
      std::string folded = Fold(p.name);
      if (out.values_.find(folded) == out.values_.end()) {
        out.values_.emplace(std::move(folded), ReadValue(p.value));
      }
    }
  }
  return out;
}

void classIniFile::WriteIniSection(std::string_view section, std::span<const KeyValue> pairs) {
  std::optional<std::string> read = ReadText(INIFileName);
  if (!read) {
    // As for a single key: a file that is there but cannot be read is left alone.
    std::error_code ec;
    if (std::filesystem::exists(INIFileName, ec) || ec) return;
    read.emplace();
  }
  // Every line is written back with CRLF. A file that has them all already (every file this
  // program writes) is used as it stands, and its unchanged lines are copied in runs; another
  // is brought to that form first.
  const std::string text = EndsEveryLineWithCrLf(*read) ? std::move(*read) : WithCrLfLines(*read);
  StoredTexts stored(2 * pairs.size() + 1);
  for (const KeyValue& kv : pairs) {
    stored.Add(kv.first);
    stored.Add(kv.second);
  }
  const std::string_view sec = stored[stored.Add(section)];

  // One pass over the lines: the first matching header, where its section ends (the start of
  // the line after its last non-blank one), and every key of a matching section. Names are
  // views into the file's text; places are offsets into it.
  std::optional<std::size_t> header;
  std::size_t sectionEnd = text.size();
  std::size_t lastLine = 0;  // where the file's last line starts
  struct Key {
    std::string_view name;  // its own spelling: the file's for a key there, else the first pair's
    std::string_view value;
    std::size_t start = 0;  // a key in the file: its line, from its first byte to the next line
    std::size_t next = 0;
    bool given = false;     // a pair names it
  };
  std::vector<Key> keys;  // the file's keys in its order, then the new ones in the pairs' order
  bool inSection = false;
  bool inFirst = false;
  const std::string_view all(text);
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t lf = all.find('\n', at);  // there is one: every line ends with CRLF
    const std::string_view line = all.substr(at, lf - 1 - at);
    const std::size_t start = at;
    lastLine = start;
    at = lf + 1;
    if (!inSection && !IsHeader(line)) continue;
    const Parsed p = ParseLine(line);
    if (p.kind == Kind::kSection) {
      inSection = NameEquals(p.name, sec);
      inFirst = inSection && !header;
      if (inFirst) {
        header = start;
        sectionEnd = at;
      }
      continue;
    }
    if (inFirst && !Trim(line).empty()) sectionEnd = at;
    if (p.kind == Kind::kKey) keys.push_back(Key{p.name, {}, start, at, false});
  }

  // A pair gives its value to the first key of its name in the file; a name the file lacks is
  // added once, spelt as its first pair. The last pair of a name gives the value.
  const std::size_t inFile = keys.size();
  NameTable names(inFile + pairs.size());
  std::size_t addedBytes = 0;
  for (std::size_t i = 0; i < inFile; ++i) names.FindOrAdd(keys[i].name, i);  // the first keeps it
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const std::string_view k = stored[2 * i];
    const std::string_view v = stored[2 * i + 1];
    addedBytes += k.size() + v.size() + 3;
    const std::size_t entry = names.FindOrAdd(k, keys.size());
    if (entry == keys.size()) keys.push_back(Key{k, {}, 0, 0, false});
    keys[entry].value = v;
    keys[entry].given = true;
  }

  std::string out;
  out.reserve(text.size() + addedBytes + sec.size() + 8);
  auto putKey = [&out](const Key& key) {
    out.append(key.name).append("=").append(key.value).append("\r\n");
  };
  auto putAdded = [&] {
    for (std::size_t i = inFile; i < keys.size(); ++i) putKey(keys[i]);
  };
  // The unchanged lines in runs, each given key's line in its place, the new keys where the
  // first matching section ends (a blank line or the next header is there, never a key).
  std::size_t copied = 0;
  bool addedPut = !header;
  for (std::size_t i = 0; i < inFile; ++i) {
    const Key& e = keys[i];
    if (!e.given) continue;
    if (!addedPut && sectionEnd <= e.start) {
      out.append(all.substr(copied, sectionEnd - copied));
      putAdded();
      copied = sectionEnd;
      addedPut = true;
    }
    out.append(all.substr(copied, e.start - copied));
    putKey(e);
    copied = e.next;
  }
  if (!addedPut) {
    out.append(all.substr(copied, sectionEnd - copied));
    putAdded();
    copied = sectionEnd;
  }
  out.append(all.substr(copied));
  if (!header) {
    if (!all.empty() && !Trim(all.substr(lastLine, all.size() - 2 - lastLine)).empty()) out.append("\r\n");
    out.append("[").append(sec).append("]\r\n");
    putAdded();
  }
  WriteText(INIFileName, out);
}

void classIniFile::WriteIniKey(std::string_view section, std::string_view key, std::string_view value) {
  const std::string sec = ToGbk(Clean(section));
  const std::string k = ToGbk(Clean(key));
  const std::string line = k + "=" + ToGbk(Clean(value));
  std::optional<std::vector<std::string>> read = ReadLines(INIFileName);
  if (!read) {
    // A file that is there but cannot be read is left alone: rewriting it from nothing would
    // lose every other key in it.
    std::error_code ec;
    if (std::filesystem::exists(INIFileName, ec) || ec) return;
    read.emplace();
  }
  std::vector<std::string>& lines = *read;
  const Place place = Find(lines, sec, k);
  if (place.key) {
    // Keep the key's own spelling; only the value changes.
    const std::string_view t = Trim(lines[*place.key]);
    lines[*place.key] = std::string(Trim(t.substr(0, t.find('=')))) + "=" + ToGbk(Clean(value));
  } else if (place.section) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(place.sectionEnd), line);
  } else {
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + sec + "]");
    lines.push_back(line);
  }
  WriteLines(INIFileName, lines);
}

void classIniFile::DelIniKey(std::string_view section, std::string_view key) {
  auto lines = ReadLines(INIFileName);
  if (!lines) return;
  const Place place = Find(*lines, ToGbk(section), ToGbk(key));
  if (!place.key) return;
  lines->erase(lines->begin() + static_cast<std::ptrdiff_t>(*place.key));
  WriteLines(INIFileName, *lines);
}

void classIniFile::DelIniSec(std::string_view section) {
  auto lines = ReadLines(INIFileName);
  if (!lines) return;
  const Place place = Find(*lines, ToGbk(section), "");
  if (!place.section) return;
  std::size_t end = *place.section + 1;
  while (end < lines->size() && ParseLine((*lines)[end]).kind != Kind::kSection) ++end;
  lines->erase(lines->begin() + static_cast<std::ptrdiff_t>(*place.section),
               lines->begin() + static_cast<std::ptrdiff_t>(end));
  WriteLines(INIFileName, *lines);
}

}  // namespace pelmark::base
