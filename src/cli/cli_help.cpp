// The usage text of --help, with the scripting examples.

#include "velloran/cli_help.hpp"

// Returns a string literal that lives as long as the program, so the caller never frees it.
// ParseCommandLine prints it and returns 0 even when the write fails. It does so after unknown
// options and extra operands are refused but before the mode checks, so --help together with
// --dump and --set still prints this text. The literal is raw: line ends, quotes and indentation
// go out as typed, and a closing parenthesis directly followed by a double quote would end it
// early. Nothing ties the text to the parser, so an option changed in ParseCommandLine must be
// changed here by hand.
const char* HelpText() {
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
                          from BASE, a game file or a dump: a mod file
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
                          the change

Values: whatever the dump prints. Unsigned byte and owner 0 to 255; signed
byte -128 to 127; 2-byte, command, movement type and weapon type -32768 to
32767; structure and unit 0 to 65535 (the editor's dialog takes 0 to 255);
references one to eight hex digits (32EFA6C8, 32 EF A6 C8, 0x0).
Each change is shown as "Tank, Cost: 550 -> 999", then the count. A change is
all or nothing: a journal FILE.velloran-journal holds the old bytes until the
change is on the disk, and any later run puts them back after a crash.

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

Exit status: 0 done (also after the editor's "Error opening" message); 1 no
terminal of at least 80x25, or --dump, --set or --apply cannot open the game
file, finds it in use or shortened meanwhile, or finds a journal of another
file; 2 a usage or input error (nothing is written); N a
failing system call on the game file or the output (Runtime error N; a
failing write of --set or --apply puts the old values back first).
)";
}
