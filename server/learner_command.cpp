// course learner add|remove|list|password [--config FILE | --state DIR] [--trainer] NAME
#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "server/accounts.h"
#include "server/commands.h"
#include "server/config.h"
#include "server/state.h"

namespace server {

const char* const help_learner =
    R"(usage: course learner add [--state DIR | --config FILE] [--trainer] NAME
       course learner remove [--state DIR | --config FILE] NAME
       course learner password [--state DIR | --config FILE] NAME
       course learner list [--state DIR | --config FILE]

The accounts of `course serve`, in the database of its state folder. add
makes an account (--trainer: one that may open the trainer's page), password
gives it a new password (and signs out its browsers), remove deletes the
account and its progress (its sessions stay in the state folder), list shows
every account.

The state folder is the one --state names, else the state setting of the
configuration file (--config FILE, or /etc/course/serve.toml, the file of
course-serve.service). Run as root on a state folder that another user owns
(the course user of the service), the command acts as that user, so that the
server can still write every file it makes.

The password is read from the first line of standard input when that is not
a terminal, else asked twice without echo. Passwords are kept only as
Argon2id hashes; one needs at least 8 characters. A NAME has 1 to 64
letters, digits, ".", "_", "-" or "@" and does not start with "." or "-".
)";

namespace {

// The terminal's settings before the prompt turned echo off: a signal that
// ends or stops the command puts them back first (and a stopped command,
// continued, turns echo off again for the rest of the prompt).
termios prompt_saved{};
termios prompt_quiet{};
constexpr std::array prompt_signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU};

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
  QuietTerminal() {
    tcgetattr(STDIN_FILENO, &prompt_saved);
    prompt_quiet = prompt_saved;
    prompt_quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    for (std::size_t i = 0; i < prompt_signals.size(); ++i)
      previous_.at(i) = std::signal(prompt_signals.at(i), restore_then_raise);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &prompt_quiet);
  }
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
  if (!isatty(STDIN_FILENO)) {
    if (!std::getline(std::cin, password)) throw CommandFailure(2, "no password on standard input");
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
  }
  std::string again;
  {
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

}  // namespace

int learner_command(Args args) {
  if (args.empty()) throw CommandFailure(2, "give add, remove, list or password");
  const std::string action = args[0];
  std::string state;
  std::optional<std::string> config;
  bool trainer = false;
  std::vector<std::string> names;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--state" || arg.starts_with("--state=")) {
      if (arg == "--state") {
        if (i + 1 == args.size()) throw CommandFailure(2, "--state needs a DIR");
        state = args[++i];
      } else {
        state = arg.substr(8);
      }
    } else if (arg == "--config" || arg.starts_with("--config=")) {
      if (arg == "--config") {
        if (i + 1 == args.size()) throw CommandFailure(2, "--config needs a FILE");
        config = args[++i];
      } else {
        config = arg.substr(9);
      }
    } else if (arg == "--trainer") {
      trainer = true;
    } else if (arg.starts_with("--")) {
      throw CommandFailure(2, "unknown option " + arg);
    } else {
      names.push_back(arg);
    }
  }
  if (state.empty()) {
    if (const auto file = config_to_read(config, false)) {
      const ServeConfig settings = read_config(*file);
      if (!settings.state) throw CommandFailure(1, file->string() + ": no state folder in it");
      state = settings.state->string();
    }
  }
  if (state.empty()) throw CommandFailure(2, "give --state DIR or --config FILE");
  if (trainer && action != "add") throw CommandFailure(2, "--trainer goes with add");
  const bool needs_name = action != "list";
  if (needs_name && names.size() != 1) throw CommandFailure(2, "give one NAME");
  if (!needs_name && !names.empty()) throw CommandFailure(2, "list takes no NAME");

  act_as_owner(state);
  const StateFolder folder(state);
  Database db(folder.database());
  Accounts accounts(db);
  try {
    if (action == "add") {
      if (const std::string problem = name_problem(names[0]); !problem.empty())
        throw CommandFailure(2, problem);
      accounts.add(names[0], read_password(names[0]), trainer);
      std::cout << (trainer ? "trainer " : "learner ") << names[0] << " added\n";
    } else if (action == "remove") {
      accounts.remove(names[0]);
      std::cout << "learner " << names[0] << " removed\n";
    } else if (action == "password") {
      accounts.set_password(names[0], read_password(names[0]));
      std::cout << "password of " << names[0] << " changed\n";
    } else if (action == "list") {
      for (const Learner& learner : accounts.list())
        std::cout << learner.name << (learner.trainer ? "\ttrainer" : "\tlearner") << '\n';
    } else {
      throw CommandFailure(2,
                           "unknown action \"" + action + "\"; give add, remove, list or password");
    }
  } catch (const AccountError& problem) {
    throw CommandFailure(1, problem.what());
  }
  return 0;
}

}  // namespace server
