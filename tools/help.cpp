/*
 * Holds the help pages of the course command as constants: the command list, short pages for
 * groups such as session and picture, and full pages with options and exit statuses for single
 * commands. Nothing here runs; other code reads the views through help.h. That header has to be
 * included before the definitions, because a const object at namespace scope is private to its
 * source unless an extern declaration came first. The views point at string literals, which last
 * as long as the process, so a page has no owner and needs no setup. Several facts stand on more
 * than one page and have to be changed together.
 */
#include "tools/help.h"

namespace tools {

// The raw literal keeps line breaks, quotes and backslashes as typed, and it ends at the first
// closing parenthesis directly followed by a double quote, so that pair must not occur inside a
// page. The text starts right behind the opening parenthesis and ends with a line break, so it
// prints without a blank line in front and needs none added. Descriptions start at column 37
// counted from 0: two blanks, then at most 34 characters of syntax and a blank, which the
// storyboard line uses up exactly. A longer syntax would push its description out of line.
const std::string_view help_course = R"(usage: course COMMAND ...

The course command: sessions of the virtual PC the lesson programs run on, and
the runner that starts programs in them.

commands:
  session new FILE [--lesson PATH]   make a new session file
  session set FILE ASSIGNMENT...     change cells, settings and the screen
  session get FILE NAME...           print values, one a line
  session show FILE [--json]         everything in the session
  session screenshot FILE OUT.png    the screen as a person sees it
  session recover FILE               go back to the save before a damaged one
  run FILE PROGRAM [options]         start PROGRAM in the session, headless
  play SESSION [PROGRAM]             the same in a terminal or a window
  run COURSE_DIR [options]           take a course headless
  play COURSE_DIR [--learner NAME]   take a course in a terminal or a window
  check COURSE_DIR                   every check of a course, starting nothing
  list                               the installed courses, taken by name
  build COURSE_DIR --output DIR      the course built for shipping
  new COURSE_DIR                     a starter course that checks and plays
  storyboard COURSE_DIR --output OUT every screen a learner waits at
  lesson build SRC OUT               a lesson source becomes a lesson file
  picture convert IN OUT             a PNG to a picture file, or back
  help program [NAME]                a lesson program's reference, or the list
  serve --config FILE                serve courses to learners in a browser
  learner add|remove|list|password   the server's accounts
  learner import|link|report         one-time sign-in links; the cohort as CSV

`course COMMAND --help` tells more about each; `course --version` names
this version. Every option of the form --option VALUE may also be given as
--option=VALUE. "--" ends the options: a word after it that starts with "-"
is a file or a name; any other such word is an unknown option, refused.
)";

// The six command lines are the same, word for word, as the session lines of help_course, so a new
// subcommand or a changed argument has to be entered on both pages. Options that matter to one
// subcommand alone stay on its own page: --force, for example, is told in help_session_new and not
// here.
const std::string_view help_session =
    R"(usage: course session new|set|get|show|screenshot|recover FILE ...

  session new FILE [--lesson PATH]   make a new session file
  session set FILE ASSIGNMENT...     change cells, settings and the screen
  session get FILE NAME...           print values, one a line
  session show FILE [--json]         everything in the session
  session screenshot FILE OUT.png    the screen as a person sees it
  session recover FILE               go back to the save before a damaged one

`course session COMMAND --help` tells more about each.
)";

// The defaults listed here are the state a later session set or run starts from, so a change to
// how a session is created has to reach this paragraph. The printer default adds .prn to the whole
// file name: a session at /tmp/a.session prints to file:/tmp/a.session.prn. Exit status 1 covers
// conditions of the files, such as a missing lesson file or a session in use, while 2 is kept for
// a wrongly written command.
const std::string_view help_session_new =
    R"(usage: course session new FILE [--lesson PATH] [--force]

Writes a new session to FILE (readable by you only): every block
byte 0 except true_cell -1, false_cell 0 and text_colour_loc 78; the
80-column text screen, cleared, colour 7 on 0; an empty keyboard.

The session records the folder of this course's programs as its program
directory (libexec/course/ of an install, the folder of `course` in a
build); the printer is file:FILE.prn (absolute paths).

  --lesson PATH   the lesson text file (records of 40 bytes); it must exist.
                  Without it the session has no lesson file, and a program
                  that reads a record faults.
  --force         replace a session that is at FILE; without it an existing
                  FILE is left as it is

