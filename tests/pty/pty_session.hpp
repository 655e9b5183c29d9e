// Runs the built editor in a pseudo-terminal of its own, with a terminal emulator on the other
// side: the test types bytes, the emulator shows what the program wrote and sends back its
// answers (such as cursor position reports), as a real terminal would. The end-to-end tests,
// the tests of the Windows program under wine and the benchmarks all start programs this way.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "emulator.hpp"

struct SessionOptions {
  std::vector<std::string> Arguments;  // command-line arguments of the program
  int Rows = 25;
  int Columns = 80;
  bool GameFile = true;        // a synthetic DUNE2.EXE in the folder
  std::string ShellText;       // what a shell printed on the terminal before the start
  bool InputFromNull = false;  // standard input is /dev/null instead of the terminal
  bool OutputToPipe = false;   // standard output is a pipe instead of the terminal
  bool Shim = false;           // preload the test shim (write counting, failures)
  std::string ShimFailure;     // e.g. "write1:3": the third write to fd 1 fails with EIO;
                               // "pwrite:2:28": the second pwrite fails with ENOSPC
  std::function<void(std::vector<unsigned char>&)> EditGame;  // changes to the game file
  bool Answers = true;  // the emulator answers requests such as cursor position reports
  // With answers: the cursor position request among them; false: a terminal that answers the
  // device attributes request but leaves that one unanswered.
  bool AnswerCursorReports = true;
  // The command to start instead of the named program and the Arguments: its first word is
  // looked up in PATH (a wrapper such as strace, followed by the program and its arguments).
  std::vector<std::string> Command;
  // Run the program as a job of a shell, so that it can be stopped.
  bool JobControl = false;
  std::vector<int> Ignored;  // signals the program is started with ignored (as by nohup)
  // Run in this existing folder instead of a new one of the session's own; nothing is written
  // into it and it is left in place.
  std::string Folder;
  // The largest file size the program may write to (RLIMIT_FSIZE, as set by "ulimit -f"), in
  // bytes; -1: no limit is set.
  int64_t FileSizeLimit = -1;
  // More environment entries for the program, e.g. settings of the shim.
  std::vector<std::string> Environment;
  // Run the program as this user and group (the tests run as root); -1: as the test itself.
  // The binary is started from a descriptor, so its path need not be open to that user.
  int User = -1;
};

// The program a session starts (unless its options give a command) and the shim it preloads:
// each test program that starts sessions names them once, before its tests run.
void NameSessionProgram(const std::string& program, const std::string& shim);

// A line of the shim's log: what happened ('w', 'r', 'o', 'R', 'W', 'S', 'D', 'C', 'L', 'T',
// 'A'; see fail_shim.cpp) and its number.
struct ShimEvent {
  char Kind;
  long Value;
};

class Session {
 public:
  explicit Session(SessionOptions options = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Start();
  void Send(std::string_view bytes);
  // Passes the program's output to the emulator until the condition holds; false when it
  // does not within the timeout. The emulator shows a repaint only once all of it has come,
  // as a terminal with synchronized output does, so a screen that shows is a whole one.
  bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
  bool WaitForText(int column, int row, std::string_view text, int timeoutMs = 5000);
  // Waits until the terminal driver has read everything typed so far.
  bool WaitInputTaken(int timeoutMs = 5000);
  // Waits for the program to end and returns its wait status, -1 on timeout.
  int WaitExit(int timeoutMs = 5000);
  bool Running() const { return pid_ > 0 && !exited_; }
  // Passes the program's output on until none has come for quietMs, or the program has ended.
  void WaitQuiet(int quietMs);
  pid_t Pid() const { return pid_; }
  // When the program was started, and when its latest output came.
  std::chrono::steady_clock::time_point StartedAt() const { return startedAt_; }
  std::chrono::steady_clock::time_point LastOutputAt() const { return lastOutputAt_; }
  // Once it has ended: the CPU time of the program and its children, user and system together
  // (their split is sampled at clock ticks and says little about a short run; the sum is exact).
  double CpuMs() const { return cpuMs_; }
  void Signal(int number) const;
  void Resize(int rows, int columns);
  // With job control: how often the program has stopped, and continuing it.
  int Stops() const { return stops_; }
  void Continue();

  // While held, nothing the program writes is read from the terminal: a terminal that has
  // stopped reading, whose buffer fills up.
  void HoldOutput(bool hold);
  // With the output held: the program waits for the terminal to take more (a write that
  // would block failed, or it sleeps in a blocking write).
  bool BlockedOnOutput();
  // The flags of the open file description the program was given as its terminal, which
  // the shell shares.
  int DescriptorFlags() const;
  int DescriptorFlagsAtStart() const { return flagsBefore_; }

  struct termios Attributes() const;
  const struct termios& AttributesAtStart() const { return before_; }
  // Writes the program made to its standard output so far (with the shim).
  int OutputWrites();
  // With the shim: every write to the terminal output that has reached the terminal is in the
  // log, and every one in the log has reached the terminal.
  bool OutputLogged();
  // Everything the shim reported so far, in the order it happened.
  const std::vector<ShimEvent>& Trace();

  const std::string& Folder() const { return folder_; }
  std::string GamePath() const { return folder_ + "/DUNE2.EXE"; }
  const std::vector<unsigned char>& GameImage() const { return image_; }

  Emulator Term;
  std::string Output;  // everything the program wrote to the terminal
  std::string Errors;  // everything it wrote to standard error

 private:
  void Pump(int timeoutMs);
  void Show(size_t length);
  void Reap(bool block);
  void RunJobControlShell(int control, int report);

  SessionOptions options_;
  std::string folder_;
  std::vector<unsigned char> image_;
  int master_ = -1;
  int slave_ = -1;
  int errors_ = -1;         // read end of the program's standard error
  int outputPipe_ = -1;     // read end of its standard output when that is a pipe
  int writes_ = -1;         // read end of the shim's log
  std::string logPending_;  // a log line not yet complete
  std::vector<ShimEvent> trace_;
  int writeCount_ = 0;
  int64_t bytesWritten_ = 0;  // bytes of the logged writes to the terminal output
  std::string unshown_;       // output the emulator has not been fed yet
  int64_t readCount_ = 0;     // bytes the program read from standard input (with the shim)
  int64_t sent_ = 0;          // bytes typed or answered to the program
  int control_ = -1;          // job control: continues the stopped job
  int report_ = -1;           // job control: the shell's reports
  std::string reports_;
  pid_t job_ = -1;
  int stops_ = 0;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  double cpuMs_ = 0;
  std::chrono::steady_clock::time_point startedAt_;
  std::chrono::steady_clock::time_point lastOutputAt_;
  struct termios before_ = {};
  int flagsBefore_ = -1;
  bool outputHeld_ = false;
  size_t heldFrom_ = 0;
};

// Terminal attributes compare equal when every field the program could change is equal.
bool SameAttributes(const struct termios& a, const struct termios& b);
std::string DescribeAttributes(const struct termios& t);

// The modes a program's output leaves set, read from the output itself: every DEC private mode
// set and not reset afterwards, and whether a scroll region is left set.
std::vector<std::string> ModesLeftSet(const std::string& output);

// Watches a file for being opened by anyone.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path);
  ~OpenWatch();
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  bool Opened();

 private:
  int fd_ = -1;
};
