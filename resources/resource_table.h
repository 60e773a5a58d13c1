// The pictures compiled into the program: the numbered pictures of resource type "GIF"
// (resources/pictures/NNN.gif) and the window pictures by name (resources/layouts/<name>.gif).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pelmark::resources {

using Bytes = std::span<const std::uint8_t>;

// The stored bytes of picture `number` of resource type `type` ("GIF", any letter case),
// or nothing when no such picture is stored.
std::optional<Bytes> FindResource(int number, std::string_view type);

// The stored bytes of the window picture `name` (one of the names below), or nothing.
std::optional<Bytes> FindLayout(std::string_view name);

// Every stored picture number, ascending, and every window picture name, sorted.
std::vector<int> ResourceNumbers();
std::vector<std::string_view> LayoutNames();

// Names of the window pictures: backgrounds of the table and of the dialogs, the frame
// and its title-bar buttons, and the fixed images the table's design carries.
namespace layout {
// Table backgrounds: green and blue at 1024 x 768 and 800 x 600, and the two for 16-bit colour.
inline constexpr std::string_view TableGreen = "table_green";
inline constexpr std::string_view TableBlue = "table_blue";
inline constexpr std::string_view TableGreenSmall = "table_green_small";
inline constexpr std::string_view TableBlueSmall = "table_blue_small";
inline constexpr std::string_view Table16Bit = "table_16bit";
inline constexpr std::string_view Table16BitSmall = "table_16bit_small";
// Window frame (46 x 220: 8-pixel edges, 20-pixel title band) and its title-bar buttons.
inline constexpr std::string_view Skin = "skin";
inline constexpr std::string_view TitleMinNormal = "title_min_normal";
inline constexpr std::string_view TitleMinHover = "title_min_hover";
inline constexpr std::string_view TitleMinPressed = "title_min_pressed";
inline constexpr std::string_view TitleCloseNormal = "title_close_normal";
inline constexpr std::string_view TitleCloseHover = "title_close_hover";
inline constexpr std::string_view TitleClosePressed = "title_close_pressed";
// Dialogs and small windows.
inline constexpr std::string_view IllegalPlay = "illegal_play";          // ChuPai, 178 x 63
inline constexpr std::string_view Select = "select";                     // frmSelect, 277 x 199
inline constexpr std::string_view SelectSmall = "select_small";          // 216 x 155
inline constexpr std::string_view Reconnect = "reconnect";               // frmReconnect, 278 x 200
inline constexpr std::string_view ScoreBoard = "score_board";            // Score, 464 x 430
inline constexpr std::string_view HeroBoard = "hero_board";              // Hero, 527 x 384
inline constexpr std::string_view ExitIdle = "exit_idle";                // frmExit Pic1
inline constexpr std::string_view ExitInHand = "exit_in_hand";           // frmExit Pic2
inline constexpr std::string_view ExitShuffle = "exit_shuffle";          // frmExit Pic3
inline constexpr std::string_view OtherExit = "other_exit";              // frmOtherExit
inline constexpr std::string_view OtherExitOk = "other_exit_ok";         // its imgOK
inline constexpr std::string_view OtherExitCancel = "other_exit_cancel"; // its imgCancel
inline constexpr std::string_view Information = "information";           // player pop-up
inline constexpr std::string_view Dialect = "dialect";                   // FrmDialect
inline constexpr std::string_view DialectHint = "dialect_hint";          // frmTiShi
inline constexpr std::string_view Settings = "settings";                 // VosSet
inline constexpr std::string_view ChatHistory = "chat_history";          // Talk
inline constexpr std::string_view ChatHistorySmall = "chat_history_small";
inline constexpr std::string_view Phrases = "phrases";                   // huifu
inline constexpr std::string_view PhrasesSmall = "phrases_small";
// Speech-bubble windows of positions 0, 1 and 2 (transparent around the bubble).
inline constexpr std::string_view SpeakBox0 = "speak_box_0";
inline constexpr std::string_view SpeakBox1 = "speak_box_1";
inline constexpr std::string_view SpeakBox2 = "speak_box_2";
// Video furniture on the table and the video windows' buttons.
inline constexpr std::string_view VideoFrame = "video_frame";            // ImgKuang
inline constexpr std::string_view VideoCover = "video_cover";            // ImgReplace(0)
inline constexpr std::string_view VideoCoverSmall = "video_cover_small"; // ImgReplace(1)
inline constexpr std::string_view VideoBarLocal = "video_bar_local";     // PicLocal(0)
inline constexpr std::string_view VideoBarRemote = "video_bar_remote";   // PicLocal(1), (2)
inline constexpr std::string_view VideoOpen = "video_open";              // ImgShow
inline constexpr std::string_view VideoWinClose = "video_win_close";     // ImgCmd(0)
inline constexpr std::string_view VideoWinBigger = "video_win_bigger";   // ImgCmd(1)
inline constexpr std::string_view VideoWinSmaller = "video_win_smaller"; // ImgCmd(2)
// Fixed images of the table.
inline constexpr std::string_view Deck = "deck";                         // imgFaPai
inline constexpr std::string_view CardMove = "card_move";                // imgCardMove
inline constexpr std::string_view LocationBar = "location_bar";          // imgLocation
inline constexpr std::string_view Multiple = "multiple";                 // imgBeishu_o
inline constexpr std::string_view BaseScore = "base_score";              // imgDifen
inline constexpr std::string_view Wealth = "wealth";                     // Imgwealth
inline constexpr std::string_view WildRank = "wild_rank";                // QuenBy
inline constexpr std::string_view WildFrame = "wild_frame";              // imgQykuang
inline constexpr std::string_view AdPanel = "ad_panel";                  // imgAd2
inline constexpr std::string_view Bird = "bird";                         // Bird
inline constexpr std::string_view ReadyMark = "ready_mark";              // OK
inline constexpr std::string_view AvatarEmpty = "avatar_empty";          // Tou
}  // namespace layout

}  // namespace pelmark::resources
