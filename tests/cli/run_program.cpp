#include "run_program.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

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

ProgramRun RunBinary(const std::string& binary, const std::string& folder,
                     const std::vector<std::string>& arguments, const std::string& input) {
  int in[2];
  int out[2];
  int err[2];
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
    dup2(err[1], 2);
    CloseBoth(in);
    CloseBoth(out);
    CloseBoth(err);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Feeds the input and drains both outputs together, so that no pipe fills up and blocks.
  signal(SIGPIPE, SIG_IGN);
  ProgramRun run;
  size_t sent = 0;
  int toChild = in[1];
  if (input.empty()) {
    close(toChild);
    toChild = -1;
  }
  bool outOpen = true;
  bool errOpen = true;
  while (outOpen || errOpen) {
    const short none = 0;
    pollfd fds[3] = {{out[0], outOpen ? short{POLLIN} : none, 0},
                     {err[0], errOpen ? short{POLLIN} : none, 0},
                     {toChild, short{POLLOUT}, 0}};
    if (poll(fds, toChild >= 0 ? 3 : 2, -1) < 0 && errno != EINTR) break;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? run.Out : run.Err).append(buffer, static_cast<size_t>(n));
      } else {
        (i == 0 ? outOpen : errOpen) = false;
      }
    }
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
  close(out[0]);
  close(err[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}
