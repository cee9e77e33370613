#include "routines/rdlib_routines.h"

#include <algorithm>
#include <cmath>

#include "common/restr_common.h"
#include "exported/kor_file.h"
#include "routines/file_routines.h"
#include "routines/io_routines.h"
#include "routines/string_routines.h"

namespace rdlib_routines {

namespace {

constexpr int kMaxNumbers = 100;  // numbers read from one width-model line

// The leading words of the text that read as numbers, at most values.size().
int leading_numbers(std::string_view text, std::span<float> values) {
  int n = 0;
  kor::fchar<40> word;
  while (static_cast<size_t>(n) < values.size()) {
    int end = 0;
    string_routines::str_s2(text, word, end);
    if (end == 0) break;
    float v = 0;
    int status = 0;
    string_routines::str_r(word, v, status);
    if (status != 0) break;
    values[static_cast<size_t>(n++)] = v;
    text.remove_prefix(static_cast<size_t>(end));
  }
  return n;
}

// The first word of the line as an integer; false when there is none or it
// does not read as one.
bool first_integer(std::string_view line, int& value) {
  kor::fchar<40> word;
  int end = 0;
  string_routines::str_s2(line, word, end);
  if (end == 0) return false;
  int status = 0;
  string_routines::str_i(word, value, status);
  return status == 0;
}

// The nearest integer, halves away from zero; held within +-1e9 first.
int nearest(float v) { return static_cast<int>(std::lround(std::clamp(v, -1.0e9f, 1.0e9f))); }

void bad_line(std::string_view routine, std::string_view line, int& ierr) {
  io_routines::wrtmsg(259, routine, {.S = {kor::trim_right(line)}});
  ierr = 1;
}

}  // namespace

void rdamod(std::string_view fname, std::span<int> nx, std::span<int> na, std::span<float> a, int& nmod,
            int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, fname, "r", ierr);
  if (ierr != 0) return;
  nmod = 0;
  kor::fchar<1024> line;
  float v[kMaxNumbers];
  for (;;) {
    bool eof = false;
    file_routines::readdatalinef(fh, line, eof, ierr);
    if (ierr != 0 || eof) break;
    int m = nmod + 1;
    if (m > kor_maxamod) {
      io_routines::wrtmsg(223, "rdamod", {.I = {m, kor_maxamod}, .S = {"MAXAMOD"}});
      ierr = 1;
      break;
    }
    int n = leading_numbers(line, v);
    if (n < 2 || v[1] != static_cast<float>(n - 2)) {
      bad_line("rdamod", line, ierr);
      break;
    }
    int nxm = nearest(v[0]);
    int nam = nearest(v[1]);
    if (nxm > kor_maxnx) {
      io_routines::wrtmsg(223, "rdamod", {.I = {nxm, kor_maxnx}, .S = {"MAXNX"}});
      ierr = 1;
      break;
    }
    if (nam > kor_maxna) {
      io_routines::wrtmsg(223, "rdamod", {.I = {nam, kor_maxna}, .S = {"MAXNA"}});
      ierr = 1;
      break;
    }
    nx[static_cast<size_t>(m - 1)] = nxm;
    na[static_cast<size_t>(m - 1)] = nam;
    for (int k = 0; k < nam; ++k) a[static_cast<size_t>((m - 1) * kor_maxna + k)] = v[k + 2];
    nmod = m;
  }
  file_routines::closef(fh, ierr);
}

void rdmdtfil(std::string_view fname, kor::fchar<600> (&mdtfiles)[kor_max_mdtfiles][2], int& n_mdtfiles,
              int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, fname, "r", ierr);
  if (ierr != 0) return;
  n_mdtfiles = 0;
  kor::fchar<4096> line;
  kor::fchar<600> words[4];
  for (;;) {
    bool eof = false;
    file_routines::readdatalinef(fh, line, eof, ierr);
    if (ierr != 0 || eof) break;
    int t = n_mdtfiles + 1;
    if (t > kor_max_mdtfiles) {
      io_routines::wrtmsg(223, "rdmdtfil", {.I = {t, kor_max_mdtfiles}, .S = {"MAX_MDTFILES"}});
      ierr = 1;
      break;
    }
    string_routines::str_sn(line, kor::ftext_array(words, 4));
    if (words[3].trimmed().empty()) {
      bad_line("rdmdtfil", line, ierr);
      break;
    }
    mdtfiles[t - 1][0] = words[2];
    mdtfiles[t - 1][1] = words[3];
    n_mdtfiles = t;
  }
  file_routines::closef(fh, ierr);
}

