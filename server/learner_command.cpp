// course learner add|remove|list|password|link|import|report --state DIR ...
#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "platform/session.h"
#include "platform/session_lock.h"
#include "server/accounts.h"
#include "server/commands.h"
#include "server/config.h"
#include "server/learner_enrol.h"
#include "server/state.h"
#include "course/server_options.h"

namespace server {

const char* const help_learner =
    R"(usage: course learner add --state DIR [--trainer] [--group G]... [--all-groups]
           NAME
       course learner group --state DIR [--group G]... [--all-groups] NAME
       course learner remove --state DIR [--delete-files] NAME
       course learner password --state DIR NAME
       course learner link --state DIR [--url URL] [--expires HOURS] NAME
       course learner import --state DIR [--links OUT.csv] [--url URL]
           [--expires HOURS] FILE.csv
       course learner report --state DIR [--courses DIR] [--group G]
           [--course C] --csv
       course learner list --state DIR

The accounts of `course serve`, in the database of its state folder. add
makes an account (--trainer: one that may open the trainer's page), password
gives it a new password (and signs out its browsers), list shows every
account with its groups.

remove deletes the account, its sign-ins and its progress; a running server
closes the learner's pages and stops their course within a second. The
learner's sessions and reports are moved to DIR/removed/ID-NAME/, out of
every account's reach (--delete-files: deleted). An id is never given again,
so a new account never finds a removed one's files.

--database URI takes the accounts from a PostgreSQL database that several
servers share (postgresql://USER@HOST/NAME, as `course serve --database`),
in place of the state folder's course.db.

Groups: --group G (again for more groups) puts the account in group G;
group gives an account these groups in place of its own (none: no group). A
trainer sees the learners who share a group with them, every learner with
--all-groups, and, in no group, the learners in no group (so a server that
uses no groups shows every learner to every trainer). Trainers are never
rows of the trainer's view.

import makes an account for each row of FILE.csv: the learner's name, their
group (empty: none; "a; b" for two) and whether they are a trainer ("yes",
"trainer", "1" or "true"; else empty), with a header row name,group,trainer
or without. Each new account gets a one-time sign-in link, printed as the
CSV row name,link (or written to --links OUT.csv, readable by its owner
only): the link sets the learner's password on first use and stops working
after that, or after --expires HOURS (default 72). Names that are taken
already get no account and no link (and are told on standard error); a
file with a bad row changes nothing. link gives one account a new link (its
old link stops working). --url is the server's address as learners reach it
(default http://127.0.0.1:8080).

report --csv prints the cohort (every learner, or those of --group G; with
--courses DIR the course's titles and the results by the names the course
scripts give) as CSV: one row a learner and course.

The state folder is the one --state names, else the state setting of the
configuration file (--config FILE, or /etc/course/serve.toml, the file of
course-serve.service). Run as root on a state folder that another user owns
(the course user of the service), the command acts as that user, so that the
server can still write every file it makes.

The password is read from the first line of standard input when that is not
a terminal, else asked twice without echo. Passwords are kept only as
Argon2id hashes, links only as hashes; one has 8 to 1024 bytes. A NAME has
1 to 64 letters, digits, ".", "_", "-" or "@" and does not start with "."
or "-".
)";

namespace {

// The terminal's settings before the prompt turned echo off: a signal that
// ends or stops the command puts them back first (and a stopped command,
// continued, turns echo off again for the rest of the prompt).
termios prompt_saved{};
termios prompt_quiet{};
// The first four end the command by default, the last three stop it. restore_then_raise treats
// both kinds alike; only after a stop does it come back from raise.
constexpr std::array prompt_signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU};

// Lets the signal take its default action once the terminal is back, so that the shell sees the
// command ended or stopped by that very signal. errno is saved because the handler can run between
// a failed call of the interrupted code and its look at errno.
void restore_then_raise(int signal_number) {
  const int saved_errno = errno;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &prompt_saved);
  std::signal(signal_number, SIG_DFL);
  // The signal is blocked while its handler runs: let it through now.
  sigset_t only{};
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signal_number);
  // Here only after a stop and a SIGCONT: the prompt goes on without echo.
  std::signal(signal_number, restore_then_raise);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &prompt_quiet);
  errno = saved_errno;
}

