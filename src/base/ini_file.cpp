#include "base/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <forward_list>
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
  for (std::size_t i = 0; i < a.size();) {
    const auto x = static_cast<unsigned char>(a[i]);
    if (x >= 0x81 && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      i += 2;
      continue;
    }
    if (LowerAscii(x) != LowerAscii(static_cast<unsigned char>(b[i]))) return false;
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
  std::string text;
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size > 0) text.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  while (true) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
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

// Text as the file holds it: CR, LF and NUL as spaces, in GBK. Plain ASCII (the usual name and
// value) is that already and is used as it stands; other text is converted into `store`.
std::string_view Stored(std::string_view utf8, std::forward_list<std::string>& store) {
  for (const char ch : utf8) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == 0 || b >= 0x80 || b == '\r' || b == '\n') {
      store.push_front(ToGbk(Clean(utf8)));
      return store.front();
    }
  }
  return utf8;
}

// Hashes a name as NameEquals compares it (as Fold spells it), without making the folded copy.
struct NameHash {
  std::size_t operator()(std::string_view name) const {
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < name.size(); ++i) {
      auto b = static_cast<unsigned char>(name[i]);
      if (b >= 0x81 && i + 1 < name.size()) {
        h = (h ^ b) * 1099511628211ull;
        b = static_cast<unsigned char>(name[++i]);
      } else {
        b = static_cast<unsigned char>(LowerAscii(b));
      }
      h = (h ^ b) * 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
  }
};
struct NameEqual {
  bool operator()(std::string_view a, std::string_view b) const { return NameEquals(a, b); }
};
template <typename T>
using NameMap = std::unordered_map<std::string_view, T, NameHash, NameEqual>;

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
  std::optional<std::string> text = ReadText(INIFileName);
  if (!text) {
    // As for a single key: a file that is there but cannot be read is left alone.
    std::error_code ec;
    if (std::filesystem::exists(INIFileName, ec) || ec) return;
    text.emplace();
  }
  const std::vector<std::string_view> lines = SplitLines(*text);
  std::forward_list<std::string> converted;  // the names and values that are not plain ASCII
  const std::string_view sec = Stored(section, converted);

  // One pass: the first matching header, where its section ends, and every key of a matching
  // section (the first of a name wins). Names are views into the file's text.
  std::optional<std::size_t> header;
  std::size_t sectionEnd = lines.size();
  struct Existing {
    std::size_t line;
    std::string_view name;  // the key's own spelling in the file
    std::optional<std::string_view> value;  // the new value, once a pair names the key
  };
  NameMap<Existing> keyLines;
  bool inSection = false;
  bool inFirst = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!inSection && !IsHeader(lines[i])) continue;
    const Parsed p = ParseLine(lines[i]);
    if (p.kind == Kind::kSection) {
      inSection = NameEquals(p.name, sec);
      inFirst = inSection && !header;
      if (inFirst) {
        header = i;
        sectionEnd = i + 1;
      }
      continue;
    }
    if (inFirst && !Trim(lines[i]).empty()) sectionEnd = i + 1;
    if (p.kind == Kind::kKey) keyLines.emplace(p.name, Existing{i, p.name, std::nullopt});
  }

  // Existing keys get their new values (the last pair of a name wins); new keys are added in
  // the order given, each name once, spelt as its first pair and valued as its last.
  std::vector<std::pair<std::string_view, std::string_view>> added;
  NameMap<std::size_t> addedIndex;
  std::size_t addedBytes = 0;
  for (const KeyValue& kv : pairs) {
    const std::string_view k = Stored(kv.first, converted);
    const std::string_view v = Stored(kv.second, converted);
    addedBytes += k.size() + v.size() + 3;
    if (const auto at = keyLines.find(k); at != keyLines.end()) {
      at->second.value = v;
    } else if (const auto a = addedIndex.find(k); a != addedIndex.end()) {
      added[a->second].second = v;  // the key keeps its first spelling, as in the file
    } else {
      addedIndex.emplace(k, added.size());
      added.emplace_back(k, v);
    }
  }
  std::vector<const Existing*> replaced;
  for (const auto& entry : keyLines) {
    if (entry.second.value) replaced.push_back(&entry.second);
  }
  std::sort(replaced.begin(), replaced.end(),
            [](const Existing* a, const Existing* b) { return a->line < b->line; });

  std::string out;
  out.reserve(text->size() + 2 * lines.size() + addedBytes + sec.size() + 8);
  auto put = [&out](std::string_view l) { out.append(l).append("\r\n"); };
  auto putKey = [&out](std::string_view k, std::string_view v) {
    out.append(k).append("=").append(v).append("\r\n");
  };
  auto putAdded = [&] {
    for (const auto& [k, v] : added) putKey(k, v);
  };
  auto next = replaced.begin();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (header && i == sectionEnd) putAdded();
    if (next != replaced.end() && (*next)->line == i) {
      putKey((*next)->name, *(*next)->value);
      ++next;
    } else {
      put(lines[i]);
    }
  }
  if (header && sectionEnd == lines.size()) {
    putAdded();
  } else if (!header) {
    if (!lines.empty() && !Trim(lines.back()).empty()) put("");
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
