#!/usr/bin/env python3
"""Writes the manual page course(1) from the help texts of a built `course`.

    manpage.py COURSE OUT

The page holds `course --help`, the `--help` of every command it lists and
the list of the lesson programs that `course help program` prints, so the
manual and the command's own help say the same.
"""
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


def main():
    course, out = sys.argv[1], sys.argv[2]
    overview = help_of(course, [])
    version = subprocess.run([course, "--version"], capture_output=True, text=True,
                             check=True).stdout.split("\n")[0]
    paragraphs = overview.split("\n\n")
    synopsis = paragraphs[0].replace("usage: ", "", 1)
    summary = " ".join(paragraphs[1].split()) if len(paragraphs) > 1 else ""
    name_line = re.sub(r"^The course command: ", "", summary).rstrip(".")

    page = [
        f'.TH COURSE 1 "" "{version}" "User Commands"',
        ".SH NAME",
        "course \\- " + roff(name_line),
        ".SH SYNOPSIS",
        ".nf",
        roff(synopsis),
        "course \\-\\-help | \\-\\-version",
        ".fi",
        ".SH DESCRIPTION",
        ".nf",
        roff("\n\n".join(paragraphs[1:])),
        ".fi",
        ".SH COMMANDS",
    ]
    for words in commands(overview):
        page += [f'.SS "course {" ".join(words)}"', ".nf", roff(help_of(course, words)), ".fi"]
    programs = subprocess.run([course, "help", "program"], capture_output=True, text=True,
                              check=True).stdout
    page += [".SH LESSON PROGRAMS", ".nf", roff(programs), ".fi"]
    page += [
        ".SH FILES",
        ".TP",
        ".I /usr/share/course/courses/",
        "The installed courses, which course run, course play and course list know by name.",
        ".TP",
        ".I /etc/course/serve.toml",
        "The configuration of course serve and course learner (package course\\-server).",
        ".SH SEE ALSO",
        "The documentation in",
        ".IR /usr/share/doc/course/ :",
        "README.md (the overview), authors\\-guide.md (writing a course),",
        "course\\-script.md (the course script reference), programs/ (the reference of",
        "each lesson program), front\\-ends.md (the displays and the server's pages) and",
        "serving.md (running the course server).",
    ]
    with open(out, "w", encoding="utf-8") as file:
        file.write("\n".join(page) + "\n")


if __name__ == "__main__":
    main()