exit status: 0 done, 1 the lesson file is missing, FILE exists (without
--force), is in use by a run, or cannot be written, 2 a usage error.
)";

// Order counts, because assignments are applied from left to right: screen=text80 clears the
// screen, so it has to stand before a screen@ROW,COL=TEXT whose text should remain. The name ends
// at the first equals sign, so prompt_text=A=B stores A=B. Offsets may be decimal or hex:
// raw:cell+16=FF and raw:cell+0x10=FF change the same byte. Hex for a picture area that is shorter
// than the area replaces its front and keeps the rest. One wrong assignment leaves the saved file
// as it was, even when those before it were right.
const std::string_view help_session_set = R"(usage: course session set FILE ASSIGNMENT...

Applies each ASSIGNMENT in order; when any of them is wrong, nothing is
saved and the message names it. VALUE is everything after the first "=",
blanks at either end included.

cells of the block, by their names in the layout:
  NAME=VALUE         pause_mode=1, prompt_text=Press SPACE, scenario_9=F
  NAME[i]=VALUE      an array element from 0: module_arg[1]=1, subst[6]=his
                     number cells take a decimal number (-1, 2.5, 1e3);
                     string cells take UTF-8 text mapped to code page 437 (a
                     character without a code is an error); an empty VALUE
                     is the empty string
  shared_picture=HEX, face_slot_1=HEX, face_slot_2=HEX
                     bytes from the start of that area; the rest is kept
  raw:cell+OFFSET=HEX, raw:lower+OFFSET=HEX
                     bytes at OFFSET (decimal or 0x hex) of the cell area or
                     the lower area; they must stay inside the area and must
                     not break a string cell's descriptor

settings:
  lesson=PATH        the lesson text file ("" for none)
  printer=SPEC       file:PATH (append), pdf:PATH (the pages as a PDF), lp,
                     lp:PRINTER, lp,raw, lp:PRINTER,raw (the print spooler),
                     fail:CODE or fail:CODE@N (CODE 24, 25, 27 or 68; N bytes
                     printed first); see `course run --help`
  programs=DIR       the program directory the session records; runs start
                     programs from their own folder (or --programs DIR),
                     never from this one, and say so once when it differs
  speed=N            milliseconds a delay step
  course=PATH        the compiled course that course-controller drives ("" for
                     none); course run and course play of a course folder set
                     it

screen:
  screen=text80|text40|graphics
                     selects that screen, cleared, as a controller leaves it
                     (graphics: background 0, palette 1, text colour 3)
  screen@ROW,COL=TEXT
                     prints TEXT from that place in the current colours

exit status: 0 done, 1 a bad session file, 2 a wrong assignment.
)";

// The names follow the notation of session set, except that a raw read takes a length behind a
// colon where the write takes hex behind an equals sign. Bytes come out as two hex digits each, so
// raw:cell+16:2 prints four digits. An area is printed whole in hex, the form session set accepts
// for it. Values appear without their names, so a script has to match lines to names by their
// order in the command.
const std::string_view help_session_get = R"(usage: course session get FILE NAME...

Prints the value of each NAME on a line of its own:
  cells and elements (NAME, NAME[i])   numbers as shortest decimals (-1, 2.5),
                                       strings as UTF-8
  shared_picture, face_slot_1, face_slot_2
                                       the whole area as lowercase hex
  raw:cell+OFFSET:LENGTH, raw:lower+OFFSET:LENGTH
                                       LENGTH block bytes at OFFSET as hex
  lesson, printer, programs, speed     the settings

exit status: 0 done, 1 a bad session file, 2 an unknown name.
)";

// The JSON part describes a format that other programs may parse, so renaming a key or a state
// word breaks them. Null marks what does not apply yet or any more: last and state before a run,
// course before a course begins, step once it is finished. Sizes follow from the screen: an
// 80-column row of attrs has 160 hex digits, two a cell, and the 200 pixel strings over 25 text
// rows give 8 pixel lines a row. Steps count from 1, while array elements in cells start at 0.
const std::string_view help_session_show = R"(usage: course session show FILE [--json]

