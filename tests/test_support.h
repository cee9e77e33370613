// Shared helpers of the unit tests: capture of run-log lines, temporary
// files and the test data directory.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "korvanel.h"

namespace kortest {

// Collects every line that passes the run log's handler while alive.
class LogCapture {
 public:
  LogCapture() { kor_log_function_set(&LogCapture::receive, nullptr, this); }
  ~LogCapture() { kor_log_function_set(nullptr, nullptr, nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::vector<std::string>& lines() const { return lines_; }
  std::string joined() const {
    std::string s;
    for (auto& l : lines_) s += l + "\n";
    return s;
  }
  void clear() { lines_.clear(); }

 private:
  static void receive(void* data, const char* text) { static_cast<LogCapture*>(data)->lines_.push_back(text); }
  std::vector<std::string> lines_;
};

// The numbers of the catalogue messages written under the routine (cut or
// padded to 7 columns), in order.
inline std::vector<int> message_numbers(const LogCapture& cap, std::string routine) {
  routine = routine.substr(0, 7);
  routine.resize(7, '_');
  std::vector<int> out;
  for (const std::string& l : cap.lines())
    if (l.size() > 13 && l.compare(0, 7, routine) == 0 && l[12] == '>') {
      const std::string num = l.substr(7, 4);
      const size_t digit = num.find_first_not_of('_');
      if (digit != std::string::npos) out.push_back(std::stoi(num.substr(digit)));
    }
  return out;
}

// The text with every run of blanks made one blank.
inline std::string squeezed(const std::string& t) {
  std::string out;
  for (char c : t)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

// The system's interpreter, which has the distribution's packages (numpy,
// scipy, gemmi, Biopython), when it is there; else the first on the path.
inline std::string system_python() {
  return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

inline std::string data_dir() { return KOR_TEST_DATA; }
inline std::string source_dir() { return KOR_SOURCE_DIR; }
// The shared structure data beside the project (<root>/../shared/data, or
// one level further up for a worktree of the project); "" when absent.
inline std::string shared_data_dir() {
  for (const char* up : {"/../shared/data", "/../../shared/data"}) {
    std::string d = std::string(KOR_SOURCE_DIR) + up;
    if (g_file_test((d + "/structures").c_str(), G_FILE_TEST_IS_DIR)) return d;
  }
  return "";
}

// A temporary file holding the given bytes, removed with the object.
class TempFile {
 public:
  explicit TempFile(std::string_view contents, const char* pattern = "kortest_XXXXXX") {
    GError* err = nullptr;
    char* name = nullptr;
    int fd = g_file_open_tmp(pattern, &name, &err);
    if (fd < 0) {
      std::fprintf(stderr, "cannot create a temporary file: %s\n", err ? err->message : "?");
      g_clear_error(&err);
      std::abort();
    }
    path_ = name;
    g_free(name);
    size_t done = 0;
    while (done < contents.size()) {
      ssize_t k = ::write(fd, contents.data() + done, contents.size() - done);
      if (k <= 0) std::abort();
      done += static_cast<size_t>(k);
    }
    ::close(fd);
  }
  ~TempFile() { std::remove(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// For death tests: sends every run-log line to standard error, where the
// death test's pattern is matched (call it inside the dying statement).
inline void log_to_stderr() {
  kor_log_function_set([](void*, const char* text) { std::fprintf(stderr, "%s\n", text); }, nullptr, nullptr);
}

}  // namespace kortest

// The statement ends the run with status 1 and its run-log lines (fatal
// text and notice) match the pattern.
#define EXPECT_ABORT(stmt, pattern)  \
  EXPECT_EXIT(                       \
      {                              \
        ::kortest::log_to_stderr();  \
        stmt;                        \
      },                             \
      testing::ExitedWithCode(1), pattern)
