// The usage text of --help, with the scripting examples.

#include "velloran/cli_help.hpp"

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
      --format=FORMAT   the dump's format: csv (default) or json
      --set SECTION OPTION VALUE
                        set one option of one record; SECTION and OPTION are
                          an index, a name or the start of one (case does not
                          matter); may be given several times, all are checked
                          before any is written
      --apply=FILE      write the values of FILE, a dump or any part of it
                          (CSV or JSON; the section, option and value columns
                          are needed, section and option taken as by --set);
                          FILE - reads standard input
      --force           let --set and --apply write to a file whose table
                          does not look like the unit table

Values: unsigned byte, owner, structure and unit 0 to 255; signed byte
-128 to 127; 2-byte, command, movement type and weapon type -32768 to 32767;
4-byte references eight hex digits (32EFA6C8 or 32 EF A6 C8).

Scripting:
  velloran --dump > original.csv           keep the original values
  cp original.csv mod.csv                  change two values in a spreadsheet,
  velloran --apply mod.csv                   then write them into the file
  diff original.csv <(velloran --dump)     see what a mod changed
  velloran --apply original.csv            put the original values back
  velloran --set carryall 'hit points' 120 --set 3 cost 80

Exit status: 0 done (also after the editor's "Error opening" message); 1 no
terminal of at least 80x25, or --dump, --set or --apply cannot open the game
file or finds it in use; 2 a usage or input error (nothing is written); N a
failing system call on the game file or the output (Runtime error N).
)";
}
