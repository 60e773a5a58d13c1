/*
 * Loads the props plug-in library once, only after checking that the file and each folder from the
 * program folder down are owned by the user or root and not writable by group or others. It then
 * creates the plug-in's object through the library's versioned C table. Every other method
 * forwards to one table entry only when the object exists and that entry is non-null, converts
 * between the C structs and the client's types, and otherwise returns false, 0 or nothing. Release
 * destroys the object but keeps the library and the table, so a later Create only builds a new
 * object.
 */
#include "platform/dlopen_props.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pelmark::platform {

namespace {

constexpr const char* kToolsFolder = "/plugin/tools";
constexpr const char* kLibrary = "/libpelmark_props.so";

// The view borrows the string's bytes without copying them, so it is valid only while the string
// lives, which here is the span of one plug-in call.
pelmark_props_text Text(const std::string& s) { return {s.data(), s.size()}; }

// Exactly `size` bytes are copied, so embedded zeros survive and no terminator is needed. A null
// pointer gives an empty string.
std::string Copy(const pelmark_props_text& t) {
  return t.data != nullptr ? std::string(t.data, t.size) : std::string();
}

// Owned by the user or root, writable by nobody else.
bool TrustedOwner(const struct stat& st) {
  // A group- or other-writable bit fails the check even when the owner matches.
  return (st.st_uid == ::getuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

DlopenPropsPlugin::DlopenPropsPlugin(std::string programFolder) : folder_(std::move(programFolder)) {}

// The object is destroyed before the library is unloaded, because the destroy function is code
// inside the library.
DlopenPropsPlugin::~DlopenPropsPlugin() {
  Release();
  if (library_ != nullptr) ::dlclose(library_);
}

std::string DlopenPropsPlugin::LibraryPath(const std::string& programFolder) {
  return programFolder + kToolsFolder + kLibrary;
}

PropLoad DlopenPropsPlugin::Create(std::string& why) {
  // An existing object returns kLoaded without touching `why`.
  if (object_ != nullptr) return PropLoad::kLoaded;
  const std::string tools = folder_ + kToolsFolder;
  // The library and table are loaded only once; after a Release, Create skips straight to creating
  // the object.
  if (table_ == nullptr) {
    // A relative folder would resolve against the current directory.
    if (folder_.empty() || folder_[0] != '/') {
      why = "the program folder is not an absolute path";
      return PropLoad::kRefused;
    }
    const std::string path = LibraryPath(folder_);
    // O_NOFOLLOW makes the open fail when the last path part is a symbolic link. That error is
    // neither ENOENT nor ENOTDIR, so it is reported as a refusal. O_CLOEXEC keeps the descriptor
    // out of child processes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      // A missing library leaves `why` untouched, since its absence is not reported as an error.
      if (errno == ENOENT || errno == ENOTDIR) return PropLoad::kMissing;
      why = path + ": " + std::strerror(errno);
      return PropLoad::kRefused;
    }
    struct stat file {};
    // The descriptor is checked with fstat, so the checks describe the very file that is loaded
    // below.
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
      ::close(fd);
      why = path + " is not a regular file";
      return PropLoad::kRefused;
    }
    if (!TrustedOwner(file)) {
      ::close(fd);
      why = path + " belongs to someone else or may be written by others";
      return PropLoad::kRefused;
    }
    // Every folder from the program folder down to the library's: a link to a folder elsewhere,
    // or a folder someone else may write, could put another library in its place.
    for (const std::string& dir : {folder_, folder_ + "/plugin", tools}) {
      struct stat st {};
      // lstat does not follow links, so a folder that is a symbolic link fails S_ISDIR and is
      // refused.
      if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !TrustedOwner(st)) {
        ::close(fd);
        why = dir + " is a link, not a folder, belongs to someone else or may be written by others";
        return PropLoad::kRefused;
      }
    }
    // Loading through the descriptor that was checked: the file cannot be swapped in between.
    const std::string byFd = "/proc/self/fd/" + std::to_string(fd);
    // RTLD_NOW resolves every symbol at once, so an unresolved symbol fails here rather than at a
    // later call. RTLD_LOCAL keeps the library's symbols out of the global namespace.
    void* lib = ::dlopen(byFd.c_str(), RTLD_NOW | RTLD_LOCAL);
    ::close(fd);
    if (lib == nullptr) {
      const char* e = ::dlerror();
      why = std::string("cannot load ") + path + ": " + (e != nullptr ? e : "unknown error");
      return PropLoad::kRefused;
    }
    auto entry = reinterpret_cast<pelmark_props_v1_fn>(::dlsym(lib, PELMARK_PROPS_ENTRY));
    const pelmark_props_v1_table* table = entry != nullptr ? entry() : nullptr;
    // A table larger than the known struct is accepted when the version matches; only the known
    // fields are read.
    if (table == nullptr || table->version != PELMARK_PROPS_ABI_VERSION ||
        table->size < sizeof(pelmark_props_v1_table) || table->create == nullptr) {
      ::dlclose(lib);
      // "Speaks another version" also covers a null table, a short size and a missing create
      // entry.
      why = path + (entry == nullptr ? " has no " PELMARK_PROPS_ENTRY : " speaks another version");
      return PropLoad::kRefused;
    }
    // The library and table are stored only after every check passes, so a failed attempt leaves
    // table_ null and the next Create repeats the whole load.
    library_ = lib;
    table_ = table;
  }
  object_ = table_->create(tools.data(), tools.size());
  // A failed create keeps the library loaded; the next Create retries only the creation.
  if (object_ == nullptr) {
    why = "the plug-in would not start";
    return PropLoad::kRefused;
  }
  return PropLoad::kLoaded;
}

