// The stand-in props plug-in. It draws nothing: the store and the overlay answer with notices,
// the chests come with a layout per size mode and two drawn GIFs, and the results follow the
// script props.script in the plug-in's folder, one statement a line ('#' starts a comment):
//
//   init yes|no                Initdll's answer (default yes)
//   bao yes|no|bad             GetBaoInfo: chests, none, or a layout of nine slots (default yes)
//   userinfo yes|no            SetUserinfo's answer (default yes)
//   score now|never|after N    GetScoreInfo answers 1 at once, never, or on the N+1-th call
//   chest P NAME [LINE|LINE]   position P (0-2) wins a chest entry with these award lines
//   gold P AMOUNT              gold won by position P
//   result P TEXT              position P's line for the score board
//   item WHEN KIND ARGS        queue an item: WHEN start | deal | settled | type N;
//                              KIND sys TEXT | notice MS TICKS TEXT | frame TYPE [WORD]
//                              | click N | key N | popup N
//   flood N                    N more system lines at start
//
// PELMARK_PROPS_LOG names a file that gets one line per call; the password appears only by
// its length.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/props_abi.h"

namespace {

// The chest and award pictures (tools/pictures/generate.py draws them into pictures/), built
// into the library: the plug-in hands them over as bytes and reads no file for them.
asm(R"(
  .pushsection .rodata.pelmark_props_pictures,"a",@progbits
  .balign 16
  .globl pelmark_props_chest_gif
  .hidden pelmark_props_chest_gif
pelmark_props_chest_gif:
  .incbin ")" PELMARK_PROPS_CHEST_GIF R"("
  .globl pelmark_props_chest_gif_end
  .hidden pelmark_props_chest_gif_end
pelmark_props_chest_gif_end:
  .balign 16
  .globl pelmark_props_award_gif
  .hidden pelmark_props_award_gif
pelmark_props_award_gif:
  .incbin ")" PELMARK_PROPS_AWARD_GIF R"("
  .globl pelmark_props_award_gif_end
  .hidden pelmark_props_award_gif_end
pelmark_props_award_gif_end:
  .popsection
)");

// The assembly above puts each _end label right after its file's bytes, so a picture runs from its
// start symbol up to, not including, its end symbol; the vectors in Plugin copy that range when a
// Plugin is made.
extern "C" const std::uint8_t pelmark_props_chest_gif[], pelmark_props_chest_gif_end[];
extern "C" const std::uint8_t pelmark_props_award_gif[], pelmark_props_award_gif_end[];

// One output of the plug-in. kind stays -1 until set: ParseItem uses 0 for a system line, 1
// notice, 2 frame, 3 click, 4 key and 5 popup. Text, frame, rect and style are filled only where
// that kind uses them.
struct Item {
  std::int16_t kind = -1;
  std::string text;
  std::vector<std::uint8_t> frame;
  std::vector<std::int32_t> rect, style;
};

// The state behind one handle: the script's settings, read once in Create, plus the queue that
// GetSendBuff drains. current, slots and the two pictures are members because pointers into them
// are handed to the caller and must outlive the call that hands them out.
struct Plugin {
  std::string folder;
  std::FILE* log = nullptr;
  bool init = true, userinfo = true;
  std::string bao = "yes";
  // 0 answers at the first call, N at call N+1, and -1 never; scoreCalls counts the calls since
  // InitShowEnd.
  int scoreAfter = 0;  // -1 never
  int scoreCalls = 0;
  std::string result[3];
  double gold[3] = {0, 0, 0};
  std::string chestName[3], chestLines[3];
  // Keys are "start", "deal", "settled" or "type N" with N rebuilt by ReadScript; items under one
  // key keep the script's order, since a multimap inserts equal keys at the end of their range.
  std::multimap<std::string, Item> scripted;  // by trigger
  int flood = 0;
  std::int16_t sizeMode = 1;
  std::deque<Item> queue;
  // The item last handed out: GetSendBuff copies the front here before popping, so the pointers it
  // returns stay valid until its next call.
  Item current;
  // Chest slot coordinates as x,y pairs; GetBaoInfo rebuilds them and points the caller into this
  // vector.
  std::vector<std::int32_t> slots;
  std::vector<std::uint8_t> chestGif{pelmark_props_chest_gif, pelmark_props_chest_gif_end};
  std::vector<std::uint8_t> awardGif{pelmark_props_award_gif, pelmark_props_award_gif_end};

