/*
 * Holds the command-line tables of the two commands: for each option its name, a word for its
 * value and a line of help. The arrays are private to this file, and other code reaches them
 * through the three constants at the end. --state, --config, --database and --courses stand in
 * both lists with their own help texts, so a change to one often concerns the other.
 */
#include "course/server_options.h"

#include <array>

namespace cli {

namespace {

constexpr std::array serve_list{
    Option{"--config", "FILE", "read the settings from FILE"},
    Option{"--courses", "DIR", "the folder of the course folders"},
    Option{"--state", "DIR", "the server's folder: database and sessions"},
    Option{"--listen", "ADDR:PORT", "where to listen"},
    Option{"--database", "URI", "a PostgreSQL database several servers share"},
    Option{"--secure-cookies", "", "mark the sign-in cookie Secure"},
    Option{"--public-origin", "URL", "the origin learners' browsers reach"},
    Option{"--trusted-proxy", "ADDR", "the reverse proxy's address"},
    Option{"--max-players", "N", "courses played at once"},
    Option{"--allow-root", "", "serve even as root"},
};

constexpr std::array learner_list{
    Option{"--state", "DIR", "the server's folder"},
    Option{"--config", "FILE", "the configuration file that names it"},
    Option{"--database", "URI", "a PostgreSQL database several servers share"},
    Option{"--group", "G", "a group of the account (again for more)"},
    Option{"--all-groups", "", "a trainer who sees every learner"},
    Option{"--trainer", "", "an account that may open the trainer's page"},
    Option{"--delete-files", "", "delete the removed learner's files"},
    Option{"--url", "URL", "the server's address as learners reach it"},
    Option{"--expires", "HOURS", "how long a sign-in link works"},
    Option{"--links", "OUT.csv", "write the links to a file"},
    Option{"--courses", "DIR", "the course folders, for the report"},
    Option{"--course", "C", "the report of one course"},
    Option{"--csv", "", "the report as CSV"},
};

// The size is written out, unlike in the lists above, and has to grow with each new action.
constexpr std::array<std::string_view, 8> learner_action_list{
    "add", "remove", "list", "password", "group", "link", "import", "report"};

}  // namespace

// Namespace-scope constants are private to their file unless declared extern, so these need the
// header's declarations to be visible elsewhere.
const Options serve_options = serve_list;
const Options learner_options = learner_list;
const std::span<const std::string_view> learner_actions = learner_action_list;

}  // namespace cli