void DlopenPropsPlugin::Release() {
  // object_ is cleared even when the table has no destroy entry.
  if (object_ != nullptr && table_ != nullptr && table_->destroy != nullptr) table_->destroy(object_);
  object_ = nullptr;
}

bool DlopenPropsPlugin::Initdll(const PropStartArgs& a) {
  if (object_ == nullptr || table_->init_dll == nullptr) return false;
  // The text fields point into the strings of `a` and are valid only during this call.
  pelmark_props_start s{Text(a.account), Text(a.password), a.window, a.sizeMode, a.propArg};
  return table_->init_dll(object_, &s) != 0;
}

bool DlopenPropsPlugin::GetBaoInfo(PropChestLayout& l) {
  if (object_ == nullptr || table_->get_bao_info == nullptr) return false;
  pelmark_props_layout out{};
  // A zero result leaves `l` as it was.
  if (table_->get_bao_info(object_, &out) == 0) return false;
  // `l` is reset first so that nothing from an earlier call survives.
  l = PropChestLayout{};
  // chest_slots holds x, y pairs, and at most 64 are taken whatever slot_count says. For example,
  // slot_count 3 reads six ints; a null array gives no slots.
  for (std::size_t k = 0; k < out.slot_count && k < 64 && out.chest_slots != nullptr; ++k) {
    l.chestSlots.push_back({out.chest_slots[2 * k], out.chest_slots[2 * k + 1]});
  }
  l.centre = {out.centre[0], out.centre[1]};
  for (std::size_t p = 0; p < 3; ++p) l.seats[p] = {out.seats[p][0], out.seats[p][1]};
  l.labelAnchor = {out.label_anchor[0], out.label_anchor[1]};
  l.timing = {out.timing[0], out.timing[1]};
  // The picture bytes are copied, so the plug-in's buffer is not kept.
  if (out.chest_picture != nullptr) {
    l.chestPicture.assign(reinterpret_cast<const char*>(out.chest_picture), out.chest_picture_size);
  }
  l.chestSize = {out.chest_size[0], out.chest_size[1]};
  if (out.award_picture != nullptr) {
    l.awardPicture.assign(reinterpret_cast<const char*>(out.award_picture), out.award_picture_size);
  }
  l.awardSize = {out.award_size[0], out.award_size[1]};
  return true;
}

bool DlopenPropsPlugin::SetUserinfo(const PropUserInfo& u) {
  if (object_ == nullptr || table_->set_userinfo == nullptr) return false;
  pelmark_props_user s{Text(u.nick), Text(u.account), Text(u.remark), Text(u.figure),
                       u.seatBit, u.position, u.sex, u.credit ? 1 : 0};
  return table_->set_userinfo(object_, &s) != 0;
}

