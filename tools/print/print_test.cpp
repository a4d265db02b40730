// Printing through the helper, end to end: the sales call report run with
// `course run` to a PDF (read back with pdftotext and pdfinfo) and to a print
// spooler of the test's own (a cupsd on a private port whose printer writes
// each job to a file), and the destinations that fail with code 68 and send
// the report to the screen.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/course.h"
#include "testsupport/ports.h"
#include "tools/print/printed_text.h"

// Handed to both spawns below, so that a CUPS_SERVER set with setenv reaches lpstat, lpadmin and
// the other commands.
extern char** environ;

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// Seven blocks, with box characters and an accented letter in the lesson.
const std::vector<std::string> records = {
    "<Open the call \xDA\xC4\xC4\xBF caf\x82",
    " by greeting.",
    ">",
    " Second block",
    "",
    ">",
    "<Q1",
    " text",
    ">",
    ">",
    ">",
    ">",
    " Closing",
    " words.",
    ">",
};

// The tests look for several of these values again: "Pat Lee" comes from scenario_4 and
// scenario_5, "Press SPACE" from prompt_list[2], picked by prompt_index=2, and prompt_pos must
// still be 2579 after a failed print. Change a value here and its check must follow.
std::vector<std::string> report_cells() {
  return {"first_record=1",
          "last_record=30",
          "saved_answer[1]=Ask about the Harbour Street depot",
          "saved_answer[3]=A trial order of forty units",
          "scenario_4=Pat",
          "scenario_5=Lee",
          "scenario_6=Acme Tools",
          "prompt_list[2]=Press SPACE",
          "prompt_index=2",
          "exit_pause_mode=5",
          "prompt_pos=2579",
          "next_program=done"};
}

// The status stays -1 when the command could not be started or was ended by a signal; otherwise it
// is the exit status, 0 to 255.
struct Output {
  int status = -1;
  std::string out;
};

