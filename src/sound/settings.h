// The settings dialog VosSet (dialect chooser, music, system sounds, table colour, video), the
// dialect chooser FrmDialect with its hint window frmTiShi, the table colour switch and the
// pictures of the bid and pass bubbles.
#pragma once

#include <cstdint>

#include "client/client.h"
#include "sound/state.h"
#include "toolkit/control_array.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"

namespace pelmark::sound {

// ---- Windows ----

class VosSet : public toolkit::Form {
 public:
  explicit VosSet(Client& c);
  toolkit::ControlArray<toolkit::Image> Command1;  // 0 OK, 1 Cancel
  toolkit::ControlArray<toolkit::Image> Command2;  // the rows 0 to 4

 protected:
  void Design() override;

 private:
  Client& c_;
};

class FrmDialect : public toolkit::Form {
 public:
  explicit FrmDialect(Client& c);
  toolkit::ControlArray<toolkit::Image> Img_scr;      // 0 previous page, 1 next page
  toolkit::ControlArray<toolkit::Label> Lbl_dialect;  // one per dialect of the list

 protected:
  void Design() override;

 private:
  Client& c_;
};

class frmTiShi : public toolkit::Form {
 public:
  explicit frmTiShi(Client& c);

 protected:
  void Design() override;

 private:
  Client& c_;
};

// The windows, made on first use and kept for the Client's life.
VosSet& SettingsDialog(Client& c);
FrmDialect& DialectChooser(Client& c);
frmTiShi& DialectHintWindow(Client& c);

// ---- Settings dialog ----

// Rows of the dialog.
enum SettingsRow : int { kRowDialect = 0, kRowMusic = 1, kRowSysSound = 2, kRowColour = 3,
                         kRowVideo = 4 };
// The table's settings button: opens the dialog at the bottom right of the table, or closes it.
void ToggleSettings(Client& c);
// A click on row button `row` (0 to 4).
void SettingsRowClick(Client& c, int row);
// OK (0) or Cancel (1).
void SettingsOkCancel(Client& c, int button);
// Hides the dialog, the chooser and its hint, where they are made (a click on the table, the
// boss key, the table's minimise button).
void HideSoundPopups(Client& c);
// Unloads the chooser, its hint and the dialog, in that order, at shutdown.
void UnloadSoundPopups(Client& c);

// The video setting file in the program folder.
inline constexpr const char* kVideoSettingFile = "vidiosetting.ini";

// ---- Dialect chooser ----

// The most dialects the chooser makes labels for, and labels a page.
inline constexpr int kMaxDialects = 255;
inline constexpr int kDialectsPerPage = 9;
inline constexpr toolkit::Colour kDialectRed = toolkit::Rgb(255, 0, 0);
inline constexpr toolkit::Colour kDialectYellow = toolkit::Rgb(255, 255, 0);
// Paging: 0 the previous page, 1 the next.
void DialectPage(Client& c, int arrow);
void DialectHighlight(Client& c, int index);
// Announces dialect `index` to the table and stores it as the user's default.
void DialectChoose(Client& c, int index);
void DialectShowHint(Client& c, int index);
// Puts the chooser away and its hint with it: the hint names a row of the chooser and means
// nothing without it. Every way the chooser closes but the double click's own goes through here.
void HideDialectChooser(Client& c);
// The pointer on the chooser's background: a hint that shows goes.
void DialectChooserMouseMove(Client& c);
// The pointer on the hint itself: it goes.
void DialectHintMouseMove(Client& c);
// The hint goes and no label counts as hovered (the table's reset, which forgets the hovered
// label, takes its hint with it; the hint's own close from the desktop).
void ResetDialectHint(Client& c);
// Colours default d (counted from 1) red and the others yellow, and shows the page holding it
// (the first when d is 0 or less). Answers false, showing no page, when d's page lies beyond the
// dialects counted; with none counted there is no page to show and it answers true.
bool DialectShowDefault(Client& c, int d);

// ---- Table colour and bubbles ----

// The warning lamps' animations by lamp (0 left, 1 right), colour and scale.
inline constexpr int kLampGreenLeft = 852;
inline constexpr int kLampGreenRight = 853;
inline constexpr int kLampBlueLeft = 854;
inline constexpr int kLampBlueRight = 855;
inline constexpr int kLampGreenLeftReduced = 856;
inline constexpr int kLampGreenRightReduced = 857;
inline constexpr int kLampBlueLeftReduced = 858;
inline constexpr int kLampBlueRightReduced = 859;
int WarnLampPicture(int lamp, bool blue, bool fullScale);

// The index a bubble shows in the other colour: bids 0-7 and 8-15, doubling answers 16-19 and
// 20-23, passes 0-7 and 8-15. An index already of that colour, or outside its table, stays.
std::int16_t BubbleIndexInColour(BubbleTable table, std::int16_t index, bool blue);
// The picture number of a bubble, 0 when its index lies outside its table.
int BubblePicture(const Client& c, const SpeakPicRec& pic);
// Every bubble show of the bidding, doubling and play goes through here: records what Speak(p)
// shows (BubbleSeat and BubblePic too) and loads its picture into Speak(p), cleared first.
void SetSpeakPic(Client& c, int p, BubbleTable table, std::int16_t index);

// The settings' row 3: flips the table between green and blue with every colour-bound picture.
void SwitchTableColour(Client& c);

}  // namespace pelmark::sound
