// The choice of the display the table opens on, made before Qt starts, and Qt's start on it
// watched: Qt, given a display that takes the connection and never answers, would wait for ever,
// and, given a display or platform it cannot start on, would abort with a page of advice.
#include "app/display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would change what the headers above declare.
#include <X11/Xlib.h>

namespace pelmark::app {
namespace {

using Clock = std::chrono::steady_clock;

// How long a display's server has to answer before the display counts as one that does not: an
// X server sends its setup reply and answers a request, a Wayland compositor answers a round
// trip. A server that is up answers within milliseconds; one that takes the connection and says
// nothing (hung, stopped) would hold the program before its first window for ever, saying
// nothing, and past the hall's own end.
constexpr std::chrono::milliseconds kAnswerBound = std::chrono::seconds(5);

// How long Qt's start on the display chosen may take. A display server can answer the check and
// then stop answering (hung as Qt connects), and a platform that is no display server is not
// asked at all (minimalegl, or eglfs on X, open the X display themselves): Qt would wait on either
// for ever. Qt starts in well under a second; the bound leaves a busy machine room many times
// over.
constexpr std::chrono::milliseconds kStartBound = std::chrono::seconds(10);

// Whether `fd` has something to read (or has reached its end) before `deadline`.
bool Readable(int fd, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min<decltype(left)>(left, INT_MAX)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// Reads exactly `size` bytes of the stream socket `fd` before `deadline`, and not a byte more:
// what follows may be for another reader.
bool ReadExactly(int fd, void* buffer, std::size_t size, Clock::time_point deadline) {
  auto* at = static_cast<char*>(buffer);
  while (size > 0) {
    if (!Readable(fd, deadline)) return false;
    const ssize_t n = ::recv(fd, at, size, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return false;
    }
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// What an X display's server said to the check.
enum class XAnswer {
  kAnswers,      // its setup reply, with the screen DISPLAY names, and the reply to a request
  kNoSuchScreen,  // its setup reply, without the screen DISPLAY names
  kNone,          // nothing within the bound, a refusal, or no server at all
};

// What the X display `name` (DISPLAY's value) answers: its setup reply, and the reply to one
// request, within kAnswerBound. A malformed name, a display nobody serves and one that refuses
// us fail at once, and so does one without the screen the name asks for; one that takes the
// connection and never answers (hung, stopped), or answers its setup and then nothing, fails at
// the bound. Qt, given any of these, would abort or wait for ever.
//
// libxcb waits for each answer without a bound, and only libxcb knows every form DISPLAY takes
// (a host, a protocol, the abstract socket tried before the file) and the authorisation the
// server wants; so libxcb asks on a thread of its own, and where it has not said by the bound the
// display counts as not answering and the thread is left where it waits. It goes with the
// program: the program ends there, or goes on on another display, where the thread ends once
// the server answers or goes.
XAnswer AskXDisplay(const std::string& name) {
  struct Asked {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<XAnswer> answer;
  };
  const auto asked = std::make_shared<Asked>();
  const Clock::time_point deadline = Clock::now() + kAnswerBound;
  std::thread([asked, name] {
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(name.c_str(), &screen);
    XAnswer answer = XAnswer::kNone;
    const int error = xcb_connection_has_error(connection);
    if (error == XCB_CONN_CLOSED_INVALID_SCREEN) {
      answer = XAnswer::kNoSuchScreen;
    } else if (error == 0) {
      xcb_get_input_focus_reply_t* reply =
          xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
      if (reply != nullptr) answer = XAnswer::kAnswers;
      std::free(reply);
    }
    xcb_disconnect(connection);
    {
      const std::lock_guard lock(asked->mutex);
      asked->answer = answer;
    }
    asked->done.notify_one();
  }).detach();
  std::unique_lock lock(asked->mutex);
  if (!asked->done.wait_until(lock, deadline, [&asked] { return asked->answer.has_value(); })) return XAnswer::kNone;
  return *asked->answer;
}

// Wayland's wire: a message is a header of two 32-bit words in the machine's order, the object
// it is for and its size in bytes (the header's 8 with it) above its opcode, then its arguments.
constexpr std::uint32_t kWlDisplay = 1;  // the connection's own object
constexpr std::uint32_t kWlDisplaySync = 0;
constexpr std::uint32_t kWlDisplayError = 0;  // an event, as delete_id is
constexpr std::uint32_t kWlDisplayDeleteId = 1;
constexpr std::uint32_t kFirstClientId = 2;  // the first id a client gives an object of its own
constexpr std::size_t kWlHeader = 8;
constexpr std::size_t kWlMaxMessage = 4096;

// Whether the compositor at the other end of `fd`, a connected stream socket, answers a round
// trip before `deadline`: a sync, answered by the callback's done and then by the display's
// delete_id of the callback, which a compositor sends together once it has dealt with the
// requests before the sync. Exactly those messages are read off the socket, and the callback's
// id is free again once they have come: a connection handed over to the program is left as it
// came, for Qt to use.
bool WaylandAnswers(int fd, Clock::time_point deadline) {
  const std::uint32_t sync[3] = {kWlDisplay, static_cast<std::uint32_t>(sizeof sync) << 16 | kWlDisplaySync,
                                 kFirstClientId};
  if (::send(fd, sync, sizeof sync, MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(sizeof sync)) return false;
  for (;;) {
    std::uint32_t header[2];
    if (!ReadExactly(fd, header, kWlHeader, deadline)) return false;
    const std::size_t size = header[1] >> 16;
    const std::uint32_t opcode = header[1] & 0xffff;
    if (size < kWlHeader || size > kWlMaxMessage || size % 4 != 0) return false;
    std::uint32_t arguments[(kWlMaxMessage - kWlHeader) / 4];
    if (!ReadExactly(fd, arguments, size - kWlHeader, deadline)) return false;
    if (header[0] != kWlDisplay) continue;  // the callback's done
    if (opcode == kWlDisplayError) return false;
    if (opcode == kWlDisplayDeleteId && size == kWlHeader + 4 && arguments[0] == kFirstClientId) return true;
  }
}

// A connection to the Unix socket at `path`: `fd`, or -1 where none was made; `listening`
// where a server listens there, also one whose queue of connections is full, which takes nobody
// (a server that has stopped taking them), where a blocking connect would wait for ever.
struct UnixConnection {
  int fd = -1;
  bool listening = false;
};

UnixConnection ConnectUnix(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return {};
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return {};
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return {fd, true};
  const bool full = errno == EAGAIN;
  ::close(fd);
  return {-1, full};
}

// Whether `fd` is a connected Unix stream socket, as every Wayland connection is. Anything else
// (a standard stream, a file, a listening socket) is no connection, and nothing is written to it.
bool ConnectedUnixStream(int fd) {
  int domain = 0;
  int type = 0;
  socklen_t size = sizeof domain;
  if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0 || domain != AF_UNIX) return false;
  size = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) return false;
  sockaddr_un peer{};
  socklen_t peerSize = sizeof peer;
  return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0;
}

// The Wayland display Qt would open, and whether it answers. Qt leaves the choice to
// libwayland-client, whose rule this follows: a connection handed over in WAYLAND_SOCKET (a
// descriptor this process holds) comes first, whatever else is set; else WAYLAND_DISPLAY's
// socket, a path where it starts with "/" and otherwise a name in XDG_RUNTIME_DIR; else, with
// WAYLAND_DISPLAY unset, "wayland-0" there. `display` says the display where one was named, or
// found; a default nobody takes a connection at is no display at all, and so is an empty
// WAYLAND_DISPLAY, on which libwayland finds nothing.
//
// A connection handed over is the one Qt goes on to use, and it is asked the same round trip: a
// check that it is a connected socket alone would hand Qt a compositor that never answers, and
// Qt would wait on it for ever. The round trip takes no more off it than its own answer.
struct WaylandProbe {
  bool opens = false;
  std::string display;
};

WaylandProbe ProbeWayland() {
  const Clock::time_point deadline = Clock::now() + kAnswerBound;
  if (const char* handed = std::getenv("WAYLAND_SOCKET")) {
    char* end = nullptr;
    errno = 0;
    const long fd = std::strtol(handed, &end, 10);
    const bool answers = end != handed && *end == '\0' && errno == 0 && fd >= 0 && fd <= INT_MAX &&
                         ConnectedUnixStream(static_cast<int>(fd)) && WaylandAnswers(static_cast<int>(fd), deadline);
    return {answers, std::string("the Wayland connection \"") + handed + "\" (WAYLAND_SOCKET)"};
  }
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name != nullptr && *name == '\0') return {};
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const bool hasRuntime = runtime != nullptr && *runtime != '\0';
  std::string path;
  if (name == nullptr) {
    path = hasRuntime ? std::string(runtime) + "/wayland-0" : std::string();
  } else {
    path = name;
    if (path.front() != '/') path = hasRuntime ? std::string(runtime) + "/" + path : std::string();
  }
  const UnixConnection connection = ConnectUnix(path);
  if (!connection.listening && name == nullptr) return {};
  const bool answers = connection.fd >= 0 && WaylandAnswers(connection.fd, deadline);
  if (connection.fd >= 0) ::close(connection.fd);
  if (name == nullptr) return {answers, "the Wayland display \"wayland-0\" (XDG_RUNTIME_DIR)"};
  return {answers, std::string("the Wayland display \"") + name + "\" (WAYLAND_DISPLAY)"};
}

// The platforms this Qt has: the keys of the platform plugins where QApplication will look for
// them, lower-cased (Qt takes a platform's name in any case). It looks in the folder
// QT_QPA_PLATFORM_PLUGIN_PATH names, then in "platforms" in each folder of its library path:
// QT_PLUGIN_PATH's folders, its own plugin folder and the program's folder (with
// QT_QPA_PLATFORM_PLUGIN_PATH set, in those folders themselves too). A platform built into Qt,
// a static plugin, counts as well. Only the plugins' descriptions are read, none is loaded.
std::vector<std::string> QtPlatforms() {
  static const QString kPlatformInterface = "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3";
  QStringList libraryPaths = qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
  libraryPaths << QLibraryInfo::path(QLibraryInfo::PluginsPath)
               << QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
  QStringList folders;
  const QString direct = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
  if (!direct.isEmpty()) {
    libraryPaths.prepend(direct);
    folders << libraryPaths;
  }
  for (const QString& path : libraryPaths) folders << path + "/platforms";

  std::vector<std::string> keys;
  const auto take = [&keys](const QJsonObject& description) {
    if (description.value("IID").toString() != kPlatformInterface) return;
    for (const QJsonValue key : description.value("MetaData").toObject().value("Keys").toArray()) {
      keys.push_back(key.toString().toLower().toStdString());
    }
  };
  for (const QStaticPlugin& plugin : QPluginLoader::staticPlugins()) take(plugin.metaData());
  for (const QString& folder : folders) {
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) {
      if (QLibrary::isLibrary(file.fileName())) take(QPluginLoader(file.absoluteFilePath()).metaData());
    }
  }
  return keys;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return lower;
}

// The line that says why the table cannot open where `choice` says: nowhere named, or each
// display and platform named. `askQt` has the platforms this Qt has looked up, to say of those it
// has not; without it the line is made of what is known, as it must be where Qt is ending.
std::string CannotOpen(const DisplayChoice& choice, bool askQt) {
  if (choice.named.empty()) {
    return "no display to open the table on: set DISPLAY or WAYLAND_DISPLAY (or QT_QPA_PLATFORM=offscreen to run "
           "without a screen)";
  }
  std::optional<std::vector<std::string>> platforms;
  std::string line = "cannot open";
  for (std::size_t k = 0; k < choice.named.size(); ++k) {
    const DisplayChoice::Named& named = choice.named[k];
    line += (k == 0 ? " " : " nor ") + named.what;
    if (named.platform.empty()) continue;
    if (askQt && !platforms) platforms = QtPlatforms();
    const bool lacking =
        platforms && std::find(platforms->begin(), platforms->end(), named.platform) == platforms->end();
    line += lacking ? " (QT_QPA_PLATFORM: this Qt has no such platform)" : " (QT_QPA_PLATFORM)";
  }
  return line;
}

}  // namespace

// The table places every window itself: the table at the top left of the work area, the boards
// and dialogs over it, a bubble at its seat or off the screen to wait. On Wayland a client cannot
// place its windows, the compositor does; so where an X display is there (a Wayland desktop runs
// XWayland beside it) the table runs on it, even in a Wayland session, where Qt would otherwise
// choose Wayland. The choice goes to Qt alone, not into the environment, which the programs the
// table starts (xdg-open, the browser it starts) inherit. A platform the user named
// (QT_QPA_PLATFORM, which may list several, "wayland;xcb", each with options after a colon, in
// any case) is the user's choice and stands; those that are not a display server (offscreen,
// vnc, a framebuffer) are taken at their word, and left to Qt to start. QT_QPA_PLATFORM itself
// stays as the user set it, for the programs the table starts.
//
// Qt, given a display server that never answers, would wait on it for ever, and Qt tries the
// platforms it is given in turn; so every display before the first that answers is asked, each
// once, and one that does not answer is left out of what Qt is given. From the first that answers
// on, the user's list goes to Qt as it stands, for Qt to fall back on.
DisplayChoice ChooseDisplay() {
  const char* list = std::getenv("QT_QPA_PLATFORM");
  const bool userNamed = list != nullptr && *list != '\0';
  std::string_view rest = userNamed ? list : "xcb;wayland";
  DisplayChoice choice;
  // A display two of the platforms would open ("wayland-egl;wayland", "xcb;xcb") is one display.
  const auto name = [&choice](std::string what, std::string platform = {}) {
    const auto same = [&what](const DisplayChoice::Named& named) { return named.what == what; };
    if (std::none_of(choice.named.begin(), choice.named.end(), same)) {
      choice.named.push_back({std::move(what), std::move(platform)});
    }
  };
  const char* x = std::getenv("DISPLAY");
  const std::string xDisplay = x != nullptr ? x : "";  // without it, xcb finds no display: it has no default
  std::optional<XAnswer> xAnswer;
  const auto xNamed = [&xDisplay, &xAnswer] {
    return "the X display \"" + xDisplay +
           (xAnswer == XAnswer::kNoSuchScreen ? "\" (DISPLAY: its server has no such screen)" : "\" (DISPLAY)");
  };
  std::optional<WaylandProbe> wayland;
  std::string given;  // what Qt is given, in the user's order
  const auto give = [&given](std::string_view entry) { given += (given.empty() ? "" : ";") + std::string(entry); };
  bool answered = false;  // a display has answered: from there on, every platform goes to Qt
  for (bool more = !rest.empty(); more;) {
    const auto end = rest.find(';');
    const std::string_view entry = rest.substr(0, end);
    more = end != std::string_view::npos;
    if (more) rest.remove_prefix(end + 1);
    const std::string_view platform = entry.substr(0, entry.find(':'));
    const std::string lower = Lower(platform);
    if (lower.empty()) continue;
    const bool isX = lower == "xcb";
    const bool isWayland = lower.substr(0, 7) == "wayland";
    if (answered) {
      // Qt's to fall back on, as the user listed it; named as far as it is known without asking.
      give(entry);
      if (isX) {
        if (!xDisplay.empty()) name(xNamed());
      } else if (isWayland && wayland) {
        if (!wayland->display.empty()) name(wayland->display);
      } else {
        name("the platform \"" + std::string(platform) + "\"", lower);
      }
    } else if (isX) {
      if (xDisplay.empty()) continue;
      if (!xAnswer) xAnswer = AskXDisplay(xDisplay);
      name(xNamed());
      answered = xAnswer == XAnswer::kAnswers;
    } else if (isWayland) {
      if (!wayland) wayland = ProbeWayland();
      if (!wayland->display.empty()) name(wayland->display);
      answered = wayland->opens;
    } else {
      give(entry);
      name("the platform \"" + std::string(platform) + "\"", lower);
      continue;
    }
    if (!answered) continue;
    // Without a list of the user's, Qt is given the one platform that answered.
    if (!userNamed) {
      choice.platform = lower;
      return choice;
    }
    give(entry);
  }
  choice.platform = given;
  return choice;
}

namespace {

// The signals of a crash, which a platform's start may end in (a plugin, a driver, or Qt's own
// objects run down after a library's exit).
constexpr int kCrashes[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// The watch of Qt's start, where Qt's message handler and the handlers at exit and at a crash
// find it.
struct Watch {
  Ending ending;
  int held = -1;
  int stderrFd = -1;
  DisplayChoice choice;
  // Said where a library ends the program during Qt's start, or it crashes: made beforehand,
  // since by then Qt's own objects may be gone, and a crash's handler may only write.
  std::string exitLine;
  QtMessageHandler previous = nullptr;
  pid_t thread = 0;  // the thread Qt starts on
  struct sigaction crashes[std::size(kCrashes)] = {};
  std::atomic<bool> watching{false};
  // The watchdog, a thread of its own, ends the program where Qt has not started by kStartBound:
  // it waits on `started` under `mutex`.
  std::mutex mutex;
  std::condition_variable started;
  // Once Qt has started on an X display: its connection, until Qt closes it, and the line said
  // where that breaks.
  std::atomic<xcb_connection_t*> x{nullptr};
  std::string lostLine;
};
// Never destroyed: the handlers below may run at any point of the program's end, on any thread.
Watch& gWatch = *new Watch;

// The error output as it was before it was held.
int ErrorOutput() { return gWatch.stderrFd >= 0 ? gWatch.stderrFd : STDERR_FILENO; }

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string LineFor(const DisplayChoice& choice, bool askQt) {
  if (gWatch.ending.instead != nullptr) return gWatch.ending.instead;
  return "pelmark: " + CannotOpen(choice, askQt) + "\n";
}

// Ends the program with `line` and the ending's code, at once: what is held is dropped, and
// nothing of Qt's half-made start is run down.
[[noreturn]] void Say(std::string_view line) {
  WriteAll(ErrorOutput(), line);
  ::_exit(gWatch.ending.code);
}

// The X connection has broken: during Qt's start, the start has failed; after it, the table has
// lost its display. Xlib's own handler would end the program with exit(), whose destructors of
// static objects would run under the threads still running.
[[noreturn]] void XConnectionBroken() { Say(gWatch.watching ? gWatch.exitLine : gWatch.lostLine); }
int OnXIOError(Display* /*display*/) { XConnectionBroken(); }
void OnXIOErrorExit(Display* /*display*/, void* /*data*/) { XConnectionBroken(); }

bool QtXConnectionBroken() {
  xcb_connection_t* x = gWatch.x;
  return x != nullptr && xcb_connection_has_error(x) != 0;
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg && gWatch.watching) Say(LineFor(gWatch.choice, true));
  // Qt says so as it finds its X connection broken, and then ends the program with exit().
  if (QtXConnectionBroken()) XConnectionBroken();
  gWatch.previous(type, context, text);
}

void OnExit() {
  if (gWatch.watching) Say(gWatch.exitLine);
  if (QtXConnectionBroken()) XConnectionBroken();
}

// A crash of Qt's start, on the thread it starts on, ends the program as its failure does;
// anything else crashes as it would have. Only what may be done in a signal's handler is done.
void OnCrash(int number) {
  if (gWatch.watching && ::gettid() == gWatch.thread) {
    WriteAll(ErrorOutput(), gWatch.exitLine);
    ::_exit(gWatch.ending.code);
  }
  for (std::size_t k = 0; k < std::size(kCrashes); ++k) {
    if (kCrashes[k] == number) ::sigaction(number, &gWatch.crashes[k], nullptr);
  }
  ::raise(number);
}

// The error output back in its place, with what was written to it meanwhile.
void GiveBack() {
  if (gWatch.held < 0) return;
  ::dup2(gWatch.stderrFd, STDERR_FILENO);
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(gWatch.held, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    WriteAll(STDERR_FILENO, std::string_view(buffer, static_cast<std::size_t>(n)));
    at += n;
  }
  ::close(gWatch.held);
  ::close(gWatch.stderrFd);
  gWatch.held = -1;
  gWatch.stderrFd = -1;
}

}  // namespace

PlatformStart::PlatformStart(Ending ending) {
  gWatch.ending = ending;
  // The error output is set aside and a file in memory takes its place: a pipe could fill, and
  // hold up whoever writes.
  const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved < 0) return;  // no error output to hold
  const int held = ::memfd_create("pelmark-start", MFD_CLOEXEC);
  if (held >= 0 && ::dup2(held, STDERR_FILENO) == STDERR_FILENO) {
    gWatch.stderrFd = saved;
    gWatch.held = held;
    return;
  }
  if (held >= 0) ::close(held);
  ::close(saved);
}

