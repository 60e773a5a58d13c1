// libFuzzer target: an INI file left by a user, an older version or a damaged disk. The input is
// the file's bytes. Every section and key name found in it is read, and so are the settings the
// program reads from pelmark.ini and the dialect number the login takes from the user's dialect
// file (read by the session of a started client); then one key is written and read again. The
// written value must read back as written, and every other key the file does not take for the
// written one must read as it did before the write. The file's keys written into a section at
// once must leave the bytes that writing them one by one leaves. Deleting a key and a section
// must leave a file the reads still take.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/gbk.h"
#include "base/ini_file.h"
#include "platform/home.h"
#include "session_driver.h"

namespace {

namespace fs = std::filesystem;
using pelmark::base::classIniFile;

constexpr std::size_t kMaxNames = 6;

void Require(bool ok) {
  if (!ok) std::abort();
}

// One folder for the whole run, in memory where the system has it (every write syncs). Kept
// for the life of the process, so the handler that removes it at exit can still name it.
const std::string& Folder() {
  static const std::string* folder = [] {
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    std::string tmpl = (base / "pelmark-ini-fuzz-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    auto* kept = new std::string(tmpl);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(Folder(), ignored);
    });
    return kept;
  }();
  return *folder;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The names the file appears to use: the text between '[' and ']' of a line, and the text
// before '=' of a line, as UTF-8.
void Harvest(std::string_view file, std::vector<std::string>& sections, std::vector<std::string>& keys) {
  std::size_t start = 0;
  while (start < file.size()) {
    std::size_t end = file.find('\n', start);
    if (end == std::string_view::npos) end = file.size();
    const std::string_view line = Trim(file.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    if (line.front() == '[' && sections.size() < kMaxNames) {
      const std::size_t close = line.find(']');
      sections.push_back(pelmark::base::FromGbk(Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1))));
    } else if (const std::size_t eq = line.find('='); eq != std::string_view::npos && keys.size() < kMaxNames) {
      keys.push_back(pelmark::base::FromGbk(Trim(line.substr(0, eq))));
    }
  }
}

// A name the file format can carry and give back: it survives GBK, has no blanks at its ends,
// and holds none of the characters that end a name or start a comment or a section.
bool Writable(const std::string& name) {
  if (name.empty() || Trim(name) != name) return false;
  if (name.front() == ';' || name.front() == '[') return false;
  if (name.find_first_of("[]=\r\n\t", 0) != std::string::npos || name.find('\0') != std::string::npos) {
    return false;
  }
  return pelmark::base::FromGbk(pelmark::base::ToGbk(name)) == name;
}

// A name as the file matches it: in GBK (where a character GBK lacks becomes '?', so two
// names can meet there), single-byte letters without case, two-byte characters exactly.
std::string AsTheFileMatches(const std::string& name) {
  std::string s = pelmark::base::ToGbk(name);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto ch = static_cast<unsigned char>(s[i]);
    if (ch >= 0x81 && i + 1 < s.size()) {
      ++i;
    } else if (ch >= 'A' && ch <= 'Z') {
      s[i] = static_cast<char>(ch - 'A' + 'a');
    }
  }
  return s;
}

// A value the file gives back unchanged: from the input's bytes, without blanks or quotes at
// its ends.
std::string ValueFrom(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::string> kAlphabet = [] {
    std::vector<std::string> a;
    for (char ch = ' '; ch <= '~'; ++ch) a.emplace_back(1, ch);
    for (const char* wide : {"普", "通", "话", "方", "言", "山", "庄"}) a.emplace_back(wide);
    return a;
  }();
  std::string v = "v";
  for (std::size_t i = 0; i < size && i < 80; ++i) v += kAlphabet[data[i] % kAlphabet.size()];
  return v + "v";
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The client whose login reads the dialect file: started once, before the first input.
pelmark::support::TestClient& DialectClient() {
  static pelmark::support::TestClient* client = [] {
    auto started = pelmark::fuzz::StartedClient(0);
    if (!started) std::abort();
    return started.release();
  }();
  return *client;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)DialectClient();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = Folder() + "/test.ini";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::string_view file(reinterpret_cast<const char*>(data), size);

  // The login's read of the user's dialect file, by a client started once for the run.
  pelmark::support::TestClient* client = &DialectClient();
  {
    std::ofstream out(client->home->Path() + "/" + client->c.custom[0].name + "_dialect.ini",
                      std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  (void)pelmark::session::LoginDialect(client->c);

  // The program's own reads of its settings file.
  pelmark::platform::IniSettings settings(path);
  (void)settings.WebHost();
  (void)settings.VideoPort();
  (void)settings.CameraSource();
  (void)settings.PhotoFolder();

  std::vector<std::string> sections = {"pelmark"};
  std::vector<std::string> keys = {"WebHost"};
  Harvest(file, sections, keys);
  classIniFile ini;
  ini.INIFileName = path;
  std::vector<std::string> before;
  for (const std::string& s : sections) {
    for (const std::string& k : keys) {
      const std::string v = ini.GetIniKey(s, k);
      Require(v.size() <= 4 * 1023 && v.find('\0') == std::string::npos);
      Require(v.empty() || v.front() != ' ');
      before.push_back(v);
    }
  }

  // Write into the last section and key the file names, where the format can carry them.
  const std::string section = Writable(sections.back()) ? sections.back() : "s";
  const std::string key = Writable(keys.back()) ? keys.back() : "k";
  const std::string value = ValueFrom(data, size);
  ini.WriteIniKey(section, key, value);
  Require(ini.GetIniKey(section, key) == value);
  std::size_t at = 0;
  for (const std::string& s : sections) {
    for (const std::string& k : keys) {
      const bool written =
          AsTheFileMatches(s) == AsTheFileMatches(section) && AsTheFileMatches(k) == AsTheFileMatches(key);
      if (!written) Require(ini.GetIniKey(s, k) == before[at]);
      ++at;
    }
  }

  // The keys the file names (where the format can carry them) written into the section at
  // once leave the same bytes as the same keys written one after the other.
  {
    std::vector<classIniFile::KeyValue> pairs;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (Writable(keys[i])) pairs.emplace_back(keys[i], ValueFrom(data + i, size - std::min(i, size)));
    }
    pairs.emplace_back(key, "last");
    classIniFile atOnce;
    atOnce.INIFileName = Folder() + "/at-once.ini";
    classIniFile inTurn;
    inTurn.INIFileName = Folder() + "/in-turn.ini";
    for (const classIniFile* copy : {&atOnce, &inTurn}) {
      std::ofstream out(copy->INIFileName, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    atOnce.WriteIniSection(section, pairs);
    for (const auto& [k, v] : pairs) inTurn.WriteIniKey(section, k, v);
    Require(Bytes(atOnce.INIFileName) == Bytes(inTurn.INIFileName));
  }

  ini.DelIniKey(section, key);
  ini.DelIniSec(sections.front());
  for (const std::string& k : keys) (void)ini.GetIniKey(section, k);
  return 0;
}