// Echo off while it lives, back as it was on every way out.
class QuietTerminal {
 public:
  // The order keeps the terminal recoverable: both settings are filled before a handler that uses
  // them is in place, and the handlers are in place before echo goes off. TCSAFLUSH also drops
  // input typed ahead of the prompt.
  QuietTerminal() {
    tcgetattr(STDIN_FILENO, &prompt_saved);
    prompt_quiet = prompt_saved;
    prompt_quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    for (std::size_t i = 0; i < prompt_signals.size(); ++i)
      previous_.at(i) = std::signal(prompt_signals.at(i), restore_then_raise);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &prompt_quiet);
  }
  // Echo comes back while the handlers still stand; only then does each signal get the handler it
  // had before.
  ~QuietTerminal() {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &prompt_saved);
    for (std::size_t i = 0; i < prompt_signals.size(); ++i)
      std::signal(prompt_signals.at(i), previous_.at(i));
  }
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;

 private:
  std::array<void (*)(int), prompt_signals.size()> previous_{};
};

// As root on a state folder of another user: become that user.
void act_as_owner(const std::filesystem::path& state) {
  // Nothing changes unless the command runs as root and the folder exists under another owner. The
  // order is fixed: once setuid has given up root, the process may no longer change its groups, so
  // they go first. setuid as root also replaces the real and the saved id, so there is no way back
  // for the rest of the command.
  struct stat owner {};
  if (geteuid() != 0 || stat(state.c_str(), &owner) != 0 || owner.st_uid == 0) return;
  if (setgroups(0, nullptr) != 0 || setgid(owner.st_gid) != 0 || setuid(owner.st_uid) != 0)
    throw CommandFailure(
        1, "cannot act as the owner of " + state.string() + ": " + std::strerror(errno));
}

// The password: the first line of standard input when that is not a
// terminal (for scripts), else asked twice without echo.
std::string read_password(std::string_view name) {
  std::string password;
  // Input from a pipe is taken without a prompt or a repeat. getline keeps the \r of a CRLF line
  // end, so it is cut off; spaces stay part of the password.
  if (!isatty(STDIN_FILENO)) {
    if (!std::getline(std::cin, password)) throw CommandFailure(2, "no password on standard input");
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
  }
  std::string again;
  {
    // The block ends the quiet time before the entries are compared, so echo is back before a
    // failure is thrown. The prompts go to standard error to keep standard output for results, and
    // the line breaks are written here because Enter is not echoed.
    const QuietTerminal quiet;
    std::cerr << "password for " << name << ": " << std::flush;
    std::getline(std::cin, password);
    std::cerr << "\nthe same again: " << std::flush;
    std::getline(std::cin, again);
    std::cerr << '\n';
  }
  if (password != again) throw CommandFailure(1, "the two passwords differ; nothing changed");
  return password;
}

// The text has to be a number as a whole: 72 passes, 72h stops before the h, an empty text has no
// digits, and 0, -5 and 8761 lie outside the range. A number too large for 64 bits is reported by
// from_chars itself.
std::int64_t hours(const std::string& text) {
  std::int64_t count = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (problem != std::errc() || end != text.data() + text.size() || count <= 0 || count > 24 * 365)
    throw CommandFailure(
        2, "--expires takes a whole number of hours (1 to 8760), found \"" + text + "\"");
  return count;
}

// Waits (a few seconds at most) until no course runs on the learner's
// sessions: the server stops them once it sees the account gone.
bool wait_for_sessions(const std::filesystem::path& folder) {
  // Tries each session's lock in turn; an exception from SessionLock counts as a course that still
  // runs. The deadline is looked at after a whole pass, so there is at least one, then another
  // about every 200 ms for some 10 seconds. A folder that cannot be opened yields no entries and
  // counts as free.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    bool free = true;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (entry.path().extension() != ".session" || entry.is_symlink()) continue;
      try {
        const platform::SessionLock lock(entry.path());
      } catch (const std::exception&) {
        free = false;
      }
    }
    if (free) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// The removed learner's files: moved out of the learners' folder, or deleted.