Prints everything in the session: the screen rows, the cells that are not 0
or empty, the keyboard, the last program, the settings and, once a course
has begun, the course controller's place in it.

  --json   one JSON object instead:
           cells     every named cell; arrays as lists from element 0;
                     numbers, UTF-8 strings, byte areas as hex
           screen    mode, width, rows (25 strings), attrs (text screen: two
                     hex digits a cell), text_fg (graphics screen: a digit a
                     cell, the colour of the character recognised there; "0"
                     where none or a blank is), pixels (graphics screen: 200
                     strings of 320 digits), cursor, colours
                     On the graphics screen, rows hold the characters printed
                     and still shown, a blank where a cell is all colour 0,
                     U+FFFD where it shows anything else.
           keyboard  buffered, script_left (key notation)
           program   last (null before any run), state ("handed over",
                     "waiting for a key", "fault", "ended"; null before any
                     run), fault (the message, or null)
           course    null before a course begins; else step (the step the
                     learner is at, counted from 1; null once finished),
                     steps, id (the step's id, or null), phase ("to begin",
                     "running", "handing back", "finished")

exit status: 0 done, 1 a bad session file, 2 a usage error.
)";

// The sizes give whole character cells: 640x400 over 80 columns and 25 rows is 8x16 pixels a
// character, and 320x200 over 40 columns and 25 rows is 8x8. The picture can differ from what the
// file holds while a play shows the session, since the screen being played then takes precedence
// over the saved one.
const std::string_view help_session_screenshot = R"(usage: course session screenshot FILE OUT.png

Writes the screen of the session as a person sees it, pixel exact: the text
screen 640x400, the graphics screen 320x200. The cursor is not drawn. While
`course play` shows the session, it is the screen the play shows; else the
screen the session file holds.

exit status: 0 done, 1 a bad session file or OUT.png cannot be written,
2 a usage error.
)";

// Recovery goes back exactly one save, since a file holds two. The three outcomes depend on which
// saves are whole: with a whole last save nothing is written and the status is 0; with a damaged
// last and a whole earlier one, the earlier is copied over the damaged one, also 0; with neither
// whole the file is left alone and the status is 1. Writing over the damaged save only keeps a
// good copy in the file throughout.
const std::string_view help_session_recover = R"(usage: course session recover FILE

A session file keeps the last two saves of the session. When the last one
is damaged (a save that never reached the disk, a damaged disk), every
command refuses the file and says so; this command checks the save before
it and, when that one is whole, writes it over the damaged one, and says
where the session is back at (the step of the course, or the program that
ran last). The whole save is never written over: nothing is lost that was
not lost already. A session whose last save is whole is left as it is.

exit status: 0 recovered or nothing to recover, 1 no whole save to go
back to (the file is left as it is), 2 a usage error.
)";

// The two usage lines are two modes: a session file with a program named, or a folder holding
// course.toml, where the session is found or made and course-controller is started. Statuses tell
// a script why the run stopped, so 3 (keys ran out) and 4 (a fault) must stay distinct; a signal
// adds its number to 128, so SIGINT gives 130 and SIGTERM 143. With --max-starts 2 the run stops
// before the third start. In the key notation <65> types A, and a literal less-than sign needs
// <lt>. With fail:27@100 a hundred bytes print before the operation that fails with 27.
const std::string_view help_run = R"(usage: course run FILE PROGRAM [options]
       course run COURSE_DIR [--session PATH] [--learner NAME] [options]

Starts PROGRAM in the session, as the controller would, and follows the
programs it starts, without a display. The session is saved at every start.

