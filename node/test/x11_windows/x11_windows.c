/* A test client of the screen source tests: opens top-level windows of one
 * colour each on $DISPLAY, each with a name, an application class, the
 * client's process id and an application icon of the window's colour,
 * prints "<window id> <name>" per window once they are all shown, and
 * closes them when its standard input ends. Each window is an application
 * of its own (its class is its name).
 *
 * Arguments: one "name:RRGGBB:x:y:width:height" per window. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kIconSize = 16 };

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "x11_windows: cannot open display %s\n",
            getenv("DISPLAY") ? getenv("DISPLAY") : "(unset)");
    return 2;
  }
  int screen = DefaultScreen(display);
  Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  Atom icon_atom = XInternAtom(display, "_NET_WM_ICON", False);
  Window windows[16];
  int count = 0;
  for (int i = 1; i < argc && count < 16; ++i) {
    char name[256];
    unsigned colour = 0;
    int x = 0, y = 0, width = 0, height = 0;
    if (sscanf(argv[i], "%255[^:]:%x:%d:%d:%d:%d", name, &colour, &x, &y,
               &width, &height) != 6 ||
        width <= 0 || height <= 0) {
      fprintf(stderr, "x11_windows: bad window %s\n", argv[i]);
      return 2;
    }
    XSetWindowAttributes attributes;
    attributes.background_pixel = colour;
    attributes.override_redirect = False;
    Window window = XCreateWindow(
        display, RootWindow(display, screen), x, y, (unsigned)width,
        (unsigned)height, 0, CopyFromParent, InputOutput, CopyFromParent,
        CWBackPixel | CWOverrideRedirect, &attributes);
    XStoreName(display, window, name);
    XClassHint hint;
    hint.res_name = name;
    /* The class names the application: icons are kept per application. */
    hint.res_class = name;
    XSetClassHint(display, window, &hint);
    long pid = (long)getpid();
    XChangeProperty(display, window, pid_atom, XA_CARDINAL, 32, PropModeReplace,
                    (unsigned char*)&pid, 1);
    /* The icon: width, height, then opaque ARGB pixels of the colour. */
    long icon[2 + kIconSize * kIconSize];
    icon[0] = kIconSize;
    icon[1] = kIconSize;
    for (int p = 0; p < kIconSize * kIconSize; ++p)
      icon[2 + p] = (long)(0xff000000u | colour);
    XChangeProperty(display, window, icon_atom, XA_CARDINAL, 32,
                    PropModeReplace, (unsigned char*)icon,
                    2 + kIconSize * kIconSize);
    XMapWindow(display, window);
    windows[count++] = window;
  }
  XSync(display, False);
  /* Let the server paint the backgrounds before the ids are announced. */
  for (int i = 0; i < count; ++i)
    XClearWindow(display, windows[i]);
  XSync(display, False);
  for (int i = 0, a = 1; i < count; ++i, ++a) {
    char name[256];
    sscanf(argv[a], "%255[^:]", name);
    printf("%lu %s\n", (unsigned long)windows[i], name);
  }
  fflush(stdout);
  char buffer[64];
  while (read(0, buffer, sizeof(buffer)) > 0) {
  }
  XCloseDisplay(display);
  return 0;
}