void rdatmeqv(std::string_view fname, int (&natmeqv)[kor_neqvtyp][kor_neqvtyp],
              kor::fchar<4> (&atmeqv)[kor_neqvtyp][kor_neqvtyp][kor_maxatmeqv], int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, fname, "r", ierr);
  if (ierr != 0) return;
  // natmeqv(i, j) and atmeqv(k, i, j), 1-based, in the block's layout.
  auto count = [&](int i, int j) -> int& { return natmeqv[j - 1][i - 1]; };
  auto name = [&](int k, int i, int j) -> kor::fchar<4>& { return atmeqv[j - 1][i - 1][k - 1]; };
  kor::fchar<500> line, names_i, names_j;
  kor::ftext l(line);
  for (int i = 1; i < kor_neqvtyp && ierr == 0; ++i) {
    for (int j = i + 1; j <= kor_neqvtyp; ++j) {
      file_routines::readdatalinef(fh, line, ierr);
      if (ierr != 0) break;
      // "(4x,1x,4x,1x,i4)": the count in columns 11-14, blank for 0.
      std::string_view field = l.sub(11, 14).view();
      int c = 0;
      if (!kor::trim_right(field).empty()) {
        int status = 0;
        string_routines::str_i(field, c, status);
        if (status != 0 || c < 0) {
          bad_line("rdatmeqv", line, ierr);
          break;
        }
      }
      if (c > kor_maxatmeqv) {
        io_routines::wrtmsg(223, "rdatmeqv", {.I = {c, kor_maxatmeqv}, .S = {"MAXATMEQV"}});
        ierr = 1;
        break;
      }
      file_routines::readdatalinef(fh, names_i, ierr);
      if (ierr != 0) break;
      file_routines::readdatalinef(fh, names_j, ierr);
      if (ierr != 0) break;
      // "(2x,999(a4,1x))": name k in columns 5k-2 .. 5k+1; keep the pairs
      // without a "-" on either side, in their order.
      int kept = 0;
      for (int k = 1; k <= c; ++k) {
        std::string_view a = names_i.f().sub(5 * k - 2, 5 * k + 1).view();
        std::string_view b = names_j.f().sub(5 * k - 2, 5 * k + 1).view();
        if (kor::text_equal(a, "-") || kor::text_equal(b, "-")) continue;
        ++kept;
        name(kept, i, j) = a;
        name(kept, j, i) = b;
      }
      count(i, j) = kept;
      count(j, i) = kept;
    }
  }
  file_routines::closef(fh, ierr);
}

void rdfeats(std::string_view fname, int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, fname, "r", ierr);
  if (ierr != 0) return;
  kor::fchar<200> line;
  int* counts[3] = {&restr_common.nmthcns, &restr_common.nfeats, &restr_common.nphycns};
  for (int* c : counts) {
    file_routines::readdatalinef(fh, line, ierr);
    if (ierr != 0) break;
    int v = 0;
    if (!first_integer(line, v) || v < 0) {
      bad_line("rdfeats", line, ierr);
      break;
    }
    *c = v;
  }
  if (ierr == 0) {
    restr_common.maxphycns = restr_common.nphycns;
    restr_common.csrnam.resize({1}, {restr_common.maxphycns}, false, "rdfeats", "csrnam", nullptr, true);
    file_routines::readdatalinef(fh, line, ierr);  // the column heading
  }
  for (int k = 1; ierr == 0 && k <= restr_common.nphycns; ++k) {
    file_routines::readdatalinef(fh, line, ierr);
    if (ierr != 0) break;
    // "(5x,a)": the name is columns 6-45.
    restr_common.csrnam(k).assign(line.f().sub(6, 45).view());
  }
  file_routines::closef(fh, ierr);
}

}  // namespace rdlib_routines
