// The choice of the display the table opens on, made before Qt starts: Qt, given a display that
// does not answer or a platform it does not have, would abort with a page of advice, and given a
// display that takes the connection and never answers, would wait for ever.
#include "app/display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmark::app {
namespace {

using Clock = std::chrono::steady_clock;

// How long a display's server has to answer before the display counts as one that does not: an
// X server sends its setup reply, a Wayland compositor answers a round trip. A server that is up
// answers within milliseconds; one that takes the connection and says nothing (hung, stopped)
// would hold the program before its first window for ever, saying nothing, and past the hall's
// own end.
constexpr std::chrono::milliseconds kAnswerBound = std::chrono::seconds(5);

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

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

// Whether the X display `name` (DISPLAY's value) answers: its server sends the setup reply
// within kAnswerBound. A malformed name, a display nobody serves and one that refuses us fail at
// once; one that takes the connection and never answers fails at the bound. libxcb waits for the
// reply without a bound, and only libxcb knows every form DISPLAY takes (a host, a protocol, the
// abstract socket tried before the file) and the authorisation the server wants; so libxcb
// connects in a child process of its own, which says on a pipe how it went and is killed where
// it has not said by the bound. A thread would be left stuck in libxcb's wait, with nothing that
// could end it.
bool XDisplayAnswers(const char* name) {
  int result[2];
  if (::pipe2(result, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    // The program has started no thread yet (see ChooseDisplay), so the child may do what
    // libxcb does; it leaves by _exit, so that nothing of the parent's (stdio's buffers, the
    // handlers at exit) runs twice.
    xcb_connection_t* connection = xcb_connect(name, nullptr);
    const char answered = xcb_connection_has_error(connection) == 0 ? 'y' : 'n';
    const ssize_t written = ::write(result[1], &answered, 1);
    ::_exit(written == 1 ? 0 : 1);
  }
  ::close(result[1]);
  char answered = 'n';
  if (child > 0) {
    const Clock::time_point deadline = Clock::now() + kAnswerBound;
    while (Readable(result[0], deadline) && ::read(result[0], &answered, 1) < 0 && errno == EINTR) {
    }
    // A child still waiting for the server ends here; one that has said its word is ending anyway.
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(result[0]);
  return answered == 'y';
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
// WAYLAND_DISPLAY unset, "wayland-0" there. `named` says the display where one was named, or
// found, and does not answer; a default nobody takes a connection at is no display at all, and
// so is an empty WAYLAND_DISPLAY, on which libwayland finds nothing.
//
// A connection handed over is the one Qt goes on to use, and it is asked the same round trip: a
// check that it is a connected socket alone would hand Qt a compositor that never answers, and
// Qt would wait on it for ever. The round trip takes no more off it than its own answer.
struct WaylandProbe {
  bool opens = false;
  std::string named;
};

WaylandProbe ProbeWayland() {
  const Clock::time_point deadline = Clock::now() + kAnswerBound;
  if (const char* handed = std::getenv("WAYLAND_SOCKET")) {
    char* end = nullptr;
    errno = 0;
    const long fd = std::strtol(handed, &end, 10);
    if (end != handed && *end == '\0' && errno == 0 && fd >= 0 && fd <= INT_MAX &&
        ConnectedUnixStream(static_cast<int>(fd)) && WaylandAnswers(static_cast<int>(fd), deadline)) {
      return {true, {}};
    }
    return {false, std::string("the Wayland connection \"") + handed + "\" (WAYLAND_SOCKET)"};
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
  if (answers) return {true, {}};
  if (name == nullptr) return {false, "the Wayland display \"wayland-0\" (XDG_RUNTIME_DIR)"};
  return {false, std::string("the Wayland display \"") + name + "\" (WAYLAND_DISPLAY)"};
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

}  // namespace

// The table places every window itself: the table at the top left of the work area, the boards
// and dialogs over it, a bubble at its seat or off the screen to wait. On Wayland a client cannot
// place its windows, the compositor does; so where an X display is there (a Wayland desktop runs
// XWayland beside it) the table runs on it, even in a Wayland session, where Qt would otherwise
// choose Wayland. The choice goes to Qt alone, not into the environment, which the programs the
// table starts (xdg-open, the browser it starts) inherit. A platform the user named
// (QT_QPA_PLATFORM, which may list several, "wayland;xcb", each with options after a colon, in
// any case) is the user's choice and stands where this Qt has it; those that are not a display
// server (offscreen, vnc, a framebuffer) are taken at their word. QT_QPA_PLATFORM itself stays
// as the user set it, for the programs the table starts. A display that is named but
// does not answer, and a platform Qt does not have, are said in one line: Qt would abort with a
// page of advice. main asks this before it starts any thread, which the X display's check needs.
DisplayChoice ChooseDisplay() {
  const char* named = std::getenv("QT_QPA_PLATFORM");
  const bool userNamed = named != nullptr && *named != '\0';
  std::string_view rest = userNamed ? named : "xcb;wayland";
  std::vector<std::string> unanswered;
  // A display two of the platforms would open ("wayland-egl;wayland") is one display, asked once.
  const auto unanswering = [&unanswered](const std::string& display) {
    if (std::find(unanswered.begin(), unanswered.end(), display) == unanswered.end()) unanswered.push_back(display);
  };
  std::optional<WaylandProbe> wayland;
  std::optional<std::vector<std::string>> platforms;  // looked up once a platform is named
  for (bool more = !rest.empty(); more;) {
    // Qt is given the user's list from here on where this platform opens: those before it do not
    // (Qt, given them, would try each again, and wait for ever on a server that never answers),
    // those after it are Qt's to fall back on.
    const std::string_view fromHere = rest;
    const auto end = rest.find(';');
    std::string_view given = rest.substr(0, end);
    more = end != std::string_view::npos;
    if (more) rest.remove_prefix(end + 1);
    given = given.substr(0, given.find(':'));
    const std::string name = Lower(given);
    if (name.empty()) continue;
    if (userNamed) {
      if (!platforms) platforms = QtPlatforms();
      if (std::find(platforms->begin(), platforms->end(), name) == platforms->end()) {
        unanswering("the platform \"" + std::string(given) + "\" (QT_QPA_PLATFORM: this Qt has no such platform)");
        continue;
      }
    }
    const std::string opened = userNamed ? std::string(fromHere) : name;
    if (name == "xcb") {
      // Without DISPLAY, xcb finds no display (it has no default).
      if (Set("DISPLAY")) {
        const char* display = std::getenv("DISPLAY");
        if (XDisplayAnswers(display)) return {opened, {}};
        unanswering(std::string("the X display \"") + display + "\" (DISPLAY)");
      }
    } else if (name.substr(0, 7) == "wayland") {
      if (!wayland) wayland = ProbeWayland();
      if (wayland->opens) return {opened, {}};
      if (!wayland->named.empty()) unanswering(wayland->named);
    } else {
      return {opened, {}};
    }
  }
  if (unanswered.empty()) {
    return {{},
            "no display to open the table on: set DISPLAY or WAYLAND_DISPLAY (or QT_QPA_PLATFORM=offscreen to "
            "run without a screen)"};
  }
  std::string failure = "cannot open";
  for (std::size_t k = 0; k < unanswered.size(); ++k) failure += (k == 0 ? " " : " nor ") + unanswered[k];
  return {{}, failure};
}

}  // namespace pelmark::app
