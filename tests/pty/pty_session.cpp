#include "pty_session.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "synthetic_game.hpp"

extern char** environ;

namespace {

constexpr int ShimLogFd = 9;  // where the child finds the shim's write log

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SetCloseOnExec(int fd) {
  fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void SetNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Reads what is there without waiting; false once the other end is gone.
bool ReadAvailable(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A repaint is sent as a synchronized update; a terminal that knows them shows it only once
// it is complete.
constexpr std::string_view BeginUpdate = "\x1b[?2026h";
constexpr std::string_view EndUpdate = "\x1b[?2026l";

// How much of the bytes (which begin outside an update) a terminal with synchronized output
// shows now: all but an update not yet ended, or a sequence cut short that may begin one.
size_t ShowableLength(std::string_view bytes) {
  size_t begin = bytes.rfind(BeginUpdate);
  if (begin != std::string_view::npos && bytes.find(EndUpdate, begin) == std::string_view::npos)
    return begin;
  size_t most = std::min(bytes.size(), BeginUpdate.size() - 1);
  for (size_t cut = most; cut > 0; --cut)
    if (bytes.substr(bytes.size() - cut) == BeginUpdate.substr(0, cut)) return bytes.size() - cut;
  return bytes.size();
}

// The bytes without the cursor position reports among them (ESC [ row ; column R).
std::string WithoutCursorReports(const std::string& answers) {
  std::string kept;
  for (size_t i = 0; i < answers.size();) {
    size_t end = i;
    if (answers.compare(i, 2, "\x1b[") == 0) {
      end = i + 2;
      while (end < answers.size() &&
             (std::isdigit(static_cast<unsigned char>(answers[end])) || answers[end] == ';'))
        ++end;
      if (end < answers.size() && answers[end] == 'R') {
        i = end + 1;
        continue;
      }
    }
    kept += answers[i++];
  }
  return kept;
}

struct NamedProgram {
  std::string Program;
  std::string Shim;
};

NamedProgram& Named() {
  static NamedProgram named;
  return named;
}

// Writes all the bytes; a descriptor that takes no more for now (the program has yet to read
// what came before) is waited for, up to a few seconds without any room.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      struct pollfd room = {fd, POLLOUT, 0};
      if (poll(&room, 1, 5000) == 1) continue;
    }
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void NameSessionProgram(const std::string& program, const std::string& shim) {
  Named() = {program, shim};
}

Session::Session(SessionOptions options) : Term(options.Rows, options.Columns), options_(options) {
  if (!options_.Folder.empty()) {
    folder_ = options_.Folder;
  } else {
    char pattern[] = "/tmp/velloran-e2e-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    folder_ = pattern;
  }
  if (options_.GameFile && options_.Folder.empty()) {
    image_ = MakeSyntheticGame();
    if (options_.EditGame) options_.EditGame(image_);
    WriteFileBytes(GamePath(), image_);
  }
  struct winsize ws = {};
  ws.ws_row = static_cast<unsigned short>(options_.Rows);
  ws.ws_col = static_cast<unsigned short>(options_.Columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
  SetCloseOnExec(master_);
  SetCloseOnExec(slave_);
  SetNonBlocking(master_);
  // The shell's settings, with a few that are not the defaults, so that a restore to some
  // usual state instead of the state found shows.
  struct termios t;
  tcgetattr(slave_, &t);
  t.c_iflag |= ISTRIP | IXANY | IUTF8;
  t.c_lflag |= ECHOCTL | ECHOKE;
  t.c_cc[VMIN] = 3;
  t.c_cc[VTIME] = 7;
  tcsetattr(slave_, TCSANOW, &t);
  tcgetattr(slave_, &before_);
  flagsBefore_ = fcntl(slave_, F_GETFL);
  if (!options_.ShellText.empty()) Term.Feed(options_.ShellText);
}

Session::~Session() {
  if (Running()) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  for (int fd : {master_, slave_, errors_, outputPipe_, writes_, control_, report_})
    if (fd >= 0) close(fd);
  if (options_.Folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

void Session::Start() {
  int errorPipe[2];
  int outPipe[2] = {-1, -1};
  int logPipe[2] = {-1, -1};
  if (pipe(errorPipe) != 0) throw std::runtime_error("pipe");
  if (options_.OutputToPipe && pipe(outPipe) != 0) throw std::runtime_error("pipe");
  if (options_.Shim && pipe(logPipe) != 0) throw std::runtime_error("pipe");

  std::vector<std::string> environment;
  std::string asanOptions;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("LD_PRELOAD=", 0) == 0 || entry.rfind("TERM=", 0) == 0 ||
        entry.rfind("VELLORAN_SHIM", 0) == 0)
      continue;
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
      asanOptions = entry.substr(13);
      continue;
    }
    environment.push_back(entry);
  }
  environment.push_back("TERM=xterm-256color");
  if (options_.Shim) {
    environment.push_back("LD_PRELOAD=" + Named().Shim);
    environment.push_back("VELLORAN_SHIM_WRITES_FD=" + std::to_string(ShimLogFd));
    if (!options_.ShimFailure.empty())
      environment.push_back("VELLORAN_SHIM_FAIL=" + options_.ShimFailure);
    // The sanitizer runtime wants to come first among the libraries; the shim does not use it.
    asanOptions += (asanOptions.empty() ? "" : ":") + std::string("verify_asan_link_order=0");
  }
  if (!asanOptions.empty()) environment.push_back("ASAN_OPTIONS=" + asanOptions);
  for (const std::string& entry : options_.Environment) environment.push_back(entry);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = options_.Command;
  if (words.empty()) {
    words = {Named().Program};
    words.insert(words.end(), options_.Arguments.begin(), options_.Arguments.end());
  }
  if (words[0].empty()) throw std::runtime_error("no program named for the session");
  const std::string& binary = words[0];
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int controlPipe[2] = {-1, -1};
  int reportPipe[2] = {-1, -1};
  if (options_.JobControl && (pipe(controlPipe) != 0 || pipe(reportPipe) != 0))
    throw std::runtime_error("pipe");

  // Another user may not be able to reach the binary by its path; a descriptor opened here
  // starts it all the same.
  int binaryFd = -1;
  if (options_.User >= 0) {
    binaryFd = open(binary.c_str(), O_RDONLY | O_CLOEXEC);
    if (binaryFd < 0) throw std::runtime_error("open " + binary);
  }

  startedAt_ = std::chrono::steady_clock::now();
  lastOutputAt_ = startedAt_;
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // As a shell starts a foreground job: default signal actions, nothing blocked, whatever
    // the test runner itself ignores.
    for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int number : options_.Ignored) signal(number, SIG_IGN);
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    if (options_.JobControl) RunJobControlShell(controlPipe[0], reportPipe[1]);
    int input = options_.InputFromNull ? open("/dev/null", O_RDONLY) : slave_;
    dup2(input, 0);
    dup2(options_.OutputToPipe ? outPipe[1] : slave_, 1);
    dup2(errorPipe[1], 2);
    if (options_.Shim) dup2(logPipe[1], ShimLogFd);
    for (int fd = 3; fd < 1024; ++fd)
      if ((fd != ShimLogFd || !options_.Shim) && fd != binaryFd) close(fd);
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (options_.FileSizeLimit >= 0) {
      auto limit = static_cast<rlim_t>(options_.FileSizeLimit);
      struct rlimit size = {limit, limit};
      if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(124);
    }
    if (options_.User >= 0) {
      auto id = static_cast<uid_t>(options_.User);
      if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(125);
    }
    if (chdir(folder_.c_str()) != 0) _exit(126);
    if (binaryFd >= 0)
      fexecve(binaryFd, argv.data(), envp.data());
    else if (!options_.Command.empty())
      execvpe(argv[0], argv.data(), envp.data());
    else
      execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (binaryFd >= 0) close(binaryFd);
  if (options_.JobControl) {
    close(controlPipe[0]);
    close(reportPipe[1]);
    control_ = controlPipe[1];
    report_ = reportPipe[0];
    SetCloseOnExec(control_);
    SetNonBlocking(report_);
  }
  close(errorPipe[1]);
  errors_ = errorPipe[0];
  SetNonBlocking(errors_);
  if (options_.OutputToPipe) {
    close(outPipe[1]);
    outputPipe_ = outPipe[0];
    SetNonBlocking(outputPipe_);
  }
  if (options_.Shim) {
    close(logPipe[1]);
    writes_ = logPipe[0];
    SetNonBlocking(writes_);
  }
}

// In the forked child: acts as a job-control shell that runs the program as a job of its
// own, so that the program's process group can be stopped. Returns in the job's process,
// which goes on to run the program; the shell itself ends as the job ends, and in the same
// way. Reports on the report pipe: 'P' and the job's pid, 'S' at every stop; a byte on the
// control pipe continues a stopped job.
void Session::RunJobControlShell(int control, int report) {
  auto say = [&](char kind, int32_t value) {
    char message[5];
    message[0] = kind;
    std::memcpy(message + 1, &value, 4);
    WriteAll(report, std::string_view(message, 5));
  };
  signal(SIGTTOU, SIG_IGN);
  pid_t job = fork();
  if (job < 0) _exit(123);
  if (job == 0) {
    // The job takes the terminal itself too, as shells do: should it start before the shell
    // has given it the terminal, its first use would stop it as a background job.
    setpgid(0, 0);
    tcsetpgrp(slave_, getpid());
    signal(SIGTTOU, SIG_DFL);
    close(control);
    close(report);
    return;
  }
  setpgid(job, job);
  tcsetpgrp(slave_, job);
  say('P', job);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(job, &status, WUNTRACED);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) _exit(122);
    if (WIFSTOPPED(status)) {
      tcsetpgrp(slave_, getpgrp());
      say('S', 0);
      char go;
      if (read(control, &go, 1) != 1) _exit(121);
      tcsetpgrp(slave_, job);
      kill(-job, SIGCONT);
      continue;
    }
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
    _exit(120);
  }
}

