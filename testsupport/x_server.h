// An X server of the test's own (Xvfb on a display it picks), for the front
// ends' tests on a real display. Its name (":N") is empty where Xvfb is not
// installed or did not start; the server ends with the object.
#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

class XServer {
 public:
  // `screen` as Xvfb takes it: WIDTHxHEIGHTxDEPTH.
  explicit XServer(const std::string& screen = "1600x1000x24");
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& name() const { return name_; }

  static bool installed();

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace testsupport
