/* The props plug-in's binary boundary: a shared library exports pelmark_props_v1(), which
 * returns a table of plain C functions. Text is UTF-8 with an explicit length, arrays carry
 * their lengths, and what a call hands back stays valid only until the next call on the same
 * object. No C++ exception may leave the library; a function that fails answers 0 (or kind -1).
 *
 * The client loads the library only from <program folder>/plugin/tools/libpelmark_props.so. */
#ifndef PELMARK_PLATFORM_PROPS_ABI_H
#define PELMARK_PLATFORM_PROPS_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PELMARK_PROPS_ABI_VERSION 1u
#define PELMARK_PROPS_ENTRY "pelmark_props_v1"

typedef struct pelmark_props pelmark_props; /* the plug-in's object, opaque to the client */

typedef struct {
  const char* data;
  size_t size;
} pelmark_props_text;

typedef struct {
  pelmark_props_text account;
  pelmark_props_text password; /* never to be written anywhere by the plug-in */
  uint32_t window;
  int16_t size_mode; /* 1 at screen scale 1.0, else 2 */
  int16_t prop_arg;
} pelmark_props_start;

typedef struct {
  pelmark_props_text nick, account, remark, figure;
  int32_t seat_bit;
  int16_t position;
  int16_t sex;
  int32_t credit; /* 0 or 1 */
} pelmark_props_user;

typedef struct {
  /* slot_count pairs of Left, Top; not named "slots", which Qt takes for a keyword */
  const int32_t* chest_slots;
  size_t slot_count;
  int32_t centre[2];
  int32_t seats[3][2];
  int32_t label_anchor[2];
  int32_t timing[2]; /* count-up interval in ms, step count */
  const uint8_t* chest_picture; /* GIF bytes */
  size_t chest_picture_size;
  int32_t chest_size[2];
  const uint8_t* award_picture;
  size_t award_picture_size;
  int32_t award_size[2];
} pelmark_props_layout;

typedef struct {
  int16_t kind; /* preset to -1 by the client */
  pelmark_props_text text;
  const uint8_t* frame;
  size_t frame_size;
  const int32_t* rect;
  size_t rect_count;
  const int32_t* style;
  size_t style_count;
} pelmark_props_item;

typedef struct {
  pelmark_props_text result[3];
  double gold[3];
  pelmark_props_text bao[2][3]; /* [0][p] name, [1][p] award lines joined by '|' */
} pelmark_props_score;

typedef struct {
  uint32_t version; /* PELMARK_PROPS_ABI_VERSION */
  uint32_t size;    /* sizeof(pelmark_props_v1_table) as the library was built */
  /* folder: the plug-in's own folder; NULL on failure. */
  pelmark_props* (*create)(const char* folder, size_t folder_size);
  void (*destroy)(pelmark_props*);
  int (*init_dll)(pelmark_props*, const pelmark_props_start*);
  int (*get_bao_info)(pelmark_props*, pelmark_props_layout* out);
  int (*set_userinfo)(pelmark_props*, const pelmark_props_user*);
  void (*clear_user)(pelmark_props*, int position);
  void (*rec_msg)(pelmark_props*, const uint8_t* message, size_t size);
  int (*check_send_buff)(pelmark_props*);
  void (*get_send_buff)(pelmark_props*, pelmark_props_item* out);
  void (*init_show_end)(pelmark_props*);
  int (*get_score_info)(pelmark_props*, pelmark_props_score* out);
  int (*show_gif)(pelmark_props*, int which, int show);
  void (*init_show_next)(pelmark_props*, int next);
  void (*set_bank_state)(pelmark_props*, int state);
  void (*set_key_down)(pelmark_props*, int key);
  int (*show_qy_video)(pelmark_props*, int view, int show, int extra);
  void (*fix_buff_pos)(pelmark_props*);
  void (*rec_state)(pelmark_props*, int kind, int flag, int position);
  void (*updata_my_prop)(pelmark_props*, int flag);
  void (*init_exit)(pelmark_props*, int code);
} pelmark_props_v1_table;

typedef const pelmark_props_v1_table* (*pelmark_props_v1_fn)(void);

#ifdef __cplusplus
}
#endif

#endif
