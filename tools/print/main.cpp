// course-print: the printing helper of the programs (platform/print_helper.h).
//   course-print pdf PATH
//   course-print lp NAME text|raw
// Reads the printer operations as frames on standard input and answers each
// with a status line on standard output. It is linked statically and lays
// out PDFs itself; a spooler job is handed, with the same streams, to
// course-print-lp beside it, so that the spooler's library and everything
// it loads cost a PDF nothing.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/print/job.h"
#include "tools/print/pdf_destination.h"
#include "tools/print/print_failure.h"

namespace {

constexpr std::string_view spooler_helper = "course-print-lp";

// The folder this program was started from, with its final slash.
std::string own_folder() {
  std::array<char, 4096> path{};
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  const std::string self(path.data(), static_cast<std::size_t>(n));
  return self.substr(0, self.find_last_of('/') + 1);
}

// Replaces this process by the spooler helper; returns only when it cannot.
int hand_to_spooler(char** argv) {
  const std::string helper = own_folder() + std::string(spooler_helper);
  std::array<char*, 5> args{const_cast<char*>(spooler_helper.data()), argv[1], argv[2], argv[3],
                            nullptr};
  ::execv(helper.c_str(), args.data());
  print::answer({print::device_unavailable,
                 "the spooler helper " + helper + " cannot be started: " + std::strerror(errno)});
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A program that has gone must not take the helper with it half-way.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string_view kind = argc > 1 ? argv[1] : "";
  if (kind == "pdf" && argc == 3 && *argv[2]) {
    print::PdfDestination out(argv[2]);
    return print::run_job(out);
  }
  if (kind == "lp" && argc == 4 &&
      (std::string_view(argv[3]) == "text" || std::string_view(argv[3]) == "raw"))
    return hand_to_spooler(argv);
  std::fprintf(stderr,
               "usage: course-print pdf PATH | course-print lp PRINTER text|raw\n"
               "The printing helper of the course programs: it reads their printer\n"
               "operations on standard input and answers on standard output.\n");
  print::answer({print::device_unavailable, "the printing helper was started wrongly"});
  return 2;
}
