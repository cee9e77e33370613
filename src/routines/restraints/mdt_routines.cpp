// Feature tables: bin library and table files, checks, precalculation and
// the set-up for restraint derivation.
#include "routines/restraints/mdt_routines.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "exported/format_routines.h"
#include "exported/kor_file.h"
#include "memory/memory_alignment.h"
#include "memory/memory_array.h"
#include "memory/memory_libraries.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/residues/dihedral_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/comparison/compare_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "memory/mdt_storage.h"
#include "routines/restraints/mdt_support_routines.h"
#include "routines/text/token_routines.h"

namespace mdt_routines {

namespace {

using io_routines::wrtmsg;
using mdt_support_routines::alliclsbin;

// A dynamic string released with the object.
struct dline {
  // Copies are deleted because two owners would free the same string twice; the conversion lets
  // the object be passed where a GString pointer is wanted.
  GString* s = g_string_new(nullptr);
  ~dline() { g_string_free(s, TRUE); }
  dline() = default;
  dline(const dline&) = delete;
  dline& operator=(const dline&) = delete;
  operator GString*() const { return s; }
};

// A file of the file layer, closed with the object (silently when an error
// is pending, so that the first report stands).
struct open_file {
  kor_file* fh = nullptr;
  ~open_file() {
    if (fh) {
      int e = 1;
      file_routines::closef(fh, e);
    }
  }
  // Closes the file; ierr keeps an error already set, else reports a
  // pending write or close failure.
  void close(int& ierr) {
    if (fh) file_routines::closef(fh, ierr);
  }
};

std::string file_name(kor_file* fh) { return file_routines::get_filename(fh).str(); }
int line_number(kor_file* fh) { return kor_file_linenum_get(fh); }

// Line `line` of the file cannot be read as `what`.
void unreadable(kor_file* fh, std::string_view routine, std::string_view what, int& ierr) {
  wrtmsg(736, routine, {.I = {line_number(fh)}, .S = {file_name(fh), what}});
  ierr = 1;
}

// The value `what` (value) read from the current line lies outside lo..hi.
void out_of_range(kor_file* fh, std::string_view routine, std::string_view what, int value, int lo, int hi,
                  int& ierr) {
  wrtmsg(870, routine, {.I = {line_number(fh), value, lo, hi}, .S = {file_name(fh), what}});
  ierr = 1;
}

// Reads the next line into the fixed text (cut to its length with the file
// layer's warning). false at the end of the file or after a read error
// (ierr then set by the file layer).
template <int N>
bool next_line(kor_file* fh, kor::fchar<N>& line, int& ierr) {
  bool eof = false;
  cio_routines::readlinef(fh, line, true, eof, ierr);
  // False alone does not tell the end of the file from an error; callers look at ierr, which is
  // still 0 at the end.
  return ierr == 0 && !eof;
}

// ---- bin library -------------------------------------------------------------

constexpr int kBinLineLen = 200;
using bin_line = kor::fchar<kBinLineLen>;

// The text of the line from column 21 on (the bin symbol).
std::string_view symbol_of(const bin_line& line) { return line.view().substr(20); }

// Reads the bins of feature k, n >= 1 bins of kind itsymb, from the lines
// after the count line. false when reading must stop (end of file inside
// the block: eof set; or an error).
bool read_bins(kor_file* fh, mdt_library& lib, int k, int n, int itsymb, bool& eof, int& ierr) {
  bin_line line;
  dline d;
  auto more = [&]() {
    if (!next_line(fh, line, ierr)) {
      eof = ierr == 0;
      return false;
    }
    return true;
  };
  // The kind decides what the file supplies: 0 nothing, 1 a symbol line per bin, 2 a line per bin
  // with range and symbol, 3 one line with a start and a width for all. In kinds 0 and 3 the last
  // bin gets symbol U and the range n-1..n, whatever the others hold.
  switch (itsymb) {
    case 0:
      for (int i = 1; i < n; ++i) {
        mdt_symb_set_int(lib, k, i, i);
        mdt_range_set(lib, k, i, static_cast<float>(i - 1), static_cast<float>(i));
      }
      mdt_symb_set_str(lib, k, n, "U");
      mdt_range_set(lib, k, n, static_cast<float>(n - 1), static_cast<float>(n));
      return true;
    case 1:
      for (int i = 1; i <= n; ++i) {
        if (!more()) return false;
        mdt_symb_set_str(lib, k, i, symbol_of(line));
      }
      return true;
    case 2:
      for (int i = 1; i <= n; ++i) {
        if (!more()) return false;
        // The last line supplies only its symbol: its range is not parsed but copied from the bin
        // before it, so after ranges 0 to 5 and 5 to 10 bin 3 also gets 5 to 10. A sole bin gets 0
        // to 0.
        if (i < n) {
          g_string_assign(d, std::string(line.trimmed()).c_str());
          int pos = 0;
          int e = 0;
          const float start = token_routines::dstr_token_float(d, pos, e);
          const float end = e == 0 ? token_routines::dstr_token_float(d, pos, e) : 0.0f;
          if (e != 0) {
            unreadable(fh, "rdbin", "the range of a bin", ierr);
            return false;
          }
          mdt_range_set(lib, k, i, start, end);
        } else {
          const mdt_bin& prev = n > 1 ? mdt_bin_get(lib, k, n - 1) : mdt_bin{0.0f, 0.0f, nullptr};
          mdt_range_set(lib, k, n, n > 1 ? prev.start : 0.0f, n > 1 ? prev.end : 0.0f);
        }
        mdt_symb_set_str(lib, k, i, symbol_of(line));
      }
      return true;
    case 3: {
      if (!more()) return false;
      g_string_assign(d, std::string(line.trimmed()).c_str());
      int pos = 0;
      int e = 0;
      const float x0 = token_routines::dstr_token_float(d, pos, e);
      const float w = e == 0 ? token_routines::dstr_token_float(d, pos, e) : 0.0f;
      if (e != 0) {
        unreadable(fh, "rdbin", "the start and width of the bins", ierr);
        return false;
      }
      // Each start is worked out from x0, not from the bin before, so rounding does not pile up.
      // With x0 -180, width 10 and n 37, bin 1 is -180..-170 and bin 36 is 170..180. No symbols
      // are set for these bins.
      for (int i = 1; i < n; ++i) {
        const float start = x0 + static_cast<float>(i - 1) * w;
        mdt_range_set(lib, k, i, start, start + w);
      }
      mdt_symb_set_str(lib, k, n, "U");
      mdt_range_set(lib, k, n, static_cast<float>(n - 1), static_cast<float>(n));
      return true;
    }
    default:
      return true;
  }
}

// Bins 1..n-1 with symbol i (or the given symbols) and range i-1..i, bin n
// symbol "U" and range n-1..n.
void counted_bins(mdt_library& lib, int k, int n, const char* symbols) {
  // n counts the last bin too, so symbols must hold at least n - 1 characters; it is read by
  // position and needs no end mark. With n 4 the characters 0 to 2 name bins 1 to 3.
  mdt_libfeature_nbins_set(lib, k, n);
  for (int i = 1; i < n; ++i) {
    if (symbols) mdt_symb_set_str(lib, k, i, std::string_view(symbols + i - 1, 1));
    else mdt_symb_set_int(lib, k, i, i);
    mdt_range_set(lib, k, i, static_cast<float>(i - 1), static_cast<float>(i));
  }
  if (n >= 1) {
    mdt_symb_set_str(lib, k, n, "U");
    mdt_range_set(lib, k, n, static_cast<float>(n - 1), static_cast<float>(n));
  }
}

// The bins that come from the libraries rather than from the file.
void builtin_bins(mdt_library& lib, const libraries& libs) {
  // Runs after the file has been read, so it replaces what the file gave for these features: the
  // 21 standard residue types in the order of the table, then bin 22 with a lower-case u. No
  // ranges are set.
  for (int k : {1, 2, 66, 67, 68, 69}) {
    mdt_libfeature_nbins_set(lib, k, 22);
    for (int i = 1; i <= 21; ++i) mdt_symb_set_str(lib, k, i, atom_residue_routines::int2crm(i, libs));
    mdt_symb_set_str(lib, k, 22, "u");
  }
  // Needs iresgrp already checked against nresgrp, as rdbin does, since it is used as an index
  // here. A group of g classes makes g + 1 bins.
  const int g = libs.nresgrpl[lib.iresgrp - 1];
  for (int k : {71, 72}) counted_bins(lib, k, g + 1, nullptr);
  const int m = libs.nmnch;
  for (int k : {43, 44}) counted_bins(lib, k, m + 1, libs.mnchsym);
}

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

}  // namespace

void rdbin(std::string_view file, mdt_library& lib, int igroup, kor::ftext_list distatm, const libraries& libs,
           int& ierr) {
  ierr = 0;
  open_file f;
  file_routines::openf(f.fh, file, "r", ierr);
  if (ierr != 0) return;
  if (igroup < 1 || igroup > libs.nresgrp) {
    wrtmsg(214, "rdbin", {.I = {igroup, 1, libs.nresgrp}});
    ierr = 1;
    return;
  }
  lib.iresgrp = igroup;
  const std::string_view name1 = distatm.count >= 1 ? distatm.at1(1) : std::string_view();
  const std::string_view name2 = distatm.count >= 2 ? distatm.at1(2) : std::string_view();
  kor::ftext(lib.distatm[0], 4).assign(name1);
  kor::ftext(lib.distatm[1], 4).assign(name2);

  kor_file* fh = f.fh;
  bin_line line;
  dline d;
  bool ended = false, eof = false;
  // Looks for FEATURE lines and skips others until END. Every break except the one at END leaves
  // either ierr set or ended false, so the test after the loop can tell a file that simply
  // stopped.
  while (ierr == 0) {
    if (!next_line(fh, line, ierr)) {
      eof = ierr == 0;
      break;
    }
    const std::string_view l = line.view();
    if (l.substr(0, 3) == "END") {
      ended = true;
      break;
    }
    if (l.substr(0, 7) != "FEATURE") continue;
    g_string_assign(d, std::string(kor::trim_right(l.substr(7))).c_str());
    int pos = 0;
    int e = 0;
    const int k = token_routines::dstr_token_int(d, pos, e);
    if (e != 0) {
      unreadable(fh, "rdbin", "the feature number", ierr);
      break;
    }
    if (k < 1 || k > lib.nlibfeat) {
      wrtmsg(413, "rdbin", {.I = {k, line_number(fh)}, .S = {file_name(fh)}});
      ierr = 1;
      break;
    }
    // The line right after FEATURE is read and dropped; the second one holds the bin count and the
    // kind.
    if (!next_line(fh, line, ierr) || !next_line(fh, line, ierr)) {
      eof = ierr == 0;
      break;
    }
    g_string_assign(d, std::string(line.trimmed()).c_str());
    pos = 0;
    const int n = token_routines::dstr_token_int(d, pos, e);
    const int itsymb = e == 0 ? token_routines::dstr_token_int(d, pos, e) : 0;
    if (e != 0) {
      unreadable(fh, "rdbin", "the number of bins and their kind", ierr);
      break;
    }
    // The limit is tested before the count is stored. A count of 0 is allowed: the feature then
    // has no bins and no bin lines are read.
    if (n < 0 || n > max_bins) {
      out_of_range(fh, "rdbin", "the number of bins", n, 0, max_bins, ierr);
      break;
    }
    mdt_libfeature_itsymb_set(lib, k, itsymb, ierr);
    if (ierr != 0) {
      wrtmsg(871, "rdbin", {.I = {line_number(fh), k}, .S = {file_name(fh)}});
      break;
    }
    mdt_libfeature_nbins_set(lib, k, n);
    if (n >= 1 && !read_bins(fh, lib, k, n, itsymb, eof, ierr)) break;
  }
  // An end of the file inside a bin block also arrives here, with ierr still 0, and is reported
  // like a missing END.
  if (ierr == 0 && !ended) {
    wrtmsg(261, "rdbin", {.S = {std::string(kor::trim_right(file))}});
    ierr = 1;
  }
  (void)eof;
  f.close(ierr);
  if (ierr != 0) return;
  builtin_bins(lib, libs);
  // Both names must hold the same word to change the type, so SDCH with MNCH stays at 1. The word
  // may stand anywhere in a name.
  lib.idisttype = 1;
  if (contains(name1, "SDCH") && contains(name2, "SDCH")) lib.idisttype = 2;
  if (contains(name1, "MNCH") && contains(name2, "MNCH")) lib.idisttype = 3;
  if (contains(name1, "ALL") && contains(name2, "ALL")) lib.idisttype = 4;
}

void initmdtdat(std::string_view file, mdt_library& lib, int igroup, kor::ftext_list distatm,
                const libraries& libs, int& ierr) {
  ierr = 0;
  rdbin(file, lib, igroup, distatm, libs, ierr);
  if (ierr == 0) wrtmsg(400, "initmdtdat", {.I = {lib.idisttype}});
}

// ---- feature-table file ----------------------------------------------------------

namespace {

constexpr int kTableLineLen = 80;
using table_line = kor::fchar<kTableLineLen>;

// The line is the text followed only by blanks.
bool is_header(std::string_view line, std::string_view text) {
  return line.substr(0, text.size()) == text && kor::trim_right(line.substr(text.size())).empty();
}

}  // namespace

void rdmdt(std::string_view file, kor_mdt& mdt, const mdt_library& lib, int& ierr) {
  ierr = 0;
  open_file f;
  file_routines::openf(f.fh, file, "r", ierr);
  if (ierr != 0) return;
  kor_file* fh = f.fh;
  table_line line;
  dline d;
  // Set by the program line, which must come before the table line, because the flag decides there
  // whether element lines follow the count.
  bool fake = false;
  // A line that cannot be read in its format ends reading: message 270.
  auto unreadable_table = [&]() {
    wrtmsg(270, "rdmdt", {.I = {line_number(fh)}, .S = {file_name(fh)}});
    ierr = 1;
  };
  // Lines with none of the four headings are skipped, so a file without any ends without an error
  // here; ichkmdt rejects a table that has no features. The feature list must come before the
  // ranges and the table, since both use the feature count and the element limit also uses the
  // feature codes.
  while (ierr == 0 && next_line(fh, line, ierr)) {
    const std::string_view l = line.view();
    if (contains(l, "OUTPUT OF PROGRAM:")) {
      fake = contains(l, "FAKE");
    } else if (is_header(l, "  #  FEATURE NBINS NAME")) {
      // Features of an earlier table are dropped; the list then grows by one per line until a
      // blank line.
      mdt_nfeat_set(mdt, 0);
      while (next_line(fh, line, ierr)) {
        if (line.trimmed().empty()) break;
        int k = 0, nb = 0, e = 0;
        format_routines::fread_record("(6x,2i6,1x)", line.view(), {&k, &nb}, e);
        if (e != 0) {
          unreadable_table();
          return;
        }
        mdt_nfeat_set(mdt, mdt.nfeat + 1);
        const mdt_libfeature* lf = mdt_libfeature_get(lib, k);
        if (!lf) {
          wrtmsg(413, "rdmdt", {.I = {k, line_number(fh)}, .S = {file_name(fh)}});
          ierr = 1;
          return;
        }
        mdt_feature_ifeat_set(mdt, mdt.nfeat, k);
        // The counts must agree, because the element limit and the default bin ranges come from
        // the library, not from this file.
        if (nb != lf->nbins) {
          wrtmsg(714, "rdmdt", {.I = {nb, lf->nbins, mdt.nfeat, k, line_number(fh)}, .S = {file_name(fh)}});
          ierr = 1;
          return;
        }
      }
    } else if (is_header(l, "  # ISTART   IEND")) {
      for (int j = 1; j <= mdt.nfeat; ++j) {
        if (!next_line(fh, line, ierr)) {
          if (ierr == 0) unreadable_table();
          return;
        }
        g_string_assign(d, std::string(line.trimmed()).c_str());
        int v[3] = {0, 0, 0};
        int pos = 0, e = 0;
        // Three numbers are read but the first is not used: ranges go to the features in the order
        // of the lines.
        token_routines::dstr_tokens_int(d, v, 3, pos, e);
        if (e != 0) {
          unreadable_table();
          return;
        }
        mdt_feature_range_set(mdt, j, v[1], v[2]);
      }
    } else if (contains(l, "MDT TABLE START:")) {
      int n = 0, e = 0;
      // The marker is 16 characters long, so with the marker at column 1 the count is read from
      // columns 17 to 25.
      format_routines::fread_record("(i9)", l.substr(16, 9), {&n}, e);
      if (e != 0) {
        unreadable_table();
        return;
      }
      // No table of these features can hold more elements than the product
      // of their bin counts in the library.
      int64_t most = 1;
      for (int j = 1; j <= mdt.nfeat; ++j) {
        const mdt_libfeature* lf = mdt_libfeature_get(lib, mdt_feature_ifeat_get(mdt, j));
        most *= std::max(lf ? lf->nbins : 0, 1);
        // Capping at each step keeps the product within 64 bits, as the next factor is itself a
        // 32-bit number. Features of 22 and 37 bins allow up to 814 elements; an unknown feature
        // counts as 1.
        most = std::min<int64_t>(most, std::numeric_limits<int32_t>::max());
      }
      if (n < 0 || n > most) {
        out_of_range(fh, "rdmdt", "the number of table elements", n, 0, static_cast<int>(most), ierr);
        return;
      }
      mdt_nelems_set(mdt, n);
      if (mdt.nelems != n) {
        ierr = 1;  // the storage could not be grown (logged)
        return;
      }
      if (!fake) {
        for (int i = 0; i < n; ++i) {
          if (!next_line(fh, line, ierr)) {
            if (ierr == 0) unreadable_table();
            return;
          }
          g_string_assign(d, std::string(line.trimmed()).c_str());
          int pos = 0;
          const double v = token_routines::dstr_token_double(d, pos, e);
          if (e != 0) {
            unreadable_table();
            return;
          }
          mdt_element_set(mdt, i, v);
        }
      }
    }
  }
  f.close(ierr);
}

// ---- checks and summaries ----------------------------------------------------------

void ichkmdt(const mdt_library& lib, kor_mdt& mdt, int& ierr) {
  ierr = 0;
  if (mdt.nfeat < 1) {
    kor_logerror("ichkmdt", 10,
                 "MDT contains no features - perhaps you tried to read in a file\nwhich was not in MDT format?");
    ierr = 1;
    return;
  }
  // Bounds below 1 stand for the full range. With 37 library bins, 0..0 becomes 1..37 and nbins
  // 37, while 5..12 gives nbins 8: the count is that of the used range, not of the library.
  for (int i = 1; i <= mdt.nfeat; ++i) {
    mdt_feature& f = mdt_feature_get(mdt, i);
    if (f.istart < 1) f.istart = 1;
    if (f.iend < 1) f.iend = mdt_libfeature_nbins_get(lib, f.ifeat);
    f.nbins = f.iend - f.istart + 1;
  }
  for (int i = 1; i <= mdt.nfeat; ++i) {
    mdt_feature& f = mdt_feature_get(mdt, i);
    const int n = mdt_libfeature_nbins_get(lib, f.ifeat);
    if (f.iend < f.istart) {
      kor_logerror("ichkmdt", 10,
                   "End of bin (%d) is less than start (%d)\nfor feature number %d (%d).\nCheck the MDT file and "
                   "your bin file.",
                   f.iend, f.istart, i - 1, f.ifeat);
      ierr = 1;
      return;
    }
    if (f.iend > n || f.istart > n) {
      kor_logerror("ichkmdt", 10,
                   "Bin start (%d) and/or end (%d) are\ngreater than the bin size (%d).\nCheck the MDT file and your "
                   "bin file.",
                   f.istart, f.iend, n);
      ierr = 1;
      return;
    }
  }
  // Offsets of elements are 32-bit: a table of more elements cannot be
  // addressed.
  int64_t stride = 1;
  // Worked from the last feature back, so the last one varies fastest. With 22 and 37 bins the
  // strides are 37 and 1, and bins 3 and 5 sit at 2 * 37 + 4 = 78. The product is tested after
  // each factor, before 64 bits could overflow.
  for (int i = mdt.nfeat; i >= 1; --i) {
    mdt_feature& f = mdt_feature_get(mdt, i);
    f.stride = static_cast<int32_t>(stride);
    stride *= f.nbins;
    if (stride > std::numeric_limits<int32_t>::max()) {
      kor_logerror("ichkmdt", 10, "The table's %d features have too many bins to be addressed", mdt.nfeat);
      ierr = 1;
      return;
    }
  }
}

void irddata(int32_t (&flags)[14], int nfeat, const kor_mdt& mdt, int32_t& nprot, const mdt_library& lib) {
  for (int32_t& f : flags) f = 0;
  bool code[6] = {false, false, false, false, false, false};
  for (int i = 1; i <= nfeat; ++i) {
    const mdt_libfeature* lf = mdt_libfeature_get(lib, mdt_feature_ifeat_get(mdt, i));
    if (!lf) continue;
    // The flags were cleared above, so they depend only on these features; an entry outside 1..14
    // sets none.
    for (int j = 0; j < lf->ndatfil; ++j)
      if (lf->idatfil[j] >= 1 && lf->idatfil[j] <= 14) flags[lf->idatfil[j] - 1] = 1;
    if (lf->iprot >= 1 && lf->iprot <= 5) code[lf->iprot] = true;
  }
  // The result is the number of different codes among 1, 2 and 4, where 3 counts as 1 with 2 and 5
  // as 1 with 4, and is at least 1. Codes 1 and 5 give 2, codes 2 and 5 give 3, code 4 alone gives
  // 1.
  if ((code[1] && code[2] && code[4]) || (code[3] && (code[4] || code[5])) || (code[2] && code[5]))
    nprot = 3;
  else if ((code[1] && code[2]) || (code[1] && code[4]) || (code[2] && code[4]) || code[3] || code[5])
    nprot = 2;
  else
    nprot = 1;
}

void setup_check(kor_mdt& mdt, const mdt_library& lib, int& ierr) {
  ierr = 0;
  ichkmdt(lib, mdt, ierr);
  if (ierr == 0) irddata(mdt.iusedata, mdt.nfeat, mdt, mdt.nprotscope, lib);
}

void initusemdt(std::string_view table_file, kor_mdt& mdt, mdt_library& lib, std::string_view bin_file,
                int igroup, kor::ftext_list distatm, const libraries& libs, int& ierr) {
  ierr = 0;
  // The order matters: rdmdt checks the table against the bins that initmdtdat loads, and ichkmdt
  // fills in the bin counts on which the limit for the last feature rests.
  initmdtdat(bin_file, lib, igroup, distatm, libs, ierr);
  if (ierr != 0) return;
  rdmdt(table_file, mdt, lib, ierr);
  if (ierr != 0) return;
  ichkmdt(lib, mdt, ierr);
  if (ierr != 0) return;
  mdt.nbinslast = mdt_feature_nbins_get(mdt, mdt.nfeat);
  if (mdt.nbinslast > max_bins_last) {
    wrtmsg(223, "initusemdt", {.I = {mdt.nbinslast, max_bins_last}, .S = {"MRNGCORR"}});
    ierr = 1;
    return;
  }
  irddata(mdt.iusedata, mdt.nfeat, mdt, mdt.nprotscope, lib);
}

// ---- precalculation ------------------------------------------------------------

namespace {

// The data kinds of the per-structure precalculation: dihedral bins and
// classes by dihedral type (0 where a kind is not of the group).
int dihedral_bin_type(int kind) {
  // The value is the second index of the dihedral arrays in precalc, so each kind works on its own
  // column; 0 leads precalc on to the other groups.
  switch (kind) {
    case 29: return 1;
    case 3: return 2;
    case 4: return 3;
    case 22: return 4;
    case 1: return 5;
    case 2: return 6;
    case 15: return 7;
    case 16: return 8;
    case 26: return 9;
    default: return 0;
  }
}

int dihedral_class_type(int kind) {
  // Type 1 has no class kind. No kind may appear in both switches, as precalc tries the bin type
  // first.
  switch (kind) {
    case 23: return 2;
    case 24: return 3;
    case 25: return 4;
    case 18: return 5;
    case 19: return 6;
    case 20: return 7;
    case 21: return 8;
    case 27: return 9;
    default: return 0;
  }
}

// Sizes the table of finished work in precalc; a kind above it would index past the end, so adding
// a higher kind means raising it.
constexpr int kMaxKind = 29;

bool is_names(std::string_view name, std::initializer_list<std::string_view> list) {
  // Names are compared whole once trailing blanks are gone, so CA is not taken for C.
  const std::string_view n = kor::trim_right(name);
  for (std::string_view w : list)
    if (n == w) return true;
  return false;
}

// The per-residue arrays of a present structure hold its residues.
bool holds_residues(const memory_structure::structure& s, int nres) {
  return s.dih.ub(1) >= nres && s.idih.ub(1) >= nres && s.idihc.ub(1) >= nres && s.imnchw.ub(1) >= nres &&
         s.idsta1.ub(1) >= nres && s.idsta2.ub(1) >= nres && s.acc.ub(1) >= nres && s.cd.iatmr1.ub(1) >= nres;
}

}  // namespace

int iacontent(const int32_t* classes, int nres, const mdt_library& lib, int ifeat, int m, int& ierr) {
  ierr = 0;
  // Tested before classes is read and before the division, which lets precalc pass a null pointer
  // for an empty sequence to get the report.
  if (nres < 1) {
    wrtmsg(416, "iacontent", {.I = {nres}});
    ierr = 1;
    return m + 1;
  }
  int count = 0;
  for (int r = 0; r < nres; ++r)
    if (classes[r] == 1) ++count;
  return mdt_support_routines::iclsbin(static_cast<float>(count) * 1.0f / static_cast<float>(nres), lib, ifeat, m);
}

void bisoind(const float* biso, const kor::garray<int32_t, 1>& iatmr1, const kor::garray<kor::chr, 1>& atmnam,
             int natm, int nres, int32_t* bins, const mdt_library& lib, int ifeat, int m) {
  std::vector<float> b(static_cast<size_t>(std::max(nres, 0)), 0.0f);
  int counted = 0;
  float sum = 0.0f;
  for (int r = 1; r <= nres; ++r) {
    // A residue runs to the atom before the next one's first; the last runs to natm. First atoms
    // 10 and 18 give 10..17. Clamping keeps the indices within the atoms.
    const int first = std::max(iatmr1(r), 1);
    const int last = std::min(r < nres ? iatmr1(r + 1) - 1 : natm, natm);
    float s = 0.0f;
    int k = 0;
    for (int a = first; a <= last; ++a) {
      // N, C and O are left out, so a residue with no other atoms keeps 0 and ends in bin m + 1.
      if (is_names(atmnam(a), {"N", "C", "O"})) continue;
      s += biso[a - 1];
      ++k;
    }
    if (k > 0) {
      b[r - 1] = s / static_cast<float>(k);
      sum += b[r - 1];
      ++counted;
    }
  }
  if (counted == 0) {
    for (int r = 0; r < nres; ++r) bins[r] = m + 1;
    return;
  }
  // This is a mean of residue averages, so large residues weigh no more than small ones. One
  // factor is chosen for the whole structure: with mean 0.5 every value is multiplied by 39.47842,
  // with mean 20 the values stay as they are. Averages of 0 or less go to bin m + 1.
  const float mean = sum / static_cast<float>(counted);
  const float scale = mean < 2.0f ? 39.47842f : 1.0f;
  for (int r = 0; r < nres; ++r)
    bins[r] = b[r] > 0.0f ? mdt_support_routines::iclsbin(scale * b[r], lib, ifeat, m) : m + 1;
}

void idbin(alignment& aln, int n, const mdt_library& lib, int ifeat, int m) {
  // fidbin runs before the loop reads fractglsim. With ifeat 0 or less no binning is done and all
  // entries become 0.
  compare_routines::fidbin(aln, n);
  memory_array::alloc2int(aln.iglbsim, 1, n, 1, n, false, "idbin", "iglbsim");
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      aln.iglbsim(i, j) = ifeat > 0 ? mdt_support_routines::iclsbin(aln.fractglsim(i, j), lib, ifeat, m) : 0;
}

void precalc(int count, int nfeat, const kor_mdt& mdt, alignment& aln, const libraries& libs,
             const mdt_library& lib, int& ierr) {
  ierr = 0;
  if (count < 1) return;
  // One flag per kind and structure: with count 3, kind 6 of structure 2 is at 6 * 3 + 1 = 19. It
  // stops features that share a kind from repeating the work; the bins of the first such feature
  // then stand.
  std::vector<bool> done(static_cast<size_t>((kMaxKind + 1) * count), false);
  auto mark = [&](int kind, int e) { done[static_cast<size_t>(kind * count + (e - 1))] = true; };
  auto is_done = [&](int kind, int e) { return done[static_cast<size_t>(kind * count + (e - 1))]; };
  bool identity_done = false;
  for (int e = 1; e <= count; ++e) {
    memory_structure::structure& s = aln.struc(e);
    memory_sequence::sequence& seq = aln.seq(e);
    const int nres = seq.nres;
    for (int i = 1; i <= nfeat; ++i) {
      const int f = mdt_feature_ifeat_get(mdt, i);
      const mdt_libfeature* lf = mdt_libfeature_get(lib, f);
      if (!lf) {
        wrtmsg(247, "precalc");
        ierr = 1;
        return;
      }
      const int kind = lf->idatfeat;
      // The last bin is kept for undefined values, so m is the number of the others.
      const int n = lf->nbins, m = n - 1;
      if (kind == kind_identity) {
        // Belongs to the alignment, not to one structure, hence done once and over all nseq
        // sequences, whatever count is.
        if (!identity_done) idbin(aln, aln.nseq, lib, f, m);
        identity_done = true;
        continue;
      }
      if (kind == kind_on_demand) continue;
      const int bin_type = dihedral_bin_type(kind), class_type = dihedral_class_type(kind);
      // Tested before absent structures are skipped, so an unknown kind is an error even when no
      // structure is present.
      const bool known = bin_type || class_type || kind == 6 || kind == 10 || kind == 12 || kind == 14 || kind == 17;
      if (!known) {
        wrtmsg(414, "precalc");
        ierr = 1;
        return;
      }
      if (!s.present || is_done(kind, e)) continue;
      if (nres < 1) {
        // For kind 14 the call is made to raise the error for an empty sequence, which ends the
        // run; for the other kinds there is nothing to compute.
        if (kind == 14) {
          s.iacontent = iacontent(nullptr, nres, lib, f, m, ierr);
          return;
        }
        mark(kind, e);
        continue;
      }
      // The calls below get pointers to first elements together with nres, so the arrays must be
      // known to hold nres residues before any of them is made.
      if (!holds_residues(s, nres)) {
        wrtmsg(781, "precalc", {.I = {e, nres}, .S = {aln.alnseq(e).code.trimmed()}});
        ierr = 1;
        return;
      }
      if (bin_type) {
        alliclsbin(nres, &s.dih(1, bin_type), &s.idih(1, bin_type), lib, f, m);
      } else if (class_type) {
        dihedral_routines::dihclsn(nres, &s.dih(1, class_type), &seq.irestyp(1), class_type, &s.idihc(1, class_type),
                                   true, false, libs, m);
      } else if (kind == 6) {
        memory_array::alloc1int(s.iacc, 1, seq.maxres, true, "precalc", "iacc");
        alliclsbin(nres, &s.acc(1), &s.iacc(1), lib, f, m);
      } else if (kind == 10) {
        memory_array::alloc1int(s.ibiso, 1, seq.maxres, true, "precalc", "ibiso");
        bisoind(&s.cd.biso(1), s.cd.iatmr1, s.cd.atmnam, s.cd.natm, nres, &s.ibiso(1), lib, f, m);
      } else if (kind == 12 || kind == 14) {
        // Classes above the libraries' count mark residues without phi or psi;
        // with kind 14 the undefined class is the same as with kind 12, so
        // that a table holding both leaves one set of classes.
        const int nclass = kind == 12 ? m : libs.nmnch;
        dihedral_routines::mccnfwbin(nres, &s.dih(1, 2), &s.dih(1, 3), &s.imnchw(1), &seq.irestyp(1), libs.mnchmap,
                                     nclass);
        // Needs the classes that mccnfwbin has just written to imnchw, and turns the share of
        // class 1 into a single bin for the whole structure.
        if (kind == 14) {
          s.iacontent = iacontent(&s.imnchw(1), nres, lib, f, m, ierr);
          if (ierr != 0) return;
        }
      } else {  // 17: the distance atoms
        const std::span<int32_t> a1(&s.idsta1(1), static_cast<size_t>(nres));
        const std::span<int32_t> a2(&s.idsta2(1), static_cast<size_t>(nres));
        // Each of the two atom names kept by rdbin fills its own index array, one entry per
        // residue; the second search is skipped after an error.
        atom_residue_routines::fndatmi(nres, s.cd.natm, s.cd.atmnam, s.cd.iatmr1,
                                       std::string_view(lib.distatm[0], 4), a1, ierr);
        if (ierr == 0)
          atom_residue_routines::fndatmi(nres, s.cd.natm, s.cd.atmnam, s.cd.iatmr1,
                                         std::string_view(lib.distatm[1], 4), a2, ierr);
        if (ierr != 0) return;
      }
      mark(kind, e);
    }
  }
}

}  // namespace mdt_routines
