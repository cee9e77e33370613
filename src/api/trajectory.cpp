// Entry routines of trajectory files: a model's coordinates written as a
// DCD trajectory, a header with the first set, then one set per call.
//
// The file is a sequence of records, each its length in bytes (a 4-byte
// integer), its bytes and the length again; integers and reals are 4 bytes
// in the machine's byte order. N is the model's real-atom count, F the
// number of moving atoms given to the header:
//   1  "CORD" and 20 integers: word 3 the caller's header integer, word 8
//      3 F, word 9 N - F (the fixed atoms), word 11 2, the others 0;
//   2  the integer 1 and one 80-character title line;
//   3  N;
//   4  (only when N > F) the moving atoms' numbers, in the caller's order;
//   5-7  x, y, z of atoms 1..N.
// Each later set is three records, x, y, z: all N atoms when the call lists
// N or more atoms, otherwise only the listed atoms in list order.
//
// A trajectory is known by its unit, 15..29 (at most 15 open at once). The
// files are written here directly, not through the file layer, so a
// compressed name gets no special treatment. An atom number outside 1..N is
// refused before anything is written (message 954); a failed write is
// reported (message 956). The header's status is 0 only when the file was
// opened on a free unit and written.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/entry_args.h"
#include "api/entry_routines_gen.h"
#include "memory/memory_model.h"
#include "common/io_routines.h"

namespace {

constexpr int kFirstUnit = 15;
constexpr int kUnits = 15;
std::FILE* g_units[kUnits] = {};

std::FILE* unit_file(int unit) {
  return unit >= kFirstUnit && unit < kFirstUnit + kUnits ? g_units[unit - kFirstUnit] : nullptr;
}

// One record: length, bytes, length.
bool put_record(std::FILE* fp, const void* data, size_t bytes) {
  const int32_t len = static_cast<int32_t>(bytes);
  bool ok = std::fwrite(&len, 4, 1, fp) == 1;
  if (bytes > 0) ok = ok && std::fwrite(data, 1, bytes, fp) == bytes;
  return ok && std::fwrite(&len, 4, 1, fp) == 1;
}

// The coordinates of the atoms (all n of them, or the listed ones) as three
// records.
bool put_set(std::FILE* fp, const memory_model::model& mdl, const int* atoms, int count, bool all) {
  const int n = mdl.cd.natm;
  const memory_model::garray<float, 1>* axes[3] = {&mdl.cd.x, &mdl.cd.y, &mdl.cd.z};
  std::vector<float> buf(static_cast<size_t>(all ? n : count));
  bool ok = true;
  for (const auto* axis : axes) {
    if (all) {
      for (int i = 1; i <= n; ++i) buf[static_cast<size_t>(i - 1)] = (*axis)(i);
    } else {
      for (int k = 0; k < count; ++k) buf[static_cast<size_t>(k)] = (*axis)(atoms[k]);
    }
    ok = put_record(fp, buf.data(), buf.size() * sizeof(float)) && ok;
  }
  return ok;
}

// True when every listed atom is one of the model's n real atoms; else
// message 954 for the first that is not.
bool atoms_valid(const int* atoms, int count, int n, std::string_view routine) {
  if (count > 0 && !entry_args::given(atoms, routine, "moving atoms")) return false;
  for (int k = 0; k < count; ++k)
    if (atoms[k] < 1 || atoms[k] > n) {
      io_routines::wrtmsg(954, routine, {.I = {atoms[k], n}});
      return false;
    }
  return true;
}

void write_failed(int unit, std::string_view routine) {
  io_routines::wrtmsg(956, routine, {.I = {unit}, .S = {std::strerror(errno)}});
}

}  // namespace

void kor_traj_write_header_f(void* mdl_, const char* file, const int& header, const int* moving, const int& n_moving,
                             int* unit, int* status, int file_len) {
  const auto& mdl = *static_cast<memory_model::model*>(mdl_);
  if (!entry_args::given(unit, "kor_traj_write_header_f", "places for the unit") ||
      !entry_args::given(status, "kor_traj_write_header_f", "places for the status"))
    return;
  *unit = 0;
  *status = 0;
  int slot = 0;
  while (slot < kUnits && g_units[slot]) ++slot;
  if (slot == kUnits) {
    io_routines::wrtmsg(678, "write_traj_header");
    *status = EMFILE;
    return;
  }
  const int n = mdl.cd.natm;
  const int f = std::max(n_moving, 0);
  if (!atoms_valid(moving, f, n, "write_traj_header")) {
    *status = 1;
    return;
  }
  const std::string name = file ? std::string(file, static_cast<size_t>(std::max(file_len, 0))) : std::string();
  *unit = kFirstUnit + slot;
  errno = 0;
  std::FILE* fp = std::fopen(name.c_str(), "wb");
  if (!fp) {
    *status = errno != 0 ? errno : 1;
    io_routines::wrtmsg(228, "write_traj_header", {.S = {name}});
    return;
  }
  g_units[slot] = fp;
  char rec1[84] = {'C', 'O', 'R', 'D'};
  int32_t words[20] = {};
  words[2] = header;
  words[7] = 3 * f;
  words[8] = n - f;
  words[10] = 2;
  std::memcpy(rec1 + 4, words, sizeof words);
  char rec2[84];
  const int32_t one = 1;
  std::memcpy(rec2, &one, 4);
  std::memset(rec2 + 4, ' ', 80);
  constexpr std::string_view title = "Trajectory output by KORVANEL";
  std::memcpy(rec2 + 4, title.data(), title.size());
  const int32_t natm = n;
  bool ok = put_record(fp, rec1, sizeof rec1) && put_record(fp, rec2, sizeof rec2) && put_record(fp, &natm, 4);
  if (n > f) {
    std::vector<int32_t> free_atoms(moving, moving + f);
    ok = put_record(fp, free_atoms.data(), free_atoms.size() * 4) && ok;
  }
  ok = put_set(fp, mdl, nullptr, 0, true) && ok;
  ok = std::fflush(fp) == 0 && ok;
  if (!ok) {
    *status = errno != 0 ? errno : 1;
    write_failed(*unit, "write_traj_header");
  }
}

void kor_traj_write_set_f(void* mdl_, const int* moving, const int& n_moving, const int& unit) {
  const auto& mdl = *static_cast<memory_model::model*>(mdl_);
  std::FILE* fp = unit_file(unit);
  if (!fp) {
    io_routines::wrtmsg(955, "write_traj_set", {.I = {unit}});
    return;
  }
  const int n = mdl.cd.natm;
  const bool all = n <= n_moving;
  if (!all && !atoms_valid(moving, std::max(n_moving, 0), n, "write_traj_set")) return;
  errno = 0;
  // Each set reaches the file at once, so that a running trajectory can be read.
  if (!put_set(fp, mdl, moving, std::max(n_moving, 0), all) || std::fflush(fp) != 0)
    write_failed(unit, "write_traj_set");
}

void kor_traj_close_f(const int& unit) {
  std::FILE* fp = unit_file(unit);
  if (!fp) return;
  g_units[unit - kFirstUnit] = nullptr;
  errno = 0;
  if (std::fclose(fp) != 0) write_failed(unit, "close_traj");
}
