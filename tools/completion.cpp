/*
 * Turns the command table into the text of two shell scripts, one for bash and one for zsh. Both
 * settle the first word, then the second word of a group, and then complete by a key such as "run"
 * or "session new". An option's value name decides whether words, folders, files or nothing are
 * offered after it. Nothing here reads the command line or keeps state, so the output changes only
 * with the tables.
 */
#include "tools/completion.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "tools/command_table.h"

namespace tools {

namespace {

// What an option's value is, as its name in the help says: a few words
// ("terminal|window"), a folder (DIR), a file (PATH, FILE, OUT.csv,
// FILE.pdf|DIR), or anything (KEYS, N, NAME, URL).
enum class Value { none, words, folder, file, text };

// The order of the tests decides. "terminal|window" is all lower case and becomes words;
// "FILE.pdf|DIR" fails that test on its capitals and its dot, and then counts as a file because of
// the dot.
Value value_of(std::string_view name) {
  if (name.empty()) return Value::none;
  if (name == "DIR") return Value::folder;
  if (name.find('|') != std::string_view::npos && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || c == '-' || c == '|';
      }))
    return Value::words;
  if (name == "PATH" || name == "FILE" || name.find('.') != std::string_view::npos)
    return Value::file;
  return Value::text;
}

// "terminal|window" becomes "terminal window", the form that both compgen -W and a zsh "(...)"
// list take.
std::string words_of(std::string_view choices) {
  std::string words(choices);
  std::replace(words.begin(), words.end(), '|', ' ');
  return words;
}

// The command as the completion names it: "run", "session new".
std::string path_of(const Subcommand& sub) {
  return sub.group.empty() ? std::string(sub.name)
                           : std::string(sub.group) + " " + std::string(sub.name);
}

// The top-level words: the commands and the groups, in the table's order.
std::vector<std::string_view> top_words() {
  // A group has a row for each of its subcommands, so its word is kept only where it first
  // appears.
  std::vector<std::string_view> words;
  for (const Subcommand& sub : subcommands()) {
    const std::string_view word = sub.group.empty() ? sub.name : sub.group;
    if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
  }
  return words;
}

std::string joined(const std::vector<std::string_view>& words) {
  std::string text;
  for (const std::string_view word : words) text += (text.empty() ? "" : " ") + std::string(word);
  return text;
}

std::vector<std::string_view> names_in(std::string_view group) {
  std::vector<std::string_view> names;
  for (const Subcommand& sub : subcommands())
    if (sub.group == group) names.push_back(sub.name);
  return names;
}

