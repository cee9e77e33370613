// Readers of the fixed library files read at start-up.
#include "routines/residues/rdlib_routines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "common/residues_common.h"
#include "common/restr_common.h"
#include "exported/kor_file.h"
#include "memory/memory_array.h"
#include "memory/memory_libraries.h"
#include "routines/numerics/algebra_routines.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/text/token_routines.h"
#include "routines/text/file_routines.h"
#include "exported/format_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"

namespace rdlib_routines {

namespace {

// The nearest integer, halves away from zero; a number beyond +-1e9 is held
// there first, so that it still exceeds every limit instead of wrapping.
int nint(float x) { return static_cast<int>(std::lround(std::clamp(x, -1.0e9f, 1.0e9f))); }

// Only trailing blanks are dropped, so "-   " counts as a dash, while " -" with a leading blank
// does not.
bool is_dash(std::string_view name) { return kor::trim_right(name) == "-"; }

// A data line that is not what the file layout needs: an error line naming
// the file and the line, and the flag set.
void bad_line(const char* routine, kor_file* fh, const char* what, int& ierr) {
  kor::fchar<600> name = file_routines::get_filename(fh);
  std::string n = name.str();
  kor_logerror(routine, 4, "%s in line %d of file %s", what, kor_file_linenum_get(fh), n.c_str());
  ierr = 1;
}

}  // namespace

// Each data line gives one model: its number of variables, its number of coefficients, then the
// coefficients. The line "2 3 0.1 0.2 0.3" stores nx = 2, na = 3 and three values of a. When the
// open fails, nmod keeps the caller's value; on a later error it holds the number of models
// accepted before the bad line.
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
    // The limit is tested after a line has been read, so a file with exactly kor_maxamod models
    // ends normally and only one more data line is an error.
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
    // The test n < 2 has to come first, because v[0] and v[1] hold nothing from this line unless
    // two numbers were read. The second number must equal the count of numbers that follow it:
    // with five numbers on the line it has to be 3.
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
    // Nothing is stored until every check on the line has passed, and nmod is raised last, so a
    // refused line leaves no partly filled model inside the count.
    nx[m] = nvar;
    na[m] = ncoef;
    for (int k = 0; k < ncoef; ++k) a[m][k] = v[k + 2];
    nmod = m + 1;
  }
  file_routines::closef(fh, ierr);
}

// Each data line is split into words, of which the third and fourth are kept as the pair of names
// for one entry; the first two are ignored.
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

