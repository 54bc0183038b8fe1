/* firstmap: starts a program and reports when its first top-level window is
 * mapped on the display ($DISPLAY), without polling: the root window's
 * substructure events are selected before the program is started, and the
 * MapNotify of a new top-level window ends the wait.
 *
 * Usage: firstmap PROGRAM [ARG...]
 * Prints "<milliseconds from fork to MapNotify> <pid> <window id>" on one line
 * of stdout (flushed), then waits for the program and exits with its status.
 * Exit 125: the display could not be opened or the program could not start. */
#include <X11/Xlib.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: firstmap PROGRAM [ARG...]\n");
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
  for (;;) {
    XEvent event;
    XNextEvent(display, &event); /* blocks on the X connection */
    if (event.type != MapNotify || event.xmap.override_redirect) continue;
    printf("%.2f %d 0x%lx\n", now_ms() - start, (int)pid, (unsigned long)event.xmap.window);
    fflush(stdout);
    break;
  }
  XCloseDisplay(display);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}
