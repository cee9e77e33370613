// Readers of the fixed library files read at start-up.
#include "routines/rdlib_routines.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "common/restr_common.h"
#include "exported/kor_file.h"
#include "memory/memory_array.h"
#include "routines/file_routines.h"
#include "exported/format_routines.h"
#include "routines/io_routines.h"
#include "routines/string_routines.h"

namespace rdlib_routines {

namespace {

// The nearest integer, halves away from zero; a number beyond +-1e9 is held
// there first, so that it still exceeds every limit instead of wrapping.
int nint(float x) { return static_cast<int>(std::lround(std::clamp(x, -1.0e9f, 1.0e9f))); }

bool is_dash(std::string_view name) { return kor::trim_right(name) == "-"; }

// A data line that is not what the file layout needs: an error line naming
// the file and the line, and the flag set.
void bad_line(const char* routine, kor_file* fh, const char* what, int& ierr) {
  kor::fchar<600> name = file_routines::get_filename(fh);
  std::string n = name.str();
  kor_logerror(routine, 4, "%s in line %d of file %s", what, kor_file_linenum_get(fh), n.c_str());
  ierr = 1;
}

// The bytes of the file after the current position (0 when unknown).
long long remaining_bytes(kor_file* fh) {
  if (!fh || !fh->fp) return 0;
  struct stat st;
  const long at = std::ftell(fh->fp);
  if (at < 0 || fstat(fileno(fh->fp), &st) != 0) return 0;
  return std::max<long long>(0, static_cast<long long>(st.st_size) - at);
}

}  // namespace

void rdamod(std::string_view file, int (&nx)[kor_maxamod], int (&na)[kor_maxamod],
            float (&a)[kor_maxamod][kor_maxna], int& nmod, int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  nmod = 0;
  kor::fchar<1024> line;
  // A line of 1024 characters holds at most 512 numbers: the reader gets room
  // for all of them, and more than the 100 a line may have is this reader's
  // own error.
  constexpr int kMaxNumbers = 100;
  float v[512];
  while (true) {
    bool eof = false;
    file_routines::readdatalinef(fh, line, eof, ierr);
    if (ierr != 0 || eof) break;
    if (nmod + 1 > kor_maxamod) {
      io_routines::wrtmsg(223, "rdamod", {.I = {nmod + 1, kor_maxamod}, .S = {"MAXAMOD"}});
      ierr = 1;
      break;
    }
    int n = 0, status = 0;
    string_routines::str_rn2(line, std::span<float>(v), n, status);
    if (n > kMaxNumbers) {
      io_routines::wrtmsg(223, "rdamod", {.I = {n, kMaxNumbers}, .S = {"MAXN"}});
      ierr = 1;
      break;
    }
    if (n < 2 || v[1] != static_cast<float>(n - 2) || nint(v[0]) < 0) {
      io_routines::wrtmsg(259, "rdamod", {.S = {line.view()}});
      ierr = 1;
      break;
    }
    int m = nmod;  // 0-based column of the new model
    int nvar = nint(v[0]), ncoef = nint(v[1]);
    if (nvar > kor_maxnx) {
      io_routines::wrtmsg(223, "rdamod", {.I = {nvar, kor_maxnx}, .S = {"MAXNX"}});
      ierr = 1;
      break;
    }
    if (ncoef > kor_maxna) {
      io_routines::wrtmsg(223, "rdamod", {.I = {ncoef, kor_maxna}, .S = {"MAXNA"}});
      ierr = 1;
      break;
    }
    nx[m] = nvar;
    na[m] = ncoef;
    for (int k = 0; k < ncoef; ++k) a[m][k] = v[k + 2];
    nmod = m + 1;
  }
  file_routines::closef(fh, ierr);
}

void rdmdtfil(std::string_view file, kor::fchar<600> (&mdtfiles)[kor_max_mdtfiles][2], int& n_mdtfiles,
              int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  n_mdtfiles = 0;
  kor::fchar<4096> line;
  kor::fchar<600> words[4];
  while (true) {
    bool eof = false;
    file_routines::readdatalinef(fh, line, eof, ierr);
    if (ierr != 0 || eof) break;
    if (n_mdtfiles + 1 > kor_max_mdtfiles) {
      io_routines::wrtmsg(223, "rdmdtfil",
                          {.I = {n_mdtfiles + 1, kor_max_mdtfiles}, .S = {"MAX_MDTFILES"}});
      ierr = 1;
      break;
    }
    string_routines::str_sn(line, kor::ftext_array(words, 4));
    mdtfiles[n_mdtfiles][0] = words[2].view();
    mdtfiles[n_mdtfiles][1] = words[3].view();
    ++n_mdtfiles;
  }
  file_routines::closef(fh, ierr);
}

void rdatmeqv(std::string_view file, int (&natmeqv)[kor_neqvtyp][kor_neqvtyp],
              kor::fchar<4> (&atmeqv)[kor_neqvtyp][kor_neqvtyp][kor_maxatmeqv],
              int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  kor::fchar<500> line;
  for (int i = 1; i < kor_neqvtyp && ierr == 0; ++i) {
    for (int j = i + 1; j <= kor_neqvtyp; ++j) {
      file_routines::readdatalinef(fh, line, ierr);
      if (ierr != 0) break;
      int n = 0, status = 0;
      format_routines::fread_record("(4x,1x,4x,1x,i4)", line, {&n}, status);
      if (status != 0 || n < 0) {
        bad_line("rdatmeqv", fh, "Cannot read the number of equivalent atoms", ierr);
        break;
      }
      if (n > kor_maxatmeqv) {
        io_routines::wrtmsg(223, "rdatmeqv", {.I = {n, kor_maxatmeqv}, .S = {"MAXATMEQV"}});
        ierr = 1;
        break;
      }
      kor::fchar<4>* ai = atmeqv[j - 1][i - 1];  // atmeqv(1.., i, j)
      kor::fchar<4>* aj = atmeqv[i - 1][j - 1];  // atmeqv(1.., j, i)
      for (kor::fchar<4>* names : {ai, aj}) {
        file_routines::readdatalinef(fh, line, ierr);
        if (ierr != 0) break;
        if (n > 0) {
          format_routines::fread_record("(2x,999(a4,1x))", line, {kor::ftext_array(names, n)}, status);
          if (status != 0) {
            bad_line("rdatmeqv", fh, "Cannot read the equivalent atom names", ierr);
            break;
          }
        }
      }
      if (ierr != 0) break;
      int kept = 0;
      for (int k = 0; k < n; ++k) {
        if (is_dash(ai[k].view()) || is_dash(aj[k].view())) continue;
        ai[kept] = ai[k].view();
        aj[kept] = aj[k].view();
        ++kept;
      }
      natmeqv[j - 1][i - 1] = kept;
      natmeqv[i - 1][j - 1] = kept;
    }
  }
  file_routines::closef(fh, ierr);
}

void rdfeats(std::string_view file, int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  kor::fchar<200> line;
  int* counts[3] = {&restr_common.nmthcns, &restr_common.nfeats, &restr_common.nphycns};
  for (int* count : counts) {
    file_routines::readdatalinef(fh, line, ierr);
    if (ierr != 0) break;
    int value = 0, status = 0;
    string_routines::str_i(line, value, status);
    if (status != 0 || value < 0) {
      bad_line("rdfeats", fh, "Cannot read a count of forms, features or groups", ierr);
      break;
    }
    *count = value;
  }
  // Every group name takes a line of its own: a count that the rest of the
  // file cannot hold is refused before anything is allocated for it.
  if (ierr == 0 && restr_common.nphycns > remaining_bytes(fh))
    bad_line("rdfeats", fh, "More restraint groups than the rest of the file can hold", ierr);
  if (ierr == 0) {
    restr_common.maxphycns = restr_common.nphycns;
    if (restr_common.maxphycns > 0)
      memory_array::alloc1chr(restr_common.csrnam, 1, restr_common.maxphycns, false, "rdfeats", "csrnam");
    else
      restr_common.csrnam.release();
    file_routines::readdatalinef(fh, line, ierr);
  }
  for (int k = 1; ierr == 0 && k <= restr_common.nphycns; ++k) {
    file_routines::readdatalinef(fh, line, ierr);
    if (ierr != 0) break;
    int status = 0;
    format_routines::fread_record("(5x,a)", line, {restr_common.csrnam(k)}, status);
    if (status != 0) bad_line("rdfeats", fh, "Cannot read a restraint group name", ierr);
  }
  file_routines::closef(fh, ierr);
}

}  // namespace rdlib_routines

namespace rdlib_routines {

void scalvdw(const float* radii, int n, float factor, float* scaled, float& largest) {
  float big = -1.0f;
  for (int i = 0; i < n; ++i) {
    scaled[i] = factor * radii[i];
    if (scaled[i] > big) big = scaled[i];
  }
  largest = 2.0f * big;
}

}  // namespace rdlib_routines
