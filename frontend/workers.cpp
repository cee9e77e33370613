#include "workers.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "outputs.h"

namespace workers {

namespace {

// An anonymous file (it has no name, so nothing is left behind).
FILE* anonymous_file(const char* name) {
  const int fd = memfd_create(name, 0);
  FILE* fp = fd >= 0 ? fdopen(fd, "w+") : nullptr;
  if (!fp) outputs::fail("starting a model", std::string("no scratch file: ") + std::strerror(errno));
  return fp;
}

struct child {
  int k = 0;
  FILE* log = nullptr;
  FILE* result = nullptr;
  bool ok = false;
};

std::string read_all(FILE* fp) {
  std::fflush(fp);
  std::rewind(fp);
  std::string s;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, fp)) > 0) s.append(buffer, n);
  return s;
}

}  // namespace

bool run(int n, int jobs, const task& build, const collect& take) {
  std::map<pid_t, child> running;
  std::map<int, child> finished;
  int next = 1, reported = 1;
  bool failed = false;
  while (reported <= n && (!running.empty() || (!failed && next <= n))) {
    while (!failed && next <= n && static_cast<int>(running.size()) < jobs) {
      child c;
      c.k = next++;
      c.log = anonymous_file("korvanel-model-log");
      c.result = anonymous_file("korvanel-model-result");
      std::fflush(nullptr);  // nothing buffered is written twice
      // The signals that end the run wait until the parent knows the child
      // (its handler ends the children it knows).
      sigset_t all, before;
      sigfillset(&all);
      sigprocmask(SIG_BLOCK, &all, &before);
      const pid_t parent = getpid();
      const pid_t pid = fork();
      if (pid < 0) outputs::fail("starting model " + std::to_string(c.k), std::strerror(errno));
      if (pid == 0) {
        outputs::forget_temporaries();
        // A parent that is killed outright takes its models with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        outputs::log_to(c.log);
        const std::string text = build(c.k, c.log);
        std::fwrite(text.data(), 1, text.size(), c.result);
        const bool ok = std::fflush(c.log) == 0 && std::fflush(c.result) == 0;
        if (!ok)
          std::fprintf(stderr, "korvanel-model: error: model %d: its part of the run log cannot be kept: %s\n", c.k,
                       std::strerror(errno));
        std::fflush(nullptr);
        _exit(ok ? 0 : 1);
      }
      outputs::add_child(pid);
      sigprocmask(SIG_SETMASK, &before, nullptr);
      running.emplace(pid, c);
    }
    int status = 0;
    const pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      outputs::fail("waiting for the models", std::strerror(errno));
    }
    outputs::drop_child(pid);
    auto it = running.find(pid);
    if (it == running.end()) continue;
    child c = it->second;
    running.erase(it);
    c.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!c.ok) {
      failed = true;
      if (WIFSIGNALED(status))
        std::fprintf(stderr, "korvanel-model: error: model %d: its process ended by signal %d\n", c.k,
                     WTERMSIG(status));
    }
    finished.emplace(c.k, c);
    // Models are taken in order, each as soon as those before it are in.
    for (auto f = finished.find(reported); f != finished.end() && f->second.ok; f = finished.find(reported)) {
      take(reported, f->second.log, read_all(f->second.result));
      std::fclose(f->second.log);
      std::fclose(f->second.result);
      finished.erase(f);
      ++reported;
    }
  }
  // After a failure the log parts of the models not taken go to the run
  // log too (a failed run keeps its log).
  for (auto& [k, c] : finished) {
    outputs::append_to_run_log(c.log);
    std::fclose(c.log);
    std::fclose(c.result);
  }
  return !failed;
}

}  // namespace workers
