/*
 * Runs a program as a child process with pipes for its standard streams, and reports what it wrote
 * and how it ended. The shorter entry points fill in the binary or default options and all end in
 * RunBinaryWith. There the argument and environment arrays are built before the fork, and the
 * child sets up its streams, folder and limits before execve. The parent meanwhile moves data in
 * one poll loop until both outputs end, and only then collects the exit status.
 */
#include "run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace {

void CloseBoth(int fds[2]) {
  close(fds[0]);
  close(fds[1]);
}

}  // namespace

ProgramRun RunProgram(const std::string& folder, const std::vector<std::string>& arguments,
                      const std::string& input) {
  return RunBinary(VELLORAN_BINARY, folder, arguments, input);
}

ProgramRun RunProgramWith(const std::string& folder, const std::vector<std::string>& arguments,
                          const std::string& input, const RunOptions& options) {
  return RunBinaryWith(VELLORAN_BINARY, folder, arguments, input, options);
}

ProgramRun RunBinary(const std::string& binary, const std::string& folder,
                     const std::vector<std::string>& arguments, const std::string& input) {
  return RunBinaryWith(binary, folder, arguments, input, RunOptions{});
}

ProgramRun RunBinaryWith(const std::string& binary, const std::string& folder,
                         const std::vector<std::string>& arguments, const std::string& input,
                         const RunOptions& options) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  environment.insert(environment.end(), options.Environment.begin(), options.Environment.end());
  // These pointers lead into the strings of environment, so that vector must not change from here
  // until execve.
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  int in[2];
  int out[2];
  int err[2];
  // The default result has Code -1 and Signal 0, which no run that exited or was killed gives.
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
  std::vector<std::string> words = {binary};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // Opened before the chdir, so a relative path counts from the caller's directory, not from
    // folder. The copy made by dup2 does not carry O_CLOEXEC and survives execve, while the first
    // descriptor closes there.
    if (!options.OutputTo.empty()) {
      int to = open(options.OutputTo.c_str(), O_WRONLY | O_CLOEXEC);
      if (to < 0 || dup2(to, 1) < 0) _exit(126);
    }
    dup2(err[1], 2);
    // A write end of its own input pipe left open here would keep the child from ever seeing the
    // end of its input.
    CloseBoth(in);
    CloseBoth(out);
    CloseBoth(err);
    if (chdir(folder.c_str()) != 0) _exit(126);
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT's default action leaves no core file
    if (options.MemoryLimitMiB > 0) {
      struct rlimit limit;
      // The shift turns MiB into bytes: 64 becomes 67108864.
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.MemoryLimitMiB) << 20;
      setrlimit(RLIMIT_AS, &limit);
    }
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and buffered output that the
    // child copied from the test process.
    _exit(127);
  }
  // The parent must drop its copies of the write ends, or the reads below would never report the
  // end of output.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  bool outOpen = true;
  if (options.OutputClosed) {
    close(out[0]);
    outOpen = false;
  }
  // Feeds the input and drains both outputs together, so that no pipe fills up and blocks.
  signal(SIGPIPE, SIG_IGN);
  ProgramRun run;
  size_t sent = 0;
  int toChild = in[1];
  if (input.empty()) {
    close(toChild);
    toChild = -1;
  }
  bool errOpen = true;
  // The end of both outputs ends the loop, not the end of the input: a program may finish without
  // reading everything.
  while (outOpen || errOpen) {
    const short none = 0;
    // poll skips an entry whose descriptor is -1, so a finished output keeps its place and index 0
    // stays Out, 1 Err.
    pollfd fds[3] = {{outOpen ? out[0] : -1, outOpen ? short{POLLIN} : none, 0},
                     {errOpen ? err[0] : -1, errOpen ? short{POLLIN} : none, 0},
                     {toChild, short{POLLOUT}, 0}};
    if (poll(fds, toChild >= 0 ? 3 : 2, -1) < 0 && errno != EINTR) break;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      // A closed pipe with nothing left may report POLLHUP alone; the read then returns 0 and
      // marks that output as finished.
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? run.Out : run.Err).append(buffer, static_cast<size_t>(n));
      } else {
        (i == 0 ? outOpen : errOpen) = false;
      }
    }
    // When the child no longer reads, the write fails with EPIPE, as SIGPIPE is ignored, and the
    // rest of the input is dropped.
    if (toChild >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(toChild, input.data() + sent, input.size() - sent);
      if (n > 0) sent += static_cast<size_t>(n);
      if (n < 0 || sent == input.size()) {
        close(toChild);
        toChild = -1;
      }
    }
  }
  if (toChild >= 0) close(toChild);
  if (!options.OutputClosed) close(out[0]);
  close(err[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return run;
}