// Runs a command (no shell) with its output captured.
Output command(const std::vector<std::string>& args) {
  Output result;
  int pipe_fds[2] = {-1, -1};
  if (pipe(pipe_fds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  // argv needs pointers to writable characters, so they point into this copy, which has to outlive
  // the spawn and must not grow once they are taken.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return result;
  }
  char buffer[4096];
  ssize_t n = 0;
  // read() gives 0 once no process holds the write end, which is why the parent closed its own
  // above. Reading to the end before waitpid matters too: a child with more output than the pipe
  // holds would otherwise block while the parent waits for it.
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
    result.out.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// "Pages:" is six characters long, so atoi starts right behind it and skips the blanks: "Pages:
// 2" gives 2. Without such a line, as when pdfinfo could not run, the result is -1, which matches
// no expected page count.
int pdf_pages(const fs::path& pdf) {
  const Output info = command({"pdfinfo", pdf.string()});
  const auto at = info.out.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.out.c_str() + at + 6);
}

// The last argument "-" sends the text to standard output. pdftotext ends each page with a form
// feed, so the position of the first one tells page 1 from the rest.
std::string pdf_text(const fs::path& pdf) {
  return command({"pdftotext", "-layout", pdf.string(), "-"}).out;
}

// The search goes on one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa".
int count(const std::string& text, const std::string& part) {
  int found = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

// The report printed to `printer`, in a session of its own.
SessionRun print_report(const Scratch& scratch, const std::string& name,
                        const std::string& printer) {
  // Sessions that share a scratch folder need different names. The run stops at "done", the value
  // that report_cells() gives next_program.
  const Session session(scratch, Lesson{records}, report_cells(), name);
  return session.run("sales-call-report", "", {"--stop-at", "done", "--printer", printer});
}

// The printer failed: the message and the report went to the screen.
void expect_report_on_screen(const Session& session, const SessionRun& run, int code) {
  const auto faults = events(run.trace, "printer_fault");
  // An ASSERT, since it leaves the function before faults[0] could be read from an empty list.
  ASSERT_EQ(faults.size(), 1u) << run.err;
  EXPECT_EQ(faults[0]["code"], code);
  EXPECT_TRUE(events(run.trace, "printer").empty());
  const auto shown = session.show();
  // The message is 34 characters long and is compared from offset 19. In row 25 the prompt starts
  // at offset 68 and has 12 characters with its final blank, so the comparison runs to the end of
  // an 80-column row.
  EXPECT_EQ(screen_row(shown, 12).substr(19, 34), "A printer error has been detected,");
  EXPECT_EQ(screen_row(shown, 25).substr(68), "Press SPACE ");
}

TEST(PdfPrinter, TheReportAsPagesOfTextAndADocumentOfItsOwnAtEveryJob) {
  if (command({"pdftotext", "-v"}).status < 0) GTEST_SKIP() << "pdftotext is not installed";
  Scratch scratch;
  const fs::path pdf = scratch.path("report.pdf");
  const SessionRun first = print_report(scratch, "first", "pdf:" + pdf.string());
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(events(first.trace, "printer_fault").empty());
  // The opening form feed makes no empty page: the cover and the body.
  EXPECT_EQ(pdf_pages(pdf), 2);
  const std::string text = pdf_text(pdf);
  EXPECT_NE(text.find("CONDUCTING THE SALES CALL REPORT"), std::string::npos) << text;
  EXPECT_NE(text.find("Pat Lee"), std::string::npos);
  EXPECT_NE(text.find("Open the call ┌──┐ café"), std::string::npos) << text;
  EXPECT_NE(text.find("Ask about the Harbour Street depot"), std::string::npos);
  EXPECT_NE(text.find("A trial order of forty units"), std::string::npos);
  // The cover page is a page of its own: its text ends before the first form feed.
  EXPECT_LT(text.find("Acme Tools"), text.find('\f'));
  EXPECT_GT(text.find("Open the call"), text.find('\f'));

  // A second report printed to the same PDF replaces the document.
  const SessionRun second = print_report(scratch, "second", "pdf:" + pdf.string());
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(pdf_pages(pdf), 2);
  EXPECT_EQ(count(pdf_text(pdf), "CONDUCTING THE SALES CALL REPORT"), 1);
  // With the PDF gone, the next report starts a document of its own.
  fs::remove(pdf);
  ASSERT_EQ(print_report(scratch, "third", "pdf:" + pdf.string()).status, 0);
  EXPECT_EQ(pdf_pages(pdf), 2);
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(scratch.dir()))
    files += entry.path().filename().string().starts_with(".report.pdf") ? 1 : 0;
  EXPECT_EQ(files, 0);
}

TEST(PdfPrinter, AFolderThatIsNotThereIsCode68AndTheReportGoesToTheScreen) {
  Scratch scratch;
  const Session session(scratch, Lesson{records}, report_cells());
  const SessionRun run = session.run(
      "sales-call-report", "",
      {"--stop-at", "done", "--printer", "pdf:" + scratch.path("gone/report.pdf").string()});
  EXPECT_EQ(run.status, 3) << run.err;  // waiting at the screen report's first prompt
  expect_report_on_screen(session, run, 68);
  EXPECT_NE(events(run.trace, "printer_fault")[0]["reason"].get<std::string>().find("gone"),
            std::string::npos);
  // The failed print must not have made the missing folder either.
  EXPECT_FALSE(fs::exists(scratch.path("gone")));
}

TEST(PdfPrinter, WithoutItsFontIsCode68NamingThePackage) {
  Scratch scratch;
  const Session session(scratch, Lesson{records}, report_cells());
  setenv("COURSE_PRINT_FONT", scratch.path("no-such-font.ttf").c_str(), 1);
  const SessionRun run =
      session.run("sales-call-report", "",
                  {"--stop-at", "done", "--printer", "pdf:" + scratch.path("report.pdf").string()});
  unsetenv("COURSE_PRINT_FONT");
  EXPECT_EQ(run.status, 3) << run.err;
  expect_report_on_screen(session, run, 68);
  EXPECT_NE(
      events(run.trace, "printer_fault")[0]["reason"].get<std::string>().find("fonts-dejavu-core"),
      std::string::npos);
}

TEST(PdfPrinter, AJobCutShortOrFailingLeavesNoDocumentAndKeepsTheOneBefore) {
  if (command({"pdftotext", "-v"}).status < 0) GTEST_SKIP() << "pdftotext is not installed";
  Scratch scratch;
  const fs::path pdf = scratch.path("report.pdf");
  const std::string helper = (bin_dir() / "course-print").string();
  // Frames of the helper's input: "Hello" and a line end, then the end of the job.
  const std::string hello = R"(\007\000\000\000Hello\r\n)";
  const std::string end = R"(\377\377\377\377)";
  const auto job = [&](const std::string& frames) {
    return command({"sh", "-c", "printf '" + frames + "' | " + helper + " pdf " + pdf.string()});
  };
  // Cut short (the program was killed): nothing at the path.
  EXPECT_EQ(job(hello).status, 1);
  EXPECT_FALSE(fs::exists(pdf));
  // Nothing printed but the end: no blank document either.
  EXPECT_EQ(job(end).status, 0);
  EXPECT_FALSE(fs::exists(pdf));
  ASSERT_EQ(job(hello + end).status, 0);
  const std::string whole = read_file(pdf);
  EXPECT_NE(pdf_text(pdf).find("Hello"), std::string::npos);
  // A later job cut short, or one whose bytes cannot be kept, leaves the
  // whole document as it was.
  EXPECT_EQ(job(R"(\005\000\000\000Other)").status, 1);
  EXPECT_EQ(read_file(pdf), whole);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(scratch.dir()))
    files += entry.path().filename().string().starts_with(".report.pdf") ? 1 : 0;
  EXPECT_EQ(files, 0);
}