PlatformStart::~PlatformStart() { Started(); }

void PlatformStart::End(const DisplayChoice& choice) { Say(LineFor(choice, true)); }

void PlatformStart::Watch(const DisplayChoice& choice) {
  gWatch.choice = choice;
  gWatch.exitLine = LineFor(choice, false);
  gWatch.thread = ::gettid();
  gWatch.previous = qInstallMessageHandler(OnQtMessage);
  static const int atExit = std::atexit(OnExit);
  static_cast<void>(atExit);
  struct sigaction crash = {};
  crash.sa_handler = OnCrash;
  sigemptyset(&crash.sa_mask);
  for (std::size_t k = 0; k < std::size(kCrashes); ++k) ::sigaction(kCrashes[k], &crash, &gWatch.crashes[k]);
  // Xlib's, where Qt's start opens the display through it (as the xcb platform does): until Qt sets
  // its own.
  XSetIOErrorHandler(OnXIOError);
  gWatch.watching = true;
  // Not joined: Qt's start, once done, does not wait for it to be woken (on a busy machine, a
  // while); it ends when it is, and uses nothing but the watch, which is never destroyed.
  std::thread([] {
    std::unique_lock lock(gWatch.mutex);
    if (!gWatch.started.wait_for(lock, kStartBound, [] { return !gWatch.watching; })) Say(gWatch.exitLine);
  }).detach();
}