// Text inside single quotes of a shell.
std::string single_quoted(std::string_view text) {
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A description inside an _arguments word: "[", "]" and ":" are its syntax.
std::string zsh_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // The backslash is escaped as well, or one in the text would swallow the character after it.
    if (c == '[' || c == ']' || c == ':' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string bash_completion() {
  std::string s =
      "# bash completion of course(1), written from its command table.\n"
      "_course() {\n"
      "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
      "    local command=\"\" options=\"\" i\n"
      "    COMPREPLY=()\n"
      "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
      "        COMPREPLY=($(compgen -W \"" +
      joined(top_words()) +
      " --help --version\" -- \"$cur\"))\n"
      "        return\n"
      "    fi\n"
      "    case \"${COMP_WORDS[1]}\" in\n";
  // The second word completes from the group's names. Further on, command holds both words, the
  // same key that path_of gives the later case patterns.
  for (const Group& group : groups()) {
    s += "    " + std::string(group.name) + ")\n";
    s += "        if [ \"$COMP_CWORD\" -eq 2 ]; then\n";
    s += "            COMPREPLY=($(compgen -W \"" + joined(names_in(group.name)) +
         " --help --version\" -- \"$cur\"))\n";
    s += "            return\n        fi\n";
    s += "        command=\"${COMP_WORDS[1]} ${COMP_WORDS[2]}\" ;;\n";
  }
  // This branch matches anything, so it has to follow the groups.
  s += "    *) command=\"${COMP_WORDS[1]}\" ;;\n    esac\n";
  // After "--" every word is a name.
  s += "    for ((i = 2; i < COMP_CWORD; i++)); do\n"
       "        if [ \"${COMP_WORDS[i]}\" = \"--\" ]; then\n"
       "            COMPREPLY=($(compgen -f -- \"$cur\"))\n"
       "            return\n"
       "        fi\n"
       "    done\n";
  // The value of the option before the cursor.
  s += "    case \"$command $prev\" in\n";
  for (const Subcommand& sub : subcommands())
    for (const cli::Option& option : sub.options) {
      const Value value = value_of(option.value);
      // An option without a value gets no pattern, so the word after it completes like any other.
      if (value == Value::none) continue;
      s += "    \"" + path_of(sub) + " " + std::string(option.name) + "\") ";
      if (value == Value::words)
        s += "COMPREPLY=($(compgen -W \"" + words_of(option.value) + "\" -- \"$cur\"))";
      else if (value == Value::folder)
        s += "COMPREPLY=($(compgen -d -- \"$cur\"))";
      else if (value == Value::file)
        s += "COMPREPLY=($(compgen -f -- \"$cur\"))";
      else
        s += ":";
      // The return also covers free text, where ":" leaves COMPREPLY empty: after "run s --keys"
      // neither options nor files are offered.
      s += "; return ;;\n";
    }
  s += "    esac\n";
  s += "    case \"$command\" in\n";
  for (const Subcommand& sub : subcommands()) {
    // A command skipped here leaves options empty and still gets --help, --version and "--" from
    // the last case.
    if (sub.options.empty()) continue;
    std::string names;
    for (const cli::Option& option : sub.options)
      names += (names.empty() ? "" : " ") + std::string(option.name);
    s += "    \"" + path_of(sub) + "\") options=\"" + names + "\" ;;\n";
  }
  s += "    esac\n";
  // With -o filenames readline treats the matches as file names, so it marks folders with a slash
  // and quotes special characters.
  s += "    case \"$cur\" in\n"
       "    -*) COMPREPLY=($(compgen -W \"$options --help --version --\" -- \"$cur\")) ;;\n"
       "    *) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
       "    esac\n"
       "}\n"
       "complete -o filenames -F _course course\n";
  return s;
}

// zsh counts words from 1 with "course" as the first, so the first argument is at CURRENT 2 where
// bash has COMP_CWORD 1.
std::string zsh_completion() {
  std::string s =
      "#compdef course\n"
      "# zsh completion of course(1), written from its command table.\n"
      "_course() {\n"
      "    local command\n"
      "    if (( CURRENT == 2 )); then\n"
      "        compadd -- " +
      joined(top_words()) +
      " --help --version\n"
      "        return\n"
      "    fi\n"
      "    case $words[2] in\n";
  for (const Group& group : groups()) {
    s += "    " + std::string(group.name) + ")\n";
    s += "        if (( CURRENT == 3 )); then\n";
    s += "            compadd -- " + joined(names_in(group.name)) + " --help --version\n";
    s += "            return\n        fi\n";
    // The key is saved before the shift, which moves the subcommand's name to the front, where
    // _arguments expects the command. For "course session new --l", CURRENT goes from 4 to 2.
    s += "        command=\"$words[2] $words[3]\"\n";
    s += "        shift 2 words; (( CURRENT -= 2 )) ;;\n";
  }
  s += "    *) command=$words[2]; shift words; (( CURRENT -= 1 )) ;;\n    esac\n";
  s += "    case $command in\n";
  for (const Subcommand& sub : subcommands()) {
    // -S stops _arguments from offering options after "--". The key is quoted because it may hold
    // a space.
    s += "    " + single_quoted(path_of(sub)) + ")\n        _arguments -S";
    for (const cli::Option& option : sub.options) {
      // Builds one _arguments spec, for example "--output[the folder of the built
      // course]:DIR:_files -/". For free text the action is a single space, which shows the
      // message and offers no matches.
      std::string form = std::string(option.name) + "[" + zsh_text(option.summary) + "]";
      const Value value = value_of(option.value);
      const std::string message = zsh_text(option.value);
      if (value == Value::words)
        form += ":" + message + ":(" + words_of(option.value) + ")";
      else if (value == Value::folder)
        form += ":" + message + ":_files -/";
      else if (value == Value::file)
        form += ":" + message + ":_files";
      else if (value == Value::text)
        form += ":" + message + ": ";
      // An option given again is allowed (the last one counts, or each adds).
      s += " \\\n            " + single_quoted("*" + form);
    }
    // The "(- *)" drops all other options and words once help is asked for. The braces stand
    // outside the quotes so that the shell expands them into one spec for -h and one for --help.
    s += " \\\n            '(- *)'{-h,--help}'[show the help]'";
    s += " \\\n            '(- *)--version[name the version]'";
    s += " \\\n            '*:file:_files' ;;\n";
  }
  // On first use zsh runs the autoloaded file itself, so its last line calls the function just
  // defined to answer that first Tab.
  s += "    esac\n}\n\n_course \"$@\"\n";
  return s;
}

}  // namespace tools
