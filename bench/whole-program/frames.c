/* The least a program can spend on an analyser: a bare X client that wakes
 * 50 times a second and sends one picture of the analyser's size to a window
 * of its own, nothing else (no toolkit, no sound, no analysis).
 *
 *   frames SETTLE_SECONDS SECONDS WIDTH HEIGHT
 *
 * prints "FRAMES CPU_SECONDS": the frames sent and the process's CPU (user
 * plus system) over SECONDS, after SETTLE_SECONDS of the same work. */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <xcb/xcb.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static double cpu(void) {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int main(int argc, char **argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: frames SETTLE_SECONDS SECONDS WIDTH HEIGHT\n");
    return 2;
  }
  const double settle = atof(argv[1]), seconds = atof(argv[2]);
  const int width = atoi(argv[3]), height = atoi(argv[4]);
  xcb_connection_t *c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c) || width <= 0 || height <= 0) {
    fprintf(stderr, "frames: no display or no size\n");
    return 1;
  }
  const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, NULL);
  xcb_map_window(c, window);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, window, 0, NULL);
  xcb_flush(c);
  const size_t bytes = (size_t)width * height * 4;
  unsigned char *pixels = malloc(bytes);
  const int fd = xcb_get_file_descriptor(c);
  const double start = now();
  double next = start, cpu0 = -1;
  long frames = 0;
  for (;;) {
    next += 0.020;
    for (double left = next - now(); left > 0; left = next - now()) {
      struct pollfd p = {fd, POLLIN, 0};
      poll(&p, 1, (int)(left * 1000) + 1);
      xcb_generic_event_t *event;
      while ((event = xcb_poll_for_event(c))) free(event);
    }
    const double t = now();
    if (cpu0 < 0 && t - start >= settle) cpu0 = cpu(), frames = 0;
    if (t - start >= settle + seconds || xcb_connection_has_error(c)) break;
    memset(pixels, (int)(frames & 0xff), bytes);  /* a new picture each frame */
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, width, height, 0, 0, 0, screen->root_depth,
                  (uint32_t)bytes, pixels);
    xcb_flush(c);
    ++frames;
  }
  printf("%ld %.3f\n", frames, cpu() - cpu0);
  free(pixels);
  xcb_disconnect(c);
  return 0;
}
