// Keys typed on an X display, as a person's keyboard would send them to the
// window of `course play` there (the display's own headers stay in the file
// that uses them: their macros clash with the tests').
#pragma once

#include <chrono>
#include <string>

namespace frontends::window {

class DisplayKeys {
 public:
  // The display named by DISPLAY.
  DisplayKeys();
  ~DisplayKeys();
  DisplayKeys(const DisplayKeys&) = delete;
  DisplayKeys& operator=(const DisplayKeys&) = delete;

  // Waits for the window titled "course: ..." to be shown; false if none is.
  bool find_window(std::chrono::seconds limit);
  // A press and a release of the key of that X key name ("a", "Return").
  void press(const std::string& key_name);
  // Sends what was pressed so far.
  void flush();

 private:
  void* display_ = nullptr;
  unsigned long window_ = 0;
};

}  // namespace frontends::window