void Session::Continue() {
  char go = 'c';
  WriteAll(control_, std::string_view(&go, 1));
}

void Session::Send(std::string_view bytes) {
  WriteAll(master_, bytes);
  sent_ += static_cast<int64_t>(bytes.size());
}

void Session::Reap(bool block) {
  if (pid_ <= 0 || exited_) return;
  int status = 0;
  struct rusage usage = {};
  pid_t r = wait4(pid_, &status, block ? 0 : WNOHANG, &usage);
  if (r == pid_) {
    exited_ = true;
    status_ = status;
    auto ms = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    cpuMs_ = ms(usage.ru_utime) + ms(usage.ru_stime);
  }
}

// Moves what the program wrote into the emulator and the emulator's answers back to the
// program, waiting up to timeoutMs for something to happen.
void Session::Pump(int timeoutMs) {
  struct pollfd fds[4] = {
      {master_, POLLIN, 0}, {errors_, POLLIN, 0}, {outputPipe_, POLLIN, 0}, {writes_, POLLIN, 0}};
  // A short slice, so that the end of the program is noticed soon.
  poll(fds, 4, timeoutMs < 10 ? timeoutMs : 10);
  // What tells that the program got somewhere (its end, a stop, the shim's log) is taken
  // before its output, so that everything it wrote before is read in the same pass.
  Reap(false);
  if (errors_ >= 0) ReadAvailable(errors_, Errors);
  if (report_ >= 0) {
    ReadAvailable(report_, reports_);
    while (reports_.size() >= 5) {
      int32_t value;
      std::memcpy(&value, reports_.data() + 1, 4);
      if (reports_[0] == 'P') job_ = value;
      if (reports_[0] == 'S') ++stops_;
      reports_.erase(0, 5);
    }
  }
  if (outputPipe_ >= 0) ReadAvailable(outputPipe_, Output);
  if (writes_ >= 0) {
    ReadAvailable(writes_, logPending_);
    size_t start = 0;
    for (size_t end; (end = logPending_.find('\n', start)) != std::string::npos; start = end + 1) {
      ShimEvent event = {logPending_[start], std::atol(logPending_.c_str() + start + 1)};
      trace_.push_back(event);
      if (event.Kind == 'w') ++writeCount_;
      if (event.Kind == 'w' && event.Value > 0) bytesWritten_ += event.Value;
      if (event.Kind == 'r') readCount_ += event.Value;
    }
    logPending_.erase(0, start);
  }
  std::string chunk;
  if (!outputHeld_) ReadAvailable(master_, chunk);
  if (!chunk.empty()) {
    lastOutputAt_ = std::chrono::steady_clock::now();
    Output += chunk;
    unshown_ += chunk;
    Show(ShowableLength(unshown_));
  }
}

