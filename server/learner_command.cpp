// course learner add|remove|list|password --state DIR [--trainer] NAME
#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "server/accounts.h"
#include "server/commands.h"
#include "server/state.h"

namespace server {

const char* const help_learner =
    R"(usage: course learner add --state DIR [--trainer] NAME
       course learner remove --state DIR NAME
       course learner password --state DIR NAME
       course learner list --state DIR

The accounts of `course serve`, in the database of its state folder. add
makes an account (--trainer: one that may open the trainer's page), password
gives it a new password (and signs out its browsers), remove deletes the
account and its progress (its sessions stay in the state folder), list shows
every account.

The password is read from the first line of standard input when that is not
a terminal, else asked twice without echo. Passwords are kept only as
Argon2id hashes; one needs at least 8 characters. A NAME has 1 to 64
letters, digits, ".", "_", "-" or "@" and does not start with "." or "-".
)";

namespace {

// The password: the first line of standard input when that is not a
// terminal (for scripts), else asked twice without echo.
std::string read_password(std::string_view name) {
  std::string password;
  // Piped input is read without a prompt or a second entry. Only input that ends before any line
  // fails, with status 2; an empty line comes back as an empty password.
  if (!isatty(STDIN_FILENO)) {
    if (!std::getline(std::cin, password)) throw CommandFailure(2, "no password on standard input");
    // getline takes only the '\n', so a script with CRLF line ends would otherwise make the '\r'
    // part of the password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
  }
  termios saved{};
  tcgetattr(STDIN_FILENO, &saved);
  // Only ECHO is cleared in the copy, so line editing such as backspace keeps working, and saved
  // stays as it was for putting the terminal back.
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // TCSAFLUSH also drops what was typed but not yet read, so keys hit before the prompt do not end
  // up in the password.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  std::string again;
  std::cerr << "password for " << name << ": " << std::flush;
  std::getline(std::cin, password);
  std::cerr << "\nthe same again: " << std::flush;
  std::getline(std::cin, again);
  std::cerr << '\n';
  // Restored before the comparison, since the throw for differing passwords would otherwise leave
  // the user's shell without echo.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  if (password != again) throw CommandFailure(1, "the two passwords differ; nothing changed");
  return password;
}

}  // namespace

int learner_command(Args args) {
  if (args.empty()) throw CommandFailure(2, "give add, remove, list or password");
  const std::string action = args[0];
  std::string state;
  bool trainer = false;
  std::vector<std::string> names;
  // Options and names may come in any order after the action. When --state is given twice, the
  // last one counts.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--state" || arg.starts_with("--state=")) {
      if (arg == "--state") {
        if (i + 1 == args.size()) throw CommandFailure(2, "--state needs a DIR");
        // The next argument is taken as the folder whatever it looks like, and the increment keeps
        // the loop from reading it again as a NAME.
        state = args[++i];
      } else {
        // "--state=" has 8 characters, so "--state=/srv/c" gives "/srv/c". A bare "--state=" gives
        // an empty string, which is refused below just like a missing option.
        state = arg.substr(8);
      }
    } else if (arg == "--trainer") {
      trainer = true;
    } else if (arg.starts_with("--")) {
      throw CommandFailure(2, "unknown option " + arg);
    } else {
      // An argument with a single dash, such as "-x", also lands here and counts as a NAME.
      names.push_back(arg);
    }
  }
  if (state.empty()) throw CommandFailure(2, "give --state DIR");
  if (trainer && action != "add") throw CommandFailure(2, "--trainer goes with add");
  const bool needs_name = action != "list";
  if (needs_name && names.size() != 1) throw CommandFailure(2, "give one NAME");
  if (!needs_name && !names.empty()) throw CommandFailure(2, "list takes no NAME");

  const StateFolder folder(state);
  Database db(folder.database());
  Accounts accounts(db);
  try {
    if (action == "add") {
      // Checked before read_password is called, so that nobody types a password twice for a name
      // that is then refused.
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
    // Ends with status 1, for which main prints the message without pointing to --help.
    throw CommandFailure(1, problem.what());
  }
  return 0;
}

}  // namespace server
