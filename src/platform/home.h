// The program folder and the settings file in it.
//
// The program runs from a runtime folder: the program, and beside it the folders it reads (the
// INI files, the sound folders, the plug-in folder, the photo folder). PELMARK_HOME names it;
// without it, the folder of the executable. Nothing is read from the current directory.
#pragma once

#include <string>
#include <string_view>

namespace pelmark::platform {

class ProgramFolder {
 public:
  virtual ~ProgramFolder() = default;
  // The folder's absolute path, without a trailing separator.
  virtual std::string Path() const = 0;
  // A file or folder in it: Path() + "/" + relative.
  std::string File(std::string_view relative) const;
};

// PELMARK_HOME when set and not empty, else the folder of the running executable.
class RealProgramFolder final : public ProgramFolder {
 public:
  RealProgramFolder();
  std::string Path() const override { return path_; }

 private:
  std::string path_;
};

// What the program leaves to a setting rather than fixing it. An empty value means "not set".
class Settings {
 public:
  virtual ~Settings() = default;
  // The host of the web pages: the advertisement panel, the welcome line and the rules page.
  // Empty: no page is opened.
  virtual std::string WebHost() const = 0;
  // The port the video stand-in talks on; empty: its own default.
  virtual std::string VideoPort() const = 0;
  // Where the own camera's pictures come from; empty: no camera.
  virtual std::string CameraSource() const = 0;
  // The folder of the players' photos, relative to the program folder or absolute.
  virtual std::string PhotoFolder() const = 0;
};

// The settings file "pelmark.ini" in the program folder, section [pelmark], read on every call.
inline constexpr const char* kSettingsFile = "pelmark.ini";
inline constexpr const char* kSettingsSection = "pelmark";

class IniSettings final : public Settings {
 public:
  explicit IniSettings(std::string iniPath) : path_(std::move(iniPath)) {}
  std::string WebHost() const override { return Get("WebHost"); }
  std::string VideoPort() const override { return Get("VideoPort"); }
  std::string CameraSource() const override { return Get("CameraSource"); }
  std::string PhotoFolder() const override { return Get("PhotoFolder"); }

 private:
  std::string Get(std::string_view key) const;
  std::string path_;
};

}  // namespace pelmark::platform