// Feeds the first bytes not yet shown to the emulator and sends back its answers.
void Session::Show(size_t length) {
  if (length == 0) return;
  Term.Feed(std::string_view(unshown_).substr(0, length));
  unshown_.erase(0, length);
  std::string answers = Term.TakeAnswers();
  if (!options_.AnswerCursorReports) answers = WithoutCursorReports(answers);
  if (!answers.empty() && options_.Answers) Send(answers);
}

bool Session::WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    if (condition()) return true;
    int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    Pump(static_cast<int>(left));
  }
}

void Session::WaitQuiet(int quietMs) {
  for (;;) {
    size_t before = Output.size();
    int64_t until = NowMs() + quietMs;
    while (NowMs() < until && Running()) Pump(static_cast<int>(until - NowMs()));
    if (Output.size() == before || !Running()) return;
  }
}

bool Session::WaitForText(int column, int row, std::string_view text, int timeoutMs) {
  return WaitUntil([&] { return Term.Shows(column, row, text); }, timeoutMs);
}

bool Session::WaitInputTaken(int timeoutMs) {
  // The shim tells exactly how many bytes the program has read; without it the terminal's
  // input queue tells it about as well.
  if (writes_ >= 0) return WaitUntil([&] { return readCount_ == sent_; }, timeoutMs);
  return WaitUntil(
      [&] {
        int pending = 0;
        return ioctl(slave_, TIOCINQ, &pending) == 0 && pending == 0;
      },
      timeoutMs);
}

