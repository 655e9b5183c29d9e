// The command line, parsed with CLI11: options and the operand in any order, "--" ends the
// options, and every usage error is one line on standard error plus a pointer to --help. The
// texts go out through the process port unchanged, so their lines end in LF on every system.

#include <CLI/CLI.hpp>
#include <cstring>
#include <string>
#include <vector>

#include "cli_help.hpp"
#include "cli_text.hpp"
#include "velloran/cli.hpp"
#include "velloran/cli_bounds.hpp"
#include "velloran/port/process_port.hpp"

namespace {

int UsageError(const std::string& problem) {
  PortSay(("velloran: " + Visible(problem) + "\nTry 'velloran --help'.\n").c_str());
  return StatusInputError;
}

// Help and version: a failing standard output changes nothing of their exit code.
void WriteText(const char* text) {
  PortWriteOutput(text, static_cast<int>(std::strlen(text)));
}

// CLI11 leaves what it does not know in the remaining arguments when extras are allowed, so
// that each can be named the way the user wrote it.
int ExtraArgument(const std::string& argument) {
  if (argument.size() > 1 && argument[0] == '-')
    return UsageError("unrecognized option '" + argument + "'");
  return UsageError("extra operand '" + argument + "'");
}

}  // namespace

int ParseCommandLine(int argc, char** argv, CommandLine* line) {
  CLI::App app{"", "velloran"};
  app.set_help_flag();
  app.allow_extras();
  // GNU conventions on every system: on Windows a name such as /games/DUNE2.EXE is a file,
  // not an option.
  app.allow_windows_style_options(false);
  bool help = false;
  bool version = false;
  bool dump = false;
  std::string format;
  std::vector<std::vector<std::string>> sets;
  std::string file;
  app.add_flag("-h,--help", help);
  app.add_flag("-V,--version", version);
  app.add_flag("--values", line->Values);
  app.add_flag("--dump", dump);
  app.add_option("--format", format)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // Three arguments for each --set, no more: what follows them is the file or another option.
  app.add_option("--set", sets)->type_size(3)->allow_extra_args(false);
  // One file for each --apply; it may be given several times.
  app.add_option("--apply", line->ApplySources)
      ->type_size(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_flag("--force", line->Force);
  app.add_flag("-n,--dry-run", line->DryRun);
  app.add_option("--changed-from", line->ChangedFrom);
  app.add_option("file", file);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ArgumentMismatch& e) {
    std::string what = e.what();
    std::string option = what.substr(0, what.find(':'));
    if (option == "--set") return UsageError("option '--set' takes SECTION OPTION VALUE");
    return UsageError("option '" + option + "' requires an argument");
  } catch (const CLI::ParseError& e) {
    return UsageError(e.what());
  }
  // The "--" that ends the options is left among the remaining arguments; it is no extra.
  for (const std::string& extra : app.remaining())
    if (extra != "--") return ExtraArgument(extra);
  if (help) {
    WriteText(HelpText());
    return StatusDone;
  }
  if (version) {
    WriteText(VersionText());
    return StatusDone;
  }
  int modes = (dump ? 1 : 0) + (sets.empty() ? 0 : 1) + (app.count("--apply") > 0 ? 1 : 0);
  if (modes > 1) return UsageError("--dump, --set and --apply exclude one another");
  if (line->Values && modes > 0) return UsageError("--values is for the interactive editor");
  if (app.count("--format") > 0 && !dump) return UsageError("--format goes with --dump");
  if (app.count("--changed-from") > 0 && !dump)
    return UsageError("--changed-from goes with --dump");
  if (app.count("--changed-from") > 0 && line->ChangedFrom.empty())
    return UsageError("option '--changed-from' requires a file name");
  std::string formatName = Lowered(format);
  if (app.count("--format") > 0 && formatName != "csv" && formatName != "json")
    return UsageError("unknown format '" + format + "' (csv or json)");
  if (line->Force && sets.empty() && app.count("--apply") == 0 && line->ChangedFrom.empty())
    return UsageError("--force goes with --set, --apply or --changed-from");
  if (line->DryRun && sets.empty() && app.count("--apply") == 0)
    return UsageError("--dry-run goes with --set or --apply");
  for (const std::string& source : line->ApplySources)
    if (source.empty()) return UsageError("option '--apply' requires a file name or -");
  int standardInputs = 0;
  for (const std::string& source : line->ApplySources) standardInputs += source == "-";
  if (standardInputs > 1) return UsageError("standard input (-) can be applied only once");
  line->Format = formatName == "json" ? DumpJson : DumpCsv;
  for (const std::vector<std::string>& set : sets) line->Sets.push_back({set[0], set[1], set[2]});
  line->Mode = dump                       ? CliDump
               : !sets.empty()            ? CliSet
               : app.count("--apply") > 0 ? CliApply
                                          : CliInteractive;
  line->GameFile = app.count("file") > 0 ? file : DefaultGameFile(&line->GameFileAmbiguity);
  if (line->GameFile.empty()) return UsageError("the game file name is empty");
  return -1;
}
