#!/usr/bin/env python3
"""Writes the manual page course(1) from the help texts of a built `course`.

    manpage.py COURSE OUT [CHANGELOG]

The page holds `course --help`, the `--help` of every command it lists and
the list of the lesson programs that `course help program` prints, so the
manual and the command's own help say the same. Its date is that of
SOURCE_DATE_EPOCH, else of the latest entry of CHANGELOG (debian/changelog),
so that two builds of one source write the same page.
"""
import datetime
import email.utils
import os
import re
import subprocess
import sys


def help_of(course, words):
    done = subprocess.run([course, *words, "--help"], capture_output=True, text=True, check=True)
    return done.stdout


def roff(text):
    """Text as roff lines shown as they are (inside .nf)."""
    lines = []
    for line in text.rstrip("\n").split("\n"):
        line = line.replace("\\", "\\e").replace("-", "\\-")
        if line.startswith((".", "'")):
            line = "\\&" + line
        lines.append(line)
    return "\n".join(lines)


def commands(overview):
    """The command words of each line under "commands:" ("session new", "run")."""
    found = []
    listing = False
    for line in overview.split("\n"):
        if line.strip() == "commands:":
            listing = True
            continue
        if listing and not line.startswith("  "):
            break
        if not listing:
            continue
        words = []
        for word in line.split():
            if not re.fullmatch(r"[a-z][a-z-]*", word):
                break
            words.append(word)
        if words and words not in found:
            found.append(words)
    return found


def page_date(changelog):
    """The date of the page: SOURCE_DATE_EPOCH, else the changelog's latest entry."""
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    when = None
    if epoch:
        when = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc)
    elif changelog and os.path.exists(changelog):
        with open(changelog, encoding="utf-8") as file:
            for line in file:
                if line.startswith(" -- ") and "  " in line[4:]:
                    when = email.utils.parsedate_to_datetime(line.rsplit("  ", 1)[1].strip())
                    break
    if when is None:
        when = datetime.datetime.now(datetime.timezone.utc)
    return when.strftime("%Y-%m-%d")


def filled(text):
    """Prose as filled roff paragraphs, one .PP a paragraph."""
    lines = []
    for paragraph in text.strip("\n").split("\n\n"):
        lines.append(".PP")
        lines.append(roff(" ".join(paragraph.split())))
    return lines


def listing(text):
    """Text shown as it is, from the left margin: the help texts are laid out
    for 80 columns, and the page's indentation would push them past it."""
    return [".in 0", ".nf", roff(text), ".fi", ".in"]


OPTIONS = [
    ("\\-h, \\-\\-help", "Print the help of the command it follows (course \\-\\-help, "
     "course run \\-\\-help, course learner add \\-\\-help) and exit 0."),
    ("\\-\\-version", "Print the name and the version and exit 0; every command takes it."),
    ("\\-\\-option VALUE, \\-\\-option=VALUE",
     "Every option that takes a value takes it either way; \\-\\-option= gives an empty value."),
    ("\\-\\-", "Ends the options: every word after it is a file, a folder or a name, even when "
     "it starts with \\-. Any other word that starts with \\- and is not an option of the "
     "command is refused as an unknown option, exit status 2."),
]

EXIT_STATUS = [
    ("0", "Done: the run stopped at \\-\\-stop\\-at or a program ended; a check found the "
     "course sound."),
    ("1", "Anything else: a bad session file, a file that cannot be written, a course with "
     "problems, a session in use, a program that crashed."),
    ("2", "A usage error: an unknown option or command, a missing or wrong argument, a path "
     "that is not there; the message names the command and ends with the hint to its "
     "\\-\\-help."),
    ("3", "course run: the keys ran out while a program waits for one (the session is saved "
     "in that state)."),
    ("4", "course run and course play: a program fault (standard error: PROGRAM: message)."),
    ("5", "course run: stopped at \\-\\-max\\-starts."),
    ("128+N", "The run was stopped by signal N (SIGTERM, SIGINT, SIGHUP)."),
]

