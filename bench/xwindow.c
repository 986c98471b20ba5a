/* What a benchmark needs of the X server, without a window manager:
 *   xwindow wait TITLE   prints "ready" once listening, then waits until a viewable top-level
 *                        window named TITLE exists, prints its id and ends.
 *   xwindow close ID     sends WM_DELETE_WINDOW to the window, as a close box does. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int named(Display* d, Window w, const char* title) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = NULL;
  int same = 0;
  if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    same = strcmp((const char*)data, title) == 0;
    XFree(data);
  }
  return same;
}

/* A viewable window named title among the children of parent, or one level further down
 * (a window manager's frame holds the program's window). */
static Window find(Display* d, Window parent, const char* title, int depth) {
  Window root, up, *children = NULL, found = 0;
  unsigned int n = 0;
  if (!XQueryTree(d, parent, &root, &up, &children, &n)) return 0;
  for (unsigned int i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    if (named(d, children[i], title))
      found = children[i];
    else if (depth > 0)
      found = find(d, children[i], title, depth - 1);
  }
  if (children) XFree(children);
  return found;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  Display* d = XOpenDisplay(NULL);
  if (!d) return 1;
  if (strcmp(argv[1], "wait") == 0) {
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    printf("ready\n");
    fflush(stdout);
    Window w;
    while (!(w = find(d, DefaultRootWindow(d), argv[2], 1))) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == CreateNotify) XSelectInput(d, e.xcreatewindow.window, PropertyChangeMask);
    }
    printf("%lu\n", (unsigned long)w);
  } else if (strcmp(argv[1], "close") == 0) {
    Window w = strtoul(argv[2], NULL, 10);
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
  } else {
    return 2;
  }
  XCloseDisplay(d);
  return 0;
}
