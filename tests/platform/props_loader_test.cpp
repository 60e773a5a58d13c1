// The props plug-in's loader on a temporary program folder: the stand-in plug-in through the C
// table, and every library or place it must refuse.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dlopen_props.h"
#include "support/temp_folder.h"

namespace pelmark::platform {
namespace {

namespace fs = std::filesystem;

// PluginFolder builds a fresh runtime/plugin/tools tree in its own temporary folder and sets each
// level to 0755. Only the cases that chmod, replace or relink something then differ from a layout
// the loader accepts. The members initialize in declaration order (temp, program, tools, lib), so
// each one can use the one before it, and all of them are set before the constructor body runs.
struct PluginFolder {
  PluginFolder() {
    fs::create_directories(tools);
    ::chmod((temp / "runtime").c_str(), 0755);
    ::chmod((temp / "runtime/plugin").c_str(), 0755);
    ::chmod(tools.c_str(), 0755);
  }
  // Put copies a built library to the exact path the loader opens and gives it mode 0644, so the
  // file's own permissions pass unless a case changes them afterwards.
  void Put(const char* library) {
    fs::copy_file(library, lib, fs::copy_options::overwrite_existing);
    ::chmod(lib.c_str(), 0644);
  }
  // Script writes the text as props.script inside the tools folder, beside the library.
  void Script(const std::string& text) { std::ofstream(tools + "/props.script") << text; }
  support::TempFolder temp;
  std::string program = temp / "runtime";
  std::string tools = program + "/plugin/tools";
  // Every case creates, copies over or replaces this one path.
  std::string lib = DlopenPropsPlugin::LibraryPath(program);
};

// Each case gets its own new PluginFolder, so a chmod or symlink made for one case cannot carry
// over into the next.
TEST(PropsLoader, RefusesWhatItMustNotLoad) {
  struct Case {
    const char* name;
    std::function<void(PluginFolder&)> prepare;
    PropLoad expected;
  };
  const Case cases[] = {
      {"no library", [](PluginFolder&) {}, PropLoad::kMissing},
      {"a folder of that name", [](PluginFolder& f) { fs::create_directory(f.lib); }, PropLoad::kRefused},
      {"no entry point", [](PluginFolder& f) { f.Put(PELMARK_PROPS_NO_ENTRY); }, PropLoad::kRefused},
      {"another version", [](PluginFolder& f) { f.Put(PELMARK_PROPS_OTHER_VERSION); }, PropLoad::kRefused},
      {"group-writable file",
       [](PluginFolder& f) {
         f.Put(PELMARK_PROPS_PLUGIN);
         ::chmod(f.lib.c_str(), 0664);
       },
       PropLoad::kRefused},
      {"world-writable folder",
       [](PluginFolder& f) {
         f.Put(PELMARK_PROPS_PLUGIN);
         ::chmod(f.tools.c_str(), 0757);
       },
       PropLoad::kRefused},
      // A folder on the way that is a link to one elsewhere (someone else's plug-in there).
      {"plugin/ a link to a folder elsewhere",
       [](PluginFolder& f) {
         f.Put(PELMARK_PROPS_PLUGIN);
         // After the rename and link, the library is still reachable at the same path, so a
         // refusal here comes from the link on the way and not from a missing file.
         fs::rename(f.program + "/plugin", f.temp / "elsewhere");
         fs::create_directory_symlink(f.temp / "elsewhere", f.program + "/plugin");
       },
       PropLoad::kRefused},
      {"the program folder a link",
       [](PluginFolder& f) {
         f.Put(PELMARK_PROPS_PLUGIN);
         // As above, but the link is the program folder itself rather than a folder inside it.
         fs::rename(f.program, f.temp / "real");
         fs::create_directory_symlink(f.temp / "real", f.program);
       },
       PropLoad::kRefused},
      {"group-writable plugin/",
       [](PluginFolder& f) {
         f.Put(PELMARK_PROPS_PLUGIN);
         ::chmod((f.program + "/plugin").c_str(), 0775);
       },
       PropLoad::kRefused},
      {"world-writable program folder",
       [](PluginFolder& f) {
         f.Put(PELMARK_PROPS_PLUGIN);
         ::chmod(f.program.c_str(), 0757);
       },
       PropLoad::kRefused},
      {"not a library", [](PluginFolder& f) {
         // The text file gets the same 0644 mode that Put gives, so only its content differs from
         // the case that loads.
         std::ofstream(f.lib) << "not an ELF file";
         ::chmod(f.lib.c_str(), 0644);
       },
       PropLoad::kRefused},
      {"the stand-in", [](PluginFolder& f) { f.Put(PELMARK_PROPS_PLUGIN); }, PropLoad::kLoaded},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PluginFolder f;
    k.prepare(f);
    DlopenPropsPlugin plugin(f.program);
    std::string why;
    EXPECT_EQ(plugin.Create(why), k.expected);
    // The reason string is filled only on refusal: kMissing and kLoaded must both leave it empty.
    EXPECT_EQ(why.empty(), k.expected != PropLoad::kRefused) << why;
    EXPECT_EQ(plugin.HasObject(), k.expected == PropLoad::kLoaded);
  }
}

TEST(PropsLoader, ALibraryInTheCurrentDirectoryIsNotUsed) {
  PluginFolder program;  // empty
  PluginFolder elsewhere;
  elsewhere.Put(PELMARK_PROPS_PLUGIN);
  const fs::path before = fs::current_path();
  // The library sits at the expected relative layout under the current directory, while the real
  // program folder is empty. kMissing shows the lookup starts from the program folder, not the
  // working directory.
  fs::current_path(elsewhere.program);
  DlopenPropsPlugin plugin(program.program);
  std::string why;
  const PropLoad got = plugin.Create(why);
  // The directory is restored before the check, so a failing expectation does not leave later
  // tests running elsewhere.
  fs::current_path(before);
  EXPECT_EQ(got, PropLoad::kMissing);
}

TEST(PropsLoader, TheStandInFollowsItsScriptAndLogsNoPassword) {
  PluginFolder f;
  f.Put(PELMARK_PROPS_PLUGIN);
  f.Script(
      "score after 1\n"
      "chest 0 宝箱王 奖品一|奖品二   # the local player's chest\n"
      "gold 0 1000\n"
      "result 1 bob lost\n"
      "item start sys hello\n"
      "item settled frame 45 1032\n");
  const std::string log = f.temp / "calls.log";
  ::setenv("PELMARK_PROPS_LOG", log.c_str(), 1);
  DlopenPropsPlugin plugin(f.program);
  std::string why;
  ASSERT_EQ(plugin.Create(why), PropLoad::kLoaded) << why;
  ASSERT_TRUE(plugin.Initdll({"alice", "s3cret", 0, 1, 7}));
  PropChestLayout layout;
  ASSERT_TRUE(plugin.GetBaoInfo(layout));
  EXPECT_EQ(layout.chestSlots.size(), 10u);
  EXPECT_EQ(layout.chestPicture.substr(0, 6), "GIF89a");
  // Both pictures come drawn at the size the full table places them at, not stretched up from
  // a dot: the GIF's screen size (bytes 6-9, low byte first) is the layout's.
  auto gifSize = [](const std::string& gif) {
    // Going through unsigned char keeps bytes of 128 or more from sign-extending. For example, a
    // width of 64 is stored as bytes 64, 0, giving 64 | 0 << 8 = 64.
    auto byte = [&gif](std::size_t i) { return static_cast<std::int32_t>(static_cast<unsigned char>(gif.at(i))); };
    return std::array<std::int32_t, 2>{byte(6) | byte(7) << 8, byte(8) | byte(9) << 8};
  };
  EXPECT_EQ(gifSize(layout.chestPicture), layout.chestSize);
  EXPECT_EQ(gifSize(layout.awardPicture), layout.awardSize);
  EXPECT_EQ(layout.chestSize, (std::array<std::int32_t, 2>{64, 56}));
  ASSERT_EQ(plugin.CheckSendBuff(), 1);
  PropItem item;
  plugin.GetSendBuff(item);
  EXPECT_EQ(item.kind, 0);
  EXPECT_EQ(item.text, "hello");
  plugin.InitShowEnd();
  PropScoreInfo score;
  EXPECT_EQ(plugin.GetScoreInfo(score), 0);
  EXPECT_EQ(plugin.GetScoreInfo(score), 1);
  EXPECT_EQ(score.bao[0][0], "宝箱王");
  EXPECT_EQ(score.bao[1][0], "奖品一|奖品二");
  EXPECT_EQ(score.gold[0], 1000);
  EXPECT_EQ(score.resultText[1], "bob lost");
  plugin.InitShowNext(false);
  plugin.GetSendBuff(item);
  EXPECT_EQ(item.kind, 2);
  ASSERT_EQ(item.frame.size(), 272u);
  // Bytes 8 and 9 are read high byte first and divided by 8. So 129 means a value of 1032, the
  // last number in the script's "item settled frame 45 1032" line.
  EXPECT_EQ((item.frame[8] * 256 + item.frame[9]) / 8, 129);
  plugin.InitExit(0);
  plugin.Release();
  ::unsetenv("PELMARK_PROPS_LOG");
  std::ifstream in(log);
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_NE(all.str().find("Initdll alice password of 6 bytes arg 7"), std::string::npos) << all.str();
  EXPECT_NE(all.str().find("GetScoreInfo -> 1"), std::string::npos);
  EXPECT_EQ(all.str().find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace pelmark::platform
