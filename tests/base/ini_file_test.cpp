#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/ini_file.h"

namespace pelmark::base {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "pelmark-ini-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    ini_.INIFileName = (dir_ / "test.ini").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Put(const std::string& bytes) {
    std::ofstream(ini_.INIFileName, std::ios::binary) << bytes;
  }
  std::string Bytes() const {
    std::ifstream in(ini_.INIFileName, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
  classIniFile ini_;
};

// As a Windows program writes it: CRLF, GBK (方言 = B7BD D1D4, 普通话 = C6D5 CDA8 BBB0), a
// comment, blanks around names and "=", a quoted value, a key without "=".
const char kWindowsFile[] =
    "; dialects\r\n"
    "[dialect1]\r\n"
    "num=2\r\n"
    "  1 =  \xC6\xD5\xCD\xA8\xBB\xB0  \r\n"
    "2=\" spaced \"\r\n"
    "orphan\r\n"
    "\r\n"
    "[ Default ]\r\n"
    "\xB7\xBD\xD1\xD4=yes\r\n"
    "num=1\r\n";

TEST_F(IniFileTest, ReadsAWindowsFile) {
  Put(kWindowsFile);
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  for (const Case& c : {Case{"dialect1", "num", "2"},
                        Case{"DIALECT1", "NUM", "2"},          // names match without case
                        Case{"dialect1", "1", "普通话"},         // trimmed, GBK to UTF-8
                        Case{"dialect1", "2", "spaced "},       // quotes gone, leading space gone
                        Case{"default", "方言", "yes"},
                        Case{"default", "num", "1"},
                        Case{"dialect1", "orphan", ""},
                        Case{"dialect1", "missing", ""},
                        Case{"nosuch", "num", ""},
                        Case{"dialects", "num", ""}}) {
    EXPECT_EQ(ini_.GetIniKey(c.section, c.key), c.value) << c.section << "/" << c.key;
  }
}

TEST_F(IniFileTest, NulBytesInAFileAreDropped) {
  // A damaged or hand-edited file: the value never carries a NUL into the program.
  Put(std::string("[s]\r\nk=a\0b\r\nq=\" \0x \"\r\n", 22));
  EXPECT_EQ(ini_.GetIniKey("s", "k"), "ab");
  EXPECT_EQ(ini_.GetIniKey("s", "q"), "x ");
  // Found by fuzzing: blanks between NULs at the front came to the front once the NULs went.
  Put(std::string("[s]\xFF\xFF\nq=\" \0 \0x \"\r\n", 20));
  EXPECT_EQ(ini_.GetIniKey("s", "q"), "x ");
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndWriteCreatesIt) {
  EXPECT_EQ(ini_.GetIniKey("vidiosetting", "vidiovalue"), "");
  ini_.WriteIniKey("vidiosetting", "vidiovalue", "1");
  EXPECT_EQ(Bytes(), "[vidiosetting]\r\nvidiovalue=1\r\n");
  EXPECT_EQ(ini_.GetIniKey("vidiosetting", "vidiovalue"), "1");
}

TEST_F(IniFileTest, LfFilesAndFirstMatch) {
  Put("[a]\nk=first\nk=second\n[A]\nk=third\nj=4\n");
  EXPECT_EQ(ini_.GetIniKey("a", "k"), "first");
  EXPECT_EQ(ini_.GetIniKey("a", "j"), "4");  // a repeated section is searched too
}

TEST_F(IniFileTest, WritesReplaceInPlaceAndAppendToTheSection) {
  Put(kWindowsFile);
  ini_.WriteIniKey("DIALECT1", "NUM", "3");    // in place, the file's own spelling kept
  ini_.WriteIniKey("dialect1", "3", "粤语");     // appended after the section's last line
  ini_.WriteIniKey("new", "k", "v");           // a new section at the end
  EXPECT_EQ(Bytes(),
            "; dialects\r\n"
            "[dialect1]\r\n"
            "num=3\r\n"
            "  1 =  \xC6\xD5\xCD\xA8\xBB\xB0  \r\n"
            "2=\" spaced \"\r\n"
            "orphan\r\n"
            "3=\xD4\xC1\xD3\xEF\r\n"
            "\r\n"
            "[ Default ]\r\n"
            "\xB7\xBD\xD1\xD4=yes\r\n"
            "num=1\r\n"
            "\r\n"
            "[new]\r\n"
            "k=v\r\n");
  EXPECT_EQ(ini_.GetIniKey("dialect1", "3"), "粤语");
}

TEST_F(IniFileTest, ValuesCannotBreakLines) {
  ini_.WriteIniKey("s", "k", std::string("a\r\nb\0c", 6));
  ini_.WriteIniKey("s", "j", "x");
  EXPECT_EQ(Bytes(), "[s]\r\nk=a  b c\r\nj=x\r\n");
}

TEST_F(IniFileTest, LongValuesAreCutAt1023Bytes) {
  ini_.WriteIniKey("s", "k", std::string(1500, 'x'));
  EXPECT_EQ(ini_.GetIniKey("s", "k"), std::string(1023, 'x'));
  // Double-byte characters come back as the same characters; the cut counts bytes and never
  // leaves half a character.
  std::string wide;
  for (int i = 0; i < 600; ++i) wide += "话";
  ini_.WriteIniKey("s", "w", wide);
  std::string expect;
  for (int i = 0; i < 511; ++i) expect += "话";
  EXPECT_EQ(ini_.GetIniKey("s", "w"), expect);
  ini_.WriteIniKey("s", "short", "普通话");
  EXPECT_EQ(ini_.GetIniKey("s", "short"), "普通话");
  ini_.WriteIniKey("s", "empty", "");
  EXPECT_EQ(ini_.GetIniKey("s", "empty"), "");
}

TEST_F(IniFileTest, DeleteKeyAndSection) {
  Put("[a]\r\nk=1\r\nj=2\r\n[b]\r\nk=3\r\n");
  ini_.DelIniKey("a", "k");
  EXPECT_EQ(Bytes(), "[a]\r\nj=2\r\n[b]\r\nk=3\r\n");
  ini_.DelIniSec("A");
  EXPECT_EQ(Bytes(), "[b]\r\nk=3\r\n");
  ini_.DelIniSec("missing");
  EXPECT_EQ(Bytes(), "[b]\r\nk=3\r\n");
  // Deleting from a file that does not exist creates none.
  ini_.INIFileName = (dir_ / "none.ini").string();
  ini_.DelIniKey("b", "k");
  ini_.DelIniSec("b");
  EXPECT_FALSE(fs::exists(ini_.INIFileName));
}

TEST_F(IniFileTest, AFailedWriteLeavesTheFileAndNoLeftovers) {
  Put("[a]\r\nk=1\r\n");
  ini_.INIFileName = (dir_ / "missing-folder" / "x.ini").string();
  ini_.WriteIniKey("a", "k", "2");  // silently lost
  EXPECT_FALSE(fs::exists(ini_.INIFileName));
  ini_.INIFileName = (dir_ / "test.ini").string();
  ini_.WriteIniKey("a", "k", "2");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 1u);  // no temporary file stays behind
  EXPECT_EQ(Bytes(), "[a]\r\nk=2\r\n");
}

