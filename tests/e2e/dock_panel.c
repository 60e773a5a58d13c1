/* A desktop's panel for the runs under a window manager: a dock window along one edge of the
 * screen that reserves its strip for itself, as GNOME's top bar, KDE's bottom panel or Xfce's
 * panel do, through the hints every window manager of the runs reads (_NET_WM_WINDOW_TYPE_DOCK,
 * _NET_WM_STRUT and _NET_WM_STRUT_PARTIAL). It stays until it is killed.
 *
 *   dock_panel top|bottom|left|right PIXELS
 *
 * Says "panel mapped" on its standard output once the window manager manages the window (it
 * sets the window's WM_STATE); whether it took the strip is read from the root's _NET_WORKAREA
 * by the run. A window manager that has only just taken the screen may lose a map request made
 * while it still starts up (openbox on a busy machine): the panel then withdraws and maps the
 * window again until it is managed. */
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>

static xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
  xcb_atom_t atom = reply != NULL ? reply->atom : XCB_ATOM_NONE;
  free(reply);
  return atom;
}

static long NowMs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

static int Managed(xcb_connection_t* c, xcb_window_t w, xcb_atom_t wmState) {
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 2), NULL);
  const int managed = reply != NULL && reply->value_len > 0;
  free(reply);
  return managed;
}

static void SetCardinals(xcb_connection_t* c, xcb_window_t w, const char* name, const uint32_t* values,
                         uint32_t count) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom(c, name), XCB_ATOM_CARDINAL, 32, count, values);
}

int main(int argc, char** argv) {
  static const char* const kEdges[] = {"left", "right", "top", "bottom"};
  int edge = -1;
  const long size = argc == 3 ? strtol(argv[2], NULL, 10) : 0;
  for (int k = 0; argc == 3 && k < 4; ++k) {
    if (strcmp(argv[1], kEdges[k]) == 0) edge = k;
  }
  if (edge < 0 || size <= 0 || size > 4096) {
    fprintf(stderr, "usage: dock_panel top|bottom|left|right PIXELS\n");
    return 2;
  }
  xcb_connection_t* c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "dock_panel: cannot open the display\n");
    return 1;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const uint32_t w = screen->width_in_pixels, h = screen->height_in_pixels, n = (uint32_t)size;
  int16_t x = 0, y = 0;
  uint16_t width = (uint16_t)w, height = (uint16_t)h;
  switch (edge) {
    case 0: width = (uint16_t)n; break;
    case 1: width = (uint16_t)n; x = (int16_t)(w - n); break;
    case 2: height = (uint16_t)n; break;
    default: height = (uint16_t)n; y = (int16_t)(h - n); break;
  }

  const xcb_window_t window = xcb_generate_id(c);
  const uint32_t grey = 0x303438;
  const uint32_t values[] = {grey, XCB_EVENT_MASK_PROPERTY_CHANGE};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, x, y, width, height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                    values);

  const xcb_atom_t dock = Atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
  /* left, right, top, bottom; then each side's extent along its edge. */
  uint32_t strut[12] = {0};
  strut[edge] = n;
  const uint32_t along = edge < 2 ? h - 1 : w - 1;
  strut[4 + 2 * edge] = 0;
  strut[5 + 2 * edge] = along;
  SetCardinals(c, window, "_NET_WM_STRUT", strut, 4);
  SetCardinals(c, window, "_NET_WM_STRUT_PARTIAL", strut, 12);
  /* On every desktop, placed where it stands (WM_NORMAL_HINTS: the place and size the program
   * gives). */
  const uint32_t everywhere = 0xFFFFFFFFu;
  SetCardinals(c, window, "_NET_WM_DESKTOP", &everywhere, 1);
  uint32_t hints[18] = {0};
  hints[0] = 1 | 2 | 4 | 8 | 16 | 32; /* US/P position and size, the least and largest size */
  hints[1] = (uint32_t)x;
  hints[2] = (uint32_t)y;
  hints[3] = width;
  hints[4] = height;
  hints[5] = hints[7] = width;
  hints[6] = hints[8] = height;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                      hints);
  const char name[] = "pelmark test panel";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof name - 1, name);
  xcb_map_window(c, window);
  xcb_flush(c);

  /* Managed once the window manager sets WM_STATE. Until then, every 5 s the window is withdrawn
   * (unmapped, and the synthetic UnmapNotify to the root that withdraws it from a window manager
   * that did take it) and mapped again: a new map request. A window manager on a busy machine may
   * take seconds to manage a window; one that was only slow takes it again. */
  const xcb_atom_t wmState = Atom(c, "WM_STATE");
  for (;;) {
    const long deadline = NowMs() + 5000;
    long now;
    while (!Managed(c, window, wmState) && (now = NowMs()) < deadline) {
      xcb_generic_event_t* event;
      while ((event = xcb_poll_for_event(c)) != NULL) free(event);
      struct pollfd fd = {xcb_get_file_descriptor(c), POLLIN, 0};
      poll(&fd, 1, (int)(deadline - now));
      if (xcb_connection_has_error(c)) return 1;
    }
    if (Managed(c, window, wmState)) break;
    xcb_unmap_window(c, window);
    xcb_unmap_notify_event_t unmap = {0};
    unmap.response_type = XCB_UNMAP_NOTIFY;
    unmap.event = screen->root;
    unmap.window = window;
    /* The server takes 32 bytes from every event sent; the notice has 20. */
    char sent[32] = {0};
    memcpy(sent, &unmap, sizeof unmap);
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   sent);
    xcb_map_window(c, window);
    xcb_flush(c);
    fprintf(stderr, "dock_panel: not managed after 5 s, mapped again\n");
    fflush(stderr);
  }
  printf("panel mapped\n");
  fflush(stdout);

  /* Served until killed, or until the X server goes. */
  xcb_generic_event_t* event;
  while ((event = xcb_wait_for_event(c)) != NULL) free(event);
  xcb_disconnect(c);
  return 0;
}
