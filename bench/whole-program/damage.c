/* Counts what the X server's screen receives: every rectangle of drawing
 * into the root window and its children (the DAMAGE extension at its raw
 * rectangles level) over a number of seconds, on the display of $DISPLAY.
 *
 *   damage SECONDS   prints "RECTANGLES PIXELS"
 *
 * Speaks the extension's two requests through xcb's raw request call, so it
 * needs only libxcb's headers. */
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <time.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

/* Counts the rectangles the X server reports drawn into the root window and below it, with their
   summed pixels, over a given number of seconds. The structs below mirror the DAMAGE wire layout,
   and send hands one of them to xcb as one part under this extension. main exchanges versions,
   creates a damage object on the root at the raw-rectangles level and checks it, then drains
   notify events until the deadline, sleeping in poll on the connection in between. */
static xcb_extension_t damage_extension = {"DAMAGE", 0};

/* QueryVersion is 12 bytes, so its length field is 3 in four-byte units; xcb writes the
   extension's major opcode into the first byte. */
struct query_version_request {
  uint8_t major, minor;
  uint16_t length;
  uint32_t client_major, client_minor;
};
/* Create is 16 bytes, length 4; level 0 asks for raw rectangles, one event per drawn rectangle. */
struct create_request {
  uint8_t major, minor;
  uint16_t length;
  uint32_t damage, drawable;
  uint8_t level, pad[3];
};
/* DamageNotify as it arrives, 32 bytes like every X event; x, y, width and height are the damaged
   rectangle. */
struct notify_event {
  uint8_t response_type, level;
  uint16_t sequence;
  uint32_t drawable, damage, timestamp;
  int16_t x, y;
  uint16_t width, height;
  int16_t gx, gy;
  uint16_t gwidth, gheight;
};

/* xcb_send_request needs two iovec slots before the data for its own use, so the request sits in
   parts[2] and is counted as one part; isvoid says no reply comes. */
static unsigned send(xcb_connection_t *c, void *request, size_t size, uint8_t opcode, int isvoid) {
  xcb_protocol_request_t protocol = {1, &damage_extension, opcode, (uint8_t)isvoid};
  struct iovec parts[3];
  parts[2].iov_base = request;
  parts[2].iov_len = size;
  return xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &protocol);
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char **argv) {
  const double seconds = argc > 1 ? atof(argv[1]) : 10;
  int screen_number = 0;
  xcb_connection_t *c = xcb_connect(NULL, &screen_number);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "damage: no display\n");
    return 1;
  }
  const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &damage_extension);
  if (!extension || !extension->present) {
    fprintf(stderr, "damage: the X server has no DAMAGE extension\n");
    return 1;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  /* Steps to the screen the display name chose, so root belongs to it. */
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&screens);
  const xcb_window_t root = screens.data->root;

  struct query_version_request version = {0, 0, sizeof version / 4, 1, 1};
  xcb_generic_error_t *error = NULL;
  free(xcb_wait_for_reply(c, send(c, &version, sizeof version, 0, 0), &error));
  struct create_request create = {0, 0, sizeof create / 4, xcb_generate_id(c), root, 0, {0, 0, 0}};
  error = xcb_request_check(c, (xcb_void_cookie_t){send(c, &create, sizeof create, 1, 1)});
  if (error) {
    fprintf(stderr, "damage: create failed (%d)\n", error->error_code);
    return 1;
  }

  unsigned long long rectangles = 0, pixels = 0;
  const double end = now() + seconds;
  const int fd = xcb_get_file_descriptor(c);
  for (;;) {
    xcb_generic_event_t *event;
    while ((event = xcb_poll_for_event(c))) {
      /* The top bit marks events sent with SendEvent; masking it counts those too. */
      if ((event->response_type & 0x7f) == extension->first_event) {
        const struct notify_event *notify = (const struct notify_event *)event;
        ++rectangles;
        pixels += (unsigned long long)notify->width * notify->height;
      }
      free(event);
    }
    const double left = end - now();
    if (left <= 0 || xcb_connection_has_error(c)) break;
    struct pollfd p = {fd, POLLIN, 0};
    /* The +1 keeps a remainder under a millisecond from a zero timeout: 0.4 ms left waits 1 ms
       instead of spinning. */
    poll(&p, 1, (int)(left * 1000) + 1);
  }
  printf("%llu %llu\n", rectangles, pixels);
  xcb_disconnect(c);
  return 0;
}
