/* firstmap: starts a program and reports when its first top-level window is
 * mapped on the display ($DISPLAY), without polling: the root window's
 * substructure events are selected before the program is started, and the
 * MapNotify of a new top-level window ends the wait.
 *
 * Usage: firstmap [-n NAME] PROGRAM [ARG...]
 * Prints "<milliseconds from fork to MapNotify> <pid> <window id>" on one line
 * of stdout (flushed), then waits for the program and exits with its status.
 * With -n, the wait goes on to the first mapped top-level window whose name
 * begins with NAME (the program's main window, where a splash comes first),
 * reported on a second line the same way.
 * Exit 125: the display could not be opened or the program could not start. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

/* Whether a window's name (WM_NAME, as the window manager would show it)
 * begins with prefix. */
static int name_begins_with(Display *display, Window window, const char *prefix) {
  XTextProperty property;
  int found = 0;
  if (XGetWMName(display, window, &property) && property.value) {
    found = strncmp((const char *)property.value, prefix, strlen(prefix)) == 0;
    XFree(property.value);
  }
  return found;
}

int main(int argc, char **argv) {
  const char *name = NULL;
  if (argc >= 3 && strcmp(argv[1], "-n") == 0) {
    name = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc < 2) {
    fprintf(stderr, "usage: firstmap [-n NAME] PROGRAM [ARG...]\n");
    return 125;
  }
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "firstmap: cannot open the display\n");
    return 125;
  }
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);  /* the selection is active before the program runs */

  const double start = now_ms();
  pid_t pid = fork();
  if (pid < 0) return 125;
  if (pid == 0) {
    close(ConnectionNumber(display));
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int first = 1;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event); /* blocks on the X connection */
    if (event.type != MapNotify || event.xmap.override_redirect) continue;
    const double at = now_ms() - start;
    if (first) {
      printf("%.2f %d 0x%lx\n", at, (int)pid, (unsigned long)event.xmap.window);
      fflush(stdout);
      first = 0;
    }
    if (!name) break;
    if (name_begins_with(display, event.xmap.window, name)) {
      printf("%.2f %d 0x%lx\n", at, (int)pid, (unsigned long)event.xmap.window);
      fflush(stdout);
      break;
    }
  }
  XCloseDisplay(display);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}