// A section written at once ends up byte for byte as the same keys written one by one.
TEST_F(IniFileTest, ASectionWriteEqualsItsKeysWrittenInTurn) {
  const std::vector<classIniFile::KeyValue> pairs = {
      {"NUM", "3"}, {"3", "粤语"}, {"4", " lead"}, {"3", "again"}, {"1", "x"}};
  // Names matching in another case (new and existing ones), GBK names, values that would break
  // the file's lines.
  const std::vector<classIniFile::KeyValue> mixed = {
      {"Num", "a\r\nb"}, {"方言", "no"},  {"EXTRA", std::string("x\0y", 3)},
      {"extra", "z"},    {"2", "普通话"}, {"新键", "\n"}};
  // Files as Windows writes them, and as an editor may leave them: LF alone, no line end at the
  // end, a CR inside a line, a section given twice with blank lines after it, nothing at all.
  const std::vector<std::string> files = {
      kWindowsFile,
      "; dialects\n[dialect1]\nnum=2\n\n[ Default ]\r\nnum=1",
      "[dialect1]\r\nnum=2\r\r\nx=a\rb\r\n[DIALECT1]\r\nNum=9\r\nextra=1\r\n\r\n\r\n",
      "[other]\r\nk=v\r\n   \r\n",
      "",
  };
  for (const std::string& file : files) {
    for (const auto* keys : {&pairs, &mixed}) {
      for (const char* section : {"dialect1", "new section", "DEFAULT"}) {
        SCOPED_TRACE(file + " / " + section);
        Put(file);
        for (const auto& [k, v] : *keys) ini_.WriteIniKey(section, k, v);
        const std::string oneByOne = Bytes();
        Put(file);
        ini_.WriteIniSection(section, *keys);
        EXPECT_EQ(Bytes(), oneByOne);
      }
    }
  }
  ini_.INIFileName = (dir_ / "fresh.ini").string();
  ini_.WriteIniSection("s", pairs);
  EXPECT_EQ(Bytes(), "[s]\r\nNUM=3\r\n3=again\r\n4= lead\r\n1=x\r\n");
}

// A section read gives every key as a single read would.
TEST_F(IniFileTest, ASectionReadAgreesWithSingleReads) {
  Put(std::string(kWindowsFile) + "[dialect1]\r\nnum=late\r\nextra=\"  q \"\r\n");
  for (const char* section : {"dialect1", "DEFAULT", "missing"}) {
    const classIniFile::Section all = ini_.GetIniSection(section);
    for (const char* key : {"num", "NUM", "1", "2", "orphan", "方言", "extra", "none"}) {
      EXPECT_EQ(all.Get(key), ini_.GetIniKey(section, key)) << section << " " << key;
    }
  }
  EXPECT_EQ(ini_.GetIniSection("dialect1").Get("num"), "2");
  ini_.INIFileName = (dir_ / "none.ini").string();
  EXPECT_EQ(ini_.GetIniSection("dialect1").Get("num"), "");
}

TEST_F(IniFileTest, ALeftoverTemporaryIsRemovedByTheFirstWriteAndNeverRead) {
  Put("[a]\r\nk=1\r\n");
  const std::string leftover = ini_.INIFileName + ".pelmark-tmp.Ab12Cd";
  std::ofstream(leftover) << "[a]\r\nk=half";
  const std::string other = ini_.INIFileName + ".backup";  // not ours: stays
  std::ofstream(other) << "x";
  EXPECT_EQ(ini_.GetIniSection("a").Get("k"), "1");
  ini_.WriteIniSection("a", std::vector<classIniFile::KeyValue>{{"k", "2"}});
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_EQ(Bytes(), "[a]\r\nk=2\r\n");
}

}  // namespace
}  // namespace pelmark::base
