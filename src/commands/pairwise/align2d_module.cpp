/*
 * Aligns a block of sequences to a block of templates under gap costs taken from the template
 * structures. align2d saves the alignment, reads the structures and their features, packs both
 * blocks, builds the gap matrix and any fixed-pair offsets in packed numbering, then runs alnseq
 * and logs a report. The order matters: the matrix and offsets are sized by the packed lengths n
 * and m, and the snapshot must precede the first change. After the snapshot, each early exit goes
 * through fail, which restores it.
 */
#include "commands/pairwise/align2d_module.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "commands/structure/template_structures_module.h"
#include "exported/format_routines.h"
#include "exported/include/ftext.h"
#include "exported/log_routines.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "routines/comparison/compare_routines.h"
#include "routines/pairwise/align2d_routines.h"
#include "routines/pairwise/alnseq_routines.h"
#include "routines/structure/getdata_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"

namespace align2d_module {

using format_routines::fformat;

namespace {

// The blank- or comma-separated items of a line.
std::vector<std::string_view> items_of(std::string_view line) {
  // The items are views into line, whose text must outlive them. Runs of separators count as one,
  // so "3,, 0.5" gives "3" and "0.5", and a line of separators alone gives no items.
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == ',' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != ',' && line[j] != '\t') ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

template <class T>
bool number_of(std::string_view item, T& v) {
  // from_chars takes no leading plus sign, so one is dropped first. The whole item must be used
  // up: "12a" is refused, though v has by then been set to 12.
  if (!item.empty() && item[0] == '+') item.remove_prefix(1);
  const auto r = std::from_chars(item.data(), item.data() + item.size(), v);
  return r.ec == std::errc() && r.ptr == item.data() + item.size();
}

// The level of a "_fix_pos" character: its place in " 123456789", within
// 1..5.
int fix_level(char c) {
  // A blank gives level 1, "1" gives 2 and "4" gives 5; "5" to "9" are clamped to 5, and a
  // character not in the list, "0" included, counts as 1.
  static constexpr std::string_view levels = " 123456789";
  const size_t p = levels.find(c);
  const int l = (p == std::string_view::npos) ? 1 : static_cast<int>(p) + 1;
  return std::clamp(l, 1, 5);
}

void write_gapdst_file(std::string_view file, const kor::garray<float, 2>& gapdst, int n, float w9, int& ierr) {
  file_routines::output_file fh;
  // Written beside the name and put in place after a clean close: a failed
  // write leaves the file already there as it was.
  file_routines::openf_replace(fh, file, ierr);
  if (ierr != 0) return;
  for (int i = 0; i <= n + 1; ++i)
    for (int j = 0; j <= n + 1; ++j)
      file_routines::writelinef(fh, kor::trim_right(fformat("(a,2i5,g12.4,a,2g12.4)",
                                                            {std::string_view("GAPDST(I,J)2 : "), i, j,
                                                             gapdst(i, j), std::string_view("--> "), w9})));
  file_routines::closef_replace(fh, file, ierr);
}

}  // namespace

void read_profile_from_file(std::string_view file, float* weights, int capacity, int& ierr) {
  static constexpr std::string_view routine = "read_profile_from_file";
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  kor::fchar<200> line;
  auto bad_line = [&]() {
    io_routines::wrtmsg(67, routine, {.S = {kor::trim_right(file), line.trimmed()}});
    ierr = 1;
  };
  file_routines::readdatalinef(fh, line, ierr);
  int count = 0;
  if (ierr == 0) {
    const auto items = items_of(line.trimmed());
    if (items.empty() || !number_of(items[0], count) || count < 0) {
      bad_line();
    } else if (count > capacity) {
      io_routines::wrtmsg(68, routine, {.I = {count, capacity}, .S = {kor::trim_right(file)}});
      ierr = 1;
    }
  }
  // Positions not listed keep the value the caller put in weights, a repeated position keeps its
  // last weight, and after an error the weights stored so far stay.
  for (int e = 1; e <= count && ierr == 0; ++e) {
    file_routines::readdatalinef(fh, line, ierr);
    if (ierr != 0) break;
    const auto items = items_of(line.trimmed());
    int k = 0;
    float w = 0.0f;
    // A weight that is not a finite number (nan, inf) would make every gap
    // cost over its position NaN or infinite.
    if (items.size() < 2 || !number_of(items[0], k) || !number_of(items[1], w) || !std::isfinite(w)) {
      bad_line();
      break;
    }
    if (k < 1 || k > capacity) {
      io_routines::wrtmsg(66, routine, {.I = {k, capacity}, .S = {kor::trim_right(file)}});
      ierr = 1;
      break;
    }
    weights[k - 1] = w;
    log_routines::logout(fformat("(a,i5,1x,f10.4)", {std::string_view("profile_wgt> "), k, w}));
  }
  file_routines::closef(fh, ierr);
}

void align2d(memory_alignment::alignment& aln, const io_data& io, const align2d_options& o,
             memory_libraries::libraries& libs, int& ierr) {
  static constexpr std::string_view routine = "align2d";
  ierr = 0;
  int block = o.driver.align_block;
  int overhang = o.overhang;
  compare_routines::require_alignment(aln, routine, ierr);
  if (ierr != 0) return;
  alnseq_routines::aln_snapshot before;
  before.save(aln, true);
  auto fail = [&]() { before.restore(aln); };

  const int cap = aln.maxaln;
  dynprog_routines::pair_table idisp;
  idisp.resize({1, 1}, {cap, 2}, false, routine, "idisp");
  // The gap matrix and the fixed-pair offsets are sized by the two packed
  // blocks (known once they are packed), not by the alignment's capacity.
  kor::garray<float, 2> gapdst;
  std::vector<float> fix;
  std::vector<float> pweights(static_cast<size_t>(cap), 0.0f);

  // The marker entry is taken out of the alignment by lowering nseq; its characters are still read
  // below as entry nseq + 1. The snapshot was taken before this, with the entry counted.
  const bool fixed = aln.nseq >= 1 && aln.alnseq(aln.nseq).code.trimmed() == "_fix_pos";
  if (fixed) --aln.nseq;
  // At least one entry must follow the block. nseq no longer counts the marker here, so two
  // sequences plus a marker with block 2 fall back to block 1.
  if (block < 1 || block >= aln.nseq) {
    block = 1;
    io_routines::wrtmsg(276, routine);
  }
  const align2d_routines::structure_gap_weights& w2 = o.gap_weights;
  if (w2.profile > 0.0f && o.read_profile_weights) {
    read_profile_from_file(o.profile_weights_file, pweights.data(), cap, ierr);
    if (ierr != 0) return fail();
  }
  // The templates and their structural features.
  template_structures_module::read_template_structures(aln, block, io, libs, ierr);
  if (ierr == 0) getdata_routines::mkass(block, aln, libs, o.ss_setting, ierr);
  if (ierr == 0) getdata_routines::mkapsa(block, aln, 8, o.surface_type, libs, ierr);
  if (ierr == 0) getdata_routines::mkamcc(block, aln, ierr);
  if (ierr != 0) return fail();

  // Pack the two blocks, keeping where each input position went.
  const int ld = aln.ialn.ub(1);
  const int naln0 = aln.naln;
  int n = naln0, m = naln0;
  std::vector<int32_t> map1(static_cast<size_t>(ld)), map2(static_cast<size_t>(ld));
  compare_routines::rm3empty(&aln.ialn(1, 1), ld, block, n, map1.data());
  compare_routines::rm3empty(&aln.ialn(1, block + 1), ld, aln.nseq - block, m, map2.data());
  if (fixed) {
    // Stored column by column with n rows: packed pair (2, 3) with n = 10 is at index 1 + 10 * 2 =
    // 21. The product is formed in size_t, and the lower bound 1 keeps the vector from being
    // empty.
    fix.assign(static_cast<size_t>(std::max(n, 1)) * std::max(m, 1), 0.0f);
    const memory_alignment::alignment& a = aln;
    const int fe = aln.nseq + 1;
    for (int k = 1; k <= naln0; ++k) {
      // k counts the columns before packing, where the marker's characters still stand, so the
      // maps translate it. A map value of 0 or less means that the block has nothing in that
      // column, and no offset is set.
      const int p = map1[k - 1], q = map2[k - 1];
      if (p > 0 && q > 0)
        fix[(p - 1) + static_cast<size_t>(n) * (q - 1)] = o.fix_offsets[fix_level(a.caln(k, fe)[0]) - 1];
    }
  }
  aln.naln = std::max(n, m);
  align2d_routines::make_aln_prof(aln, n, block);
  // Returns with ierr still 0: the caller sees message 65 and an unchanged alignment rather than
  // an error.
  if (!o.gap_function) {
    fail();
    io_routines::wrtmsg(65, routine);
    return;
  }
  gapdst.resize({0, 0}, {n + 1, n + 1}, false, routine, "gapdst");
  align2d_routines::calc_gapdst(w2, n, block, gapdst, aln, ierr, pweights.data());
  if (ierr != 0) return fail();
  if (o.write_gapdst) {
    write_gapdst_file(o.gapdst_file, gapdst, n, w2.profile, ierr);
    if (ierr != 0) return fail();
  }

  alnseq_routines::settings s = o.driver;
  // The corrected block, not the one in the options, must reach the engine.
  s.align_block = block;
  s.gap_diag = o.gap_diagonal;
  // g points into gapdst, which has to stay alive and unresized through the call.
  alnseq_routines::gap_inputs g{{gapdst.data(), n, n}, o.maximal_gap_length};
  float score = 0.0f;
  const int mode = alnseq_routines::alnseq(s, overhang, idisp, score, aln, libs, ierr, &g,
                                           fixed ? fix.data() : nullptr, n);
  if (ierr != 0) return fail();
  const int length = aln.naln;
  if (mode != alnseq_routines::mode::alignment_mode) {
    // The profile was built for the n packed template positions, and the run may have put gaps
    // between them; idisp from that run is used to bring the profile in step with the new columns.
    int np = n;
    compare_routines::disperse2(&idisp(1, 1), &aln.prof(1, 1), aln.naln, aln.prof.ub(1), 4, np, ierr);
    if (ierr != 0) return fail();
  }

  std::string r = "\\nPairwise dynamic programming alignment (ALIGN2D):";
  r += "\\n  Residue-residue metric   : " + std::string(kor::trim_both(s.rr_file));
  r += "\\n  Diagonal                 : " + fformat("(i12)", {s.diagonal});
  r += "\\n  Overhang                 : " + fformat("(i12)", {overhang});
  r += "\\n  Maximal gap length       : " + fformat("(i12)", {o.maximal_gap_length});
  r += "\\n  Local alignment          : " + fformat("(l12)", {s.local_alignment});
  r += "\\n  MATRIX_OFFSET (local aln): " + fformat("(f12.4)", {s.matrix_offset});
  r += "\\n  FIX_OFFSETS              : " + fformat("(5f8.1)", {std::span<const float>(o.fix_offsets, 5)});
  r += "\\n  N_SUBOPT                 : " + fformat("(i12)", {s.n_subopt});
  r += "\\n  SUBOPT_OFFSET            : " + fformat("(f12.4)", {s.subopt_offset});
  r += "\\n  Alignment block          : " + fformat("(i12)", {block});
  r += "\\n  Gap introduction penalty : " + fformat("(f12.4)", {s.gap_open});
  r += "\\n  Gap extension penalty    : " + fformat("(f12.4)", {s.gap_ext});
  r += "\\n  Gap diagonal penalty     : " + fformat("(f12.4)", {o.gap_diagonal});
  const float structure[8] = {w2.helix,    w2.strand,          w2.buried,          w2.straight,
                              w2.distance, w2.distance_offset, w2.distance_power, w2.profile};
  r += "\\n  Structure gap penalties  : " + fformat("(8f8.3)", {std::span<const float>(structure, 8)});
  r += "\\n  Length of alignment      : " + fformat("(i12)", {length});
  r += "\\n  Score                    : " + fformat("(f12.4)", {score});
  log_routines::logout(r);
  // length and score were taken from the run before this restore, so the report shows the run's
  // figures while the alignment goes back to its saved state; ierr stays 0.
  if (mode == alnseq_routines::mode::alignment_mode) {
    fail();
    io_routines::wrtmsg(64, routine);
  }
}

}  // namespace align2d_module
