// The runtime folder the build assembles: the program beside its settings file and the empty
// folders it reads, and the sound folders in the shared folder beside the runtime folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/ini_file.h"
#include "support/child_process.h"

namespace pelmark {
namespace {

namespace fs = std::filesystem;

const fs::path kRuntime = PELMARK_RUNTIME_DIR;

TEST(RuntimeFolder, HoldsTheProgramAndTheFoldersItReads) {
  for (const char* dir : {"photo", "plugin/tools", "../common/music", "../common/pk",
                          "../common/npmk", "../common/qypmk"}) {
    EXPECT_TRUE(fs::is_directory(kRuntime / dir)) << dir;
  }
  // The copy runs: the program in the runtime folder is the program that was built.
  support::ChildProcess p((kRuntime / "pelmark").string(), {"--help"});
  ASSERT_TRUE(p.started());
  EXPECT_EQ(p.Wait(10000), 0);
  EXPECT_EQ(p.Line(1000).rfind("Usage: pelmark ", 0), 0u);
}

// The default settings file, as the build writes it into a new runtime folder (after that it
// is the user's): every key present, only the photo folder set, and readable by our INI reader.
TEST(RuntimeFolder, DefaultSettingsNameEveryKey) {
  EXPECT_TRUE(fs::is_regular_file(kRuntime / "pelmark.ini"));
  const std::string path = std::string(PELMARK_SOURCE_DIR) + "/runtime/pelmark.ini";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::stringstream text;
  text << in.rdbuf();
  for (const char* line : {"\n[pelmark]\n", "\nWebHost=\n", "\nVideoPort=\n", "\nCameraSource=\n",
                           "\nPhotoFolder=photo\n"}) {
    EXPECT_NE(text.str().find(line), std::string::npos) << line;
  }
  base::classIniFile ini;
  ini.INIFileName = path;
  EXPECT_EQ(ini.GetIniKey("pelmark", "PhotoFolder"), "photo");
}

}  // namespace
}  // namespace pelmark
