// course learner add|remove|list|password --state DIR [--trainer] NAME
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "platform/session.h"
#include "platform/session_lock.h"
#include "server/accounts.h"
#include "server/commands.h"
#include "server/state.h"

namespace server {

const char* const help_learner =
    R"(usage: course learner add --state DIR [--trainer] NAME
       course learner remove --state DIR [--delete-files] NAME
       course learner password --state DIR NAME
       course learner list --state DIR

The accounts of `course serve`, in the database of its state folder. add
makes an account (--trainer: one that may open the trainer's page), password
gives it a new password (and signs out its browsers), list shows every
account.

remove deletes the account, its sign-ins and its progress; a running server
closes the learner's pages and stops their course within a second. The
learner's sessions and reports are moved to DIR/removed/ID-NAME/, out of
every account's reach (--delete-files: deleted). An id is never given again,
so a new account never finds a removed one's files.

The password is read from the first line of standard input when that is not
a terminal, else asked twice without echo. Passwords are kept only as
Argon2id hashes; one has 8 to 1024 bytes. A NAME has 1 to 64
letters, digits, ".", "_", "-" or "@" and does not start with "." or "-".
)";

namespace {

// The password: the first line of standard input when that is not a
// terminal (for scripts), else asked twice without echo.
std::string read_password(std::string_view name) {
  std::string password;
  if (!isatty(STDIN_FILENO)) {
    if (!std::getline(std::cin, password)) throw CommandFailure(2, "no password on standard input");
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
  }
  termios saved{};
  tcgetattr(STDIN_FILENO, &saved);
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  std::string again;
  std::cerr << "password for " << name << ": " << std::flush;
  std::getline(std::cin, password);
  std::cerr << "\nthe same again: " << std::flush;
  std::getline(std::cin, again);
  std::cerr << '\n';
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  if (password != again) throw CommandFailure(1, "the two passwords differ; nothing changed");
  return password;
}

// Waits (a few seconds at most) until no course runs on the learner's
// sessions: the server stops them once it sees the account gone.
bool wait_for_sessions(const std::filesystem::path& folder) {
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
  const auto folder = state.root() / "learners" / std::to_string(id);
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error))) return;
  if (!wait_for_sessions(folder))
    std::cerr << "course learner: a course of " << name
              << " still runs; its files go all the same\n";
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

int learner_command(Args args) {
  if (args.empty()) throw CommandFailure(2, "give add, remove, list or password");
  const std::string action = args[0];
  std::string state;
  bool trainer = false;
  bool delete_files = false;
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
    } else if (arg == "--trainer") {
      trainer = true;
    } else if (arg == "--delete-files") {
      delete_files = true;
    } else if (arg.starts_with("--")) {
      throw CommandFailure(2, "unknown option " + arg);
    } else {
      names.push_back(arg);
    }
  }
  if (state.empty()) throw CommandFailure(2, "give --state DIR");
  if (trainer && action != "add") throw CommandFailure(2, "--trainer goes with add");
  if (delete_files && action != "remove")
    throw CommandFailure(2, "--delete-files goes with remove");
  // Every file of the state folder is its owner's only.
  umask(0077);
  const bool needs_name = action != "list";
  if (needs_name && names.size() != 1) throw CommandFailure(2, "give one NAME");
  if (!needs_name && !names.empty()) throw CommandFailure(2, "list takes no NAME");

  const StateFolder folder(state);
  Database db(folder.database());
  Accounts accounts(db);
  try {
    if (action == "add") {
      if (const std::string problem = name_problem(names[0]); !problem.empty())
        throw CommandFailure(2, problem);
      accounts.add(names[0], read_password(names[0]), trainer, folder.highest_id_used());
      std::cout << (trainer ? "trainer " : "learner ") << names[0] << " added\n";
    } else if (action == "remove") {
      const std::int64_t id = accounts.remove(names[0]);
      std::cout << "learner " << names[0] << " removed\n" << std::flush;
      put_away_files(folder, id, names[0], delete_files);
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