ENVIRONMENT = [
    ("XDG_STATE_HOME", "The learners' sessions of the courses taken by folder or name: "
     "$XDG_STATE_HOME/course/COURSE/LEARNER.session (default ~/.local/state)."),
    ("XDG_CACHE_HOME", "Where a course taken from its sources is built: "
     "$XDG_CACHE_HOME/course/built/ (default ~/.cache)."),
    ("XDG_DATA_HOME, XDG_DATA_DIRS", "Where installed courses are found by name: "
     "course/courses/NAME under each (defaults ~/.local/share and /usr/local/share:/usr/share)."),
    ("XDG_RUNTIME_DIR", "The folder of the live screen that course play shares with its "
     "programs, when it is there and writable."),
    ("HOME", "The defaults of the folders above."),
    ("TMPDIR", "The work folder of course storyboard (default /tmp)."),
    ("DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER", "A display for course play \\-\\-display "
     "window; without one the window display is refused."),
    ("TERM, LC_ALL, LC_CTYPE, LANG", "The terminal course play draws on and its character set."),
    ("COURSE_PRINT_FONT", "The font file of the printer's PDF pages (default: the DejaVu Sans "
     "Mono of fonts\\-dejavu\\-core)."),
]


def tagged(entries):
    """Entries of a list: each tag on a line of its own, its text indented below."""
    lines = []
    for tag, text in entries:
        lines += [".TP", ".B " + tag, text]
    return lines


def main():
    course, out = sys.argv[1], sys.argv[2]
    changelog = sys.argv[3] if len(sys.argv) > 3 else None
    overview = help_of(course, [])
    version = subprocess.run([course, "--version"], capture_output=True, text=True,
                             check=True).stdout.split("\n")[0]
    paragraphs = overview.split("\n\n")
    synopsis = paragraphs[0].replace("usage: ", "", 1)
    summary = " ".join(paragraphs[1].split()) if len(paragraphs) > 1 else ""
    name_line = re.sub(r"^The course command: ", "", summary).rstrip(".")

    page = [
        f'.TH COURSE 1 "{page_date(changelog)}" "{version}" "User Commands"',
        # Left-aligned and unhyphenated: paths and options stay whole.
        ".ad l",
        ".nh",
        ".SH NAME",
        "course \\- " + roff(name_line),
        ".SH SYNOPSIS",
        ".nf",
        roff(synopsis),
        "course COMMAND \\-\\-help",
        "course \\-\\-help | \\-\\-version",
        ".fi",
        ".SH DESCRIPTION",
        *filled("\n\n".join(paragraphs[1:2] + paragraphs[3:])),
        ".SH COMMANDS",
        *listing(re.sub(r"^commands:\n", "", paragraphs[2] if len(paragraphs) > 2 else "")),
        ".PP",
        "Each command in full, as its \\-\\-help prints it:",
    ]
    for words in commands(overview):
        page += [f'.SS "course {" ".join(words)}"', *listing(help_of(course, words))]
    page += [".SH OPTIONS", *tagged(OPTIONS)]
    page += [".SH EXIT STATUS", *tagged(EXIT_STATUS)]
    page += [".SH ENVIRONMENT", *tagged(ENVIRONMENT)]
    programs = subprocess.run([course, "help", "program"], capture_output=True, text=True,
                              check=True).stdout
    page += [".SH LESSON PROGRAMS", *listing(programs)]
    page += [
        ".SH FILES",
        ".TP",
        ".I /usr/share/course/courses/",
        "The installed courses, which course run, course play and course list know by name.",
        ".TP",
        ".I /etc/course/serve.toml",
        "The configuration of course serve and course learner (package course\\-server).",
        ".TP",
        ".I /usr/share/bash\\-completion/completions/course",
        ".TQ",
        ".I /usr/share/zsh/vendor\\-completions/_course",
        "The completion of the commands, options and option values in bash and zsh.",
        ".SH SEE ALSO",
        "The documentation in",
        ".IR /usr/share/doc/course/ :",
        "README.md (the overview), authors\\-guide.md (writing a course),",
        "course\\-script.md (the course script reference), programs/ (the reference of",
        "each lesson program), front\\-ends.md (the displays and the server's pages) and",
        "serving.md (running the course server).",
        ".PP",
        ".BR lp (1),",
        ".BR systemctl (1),",
        ".BR fail2ban\\-client (1)",
    ]
    with open(out, "w", encoding="utf-8") as file:
        file.write("\n".join(page) + "\n")


if __name__ == "__main__":
    main()
