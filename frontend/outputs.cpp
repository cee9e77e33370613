#include "outputs.h"

#include <glib.h>

#include <cstdarg>
#include <cstdlib>

#include "korvanel.h"

namespace outputs {

namespace {

const clock_type::time_point g_start = clock_type::now();

// The run log of the library goes to a file, so that standard output holds
// only the lines of the models.
FILE* g_log = nullptr;

void log_to_file(void* data, const char* text) {
  auto* fp = static_cast<FILE*>(data);
  if (fp && text) {
    std::fputs(text, fp);
    std::fputc('\n', fp);
  }
}

}  // namespace

double seconds_since(clock_type::time_point t0) {
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

void progress(const char* format, ...) {
  std::fprintf(stderr, "korvanel-model: [%7.2f s] ", seconds_since(g_start));
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stderr, format, ap);
  va_end(ap);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

bool open_run_log(const std::string& path) {
  g_log = std::fopen(path.c_str(), "w");
  if (!g_log) return false;
  kor_log_function_set(log_to_file, nullptr, g_log);
  return true;
}

void fail(const std::string& what, const std::string& why) {
  if (g_log) std::fflush(g_log);
  std::fprintf(stderr, "korvanel-model: error: %s: %s\n", what.c_str(), why.c_str());
  std::fflush(stderr);
  std::exit(1);
}

std::string library_error() {
  GError* e = kor_error_get();
  if (!e) return "the library reported a failure without an error text";
  std::string text = e->message ? e->message : "";
  g_error_free(e);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "the library reported a failure without an error text" : text;
}

void check(int ierr, const std::string& what) {
  if (ierr != 0) fail(what, library_error());
}

std::string in_dir(const std::string& dir, const std::string& name) {
  char* p = g_build_filename(dir.c_str(), name.c_str(), nullptr);
  std::string s = p;
  g_free(p);
  return s;
}

}  // namespace outputs
