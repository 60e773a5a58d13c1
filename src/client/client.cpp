/*
 * Builds the real services and the Client that holds them. DefaultServices fills every Services
 * slot except msgBox, which the caller adds. The constructor moves each slot into its member
 * through Require, so a Client is never built with an empty service, and the destructor releases a
 * set of forms before the remaining members go.
 */
#include "client/client.h"

#include <string>

#include "platform/dlopen_props.h"
#include "platform/module.h"
#include "platform/sound_loader.h"

namespace pelmark::client {

Services DefaultServices(toolkit::EventLoop& loop) {
  Services s;
  s.Winsock1 = std::make_unique<platform::TcpSocket>(loop);
  s.hall = std::make_unique<platform::HallLink>(loop);
  s.screen = std::make_unique<platform::FixedScreen>(1024, 768, 32);
  // The program folder is made first and moved into the set last, because the props plug-in and
  // the settings file are both located from its path.
  auto home = std::make_unique<platform::RealProgramFolder>();
  s.PropPlugin = std::make_unique<platform::DlopenPropsPlugin>(home->Path());
  s.settings = std::make_unique<platform::IniSettings>(home->File(platform::kSettingsFile));
  s.home = std::move(home);
  s.random = std::make_unique<platform::RealRandom>();
  // The sound module (SDL2) is loaded from beside the program on a thread of its own, a moment
  // after the start-up asks for the music, which starts once it is ready.
  s.sound = std::make_unique<platform::ModuleSound>(platform::BesideProgram(platform::kSoundModuleFile), &loop);
  s.web = std::make_unique<platform::NoWebPanels>();
  s.shell = std::make_unique<platform::DesktopShell>();
  s.video = std::make_unique<platform::NoVideo>();
  return s;
}

namespace {

// Hands the service back unchanged, or throws FatalError naming the empty slot, such as "the
// client was built without its shell".
template <class T>
std::unique_ptr<T> Require(std::unique_ptr<T> service, const char* name) {
  if (!service) throw FatalError(std::string("the client was built without its ") + name);
  return service;
}

}  // namespace

// Members are initialised in declaration order, each from its own Require call, so the first empty
// slot met throws before the Client exists.
Client::Client(toolkit::EventLoop& loop, Services s, EndHandler onEnd)
    : loop(loop),
      Winsock1(Require(std::move(s.Winsock1), "socket")),
      hall(Require(std::move(s.hall), "hall link")),
      screen(Require(std::move(s.screen), "screen")),
      home(Require(std::move(s.home), "program folder")),
      settings(Require(std::move(s.settings), "settings")),
      random(Require(std::move(s.random), "random source")),
      sound(Require(std::move(s.sound), "sound device")),
      web(Require(std::move(s.web), "web panels")),
      shell(Require(std::move(s.shell), "shell")),
      video(Require(std::move(s.video), "video")),
      PropPlugin(Require(std::move(s.PropPlugin), "props plug-in")),
      msgBox(Require(std::move(s.msgBox), "message box")),
      onEnd_(std::move(onEnd)) {}

// The forms go before the services their handlers use.
Client::~Client() {
  // The video windows and dialogs are reset before MainForm, the table window that MakeForm sets
  // as their owner, so each owned window goes while its owner still stands.
  frm_Local.reset();
  frm_Remote1.reset();
  frm_Remote2.reset();
  Information.reset();
  frmExit.reset();
  frmOtherExit.reset();
  frmTiShi.reset();
  FrmDialect.reset();
  VosSet.reset();
  MainForm.reset();
}

}  // namespace pelmark::client
