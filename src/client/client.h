// The program object. Client owns the one event loop's handle, the services, the forms and the
// shared state of every subsystem. A subsystem's procedures are free functions that take the
// Client first (hand::DealCards(c, msg)); a test builds a Client on the virtual clock with the
// fakes of tests/support and calls the same functions.
//
// This header includes only the subsystems' state headers, never their procedures, so that every
// subsystem can include it without a circle.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/fatal_error.h"
#include "client/hooks.h"
#include "platform/hall_link.h"
#include "platform/home.h"
#include "platform/props.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/shell.h"
#include "platform/socket.h"
#include "platform/sound_device.h"
#include "platform/video.h"
#include "platform/web.h"
#include "toolkit/event_loop.h"
#include "toolkit/form.h"
#include "toolkit/message_box.h"

// ---- Subsystem state headers: one include per subsystem, beside its member below. ----
#include "chat/state.h"
#include "common/player_info.h"
#include "common/seat.h"
#include "connection/state.h"
#include "hand/state.h"
#include "pictures/state.h"
#include "props/state.h"
#include "rules/state.h"
#include "session/state.h"
#include "sound/state.h"
#include "table/state.h"
#include "video/state.h"

namespace pelmark::chat {
class TalkForm;
class PhraseForm;
class SpeakBoxForm;
}  // namespace pelmark::chat

namespace pelmark::hand {
class ChuPaiForm;
class SelectForm;
}  // namespace pelmark::hand

namespace pelmark::table {
class MainForm;
class OtherExitForm;
class ExitForm;
class InformationForm;
class ReconnectForm;
}  // namespace pelmark::table
namespace pelmark::hand {
class ScoreForm;
class HeroForm;
}  // namespace pelmark::hand
namespace pelmark::video {
class VideoWindow;
}  // namespace pelmark::video
namespace pelmark::sound {
class VosSet;
class FrmDialect;
class frmTiShi;
}  // namespace pelmark::sound

namespace pelmark::client {

// The program's exit codes (End(code)).
enum ExitCode : int {
  kExitNormal = 0,      // a normal end: the table window unloaded, the player or a watch gone
  kExitFailure = 1,     // a failure ended the client after the hall was restored: a start-up
                        // step, a received message it cannot take, a refused login
  kExitNotFromHall = 2, // started without the hall's command line, or a second copy
  kExitHallGone = 3,    // the hall went away; the client does not outlive it
};

// Every service the Client needs, handed over whole at construction: the program gives the real
// ones (DefaultServices, then the window system's own screen and message box), a test the fakes of
// tests/support. None may be missing.
struct Services {
  std::unique_ptr<platform::Socket> Winsock1;  // the game server's socket
  std::unique_ptr<platform::Hall> hall;        // the game hall that started us
  std::unique_ptr<platform::Screen> screen;
  std::unique_ptr<platform::ProgramFolder> home;
  std::unique_ptr<platform::Settings> settings;
  std::unique_ptr<platform::Random> random;
  std::unique_ptr<platform::SoundDevice> sound;
  std::unique_ptr<platform::WebPanels> web;
  std::unique_ptr<platform::Shell> shell;
  std::unique_ptr<platform::Video> video;
  std::unique_ptr<platform::PropsPlugin> PropPlugin;  // the props plug-in
  std::unique_ptr<toolkit::MessageBoxService> msgBox;
};

// The real services that need no window system: the TCP socket and the hall link on `loop`, the
// program folder and its settings file, the random source, the sound device (opened later, by
// the start-up), the desktop shell and the props plug-in from the program folder's
// plugin/tools/. The web panels and the video are inert here (no web engine, no camera or relay
// link) and the screen a fixed 1024 x 768 x 32: the program (app/main.cpp) puts in the window
// system's screen, the web engine's panels and the camera with the relay link, and the message
// box, which is left to the caller.
Services DefaultServices(toolkit::EventLoop& loop);

class Client {
 public:
  // Called once, by the first End(code). The program quits its loop and returns the code from
  // main; a test leaves it empty and reads EndCode().
  using EndHandler = std::function<void(int code)>;

