/*
 * Finds a viewable top-level window by its title prefix and sends it synthetic key events through
 * Xlib. The connection opened by the constructor lasts until the destructor. find_window has to
 * succeed before press has any effect, because press sends to the window id kept from the latest
 * search. Events may wait in Xlib's output buffer until flush pushes them out.
 */
#include "frontends/window/x_keys.h"

#include <X11/Xlib.h>

#include <string_view>
#include <thread>

namespace frontends::window {

namespace {

Display* display_of(void* display) {
  return static_cast<Display*>(display);
}

// The shown top-level window whose title begins with "course: ", or 0.
Window course_window(Display* x) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) return 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(x, children[i], &name) == 0 || name == nullptr) continue;
    // Compared before XFree, since the view points into name's own memory.
    const bool ours = std::string_view(name).starts_with("course: ");
    XFree(name);
    XWindowAttributes attributes{};
    if (ours && XGetWindowAttributes(x, children[i], &attributes) != 0 &&
        attributes.map_state == IsViewable)
      found = children[i];
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

DisplayKeys::DisplayKeys() : display_(XOpenDisplay(nullptr)) {}

DisplayKeys::~DisplayKeys() {
  if (display_ != nullptr) XCloseDisplay(display_of(display_));
}

bool DisplayKeys::find_window(std::chrono::seconds limit) {
  Display* x = display_of(display_);
  if (x == nullptr) return false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Looks at least once, even with a limit of zero. Each look overwrites window_, so a timeout
  // leaves it 0 and later presses do nothing.
  while ((window_ = course_window(x)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return window_ != 0;
}

void DisplayKeys::press(const std::string& key_name) {
  Display* x = display_of(display_);
  if (x == nullptr || window_ == 0) return;
  // Zeroing leaves state at 0, so the event reports no modifier such as Shift as held.
  XKeyEvent key{};
  key.display = x;
  key.window = window_;
  key.root = DefaultRootWindow(x);
  key.time = CurrentTime;
  key.same_screen = True;
  key.keycode = XKeysymToKeycode(x, XStringToKeysym(key_name.c_str()));
  for (const int type : {KeyPress, KeyRelease}) {
    key.type = type;
    XSendEvent(x, window_, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
               reinterpret_cast<XEvent*>(&key));
  }
}

void DisplayKeys::flush() {
  if (display_ != nullptr) XFlush(display_of(display_));
}

}  // namespace frontends::window