  void Log(const std::string& line) {
    if (log == nullptr) return;
    std::fprintf(log, "%s\n", line.c_str());
    std::fflush(log);
  }
  // Queues a copy of every scripted item for this trigger; a trigger with no items queues nothing.
  void Trigger(const std::string& when) {
    auto range = scripted.equal_range(when);
    for (auto it = range.first; it != range.second; ++it) queue.push_back(it->second);
  }
  void ReadScript();
};

// Reads KIND and its arguments from the rest of an item statement; an unknown KIND returns false
// and the statement is dropped. A frame is 272 zero bytes with byte 3 set to TYPE and WORD split
// high byte first into bytes 8 and 9, so "frame 5 300" gives 5, 1 and 44; it carries no text.
// Other kinds keep the rest of the line, leading blanks skipped, as text.
bool ParseItem(std::istringstream& in, Item& item) {
  std::string kind;
  in >> kind;
  std::string rest;
  if (kind == "sys") {
    item.kind = 0;
  } else if (kind == "notice") {
    int ms = 0, ticks = 0;
    in >> ms >> ticks;
    item.kind = 1;
    item.rect = {300, 40, 362, 300};
    // MS and TICKS become the first two style values; a missing number leaves 0 there.
    item.style = {ms, ticks, 15, 0x0000FF, 2};
  } else if (kind == "frame") {
    int type = 0, word = 0;
    in >> type;
    if (!(in >> word)) word = 0;
    item.kind = 2;
    item.frame.assign(272, 0);
    item.frame[3] = static_cast<std::uint8_t>(type);
    item.frame[8] = static_cast<std::uint8_t>(word >> 8);
    item.frame[9] = static_cast<std::uint8_t>(word & 0xFF);
    return true;
  } else if (kind == "click") {
    item.kind = 3;
  } else if (kind == "key") {
    item.kind = 4;
  } else if (kind == "popup") {
    item.kind = 5;
  } else {
    return false;
  }
  std::getline(in >> std::ws, rest);
  item.text = rest;
  return true;
}

// A missing or unreadable props.script leaves every default of the struct in place. Each line
// loses its comment and trailing blanks, including the \r of CRLF line ends; an empty result is
// skipped and an unknown first word is ignored.
void Plugin::ReadScript() {
  std::ifstream f(folder + "/props.script");
  std::string line;
  while (std::getline(f, line)) {
    const auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
      line.pop_back();
    }
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) continue;
    if (word == "init") {
      in >> word;
      init = word == "yes";
    } else if (word == "bao") {
      in >> bao;
    } else if (word == "userinfo") {
      in >> word;
      userinfo = word == "yes";
    } else if (word == "score") {
      in >> word;
      // An unrecognised word after score leaves scoreAfter as it was.
      if (word == "now") scoreAfter = 0;
      else if (word == "never") scoreAfter = -1;
      else if (word == "after") in >> scoreAfter;
    } else if (word == "chest" || word == "gold" || word == "result") {
      int p = -1;
      in >> p;
      // A missing or non-numeric position leaves p at -1, so the statement is skipped like one
      // outside 0-2.
      if (p < 0 || p > 2) continue;
      if (word == "gold") {
        in >> gold[p];
      } else if (word == "chest") {
        in >> chestName[p];
        // NAME is one word; the award lines are the rest of the line, kept as written with any '|'
        // in them.
        std::getline(in >> std::ws, chestLines[p]);
      } else {
        std::getline(in >> std::ws, result[p]);
      }
    } else if (word == "item") {
      std::string when;
      in >> when;
      // Rebuilding the key from the parsed number makes "type 07" match the "type 7" that RecMsg
      // looks up.
      if (when == "type") {
        int t = 0;
        in >> t;
        when = "type " + std::to_string(t);
      }
      Item item;
      if (ParseItem(in, item)) scripted.emplace(when, item);
    } else if (word == "flood") {
      in >> flood;
    }
  }
}

// A null data pointer gives an empty string whatever the size says.
std::string Str(const pelmark_props_text& t) { return t.data ? std::string(t.data, t.size) : ""; }
pelmark_props_text Text(const std::string& s) { return {s.data(), s.size()}; }
// The handle is the Plugin pointer that Create returned, cast back.
Plugin* Self(pelmark_props* p) { return reinterpret_cast<Plugin*>(p); }

// folder is taken by length, so it needs no terminating zero. A log file that cannot be opened
// leaves log null, and Log then writes nothing. The script is read only here, so later edits to it
// do not reach this instance.
pelmark_props* Create(const char* folder, std::size_t size) {
  auto* p = new (std::nothrow) Plugin;
  if (p == nullptr) return nullptr;
  p->folder.assign(folder, size);
  if (const char* path = std::getenv("PELMARK_PROPS_LOG")) p->log = std::fopen(path, "a");
  p->ReadScript();
  p->Log("create");
  return reinterpret_cast<pelmark_props*>(p);
}

