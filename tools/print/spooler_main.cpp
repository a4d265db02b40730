// course-print-lp: the spooler half of the printing helper, started by
// course-print for `course-print lp NAME text|raw` with the job's streams.
//   course-print-lp lp NAME text|raw
#include <csignal>
#include <cstdio>
#include <string_view>

#include "tools/print/job.h"
#include "tools/print/print_failure.h"
#include "tools/print/spooler_destination.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (argc == 4 && std::string_view(argv[1]) == "lp" &&
      (std::string_view(argv[3]) == "text" || std::string_view(argv[3]) == "raw")) {
    print::SpoolerDestination out(argv[2], std::string_view(argv[3]) == "raw");
    return print::run_job(out);
  }
  std::fprintf(stderr,
               "usage: course-print-lp lp PRINTER text|raw\n"
               "The spooler half of course-print: it sends the printer operations on\n"
               "standard input to the print spooler and answers on standard output.\n");
  print::answer({print::device_unavailable, "the spooler helper was started wrongly"});
  return 2;
}