// For every pair of types i < j the file has a count line, then a line of names for i and a line
// of names for j. The two lists are stored in mirrored places, and position k of one corresponds
// to position k of the other. Diagonal entries are not written here.
void rdatmeqv(std::string_view file, int (&natmeqv)[kor_neqvtyp][kor_neqvtyp],
              kor::fchar<4> (&atmeqv)[kor_neqvtyp][kor_neqvtyp][kor_maxatmeqv],
              int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  kor::fchar<500> line;
  // The pairs come in the order of the file: with three types they would be 1-2, 1-3, 2-3. A break
  // below leaves only the inner loop, so the outer condition has to test ierr as well.
  for (int i = 1; i < kor_neqvtyp && ierr == 0; ++i) {
    for (int j = i + 1; j <= kor_neqvtyp; ++j) {
      file_routines::readdatalinef(fh, line, ierr);
      if (ierr != 0) break;
      int n = 0, status = 0;
      // The format skips the first ten columns and takes the count from columns 11 to 14. The type
      // names in the skipped columns are not compared with i and j, so the order of the blocks
      // alone decides where they go.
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
      // The C++ subscripts run in the reverse order of the (atom, i, j) notation, so the pair
      // index that comes last there is the first subscript here.
      kor::fchar<4>* ai = atmeqv[j - 1][i - 1];  // atmeqv(1.., i, j)
      kor::fchar<4>* aj = atmeqv[i - 1][j - 1];  // atmeqv(1.., j, i)
      for (kor::fchar<4>* names : {ai, aj}) {
        file_routines::readdatalinef(fh, line, ierr);
        if (ierr != 0) break;
        // A count of zero still consumes both name lines, which keeps the next pair's count line
        // in step.
        if (n > 0) {
          // Two columns are skipped, then each name takes four columns and a blank: the first name
          // is in columns 3 to 6, the second in columns 8 to 11.
          format_routines::fread_record("(2x,999(a4,1x))", line, {kor::ftext_array(names, n)}, status);
          if (status != 0) {
            bad_line("rdatmeqv", fh, "Cannot read the equivalent atom names", ierr);
            break;
          }
        }
      }
      // A break in the loop over the two name lines leaves only that loop, so the error is tested
      // again before the names are used.
      if (ierr != 0) break;
      // Positions where either list has a dash are removed from both lists, which keeps them
      // parallel. With N, CB, CA against N, -, CA the result is N, CA in both and a count of 2.
      // Packing in place works because kept is at most k, so no name is overwritten before it has
      // been looked at. Slots past the new count still hold old names; natmeqv tells how many are
      // valid.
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

// The file holds three counts on a line each, one further line whose content is not used, then one
// line per group name. The results go straight into restr_common, so after an error part way the
// counts already read have replaced the former ones.
void rdfeats(std::string_view file, int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  kor::fchar<200> line;
  // The order of the pointers is the order of the three count lines in the file.
  int* counts[3] = {&restr_common.nmthcns, &restr_common.nfeats, &restr_common.nphycns};
  for (int* count : counts) {
    file_routines::readdatalinef(fh, line, ierr);
    if (ierr != 0) break;
    // The number is read into a local first, so a line that is refused leaves the shared count as
    // it was.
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
  if (ierr == 0 && restr_common.nphycns > cio_routines::remaining_bytes(fh))
    bad_line("rdfeats", fh, "More restraint groups than the rest of the file can hold", ierr);
  if (ierr == 0) {
    // The allocated size follows the count exactly. With no groups the name array is released
    // instead of being kept from an earlier call.
    restr_common.maxphycns = restr_common.nphycns;
    if (restr_common.maxphycns > 0)
      memory_array::alloc1chr(restr_common.csrnam, 1, restr_common.maxphycns, false, "rdfeats", "csrnam");
    else
      restr_common.csrnam.release();
    // This line is read only to step over it; the loop below overwrites it with the first group
    // line.
    file_routines::readdatalinef(fh, line, ierr);
  }
  for (int k = 1; ierr == 0 && k <= restr_common.nphycns; ++k) {
    file_routines::readdatalinef(fh, line, ierr);
    if (ierr != 0) break;
    int status = 0;
    // The name starts in column 6. The first five columns are skipped, so the names are numbered
    // by their order in the file, whatever those columns hold.
    format_routines::fread_record("(5x,a)", line, {restr_common.csrnam(k)}, status);
    if (status != 0) bad_line("rdfeats", fh, "Cannot read a restraint group name", ierr);
  }
  file_routines::closef(fh, ierr);
}

}  // namespace rdlib_routines

// ---- per-environment libraries ----------------------------------------------

namespace rdlib_routines {

namespace {

using memory_libraries::libraries;

// Limits of this installation that keep a malformed file from asking for
// tables beyond any real library: secondary-structure patterns and their
// window length, classes of one dihedral type.
constexpr int kMaxPatterns = 1000;
constexpr int kMaxWindow = 100;
constexpr int kMaxDihedralClasses = 50;

// "file, line N" of the line read last.
std::string where_in(kor_file* fh) {
  kor::fchar<600> name = file_routines::get_filename(fh);
  return name.str() + ", line " + std::to_string(kor_file_linenum_get(fh));
}

// A count or field that cannot be read or is out of its range: message 736
// naming the file and the line, and the flag.
void bad_data(std::string_view routine, kor_file* fh, std::string_view what, int& ierr) {
  kor::fchar<600> name = file_routines::get_filename(fh);
  io_routines::wrtmsg(736, routine, {.I = {kor_file_linenum_get(fh)}, .S = {name.trimmed(), what}});
  ierr = 1;
}

// The first number in the message is the size asked for and the second is the limit. The function
// returns void so that the void lambdas below can report and leave in one statement, as return
// limit(...).
void limit(std::string_view routine, int count, int lim, std::string_view name, int& ierr) {
  io_routines::wrtmsg(223, routine, {.I = {count, lim}, .S = {name}});
  ierr = 1;
}

// A dynamic string, released with the object.
struct dline {
  GString* s = g_string_new(nullptr);
  ~dline() { g_string_free(s, TRUE); }
  dline() = default;
  // A copy would hold the same GString pointer, and the two destructors would free it twice.
  dline(const dline&) = delete;
  dline& operator=(const dline&) = delete;
  operator GString*() const { return s; }
  // The view points into the string's own buffer, so it must not be used after another line has
  // been read into the same object, which may move or overwrite the text.
  std::string_view view() const { return {s->str, s->len}; }
};

// The first word of the line as an integer, or an error naming the line.
bool first_int(std::string_view routine, kor_file* fh, const GString* line, std::string_view what, int& value,
               int& ierr) {
  int pos = 0, status = 0;
  // The value is assigned even when the reading fails, so callers may rely on it only when true is
  // returned.
  value = token_routines::dstr_token_int(line, pos, status);
  if (status != 0) {
    bad_data(routine, fh, what, ierr);
    return false;
  }
  return true;
}

// wghnorm, with where() (the file and line) asked for only when a message
// is written: the readers normalise a row per line.
template <class Where>
void normalise(float* weights, int n, int tag1, int tag2, Where where, int& ierr) {
  // The flag is cleared here, so a caller must deal with any earlier error before calling, or it
  // would be lost.
  ierr = 0;
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += weights[i];
  // The comparison is written negated so that a NaN sum, for which every comparison is false, is
  // refused too. An empty row (n = 0) has a sum of 0 and ends here as well.
  if (!(std::fabs(sum) >= 0.01f)) {
    io_routines::wrtmsg(264, "wghnorm", {.I = {tag1, tag2}, .R = {sum}, .S = {where()}});
    ierr = 1;
    return;
  }
  // Only a sum within 0.01 of one is accepted: 0.995 is taken and scaled, 1.05 is refused with the
  // whole row in the message. A sum of -1 passes the test above but fails this one.
  if (!(std::fabs(sum - 1.0f) <= 0.01f)) {
    io_routines::wrtmsg(265, "wghnorm",
                        {.I = {tag1, tag2}, .R = {sum},
                         .r = {std::span<const float>(weights, static_cast<size_t>(std::max(n, 0)))}, .S = {where()}});
    ierr = 1;
    return;
  }
  // The division removes the rounding left in the file's printed weights. It is reached only after
  // both tests, so a refused row keeps its values as read.
  for (int i = 0; i < n; ++i) weights[i] /= sum;
}

}  // namespace

// Groups are the blocks between BEGIN_GROUP and END_GROUP, each line in between being one member.
// Groups are numbered from 1 in file order, and nresgrpl holds the number of members of each.
void rdresgrp(std::string_view file, libraries& libs, int& ierr) {
  constexpr std::string_view routine = "rdresgrp";
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  libs.nresgrp = 0;
  kor::fchar<256> line;
  while (ierr == 0) {
    bool eof = false;
    file_routines::readdatalinef(fh, line, eof, ierr);
    if (ierr != 0 || eof) break;
    // Data lines outside a block are passed over without a message, so a misspelled BEGIN_GROUP
    // makes its whole block disappear rather than fail.
    if (line.trimmed() != "BEGIN_GROUP") continue;
    const int g = libs.nresgrp + 1;
    if (g > memory_libraries::MRESGRP) {
      limit(routine, g, memory_libraries::MRESGRP, "MRESGRP", ierr);
      break;
    }
    libs.nresgrp = g;
    libs.nresgrpl[g - 1] = 0;
    while (true) {
      file_routines::readdatalinef(fh, line, ierr);
      if (ierr != 0 || line.trimmed() == "END_GROUP") break;
      const int c = libs.nresgrpl[g - 1] + 1;
      if (c > memory_libraries::MRESGRPL) {
        limit(routine, c, memory_libraries::MRESGRPL, "MRESCLS", ierr);
        break;
      }
      libs.nresgrpl[g - 1] = c;
      // A fixed number of characters is copied from the start of the line, the size of one table
      // element, so the rest of a longer line is not kept.
      std::memcpy(libs.resgrp[g - 1][c - 1], line.s, sizeof libs.resgrp[0][0]);
    }
  }
  file_routines::closef(fh, ierr);
  if (ierr != 0) return;
  io_routines::wrtmsg(266, routine, {.I = {libs.nresgrp}});
}

// Each pattern is an ENTRY: line with its type, window length m and six cut-offs, followed by m
// lines of m values. The tables in libs grow as needed, and every index used on them here starts
// at 1.
void rdsslib(std::string_view file, libraries& libs, int& ierr) {
  constexpr std::string_view routine = "rdsslib";
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  libs.nss = 0;
  kor::fchar<80> line;
  dline values;
  while (ierr == 0) {
    bool eof = false;
    file_routines::readdatalinef(fh, line, eof, ierr);
    if (ierr != 0 || eof) break;
    if (line.view().substr(0, 6) != "ENTRY:") continue;
    const int n = libs.nss + 1;
    if (n > kMaxPatterns) {
      limit(routine, n, kMaxPatterns, "MAXSS", ierr);
      break;
    }
    libs.nss = n;
    // The capacity doubles with a minimum of 5, so it runs 5, 10, 20 when it starts from 0, and
    // the tables are not resized for each pattern. maxss must be raised before amaxlibraries is
    // called, since the call is given no other size.
    if (n > libs.maxss) {
      libs.maxss = std::max({n, 2 * libs.maxss, 5});
      alloc_routines::amaxlibraries(libs);
    }
    int type = 0, m = 0, status = 0;
    float cut[6] = {};
    // Counting after the six characters of "ENTRY:", the type takes columns 1 to 3, the window
    // length columns 4 to 6, and the six cut-offs five columns each from column 7.
    format_routines::fread_record("(2i3,6f5.2)", line.view().substr(6), {&type, &m, std::span<float>(cut)}, status);
    if (status != 0 || m < 0) {
      // The count was raised before the line was decoded and is set back here, so that nss does
      // not include a pattern without a valid header.
      libs.nss = n - 1;
      bad_data(routine, fh, "the type, window length and cut-offs of an ENTRY: line", ierr);
      break;
    }
    if (m > kMaxWindow) {
      libs.nss = n - 1;
      limit(routine, m, kMaxWindow, "MAXRESSS", ierr);
      break;
    }
    libs.itypss(n) = type;
    libs.nresss(n) = m;
    for (int k = 1; k <= 6; ++k) libs.sscut(k, n) = cut[k - 1];
    // The window may outgrow the tables after the header values of pattern n have been stored, so
    // this resize has to keep what is already in them. It must come before the loop below, which
    // writes up to row and column m.
    if (m > libs.maxresss) {
      libs.maxresss = std::max({m, 2 * libs.maxresss, 5});
      alloc_routines::amaxlibraries(libs);
    }
    // Line i of the block gives row i of the window. A line is split by its own pos, starting
    // again at 0, and the loop condition stops at the first value that cannot be read.
    for (int i = 1; i <= m && ierr == 0; ++i) {
      file_routines::dstr_readdataline(fh, values, ierr);
      if (ierr != 0) break;
      int pos = 0;
      for (int j = 1; j <= m && ierr == 0; ++j) libs.dstss(i, j, n) = token_routines::dstr_token_float(values, pos, ierr);
    }
  }
  file_routines::closef(fh, ierr);
  if (ierr != 0) return;
  io_routines::wrtmsg(738, routine, {.I = {libs.nss}, .S = {"secondary-structure patterns", file}});
}

// The first data line gives the number of radius sets; every later one gives an atom type name and
// one radius per set. The arrays grow here as lines arrive, so the caller need not size them.
// ntypes is zero after any error, although the arrays may already have been changed.
void rdvdw(std::string_view file, kor::garray<kor::chr, 1>& names, kor::garray<float, 2>& radii, int& ntypes,
           int& nsets, int& ierr) {
  constexpr std::string_view routine = "rdvdw";
  ierr = 0;
  ntypes = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  dline line;
  int n = 0;
  file_routines::dstr_readdataline(fh, line, ierr);
  if (ierr == 0 && first_int(routine, fh, line, "the number of radius sets", nsets, ierr)) {
    if (nsets > memory_libraries::MAXMOD) {
      limit(routine, nsets, memory_libraries::MAXMOD, "MAXMOD", ierr);
    } else if (nsets < 0) {
      bad_data(routine, fh, "a negative number of radius sets", ierr);
    }
  }
  while (ierr == 0) {
    bool eof = false;
    file_routines::dstr_readdataline(fh, line, eof, ierr);
    if (ierr != 0 || eof) break;
    const int i = n + 1;
    // The size of names stands for both arrays, so names and radii have to be resized together, as
    // they are below.
    const int cap = names.allocated() ? names.ub() : 0;
    if (i > cap) {
      // Starting from nothing the capacity runs 100, 150, 225, growing by half each time. The term
      // i makes sure that the new size holds the current line whatever the old size was.
      const int grown = std::max({i, cap * 3 / 2, 100});
      names.resize({1}, {grown}, true, "rdvdw", "vdwatm");
      radii.resize({1, 1}, {grown, memory_libraries::MAXMOD}, true, "rdvdw", "vdwcnt");
    }
    int pos = 0;
    token_routines::dstr_token_str(line, names(i), pos, ierr);
    for (int s = 1; s <= nsets && ierr == 0; ++s) radii(i, s) = token_routines::dstr_token_float(line, pos, ierr);
    // The line is counted only after its name and all its radii were read.
    if (ierr == 0) n = i;
  }
  file_routines::closef(fh, ierr);
  ntypes = ierr == 0 ? n : 0;
  if (ierr == 0) io_routines::wrtmsg(738, routine, {.I = {ntypes}, .S = {"atom types", file}});
}

// The scaled radii are written and rmax gets twice the largest of them, the greatest sum two of
// them can make. Radii 1.5 and 2.0 with a factor of 0.5 give 0.75 and 1.0, and rmax = 2.0. Each
// radius is read before its scaled value is written, so the two arrays may be the same. With n = 0
// the result is -2.
void scalvdw(const float* radii, int n, float factor, float* scaled, float& rmax) {
  float largest = -1.0f;
  for (int i = 0; i < n; ++i) {
    scaled[i] = factor * radii[i];
    largest = std::max(largest, scaled[i]);
  }
  rmax = 2.0f * largest;
}

// The first data line gives the number of sets. Each later line has a name, one value for values1,
// then one value per set, of which only the one numbered iset goes to values2. n is zero after any
// error.
void rdsolv(std::string_view file, kor::ftext_array names, std::span<float> values1, std::span<float> values2,
            int& n, int maxn, int iset, int& ierr) {
  constexpr std::string_view routine = "rdsolv";
  ierr = 0;
  n = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  // The caller's limit is cut to the smallest of the three output buffers, so the single test
  // against maxn in the loop protects all of them.
  maxn = std::min({maxn, names.count, static_cast<int>(values1.size()), static_cast<int>(values2.size())});
  dline line;
  int nsets = 0, count = 0;
  file_routines::dstr_readdataline(fh, line, ierr);
  if (ierr == 0 && first_int(routine, fh, line, "the number of parameter sets", nsets, ierr) &&
      (iset < 1 || iset > nsets)) {
    io_routines::wrtmsg(229, routine, {.I = {iset, nsets}});
    ierr = 1;
  }
  while (ierr == 0) {
    bool eof = false;
    file_routines::dstr_readdataline(fh, line, eof, ierr);
    if (ierr != 0 || eof) break;
    const int i = count + 1;
    if (i > maxn) {
      limit(routine, i, maxn, "MAXATMTYP", ierr);
      break;
    }
    int pos = 0;
    token_routines::dstr_token_str(line, names.at1(i), pos, ierr);
    if (ierr == 0) values1[i - 1] = token_routines::dstr_token_float(line, pos, ierr);
    // The sets after iset are read too, so a value there that the token reader rejects is still an
    // error for the file.
    for (int s = 1; s <= nsets && ierr == 0; ++s) {
      const float v = token_routines::dstr_token_float(line, pos, ierr);
      if (s == iset) values2[i - 1] = v;
    }
    if (ierr == 0) count = i;
  }
  file_routines::closef(fh, ierr);
  n = ierr == 0 ? count : 0;
}

// Model atoms are compared with the library lines by residue name and first atom name. A match
// appends the atom to the donor or the acceptor list, depending on the line's kind. The lists come
// out in atom order and, for one atom, in library order. Library lines of any other kind add
// nothing.
void rd_dnr_accpt(std::string_view file, kor::ftext_array dclass, kor::ftext_array aclass, std::span<int32_t> idonor,
                  std::span<int32_t> iacc, std::span<int32_t> iaccb, int natm, int nres,
                  const kor::garray<int32_t, 1>& iatmr1, const kor::garray<int32_t, 1>& iresatm,
                  const kor::garray<kor::chr, 1>& atmnam, kor::ftext_list resnam, int& ndonor, int& nacc, int& ierr) {
  constexpr std::string_view routine = "rd_dnr_accpt";
  ierr = 0;
  ndonor = 0;
  nacc = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  // The library's lines, read once; the model's atoms are then matched
  // against them in order (the same lists as reading the library anew for
  // every atom).
  struct entry {
    // The widths of these members match the fields of the format used to fill them below and have
    // to be changed together with it.
    kor::fchar<3> res;
    kor::fchar<2> cls;
    kor::fchar<8> kind;
    kor::fchar<3> atom1, atom2;
  };
  std::vector<entry> lib;
  kor::fchar<200> line;
  while (ierr == 0) {
    bool eof = false;
    file_routines::readdatalinef(fh, line, eof, ierr);
    if (ierr != 0 || eof) break;
    if (line.trimmed().empty()) continue;
    entry e;
    int status = 0;
    // The columns are: residue 1 to 3, class 5 to 6, kind 8 to 15, first atom 17 to 19, second
    // atom 21 to 23.
    format_routines::fread_record("(a3,1x,a2,1x,a8,1x,a3,1x,a3)", line,
                                  {e.res.f(), e.cls.f(), e.kind.f(), e.atom1.f(), e.atom2.f()}, status);
    if (status != 0) {
      bad_data(routine, fh, "a donor or acceptor line", ierr);
      break;
    }
    lib.push_back(e);
  }
  file_routines::closef(fh, ierr);
  if (ierr != 0) return;
  // The donor limit is the smallest of the atom count and the two donor arrays; the acceptor limit
  // below does the same over its three arrays.
  const int room = std::min({natm, static_cast<int>(idonor.size()), dclass.count});
  const int aroom = std::min({natm, static_cast<int>(iacc.size()), static_cast<int>(iaccb.size()), aclass.count});
  for (int a = 1; a <= natm; ++a) {
    const int r = iresatm(a);
    // An atom whose residue number is outside 1 to nres is passed over, as the number is about to
    // be used to look up the residue name.
    if (r < 1 || r > nres) continue;
    // The loop goes on after a match, because an atom can have both a DONOR and an ACCEPTOR line
    // and then belongs in both lists.
    for (const entry& e : lib) {
      if (!kor::text_equal(e.res.view(), resnam.at1(r)) || !kor::text_equal(e.atom1.view(), atmnam(a))) continue;
      const std::string_view kind = e.kind.trimmed();
      if (kind == "DONOR") {
        if (ndonor >= room) {
          limit(routine, ndonor + 1, room, "MAXDONOR", ierr);
          // The library file is already closed here, so leaving at once needs no clean-up. The
          // counts show the entries stored so far.
          return;
        }
        // The index array is addressed from 0 with the old count, and the class array from 1 with
        // the raised count. Both mean the same slot: the first donor goes to idonor[0] and
        // dclass.at1(1). The increment must therefore stay in the second statement.
        idonor[ndonor] = atom_residue_routines::indxatm(e.atom1.view(), r, atmnam, iatmr1, nres, natm);
        dclass.at1(++ndonor).assign(e.cls.view());
      } else if (kind == "ACCEPTOR") {
        if (nacc >= aroom) {
          limit(routine, nacc + 1, aroom, "MAXACCEPTOR", ierr);
          return;
        }
        iacc[nacc] = atom_residue_routines::indxatm(e.atom1.view(), r, atmnam, iatmr1, nres, natm);
        // The second atom of an acceptor line is looked up in the same residue r as the acceptor
        // itself.
        iaccb[nacc] = atom_residue_routines::indxatm(e.atom2.view(), r, atmnam, iatmr1, nres, natm);
        aclass.at1(++nacc).assign(e.cls.view());
      }
    }
  }
}

// The form for callers that already have the text of the location; the readers in this file pass a
// function instead, so that the text is built only for a message.
void wghnorm(float* weights, int n, int tag1, int tag2, std::string_view where, int& ierr) {
  normalise(weights, n, tag1, tag2, [&] { return where; }, ierr);
}

// The file has a line of dihedral type names, a line with the number of residue entries, then for
// each entry a line with the residue name and its number of types, followed by one line per type.
// Such a line has four atom names, the class count and the class values. Entries are stored under
// the residue type found from the name, not under their position in the file.
void rdrdih(std::string_view file, bool keep_degrees, libraries& libs, int& ierr) {
  constexpr std::string_view routine = "rdrdih";
  using memory_libraries::MDIHTYP;
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  // The counts are cleared for all residue types, because a residue without an entry in the file
  // must end with zero dihedrals and not with those of an earlier library.
  std::fill(libs.ndihopt.data(), libs.ndihopt.data() + libs.ndihopt.size(), 0);
  std::fill(libs.ndihlib.data(), libs.ndihlib.data() + libs.ndihlib.size(), 0);
  dline line;
  int nnames = 0;
  char names[MDIHTYP][4];
  std::memset(names, ' ', sizeof names);
  // The reading is a lambda so that each error can simply return and still reach the one closef
  // after the call.
  auto body = [&]() {
    // The names of the dihedral types.
    file_routines::dstr_readdataline(fh, line, ierr);
    if (ierr != 0) return;
    int pos = 0;
    token_routines::dstr_tokens_str(line, &names[0][0], 4, MDIHTYP, pos, nnames, ierr);
    if (ierr != 0) return;
    // The copy comes before the limit test, so its length is held to MDIHTYP; the names that fit
    // are stored even when the file is then refused.
    std::memcpy(libs.dihnam, names, static_cast<size_t>(std::min(nnames, MDIHTYP)) * 4);
    if (nnames > MDIHTYP) return limit(routine, nnames, MDIHTYP, "MDIHTYP", ierr);
    // The residue entries.
    int nentries = 0;
    file_routines::dstr_readdataline(fh, line, ierr);
    if (ierr != 0 || !first_int(routine, fh, line, "the number of residue entries", nentries, ierr)) return;
    if (nentries > libs.maxrestyp) return limit(routine, nentries, libs.maxrestyp, "MRESTYP", ierr);
    if (nentries < 0) return bad_data(routine, fh, "a negative number of residue entries", ierr);
    libs.ndihtyp = 0;
    libs.ndihcls = 0;
    for (int e = 1; e <= nentries; ++e) {
      file_routines::dstr_readdataline(fh, line, ierr);
      if (ierr != 0) return;
      kor::fchar<4> resname;
      pos = 0;
      token_routines::dstr_token_str(line, resname, pos, ierr);
      const int ntyp = ierr == 0 ? token_routines::dstr_token_int(line, pos, ierr) : 0;
      if (ierr != 0) return;
      if (ntyp > MDIHTYP) return limit(routine, ntyp, MDIHTYP, "MDIHTYP", ierr);
      if (ntyp < 0) return bad_data(routine, fh, "a negative number of dihedral types", ierr);
      libs.ndihtyp = std::max(libs.ndihtyp, ntyp);
      // A result of 0 means the residue name is not known. It has to be refused before r is used
      // as an index from 1.
      const int r = atom_residue_routines::icrm2int(resname, libs);
      if (r == 0) {
        io_routines::wrtmsg(260, routine, {.S = {resname.view()}});
        ierr = 1;
        return;
      }
      libs.ndihlib(r) = ntyp;
      for (int j = 1; j <= ntyp; ++j) {
        file_routines::dstr_readdataline(fh, line, ierr);
        if (ierr != 0) return;
        pos = 0;
        for (int a = 1; a <= 4 && ierr == 0; ++a) token_routines::dstr_token_str(line, libs.dihlib(a, j, r), pos, ierr);
        const int ncls = ierr == 0 ? token_routines::dstr_token_int(line, pos, ierr) : 0;
        if (ierr != 0) return;
        if (ncls < 0) return bad_data(routine, fh, "a negative number of classes", ierr);
        if (ncls > kMaxDihedralClasses) return limit(routine, ncls, kMaxDihedralClasses, "MAXDIHCLS", ierr);
        libs.ndihopt(j, r) = ncls;
        // Room is wanted for one class more than the line has: 3 classes need maxdihcls of at
        // least 4. The check must come before the values are read, since they are written straight
        // into the tables.
        if (ncls > libs.maxdihcls - 1) alloc_routines::amaxlibraries(libs);
        libs.ndihcls = std::max(libs.ndihcls, ncls);
        // The values are read directly into the table, which needs the class index to be the one
        // that runs fastest in memory. pos carries on from one list to the next, so the order of
        // these calls is the order on the line. With 3 classes the line has 4 names, the count, 3
        // + 3 + 3 values and 6 bounds, 20 words in all.
        token_routines::dstr_tokens_float(line, &libs.wdihlib(1, j, r), ncls, pos, ierr);
        if (ierr == 0) token_routines::dstr_tokens_float(line, &libs.adihlib(1, j, r), ncls, pos, ierr);
        if (ierr == 0) token_routines::dstr_tokens_float(line, &libs.sdihlib(1, j, r), ncls, pos, ierr);
        // The bounds come in pairs, low then high for each class. With 2 classes the four numbers
        // fill (1,1), (2,1), (1,2), (2,2) in that order.
        if (ierr == 0) token_routines::dstr_tokens_float(line, &libs.dihcls(1, 1, j, r), 2 * ncls, pos, ierr);
        if (ierr != 0) return;
        for (int k = 1; k <= ncls; ++k) {
          // All four angle values of a class are converted together, so the test that follows
          // compares values in one unit whichever way the flag is set.
          if (!keep_degrees) {
            libs.adihlib(k, j, r) = algebra_routines::radians2(libs.adihlib(k, j, r));
            libs.sdihlib(k, j, r) = algebra_routines::radians2(libs.sdihlib(k, j, r));
            libs.dihcls(1, k, j, r) = algebra_routines::radians2(libs.dihcls(1, k, j, r));
            libs.dihcls(2, k, j, r) = algebra_routines::radians2(libs.dihcls(2, k, j, r));
          }
          // The class value must lie between its own bounds, both ends included. A class from 0 to
          // 120 accepts 60 or 120 but not 130.
          const float c = libs.adihlib(k, j, r), lo = libs.dihcls(1, k, j, r), hi = libs.dihcls(2, k, j, r);
          if (c > hi || c < lo) {
            io_routines::wrtmsg(223, routine, {.I = {k, j}, .R = {c, lo, hi}, .S = {resname.view()}});
            ierr = 1;
            return;
          }
        }
        // Weights are normalised once all classes of the line are accepted. As an empty row is
        // refused there, a dihedral type with 0 classes is an error.
        normalise(&libs.wdihlib(1, j, r), ncls, j, r, [&] { return where_in(fh); }, ierr);
        if (ierr != 0) return;
      }
    }
  };
  body();
  file_routines::closef(fh, ierr);
  if (ierr != 0) return;
  // Slots beyond the classes of each dihedral get weight 0 and the mark -999. This waits until the
  // whole file is read, because maxdihcls may still grow with a later line.
  for (int r = 1; r <= libs.nrestyp; ++r) {
    for (int j = 1; j <= libs.ndihlib(r); ++j) {
      for (int k = libs.ndihopt(j, r) + 1; k <= libs.maxdihcls; ++k) {
        libs.wdihlib(k, j, r) = 0.0f;
        libs.adihlib(k, j, r) = -999.0f;
        libs.sdihlib(k, j, r) = -999.0f;
      }
    }
  }
  io_routines::wrtmsg(263, routine,
                      {.I = {libs.ndihtyp, libs.ndihcls},
                       .s = {io_routines::text_array{&libs.dihnam[0][0], std::min(nnames, MDIHTYP), 4}}});
}

namespace {

// The header of a residue-residue matrix file: 1 one-letter form, 2 the
// generalized form, 0 unknown; kind -1.0 similarity, +1.0 distance.
int matrix_header(std::string_view line, float& kind) {
  std::string up(kor::trim_right(line));
  // The cast to unsigned char is needed because toupper is undefined for a negative char, which a
  // byte above 127 would be where char is signed.
  for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The comma expression sets kind first and then returns the form. When no header matches, kind
  // is left as the caller had it.
  if (up == "#SIMILARITY") return kind = -1.0f, 1;
  if (up == "#DISTANCE") return kind = 1.0f, 1;
  if (up == "#GENERALIZED RESIDUE SIMILARITY") return kind = -1.0f, 2;
  if (up == "#GENERALIZED RESIDUE DISTANCE") return kind = 1.0f, 2;
  return 0;
}

// Entry (r, c) of an n by n matrix.
inline float& at(float* m, int n, int r, int c) { return m[(r - 1) + static_cast<size_t>(n) * (c - 1)]; }

// The gap row and column and the gap-gap entry from the extremes of the
// entries read ((rows[j], cols[i]) for all j, i).
void fill_gap_entries(float* m, int n, float kind, std::span<const int> rows, std::span<const int> cols,
                      const libraries& libs) {
  // The start values lie far outside ordinary matrix entries, so the first entry compared replaces
  // both.
  float largest = -1.0e32f, smallest = 1.0e32f;
  for (int r : rows)
    for (int c : cols) {
      const float v = at(m, n, r, c);
      if (v > largest) largest = v;
      if (v < smallest) smallest = v;
    }
  // A residue against a gap gets the worst score and a gap against a gap the best. For distances
  // from 0 to 5 that is 5 and 0; for similarities from -4 to 9 it is -4 and 9, since there a small
  // value is the bad one.
  const float resgap = kind > 0.0f ? largest : smallest;
  const float gapgap = kind > 0.0f ? smallest : largest;
  const int g = libs.igaptyp;
  for (int k = 1; k <= n; ++k) at(m, n, k, g) = resgap;
  for (int k = 1; k <= n; ++k) at(m, n, g, k) = resgap;
  // Both loops above also write the entry (g, g), so this assignment has to come last.
  at(m, n, g, g) = gapgap;
}

// One-letter matrix files read before, kept while they are provably the
// same input: the same file as the file layer opens it (kor_file_identity:
// the name expanded, a plain regular file, its device, inode, size and
// times), unchanged since it was read (kor_file_settled: its change time lay
// well before the read, so any later change would show), read by the same
// reader into a matrix of the same size with the same residue types for its
// codes, gap type and gap letter. A call that finds one logs what reading
// it logs (the open, its format warnings, message 268) and takes its matrix.
namespace matrix_memo {

// One remembered reading. codes and types run in parallel: types[k] is the residue type that
// codes[k] had when the file was read. head holds the text from which the format warnings are
// repeated on a later call, and used orders the entries by their last use.
struct entry {
  kor_file_identity id;
  bool general = false;
  int n = 0, igaptyp = 0, ncodes = 0;
  char gap1 = ' ';
  std::string codes, head;
  std::vector<int> types;
  std::vector<float> matrix;
  float kind = 0.0f;
  unsigned long long used = 0;
};

// Both entries and clock_ are shared by all callers and may be touched only while this mutex is
// held.
std::mutex guard;
std::vector<entry> entries;  // at most kEntries
// A counter and not a time: it goes up by one at each use, and the smallest used value marks the
// entry that has waited longest.
unsigned long long clock_ = 0;
constexpr size_t kEntries = 8;

bool same_reading(const entry& e, const kor_file_identity& id, int n, bool general, const libraries& libs) {
  if (!(e.id == id) || e.n != n || e.general != general || e.igaptyp != libs.igaptyp || e.gap1 != residues_common.gap1)
    return false;
  // The codes are translated again with the caller's libs, because the matrix is laid out by
  // residue type and would be wrong if a code now meant another type.
  for (size_t k = 0; k < e.codes.size(); ++k)
    if (atom_residue_routines::ichr2int(e.codes[k], libs) != e.types[k]) return false;
  return true;
}

// The matrix and kind of the file's earlier reading, with what reading logs;
// false when there is none.
bool recall(const kor_file_identity& id, std::string_view routine, std::string_view name, float* matrix, int n,
            float& kind, const libraries& libs, bool general) {
  std::string head, path;
  int ncodes = 0;
  {
    // The lock covers the search and the copying only. What the messages need is copied out, so
    // logging runs without the lock and without pointing into an entry that another thread may
    // replace.
    std::lock_guard<std::mutex> lock(guard);
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const entry& e) { return same_reading(e, id, n, general, libs); });
    if (it == entries.end()) return false;
    it->used = ++clock_;
    std::copy(it->matrix.begin(), it->matrix.end(), matrix);
    kind = it->kind;
    head = it->head;
    ncodes = it->ncodes;
  }
  // The name may be a view without a terminating zero, so a string is made before it is passed on
  // as a C string.
  const std::string shown(name);
  kor_file_note_open(shown.c_str());
  kor_file_format_warnings(reinterpret_cast<const unsigned char*>(head.data()), head.size(), id.path.c_str());
  io_routines::wrtmsg(268, routine, {.I = {ncodes}});
  return true;
}

// Keeps what was read from the file known before the read (at time t) when
// it is the same file now and was settled then.
void keep(const kor_file_identity& before, double t, const std::string& name, const float* matrix, int n,
          float kind, const libraries& libs, bool general, const std::string& codes, const std::vector<int>& types) {
  entry e;
  // The file is identified a second time after the read, and must equal the identity from before
  // it; otherwise the matrix could come from a mixture of two contents. The same call fills head
  // for later use.
  if (!kor_file_settled(before, t) || !kor_file_identify(name.c_str(), e.id, &e.head) || !(e.id == before)) return;
  e.general = general;
  e.n = n;
  e.igaptyp = libs.igaptyp;
  e.gap1 = residues_common.gap1;
  e.codes = codes;
  e.ncodes = static_cast<int>(codes.size());
  e.types = types;
  e.matrix.assign(matrix, matrix + static_cast<size_t>(n) * n);
  e.kind = kind;
  // The lock is taken only after the file has been identified and the matrix copied, which are the
  // slow steps. It must be held before clock_ is advanced.
  std::lock_guard<std::mutex> lock(guard);
  e.used = ++clock_;
  // An entry for the same path, size and reader is replaced, even if its residue types or file
  // times differ, so a changed file does not take up a second slot.
  auto same = std::find_if(entries.begin(), entries.end(),
                           [&](const entry& x) { return x.id.path == e.id.path && x.n == n && x.general == general; });
  // With no such entry and all eight slots in use, the one used longest ago gives way.
  if (same == entries.end() && entries.size() >= kEntries)
    same = std::min_element(entries.begin(), entries.end(),
                            [](const entry& a, const entry& b) { return a.used < b.used; });
  if (same == entries.end()) entries.push_back(std::move(e));
  else *same = std::move(e);
}

}  // namespace matrix_memo

// Both matrix readers; exact asks for exactly one value per code on a value
// line and allows the generalized form.
void read_matrix(std::string_view routine, std::string_view file, float* matrix, int n, float& kind,
                 const libraries& libs, bool general, int& ierr) {
  ierr = 0;
  const std::string name(kor::trim_right(file));
  // The time is taken before the file is identified and read, so the settled test in keep measures
  // from a moment no later than the read.
  const double t = kor_file_clock();
  kor_file_identity known;
  const bool identified = n >= 1 && kor_file_identify(name.c_str(), known);
  if (identified && matrix_memo::recall(known, routine, name, matrix, n, kind, libs, general)) return;
  // Entries for residue types the file does not mention stay at 0. The matrix is cleared only
  // after the memo had its chance, and before the open, so a file that cannot be opened leaves
  // zeros.
  std::fill(matrix, matrix + static_cast<size_t>(std::max(n, 0)) * std::max(n, 0), 0.0f);
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  // The gap type is used as a row and column index, so it must lie within the matrix. It is tested
  // for every file, including those that bring their own gap column.
  if (libs.igaptyp < 1 || libs.igaptyp > n) {
    limit(routine, libs.igaptyp, n, "MRESTYP", ierr);
    file_routines::closef(fh, ierr);
    return;
  }
  // The generalized reader allows far longer lines than the plain one: 16384 characters against
  // 1000.
  std::vector<char> buf(general ? 16384 : 1000);
  kor::ftext line(buf.data(), static_cast<int>(buf.size()));
  dline values;
  std::vector<int> rows, cols;
  std::string codes;
  bool gap_given = false, one_letter = false;
  auto body = [&]() {
    bool eof = false;
    cio_routines::readlinef(fh, line, true, eof, ierr);
    if (ierr != 0) return;
    if (eof) {
      io_routines::wrtmsg(261, routine, {.S = {file}});
      ierr = 1;
      return;
    }
    // The header decides the form of the rest and sets kind. The generalized form is refused here
    // when the caller is the plain reader.
    const int form = matrix_header(line.view(), kind);
    if (form == 0 || (form == 2 && !general)) {
      io_routines::wrtmsg(267, routine, {.S = {line.view()}});
      ierr = 1;
      return;
    }
    file_routines::readdatalinef(fh, line, ierr);
    if (ierr != 0) return;
    // Every character of the trimmed line is a code of its own, so in the one-letter form a blank
    // between two codes would be looked up as a residue too. In the generalized form the line is
    // only searched for the gap letter.
    codes = line.trimmed();
    gap_given = codes.find(residues_common.gap1) != std::string::npos;
    if (form == 2) {
      // Rows and columns named by EDSM codes.
      if (residues_common.edsm_res[0][0] == '\0') {
        io_routines::wrtmsg(737, routine, {.S = {file}});
        ierr = 1;
        return;
      }
      // Row names are stored five characters apart and column names two apart, n of each, without
      // terminating zeros. That is why the views below are made with explicit lengths.
      std::vector<char> rcodes(static_cast<size_t>(n) * 5), ccodes(static_cast<size_t>(n) * 2);
      token_routines::dstr_readstrsline(fh, values, rcodes.data(), 5, n, ierr);
      if (ierr == 0) token_routines::dstr_readstrsline(fh, values, ccodes.data(), 2, n, ierr);
      if (ierr != 0) return;
      for (int k = 0; k < n; ++k) {
        const std::string_view rc(&rcodes[static_cast<size_t>(k) * 5], 5), cc(&ccodes[static_cast<size_t>(k) * 2], 2);
        const int r = atom_residue_routines::iedsm2int(rc), c = atom_residue_routines::iedsm2int(cc);
        // Both types are checked against 1 to n before they are kept, because at() uses them as
        // indices without a test of its own.
        for (auto [t, code] : {std::pair{r, rc}, std::pair{c, cc}}) {
          if (t < 1 || t > n) {
            io_routines::wrtmsg(269, routine, {.S = {code}});
            ierr = 1;
            return;
          }
        }
        rows.push_back(r);
        cols.push_back(c);
      }
      std::vector<float> row(static_cast<size_t>(n));
      // The values are placed by the types of their row and column names, so the file may list the
      // residues in any order.
      for (int j = 0; j < n; ++j) {
        token_routines::dstr_readfloatsline(fh, values, row.data(), n, ierr);
        if (ierr != 0) return;
        for (int k = 0; k < n; ++k) at(matrix, n, rows[j], cols[k]) = row[k];
      }
      return;
    }
    const int m = static_cast<int>(codes.size());
    // More codes than the matrix has rows cannot all be stored, so this is refused before any
    // value is read.
    if (m > n) return limit(routine, m, n, "MRESTYP", ierr);
    io_routines::wrtmsg(268, routine, {.I = {m}});
    for (char code : codes) {
      const int t = atom_residue_routines::ichr2int(code, libs);
      if (t > n) return limit(routine, t, n, "MRESTYP", ierr);
      if (t < 1) {
        io_routines::wrtmsg(269, routine, {.S = {std::string_view(&code, 1)}});
        ierr = 1;
        return;
      }
      rows.push_back(t);
    }
    // The one-letter form has a single code line, which names the rows and the columns alike.
    cols = rows;
    std::vector<float> row(static_cast<size_t>(std::max(m, 1)));
    for (int j = 0; j < m; ++j) {
      if (general) {
        token_routines::dstr_readfloatsline(fh, values, row.data(), m, ierr);
      } else {
        file_routines::dstr_readdataline(fh, values, ierr);
        int pos = 0;
        if (ierr == 0) token_routines::dstr_tokens_float(values, row.data(), m, pos, ierr);
      }
      if (ierr != 0) return;
      // Row j and column i of the file go to the residue types of their codes, so two codes with
      // types 5 and 2 fill rows 5 and 2 in that order.
      for (int i = 0; i < m; ++i) at(matrix, n, rows[j], cols[i]) = row[i];
    }
    // Set only when all rows were read. Generalized files are not remembered, as the memo checks
    // an entry by translating one-letter codes again.
    one_letter = true;
  };
  body();
  file_routines::closef(fh, ierr);
  if (ierr != 0) return;
  // When the code line contains the gap letter, the file's own gap values stand; otherwise they
  // are derived. This must come before keep, so that the remembered matrix has its gap entries.
  if (!gap_given) fill_gap_entries(matrix, n, kind, rows, cols, libs);
  if (identified && one_letter) matrix_memo::keep(known, t, name, matrix, n, kind, libs, general, codes, rows);
}

// The words of a weight-file line (str_sn2: a quoted text is one word),
// each as the 20 characters of its word buffer hold it. A line without
// quotes is split in place; one with quotes into the buffers of quoted.
// A line with unpaired quotes cannot be split: false.
bool weight_words(std::string_view line, std::vector<kor::fchar<20>>& quoted, std::vector<std::string_view>& words) {
  // Views in the unquoted case are cut to 20 characters, the width of the buffers in the quoted
  // case, so a long word reads the same either way. The views point into line or into quoted, and
  // are valid only until one of them changes.
  constexpr size_t kWord = 20;
  if (line.find('\'') == std::string_view::npos) {
    string_routines::str_words(line, words);
    for (std::string_view& w : words) w = w.substr(0, kWord);
    return true;
  }
  if (!string_routines::str_sn2_splits(line)) return false;
  // Words separated by blanks need at least two characters each except the last, so a line of 9
  // characters has at most 5 words and gets 6 buffers.
  quoted.resize(line.size() / 2 + 2);
  int count = 0;
  string_routines::str_sn2(line, kor::ftext_array(quoted.data(), static_cast<int>(quoted.size())), count);
  words.clear();
  for (int k = 0; k < count; ++k) words.push_back(quoted[static_cast<size_t>(k)].view());
  return true;
}

// The class count of a weight file: the first integer of its first line.
bool weight_class_count(std::string_view routine, kor_file* fh, GString* line, int& nclass, int& ierr) {
  file_routines::dstr_readdataline(fh, line, ierr);
  if (ierr != 0) return false;
  kor::fchar<40> word;
  // The count is the first word alone; whatever follows it on the line is ignored.
  string_routines::str_s(std::string_view(line->str, line->len), word);
  int status = 0;
  string_routines::str_i(word, nclass, status);
  if (status != 0) {
    io_routines::wrtmsg(259, routine, {.S = {std::string_view(line->str, line->len)}});
    ierr = 1;
    return false;
  }
  // This bound protects the tables the weights are later written to, which are not checked again
  // for each class.
  if (nclass > memory_libraries::MAXMNCH) {
    limit(routine, nclass, memory_libraries::MAXMNCH, "MAXMNCH", ierr);
    return false;
  }
  if (nclass < 0) {
    bad_data(routine, fh, "a negative number of classes", ierr);
    return false;
  }
  return true;
}

// The weight readers: npair residue names (1 to 3) then the weights; store
// gets the residue types and returns where the class weights go.
template <class Store>
void read_weights(std::string_view routine, std::string_view file, int npair, int& nclass, const libraries& libs,
                  Store store, int& ierr) {
  // After the class count, every line must have npair residue names and nclass weights. The
  // template is shared by the readers for one, two and three residues, which differ only in npair
  // and in the place store returns. Residue combinations without a line keep what the table held
  // before.
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  dline line;
  std::vector<kor::fchar<20>> quoted;
  std::vector<std::string_view> words;
  // One cache serves the whole file, since the same few residue names come back line after line.
  atom_residue_routines::residue_type_cache names(libs);
  if (weight_class_count(routine, fh, line, nclass, ierr)) {
    while (ierr == 0) {
      bool eof = false;
      file_routines::dstr_readdataline(fh, line, eof, ierr);
      if (ierr != 0 || eof) break;
      // The number of words must match exactly: with 2 residues and 6 classes a line has 8. This
      // also makes the indices words[k] and words[npair + k] below valid.
      if (!weight_words(line.view(), quoted, words) || static_cast<int>(words.size()) != nclass + npair) {
        io_routines::wrtmsg(259, routine, {.S = {line.view()}});
        ierr = 1;
        break;
      }
      int types[3] = {0, 0, 0};
      for (int k = 0; k < npair && ierr == 0; ++k) {
        types[k] = names.type_of(words[k]);
        // The tables for two and three residues have 21 entries in each residue dimension, so a
        // type above 21 is refused even if the residue library knows it.
        if (types[k] < 1 || types[k] > 21) {
          io_routines::wrtmsg(260, routine, {.S = {kor::trim_right(words[k])}});
          ierr = 1;
        }
      }
      if (ierr != 0) break;
      // The place is asked for only after all types have passed, because store turns them into
      // array indices without checking.
      float* w = store(types);
      for (int k = 0; k < nclass; ++k) {
        float v = 0.0f;
        int status = 0;
        string_routines::str_r(words[npair + k], v, status);
        if (status == 0) w[k] = v;
      }
      // With a single residue its type is given for both tags; with three, the third type does not
      // appear in the message, but the file and line do.
      normalise(w, nclass, types[0], npair >= 2 ? types[1] : types[0], [&] { return where_in(fh); }, ierr);
    }
  }
  file_routines::closef(fh, ierr);
  if (ierr == 0) io_routines::wrtmsg(738, routine, {.I = {nclass}, .S = {"main-chain class weights", file}});
}

}  // namespace

// The plain form: a generalized header is refused, and shorter lines are allowed than in
// rdrrwght_gx.
void rdrrwght(std::string_view file, float* matrix, int n, float& kind, const libraries& libs, int& ierr) {
  read_matrix("rdrrwght", file, matrix, n, kind, libs, false, ierr);
}

// Accepts both the one-letter and the generalized header, with the longer line buffer.
void rdrrwght_gx(std::string_view file, float* matrix, int n, float& kind, const libraries& libs, int& ierr) {
  read_matrix("rdrrwght_gx", file, matrix, n, kind, libs, true, ierr);
}

// One data line has the residue codes, one character each, and the next has a frequency for each
// code in the same order. Frequencies of residues that are not listed keep their former values.
void rdbkgrnd(std::string_view file, std::span<float> freq, const libraries& libs, int& ierr) {
  constexpr std::string_view routine = "rdbkgrnd";
  constexpr int kMaxCodes = 20;
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  dline line;
  int types[kMaxCodes];
  int m = 0;
  file_routines::dstr_readdataline(fh, line, ierr);
  if (ierr == 0) {
    m = static_cast<int>(line.s->len);
    // An overlong line sets ierr, which stops the loop and the reading below, so neither of the
    // two arrays of kMaxCodes is overrun.
    if (m > kMaxCodes) limit(routine, m, kMaxCodes, "MAXCODES", ierr);
  }
  for (int i = 0; i < m && ierr == 0; ++i) {
    const char code = line.s->str[i];
    // Each type is checked against the size of freq here, so the final assignment can index it
    // directly.
    types[i] = atom_residue_routines::ichr2int(code, libs);
    if (types[i] < 1) {
      io_routines::wrtmsg(269, routine, {.S = {std::string_view(&code, 1)}});
      ierr = 1;
    } else if (types[i] > static_cast<int>(freq.size())) {
      limit(routine, types[i], static_cast<int>(freq.size()), "MRESTYP", ierr);
    }
  }
  float values[kMaxCodes];
  // The values are read into a local array and copied only on success, so a bad line leaves freq
  // untouched.
  if (ierr == 0) token_routines::dstr_readfloatsline(fh, line, values, m, ierr);
  if (ierr == 0)
    for (int i = 0; i < m; ++i) freq[types[i] - 1] = values[i];
  file_routines::closef(fh, ierr);
}

// The first line gives the number of residue entries and of classes. Each entry is a residue name
// followed by five lines with one value per class. nclass is set before the counts are checked, so
// it may hold a refused count after an error.
void rdclass(std::string_view file, kor::garray<float, 3>& amnch, kor::garray<float, 3>& smnch,
             kor::garray<float, 2>& rmnch, int& nclass, int maxclass, bool keep_angles, const libraries& libs,
             int& ierr) {
  constexpr std::string_view routine = "rdclass";
  ierr = 0;
  // The mark -999 is written even before the open, so residues without an entry, or all of them
  // when the open fails, can be told apart. rmnch is not filled this way.
  std::fill(amnch.data(), amnch.data() + amnch.size(), -999.0f);
  std::fill(smnch.data(), smnch.data() + smnch.size(), -999.0f);
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  dline line;
  auto body = [&]() {
    file_routines::dstr_readdataline(fh, line, ierr);
    if (ierr != 0) return;
    int pos = 0;
    const int nentries = token_routines::dstr_token_int(line, pos, ierr);
    const int c = ierr == 0 ? token_routines::dstr_token_int(line, pos, ierr) : 0;
    if (ierr != 0) return;
    nclass = c;
    // The third extent of amnch is the number of residue types it can hold, and an unallocated
    // array counts as having none.
    const int capacity = amnch.allocated() ? amnch.ub(3) : 0;
    if (c > maxclass || c > amnch.extent(1)) return limit(routine, c, maxclass, "MAXMNCH", ierr);
    if (c < 0) return bad_data(routine, fh, "a negative number of classes", ierr);
    if (nentries > capacity) return limit(routine, nentries, capacity, "MRESTYP", ierr);
    if (nentries < 0) return bad_data(routine, fh, "a negative number of residue entries", ierr);
    kor::fchar<3> name;
    for (int e = 1; e <= nentries; ++e) {
      file_routines::readdatalinef(fh, name, ierr);
      if (ierr != 0) return;
      const int t = atom_residue_routines::istr2int(name, libs);
      if (t == 0) {
        io_routines::wrtmsg(255, routine, {.S = {name.view()}});
        ierr = 1;
        return;
      }
      // The five lines follow in this order: the two amnch angles, the two smnch angles, then
      // rmnch. Each pointer marks the start of a run of c values with the class index fastest.
      float* rows[5] = {&amnch(1, 1, t), &amnch(1, 2, t), &smnch(1, 1, t), &smnch(1, 2, t), &rmnch(1, t)};
      for (float* r : rows) {
        file_routines::dstr_readdataline(fh, line, ierr);
        pos = 0;
        if (ierr == 0) token_routines::dstr_tokens_float(line, r, c, pos, ierr);
        if (ierr != 0) return;
      }
      // Keeping the angles as read also skips the range test on rmnch, which sits in the loop
      // below.
      if (keep_angles) continue;
      for (int k = 1; k <= c; ++k) {
        for (int a = 1; a <= 2; ++a) {
          amnch(k, a, t) = algebra_routines::radians(amnch(k, a, t));
          smnch(k, a, t) = algebra_routines::radians(smnch(k, a, t));
        }
        // The value has to lie strictly between -1 and 1. The finite test is there for NaN, which
        // fails both comparisons and would otherwise pass.
        if (rmnch(k, t) <= -1.0f || rmnch(k, t) >= 1.0f || !std::isfinite(rmnch(k, t))) {
          io_routines::wrtmsg(256, routine, {.I = {k, t}, .R = {rmnch(k, t)}});
          ierr = 1;
          return;
        }
      }
    }
    io_routines::wrtmsg(257, routine, {.I = {c}});
  };
  body();
  file_routines::closef(fh, ierr);
}

// The first data line is a string of class letters, and a letter's position in it is the class
// number stored in the grid. Then come 20 RESIDUE blocks, each with a 36 by 36 grid of letters.
void rdwilmot(std::string_view file, int32_t (&mnchgrid)[21][36][36], int& nclass, char (&mnchcode)[64],
              const libraries& libs, int& ierr) {
  constexpr std::string_view routine = "rdwilmot";
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  int nblocks = 0;
  auto body = [&]() {
    kor::ftext code(mnchcode, 64);
    file_routines::readdatalinef(fh, code, ierr);
    if (ierr != 0) return;
    nclass = kor::len_trim(code);
    io_routines::wrtmsg(274, routine, {.S = {code.view()}});
    // The letters are cut at the trimmed length, so that a blank in a grid is reported as an
    // unknown letter and does not match the padding of the code line.
    const std::string_view letters = code.view().substr(0, static_cast<size_t>(nclass));
    kor::fchar<80> line;
    while (true) {
      bool eof = false;
      file_routines::readdatalinef(fh, line, eof, ierr);
      if (ierr != 0 || eof) return;
      if (line.view().substr(0, 7) != "RESIDUE") continue;
      // The residue name starts in column 9, after "RESIDUE" and one separating character.
      const int t = atom_residue_routines::istr2int(line.view().substr(8), libs);
      if (t < 1) {
        io_routines::wrtmsg(255, routine, {.S = {line.view().substr(8, 3)}});
        ierr = 1;
        return;
      }
      if (t > 21) return limit(routine, t, 21, "MNCHGRID", ierr);
      ++nblocks;
      // One line between the RESIDUE line and the grid is read and dropped.
      file_routines::readdatalinef(fh, line, ierr);
      for (int i = 1; i <= 36 && ierr == 0; ++i) {
        file_routines::readdatalinef(fh, line, ierr);
        if (ierr != 0) return;
        for (int j = 1; j <= 36; ++j) {
          // The grid starts in column 3: j = 1 takes the character at offset 2 and j = 36 the one
          // at offset 37.
          const char c = line.s[j + 1];
          const size_t k = letters.find(c);
          if (k == std::string_view::npos) {
            io_routines::wrtmsg(272, routine, {.S = {std::string_view(&c, 1)}});
            ierr = 1;
            return;
          }
          // Classes are numbered from 1. With the letters "ABP" a B is found at offset 1 and
          // stored as class 2.
          mnchgrid[t - 1][i - 1][j - 1] = static_cast<int32_t>(k) + 1;
        }
      }
    }
  };
  body();
  // The count is of blocks read, and a file cut off after a complete block is noticed only through
  // it.
  if (ierr == 0 && nblocks != 20) {
    io_routines::wrtmsg(271, routine, {.S = {file}});
    ierr = 1;
  }
  file_routines::closef(fh, ierr);
}

// The weights of residue type t go to column t of wmnch, class by class from row 1.
void rdrwgh1(kor::garray<float, 2>& wmnch, int& nclass, std::string_view file, const libraries& libs, int& ierr) {
  read_weights("rdrwgh1", file, 1, nclass, libs, [&](const int* t) { return &wmnch(1, t[0]); }, ierr);
}

// The subscripts are reversed against the file: the residue named second comes first. A line for
// types 3 and 7 fills w[6][2][0] and the classes after it.
void rdrwgh2(float (&w)[21][21][6], int& nclass, std::string_view file, const libraries& libs, int& ierr) {
  read_weights("rdrwgh2", file, 2, nclass, libs, [&](const int* t) { return &w[t[1] - 1][t[0] - 1][0]; }, ierr);
}

// As in rdrwgh2 the order is reversed, so a line for types 3, 7 and 1 is stored from w[0][6][2][0]
// on.
void rdrwgh3(float (&w)[21][21][21][6], int& nclass, std::string_view file, const libraries& libs, int& ierr) {
  read_weights("rdrwgh3", file, 3, nclass, libs,
               [&](const int* t) { return &w[t[2] - 1][t[1] - 1][t[0] - 1][0]; }, ierr);
}

// The names must agree with the library's atom types in number and in order, since position i is
// compared with position i. The check stops at the first difference.
void check_atom_types_names(int n, const kor::garray<kor::chr, 1>& names, const libraries& libs, std::string_view file,
                            int& ierr) {
  constexpr std::string_view routine = "check_atom_types_names";
  ierr = 0;
  if (n != libs.natmtyp) {
    io_routines::wrtmsg(628, routine, {.I = {n, libs.natmtyp}, .S = {file}});
    ierr = 1;
    return;
  }
  for (int i = 1; i <= n; ++i) {
    // Only the first four characters are compared, so names that differ later count as equal.
    const std::string_view a = libs.chmatm(i).substr(0, 4), b = names(i).substr(0, 4);
    if (a != b) {
      io_routines::wrtmsg(630, routine, {.S = {a, b, file}});
      ierr = 1;
      return;
    }
  }
}

}  // namespace rdlib_routines