void Destroy(pelmark_props* h) {
  Plugin* p = Self(h);
  p->Log("destroy");
  if (p->log) std::fclose(p->log);
  delete p;
}

// Only the password's size reaches the log. Clearing the queue drops what an earlier round left
// before the start items, then the flood lines, are queued; with "init no" the queue stays empty
// and the answer is 0.
int InitDll(pelmark_props* h, const pelmark_props_start* s) {
  Plugin* p = Self(h);
  p->sizeMode = s->size_mode;
  p->Log("Initdll " + Str(s->account) + " password of " + std::to_string(s->password.size) +
         " bytes arg " + std::to_string(s->prop_arg) + " size " + std::to_string(s->size_mode));
  p->queue.clear();
  if (p->init) {
    p->Trigger("start");
    for (int i = 0; i < p->flood; ++i) {
      Item item;
      item.kind = 0;
      item.text = "flood " + std::to_string(i);
      p->queue.push_back(item);
    }
  }
  return p->init ? 1 : 0;
}

int GetBaoInfo(pelmark_props* h, pelmark_props_layout* out) {
  Plugin* p = Self(h);
  p->Log("GetBaoInfo");
  // Any bao value other than "no" and "bad" gives the full ten slots.
  if (p->bao == "no") return 0;
  // Two rows of five above the middle of the table; the reduced screen scale at 0.78.
  const double k = p->sizeMode == 1 ? 1.0 : 0.78;
  auto s = [k](int v) { return static_cast<std::int32_t>(v * k); };
  p->slots.clear();
  const int count = p->bao == "bad" ? 9 : 10;
  for (int i = 0; i < count; ++i) {
    p->slots.push_back(s(292 + 90 * (i % 5)));
    p->slots.push_back(s(250 + 90 * (i / 5)));
  }
  // This pointer stays valid until the next GetBaoInfo clears slots or the handle is destroyed.
  out->chest_slots = p->slots.data();
  out->slot_count = static_cast<std::size_t>(count);
  out->centre[0] = s(512), out->centre[1] = s(420);
  const std::int32_t seats[3][2] = {{s(480), s(600)}, {s(80), s(260)}, {s(900), s(260)}};
  std::memcpy(out->seats, seats, sizeof seats);
  out->label_anchor[0] = s(512), out->label_anchor[1] = s(180);
  out->timing[0] = 100, out->timing[1] = 10;
  // The pictures are handed over from the Plugin's own copies, so they live as long as the handle.
  out->chest_picture = p->chestGif.data();
  out->chest_picture_size = p->chestGif.size();
  out->chest_size[0] = s(64), out->chest_size[1] = s(56);
  out->award_picture = p->awardGif.data();
  out->award_picture_size = p->awardGif.size();
  out->award_size[0] = s(40), out->award_size[1] = s(40);
  return 1;
}

int SetUserinfo(pelmark_props* h, const pelmark_props_user* u) {
  Plugin* p = Self(h);
  p->Log("SetUserinfo " + std::to_string(u->position) + " " + Str(u->account));
  return p->userinfo ? 1 : 0;
}

void ClearUser(pelmark_props* h, int position) { Self(h)->Log("ClearUser " + std::to_string(position)); }

// Frames shorter than four bytes are ignored, because byte 3 is the type that the trigger is keyed
// on.
void RecMsg(pelmark_props* h, const std::uint8_t* m, std::size_t size) {
  Plugin* p = Self(h);
  if (size < 4) return;
  p->Log("Rec_MSG " + std::to_string(m[3]));
  p->Trigger("type " + std::to_string(m[3]));
}

// Reports how many items are waiting; each GetSendBuff takes one of them.
int CheckSendBuff(pelmark_props* h) { return static_cast<int>(Self(h)->queue.size()); }

// On an empty queue, out is left untouched. Otherwise the front moves into current and out points
// into it, with empty vectors given as null, so the data holds until the next call or Destroy.
void GetSendBuff(pelmark_props* h, pelmark_props_item* out) {
  Plugin* p = Self(h);
  if (p->queue.empty()) return;
  p->current = p->queue.front();
  p->queue.pop_front();
  const Item& i = p->current;
  out->kind = i.kind;
  out->text = Text(i.text);
  out->frame = i.frame.empty() ? nullptr : i.frame.data();
  out->frame_size = i.frame.size();
  out->rect = i.rect.empty() ? nullptr : i.rect.data();
  out->rect_count = i.rect.size();
  out->style = i.style.empty() ? nullptr : i.style.data();
  out->style_count = i.style.size();
  p->Log("GetSendBuff " + std::to_string(i.kind));
}