With a COURSE_DIR (a folder holding course.toml) it takes the course: the
script is checked (a problem is refused with file:line: reason, exit 1), the
learner's session is created on first use as
$XDG_STATE_HOME/course/<course>/<learner>.session (default ~/.local/state;
the learner is the user name unless --learner names one; --session PATH
chooses the file), and course-controller starts there. It goes on where the
learner stopped; the printer is the course's (a PDF beside the session by
default) unless --printer is given. The folder is taken as it stands: a
lesson file or picture file that is missing, or older than its source
(lesson.src, pictures/NAME.png), is built on the way into
$XDG_CACHE_HOME/course/built/ (default ~/.cache), never into COURSE_DIR.

  --keys KEYS        the keys to type; without it the session's unread keys
                     are used (a lesson program that stopped with a fault
                     left the keys it read unread: it starts again from its
                     start). A character stands for itself; <Enter> <Esc>
                     <Tab> <BS> <Space> <Left> <Right> <Up> <Down> <Home>
                     <End> <PgUp> <PgDn> <Ins> <Del> <F1>..<F10>; <lt> for
                     "<"; <N> the character of code N; <0,N> the extended key
                     of scan code N; <ahead>...</ahead> keys typed ahead, fed
                     together at one wait
  --keys-file PATH   the keys from a file, in the same notation; line ends are
                     not keys, and a line that begins with # is a comment
                     (one of --keys and --keys-file, not both)
  --stop-at NAME     stop, session saved, where a program would start NAME
                     (default: the empty name)
  --trace PATH       write what happens as JSON lines (the file starts empty)
  --snapshots DIR    keep the session at every wait that shows a new screen (a
                     program's first wait, a pause, a wait after Enter, Esc,
                     an extended key or the key that ended a pause) in DIR as
                     NNNNNNNN.session, numbered from 1 in order (course
                     storyboard reads them)
  --printer SPEC     where the printed bytes go:
                       file:PATH        appended to a file, as they are
                       pdf:PATH         the pages laid out as a PDF: 80
                                        columns of the characters as the
                                        screen shows them, a form feed
                                        starts a page; the document is
                                        written whole when the job ends and
                                        replaces the one at PATH (the bytes
                                        are kept beside it in PATH.prn); a
                                        job that fails or is cut short
                                        leaves no PDF of it
                       lp, lp:PRINTER   a job of the print spooler (its
                                        default printer or PRINTER), sent as
                                        UTF-8 text
                       lp,raw, lp:PRINTER,raw
                                        the same with the code page 437
                                        bytes as they are, for a printer
                                        that prints code page 437
                       fail:CODE, fail:CODE@N
                                        the first printer operation fails
                                        with CODE (24, 25, 27 or 68), or
                                        the one after N bytes
                     A destination that cannot be reached (no such folder,
                     printer or spooler) fails with code 68. The files are
                     readable by their owner only. A program's printing is
                     recorded in the session before it starts and once it
                     ended whole: a program cut short after that (killed, a
                     failed save) and started again does not print it again.
  --max-starts N     stop, session saved, before the (N+1)-th program start
                     (default 10000)
  --programs DIR     start the programs from DIR (default: the folder of this
                     course's programs; a session that names another folder
                     is told so once and not followed)

Every option also takes the form --option=VALUE.

exit status: 0 stopped at --stop-at or a program ended; 3 the keys ran out
while a program waits for one; 4 a program fault (stderr: "PROGRAM: message");
5 stopped at --max-starts; 2 a usage error; 1 anything else (a bad session
file, a session in use by another run, a program that crashed); 128+N when
signal N (SIGTERM, SIGINT, SIGHUP) stopped the run: it is passed on to the
programs, and the programs also end when this process is killed.
)";

// Problems and warnings differ in their effect: a problem gives status 1, a warning is printed and
// the status stays 0. A lesson source that does not build hides the script's other problems, so a
// second check after mending it can report new ones. The column limits quoted here belong to the
// lesson programs and have to follow them. A full record of 40 characters is one too long for the
// 39 columns of face selection, and two full records make 80, five past the 75 of the report.
const std::string_view help_check = R"(usage: course check COURSE_DIR

Checks the course in COURSE_DIR as course run and course play do before they
start it, and starts nothing: the script (course.toml: keys, types, ranges,
programs, variants, labels, records, pictures and the buffers they go into,
branch targets), the lesson file against its source, and the layout of the
lesson texts. Each problem is printed as FILE:LINE: reason; a warning as
FILE:LINE: warning: reason. docs/course-script.md is the reference of the
script.

A course's sources are checked as they stand: a lesson file that is missing,
or older than its lesson source, is taken as the source builds it, and such a
picture file NAME as the PNG a build converts into it (NAME.png, or STEM.png
for STEM.scr). A built file older than its source is named on a line of its
own, FILE: stale: ...: course run and course play build it afresh in the
user's cache, and course build writes the fresh file.

A lesson source that does not build (a line longer than a record, a
character without a code page 437 code, a label given twice) is the only
problem told: FILE:LINE:COLUMN: reason for each of its lines; the script's
checks that read the lesson text come when it builds.

The layout warnings follow each program run through the records it reads,
as the program lays them out: a line the program cuts (past the 33 columns
of the classification drill, the 39 of face selection, the 75 of the report,
a balloon's width, ...), a block longer than its pane or running over another
element (a face-selection turn into column 23, a report line whose second
record is the ">" that should end its block), a crossword answer that does
not fit its word or disagrees with the grid, placeholders a program shows as
they stand, and what makes a program stop with a fault. They name the line of
the lesson source (the script line and the record number without one).
Placeholders are filled with texts as long as they can be: the longest
answer to the scenario question behind them, the longest preset or text-entry
field. Warnings do not fail the check.

exit status: 0 the course is sound (warnings may have been printed); 1 it
has problems; 2 a usage error.
)";