int Session::WaitExit(int timeoutMs) {
  if (!WaitUntil([&] { return exited_; }, timeoutMs)) return -1;
  // Everything written before the end is in the pty by now. An update the program could not
  // end is shown as it stands, as a terminal does once its wait for the end is over.
  for (int i = 0; i < 3; ++i) Pump(0);
  Show(unshown_.size());
  return status_;
}

void Session::Signal(int number) const {
  if (Running()) kill(job_ > 0 ? job_ : pid_, number);
}

void Session::Resize(int rows, int columns) {
  Term.Resize(rows, columns);
  struct winsize ws = {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &ws);  // the kernel signals the change to the program
}

void Session::HoldOutput(bool hold) {
  outputHeld_ = hold;
  heldFrom_ = trace_.size();
}

bool Session::BlockedOnOutput() {
  Pump(0);
  for (size_t i = heldFrom_; i < trace_.size(); ++i)
    if (trace_[i].Kind == 'w' && trace_[i].Value < 0) return true;
  // Asleep in a blocking write to the terminal.
  std::istringstream call(ReadText("/proc/" + std::to_string(pid_) + "/syscall"));
  long number = -1;
  return call >> number && number == SYS_write;
}

int Session::DescriptorFlags() const {
  return fcntl(slave_, F_GETFL);
}

struct termios Session::Attributes() const {
  struct termios t = {};
  tcgetattr(slave_, &t);
  return t;
}

bool Session::OutputLogged() {
  Pump(0);
  return writes_ >= 0 && bytesWritten_ == static_cast<int64_t>(Output.size());
}

int Session::OutputWrites() {
  Pump(0);
  return writeCount_;
}

const std::vector<ShimEvent>& Session::Trace() {
  Pump(0);
  return trace_;
}

bool SameAttributes(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string DescribeAttributes(const struct termios& t) {
  std::ostringstream s;
  s << std::hex << "iflag=" << t.c_iflag << " oflag=" << t.c_oflag << " cflag=" << t.c_cflag
    << " lflag=" << t.c_lflag << std::dec << " VMIN=" << int(t.c_cc[VMIN])
    << " VTIME=" << int(t.c_cc[VTIME]);
  return s.str();
}

std::vector<std::string> ModesLeftSet(const std::string& output) {
  std::vector<std::pair<std::string, bool>> modes;  // DEC private mode, set
  bool region = false;
  for (size_t i = 0; i + 1 < output.size(); ++i) {
    if (output[i] != '\x1b' || output[i + 1] != '[') continue;
    size_t j = i + 2;
    while (j < output.size() && output[j] >= 0x20 && output[j] <= 0x3F) ++j;
    if (j >= output.size()) break;
    std::string parameters = output.substr(i + 2, j - i - 2);
    char final = output[j];
    if (final == 'r') region = !parameters.empty();
    if ((final == 'h' || final == 'l') && !parameters.empty() && parameters[0] == '?') {
      std::string number;
      std::stringstream list(parameters.substr(1));
      while (std::getline(list, number, ';')) {
        bool found = false;
        for (auto& [mode, set] : modes)
          if (mode == number) {
            set = final == 'h';
            found = true;
          }
        if (!found) modes.emplace_back(number, final == 'h');
      }
    }
    i = j;
  }
  std::vector<std::string> left;
  for (auto& [mode, set] : modes)
    if (set != (mode == "25")) left.push_back("?" + mode + (set ? "h" : "l"));
  if (region) left.push_back("scroll region");
  return left;
}

OpenWatch::OpenWatch(const std::string& path) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0) inotify_add_watch(fd_, path.c_str(), IN_OPEN);
}

OpenWatch::~OpenWatch() {
  if (fd_ >= 0) close(fd_);
}

bool OpenWatch::Opened() {
  char buffer[4096];
  return fd_ >= 0 && read(fd_, buffer, sizeof buffer) > 0;
}