TEST(PdfPrinter, AHelperThatDiesWithoutAnAnswerIsAPrinterFaultAtOnce) {
  Scratch scratch;
  // The programs, with a helper that answers the opening, leaves a process
  // holding its output, and is killed.
  const fs::path programs = scratch.path("programs");
  fs::create_directory(programs);
  for (const auto& entry : fs::directory_iterator(bin_dir()))
    if (entry.path().filename() != "course-print")
      fs::create_symlink(entry.path(), programs / entry.path().filename());
  std::ofstream(programs / "course-print") << "#!/bin/sh\necho 0\nsleep 20 &\nkill -9 $$\n";
  fs::permissions(programs / "course-print", fs::perms::owner_all);
  const Session session(scratch, Lesson{records}, report_cells());
  const SessionRun run = session.run("sales-call-report", "",
                                     {"--stop-at", "done", "--programs", programs.string(),
                                      "--printer", "pdf:" + scratch.path("report.pdf").string()});
  expect_report_on_screen(session, run, 25);
  EXPECT_NE(events(run.trace, "printer_fault")[0]["reason"].get<std::string>().find(
                "ended without an answer (killed by signal 9)"),
            std::string::npos)
      << "the end was waited for, not seen";
  // The process it left holds no lock of the session.
  EXPECT_EQ(course({"session", "set", session.file().string(), "pause_mode=0"}).status, 0);
}

// A program directory whose printing helper is the shell script `helper`.
fs::path programs_with_helper(const Scratch& scratch, const std::string& helper) {
  const fs::path programs = scratch.path("programs");
  fs::create_directory(programs);
  for (const auto& entry : fs::directory_iterator(bin_dir()))
    if (entry.path().filename() != "course-print")
      fs::create_symlink(entry.path(), programs / entry.path().filename());
  std::ofstream(programs / "course-print") << "#!/bin/sh\n" << helper;
  fs::permissions(programs / "course-print", fs::perms::owner_all);
  return programs;
}