namespace {

// Qt's X display where Qt's platform opened one through Xlib itself, as xcb does: nullptr on any
// other platform, also one that answers for an X display it may open later, or never (offscreen,
// which opens one only for OpenGL, answers with none at start).
const QNativeInterface::QX11Application* QtXDisplay() {
  if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->display() == nullptr || x11->connection() == nullptr) return nullptr;
  return x11;
}

}  // namespace

void PlatformStart::Started() {
  // Where Qt opened an X display: what ends the program where its connection breaks from here on.
  const auto* x11 = QtXDisplay();
  {
    const std::lock_guard lock(gWatch.mutex);
    if (!gWatch.watching) {
      GiveBack();
      return;
    }
    // Also for a platform that opens the X display through Xlib itself (eglfs on X).
    const char* display = std::getenv("DISPLAY");
    gWatch.lostLine = gWatch.ending.instead != nullptr
                          ? gWatch.ending.instead
                          : std::string("pelmark: lost the X display \"") + (display != nullptr ? display : "") +
                                "\" (DISPLAY)\n";
    if (x11 != nullptr) {
      gWatch.x = x11->connection();
      // Qt closes the connection as it ends, after its routines at the end have run.
      qAddPostRoutine([] { gWatch.x = nullptr; });
    }
    gWatch.watching = false;
  }
  gWatch.started.notify_one();
  for (std::size_t k = 0; k < std::size(kCrashes); ++k) ::sigaction(kCrashes[k], &gWatch.crashes[k], nullptr);
  if (x11 != nullptr) {
    // Qt's start set an I/O error handler of Qt's own, which ends the program with exit(): the
    // program's again, and for Xlib's exit, which follows a handler that returns, the program's
    // too.
    XSetIOErrorHandler(OnXIOError);
    XSetIOErrorExitHandler(x11->display(), OnXIOErrorExit, nullptr);
  }
  GiveBack();
}

}  // namespace pelmark::app