void DlopenPropsPlugin::ClearUser(int position) {
  if (object_ != nullptr && table_->clear_user != nullptr) table_->clear_user(object_, position);
}

void DlopenPropsPlugin::Rec_MSG(std::span<const std::uint8_t, 272> m) {
  if (object_ != nullptr && table_->rec_msg != nullptr) table_->rec_msg(object_, m.data(), m.size());
}

int DlopenPropsPlugin::CheckSendBuff() {
  if (object_ == nullptr || table_->check_send_buff == nullptr) return 0;
  return table_->check_send_buff(object_);
}

void DlopenPropsPlugin::GetSendBuff(PropItem& item) {
  // The item is emptied first, so with no object or entry the caller gets a default item.
  item = PropItem{};
  if (object_ == nullptr || table_->get_send_buff == nullptr) return;
  pelmark_props_item out{};
  // The kind is preset to -1, so a plug-in that leaves it unset yields kind -1.
  out.kind = -1;
  table_->get_send_buff(object_, &out);
  item.kind = out.kind;
  item.text = Copy(out.text);
  // Each array is copied only when its pointer is non-null; otherwise it stays empty.
  if (out.frame != nullptr) item.frame.assign(out.frame, out.frame + out.frame_size);
  if (out.rect != nullptr) item.rect.assign(out.rect, out.rect + out.rect_count);
  if (out.style != nullptr) item.style.assign(out.style, out.style + out.style_count);
}

void DlopenPropsPlugin::InitShowEnd() {
  if (object_ != nullptr && table_->init_show_end != nullptr) table_->init_show_end(object_);
}

int DlopenPropsPlugin::GetScoreInfo(PropScoreInfo& info) {
  if (object_ == nullptr || table_->get_score_info == nullptr) return 0;
  pelmark_props_score out{};
  const int r = table_->get_score_info(object_, &out);
  // Any result other than 1 is passed back, and `info` is left untouched.
  if (r != 1) return r;
  // One entry per seat, three in all, for both bao rows.
  for (std::size_t p = 0; p < 3; ++p) {
    info.resultText[p] = Copy(out.result[p]);
    info.gold[p] = out.gold[p];
    info.bao[0][p] = Copy(out.bao[0][p]);
    info.bao[1][p] = Copy(out.bao[1][p]);
  }
  return 1;
}

bool DlopenPropsPlugin::ShowGif(int which, bool show) {
  if (object_ == nullptr || table_->show_gif == nullptr) return false;
  // The bool crosses the C boundary as 1 or 0.
  return table_->show_gif(object_, which, show ? 1 : 0) != 0;
}

void DlopenPropsPlugin::InitShowNext(bool next) {
  if (object_ != nullptr && table_->init_show_next != nullptr) table_->init_show_next(object_, next);
}

void DlopenPropsPlugin::setbankstate(int state) {
  if (object_ != nullptr && table_->set_bank_state != nullptr) table_->set_bank_state(object_, state);
}

void DlopenPropsPlugin::SetKeyDown(int key) {
  if (object_ != nullptr && table_->set_key_down != nullptr) table_->set_key_down(object_, key);
}

bool DlopenPropsPlugin::ShowQyVideo(int view, bool show, int extra) {
  if (object_ == nullptr || table_->show_qy_video == nullptr) return false;
  return table_->show_qy_video(object_, view, show ? 1 : 0, extra) != 0;
}

void DlopenPropsPlugin::FixBuffPos() {
  if (object_ != nullptr && table_->fix_buff_pos != nullptr) table_->fix_buff_pos(object_);
}

// The flag is sent as 1 or 0; the kind and position pass through as given.
void DlopenPropsPlugin::rec_state(int kind, bool flag, int position) {
  if (object_ != nullptr && table_->rec_state != nullptr) {
    table_->rec_state(object_, kind, flag ? 1 : 0, position);
  }
}

void DlopenPropsPlugin::UpdataMyProp(bool flag) {
  if (object_ != nullptr && table_->updata_my_prop != nullptr) table_->updata_my_prop(object_, flag);
}

// Before Create or after Release, this does nothing.
void DlopenPropsPlugin::InitExit(int code) {
  if (object_ != nullptr && table_->init_exit != nullptr) table_->init_exit(object_, code);
}

}  // namespace pelmark::platform