// The value of --output selects the form: a name ending in .pdf gives one document, a folder gives
// numbered PNGs and an index. Keys that type abc and then Enter at a program's first wait add two
// screens, that first wait and the one after Enter, because the waits after a, b and c are left
// out. The same choice of waits is described under --snapshots in help_run, so both texts have to
// agree. A program fault still gives status 0, since the screens up to it are written.
const std::string_view help_storyboard =
    R"(usage: course storyboard COURSE_DIR [--keys-file K] --output FILE.pdf|DIR

Takes the course in COURSE_DIR headless, as course run does, with the keys
of K (the notation of --keys-file; without it the course stops at its first
wait), in a session of its own that is thrown away after, and lays out every
screen a learner waits at, in order: a program's first wait, every pause
(Space, any key, Space or Q), and each wait after Enter, Esc, an extended key
or the key that ended a pause (a wait after a typed character shows the same
screen with one more character, and is left out). Each screen
is captioned with its number, the course step (and its id), the program and
its variant, and the wait: Space, any key, Space or Q, or the program's keys.

--output FILE.pdf writes a PDF with a page a screen; --output DIR writes the
screens as DIR/screen-001.png ... and DIR/index.html, which shows them in
order with their captions. A progress line on stderr counts the screens
while the course runs. The course folder is taken as it stands, as course run
takes it; the learner's sessions are left alone.

exit status: 0 written (a program fault ends the storyboard at its screen,
and is told on stderr); 1 the course has problems, or a file cannot be
written; 2 a usage error.
)";

// The file names fit what the other commands expect: build copies *.keys, so course.keys goes
// along, and its rule of NAME.EXT.png to NAME.EXT turns VEKO.SCR.png into VEKO.SCR. The page
// promises that the starter checks and plays as it stands, so a change to the script format or the
// key notation has to be carried into the starter too. Refusing a folder that is not empty keeps
// an existing course from being overwritten.
const std::string_view help_new = R"(usage: course new COURSE_DIR

Writes a starter course into COURSE_DIR (a new or empty folder): a course
script (course.toml) with a title, a page, one lesson program and the end;
its lesson source (lesson.src); a picture as a PNG (pictures/VEKO.SCR.png);
and the keys of a learner who takes it (course.keys). It checks and plays as
it stands: course check COURSE_DIR, course run COURSE_DIR --keys-file
COURSE_DIR/course.keys. Its comments point at the references:
docs/course-script.md and courses/README.md. A folder that is there and not
empty is refused, and nothing is written.

exit status: 0 written; 1 the folder is not empty or cannot be written; 2 a
usage error.
)";

const std::string_view help_build = R"(usage: course build COURSE_DIR --output DIR

Builds the course in COURSE_DIR for shipping into DIR (made when it is not
there): course.toml, the lesson source and the key scripts (*.keys) copied,
the lesson file built from the lesson source, and every PNG of the picture
folder converted into its picture file (NAME.png to NAME.scr, NAME.EXT.png to
NAME.EXT, or as pictures/picture-names.txt names it: "PNG PICTURE" lines). A
built file that sits beside its source and is not older than it is copied as
it is, and so is every other file of the picture folder. The course is
checked first, as course check does, and nothing is written when it has
problems; the built folder is checked again. COURSE_DIR itself is never
written. course run, course play and course storyboard take COURSE_DIR as it
stands and need no build: they build what is missing or stale into
$XDG_CACHE_HOME/course/built/ (default ~/.cache).

exit status: 0 built; 1 the course has problems (printed as course check
prints them) or a file cannot be written; 2 a usage error.
)";

// A group page, which only leads on to the pages of its subcommands and therefore gives no exit
// status. Its one command line repeats the wording of help_course, and the syntax is also the
// usage line of help_lesson_build, so a changed argument touches three pages.
const std::string_view help_lesson = R"(usage: course lesson build SRC OUT

  lesson build SRC OUT   a lesson source becomes a lesson file

`course lesson COMMAND --help` tells more.
)";