  // Throws FatalError when a service is missing.
  Client(toolkit::EventLoop& loop, Services services, EndHandler onEnd = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // ---- The loop and the services ----

  // The one event loop: a QtLoop in the program, a virtual-clock PollLoop in tests.
  toolkit::EventLoop& loop;

  std::unique_ptr<platform::Socket> Winsock1;
  std::unique_ptr<platform::Hall> hall;
  std::unique_ptr<platform::Screen> screen;
  std::unique_ptr<platform::ProgramFolder> home;
  std::unique_ptr<platform::Settings> settings;
  std::unique_ptr<platform::Random> random;
  std::unique_ptr<platform::SoundDevice> sound;
  std::unique_ptr<platform::WebPanels> web;
  std::unique_ptr<platform::Shell> shell;
  std::unique_ptr<platform::Video> video;
  std::unique_ptr<platform::PropsPlugin> PropPlugin;
  std::unique_ptr<toolkit::MessageBoxService> msgBox;

  // Makes the window that shows a form and returns its handle; empty in tests, which run the
  // forms without a display.
  using ViewFactory = std::function<std::shared_ptr<void>(toolkit::Form&)>;
  ViewFactory makeView;

  // The calls a lower subsystem makes into a higher one, all wired by the session's start-up.
  Hooks hooks;

  // ---- Ending the program ----

  // Ends the program with `code`. Only the first call counts; the caller must return at once,
  // and every wait that processes events stops waiting once Ended() is true.
  void End(int code) {
    if (endCode_) return;
    endCode_ = code;
    if (onEnd_) onEnd_(code);
  }
  bool Ended() const { return endCode_.has_value(); }
  std::optional<int> EndCode() const { return endCode_; }

  // ---- Forms ----
  // Every form is made with MakeForm, so that it gets its window, and lives as long as the
  // Client; unloading and loading again reuse the same object. Held by shared_ptr so that this
  // header needs only the forms' declarations.

  // Builds a form from `args` together with its window; the window goes before the form does.
  // Every window but the table window belongs to the table window (Form::Owner), and so do the
  // message boxes: a window manager keeps them above the table, which it raises over the rest
  // when the table fills the screen.
  template <class F, class... Args>
  std::shared_ptr<F> MakeForm(Args&&... args) {
    auto form = std::make_unique<F>(std::forward<Args>(args)...);
    if constexpr (std::is_same_v<F, table::MainForm>) {
      msgBox->SetOwner(form.get());
    } else {
      form->SetOwner(tableWindow_.lock().get());
    }
    std::shared_ptr<void> view = makeView ? makeView(*form) : nullptr;
    std::shared_ptr<F> made(form.release(), [view = std::move(view)](F* f) mutable {
      view.reset();
      delete f;
    });
    if constexpr (std::is_same_v<F, table::MainForm>) tableWindow_ = made;
    return made;
  }

  std::shared_ptr<table::MainForm> MainForm;  // the table window
  std::shared_ptr<table::OtherExitForm> frmOtherExit;  // the leave-table notice
  std::shared_ptr<table::ExitForm> frmExit;             // the exit confirmation
  std::shared_ptr<table::InformationForm> Information;  // the player pop-up
  std::shared_ptr<sound::VosSet> VosSet;          // the settings dialog
  std::shared_ptr<sound::FrmDialect> FrmDialect;  // the dialect chooser
  std::shared_ptr<sound::frmTiShi> frmTiShi;      // the chooser's hint
  std::shared_ptr<table::ReconnectForm> frmReconnect;  // the hidden reconnection window
  std::shared_ptr<hand::ScoreForm> Score;  // the score board (hand::Score(c) makes it)
  std::shared_ptr<hand::HeroForm> Hero;    // the hero board (hand::Hero(c) makes it)
  std::shared_ptr<hand::ChuPaiForm> ChuPai;       // the illegal-play notice
  std::shared_ptr<hand::SelectForm> frmSelect;    // the reading chooser
  std::shared_ptr<chat::TalkForm> Talk;     // the chat history (chat::Talk(c) makes it)
  std::shared_ptr<chat::PhraseForm> huifu;  // the quick phrases (chat::huifu(c) makes it)
  // The speech bubbles by table position, each made at that position's first quick phrase.
  std::array<std::shared_ptr<chat::SpeakBoxForm>, 3> speakBoxes;
  // The video windows of the own camera and of the left and right players (video::Wire).
  std::shared_ptr<video::VideoWindow> frm_Local, frm_Remote1, frm_Remote2;

  // ---- Subsystem state: one member per subsystem, with the system's own names ----
  // Add one include above and one member line here (c.hand.Multiple, c.conn.RecvRing,
  // c.custom[0]); keep the state struct in the subsystem's own folder.
  connection::ConnState conn;  // rings, login buffer, echo token, soft timers (c.conn.RecvRing)
  pictures::PictureState pictures;  // picture-number tables (c.pictures.CardPics(i))
  SeatRecs custom;  // the seat records by position, c.custom[0] the local player
  PlayerInfoRecs PlayerInfo;  // the players' descriptions by position (c.PlayerInfo[0].Nick)
  hand::HandState hand;  // the hand's values: wild card, wild count, wild cards (c.hand.WildCard)
  rules::RulesState rules;  // play to beat, readings and hints (c.rules.LastType)
  sound::SoundState audio;  // switches, sound folders, voice sets, settings dialog (c.audio.SysSoundOn)
  chat::ChatState chat;  // private addressee, chat gate, blink (c.chat.ChatTarget)
  video::VideoChatState vchat;  // video switches, login flags, pacing, frames (c.vchat.VideoOn)
  table::TableState table;  // scale, hand baselines, hover, title bar, display flags (c.table)
  props::PropsState props;  // the plug-in's state, held frames and settlement, chests (c.props)
  session::SessionState session;  // login, table membership, main-loop counters (c.session)

 private:
  EndHandler onEnd_;
  std::optional<int> endCode_;
  std::weak_ptr<toolkit::Form> tableWindow_;  // the last table window made
};

}  // namespace pelmark::client

namespace pelmark {
// Subsystem code says Client&, as the design does.
using client::Client;
}  // namespace pelmark
