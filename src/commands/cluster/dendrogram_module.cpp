// Weighted pair-group average clustering, the clusters of a cut, the tree
// drawings and the dendrogram command.
#include "commands/cluster/dendrogram_module.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "exported/format_routines.h"
#include "exported/include/ftext.h"
#include "exported/log_routines.h"
#include "memory/memory_alignment.h"
#include "memory/memory_array.h"
#include "routines/comparison/compare_routines.h"
#include "memory/alloc_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"

namespace dendrogram_module {

using memory_alignment::alignment;
using format_routines::farg;
using format_routines::fformat;

// Works in passes: find the nearest neighbour of every active cluster, join pairs that are nearest
// to each other, then average their distances, until m - 1 merges are made. The merged cluster
// keeps the lower index. Distances 1-2 = 2, 1-3 = 6 and 2-3 = 8 first join 1 and 2 at level 2; the
// distance to 3 becomes (6 + 8) / 2 = 7, the level of the second merge. d must be symmetric and is
// overwritten.
void wpga(float* d, int ld, int m, int32_t* pairs, float* levels, float* dnn) {
  auto at = [&](int a, int b) -> float& { return d[static_cast<size_t>(a - 1) + static_cast<size_t>(ld) * (b - 1)]; };
  // state[i]: i while i names an active cluster, 0 once absorbed, and
  // during a pass the partner that i absorbed in it.
  std::vector<int> state(static_cast<size_t>(std::max(m, 0)) + 1), nn(state.size());
  for (int i = 1; i <= m; ++i) state[static_cast<size_t>(i)] = i;
  const float big = 1.0e35f;
  int merges = 0;
  auto merge = [&](int i, int j, float level) {
    pairs[2 * merges] = i;
    pairs[2 * merges + 1] = j;
    levels[merges] = level;
    ++merges;
    state[static_cast<size_t>(i)] = j;
    state[static_cast<size_t>(j)] = 0;
    // Only the columns are averaged at once, and for absorbed rows too, because the row step at
    // the end of the pass still reads row j. Each merge weighs both sides equally, whatever their
    // sizes.
    for (int a = 1; a <= m; ++a) at(a, i) = (at(a, i) + at(a, j)) * 0.5f;
  };
  do {
    for (int i = 1; i <= m; ++i) {
      if (state[static_cast<size_t>(i)] == 0) continue;
      int best = 0;
      float dmin = big;
      for (int j = 1; j <= m; ++j) {
        if (j == i || state[static_cast<size_t>(j)] == 0) continue;
        // The strict test gives a tie to the lowest index and leaves best at 0 when no distance is
        // below big.
        if (at(j, i) < dmin) {
          dmin = at(j, i);
          best = j;
        }
      }
      nn[static_cast<size_t>(i)] = best;
      dnn[i - 1] = dmin;
    }
    const int before = merges;
    for (int i = 1; i <= m - 1; ++i) {
      if (state[static_cast<size_t>(i)] == 0) continue;
      const int j = nn[static_cast<size_t>(i)];
      // Either cluster may have been absorbed earlier in this pass. Requiring j > i also drops a
      // missing neighbour (0) and takes a mutual pair once, from its lower index.
      if (j <= i || state[static_cast<size_t>(j)] == 0) continue;
      const float diff = dnn[i - 1] - dnn[j - 1];
      // Nearest distances within 1.0e-4 of each other also join, so a tie goes through although j
      // names another cluster as its nearest; the level is that of i.
      if (nn[static_cast<size_t>(j)] == i || (diff <= 1.0e-4f && diff >= -1.0e-4f)) merge(i, j, dnn[i - 1]);
    }
    // Each pass must add a merge or the outer loop would not end; a single item has nothing to
    // merge and leaves after one pass.
    if (merges == before && m > 1) {
      // Nothing joined: the cluster with the smallest nearest distance
      // joins its nearest neighbour (or the two lowest clusters when no
      // distance lies below 1.0e35).
      int bi = 0;
      for (int i = 1; i <= m; ++i)
        if (state[static_cast<size_t>(i)] != 0 && nn[static_cast<size_t>(i)] != 0 &&
            (bi == 0 || dnn[i - 1] < dnn[bi - 1]))
          bi = i;
      int a = 0, b = 0;
      float level = big;
      if (bi != 0) {
        a = std::min(bi, nn[static_cast<size_t>(bi)]);
        b = std::max(bi, nn[static_cast<size_t>(bi)]);
        level = dnn[bi - 1];
      } else {
        for (int i = 1; i <= m && b == 0; ++i)
          if (state[static_cast<size_t>(i)] != 0) (a == 0 ? a : b) = i;
      }
      merge(a, b, level);
    }
    // state[i] still names the partner absorbed in this pass, so the rows can follow the columns
    // here; resetting it to i readies the cluster for the next pass.
    for (int i = 1; i <= m - 1; ++i) {
      const int j = state[static_cast<size_t>(i)];
      if (j == 0 || j == i) continue;
      for (int a = 1; a <= m; ++a)
        if (state[static_cast<size_t>(a)] != 0) at(i, a) = (at(i, a) + at(j, a)) * 0.5f;
      state[static_cast<size_t>(i)] = i;
    }
  } while (merges < m - 1);
}

// Replays the merges of wpga in order and applies those whose level lies strictly below cut:
// merges 1-2 at 2.0 and 1-3 at 7.0 with cut 5.0 leave one cluster of items 1 and 2 and one of item
// 3. A level equal to cut does not join.
void size_clusters(int n, float cut, int& ncl, int32_t* sizes, int32_t* members, const float* levels,
                   const int32_t* pairs) {
  ncl = 0;
  if (n < 1) return;
  const size_t un = static_cast<size_t>(n);
  std::vector<char> w(un * un, 0);  // w[(c-1)*n + (a-1)]: item a in the cluster named c
  for (size_t a = 0; a < un; ++a) w[a * un + a] = 1;
  for (int k = 0; k < n - 1; ++k) {
    if (!(levels[k] < cut)) continue;
    const size_t p = static_cast<size_t>(pairs[2 * k] - 1), q = static_cast<size_t>(pairs[2 * k + 1] - 1);
    for (size_t a = 0; a < un; ++a) {
      // The merged cluster keeps the first name of the pair, which is how later merges of wpga
      // refer to it; the second row is emptied so that no item is listed twice.
      w[p * un + a] = static_cast<char>(w[p * un + a] | w[q * un + a]);
      w[q * un + a] = 0;
    }
  }
  auto member = [&](int k, int c) -> int32_t& { return members[static_cast<size_t>(k - 1) + un * (c - 1)]; };
  for (size_t c = 0; c < un; ++c) {
    int count = 0;
    for (size_t a = 0; a < un; ++a)
      if (w[c * un + a]) {
        if (count == 0) ++ncl;
        ++count;
        member(count, ncl) = static_cast<int32_t>(a + 1);
      }
    if (count > 0) sizes[ncl - 1] = count;
  }
  // Sorts by size through swaps. The strict comparison keeps the earlier of equal clusters for
  // place 1, so with sizes 1, 3, 3 the second moves to the front; transfer_coordinates averages
  // only the cluster in that place.
  for (int l = 1; l <= ncl; ++l) {
    int best = l;
    for (int c = l + 1; c <= ncl; ++c)
      if (sizes[c - 1] > sizes[best - 1]) best = c;
    if (best == l) continue;
    const int len = std::max(sizes[l - 1], sizes[best - 1]);
    for (int k = 1; k <= len; ++k) std::swap(member(k, l), member(k, best));
    std::swap(sizes[l - 1], sizes[best - 1]);
  }
}

namespace {

constexpr int kCells = 61;

// Where the lines of a drawing go: the run log, or an open file (trailing
// blanks cut from the 200-character record).
struct tree_sink {
  kor_file* fh = nullptr;
  void line(const std::string& text) const {
    if (!fh) {
      log_routines::logout(text);
      return;
    }
    std::string_view t(text);
    file_routines::writelinef(fh, kor::trim_right(t.substr(0, std::min<size_t>(t.size(), 200))));
  }
  void empty() const {
    if (fh) cio_routines::endlinef(fh);
    else log_routines::logout("");
  }
};

// The drawing column of a level: 1 at the highest level of the axis, 61 at
// the lowest (kept within the drawing for any level).
int column_of(float x, float x0, float step) {
  // step is negative, so c grows as the level falls. With x0 7.2 and step -0.09, level 7 gives 3.2
  // and column 3, and level 2 gives 58.8 and column 58. The negated test below also sends a value
  // that is not a number to column 1.
  const float c = (x - x0) / step + 1.0f;
  if (!(c >= 1.0f)) return 1;
  if (c >= static_cast<float>(kCells)) return kCells;
  return static_cast<int>(c);
}

// Steps 1 to 5 of a drawing: the display chain and the scale. False when
// nothing is to be drawn (ierr says whether that is an error).
struct tree_layout {
  int n = 0;
  int start = 0;
  std::vector<int> next;  // next[k]: the merge drawn after merge k, 0 at the end
  // x0 is the level at column 1, above the highest merge, and step the negative change of level
  // per column.
  float x0 = 0.0f, step = 0.0f;
};

// Orders the merges for drawing: merges with the same first cluster follow one another, and the
// chain of a second cluster is put in right after the merge that absorbs it. Merges 1-2, 3-4 and
// 1-3 are chained as merge 1, 3, 2, which draws the items in the order 1, 2, 3, 4.
bool lay_out(const int32_t* pairs, const float* levels, const alignment& aln, std::string_view routine,
             tree_layout& t, int& ierr) {
  ierr = 0;
  const int n = aln.nseq;
  t.n = n;
  auto first = [&](int k) { return pairs[2 * (k - 1)]; };
  auto second = [&](int k) { return pairs[2 * (k - 1) + 1]; };
  const size_t nm = static_cast<size_t>(std::max(n, 1));
  t.next.assign(nm + 1, 0);
  std::vector<char> chain_start(nm + 1, 0);
  for (int k = 1; k <= n - 1; ++k) {
    int j = k - 1;
    while (j >= 1 && first(j) != first(k)) --j;
    if (j < 1) {
      chain_start[static_cast<size_t>(k)] = 1;
    } else {
      // The last merge of that chain; the guard stops at a chain that
      // loops, which merges of wpga never make.
      for (int guard = 0; t.next[static_cast<size_t>(j)] != 0 && guard < n; ++guard)
        j = t.next[static_cast<size_t>(j)];
      t.next[static_cast<size_t>(j)] = k;
    }
    // The first merge found for the second cluster heads its chain, so linking to it brings the
    // whole chain along, and it can no longer start the drawing.
    for (j = 1; j <= n - 1; ++j)
      if (first(j) == second(k)) {
        chain_start[static_cast<size_t>(j)] = 0;
        t.next[static_cast<size_t>(k)] = j;
        break;
      }
  }
  t.start = 0;
  for (int k = 1; k <= n - 1 && t.start == 0; ++k)
    if (chain_start[static_cast<size_t>(k)]) t.start = k;
  // Fewer than two entries make no merge, so this return also keeps levels[0] below from being
  // read.
  if (t.start == 0) {
    io_routines::wrtmsg(247, routine);
    ierr = 1;
    return false;
  }
  float xmin = levels[0], xmax = levels[0];
  for (int k = 2; k <= n - 1; ++k) {
    xmin = std::min(xmin, levels[k - 1]);
    xmax = std::max(xmax, levels[k - 1]);
  }
  // Equal levels would give a step of 0 to divide by. This is no error, ierr stays 0, and two
  // entries, which have a single level, end here without a message.
  if (std::fabs(xmin - xmax) < 1.0e-10f) {
    if (n > 2) io_routines::wrtmsg(353, routine, {.I = {n}});
    return false;
  }
  // The margin keeps the outermost merges off the borders: levels 2 to 7 get a pad of 0.2, an axis
  // from 7.2 down to 1.8 and a step of -0.09.
  const float pad = (xmax - xmin) / 25.0f;
  const float lo = xmin - pad, hi = xmax + pad;
  t.step = -((hi - lo) / 60.0f);
  t.x0 = hi;
  return true;
}

// Steps 6 to 9: the item and connector rows and the axis.
void draw(const int32_t* pairs, const float* levels, const alignment& aln, const tree_layout& t,
          const tree_sink& out) {
  char cells[kCells];
  std::fill(cells, cells + kCells, ' ');
  float axis[13];
  axis[0] = t.x0;
  for (int k = 1; k < 13; ++k) axis[k] = axis[k - 1] + t.step * 5.0f;
  int top = pairs[2 * (t.start - 1)];
  int cur = t.start;
  // n item rows; the bound guards against merges that do not chain.
  for (int row = 0; row < t.n; ++row) {
    // The last item has no merge after it and takes x0, so its line starts in column 1 and runs
    // the full width.
    const float x = cur != 0 ? levels[cur - 1] : t.x0;
    const int c = column_of(x, t.x0, t.step);
    std::fill(cells + c - 1, cells + kCells, '-');
    cells[c - 1] = '.';
    const kor::ftext_list drawn(cells, kCells, 1);
    const std::string_view code = aln.alnseq(top).code.view();
    const bool blank = kor::trim_right(code).empty();
    std::vector<farg> items{drawn};
    if (blank) items.emplace_back(top);
    else items.emplace_back(code);
    if (cur != 0) items.emplace_back(x);
    out.line(fformat(blank ? "(6x,61a1,1x,i10,1x,f10.4)" : "(6x,61a1,1x,a10,1x,f10.4)", items));
    if (cur == 0) break;
    // Only cells from c on are cleared, so bars further left, which belong to higher merges, carry
    // on down until a row at their level overwrites them.
    std::fill(cells + c - 1, cells + kCells, ' ');
    cells[c - 1] = '|';
    out.line(fformat("(6x,61a1,1x,i3,f10.4)", {kor::ftext_list(cells, c, 1)}));
    top = pairs[2 * (cur - 1) + 1];
    cur = t.next[static_cast<size_t>(cur)];
  }
  out.empty();
  out.line(fformat("(6x, '+', 12('----+'))", {}));
  // Marks are 5 columns apart but a printed value takes 10, so the values alternate between two
  // lines.
  const float odd[7] = {axis[0], axis[2], axis[4], axis[6], axis[8], axis[10], axis[12]};
  const float even[6] = {axis[1], axis[3], axis[5], axis[7], axis[9], axis[11]};
  out.line(fformat("(1x, 7f10.4)", {std::span<const float>(odd)}));
  out.line(fformat("(6x, 6f10.4)", {std::span<const float>(even)}));
}

}  // namespace

void prndnd(const int32_t* pairs, const float* levels, const alignment& aln, int& ierr) {
  tree_layout t;
  if (!lay_out(pairs, levels, aln, "prndnd", t, ierr)) return;
  draw(pairs, levels, aln, t, tree_sink{});
  log_routines::logout("\\n\\n");
}

void prndnd_qa(std::string_view file, const int32_t* pairs, const float* levels, const alignment& aln,
               int& ierr) {
  tree_layout t;
  // The file is opened only once there is something to draw; otherwise an existing one stays as it
  // was.
  if (!lay_out(pairs, levels, aln, "prndnd_qa", t, ierr)) return;
  file_routines::output_file fh;
  file_routines::openf_replace(fh, file, ierr);
  if (ierr != 0) return;
  const tree_sink out{fh};
  draw(pairs, levels, aln, t, out);
  out.empty();
  out.empty();
  file_routines::closef_replace(fh, file, ierr);
}

// ---- the dendrogram command ---------------------------------------------

namespace {

// The number that starts the line: its first word, a whole base-10 integer.
bool leading_count(std::string_view line, int& n) {
  size_t b = 0;
  while (b < line.size() && static_cast<unsigned char>(line[b]) <= 32) ++b;
  size_t e = b;
  while (e < line.size() && static_cast<unsigned char>(line[e]) > 32) ++e;
  if (e == b) return false;
  // The whole word must be used up: 12 passes, while 12.0, 12abc and +12 are refused.
  auto r = std::from_chars(line.data() + b, line.data() + e, n);
  return r.ec == std::errc() && r.ptr == line.data() + e;
}

// The n rows of the file: row i's code (columns 1 to 10) in cod(i), its n
// distances (blank-separated words from column 11 on) in column i of
// dista. A missing or unreadable number, and a file that ends early, are
// errors.
void read_rows(kor_file* fh, std::string_view file, int n, kor::garray<float, 2>& dista,
               kor::garray<kor::chr, 1>& cod, int& ierr) {
  GString* line = g_string_new(nullptr);
  bool eof = false;
  for (int i = 1; i <= n && ierr == 0; ++i) {
    cio_routines::dstr_readline(fh, line, eof, ierr);
    if (ierr != 0 || eof) break;
    const std::string_view text(line->str, line->len);
    cod(i).assign(text.substr(0, std::min<size_t>(text.size(), 10)));
    int status = 0, failed = 0;
    string_routines::str_rn(text.size() > 10 ? text.substr(10) : std::string_view(),
                            std::span<float>(&dista(1, i), static_cast<size_t>(n)), status, failed);
    if (failed != 0) {
      io_routines::wrtmsg(93, "dendrogram", {.I = {i, failed}, .S = {file}});
      ierr = 1;
    }
  }
  g_string_free(line, TRUE);
  if (ierr == 0 && eof) {
    io_routines::wrtmsg(261, "dendrogram", {.S = {file}});
    ierr = 1;
  }
}

}  // namespace

void dendrogram(std::string_view file, float cut, int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  const std::string name(kor::trim_both(file));
  GString* first = g_string_new(nullptr);
  bool eof = false;
  int n = 0;
  cio_routines::dstr_readline(fh, first, eof, ierr);
  if (ierr == 0 && eof) {
    io_routines::wrtmsg(261, "dendrogram", {.S = {name}});
    ierr = 1;
  } else if (ierr == 0 && !leading_count(std::string_view(first->str, first->len), n)) {
    io_routines::wrtmsg(90, "dendrogram", {.S = {name}});
    ierr = 1;
  }
  g_string_free(first, TRUE);
  if (ierr == 0 && n == 1) {
    io_routines::wrtmsg(765, "dendrogram", {.S = {name}});
    ierr = 1;
  }
  if (ierr == 0) compare_routines::labelled_matrix_count(fh, name, n, 1, "dendrogram", ierr);
  if (ierr != 0) {
    file_routines::closef(fh, ierr);
    return;
  }
  kor::garray<float, 2> dista;
  kor::garray<float, 1> xlev, xsim;
  kor::garray<int32_t, 2> ipair2, imemb;
  kor::garray<int32_t, 1> nmemb;
  kor::garray<kor::chr, 1> cod{10};
  memory_array::alloc2real(dista, 1, n, 1, n, false, "dendrogram", "dista");
  memory_array::alloc1real(xlev, 1, n, false, "dendrogram", "xlev");
  memory_array::alloc1real(xsim, 1, n, false, "dendrogram", "xsim");
  memory_array::alloc2int(ipair2, 1, 2, 1, n, false, "dendrogram", "ipair2");
  memory_array::alloc2int(imemb, 1, n, 1, n, false, "dendrogram", "imemb");
  memory_array::alloc1int(nmemb, 1, n, false, "dendrogram", "nmemb");
  memory_array::alloc1chr(cod, 1, n, false, "dendrogram", "cod");
  read_rows(fh, name, n, dista, cod, ierr);
  file_routines::closef(fh, ierr);
  if (ierr != 0) return;
  // The clustering needs a symmetric matrix of distances: numbers from 0 to
  // below 1.0e35.
  for (int j = 1; j <= n && ierr == 0; ++j)
    for (int i = 1; i <= n; ++i) {
      const float v = dista(i, j);
      if (!(std::isfinite(v) && v < 1.0e35f)) {
        io_routines::wrtmsg(94, "dendrogram", {.I = {j, i}, .S = {name}});
        ierr = 1;
        break;
      }
      if (v < 0.0f) {
        io_routines::wrtmsg(763, "dendrogram", {.I = {j, i}, .R = {v}, .S = {name}});
        ierr = 1;
        break;
      }
      // wpga searches columns only, so with unequal halves the nearest neighbours would depend on
      // which half is read; equality is exact, and i < j reports a pair once.
      if (i < j && v != dista(j, i)) {
        io_routines::wrtmsg(95, "dendrogram", {.I = {i, j}, .S = {name}});
        ierr = 1;
        break;
      }
    }
  if (ierr != 0) return;
  log_routines::logout("\\n\\nWeighted pair-group average clustering based on a distance matrix:\\n\\n");
  wpga(dista.data(), n, n, ipair2.data(), xlev.data(), xsim.data());
  // A scratch alignment that carries only the count and the codes, which is what the drawing reads
  // from it; it is freed before ierr is tested, so both ways out release it.
  alignment* aln = memory_alignment::new_alignment();
  aln->nseq = n;
  if (aln->nseq > aln->maxseq) alloc_routines::amaxalignment(*aln);
  for (int i = 1; i <= n; ++i) aln->alnseq(i).code = cod(i);
  prndnd(ipair2.data(), xlev.data(), *aln, ierr);
  memory_alignment::free_alignment(aln);
  // A cut of 0, below 0 or not a number ends the command after the drawing. When equal levels left
  // nothing to draw, ierr is 0 and the clusters are still listed.
  if (ierr != 0 || !(cut > 0.0f)) return;
  int ncl = 0;
  size_clusters(n, cut, ncl, nmemb.data(), imemb.data(), xlev.data(), ipair2.data());
  log_routines::logout(fformat("(a,f8.2)", {std::string_view("CLUSTER_CUT             : "), cut}));
  log_routines::logout(fformat("(a,i6)", {std::string_view("Total number of clusters: "), ncl}));
  log_routines::logout("Members of all clusters are listed next, from large to small. \\n");
  std::vector<kor::fchar<64>> codes;
  for (int l = 1; l <= ncl; ++l) {
    const int size = nmemb(l);
    log_routines::logout(
        fformat("(a,2i6)", {std::string_view("Codes of the members of cluster i, its size  : "), l, size}));
    codes.clear();
    for (int k = 1; k <= size; ++k) codes.push_back(string_routines::right_side(cod(imemb(k, l)), 14));
    log_routines::logout(fformat("(9999(a10,1x))", {kor::ftext_list(codes.data(), size)}));
    log_routines::logout(
        fformat("(a,2i6)", {std::string_view("\\nIndices of the members of cluster i, its size: "), l, size}));
    log_routines::logout(
        fformat("(9999i5)", {std::span<const int>(&imemb(1, l), static_cast<size_t>(size))}));
    log_routines::logout("");
  }
}

}  // namespace dendrogram_module