// Labels and comments take no record number, but an empty line does: with [intro], Hello, an empty
// line and [next] in that order, Hello is record 1, the empty line record 2, and next names record
// 3. Removing a blank line therefore shifts all records behind it, which is why scripts refer to
// labels. Only the first backslash of a line is dropped, so two of them at the start give a record
// that begins with one. The page holds characters outside ASCII, so this source has to stay UTF-8.
const std::string_view help_lesson_build = R"(usage: course lesson build SRC OUT

Reads the lesson source SRC (UTF-8 text) and writes the lesson file OUT:
records of 40 code page 437 characters, numbered from 1. OUT is replaced
as a whole, and only when SRC has no error.

The source has one record a line (LF or CRLF line ends):
  [name]     a label: names the number of the record that follows it
             (letters, digits, "_", "-", "."; once per file); a course
             script refers to records by these names
  # ...      a comment
  \TEXT      the record TEXT; for a record that begins with "[", "#" or
             "\" (the first "\" of a line is dropped)
  TEXT       one record, padded with blanks to 40 characters; an empty line
             is a record of 40 blanks

A record is at most 40 characters of code page 437: write the characters
as the screen shows them (box characters, accented letters, the glyphs of
codes 1 to 31 such as "☺"; the colour codes 229, 230, 231 are "σ", "µ",
"τ"). Every line that is too long, has a character code page 437 lacks or
is not UTF-8, and every bad or twice-defined label, is reported as
SRC:LINE:COLUMN: reason.

Prints the number of records written.

exit status: 0 done, 1 an error in SRC, SRC cannot be read or OUT cannot
be written, 2 a usage error.
)";

// The single convert command works in both directions, so this page has one line for it and leaves
// the choice of direction to help_picture_convert. The options are only hinted at in the usage
// line, since they are listed there too.
const std::string_view help_picture = R"(usage: course picture convert IN OUT [options]

  picture convert IN OUT   a PNG becomes a picture file, or the other way

`course picture COMMAND --help` tells more.
)";

// The content of IN decides the direction, not the name of OUT: a PNG becomes a picture file,
// anything else is read as a picture file. At four pixels a byte a row of 320 pixels takes 80
// bytes, so a full 320x200 screen is 16000 bytes behind its two size words, and --memory-header
// puts 7 more in front. Nearness is judged against the four colours in force, so a picture meant
// for another palette needs the same colour options here, or its pixels land on the wrong numbers.
const std::string_view help_picture_convert = R"(usage: course picture convert IN OUT [options]

When IN is a PNG image, writes the picture file OUT (the put-image format
the programs load: width and height words, then four pixels a byte): each
pixel becomes the graphics colour 0-3 whose colour on the screen is
nearest; a pixel less than half opaque becomes colour 0, the background.
Otherwise IN is a picture file (with or without the memory-image header)
and OUT becomes a PNG of it in the colours the screen shows.

The colours are those of the 320x200 screen: palette 1 on background 0
(black, cyan, magenta, light grey) unless told otherwise:
  --palette N         palette 0 (green, red, brown) or 1
  --background N      colour 0 is this colour of the text palette (0-15)
  --colours A,B,C,D   the four colours, each a number of the text palette
                      (0-15) or #RRGGBB, for a program that shows its
                      pictures on other colours
  --memory-header     write the picture file as a memory image, with the
                      7-byte header in front (the programs load either)

Prints the size of the result and the picture buffers the picture fits
(the programs load a picture whole into a buffer of a fixed size). A
picture larger than the largest buffer, or a PNG larger than the screen,
is refused and OUT is not written.

exit status: 0 done, 1 IN cannot be read or converted, or OUT cannot be
written, 2 a usage error.
)";

// The group page for help, which has a single subject, program. Its command line says the same as
// the one in help_course, in other words, so a further subject would have to be added to both.
const std::string_view help_help = R"(usage: course help program [NAME]

  help program [NAME]   the reference of a lesson program, or their list

`course help program --help` tells more.
)";

// Describes help_program in help_program.cpp, which prints a page's text unchanged, or the list
// when no name is given. An unknown name and a second name both end the command with an error, and
// both share status 2 here.
const std::string_view help_help_program = R"(usage: course help program [NAME]

Prints the reference page of the lesson program NAME: what the learner
sees, the screen and its limits, the keys, how the lesson text is laid
out and what ends each part, the cells of the block the program reads and
writes, the pictures it loads, and a small course that runs it. The page
is Markdown, the same text as docs/programs/NAME.md of the sources.
Without NAME, lists the programs that have a page.

exit status: 0 done, 2 no program is named NAME, or a usage error.
)";

}  // namespace tools
