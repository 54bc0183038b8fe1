/* pinger: measures how long a program's main thread is held, from outside,
 * the way a window manager notices a hung window: every 50 ms (when no ping
 * is waiting for its answer) it sends a _NET_WM_PING client message to the
 * window and waits for the program to send it back to the root window. A
 * toolkit answers pings on the thread that handles its window's events, so
 * the round trip is the longest the main thread did not look at its events.
 *
 * Usage: pinger WINDOW [INTERVAL_MS]
 * Runs until stdin is closed or reads a line; each line read from stdin
 * prints "<longest round trip ms> <pings answered> <pings sent>" since the
 * last such line (a ping still waiting counts with its time so far) and
 * starts a new period. Exit 125: the display could not be opened. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: pinger WINDOW [INTERVAL_MS]\n");
    return 125;
  }
  const Window window = (Window)strtoul(argv[1], NULL, 0);
  const double interval = argc > 2 ? atof(argv[2]) : 50.0;
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "pinger: cannot open the display\n");
    return 125;
  }
  const Window root = DefaultRootWindow(display);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  /* The answer is sent to the root window, for its structure or
   * substructure listeners (toolkits differ in the mask). */
  XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
  XSync(display, False);

  unsigned long serial = 0;  /* the ping waiting for its answer, 0: none */
  double sent_at = 0, next_at = now_ms(), longest = 0;
  long answered = 0, sent = 0;
  for (;;) {
    const double now = now_ms();
    if (!serial && now >= next_at) {
      XEvent e;
      memset(&e, 0, sizeof e);
      e.xclient.type = ClientMessage;
      e.xclient.window = window;
      e.xclient.message_type = protocols;
      e.xclient.format = 32;
      serial = (unsigned long)sent + 1;
      e.xclient.data.l[0] = (long)ping;
      e.xclient.data.l[1] = (long)serial; /* the timestamp field carries our serial */
      e.xclient.data.l[2] = (long)window;
      XSendEvent(display, window, False, NoEventMask, &e);
      XFlush(display);
      sent_at = now;
      ++sent;
      next_at = now + interval;
    }
    struct pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {0, POLLIN, 0}};
    const double wait = serial ? 1000.0 : next_at - now;
    if (!XPending(display)) poll(fds, 2, wait > 0 ? (int)wait + 1 : 0);
    while (XPending(display)) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type == ClientMessage && e.xclient.message_type == protocols && (Atom)e.xclient.data.l[0] == ping &&
          serial && (unsigned long)e.xclient.data.l[1] == serial) {
        const double trip = now_ms() - sent_at;
        if (trip > longest) longest = trip;
        ++answered;
        serial = 0;
      }
    }
    if (fds[1].revents) {
      char line[64];
      if (!fgets(line, sizeof line, stdin)) break;
      double held = longest;
      if (serial && now_ms() - sent_at > held) held = now_ms() - sent_at;
      printf("%.1f %ld %ld\n", held, answered, sent);
      fflush(stdout);
      longest = 0;
      answered = sent = 0;
      if (serial) sent = 1;
    }
  }
  XCloseDisplay(display);
  return 0;
}
