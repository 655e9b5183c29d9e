// The usage text of --help, with the scripting examples.

#include "cli_help.hpp"

// Hands back one constant text, built at compile time and held in static storage, so the pointer
// stays valid for the whole run, the caller must not free it, and a call cannot fail or depend on
// earlier calls. Nothing in it is computed from the tables or limits of the other files: the value
// ranges, the journal's ending, the column name "base" and the exit statuses are written out by
// hand. A change to one of those elsewhere leaves this text as it was, so both have to be edited
// together.
const char* HelpText() {
  // A raw string literal: line breaks, blanks, quotes and backslashes come out exactly as typed,
  // so the columns are aligned with spaces here, and the text begins right after the opening
  // parenthesis to avoid a blank first line. A closing parenthesis directly followed by a double
  // quote would end the literal early. The journal name given below is the usual case: JournalName
  // appends the 17-byte ending while the last part of the name stays within 255 bytes, so up to
  // 238 bytes of its own; a longer one is cut and gets "~" and 16 hex digits before the ending.
  return R"(Usage: velloran [OPTION]... [FILE]
Edit the unit table of the game file FILE (default: DUNE2.EXE in the current
directory, found without regard to case) on an 80x25 terminal screen, or read
and change it from the command line.

  -h, --help            show this help and exit
  -V, --version         show the version and exit
      --values          in the editor, show the current value of every 1- and
                          2-byte option instead of its width
      --dump            write the whole unit table to standard output
      --format=FORMAT   the dump's format: csv (default) or json, in any case
      --changed-from=BASE
                        with --dump, write only the rows whose value differs
                          from BASE (a game file or a complete dump of one),
                          with BASE's value in a last column "base": a mod
                          file that --apply refuses where the file holds
                          neither that base nor the mod's value
      --set SECTION OPTION VALUE
                        set one option of one record; SECTION and OPTION are
                          an index or a name or the start of one (case,
                          blanks and punctuation do not matter); may be given
                          several times, all are checked before any is written
      --apply=FILE      write the values of a dump or a mod file (CSV or JSON,
                          any of the rows; section and option by index or
                          name); FILE - reads standard input; may be given
                          several times: all are checked together, and one
                          option given two values is a conflict
  -n, --dry-run         with --set or --apply, check and show the changes but
                          write nothing
      --force           let --set and --apply write to a file whose table
                          does not look like the unit table, or would not after
                          the change, or over a value that is not a mod's base;
                          let --changed-from take any game file as BASE

Values: whatever the dump prints. Unsigned byte and owner 0 to 255; signed
byte -128 to 127; 2-byte, command, movement type and weapon type -32768 to
32767; structure and unit 0 to 65535 (the editor's dialog takes 0 to 255);
references one to eight hex digits (32EFA6C8, 32 EF A6 C8, 0x0).
Each change is shown as "Tank, Cost: 550 -> 999", then the count. A change is
all or nothing: a journal FILE.velloran-journal holds the old bytes until the
change is on the disk, and the next change (or the editor) puts them back after
a crash; --dump and -n show the values as they will be then and write nothing.

Scripting:
  velloran --dump > original.csv           keep the original values
  velloran --set tank cost 999             change values (or in the editor)
  velloran --dump --changed-from original.csv > mod-a.csv
                                           a mod file: only the changed rows
  velloran --apply original.csv            put the original values back
  velloran --apply mod-a.csv -n            see what a mod would change
  velloran --apply mod-a.csv --apply mod-b.csv
                                           apply mods together; a conflict
                                             between them writes nothing

Exit status of --dump, --set and --apply (an error number is said in the
message, never given as the status):
  0  done
  1  the game file cannot be opened or used as it is (missing, in use, not a
       regular file, shortened meanwhile, a journal in the way)
  2  a usage or input error; nothing is written
  3  a call of the system failed on the game file or the output, with the
       error number in the message; a failed change puts the old values back
  4  the change is committed, but its report could not be written
The editor: 0 done (also after its "Error opening" message, whose reason
follows on standard error); 1 no terminal of at least 80x25; N after its
"Runtime error N".
)";
}
