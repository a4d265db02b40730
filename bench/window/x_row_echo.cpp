// x-row-echo: the reference for the window's key to screen. A plain X client
// with a window of the course window's first size (1280x800) that answers
// each key by drawing one text row again: a 1280x32 band of its picture,
// with a block in it shown or hidden by turns, put to the window at once.
// Nothing else: no toolkit, no font, no compare, no render.
//
// usage: x-row-echo   (DISPLAY names the display; the title is "course: reference")
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int width = 1280;
constexpr int height = 800;
constexpr int row_height = 32;  // a text row at scale 2
constexpr int row = 10;         // the row that changes

}  // namespace

int main() {
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) {
    std::fprintf(stderr, "x-row-echo: cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(x);
  const Window window = XCreateSimpleWindow(x, RootWindow(x, screen), 0, 0, width, height, 0,
                                            BlackPixel(x, screen), BlackPixel(x, screen));
  XStoreName(x, window, "course: reference");
  XSelectInput(x, window, KeyPressMask | ExposureMask);
  XMapWindow(x, window);
  const GC gc = XCreateGC(x, window, 0, nullptr);
  Visual* visual = DefaultVisual(x, screen);
  const int depth = DefaultDepth(x, screen);
  // The picture, 32 bits a pixel as the server's 24-bit visual takes it.
  std::vector<char> pixels(static_cast<std::size_t>(width) * height * 4, 0);
  XImage* image = XCreateImage(x, visual, static_cast<unsigned>(depth), ZPixmap, 0, pixels.data(),
                               width, height, 32, width * 4);
  bool shown = false;
  for (;;) {
    XEvent event{};
    XNextEvent(x, &event);
    if (event.type == Expose && event.xexpose.count == 0) {
      XPutImage(x, window, gc, image, 0, 0, 0, 0, width, height);
      XFlush(x);
    } else if (event.type == KeyPress) {
      // A character cell of the row (16x24 of its top 24 lines) on or off.
      shown = !shown;
      for (int y = row * row_height; y < row * row_height + 24; ++y)
        for (int px = 160; px < 176; ++px)
          std::memset(&pixels[(static_cast<std::size_t>(y) * width + px) * 4], shown ? 0xFF : 0, 3);
      XPutImage(x, window, gc, image, 0, row * row_height, 0, row * row_height, width, row_height);
      XFlush(x);
    }
  }
}