TEST(PdfPrinter, TheProgramKeepsThePrintedBytesInTheHelpersFileAndHearsItsFailureAtTheNextLine) {
  {
    // A helper that keeps the file, takes what comes on its input and
    // answers the end: the report's bytes are in the file, the input holds
    // the end of the job alone.
    Scratch scratch;
    const fs::path programs =
        programs_with_helper(scratch, ": > \"$2.prn\"\necho 0\ncat > \"$2.frames\"\necho 0\n");
    const Session session(scratch, Lesson{records}, report_cells());
    const fs::path pdf = scratch.path("report.pdf");
    const SessionRun run = session.run(
        "sales-call-report", "",
        {"--stop-at", "done", "--programs", programs.string(), "--printer", "pdf:" + pdf.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(events(run.trace, "printer_fault").empty());
    EXPECT_NE(read_file(pdf.string() + ".prn").find("CONDUCTING THE SALES CALL REPORT"),
              std::string::npos);
    EXPECT_EQ(read_file(pdf.string() + ".frames"), std::string(4, '\xFF'));
  }
  // A helper that fails after it has opened the destination: the program
  // hears it at its first line, before a byte is printed.
  Scratch scratch;
  const fs::path programs = programs_with_helper(
      scratch, ": > \"$2.prn\"\nprintf '0\\n27 paper jam\\n'\ncat > \"$2.rest\"\n");
  const Session session(scratch, Lesson{records}, report_cells());
  const SessionRun run = session.run("sales-call-report", "",
                                     {"--stop-at", "done", "--programs", programs.string(),
                                      "--printer", "pdf:" + scratch.path("report.pdf").string()});
  expect_report_on_screen(session, run, 27);
  EXPECT_EQ(events(run.trace, "printer_fault")[0]["reason"], "paper jam");
  EXPECT_EQ(read_file(scratch.path("report.pdf.prn")), "");
}

TEST(PrintOnce, AReportPrintedWholeIsNotPrintedAgainWhenTheProgramStartsAgain) {
  // The saves of the report program: the job recorded (1), the job done
  // (2), the hand-over (3). A failing save stops the program.
  const struct {
    int failing_save;
    int reports_after_the_second_run;
  } cases[] = {
      {1, 1},  // nothing was printed: the second run prints
      {2, 1},  // printed, not known to be: the file taken back, printed whole again
      {3, 1},  // printed and known to be: not again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing_save);
    Scratch scratch;
    const Session session(scratch, Lesson{records}, report_cells());
    const std::string paper = scratch.path("paper.prn").string();
    const std::vector<std::string> options{"--stop-at", "done", "--printer", "file:" + paper};
    setenv("COURSE_IO_FAULTS",
           ("sales-call-report/fsync:EIO@" + std::to_string(c.failing_save)).c_str(), 1);
    const SessionRun cut = session.run("sales-call-report", "", options);
    unsetenv("COURSE_IO_FAULTS");
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.err.find("sales-call-report: " + session.file().string() +
                           ": cannot save the session (flush: Input/output error)"),
              std::string::npos)
        << cut.err;
    const SessionRun again = session.run("sales-call-report", "", options);
    ASSERT_EQ(again.status, 0) << again.err;
    const std::string printed = fs::exists(paper) ? read_file(paper) : "";
    EXPECT_EQ(count(printed, "CONDUCTING THE SALES CALL REPORT"), c.reports_after_the_second_run);
    EXPECT_EQ(events(again.trace, "printer").empty(), c.failing_save == 3);
    // Handed over, the job is behind it: the next run prints anew.
    session.set({"pause_mode=0"});
    ASSERT_EQ(session.run("sales-call-report", "", options).status, 0);
    EXPECT_EQ(count(read_file(paper), "CONDUCTING THE SALES CALL REPORT"),
              c.reports_after_the_second_run + 1);
  }
}

TEST(PrinterFiles, ReadableByTheirOwnerOnly) {
  Scratch scratch;
  const mode_t before = umask(027);
  const SessionRun to_file = print_report(scratch, "a", "file:" + scratch.path("a.prn").string());
  const SessionRun to_pdf = print_report(scratch, "b", "pdf:" + scratch.path("b.pdf").string());
  umask(before);
  ASSERT_EQ(to_file.status, 0) << to_file.err;
  ASSERT_EQ(to_pdf.status, 0) << to_pdf.err;
  for (const char* name : {"a.prn", "b.pdf", "b.pdf.prn"}) {
    struct stat info {};
    ASSERT_EQ(stat(scratch.path(name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }
}

TEST(PrinterFiles, AFifoIsRefusedNotWaitedFor) {
  Scratch scratch;
  for (const std::string kind : {"file:", "pdf:"}) {
    SCOPED_TRACE(kind);
    // The first three letters name the files of each round: "fil.fifo" for "file:" and "pdf.fifo"
    // for "pdf:".
    const fs::path fifo = scratch.path(kind.substr(0, 3) + ".fifo");
    const std::string printer = kind + fifo.string();
    const Session session(scratch, Lesson{records}, report_cells(), kind.substr(0, 3));
    // Named when the FIFO is there: the runner refuses it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const CourseRun refused = course({"run", session.file().string(), "sales-call-report",
                                      "--stop-at", "done", "--printer", printer});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("not a file"), std::string::npos) << refused.err;
    // Put there after the session was set: the program finds the printer
    // unavailable, at once.
    fs::remove(fifo);
    session.set({"printer=" + printer});
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // No --printer this time: the printer comes from the session, where it was set while the path
    // was free. For the PDF, open() looks at the type with stat before it opens anything, so no
    // reader or writer of the FIFO is waited for.
    const SessionRun run = session.run("sales-call-report", "", {"--stop-at", "done"});
    expect_report_on_screen(session, run, 68);
  }
}

// A print spooler of the test's own: cupsd in a scratch folder, on a free
// port of the loopback interface, with one printer, "capture", whose backend
// appends each job's document to a file.
class PrivateSpooler {
 public:
  // A step that fails leaves its reason in problem_ instead of failing the test, and the tests
  // then skip. The order matters: the port goes into the configuration, cupsd must answer before
  // lpadmin can add the printer, and CUPS_SERVER must be set before either is asked.
  explicit PrivateSpooler(const Scratch& scratch) : root_(scratch.path("cups")) {
    if (command({"sh", "-c", "command -v cupsd"}).status != 0) {
      problem_ = "cupsd is not installed";
      return;
    }
    port_ = free_port();
    fs::create_directories(root_ / "spool" / "tmp");
    for (const char* folder : {"cache", "state", "log", "ppd", "bin/backend"})
      fs::create_directories(root_ / folder);
    // ServerBin is the scratch folder's bin, so cupsd looks there for all its helper programs.
    // These come from the installed CUPS by links, while bin/backend stays a real folder with the
    // test's backend alone.
    for (const char* folder : {"filter", "daemon", "cgi-bin", "notifier", "monitor", "driver"})
      fs::create_directory_symlink(fs::path("/usr/lib/cups") / folder, root_ / "bin" / folder);
    // CUPS runs a backend without arguments to list its devices. For a job the sixth argument, if
    // given, is the document's file; otherwise the document comes on standard input. DEVICE_URI
    // "capture:/x/captured" is cut to "/x/captured", the file to append to.
    write(root_ / "bin/backend/capture",
          "#!/bin/sh\n"
          "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; fi\n"
          "out=\"${DEVICE_URI#capture:}\"\n"
          "if [ -n \"$6\" ]; then cat \"$6\" >> \"$out\"; else cat >> \"$out\"; fi\n");
    // A file written by ofstream has no execute permission, and cupsd could not run it.
    fs::permissions(root_ / "bin/backend/capture", fs::perms::owner_all);
    write(root_ / "cupsd.conf", "Listen 127.0.0.1:" + std::to_string(port_) +
                                    "\nServerName 127.0.0.1\nLogLevel warn\nBrowsing Off\n"
                                    "DefaultAuthType None\nWebInterface No\n"
                                    "<Location />\n Order allow,deny\n Allow all\n</Location>\n"
                                    "<Policy default>\n <Limit All>\n  Order allow,deny\n"
                                    "  Allow all\n </Limit>\n</Policy>\n");
    const std::string r = root_.string();
    write(root_ / "cups-files.conf",
          "ServerRoot " + r + "\nRequestRoot " + r + "/spool\nCacheDir " + r + "/cache\nStateDir " +
              r + "/state\nServerBin " + r + "/bin\nDataDir /usr/share/cups\nErrorLog " + r +
              "/log/error_log\nAccessLog " + r + "/log/access_log\nPageLog " + r +
              "/log/page_log\nFileDevice Yes\n");
    // With -f cupsd stays in the foreground, so pid_ is the server itself; one that went to the
    // background would be another process than the one signalled and waited for later.
    std::vector<std::string> args{"cupsd",           "-f", "-c",
                                  r + "/cupsd.conf", "-s", r + "/cups-files.conf"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid_, "cupsd", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      // A failed spawn need not leave a usable pid; -1 keeps the destructor from signalling
      // anything.
      pid_ = -1;
      problem_ = "cupsd cannot be started";
      return;
    }
    // From here until the destructor, CUPS clients started by this process talk to this server and
    // not to the machine's own.
    setenv("CUPS_SERVER", server().c_str(), 1);
    if (!answers()) {
      problem_ = "cupsd did not answer on " + server() + " (see " + r + "/log/error_log)";
      return;
    }
    // The URI scheme "capture" picks the backend of that name. The raw queue passes documents on
    // unfiltered, so the captured bytes can be compared exactly, and -E after -p lets the printer
    // accept jobs.
    if (command(
            {"lpadmin", "-p", "capture", "-E", "-v", "capture:" + captured().string(), "-m", "raw"})
            .status != 0)
      problem_ = "lpadmin cannot add a printer to the test's cupsd";
  }

  ~PrivateSpooler() {
    // The spooler is declared after the Scratch in the tests and so is destroyed first, while its
    // folder is still there for cupsd to close down in.
    unsetenv("CUPS_SERVER");
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }

  // Why the spooler is not there; empty when it is.
  const std::string& problem() const { return problem_; }
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
  fs::path captured() const { return root_ / "captured"; }

  // The bytes the printer got, once they are `expected_size` long (or the
  // time is up).
  std::string wait_for(std::size_t expected_size) const {
    // The job is printed after the program has ended, hence the polling. When the time is up,
    // whatever has arrived is returned, and the caller's comparison shows what is missing.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string bytes;
    while (std::chrono::steady_clock::now() < until) {
      bytes = read_file(captured());
      if (bytes.size() >= expected_size) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return bytes;
  }

 private:
  static void write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }

  bool answers() const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (command({"lpstat", "-r"}).out.find("is running") != std::string::npos) return true;
      int status = 0;
      // With WNOHANG the result is 0 while cupsd runs; its pid means that it has exited, and
      // waiting out the ten seconds would be pointless.
      if (waitpid(pid_, &status, WNOHANG) == pid_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  fs::path root_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::string problem_;
};

TEST(SpoolerPrinter, TheReportReachesThePrinterAsUtf8TextOrRaw) {
  Scratch scratch;
  const PrivateSpooler spooler(scratch);
  if (!spooler.problem().empty())
    GTEST_SKIP() << "no spooler of the test's own: " << spooler.problem();
  // The bytes the report prints, from a file printer.
  ASSERT_EQ(print_report(scratch, "file", "file:" + scratch.path("bytes.prn").string()).status, 0);
  const std::string bytes = scratch.read("bytes.prn");
  ASSERT_FALSE(bytes.empty());

  const SessionRun text = print_report(scratch, "text", "lp:capture");
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(events(text.trace, "printer_fault").empty()) << text.trace.size();
  // The same lesson and cells print the same bytes, so the file printer's output gives the
  // expected job. The length to wait for is that of the UTF-8 text: "┌──┐ café" is 9 bytes in
  // CP437 but 18 in UTF-8.
  const std::string expected = print::spooler_text(bytes);
  EXPECT_EQ(spooler.wait_for(expected.size()), expected);
  EXPECT_NE(expected.find("┌──┐ café"), std::string::npos);

  // The backend appends, so without this the raw job would follow the text job in the file.
  fs::remove(spooler.captured());
  const SessionRun raw = print_report(scratch, "raw", "lp:capture,raw");
  ASSERT_EQ(raw.status, 0) << raw.err;
  EXPECT_EQ(spooler.wait_for(bytes.size()), bytes);
}

TEST(SpoolerPrinter, AnUnknownPrinterIsCode68AndTheReportGoesToTheScreen) {
  Scratch scratch;
  const PrivateSpooler spooler(scratch);
  if (!spooler.problem().empty())
    GTEST_SKIP() << "no spooler of the test's own: " << spooler.problem();
  const Session session(scratch, Lesson{records}, report_cells());
  const SessionRun run = session.run("sales-call-report", "",
                                     {"--stop-at", "done", "--printer", "lp:no-such-printer"});
  EXPECT_EQ(run.status, 3) << run.err;
  expect_report_on_screen(session, run, 68);
  // Still the value the session started with: the failed print did not move it.
  EXPECT_EQ(session.get("prompt_pos"), "2579");
  EXPECT_NE(
      events(run.trace, "printer_fault")[0]["reason"].get<std::string>().find("no-such-printer"),
      std::string::npos);
}

// The helper hands a spooler job to course-print-lp beside it; a helper
// without it says so in its answer, as an unavailable printer.
TEST(SpoolerPrinter, AHelperWithoutItsSpoolerHalfAnswersCode68) {
  Scratch scratch;
  const fs::path alone = scratch.path("course-print");
  fs::copy_file(bin_dir() / "course-print", alone);
  const Output answer = command({alone.string(), "lp", "capture", "text"});
  EXPECT_EQ(answer.status, 1);
  // The answer is the code, a blank and the reason; the blank keeps a longer number from matching.
  EXPECT_TRUE(answer.out.starts_with("68 ")) << answer.out;
  EXPECT_NE(answer.out.find("course-print-lp"), std::string::npos) << answer.out;
}

TEST(SpoolerPrinter, ASpoolerThatIsDownIsCode68AndTheReportGoesToTheScreen) {
  Scratch scratch;
  // Nothing listens on a port just closed.
  const int port = free_port();
  setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
  for (const std::string printer : {"lp", "lp:office", "lp,raw"}) {
    SCOPED_TRACE(printer);
    const Session session(scratch, Lesson{records}, report_cells(), "s" + printer.substr(2));
    const SessionRun run =
        session.run("sales-call-report", "", {"--stop-at", "done", "--printer", printer});
    EXPECT_EQ(run.status, 3) << run.err;
    expect_report_on_screen(session, run, 68);
  }
  unsetenv("CUPS_SERVER");
}

}  // namespace