void put_away_files(const StateFolder& state, std::int64_t id, const std::string& name,
                    bool delete_files) {
  // The folder is named by the account's id, which is why accounts.remove hands the id back. A
  // learner without a folder has nothing to put away.
  const auto folder = state.root() / "learners" / std::to_string(id);
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error))) return;
  if (!wait_for_sessions(folder))
    std::cerr << "course learner: a course of " << name
              << " still runs; its files go all the same\n";
  // The account is already gone here and a failure does not bring it back, so the messages say so
  // and name the folder that still holds files.
  if (delete_files) {
    std::filesystem::remove_all(folder, error);
    if (error)
      throw CommandFailure(1, "the account is removed, but its files in " + folder.string() +
                                  " could not be deleted: " + error.message());
    std::cout << "its files are deleted\n";
    return;
  }
  const auto to = state.removed_folder(id, name);
  std::filesystem::rename(folder, to, error);
  if (error)
    throw CommandFailure(1, "the account is removed, but its files could not be moved from " +
                                folder.string() + ": " + error.message());
  std::cout << "its files are in " << to.string() << '\n';
}

}  // namespace

// Works in a fixed order: the options are read, the state folder is settled, the combinations are
// checked, and only then does the command take on the owner's identity, open the database and act.
// A command line refused by those checks has not touched the database. CommandFailure gets 2 for
// wrong usage and 1 when the command could not be carried out.
int learner_command(Args args) {
  if (args.empty())
    throw CommandFailure(2, "give add, remove, list, password, group, link, import or report");
  LearnerOptions o;
  o.action = args[0];
  cli::Parsed line;
  try {
    line = cli::parse(cli::learner_options, args.subspan(1));
  } catch (const cli::UsageError& problem) {
    throw CommandFailure(2, problem.what());
  }
  o.names = line.words;
  std::optional<std::string> config;
  // Groups add up; a later value of another option replaces the earlier one. hours runs here, so a
  // bad --expires is refused before the database is opened.
  for (const auto& [arg, value] : line.options) {
    if (arg == "--state")
      o.state = value;
    else if (arg == "--config")
      config = value;
    else if (arg == "--database")
      o.database = value;
    else if (arg == "--group")
      o.groups.push_back(value);
    else if (arg == "--url")
      o.url = value;
    else if (arg == "--links")
      o.links = value;
    else if (arg == "--courses")
      o.courses = value;
    else if (arg == "--course")
      o.course = value;
    else if (arg == "--expires")
      o.expires_hours = hours(value);
    else if (arg == "--trainer")
      o.trainer = true;
    else if (arg == "--all-groups")
      o.all_groups = true;
    else if (arg == "--csv")
      o.csv = true;
    else if (arg == "--delete-files")
      o.delete_files = true;
  }
  // The configuration file is read only when --state is missing, so with --state its database
  // setting is not used either. When it is read, a --database on the command line still wins over
  // the file's.
  if (o.state.empty()) {
    if (const auto file = config_to_read(config, false)) {
      const ServeConfig settings = read_config(*file);
      if (!settings.state) throw CommandFailure(1, file->string() + ": no state folder in it");
      o.state = settings.state->string();
      if (o.database.empty() && settings.database) o.database = *settings.database;
    }
  }
  if (o.state.empty()) throw CommandFailure(2, "give --state DIR or --config FILE");
  const bool adds = o.action == "add";
  const bool regroups = o.action == "group";
  if (o.trainer && !adds) throw CommandFailure(2, "--trainer goes with add");
  if (o.all_groups && !adds && !regroups)
    throw CommandFailure(2, "--all-groups goes with add and group");
  // With add, the command line tells whether the account is a trainer. For group only the database
  // knows, so that case is checked further down, once the account is found.
  if (o.all_groups && adds && !o.trainer)
    throw CommandFailure(2, "--all-groups goes with --trainer");
  if (o.delete_files && o.action != "remove")
    throw CommandFailure(2, "--delete-files goes with remove");
  if (!o.groups.empty() && !adds && !regroups && o.action != "report")
    throw CommandFailure(2, "--group goes with add, group and report");
  if (o.action == "report" && o.groups.size() > 1)
    throw CommandFailure(2, "report takes one --group");
  for (const std::string& group : o.groups)
    if (const std::string problem = group_problem(group); !problem.empty())
      throw CommandFailure(2, problem);
  const bool needs_name = o.action != "list" && o.action != "report";
  if (needs_name && o.names.size() != 1)
    throw CommandFailure(2, o.action == "import" ? "give one FILE.csv" : "give one NAME");
  if (!needs_name && !o.names.empty()) throw CommandFailure(2, o.action + " takes no NAME");
  if (o.action == "report" && !o.csv) throw CommandFailure(2, "report prints CSV: give --csv");
  // Every file of the state folder is its owner's only.
  umask(0077);

  // Has to come before StateFolder and Database are set up, so that files made from here on belong
  // to the folder's owner and not to root. With the umask above, a file asked for with mode 0666
  // gets 0600.
  act_as_owner(o.state);
  const StateFolder folder(o.state);
  Database db(o.database.empty() ? folder.database().string() : o.database);
  Accounts accounts(db);
  try {
    if (adds) {
      // The name is checked before the password is asked for, and the password is read before the
      // transaction starts, so that no transaction waits on someone typing.
      if (const std::string problem = name_problem(o.names[0]); !problem.empty())
        throw CommandFailure(2, problem);
      const std::string password = read_password(o.names[0]);
      // unique drops only equal neighbours, so the sort comes first: b, a, b becomes a, b, b and
      // then a, b.
      std::sort(o.groups.begin(), o.groups.end());
      o.groups.erase(std::unique(o.groups.begin(), o.groups.end()), o.groups.end());
      // The account and its groups go in together: an account without its groups would count as
      // one in no group, which other trainers may see. highest_id_used brings in what the state
      // folder knows of earlier ids, since a removed learner's files still carry theirs.
      db.transaction([&] {
        const std::int64_t id =
            accounts.add(o.names[0], password, o.trainer, folder.highest_id_used());
        accounts.set_membership(id, Membership{o.groups, o.all_groups});
      });
      std::cout << (o.trainer ? "trainer " : "learner ") << o.names[0] << " added\n";
    } else if (regroups) {
      std::sort(o.groups.begin(), o.groups.end());
      o.groups.erase(std::unique(o.groups.begin(), o.groups.end()), o.groups.end());
      std::optional<Learner> found;
      for (const Learner& learner : accounts.list())
        if (learner.name == o.names[0]) found = learner;
      if (!found) throw CommandFailure(1, "there is no learner " + o.names[0]);
      if (o.all_groups && !found->trainer)
        throw CommandFailure(2, "--all-groups is for trainers; " + o.names[0] + " is a learner");
      accounts.set_membership(found->id, Membership{o.groups, o.all_groups});
      std::cout << "groups of " << o.names[0] << " set\n";
    } else if (o.action == "remove") {
      // The account has to go first, because put_away_files waits for the courses to stop and a
      // server stops them only once the account is gone. The flush shows this line before that
      // wait.
      const std::int64_t id = accounts.remove(o.names[0]);
      std::cout << "learner " << o.names[0] << " removed\n" << std::flush;
      put_away_files(folder, id, o.names[0], o.delete_files);
    } else if (o.action == "password") {
      accounts.set_password(o.names[0], read_password(o.names[0]));
      std::cout << "password of " << o.names[0] << " changed\n";
    } else if (o.action == "list") {
      for (const Learner& learner : accounts.list()) {
        const Membership membership = accounts.membership(learner.id);
        std::string groups;
        // Groups a and b become "a; b", the form the import file uses. For an account with all
        // groups, that phrase takes the place of the list.
        for (const std::string& group : membership.groups)
          groups += (groups.empty() ? "" : "; ") + group;
        if (membership.all_groups) groups = "all groups";
        std::cout << learner.name << (learner.trainer ? "\ttrainer" : "\tlearner")
                  << (groups.empty() ? "" : "\t" + groups) << '\n';
      }
    } else if (o.action == "link" || o.action == "import" || o.action == "report") {
      // Called inside the try, so that an AccountError from there is turned into a CommandFailure
      // like the others; its result becomes the command's.
      return enrol_command(o, db, accounts);
    } else {
      throw CommandFailure(
          2, "unknown action \"" + o.action +
                 "\"; give add, remove, list, password, group, link, import or report");
    }
  } catch (const AccountError& problem) {
    throw CommandFailure(1, problem.what());
  }
  return 0;
}

}  // namespace server