// Restarts the count that "score after N" is measured against.
void InitShowEnd(pelmark_props* h) {
  Plugin* p = Self(h);
  p->scoreCalls = 0;
  p->Log("InitShowEnd");
}

int GetScoreInfo(pelmark_props* h, pelmark_props_score* out) {
  Plugin* p = Self(h);
  // With never, the && stops before scoreCalls is incremented. With "after 2", the calls since
  // InitShowEnd see counts 0 and 1 and answer 0; the third sees 2 and answers 1, as does every
  // later call.
  const bool ready = p->scoreAfter >= 0 && p->scoreCalls++ >= p->scoreAfter;
  p->Log(std::string("GetScoreInfo -> ") + (ready ? "1" : "0"));
  if (!ready) return 0;
  for (int k = 0; k < 3; ++k) {
    // The strings point into the Plugin's script values, which only ReadScript sets, so they stay
    // valid for the life of the handle.
    out->result[k] = Text(p->result[k]);
    out->gold[k] = p->gold[k];
    out->bao[0][k] = Text(p->chestName[k]);
    out->bao[1][k] = Text(p->chestLines[k]);
  }
  return 1;
}

int ShowGif(pelmark_props* h, int which, int show) {
  Self(h)->Log("ShowGif " + std::to_string(which) + " " + std::to_string(show));
  return 1;
}

// A nonzero next fires the deal items, and zero fires the settled items.
void InitShowNext(pelmark_props* h, int next) {
  Plugin* p = Self(h);
  p->Log("InitShowNext " + std::to_string(next));
  p->Trigger(next ? "deal" : "settled");
}

// Queues a notice with fixed style values, the same as a notice statement with MS 1000 and TICKS 3
// would give.
void Notice(Plugin* p, const std::string& text) {
  Item item;
  item.kind = 1;
  item.text = text;
  item.rect = {300, 40, 362, 300};
  item.style = {1000, 3, 15, 0x0000FF, 2};
  p->queue.push_back(item);
}

void SetBankState(pelmark_props* h, int state) {
  Plugin* p = Self(h);
  p->Log("setbankstate " + std::to_string(state));
  // Only state 0 queues the empty-store notice; other states are just logged.
  if (state == 0) Notice(p, "道具仓库：空");
}

void SetKeyDown(pelmark_props* h, int key) { Self(h)->Log("SetKeyDown " + std::to_string(key)); }

int ShowQyVideo(pelmark_props* h, int view, int show, int) {
  Plugin* p = Self(h);
  p->Log("ShowQyVideo " + std::to_string(view) + " " + std::to_string(show));
  // Answers with show itself, queuing a notice only when it is nonzero.
  if (show) Notice(p, "视频道具");
  return show;
}

void FixBuffPos(pelmark_props* h) { Self(h)->Log("FixBuffPos"); }

void RecState(pelmark_props* h, int kind, int flag, int position) {
  Self(h)->Log("rec_state " + std::to_string(kind) + " " + std::to_string(flag) + " " +
               std::to_string(position));
}

void UpdataMyProp(pelmark_props* h, int flag) { Self(h)->Log("UpdataMyProp " + std::to_string(flag)); }

// Drops whatever is still queued, so nothing is handed out after the exit.
void InitExit(pelmark_props* h, int code) {
  Plugin* p = Self(h);
  p->queue.clear();
  p->Log("InitExit " + std::to_string(code));
}

// Aggregate initialisation fills the fields in order, so the entries must follow
// pelmark_props_v1_table's layout, with the version and the table's size first.
const pelmark_props_v1_table kTable = {
    PELMARK_PROPS_ABI_VERSION, sizeof(pelmark_props_v1_table), Create, Destroy, InitDll,
    GetBaoInfo, SetUserinfo, ClearUser, RecMsg, CheckSendBuff, GetSendBuff, InitShowEnd,
    GetScoreInfo, ShowGif, InitShowNext, SetBankState, SetKeyDown, ShowQyVideo, FixBuffPos,
    RecState, UpdataMyProp, InitExit};

}  // namespace

// Exported with default visibility; the picture symbols are hidden and the rest sits in the
// anonymous namespace, so callers reach the plug-in through this table.
extern "C" __attribute__((visibility("default"))) const pelmark_props_v1_table* pelmark_props_v1() {
  return &kTable;
}
