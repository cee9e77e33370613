// Segment matching: block scores, odometers, the matched alignment text and
// the command.
#include "commands/cluster/segment_matching_module.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "commands/alignment/write_alignment_module.h"
#include "common/residues_common.h"
#include "exported/assert_routines.h"
#include "exported/format_routines.h"
#include "exported/include/ftext.h"
#include "exported/log_routines.h"
#include "memory/memory_alignment.h"
#include "memory/memory_array.h"
#include "memory/memory_libraries.h"
#include "memory/memory_sequence.h"
#include "memory/alloc_routines.h"
#include "routines/residues/rdlib_routines.h"
#include "routines/text/file_routines.h"
#include "routines/text/filename_routines.h"
#include "common/io_routines.h"

namespace segment_matching_module {

using format_routines::farg;
using format_routines::fformat;
using memory_alignment::alignment;
using memory_libraries::libraries;

namespace {

// Slides the segments marked by the last alignment entry along a second block of entries and
// scores the placements against a first block that stays put. For a growth combination,
// grow_and_bound sets the windows of the starts, prepscore tabulates what a segment scores at a
// start, roll3_ind steps through the placements and alnscore adds up table entries. A placement
// that reaches the cutoff goes through alnblk into two alignment files. Growth combinations are
// walked twice: first only to check them, before any output, then to score them. Writing can
// enlarge aln.maxaln, so anything sized by it has to follow that change or keep its own copy of
// the old value.
constexpr const char* kRoutine = "segment_matching";
// The 1000.0f in the computation of scale is this same number; the two have to change together.
constexpr int kBins = 1000;
constexpr int kMaxWritten = 9999;  // the four digits of the file names
constexpr int kNameLength = 600;

// Offset of a 1-based entry in a column-major array, used here for ialn, rrwght and score, which
// have different leading dimensions: at(3, 2, 100) is 2 + 100 = 102.
inline size_t at(int i, int j, int ld) { return static_cast<size_t>(i - 1) + static_cast<size_t>(ld) * (j - 1); }

// The residue type that entry t scores with at position p: a gap, and a
// type above the gap type, score as the gap type.
inline int scoring_type(const kor::garray<memory_sequence::sequence, 1>& seq, const int32_t* ialn, int maxaln,
                        int p, int t, int gap) {
  // ialn holds the residue number of entry t at this position, and 0 or less marks a gap, so
  // irestyp is reached only with a real residue number.
  const int r = ialn[at(p, t, maxaln)];
  if (r <= 0) return gap;
  const int type = seq(t).irestyp(r);
  return type > gap ? gap : type;
}

}  // namespace

// ---- block scores and odometers ------------------------------------------

void prepscore(float* score, const kor::garray<memory_sequence::sequence, 1>& seq, const int32_t* ialn, int l2,
               int maxaln, const int* lenblk, int m, const float* rrwght, int nrr, float& upper, float& lower, int b,
               int e1, const int* i1blk, const libraries& libs) {
  // Scores are averages over the entry pairs between the blocks: with b = 2 and e1 = 5 there are 3
  // * 2 = 6. Both blocks must have an entry, or the later division has a zero divisor.
  const int npairs = (e1 - b) * b;
  const int gap = libs.igaptyp;
  // upper and lower add up the best and worst score of the segments taken one by one. A placement
  // picks one start per segment, so its total cannot leave this range except by rounding, whatever
  // the loops forbid.
  upper = 0.0f;
  lower = 0.0f;
  const int n2 = std::max(e1 - b, 0);
  // Block-2 types of every position up to l2, and the columns of the matrix
  // that block 1 reads at each position of a segment.
  KOR_ASSERT(gap >= 1 && gap <= nrr);
  // types2: the matrix row (0-based) of each block-2 entry at each position.
  std::vector<int> types2(static_cast<size_t>(std::max(l2, 0)) * static_cast<size_t>(n2));
  // Types are looked up once, with the entries of one position side by side, because the scoring
  // loops below read the same positions again for many starts.
  for (int p = 1; p <= l2; ++p)
    for (int t = b + 1; t <= e1; ++t)
      types2[static_cast<size_t>(p - 1) * n2 + static_cast<size_t>(t - b - 1)] =
          scoring_type(seq, ialn, maxaln, p, t, gap) - 1;
  // Holds, for a segment position and a block-1 entry, a pointer to the matrix column of that
  // entry's type. Block 1 does not move, so the pointers serve all starts p of the segment.
  std::vector<const float*> columns;
  for (int i = 1; i <= m; ++i) {
    const int len = lenblk[i - 1];
    float hi = -1.0e32f, lo = 1.0e32f;
    // The command does not come this way, since grow_and_bound refuses a segment longer than l2.
    // Another caller would get the starting values of hi and lo added to the bounds.
    if (l2 - len + 1 < 1) {  // no start: the column stays as it is
      upper += hi;
      lower += lo;
      continue;
    }
    columns.assign(static_cast<size_t>(std::max(len, 0)) * static_cast<size_t>(std::max(b, 0)), nullptr);
    for (int k = 1; k <= len; ++k)
      for (int u = 1; u <= b; ++u)
        columns[static_cast<size_t>(k - 1) * b + static_cast<size_t>(u - 1)] =
            rrwght + at(1, scoring_type(seq, ialn, maxaln, i1blk[i - 1] + k - 1, u, gap), nrr);
    for (int p = 1; p <= l2 - len + 1; ++p) {
      float sc = 0.0f;
      for (int k = 1; k <= len; ++k) {
        // Segment position k at start p is alignment position p + k - 1, stored one lower: p = 3
        // and k = 2 read position 4 from row 3.
        const int* row2 = &types2[static_cast<size_t>(p + k - 2) * n2];
        const float* const* col = &columns[static_cast<size_t>(k - 1) * b];
        for (int t = 0; t < n2; ++t) {
          const int rt = row2[t];
          float s = 0.0f;
          for (int u = 0; u < b; ++u) s += col[u][rt];
          // Dividing per block-2 entry, not once at the end, fixes the rounding; moving it can
          // shift scores that lie right at the cutoff.
          s = s / static_cast<float>(npairs);
          sc += s;
        }
      }
      // Only starts up to l2 - len + 1 are filled. Rows beyond that hold nothing usable, which is
      // why iend never goes past that start.
      score[at(p, i, maxaln)] = sc;
      if (sc > hi) hi = sc;
      if (sc < lo) lo = sc;
    }
    upper += hi;
    lower += lo;
  }
}

// The score of a placement is one table entry per segment: starts 3 and 9 give score(3, 1) +
// score(9, 2). ld must be the leading dimension the table was allocated with, not a maxaln that
// has grown since.
float alnscore(const float* score, int ld, int m, const int* ind) {
  float s = 0.0f;
  for (int i = 1; i <= m; ++i) s += score[at(ind[i - 1], i, ld)];
  return s;
}

// Steps through ordered starts, the last segment fastest. With istart {1, 4}, iend {2, 5} and iadd
// {0, 3} the first call sets (1, 4), then come (1, 5) and (2, 5), and the next call returns 1. At
// the end ind keeps the last placement. The first call returns 1 as well, so its result says
// nothing about whether a placement exists.
int roll3_ind(int* ind, const int* iadd, const int* iend, const int* istart, int m, bool first) {
  if (first) {
    if (m < 1) return 1;
    ind[0] = std::max(iadd[0] + 1, istart[0]);
    for (int i = 2; i <= m; ++i) ind[i - 1] = std::max(ind[i - 2] + iadd[i - 1], istart[i - 1]);
    return 1;
  }
  if (m < 1) return 1;
  int j = m;
  // Looks for the last segment that can still move up by one; nothing in ind changes until it is
  // found.
  while (ind[j - 1] + 1 > iend[j - 1]) {
    if (j == 1) return 1;
    --j;
  }
  ++ind[j - 1];
  // Later segments fall back to their lowest start behind the one before. No test against iend is
  // needed, because grow_and_bound lowered the earlier iend values to leave this room.
  for (int i = j + 1; i <= m; ++i) ind[i - 1] = std::max(ind[i - 2] + iadd[i - 1], istart[i - 1]);
  return 0;
}

// An odometer of independent wheels, the last fastest: bounds 0..1 and 0..2 with steps of 1 run
// (0, 0), (0, 1), (0, 2), (1, 0) and on to (1, 2). Steps must be positive or the walk does not
// end. When it returns 1 the later wheels are back at their lower bounds but the first is not, so
// a second walk needs a fresh start.
int rollstep_ind(int* vector, const int* lower, const int* upper, const int* step, int k) {
  if (k < 1) return 1;
  int j = k;
  while (vector[j - 1] + step[j - 1] > upper[j - 1]) {
    if (j == 1) return 1;
    vector[j - 1] = lower[j - 1];
    --j;
  }
  vector[j - 1] += step[j - 1];
  return 0;
}

// ---- the matched alignment text --------------------------------------------

void cpalnblk(alignment& aln, kor::garray<kor::chr, 2>& caln2, int i1, int i2, int j1, int j2, int& ipos,
              int& ierr) {
  ierr = 0;
  // The entry count is taken from the array itself, so that growing it changes only the number of
  // positions.
  const int c = caln2.allocated() ? caln2.ub(2) : 0;
  // Makes room for the whole range at once with nine positions to spare: ipos = 95 and a range of
  // 10 against maxaln = 100 gives 95 + 9 + 10 = 114. An empty range, i2 = i1 - 1, adds nothing.
  if (ipos + (i2 - i1) + 1 > aln.maxaln) {
    aln.maxaln = ipos + (i2 - i1) + 10;
    // aln's own arrays share maxaln as their leading dimension, so they have to grow together with
    // caln2.
    alloc_routines::amaxalignment(aln);
    memory_array::alloc2chr(caln2, 1, aln.maxaln, 1, c, true, "cpalnblk", "caln2");
    // Blanks everything after ipos, so text already placed beyond ipos would be lost. alnblk keeps
    // clear of this: when it steps back to overlay block 2, the range is as long as the block-1
    // range just copied and needs no growth.
    for (int j = 1; j <= c; ++j)
      for (int k = ipos + 1; k <= aln.maxaln; ++k) caln2(k, j).s[0] = residues_common.gap1;
  }
  for (int p = i1; p <= i2; ++p) {
    ++ipos;
    if (ipos > aln.maxaln) {
      io_routines::wrtmsg(223, "cpalnblk", {.I = {ipos, aln.maxaln}, .S = {"MAXRES"}});
      ierr = 1;
      return;
    }
    for (int j = j1; j <= j2; ++j) caln2(ipos, j).s[0] = aln.caln(p, j).s[0];
  }
}

// Between segments the blocks are written one after the other, and only the segments stand side by
// side. With naln = 10 and one segment of length 3 at 4 in block 1 and at 6 in block 2, block 1
// takes 1-3, block 2 takes 4-8, the segment 9-11, and the tails 12-15 and 16-17. ipos ends as the
// length of the text, here 17.
void alnblk(alignment& aln, kor::garray<kor::chr, 2>& caln2, int b, int e1, int& ipos, const int* ind,
            const int* i1blk, const int* lenblk, int m, int& ierr) {
  ierr = 0;
  // A copy writes the rows of one block only; this fill supplies the gaps opposite it.
  if (caln2.allocated()) std::fill(caln2.data(), caln2.data() + caln2.size(), residues_common.gap1);
  ipos = 0;
  int ia = 1, ib = 1;
  auto copy = [&](int i1, int i2, int j1, int j2) {
    cpalnblk(aln, caln2, i1, i2, j1, j2, ipos, ierr);
    return ierr == 0;
  };
  for (int i = 1; i <= m; ++i) {
    if (!copy(ia, i1blk[i - 1] - 1, 1, b)) return;
    if (!copy(ib, ind[i - 1] - 1, b + 1, e1)) return;
    ia = i1blk[i - 1] + lenblk[i - 1];
    const int p0 = ipos;
    if (!copy(i1blk[i - 1], ia - 1, 1, b)) return;
    ib = ind[i - 1] + lenblk[i - 1];
    // Steps back to the column where the segment began, so that block 2 lands beside block 1
    // instead of after it.
    ipos = p0;
    if (!copy(ind[i - 1], ib - 1, b + 1, e1)) return;
  }
  if (!copy(ia, aln.naln, 1, b)) return;
  copy(ib, aln.naln, b + 1, e1);
}

// ---- the command ---------------------------------------------------------

namespace {

// The segments of one growth combination: grown starts and lengths, the
// bounds of the block-2 starts and the spacing of the odometer.
struct segments {
  int m = 0;
  // i0blk and len0blk stay as found in the alignment; the others are worked out anew for a growth
  // combination. iadd is the least distance from the previous segment's start, and ind the current
  // block-2 starts.
  std::vector<int> i0blk, len0blk, i1blk, lenblk, istart, iend, iadd, ind;
  // Current growth, its lowest and highest values, and the step, laid out as the wheels of
  // rollstep_ind.
  std::vector<int> idblk, id1blk, id2blk, iddblk;  // two per segment, N end first
};

// Grows the segments by the growth values and bounds their block-2 starts;
// false (message, ierr 1) when a grown segment leaves the alignment or is
// empty, is longer than block 2, or finds no start. A segment's highest
// start leaves room for the minimum loop after it and for the segments
// after it, so that no placement reaches past its window or past the last
// block-2 position.
bool grow_and_bound(segments& s, const int* loop, const int* shift, int naln, int l2, int& ierr) {
  const int m = s.m;
  for (int i = 1; i <= m; ++i) {
    const size_t k = static_cast<size_t>(i - 1);
    // Growth is a signed shift of an end, so a negative value lengthens the N end. Start 10 and
    // length 5 with growth -2 and 1 become start 8 and length 8, ending at 15 where it ended at
    // 14.
    s.i1blk[k] = s.i0blk[k] + s.idblk[2 * k];
    s.lenblk[k] = s.len0blk[k] - s.idblk[2 * k] + s.idblk[2 * k + 1];
    const int last = s.i1blk[k] + s.lenblk[k] - 1;
    if (s.lenblk[k] < 1 || s.i1blk[k] < 1 || last > naln) {
      io_routines::wrtmsg(100, kRoutine, {.I = {i, s.i1blk[k], last, naln}});
      ierr = 1;
      return false;
    }
    if (s.lenblk[k] > l2) {
      io_routines::wrtmsg(101, kRoutine, {.I = {i, s.lenblk[k], l2}});
      ierr = 1;
      return false;
    }
  }
  // The last segment comes first because the highest start of a segment depends on that of the
  // segment after it.
  const size_t km = static_cast<size_t>(m - 1);
  s.iend[km] = std::min({l2 - s.lenblk[km] + 1, l2 - s.lenblk[km] + 1 - loop[m], s.i1blk[km] + shift[2 * m - 1]});
  s.istart[km] = std::max({1, loop[m - 1] + 1, s.i1blk[km] + shift[2 * m - 2]});
  for (int i = m - 1; i >= 1; --i) {
    const size_t k = static_cast<size_t>(i - 1);
    s.istart[k] = std::max({1, loop[i - 1] + 1, s.i1blk[k] + shift[2 * i - 2]});
    // With l2 = 50, lengths 5 and 8, a loop of 3 between them and wide shifts, the second segment
    // starts at 43 at most and the first at 43 - 5 - 3 = 35.
    s.iend[k] = std::min({l2 - s.lenblk[k] + 1, s.iend[k + 1] - s.lenblk[k] - std::max(loop[i], 0),
                          s.i1blk[k] + shift[2 * i - 1]});
    s.iadd[k + 1] = s.lenblk[k] + loop[i];
  }
  // roll3_ind adds 1 to this, so a leading loop of 4 puts the first start at 5 or later.
  s.iadd[0] = std::max(0, loop[0]);
  // The first placement holds the lowest start of every segment.
  roll3_ind(s.ind.data(), s.iadd.data(), s.iend.data(), s.istart.data(), m, true);
  for (int i = 1; i <= m; ++i) {
    const size_t k = static_cast<size_t>(i - 1);
    // If the lowest starts fit under iend the odometer has at least one placement; if one does
    // not, no placement can satisfy the bounds.
    if (s.ind[k] > s.iend[k]) {
      io_routines::wrtmsg(102, kRoutine, {.I = {i, s.ind[k], s.iend[k], s.idblk[2 * k], s.idblk[2 * k + 1]}});
      ierr = 1;
      return false;
    }
  }
  return true;
}

// A file name of the matched alignments: root, then ".P"/".A" (or the tag),
// the number in four digits, "0000" and the ending.
bool file_name(std::string_view root, std::string_view tag, std::string_view alt, int number, std::string_view ending,
               kor::fchar<kNameLength>& name, int& ierr) {
  // The 8 covers the four digits and the "0000". The length is tested before the name is built,
  // because the name has a fixed capacity.
  const size_t length = kor::trim_right(root).size() +
                        (filename_routines::has_word_nocase(tag, "DEFAULT") ? alt.size() : kor::trim_both(tag).size()) + 8 +
                        kor::trim_both(ending).size();
  if (length > static_cast<size_t>(kNameLength)) {
    io_routines::wrtmsg(223, kRoutine, {.I = {static_cast<int>(std::min<size_t>(length, 2147483647u)), kNameLength},
                                        .S = {"LEN(FNAME)"}});
    ierr = 1;
    return false;
  }
  name = "DEFAULT";
  filename_routines::gennam2(root, tag, alt, number, 0, name, ending);
  return true;
}

}  // namespace

// loop_lengths holds one value more than there are segments, before, between and after them;
// shifts and growths hold a low and a high value per segment. Three segments thus need 4 loops and
// 6 of each of the others. aln can come back with a larger maxaln when a written alignment needed
// the room.
void segment_matching(std::string_view rr_file, std::string_view distribution_file, alignment& aln, int align_block,
                      float* rrwght, int nrr, const int* loop_lengths, int n_loop_lengths, const int* shift_ranges,
                      int n_shift_ranges, std::string_view file_root, std::string_view file_tag,
                      std::string_view pir_extension, float score_cutoff, int report_interval, const int* n_growth,
                      int n_n_growth, const int* c_growth, int n_c_growth, const libraries& libs, int& ierr) {
  ierr = 0;
  float sign = 0.0f;
  rdlib_routines::rdrrwght(rr_file, rrwght, nrr, sign, libs, ierr);
  if (ierr != 0) return;
  auto refuse = [&](int number, const io_routines::msgargs& args = {}) {
    io_routines::wrtmsg(number, kRoutine, args);
    ierr = 1;
  };
  if (sign != -1.0f) return refuse(362);
  // Integer division lets an odd count through, such as 7 with 4 loops; the comparison with 2 * m
  // further down stops it.
  if (n_shift_ranges / 2 != n_loop_lengths - 1) return refuse(363);
  if (n_shift_ranges != n_n_growth) return refuse(364);
  if (n_shift_ranges != n_c_growth) return refuse(365);
  // The interval is used as a divisor for the progress lines, so 0 must not get past here.
  if (report_interval < 1) return refuse(97, {.I = {report_interval}});
  // Entries 1 to b form block 1, b + 1 to e1 block 2, and the last entry only marks where the
  // segments are.
  const int e = aln.nseq, b = align_block, e1 = e - 1;
  if (b < 1 || e1 - b < 1) return refuse(99, {.I = {b, std::max(e1 - b, 0)}});

  // The last block-2 position, and the segments of the last entry.
  int l2 = 0;
  for (int k = b + 1; k <= e1; ++k)
    if (aln.seq(k).nres > 0) l2 = std::max(l2, aln.invaln(aln.seq(k).nres, k));
  segments sg;
  {
    const int last = aln.seq(e).nres > 0 ? aln.invaln(aln.seq(e).nres, e) : 0;
    bool inside = false;
    for (int p = 1; p <= last; ++p) {
      // A segment is an unbroken run of residues in the last entry: "--AAA-CC" gives starts 3 and
      // 7 with lengths 3 and 2.
      if (aln.ialn(p, e) <= 0) {
        inside = false;
        continue;
      }
      if (!inside) {
        sg.i0blk.push_back(p);
        sg.len0blk.push_back(0);
        inside = true;
      }
      ++sg.len0blk.back();
    }
  }
  const int m = static_cast<int>(sg.i0blk.size());
  sg.m = m;
  if (m == 0) return refuse(98);
  if (n_shift_ranges != 2 * m) return refuse(223, {.I = {n_shift_ranges, 2 * m}});
  const size_t um = static_cast<size_t>(m);
  for (auto* v : {&sg.i1blk, &sg.lenblk, &sg.istart, &sg.iend, &sg.iadd, &sg.ind}) v->assign(um, 0);
  sg.idblk.resize(2 * um);
  sg.id1blk.resize(2 * um);
  sg.id2blk.resize(2 * um);
  sg.iddblk.assign(2 * um, 1);
  // Sets the wheels to their low values and must run before each of the two walks, because the end
  // of a walk does not restore the first wheel.
  auto first_growth = [&]() {
    for (size_t i = 0; i < um; ++i) {
      sg.idblk[2 * i] = sg.id1blk[2 * i] = n_growth[2 * i];
      sg.idblk[2 * i + 1] = sg.id1blk[2 * i + 1] = c_growth[2 * i];
      sg.id2blk[2 * i] = n_growth[2 * i + 1];
      sg.id2blk[2 * i + 1] = c_growth[2 * i + 1];
    }
  };
  auto next_growth = [&]() {
    return rollstep_ind(sg.idblk.data(), sg.id1blk.data(), sg.id2blk.data(), sg.iddblk.data(), 2 * m) == 0;
  };
  // Every growth combination must give segments with starts in block 2:
  // checked for all before anything is logged or written.
  first_growth();
  do {
    if (!grow_and_bound(sg, loop_lengths, shift_ranges, aln.naln, l2, ierr)) return;
  } while (next_growth());
  // The output names must fit, for the largest number too.
  {
    // The number takes four digits whatever its value, so testing one number covers the others.
    kor::fchar<kNameLength> name;
    if (!file_name(file_root, file_tag, ".P", kMaxWritten, ".pap", name, ierr)) return;
    if (!file_name(file_root, file_tag, ".A", kMaxWritten, pir_extension, name, ierr)) return;
  }

  // The segment table.
  {
    std::string table = fformat("(a,11a7)", {std::string_view("\\n"), std::string_view("Segm"),
                                             std::string_view("Start"), std::string_view("Lngth"),
                                             std::string_view("-Loop"), std::string_view("+Loop"),
                                             std::string_view("-Shift"), std::string_view("+Shift"),
                                             std::string_view("N-Grw1"), std::string_view("N-Grw2"),
                                             std::string_view("C-Grw1"), std::string_view("C-Grw2")});
    log_routines::logout(table);
    for (int i = 1; i <= m; ++i) {
      const size_t k = static_cast<size_t>(i - 1);
      const int row[11] = {i,
                           sg.i0blk[k],
                           sg.len0blk[k],
                           loop_lengths[i - 1],
                           loop_lengths[i],
                           shift_ranges[2 * k],
                           shift_ranges[2 * k + 1],
                           n_growth[2 * k],
                           n_growth[2 * k + 1],
                           c_growth[2 * k],
                           c_growth[2 * k + 1]};
      log_routines::logout(fformat("(11i7)", {std::span<const int>(row)}));
    }
    log_routines::logout("");
  }

  long long evaluated = 0;
  int written = 0;
  std::vector<long long> histogram(kBins, 0);
  float upper = 0.0f, lower = 0.0f, scale = 1.0f;
  float s = 0.0f;
  int bin = 1;
  kor::garray<float, 2> score;
  // Reads s, bin and the starts by reference, so a line shows the placement scored last.
  auto progress = [&]() {
    log_routines::logout(fformat("(a,2f12.0,i5,9999i5)", {std::string_view("#,s,is,i: "),
                                                          static_cast<double>(evaluated), s, bin,
                                                          std::span<const int>(sg.ind)}));
  };
  // Writes the alignment of the current placement.
  auto write_placement = [&]() -> bool {
    if (written == kMaxWritten) {
      refuse(223, {.I = {written + 1, kMaxWritten}, .S = {"written alignments"}});
      return false;
    }
    const int n = ++written;
    kor::garray<kor::chr, 2> caln2{1};
    memory_array::alloc2chr(caln2, 1, aln.maxaln, 1, e1, false, kRoutine, "caln2");
    int length = 0;
    alnblk(aln, caln2, b, e1, length, sg.ind.data(), sg.i1blk.data(), sg.lenblk.data(), m, ierr);
    if (ierr != 0) return false;
    // Built after alnblk, which can reallocate caln2 and raise aln.maxaln.
    const kor::ftext_list letters(caln2.data(), aln.maxaln * e1, 1);
    kor::fchar<kNameLength> pap, pir;
    file_name(file_root, file_tag, ".P", n, ".pap", pap, ierr);
    file_name(file_root, file_tag, ".A", n, pir_extension, pir, ierr);
    {
      kor::garray<float, 1> alnacc;
      kor::garray<float, 2> profw;
      memory_array::alloc1real(alnacc, 1, aln.maxaln, false, kRoutine, "alnacc");
      memory_array::alloc2real(profw, 1, aln.maxaln, 1, 4, false, kRoutine, "profw");
      file_routines::output_file fh;
      file_routines::openf_replace(fh, pap, ierr);
      if (ierr != 0) return false;
      write_alignment_module::wrpap(fh, false, aln, e1, aln.maxaln, letters, length, false, b, alnacc.data(),
                                    "INDICES", false, profw.data(), libs, ierr);
      file_routines::closef_replace(fh, pap, ierr);
      if (ierr != 0) return false;
    }
    file_routines::output_file fh;
    file_routines::openf_replace(fh, pir, ierr);
    if (ierr != 0) return false;
    write_alignment_module::wrpir(fh, letters, e1, aln.maxaln, length, aln.alnseq, aln.seq,
                                  kor::ftext_list(aln.comment.data(), aln.ncomment, 80), false, ierr);
    file_routines::closef_replace(fh, pir, ierr);
    if (ierr != 0) return false;
    // A segment is in place when its block-2 start equals its own start. Segments of length 5 and
    // 8 shifted by 0 and -3 give 1 segment, 8 residues and a weighted sum of 3 * 8 = 24.
    int sege = 0, rese = 0, wrese = 0;
    for (size_t i = 0; i < um; ++i) {
      if (sg.ind[i] != sg.i1blk[i]) {
        ++sege;
        rese += sg.lenblk[i];
      }
      wrese += std::abs(sg.i1blk[i] - sg.ind[i]) * sg.lenblk[i];
    }
    log_routines::logout(fformat("(a,a,f9.1,3i5)", {std::string_view("  Aln,Scr,SegE,ResE,WResE: "),
                                                    kor::trim_both(pir.view()), s, sege, rese, wrese}));
    return true;
  };

  first_growth();
  do {
    // The result is not tested because the first walk has already passed this combination with the
    // same arguments; the call is made for the windows it fills in.
    grow_and_bound(sg, loop_lengths, shift_ranges, aln.naln, l2, ierr);
    // write_placement can raise aln.maxaln while the table keeps the leading dimension it has now,
    // so alnscore needs this copy.
    const int rows = aln.maxaln;
    memory_array::alloc2real(score, 1, rows, 1, m, false, kRoutine, "score");
    prepscore(score.data(), aln.seq, aln.ialn.data(), l2, aln.maxaln, sg.lenblk.data(), m, rrwght, nrr, upper,
              lower, b, e1, sg.i1blk.data(), libs);
    // The floor of 1 avoids a division by zero when all placements score the same. Two finite
    // bounds can still differ by more than a float holds; scale is then 0, which the next test
    // refuses.
    scale = 1000.0f / std::max(1.0f, upper - lower);
    if (!(std::isfinite(upper) && std::isfinite(lower) && scale > 0.0f))
      return refuse(103, {.R = {upper, lower}});
    std::fill(histogram.begin(), histogram.end(), 0);
    roll3_ind(sg.ind.data(), sg.iadd.data(), sg.iend.data(), sg.istart.data(), m, true);
    do {
      ++evaluated;
      s = alnscore(score.data(), rows, m, sg.ind.data());
      const float x = (s - lower) * scale;
      // With bounds -20 and 30 scale is 20: a score of 5 gives x = 500 and bin 501, while 30 gives
      // 1001, cut to the last bin below. x is limited before the cast so that the conversion stays
      // within int.
      bin = x >= 1.0f ? static_cast<int>(std::min(x, static_cast<float>(kBins))) + 1 : 1;
      bin = std::min(bin, kBins);
      ++histogram[static_cast<size_t>(bin - 1)];
      if (evaluated % report_interval == 0) progress();
      // The cutoff itself counts as reached. A false result means ierr is already set, so the
      // whole run ends here.
      if (s >= score_cutoff && !write_placement()) return;
    } while (roll3_ind(sg.ind.data(), sg.iadd.data(), sg.iend.data(), sg.istart.data(), m, false) == 0);
  } while (next_growth());
  // The last placement is shown unless the interval has just done so; the starts are still its
  // own, since roll3_ind leaves them alone when it runs out.
  if (evaluated % report_interval != 0) progress();

  std::string report = "\\n\\nNumber of sequences in block 1        : " + fformat("(i12)", {b});
  report += "\\nFile with alignment score distribution: ";
  report += kor::trim_both(distribution_file);
  report += "\\nTotal number of alignments evaluated  : " + fformat("(f12.0)", {static_cast<double>(evaluated)});
  report += "\\nScore cutoff for writing alignments   : " + fformat("(f12.2)", {score_cutoff});
  report += "\\nNumber of alignments written out      : " + fformat("(i12)", {written});
  report += "\\nAlignments in files                   : ";
  report += kor::trim_both(file_root);
  report += "\\n\\n";
  log_routines::logout(report);

  file_routines::output_file fh;
  file_routines::openf_replace(fh, distribution_file, ierr);
  if (ierr != 0) return;
  long long sum = 0;
  // Runs from the highest bin down, so sum is the count at or above a bin: 2 in the top bin and 3
  // in the next give 2 and then 5.
  for (int j = kBins; j >= 1; --j) {
    sum += histogram[static_cast<size_t>(j - 1)];
    // Undoes the binning at the middle of the bin: bin 501 with scale 20 and lower -20 gives 500.5
    // / 20 - 20 = 5.025.
    const float centre = (static_cast<float>(j) - 0.5f) / scale + lower;
    file_routines::writelinef(
        fh, kor::trim_right(fformat("(f10.3,2i11)", {centre, histogram[static_cast<size_t>(j - 1)], sum})));
  }
  file_routines::closef_replace(fh, distribution_file, ierr);
}

}  // namespace segment_matching_module
