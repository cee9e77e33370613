// The message catalogue reader and the message writer. The input is a
// messages.lib. A catalogue read as good must have been read to its end: the
// same text followed by one more entry must define that entry too. Every
// message it defines is then written with arguments of every kind.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

struct catalogue {
  std::vector<int> level = std::vector<int>(kor_maxmsg), err_type = std::vector<int>(kor_maxmsg),
                   i1 = std::vector<int>(kor_maxmsg), len = std::vector<int>(kor_maxmsg);
  std::vector<char> msgs = std::vector<char>(kor_maxmsgchr);
  int ierr = 0;
};

void read(const std::string& path, catalogue& c) {
  io_routines::rdmsg(path, kor_maxmsg, kor_maxmsgchr, c.level, c.err_type, c.i1, c.msgs, c.len, c.ierr);
}

// The installed catalogue, kept to put top_common back after each input.
struct saved_top {
  std::vector<char> msgs;
  std::vector<int> i1, len, level, err_type;
};

saved_top save() {
  saved_top s;
  s.msgs.assign(top_common.msgs, top_common.msgs + kor_maxmsgchr);
  s.i1.assign(top_common.msg_i1, top_common.msg_i1 + kor_maxmsg);
  s.len.assign(top_common.msg_len, top_common.msg_len + kor_maxmsg);
  s.level.assign(top_common.msg_level, top_common.msg_level + kor_maxmsg);
  s.err_type.assign(top_common.msg_err_type, top_common.msg_err_type + kor_maxmsg);
  return s;
}

template <class V, class T>
void put(const V& from, T* to) {
  std::memcpy(to, from.data(), from.size() * sizeof(from[0]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  static const saved_top installed = save();

  const std::string path = kor_fuzz::put_file("messages.lib", data, size);
  catalogue a;
  read(path, a);
  if (a.ierr != 0) return 0;

  const bool had_last = a.level[kor_maxmsg - 1] != 0;
  std::string more(reinterpret_cast<const char*>(data), size);
  more += "\n1000 Note \"\"\n";
  const std::string path2 = kor_fuzz::put_file("messages2.lib", reinterpret_cast<const uint8_t*>(more.data()),
                                               more.size());
  catalogue b;
  read(path2, b);
  if (b.ierr != 0 || (!had_last && b.level[kor_maxmsg - 1] != 2)) {
    std::fprintf(stderr, "a catalogue read as good was not read to its end\n");
    std::abort();
  }

  // Every defined message through the writer, with every kind of argument.
  put(a.msgs, top_common.msgs);
  put(a.i1, top_common.msg_i1);
  put(a.len, top_common.msg_len);
  put(a.level, top_common.msg_level);
  put(a.err_type, top_common.msg_err_type);
  const int ints[3] = {1, -22, 333333333};
  const float reals[2] = {1.5f, -1e30f};
  const int logicals[2] = {0, 1};
  const char texts[] = "ab  cdefgh";
  io_routines::msgargs args{.I = {7, -7, 1234567890, 0, 99},
                            .i = {std::span<const int>(ints), std::span<const int>(ints, 1), {}},
                            .R = {0.5f, -1e20f, 3.14159f, 0.0f},
                            .r = {std::span<const float>(reals), {}, {}},
                            .S = {"text", "", "  padded  ", "x"},
                            .s = {io_routines::text_array{texts, 2, 5}, {}, {}},
                            .L = {true, false, true, false},
                            .l = {std::span<const int>(logicals), {}, {}}};
  for (int n = 1; n <= kor_maxmsg; ++n)
    if (a.level[n - 1] >= 1 && a.level[n - 1] <= 4) io_routines::wrtmsg(n, "fuzz_catalogue", args);
  put(installed.msgs, top_common.msgs);
  put(installed.i1, top_common.msg_i1);
  put(installed.len, top_common.msg_len);
  put(installed.level, top_common.msg_level);
  put(installed.err_type, top_common.msg_err_type);
  kor_error_clear();
  return 0;
}
