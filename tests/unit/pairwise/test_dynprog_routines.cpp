// The two dynamic-programming engines: worked cases, refusals, suboptimal
// iterations and their report file, and exhaustive oracles on random small
// cases (every alignment enumerated and charged by the engines' rules).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "alignment_fixtures.h"
#include "file_support.h"
#include "installed_libraries.h"
#include "korvanel.h"
#include "routines/pairwise/dynprog_routines.h"
#include "routines/pairwise/dynprog_vector_routines.h"
#include "routines/profiles/profile_routines.h"
#include "test_support.h"

using dynprog_routines::gap_matrix;
using dynprog_routines::pair_table;
using kortest::LogCapture;
using Pairs = std::vector<std::pair<int, int>>;

namespace {

// A column-major matrix given row by row.
std::vector<float> matrix(int n1, int n2, std::initializer_list<float> rows) {
  // The values come row by row but are stored with side 1 running fastest: matrix(2, 3, {0, 5, 5,
  // 5, 0, 5}) is stored as 0, 5, 5, 0, 5, 5. The list is read without a length check, so it must
  // hold at least n1 * n2 values.
  std::vector<float> v(static_cast<size_t>(n1) * n2);
  auto it = rows.begin();
  for (int i = 0; i < n1; ++i)
    for (int j = 0; j < n2; ++j) v[i + static_cast<size_t>(n1) * j] = *it++;
  return v;
}

pair_table new_table(int rows = 2) {
  // Both indices start at 1, and the two columns hold the positions of the two sides. Two rows are
  // fewer than many alignments here need, so an engine has to enlarge the table before pairs_of
  // reads naln rows from it.
  pair_table t;
  t.resize({1, 1}, {rows, 2}, false, "test", "idisp");
  return t;
}

Pairs pairs_of(const pair_table& t, int n) {
  // A 0 in a pair stands for a gap: (0, 2) is position 2 of side 2 against nothing.
  Pairs p;
  for (int k = 1; k <= n; ++k) p.emplace_back(t(k, 1), t(k, 2));
  return p;
}

struct Lin {
  // The defaults describe similarities: sign is -1 and the gap values are negative. A gap of n
  // positions adds go + n * ge, so one position costs -3 - 1 = -4. For distances the sign and both
  // gap values are turned positive.
  float go = -3, ge = -1, sign = -1, offset = 0, subopt_offset = 0;
  // A diagonal limit of 99 confines nothing on the small matrices of the worked cases; tests with
  // long sides have to raise it.
  int diagonal = 99, overhang = 0, n_subopt = 1;
  bool local = false, traceback = true;
  // Through align_lingp_columns, equal columns read from one place (as a
  // profile's columns of one residue type are).
  bool by_columns = false;
  // Through align_lingp_types on this matrix by residue type (the matrix
  // given to run is then not read).
  const dynprog_vector_routines::type_matrix* types = nullptr;
  float score = 0;
  // Both start at -1, a value no finished run is expected to leave, so a result that was never set
  // shows up. Settings and results share the object: a second run keeps the settings and
  // overwrites the results.
  int naln = -1, ierr = -1;
  pair_table t = new_table();
  Pairs run(const std::vector<float>& m, int n1, int n2) {
    // The type matrix is looked at first, so it wins over by_columns when both are set.
    if (types) {
      dynprog_routines::align_lingp_types(*types, n1, n2, go, ge, score, t, 1, 2, naln, diagonal, sign, overhang,
                                          local, offset, n_subopt, subopt_offset, traceback, ierr);
    } else if (by_columns) {
      // One pointer per column of side 2. The pointers lead into m, so m has to stay unchanged
      // during the call.
      std::vector<const float*> cols(static_cast<size_t>(n2));
      for (int j = 0; j < n2; ++j) {
        const float* c = m.data() + static_cast<size_t>(n1) * j;
        cols[static_cast<size_t>(j)] = c;
        // A column equal to an earlier one takes that one's pointer: if columns 0 and 2 match,
        // cols[2] becomes cols[0]. The comparison is by bytes, so 0.0 and -0.0 count as different
        // and the engine reads exactly the values it would read from the whole matrix.
        for (int k = 0; k < j; ++k)
          if (std::memcmp(cols[static_cast<size_t>(k)], c, sizeof(float) * static_cast<size_t>(n1)) == 0) {
            cols[static_cast<size_t>(j)] = cols[static_cast<size_t>(k)];
            break;
          }
      }
      dynprog_routines::align_lingp_columns(cols.data(), n1, n2, go, ge, score, t, 1, 2, naln, diagonal, sign,
                                            overhang, local, offset, n_subopt, subopt_offset, traceback, ierr);
    } else {
      dynprog_routines::align_lingp(m.data(), n1, n2, go, ge, score, t, 1, 2, naln, diagonal, sign, overhang, local,
                                    offset, n_subopt, subopt_offset, traceback, ierr);
    }
    // The table is read only after a successful run with a traceback; a score-only run leaves naln
    // and the table as they were, and their contents would be stale.
    return ierr == 0 && traceback ? pairs_of(t, naln) : Pairs{};
  }
};

// gapdst of one value everywhere, or as given.
struct Gaps {
  // Indices run from 0 to dim + 1 on both axes, so that a jump from the start (0) or to the end
  // (one past the last position) has a factor too. That takes dim + 2 values per axis.
  int dim = 0;
  std::vector<float> v;
  explicit Gaps(int n, float value = 1.0f) : dim(n), v(static_cast<size_t>(n + 2) * (n + 2), value) {}
  // The first index runs fastest: with dim 3, at(1, 2) is element 1 + 5 * 2 = 11 of 25. The
  // indices are the two ends of a jump along side 1.
  float& at(int ip, int i) { return v[ip + static_cast<size_t>(dim + 2) * i]; }
  // The view borrows the vector's memory, so the Gaps object has to outlive the call that reads it
  // and must not be resized meanwhile.
  gap_matrix view() const { return {v.data(), dim, dim}; }
};

struct Var {
  // The same conventions as in Lin. gd is taken off for a jump that skips positions on both sides,
  // and maxgap limits how far one jump may advance.
  float go = -3, ge = -1, gd = 0, sign = -1, offset = 0, subopt_offset = 0;
  int diagonal = 99, overhang = 0, maxgap = 99, n_subopt = 1;
  bool local = false, traceback = true;
  float score = 0;
  int naln = -1, ierr = -1;
  pair_table t = new_table();
  Pairs run(const std::vector<float>& m, int n1, int n2, const Gaps& g) {
    // The matrix dimensions are passed as at least 1 even when a side is empty; the true lengths
    // follow separately.
    dynprog_routines::align_vargp(m.data(), std::max(n1, 1), std::max(n2, 1), n1, n2, go, ge, gd, score, t, 1, 2,
                                  naln, diagonal, sign, overhang, local, offset, g.view(), maxgap, n_subopt,
                                  subopt_offset, traceback, ierr);
    // naln starts at -1, so a run that never sets it gives an empty list instead of a read of the
    // table.
    return ierr == 0 && naln >= 0 ? pairs_of(t, naln) : Pairs{};
  }
  // The plain form uses a factor of 1.0 everywhere. The dimension is one more than the longer side
  // because jumps to the end are looked up at that position.
  Pairs run(const std::vector<float>& m, int n1, int n2) { return run(m, n1, n2, Gaps(std::max(n1, n2) + 1)); }
};

// Runs f in a scratch working directory.
void in_scratch(const kortest::ScratchDir& dir, const std::function<void()>& f) {
  // The engines write their reports under fixed names in the working directory, which belongs to
  // the whole process. The old directory is noted first and restored after f. A failed assertion
  // inside f leaves f alone, so the way back is still taken.
  const std::string here = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  f();
  ASSERT_EQ(chdir(here.c_str()), 0);
}

// The search resumes one character after each hit, so overlapping hits would count separately.
int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// Linear gap penalties
// ---------------------------------------------------------------------------

TEST(LinearEngine, WorkedCases) {
  {
    Lin e;  // similarities, one inner gap of one position costs -4
    // Three pairs of 5 make 15, and the gap at position 2 of side 2 costs 3 + 1, which leaves 11.
    EXPECT_EQ(e.run(matrix(3, 4, {5, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 5}), 3, 4), (Pairs{{1, 1}, {0, 2}, {2, 3}, {3, 4}}));
    EXPECT_EQ(e.score, 11.0f);
  }
  const auto dist = matrix(2, 3, {0, 5, 5, 5, 0, 5});
  {
    Lin e;
    // Now smaller is better: the two pairs cost 0 and the unpaired last position costs 3 + 1 = 4.
    e.sign = 1, e.go = 3, e.ge = 1;
    EXPECT_EQ(e.run(dist, 2, 3), (Pairs{{1, 1}, {2, 2}, {0, 3}}));
    EXPECT_EQ(e.score, 4.0f);
    e.overhang = 1;  // the last position of side 2 is free
    EXPECT_EQ(e.run(dist, 2, 3), (Pairs{{1, 1}, {2, 2}, {0, 3}}));
    EXPECT_EQ(e.score, 0.0f);
  }
  {
    Lin e;  // a gap of 3 positions costs -13 with -10/-1
    e.go = -10;
    // The match gives 20 and the gap of three takes 10 + 3 * 1, which leaves 7.
    EXPECT_EQ(e.run(matrix(1, 4, {20, 0, 0, 0}), 1, 4), (Pairs{{1, 1}, {0, 2}, {0, 3}, {0, 4}}));
    EXPECT_EQ(e.score, 7.0f);
  }
  {
    Lin e;  // one side empty: every position against a gap
    // A negative overhang is raised to 0 and written back through the reference, as checked below.
    // With nothing free the three positions cost 3 + 3 * 1 = 6.
    e.overhang = -5;
    EXPECT_EQ(e.run({}, 0, 3), (Pairs{{0, 1}, {0, 2}, {0, 3}}));
    EXPECT_EQ(e.overhang, 0);
    EXPECT_EQ(e.score, -6.0f);
  }
}

TEST(LinearEngine, LocalAlignmentNeedsAPositiveCell) {
  const auto m = matrix(2, 2, {-1, -2, -2, -1});
  Lin e;
  e.local = true;
  LogCapture cap;
  // No entry is above 0, so there is nothing a local alignment could start from, and the run ends
  // with an error instead of an empty alignment.
  e.run(m, 2, 2);
  EXPECT_EQ(e.ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "align_lingp"), std::vector<int>{251});
  e.offset = 2.0f;  // every entry raised: (1,1) and (2,2) score 1 each
  EXPECT_EQ(e.run(m, 2, 2), (Pairs{{1, 1}, {2, 2}}));
  EXPECT_EQ(e.score, 2.0f);
}

TEST(LinearEngine, RefusesItsSettings) {
  // Values on either side of the accepted range for the number of iterations; both are refused
  // with the same message.
  for (int n : {0, 100000}) {
    Lin e;
    e.n_subopt = n;
    LogCapture cap;
    e.run(matrix(1, 1, {1}), 1, 1);
    EXPECT_EQ(e.ierr, 1);
    EXPECT_EQ(kortest::message_numbers(cap, "align_lingp"), std::vector<int>{218});
  }
  Lin e;
  e.diagonal = -1;
  LogCapture cap;
  e.run(matrix(1, 1, {1}), 1, 1);
  EXPECT_EQ(e.ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "align_lingp"), std::vector<int>{60});
}

TEST(LinearEngine, ScoreOnlyLeavesTheTable) {
  Lin e;
  e.traceback = false;
  // Markers in the table and in naln show that a run without traceback writes neither, though it
  // still returns the score.
  e.t(1, 1) = 42;
  e.naln = 7;
  e.run(matrix(2, 2, {5, 0, 0, 5}), 2, 2);
  EXPECT_EQ(e.ierr, 0);
  EXPECT_EQ(e.score, 10.0f);
  EXPECT_EQ(e.naln, 7);
  EXPECT_EQ(e.t(1, 1), 42);
}

TEST(LinearEngine, TheDiagonalLimitConfinesThePath) {
  // The best path leaves the diagonal by two; a limit of 1 keeps it near it.
  const auto m = matrix(4, 4, {0, 0, 9, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0});
  Lin wide;
  wide.go = -1;
  wide.ge = -1;
  // Two pairs of 9 make 18; the leading gap of two and the trailing gap of two each cost 1 + 2 =
  // 3, so the score is 12.
  EXPECT_EQ(wide.run(m, 4, 4), (Pairs{{0, 1}, {0, 2}, {1, 3}, {2, 4}, {3, 0}, {4, 0}}));
  Lin narrow = Lin{};
  narrow.go = -1;
  narrow.ge = -1;
  narrow.diagonal = 1;
  const Pairs p = narrow.run(m, 4, 4);
  ASSERT_EQ(narrow.ierr, 0);
  // The limit applies to matched pairs here; rows with a 0 are gaps and have no distance from the
  // diagonal.
  for (auto [a, b] : p) {
    if (a > 0 && b > 0) {
      EXPECT_LE(std::abs(a - b), 1);
    }
  }
  EXPECT_LT(narrow.score, wide.score);
  // A limit of 0 on sides of different lengths leaves no path to the end.
  Lin none;
  // The band follows the line between the corners of a 3 by 6 grid, so row 2 centres on column 6 *
  // 2 / 3 = 4. With no width around it the last cell (2, 5) is out of reach.
  none.diagonal = 0;
  LogCapture cap;
  none.run(matrix(2, 5, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), 2, 5);
  EXPECT_EQ(none.ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "align_lingp"), std::vector<int>{61});
}

TEST(LinearEngine, SuboptimalIterationsWriteTheirReport) {
  kortest::ScratchDir dir;
  in_scratch(dir, [] {
    // A planted link at the report's name is replaced, not followed.
    const std::string victim = "victim.txt";
    kortest::write_file(victim, "keep");
    ASSERT_EQ(symlink(victim.c_str(), "suboptimal_alignments.out"), 0);
    Lin e;
    e.n_subopt = 3;
    // The offset is negative for similarities: it makes the pairs of an earlier alignment less
    // attractive, so that the next iteration looks elsewhere.
    e.subopt_offset = -10;
    LogCapture cap;
    e.run(matrix(3, 3, {5, 0, 0, 0, 5, 0, 0, 0, 5}), 3, 3);
    ASSERT_EQ(e.ierr, 0);
    EXPECT_EQ(kortest::read_file(victim), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink("suboptimal_alignments.out"));
    const std::string rep = kortest::read_file("suboptimal_alignments.out");
    // One record for each iteration, the first included.
    EXPECT_EQ(count_of(rep, "ALIGNMENT: "), 3);
    EXPECT_EQ(count_of(rep, "SEQ1: "), 3);
    // The first record carries the best score, three diagonal pairs of 5 = 15.0.
    EXPECT_NE(rep.find("ALIGNMENT:    1    1    3    3    3        15.0        15.0"), std::string::npos) << rep;
    EXPECT_NE(cap.joined().find("sneqvN sneqv1"), std::string::npos);
    // The third iteration's alignment is returned, with its own score.
    EXPECT_LT(e.score, 15.0f);
  });
}

// ---- the oracle of the linear engine --------------------------------------

enum Col { M, D1, D2 };

struct LinCase {
  int n1, n2, oh, diagonal;
  // Lin's fields are read when the engine is called, so a test sets them first and reads score,
  // naln, ierr and overhang after this returns.
  float go, ge, offset;  // costs (>= 0 for the gaps)
  bool local;
  std::vector<float> w;  // cost of each pair, column-major
  // i and j start at 1. The matrix offset enters only for local alignments; a global case may
  // carry an offset, and the oracle then ignores it as the engine is expected to.
  float cost(int i, int j) const { return w[(i - 1) + static_cast<size_t>(n1) * (j - 1)] + (local ? offset : 0.0f); }
};

bool in_lin_band(const LinCase& c, int i, int j) {
  // The border row and column lie outside the matrix and are never cut off, so a leading gap can
  // run along them.
  if (i < 1 || j < 1) return true;
  const float a = float(c.n1 + 1), b = float(c.n2 + 1);
  // The half-width of the band, as a fraction of side 2. With both sides 4 and a diagonal limit of
  // 1 it is about 0.2, so row 2 reaches from about 5 * (0.4 - 0.2) = 1 to 5 * (0.4 + 0.2) = 3.
  const float w = (float(c.diagonal) / std::sqrt(2.0f)) * (a / b + b / a) / std::sqrt(a * a + b * b);
  auto edge = [&](float d) {
    float x = b * (float(i) / a + d);
    // The clamp comes before the conversion to int, so a very wide limit cannot leave the range of
    // int. With a limit of 99 on sides of 4 the edge would be near 100 and becomes 6, and the
    // caller then cuts it to n2.
    x = std::clamp(x, -2.0f, b + 1.0f);
    return static_cast<int>(x);
  };
  return j >= std::max(edge(-w), 1) && j <= std::min(edge(w), c.n2);
}

// Cost of a global alignment (the columns, all positions used) under the
// engine's rules, the best over the free trailing positions it may take;
// infinity when a visited cell lies outside the band.
float lin_global_cost(const LinCase& c, const std::vector<Col>& cols) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<std::pair<Col, int>> runs;  // consecutive columns of one kind
  // Equal neighbours are merged because a gap pays its opening once per run. A run along side 1
  // followed by one along side 2 stays two runs and pays twice.
  for (Col k : cols)
    if (!runs.empty() && runs.back().first == k)
      ++runs.back().second;
    else
      runs.emplace_back(k, 1);
  // Only a gap at the very start gets the overhang: with an overhang of 2, an opening of 3 and an
  // extension of 1, a leading gap of 3 costs 3 + 1 = 4, an inner one 3 + 3 = 6. A length of 0,
  // left when a trailing gap is wholly freed, costs nothing, not even the opening.
  auto charge = [&](int len, bool first) -> float {
    if (len <= 0) return 0;
    if (first) return len <= c.oh ? 0 : c.go + (len - c.oh) * c.ge;
    return c.go + len * c.ge;
  };
  // t free trailing positions of the last run, when it is a gap run; the
  // cells visited up to the end cell must lie in the band.
  const Col lt = runs.empty() ? M : runs.back().first;
  // Free trailing positions are limited by the run's length, the overhang, and one less than the
  // length of the side the gap uses. The last can be -1 for an empty side, which is why the loop
  // below raises the limit to 0 and still tries t = 0.
  const int tmax = (lt == M) ? 0 : std::min({runs.back().second, c.oh, (lt == D1 ? c.n1 : c.n2) - 1});
  float best = inf;
  for (int t = 0; t <= std::max(0, tmax); ++t) {
    float total = 0;
    int i = 0, j = 0;
    bool inside = true;
    // The walk stops t columns early, so the freed tail is not tested against the band. A match
    // advances both sides, D1 side 1 and D2 side 2.
    for (size_t k = 0; k + t < cols.size() && inside; ++k) {
      if (cols[k] == M) total += c.cost(++i, ++j);
      if (cols[k] == D1) ++i;
      if (cols[k] == D2) ++j;
      inside = in_lin_band(c, i, j);
    }
    // A path that leaves the band is dropped for this t, but a larger t may end before the cell
    // that lay outside.
    if (!inside) continue;
    // The t free positions come off the last run alone. When one gap run is both first and last,
    // both allowances apply: length 3, overhang 1, opening 3 and extension 1 cost 3 + 2 = 5 with t
    // = 0 and 3 + 1 = 4 with t = 1.
    for (size_t r = 0; r < runs.size(); ++r)
      if (runs[r].first != M) total += charge(runs[r].second - (r + 1 == runs.size() ? t : 0), r == 0);
    best = std::min(best, total);
  }
  return best;
}

// Every alignment of the two sides.
void each_alignment(int n1, int n2, const std::function<void(const std::vector<Col>&)>& f) {
  // One shared buffer holds the current path; each branch pushes a column, recurses and pops it.
  // The callback sees that buffer by reference, so it must copy what it wants to keep.
  std::vector<Col> cols;
  std::function<void(int, int)> rec = [&](int i, int j) {
    // Reached once per alignment; for two empty sides it is reached at once with an empty list.
    // The count grows fast, 321 for sides of 4 and 4, which is why the random cases stay that
    // small.
    if (i == n1 && j == n2) {
      f(cols);
      return;
    }
    if (i < n1 && j < n2) {
      cols.push_back(M);
      rec(i + 1, j + 1);
      cols.pop_back();
    }
    if (i < n1) {
      cols.push_back(D1);
      rec(i + 1, j);
      cols.pop_back();
    }
    if (j < n2) {
      cols.push_back(D2);
      rec(i, j + 1);
      cols.pop_back();
    }
  };
  rec(0, 0);
}

// The best local alignment: any start cell, any path of at least one step.
float lin_local_best(const LinCase& c) {
  // The start value stays infinite when no step is possible, as with two empty sides, and the
  // caller takes that as no alignment.
  float best = std::numeric_limits<float>::infinity();
  std::function<void(int, int, int, float)> rec = [&](int i, int j, int last, float acc) {
    // last: 0 start, 1 match, 2 vertical, 3 horizontal
    if (last != 0) best = std::min(best, acc);
    // last tells whether a gap goes on or opens: a second vertical step pays the extension alone,
    // a turn from vertical to horizontal pays the opening again. Each step is allowed only into a
    // cell inside the band.
    if (i < c.n1 && j < c.n2 && in_lin_band(c, i + 1, j + 1)) rec(i + 1, j + 1, 1, acc + c.cost(i + 1, j + 1));
    if (i < c.n1 && in_lin_band(c, i + 1, j)) rec(i + 1, j, 2, acc + (last == 2 ? c.ge : c.go + c.ge));
    if (j < c.n2 && in_lin_band(c, i, j + 1)) rec(i, j + 1, 3, acc + (last == 3 ? c.ge : c.go + c.ge));
  };
  // Start cells include the border row and column, and they are not themselves tested against the
  // band.
  for (int i = 0; i <= c.n1; ++i)
    for (int j = 0; j <= c.n2; ++j) rec(i, j, 0, 0.0f);
  return best;
}

std::vector<Col> columns_of(const Pairs& p) {
  std::vector<Col> cols;
  // Turns the engine's table back into the oracle's columns. It relies on every row having a
  // position on at least one side; (0, 2) becomes D2.
  for (auto [a, b] : p) cols.push_back(a > 0 && b > 0 ? M : (a > 0 ? D1 : D2));
  return cols;
}

TEST(LinearEngine, AgreesWithAnExhaustiveOracle) {
  // A fixed seed makes the cases the same on every run with the same standard library, so a trial
  // number in a failure message can be found again.
  std::mt19937 rng(1234);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int trial = 0; trial < 400; ++trial) {
    LinCase c;
    c.n1 = pick(0, 4);
    c.n2 = pick(0, 4);
    c.oh = pick(0, 2);
    // The kinds of case are chosen by remainders of the trial number: every third is local, and
    // every fourth has a narrow band, so the combination of both occurs as well.
    c.local = trial % 3 == 0;
    c.diagonal = (trial % 4 == 1) ? pick(0, 3) : 99;
    // All values are small integers, so sums in float are exact and the scores can be compared
    // with EXPECT_EQ.
    c.go = float(pick(0, 4));
    c.ge = float(pick(0, 3));
    c.offset = float(pick(-2, 2));
    // Costs from -6 to 4: the negative ones attract a match, the others repel it, so gaps and
    // matches compete.
    for (int k = 0; k < c.n1 * c.n2; ++k) c.w.push_back(float(pick(-6, 4)));
    // The engine sees similarities (sign -1) or distances (sign +1).
    const bool dist = trial % 2 == 0;
    Lin e;
    // The oracle thinks in costs. Multiplying by the sign turns a cost of -6 into a similarity of
    // 6 when the sign is -1 and leaves it alone for distances; multiplying the engine's score by
    // it again gives back a cost.
    e.sign = dist ? 1.0f : -1.0f;
    const float s = e.sign;
    e.go = s * c.go;
    e.ge = s * c.ge;
    e.offset = s * c.offset;
    e.overhang = c.oh;
    e.diagonal = c.diagonal;
    e.local = c.local;
    std::vector<float> m(c.w.size());
    for (size_t k = 0; k < m.size(); ++k) m[k] = s * c.w[k];
    // Some of the cases are meant to be refused; their messages are caught here.
    LogCapture quiet;
    const Pairs p = e.run(m, c.n1, c.n2);
    SCOPED_TRACE("trial " + std::to_string(trial));
    if (c.local) {
      const float best = lin_local_best(c);
      // Written as a negation so that 0, positive values and infinity all count as no local
      // alignment, which the engine has to report as an error.
      if (!(best < 0)) {
        EXPECT_EQ(e.ierr, 1);
        continue;
      }
      ASSERT_EQ(e.ierr, 0);
      EXPECT_EQ(s * e.score, best);
      continue;
    }
    float best = std::numeric_limits<float>::infinity();
    // The minimum over all alignments. It stays infinite when the band cuts off every path, and
    // the engine must then fail as well.
    each_alignment(c.n1, c.n2, [&](const std::vector<Col>& cols) { best = std::min(best, lin_global_cost(c, cols)); });
    if (std::isinf(best)) {
      EXPECT_EQ(e.ierr, 1);
      continue;
    }
    ASSERT_EQ(e.ierr, 0);
    EXPECT_EQ(s * e.score, best);
    // The returned table is priced by the oracle's rules too. Equal scores alone would not show a
    // traceback that follows a different path from the one scored; ties are allowed, since the
    // cost and not the path is compared.
    EXPECT_EQ(lin_global_cost(c, columns_of(p)), best);
  }
}

// ---------------------------------------------------------------------------
// Variable gap penalties
// ---------------------------------------------------------------------------

TEST(VariableGapEngine, WorkedCases) {
  {
    Var e;  // with gapdst 1.0 a one-sided gap costs as in the linear engine
    EXPECT_EQ(e.run(matrix(3, 4, {5, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 5}), 3, 4), (Pairs{{1, 1}, {0, 2}, {2, 3}, {3, 4}}));
    EXPECT_EQ(e.score, 11.0f);
  }
  {
    Var e;  // end gaps are charged unless the overhang frees them
    const auto m = matrix(2, 3, {5, 0, 0, 0, 5, 0});
    // Two pairs of 5 less an end gap of 3 + 1 give 6. With an overhang of 1 that gap is free and
    // the score is the full 10.
    EXPECT_EQ(e.run(m, 2, 3), (Pairs{{1, 1}, {2, 2}, {0, 3}}));
    EXPECT_EQ(e.score, 6.0f);
    e.overhang = 1;
    EXPECT_EQ(e.run(m, 2, 3), (Pairs{{1, 1}, {2, 2}, {0, 3}}));
    EXPECT_EQ(e.score, 10.0f);
  }
  {
    // The place of the gap follows gapdst; ties go to the earliest jump.
    const auto m = matrix(2, 3, {5, 5, 0, 0, 5, 5});
    Var e;
    // All three places for the gap give 5 + 5 - 4 = 6, so only the rule for ties decides between
    // them.
    EXPECT_EQ(e.run(m, 2, 3), (Pairs{{1, 1}, {2, 2}, {0, 3}}));
    EXPECT_EQ(e.score, 6.0f);
    Gaps g(3);
    // The factor for the jump from position 1 to 2 of side 1 scales the opening and not the
    // extension: the gap now costs 0.5 * 3 + 1 = 2.5, so the score is 10 - 2.5 = 7.5 and the gap
    // moves between the two pairs.
    g.at(1, 2) = 0.5f;
    EXPECT_EQ(e.run(m, 2, 3, g), (Pairs{{1, 1}, {0, 2}, {2, 3}}));
    EXPECT_EQ(e.score, 7.5f);
    Gaps h(3);
    // The same saving for the jump from the start to position 1, which draws the gap to the front.
    h.at(0, 1) = 0.5f;
    EXPECT_EQ(e.run(m, 2, 3, h), (Pairs{{0, 1}, {1, 2}, {2, 3}}));
    EXPECT_EQ(e.score, 7.5f);
  }
  {
    // Both sides skipped in one jump; the diagonal penalty relieves it.
    const auto m = matrix(3, 3, {5, 0, 0, 0, -10, 0, 0, 0, 5});
    Var e;
    // Going through the middle pair would cost 10. The jump from (1, 1) to (3, 3) skips one
    // position on each side and pays a single opening and two extensions, 3 + 2 = 5, where two
    // separate gaps would cost 8.
    EXPECT_EQ(e.run(m, 3, 3), (Pairs{{1, 1}, {0, 2}, {2, 0}, {3, 3}}));
    EXPECT_EQ(e.score, 5.0f);
    // A negative value here raises the score of the double-sided jump: 5 + 2 = 7.
    e.gd = -2;
    e.run(m, 3, 3);
    EXPECT_EQ(e.score, 7.0f);
    e.gd = 0;
    // The limit is compared with how far a jump advances, so 1 allows only the step to the next
    // position. The pair of -10 has to be taken, 5 - 10 + 5 = 0.
    e.maxgap = 1;
    EXPECT_EQ(e.run(m, 3, 3), (Pairs{{1, 1}, {2, 2}, {3, 3}}));
    EXPECT_EQ(e.score, 0.0f);
  }
  {
    // The maximal gap length bounds the gaps between matched pairs, not the
    // ends: a trailing overhang longer than it costs what the same leading
    // overhang costs, and the match stays where the score puts it.
    Var e;
    e.maxgap = 2;
    const auto lead = matrix(5, 2, {0, 0, 0, 0, 0, 0, 5, 0, 0, 5});
    const auto trail = matrix(5, 2, {5, 0, 0, 5, 0, 0, 0, 0, 0, 0});
    // Two pairs of 5 and a leading gap of three, 10 - (3 + 3) = 4, although the jump from the
    // start to (4, 1) is longer than the limit of 2. The trailing case below comes to the same
    // sum.
    EXPECT_EQ(e.run(lead, 5, 2), (Pairs{{1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 2}}));
    EXPECT_EQ(e.score, 4.0f);
    EXPECT_EQ(e.run(trail, 5, 2), (Pairs{{1, 1}, {2, 2}, {3, 0}, {4, 0}, {5, 0}}));
    EXPECT_EQ(e.score, 4.0f);
  }
  {
    Var e;  // distances
    e.sign = 1, e.go = 3, e.ge = 1;
    const auto m = matrix(2, 3, {0, 5, 5, 5, 0, 5});
    EXPECT_EQ(e.run(m, 2, 3), (Pairs{{1, 1}, {2, 2}, {0, 3}}));
    EXPECT_EQ(e.score, 4.0f);
    e.overhang = 1;
    // Every end is free now: one position on each side before the pair (2, 2), which costs 0, and
    // position 3 of side 2 after it. The diagonal path would also cost 0, and the tie goes to the
    // earliest jump.
    EXPECT_EQ(e.run(m, 2, 3), (Pairs{{0, 1}, {1, 0}, {2, 2}, {0, 3}}));
    EXPECT_EQ(e.score, 0.0f);
  }
  {
    Var e;  // local
    e.local = true;
    auto m = matrix(4, 4, {-1, -1, -1, -1, -1, 3, -1, -1, -1, -1, 3, -1, -1, -1, -1, -1});
    // The table lists both sides in full. The ends outside the matched stretch appear as gaps,
    // side 2 before side 1, but are not charged, so the score is 3 + 3 = 6.
    EXPECT_EQ(e.run(m, 4, 4), (Pairs{{0, 1}, {1, 0}, {2, 2}, {3, 3}, {0, 4}, {4, 0}}));
    EXPECT_EQ(e.score, 6.0f);
    std::fill(m.begin(), m.end(), -1.0f);
    LogCapture cap;
    e.run(m, 4, 4);
    EXPECT_EQ(e.ierr, 1);
    EXPECT_EQ(kortest::message_numbers(cap, "align_vargp"), std::vector<int>{251});
  }
  {
    Var e;  // one side empty
    e.overhang = -5;
    EXPECT_EQ(e.run({}, 0, 3), (Pairs{{0, 1}, {0, 2}, {0, 3}}));
    EXPECT_EQ(e.overhang, 0);
    EXPECT_EQ(e.score, -6.0f);
    // The overhang covers all three positions, so the opening is not charged either.
    e.overhang = 3;
    e.run({}, 0, 3);
    EXPECT_EQ(e.score, 0.0f);
  }
}

TEST(VariableGapEngine, RefusalsAndMessages) {
  for (int n : {0, 100000}) {
    Var e;
    e.n_subopt = n;
    LogCapture cap;
    e.run(matrix(1, 1, {1}), 1, 1);
    EXPECT_EQ(e.ierr, 1);
    EXPECT_EQ(kortest::message_numbers(cap, "align_vargp"), std::vector<int>{218});
  }
  {
    Var e;
    e.diagonal = -3;
    LogCapture cap;
    e.run(matrix(1, 1, {1}), 1, 1);
    EXPECT_EQ(kortest::message_numbers(cap, "align_vargp"), std::vector<int>{60});
  }
  {
    Var e;  // no jump at all: no path to the end
    e.maxgap = 0;
    LogCapture cap;
    e.run(matrix(1, 1, {1}), 1, 1);
    EXPECT_EQ(e.ierr, 1);
    EXPECT_EQ(kortest::message_numbers(cap, "align_vargp"), std::vector<int>{61});
  }
  {
    Var e;
    e.local = true;
    // An overhang has no use in a local run. It is answered with a message, not an error, and the
    // alignment is still made.
    e.overhang = 2;
    LogCapture cap;
    e.run(matrix(1, 1, {1}), 1, 1);
    EXPECT_EQ(e.ierr, 0);
    EXPECT_EQ(kortest::message_numbers(cap, "align_vargp"), std::vector<int>{250});
  }
}

TEST(VariableGapEngine, SuboptimalIterations) {
  kortest::ScratchDir dir;
  in_scratch(dir, [] {
    Var e;
    e.n_subopt = 2;
    // The first alignment is the diagonal with 15. Its pairs lowered by 10 score -5 each, -15
    // together, so the second iteration does better one column over: two pairs of 0 and two end
    // gaps of -4 give -8, as checked below.
    e.subopt_offset = -10;
    LogCapture cap;
    const Pairs p = e.run(matrix(3, 3, {5, 0, 0, 0, 5, 0, 0, 0, 5}), 3, 3);
    ASSERT_EQ(e.ierr, 0);
    EXPECT_EQ(p, (Pairs{{0, 1}, {1, 2}, {2, 3}, {3, 0}}));
    EXPECT_EQ(e.score, -8.0f);
    const std::string rep = kortest::read_file("suboptimal_alignments2d.out");
    EXPECT_EQ(count_of(rep, "ALIGNMENT: "), 2);
    EXPECT_NE(rep.find("SEQ1:     1    2    3"), std::string::npos) << rep;
  });
  // A failing later iteration leaves no report behind.
  kortest::ScratchDir dir2;
  in_scratch(dir2, [] {
    Var e;
    e.local = true;
    e.n_subopt = 2;
    // The single entry of 1 serves the first iteration; lowered by 10 it is -9, so the second
    // finds no positive cell and the whole run fails.
    e.subopt_offset = -10;
    LogCapture cap;
    e.run(matrix(1, 1, {1}), 1, 1);
    EXPECT_EQ(e.ierr, 1);
    EXPECT_FALSE(kortest::exists("suboptimal_alignments2d.out"));
  });
}

// ---- the oracle of the variable-gap engine ----------------------------------

struct VarCase {
  int n1, n2, oh, maxgap, diagonal;
  float go, ge, gd, offset;
  bool local;
  std::vector<float> w;  // pair costs, column-major
  // A placeholder of dimension 0; each trial replaces it with factors sized for its sides.
  Gaps g{0};
};

bool in_var_band(const VarCase& c, int i, int j) {
  const float a = float(c.n1 + 1), b = float(c.n2 + 1);
  // The same half-width as for the linear engine. Border cells are not handled here: the callers
  // ask only about matched pairs, with i and j from 1.
  const float wb = (float(c.diagonal) / std::sqrt(2.0f)) * (a / b + b / a) / std::sqrt(a * a + b * b);
  auto edge = [&](float d) {
    float x = b * (float(i) / a + d);
    x = std::clamp(x, -2.0f, b + 1.0f);
    return static_cast<int>(x);
  };
  // The upper edge lets in one more column than the linear band does: with hi at 3, column 4 is
  // also allowed when side 2 is that long.
  const int lo = std::max(1, edge(-wb)), hi = std::min(c.n2, edge(wb));
  return j >= lo && j <= std::min(hi + 1, c.n2);
}

float var_best(const VarCase& c) {
  const float inf = std::numeric_limits<float>::infinity();
  // The price of a jump from (ip, jp) to (i, j) comes from the engine's own gappen. The oracle
  // therefore checks the search over paths and not the price of a single jump, which the worked
  // cases pin down by number.
  auto pen = [&](int i, int j, int ip, int jp) {
    return dynprog_routines::gappen(i, j, ip, jp, c.n1, c.n2, c.oh, c.go, c.ge, c.gd, c.g.view());
  };
  // The distance advanced is compared, so a limit of 1 leaves just the step to the next position
  // on each side.
  auto within = [&](int i, int j, int ip, int jp) { return i - ip <= c.maxgap && j - jp <= c.maxgap; };
  auto cost = [&](int i, int j) {
    return c.w[(i - 1) + static_cast<size_t>(c.n1) * (j - 1)] + (c.local ? c.offset : 0.0f);
  };
  float best = inf;
  // From a matched pair on: every chain of later pairs, then the end.
  std::function<void(int, int, float)> rec = [&](int i, int j, float acc) {
    // A local path may stop at any matched pair. A global one has to pay for the jump to the end,
    // and that jump is tested neither against the gap limit nor against the band.
    if (c.local) best = std::min(best, acc);
    if (!c.local) best = std::min(best, acc + pen(c.n1 + 1, c.n2 + 1, i, j));
    // The next pair lies further along on both sides. Trying every such pair, and from there every
    // later one, covers all chains of pairs.
    for (int a = i + 1; a <= c.n1; ++a)
      for (int b = j + 1; b <= c.n2; ++b)
        if (within(a, b, i, j) && in_var_band(c, a, b)) rec(a, b, acc + pen(a, b, i, j) + cost(a, b));
  };
  if (c.local) {
    for (int a = 1; a <= c.n1; ++a)
      for (int b = 1; b <= c.n2; ++b) {
        if (!in_var_band(c, a, b)) continue;
        // A local path may begin at any cell before the pair, the borders included. If the gap
        // limit rules out all of them, the pair cannot open a path and is skipped.
        float first = inf;  // the cheapest start cell
        for (int ip = 0; ip < a; ++ip)
          for (int jp = 0; jp < b; ++jp)
            if (within(a, b, ip, jp)) first = std::min(first, pen(a, b, ip, jp));
        if (first < inf) rec(a, b, first + cost(a, b));
      }
    return best;
  }
  // The virtual cell (0, 0) is the start; its own jump to the end covers the alignment without any
  // pair.
  rec(0, 0, 0.0f);
  // Or first over a border cell, priced as the jump from the start to (i+1, 1).
  for (int i = 1; i <= c.n1; ++i) {
    // The border cell (i, 0) gives leading gaps a second way round the gap limit. With a limit of
    // 2 the pair (4, 1) cannot be reached from the start at once, but it can from (3, 0), whose
    // price is that of the jump from the start to (4, 1).
    const float border = pen(i + 1, 1, 0, 0);
    best = std::min(best, border + pen(c.n1 + 1, c.n2 + 1, i, 0));
    for (int a = i + 1; a <= c.n1; ++a)
      for (int b = 1; b <= c.n2; ++b)
        if (within(a, b, i, 0) && in_var_band(c, a, b)) rec(a, b, border + pen(a, b, i, 0) + cost(a, b));
  }
  // The same for leading positions of side 2, over the border cells (0, j).
  for (int j = 1; j <= c.n2; ++j) {
    const float border = pen(1, j + 1, 0, 0);
    best = std::min(best, border + pen(c.n1 + 1, c.n2 + 1, 0, j));
    for (int a = 1; a <= c.n1; ++a)
      for (int b = j + 1; b <= c.n2; ++b)
        if (within(a, b, 0, j) && in_var_band(c, a, b)) rec(a, b, border + pen(a, b, 0, j) + cost(a, b));
  }
  return best;
}

// The cost of the engine's matched pairs, charged jump by jump; the first
// jump may pass over a border cell, as the engine's borders allow.
float var_path_cost(const VarCase& c, const Pairs& p) {
  auto pen = [&](int i, int j, int ip, int jp) {
    return dynprog_routines::gappen(i, j, ip, jp, c.n1, c.n2, c.oh, c.go, c.ge, c.gd, c.g.view());
  };
  Pairs m;
  for (auto [a, b] : p)
    if (a > 0 && b > 0) m.emplace_back(a, b);
  // The end is added as a last entry, so the list is never empty and front() is valid even when
  // nothing is matched.
  m.emplace_back(c.n1 + 1, c.n2 + 1);
  const auto [fa, fb] = m.front();
  float first = pen(fa, fb, 0, 0);
  // The cheapest way to the first pair: the straight jump or one over a border cell. No gap limit
  // or band is applied here, so the result is comparable with the oracle only when neither
  // confines the case.
  for (int i = 1; i < fa; ++i) first = std::min(first, pen(i + 1, 1, 0, 0) + pen(fa, fb, i, 0));
  for (int j = 1; j < fb; ++j) first = std::min(first, pen(1, j + 1, 0, 0) + pen(fa, fb, 0, j));
  float acc = first;
  // Each matched pair adds its own cost and the jump to the next entry. The loop stops before the
  // end entry, which has no matrix cell.
  for (size_t k = 0; k + 1 < m.size(); ++k) {
    const auto [a, b] = m[k];
    acc += c.w[(a - 1) + static_cast<size_t>(c.n1) * (b - 1)] + pen(m[k + 1].first, m[k + 1].second, a, b);
  }
  return acc;
}

TEST(VariableGapEngine, AgreesWithAnExhaustiveOracle) {
  std::mt19937 rng(99);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int checked_paths = 0;
  for (int trial = 0; trial < 400; ++trial) {
    VarCase c;
    c.n1 = pick(0, 4);
    c.n2 = pick(0, 4);
    c.oh = pick(0, 2);
    // Gap limits, bands and local runs are spread over the trials with the remainders 3, 4 and 5,
    // so they also occur together.
    c.maxgap = (trial % 3 == 1) ? pick(1, 3) : 99;
    c.diagonal = (trial % 4 == 2) ? pick(0, 3) : 99;
    c.local = trial % 5 == 0;
    c.go = float(pick(0, 4));
    c.ge = float(pick(0, 2));
    c.gd = float(pick(-1, 1)) * 0.5f;
    c.offset = float(pick(-2, 2));
    c.g = Gaps(std::max(c.n1, c.n2) + 1);
    // Factors from 0 to 2 in steps of one half, for the borders too. Halves times small integers
    // are exact in float, so the scores can still be compared with EXPECT_EQ.
    for (float& v : c.g.v) v = float(pick(0, 4)) * 0.5f;
    for (int k = 0; k < c.n1 * c.n2; ++k) c.w.push_back(float(pick(-6, 4)));
    const bool dist = trial % 2 == 1;
    Var e;
    e.sign = dist ? 1.0f : -1.0f;
    const float s = e.sign;
    e.go = s * c.go;
    e.ge = s * c.ge;
    e.gd = s * c.gd;
    e.offset = s * c.offset;
    e.overhang = c.oh;
    e.maxgap = c.maxgap;
    e.diagonal = c.diagonal;
    e.local = c.local;
    std::vector<float> m(c.w.size());
    for (size_t k = 0; k < m.size(); ++k) m[k] = s * c.w[k];
    LogCapture quiet;
    const Pairs p = e.run(m, c.n1, c.n2, c.g);
    SCOPED_TRACE("trial " + std::to_string(trial));
    const float best = var_best(c);
    if (c.local) {
      // A refusal is expected when no local path costs less than 0, and also when the best cost
      // lies above the matrix offset: with an offset of -2 and a best cost of -1 the engine must
      // fail.
      if (!(best < 0) || best > c.offset) {
        EXPECT_EQ(e.ierr, 1);
        continue;
      }
      ASSERT_EQ(e.ierr, 0);
      EXPECT_EQ(s * e.score, best);
      continue;
    }
    if (std::isinf(best)) {
      EXPECT_EQ(e.ierr, 1);
      continue;
    }
    ASSERT_EQ(e.ierr, 0);
    EXPECT_EQ(s * e.score, best);
    // The path is priced again only where nothing was confined, because var_path_cost knows no
    // limits.
    if (c.maxgap >= 99 && c.diagonal >= 99) {
      EXPECT_EQ(var_path_cost(c, p), best);
      ++checked_paths;
    }
  }
  // Guards the check above against falling silent: about 160 of the 400 trials should reach it, so
  // a change to the choice of cases that starves it fails here.
  EXPECT_GT(checked_paths, 50);
}

}  // namespace

// ---------------------------------------------------------------------------
// The vector passes against the scalar fills
// ---------------------------------------------------------------------------

namespace {

std::vector<std::string> read_sequences(const std::string& path) {
  std::vector<std::string> seqs;
  std::istringstream in(kortest::read_file(path));
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    // A header line opens a new sequence. The letters that follow go to the last one, so the file
    // has to begin with a header.
    if (line[0] == '>') {
      seqs.emplace_back();
      continue;
    }
    // Only capital letters are kept; blanks, line-end characters and other marks are dropped, and
    // a sequence may span several lines.
    for (char c : line)
      if (c >= 'A' && c <= 'Z') seqs.back() += c;
  }
  return seqs;
}

// The similarity matrix of the library (times 100): its code line and its
// rows.
void library_matrix(std::string& codes, std::vector<std::vector<float>>& rows) {
  std::istringstream in(kortest::read_file(kortest::source_dir() + "/korlib/rq1.sim.mat"));
  std::string line;
  codes.clear();
  rows.clear();
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // The first line that is neither empty nor a remark gives the codes, and each later one is a
    // row. A letter's place in the code line is its index into the rows and into the values of a
    // row.
    if (codes.empty()) {
      codes = line;
      continue;
    }
    std::istringstream w(line);
    rows.emplace_back(codes.size());
    // The row was created with zeros, so values absent from a short line stay 0.
    for (float& v : rows.back()) w >> v;
  }
}

// That matrix as the pair matrix of two sequences, column-major (-400 for
// a letter it has no code for).
std::vector<float> similarity_matrix(const std::string& a, const std::string& b) {
  std::string codes;
  std::vector<std::vector<float>> rows;
  library_matrix(codes, rows);
  std::vector<float> m(a.size() * b.size());
  for (size_t j = 0; j < b.size(); ++j)
    for (size_t i = 0; i < a.size(); ++i) {
      // find gives npos for a letter without a code, and that is tested before p and q are used as
      // indices.
      const size_t p = codes.find(a[i]), q = codes.find(b[j]);
      m[i + a.size() * j] = (p == std::string::npos || q == std::string::npos) ? -400.0f : rows[p][q];
    }
  return m;
}

struct EngineRun {
  float score = 0;
  int naln = 0, ierr = 0;
  Pairs pairs;
  // Stays empty when the run wrote no report, so two runs without one compare equal.
  std::string report;
};

// The engine's run with the scalar fills or the vector passes (exact: the
// linear engine's integer pass where it applies, else the floating-point
// passes alone).
template <class Engine, class Configure>
EngineRun run_with(dynprog_vector_routines::engine kind, const Configure& configure, const std::vector<float>& m,
                   int n1, int n2, bool exact = true) {
  // Both switches hold for the whole process. They are set before the run and put back to the
  // vector engine with its exact pass afterwards, so that the next test does not inherit a choice.
  dynprog_vector_routines::set_engine(kind);
  dynprog_vector_routines::set_exact_pass(exact);
  kortest::ScratchDir dir;
  EngineRun r;
  // A new engine object for each run: no table, score or count from an earlier run can pass for a
  // result of this one.
  Engine e;
  configure(e);
  in_scratch(dir, [&] {
    LogCapture cap;
    r.pairs = e.run(m, n1, n2);
    // The two engines use different report names. The scratch directory is new, so a file found
    // here was written by this run.
    for (const char* f : {"suboptimal_alignments.out", "suboptimal_alignments2d.out"})
      if (std::filesystem::exists(f)) r.report = kortest::read_file(f);
  });
  dynprog_vector_routines::set_engine(dynprog_vector_routines::engine::vector);
  dynprog_vector_routines::set_exact_pass(true);
  r.score = e.score;
  r.naln = e.naln;
  r.ierr = e.ierr;
  return r;
}

// Runs the engine configured by configure with the scalar fills, with the
// vector passes and with the floating-point vector passes alone: the same
// score to the bit, the same alignment and report.
template <class Engine, class Configure>
void expect_same_runs(const Configure& configure, const std::vector<float>& m, int n1, int n2,
                      const std::string& what) {
  // The scalar run is the reference; it is made once and compared with both vector variants.
  const EngineRun s = run_with<Engine>(dynprog_vector_routines::engine::scalar, configure, m, n1, n2);
  for (const bool exact : {true, false}) {
    const EngineRun v = run_with<Engine>(dynprog_vector_routines::engine::vector, configure, m, n1, n2, exact);
    const std::string w = what + (exact ? "" : ", floating-point passes");
    EXPECT_EQ(v.ierr, s.ierr) << w;
    // After a refusal there is no score or alignment to compare.
    if (s.ierr != 0) return;
    // The bits are compared and not the values, so 0.0 against -0.0 would fail although the two
    // are equal as floats.
    EXPECT_EQ(std::bit_cast<uint32_t>(v.score), std::bit_cast<uint32_t>(s.score)) << w << ": " << v.score << " "
                                                                                  << s.score;
    EXPECT_EQ(v.naln, s.naln) << w;
    EXPECT_EQ(v.pairs, s.pairs) << w;
    EXPECT_EQ(v.report, s.report) << w;
  }
}

}  // namespace

namespace {

// The settings of the variable-gap engine's runs: similarities (distances
// when marked), penalties on the matrix's scale of 100.
struct VarSetting {
  // The rows of the table below are filled by position, so the order of these fields must not
  // change without them. varied chooses between gap factors that differ from jump to jump and
  // factors of 1.0.
  const char* what;
  float go, ge, gd, offset, subopt_offset;
  int overhang, maxgap, n_subopt, diagonal;
  bool local, traceback, distances, varied;
};
// As an example, the row with band 6 reads: overhang 4, maximal gap 12, one iteration, diagonal
// limit 6. The value 99999 is longer than any side used here and so means no limit.
const VarSetting var_settings[] = {
    {"global, maximal gap 50", -1000, -100, 0, 0, 0, 0, 50, 1, 99999, false, true, false, false},
    {"global, gap factors", -300, -100, 0, 0, 0, 0, 50, 1, 99999, false, true, false, true},
    {"global, end gaps free", -300, -100, 0, 0, 0, 99999, 50, 1, 99999, false, true, false, true},
    {"global, overhang 3, maximal gap 8", -300, -100, 0, 0, 0, 3, 8, 1, 99999, false, true, false, true},
    {"global, every gap length", -300, -100, 0, 0, 0, 0, 99999, 1, 99999, false, true, false, true},
    {"global, maximal gap 1", -300, -100, 0, 0, 0, 2, 1, 1, 99999, false, true, false, true},
    {"global, maximal gap 2", -300, -100, 0, 0, 0, 0, 2, 1, 99999, false, true, false, true},
    {"global, maximal gap 5", -300, -100, 0, 0, 0, 1, 5, 1, 99999, false, true, false, true},
    {"global, band 20", -300, -100, 0, 0, 0, 0, 50, 1, 20, false, true, false, true},
    {"global, band 6, overhang 4", -300, -100, 0, 0, 0, 4, 12, 1, 6, false, true, false, true},
    {"global, score only", -300, -100, 0, 0, 0, 0, 50, 1, 99999, false, false, false, true},
    {"global, distances", 300, 100, 0, 0, 0, 2, 50, 1, 99999, false, true, true, true},
    {"global, no extension", -300, 0, 0, 0, 0, 0, 50, 1, 99999, false, true, false, true},
    {"global, no opening", 0, -100, 0, 0, 0, 0, 50, 1, 99999, false, true, false, true},
    {"global, gap diagonal penalty", -300, -100, -50, 0, 0, 0, 20, 1, 99999, false, true, false, true},
    {"local", -300, -100, 0, 0, 0, 0, 50, 1, 99999, true, true, false, true},
    {"local, matrix offset", -300, -100, 0, -150, 0, 0, 50, 1, 99999, true, true, false, true},
    {"local, overhang 2, band 15", -300, -100, 0, 0, 0, 2, 50, 1, 15, true, true, false, true},
    {"local, distances", 300, 100, 0, 100, 0, 0, 50, 1, 99999, true, true, true, true},
    {"suboptimal", -300, -100, 0, 0, -300, 0, 50, 3, 99999, false, true, false, true},
    {"suboptimal local", -300, -100, 0, 0, -300, 0, 50, 3, 99999, true, true, false, true},
};

// The same runs of the variable-gap engine with its gap factors.
template <class Configure>
void expect_same_var_runs(const Configure& configure, const std::vector<float>& m, int n1, int n2, const Gaps& g,
                          const std::string& what) {
  // run_with creates its engine itself and calls run with a matrix and two lengths. This type fits
  // the variable-gap engine to that form: its run hides those of Var and adds the factors that
  // configure has stored.
  struct WithGaps : Var {
    const Gaps* g = nullptr;
    Pairs run(const std::vector<float>& mm, int a, int b) { return Var::run(mm, a, b, *g); }
  };
  expect_same_runs<WithGaps>(
      [&](WithGaps& e) {
        configure(e);
        // Only the address is kept; g outlives the runs because they end before this function
        // returns.
        e.g = &g;
      },
      m, n1, n2, what);
}

}  // namespace

TEST(VectorPasses, GiveTheScalarFillsResultsOnRealPairs) {
  const auto seqs = read_sequences(std::string(KOR_TEST_DATA) + "/sequence_pairs.fa");
  ASSERT_GE(seqs.size(), 2u);
  std::vector<std::pair<std::string, std::string>> pairs;
  // Neighbouring sequences form a pair; with an odd number the last one is left out.
  for (size_t k = 0; k + 1 < seqs.size(); k += 2) pairs.emplace_back(seqs[k], seqs[k + 1]);
  // Short and ragged sides: strips of one lane, sides shorter than a strip.
  pairs.emplace_back(seqs[0].substr(0, 1), seqs[1].substr(0, 17));
  pairs.emplace_back(seqs[0].substr(0, 9), seqs[1].substr(3, 1));
  pairs.emplace_back(seqs[2].substr(5, 7), seqs[3].substr(0, 8));
  struct Setting {
    // The rows below follow this order of fields: gap values, sign and offsets, then overhang,
    // iterations and diagonal limit, then the three flags.
    const char* what;
    float go, ge, sign, offset, subopt_offset;
    int overhang, n_subopt, diagonal;
    bool local, traceback, distances;
  };
  const Setting settings[] = {
      {"global", -1000, -100, -1, 0, 0, 0, 1, 99999, false, true, false},
      {"global, end gaps free", -1000, -100, -1, 0, 0, 99999, 1, 99999, false, true, false},
      {"global, overhang 4", -600, -50, -1, 0, 0, 4, 1, 99999, false, true, false},
      {"global, score only", -1000, -100, -1, 0, 0, 0, 1, 99999, false, false, false},
      {"global, distances", 1000, 100, 1, 0, 0, 2, 1, 99999, false, true, true},
      {"global, band 6", -1000, -100, -1, 0, 0, 0, 1, 6, false, true, false},
      {"global, band 25, overhang 3", -1000, -100, -1, 0, 0, 3, 1, 25, false, true, false},
      {"global, band 40, score only", -1000, -100, -1, 0, 0, 0, 1, 40, false, false, false},
      {"global, band 15, distances", 1000, 100, 1, 0, 0, 0, 1, 15, false, true, true},
      {"local", -1000, -100, -1, 0, 0, 0, 1, 99999, true, true, false},
      {"local, matrix offset", -800, -100, -1, -150, 0, 0, 1, 99999, true, true, false},
      {"local, score only", -1000, -100, -1, 0, 0, 0, 1, 99999, true, false, false},
      {"local, distances", 1000, 100, 1, 0, 0, 0, 1, 99999, true, true, true},
      {"local, band 10", -1000, -100, -1, 0, 0, 0, 1, 10, true, true, false},
      {"suboptimal", -1000, -100, -1, 0, -300, 0, 3, 99999, false, true, false},
      {"suboptimal local", -1000, -100, -1, 0, -300, 0, 3, 99999, true, true, false},
      {"suboptimal, band 20", -1000, -100, -1, 0, -300, 0, 3, 20, false, true, false},
  };
  struct Matrix {
    int n1, n2;
    std::vector<float> m;
  };
  std::vector<Matrix> cases;
  for (const auto& [a, b] : pairs)
    cases.push_back({static_cast<int>(a.size()), static_cast<int>(b.size()), similarity_matrix(a, b)});
  // Three values only: ties everywhere, for the choices of the traceback.
  std::mt19937 rng(67);
  for (const auto& [n1, n2] : {std::pair{40, 37}, std::pair{23, 64}, std::pair{9, 9}}) {
    std::vector<float> m(static_cast<size_t>(n1) * n2);
    // The remainder is converted to int before 1 is taken off, as rng gives unsigned numbers. The
    // entries are -100, 0 and 100.
    for (float& x : m) x = 100.0f * static_cast<float>(static_cast<int>(rng() % 3) - 1);
    cases.push_back({n1, n2, m});
  }
  for (const auto& [n1, n2, m] : cases) {
    // Distances: global ones all positive, local ones below 0 where alike.
    std::vector<float> d(m.size()), dl(m.size());
    for (size_t k = 0; k < m.size(); ++k) {
      // A similarity of 300 becomes a distance of 200 for the global runs and of -200 for the
      // local ones, which need negative entries to find anything.
      d[k] = 500.0f - m[k];
      dl[k] = 100.0f - m[k];
    }
    for (const Setting& st : settings) {
      // Every field the setting covers is assigned, since each run begins with a new Lin that
      // holds the defaults for small similarities.
      auto configure = [&st](Lin& e) {
        e.go = st.go;
        e.ge = st.ge;
        e.sign = st.sign;
        e.offset = st.offset;
        e.subopt_offset = st.subopt_offset;
        e.overhang = st.overhang;
        e.n_subopt = st.n_subopt;
        e.local = st.local;
        e.traceback = st.traceback;
        e.diagonal = st.diagonal;
      };
      const std::string what = std::string(st.what) + " " + std::to_string(n1) + "x" + std::to_string(n2);
      const std::vector<float>& mm = st.distances ? (st.local ? dl : d) : m;
      expect_same_runs<Lin>(configure, mm, n1, n2, "linear " + what);
      // The matrix read by columns: the same run with either engine.
      for (auto kind : {dynprog_vector_routines::engine::scalar, dynprog_vector_routines::engine::vector}) {
        // Both runs use the same engine, so a difference here comes from reading by columns and
        // not from the vector passes.
        const EngineRun whole = run_with<Lin>(kind, configure, mm, n1, n2);
        const EngineRun cols = run_with<Lin>(kind, [&](Lin& e) { configure(e); e.by_columns = true; }, mm, n1, n2);
        EXPECT_EQ(cols.ierr, whole.ierr) << "by columns, " << what;
        EXPECT_EQ(std::bit_cast<uint32_t>(cols.score), std::bit_cast<uint32_t>(whole.score)) << "by columns, " << what;
        EXPECT_EQ(cols.pairs, whole.pairs) << "by columns, " << what;
        EXPECT_EQ(cols.report, whole.report) << "by columns, " << what;
      }
    }
    // The variable-gap engine: gap factors of 1.0, and factors that vary
    // from stretch to stretch as a template's do.
    const int ng = std::max(n1, n2) + 1;
    const Gaps flat(ng);
    Gaps varied(ng);
    // The factors run from 0.5 to 2.5 in quarters, which float holds exactly: at(1, 2) is 0.5 +
    // 0.25 * (13 % 9) = 1.5. The loops go to ng + 1, so the borders for the start and the end vary
    // too.
    for (int ip = 0; ip <= ng + 1; ++ip)
      for (int i = 0; i <= ng + 1; ++i) varied.at(ip, i) = 0.5f + 0.25f * static_cast<float>((7 * ip + 3 * i) % 9);
    for (const VarSetting& st : var_settings) {
      auto configure = [&st](Var& e) {
        e.go = st.go;
        e.ge = st.ge;
        e.gd = st.gd;
        // The table holds no sign; it follows from the distances flag, and the gap values in the
        // row must already have the matching sign.
        e.sign = st.distances ? 1.0f : -1.0f;
        e.offset = st.offset;
        e.subopt_offset = st.subopt_offset;
        e.overhang = st.overhang;
        e.maxgap = st.maxgap;
        e.n_subopt = st.n_subopt;
        e.local = st.local;
        e.traceback = st.traceback;
        e.diagonal = st.diagonal;
      };
      const std::string what = std::string("variable gaps, ") + st.what + " " + std::to_string(n1) + "x" +
                               std::to_string(n2);
      expect_same_var_runs(configure, st.distances ? (st.local ? dl : d) : m, n1, n2, st.varied ? varied : flat,
                           what);
    }
  }
}

// The linear engine's integer pass where its rules let it (integer costs
// whose sums stay exact, an opening that costs at least the extension, no
// negative zero) and the floating-point pass where they do not: matrices
// and gaps at the edges of the rules, sides whose vertical gaps cross many
// lanes' stretches, and ties everywhere.
TEST(VectorPasses, TheIntegerPassAndItsRefusalsGiveTheScalarFillsResults) {
  struct Case {
    const char* what;
    int n1, n2;
    // The shift is added after scaling, so 0.5 makes every entry a non-integer.
    float scale, shift;
    int spread;  // entries scale * (-spread..spread) + shift
  };
  // Float holds every integer up to 2^24 = 16777216. Distances reach 11 times the scale, so 150
  // pairs can add up to 13.2 million at a scale of 8000 and to 33 million at 20000.
  const Case cases[] = {
      {"side 1 long", 300, 12, 100, 0, 5},
      {"side 2 long", 12, 300, 100, 0, 5},
      {"one row", 1, 200, 100, 0, 5},
      {"one column", 200, 1, 100, 0, 5},
      {"sides shorter than the lanes", 3, 7, 100, 0, 5},
      {"two values, ties everywhere", 61, 67, 100, 0, 1},
      {"halves, no integer", 50, 45, 100, 0.5f, 5},
      {"sums near 2^24", 150, 150, 8000, 0, 5},
      {"sums past 2^24", 150, 150, 20000, 0, 5},
  };
  struct Gap {
    const char* what;
    float go, ge;
  };
  // Each row after the first strains one rule: costs of zero, which turn into -0.0 when negated;
  // an opening cheaper than the extension; and an extension that costs nothing.
  const Gap gaps[] = {{"gaps -1000/-100", -1000, -100},
                      {"no gap costs (negative zeros)", 0, 0},
                      {"an opening bonus", 300, -100},
                      {"no extension", -500, 0}};
  struct Setting {
    const char* what;
    int overhang;
    bool local, traceback, distances;
    float offset;
  };
  const Setting settings[] = {{"global", 0, false, true, false, 0},
                              {"global, overhang 5", 5, false, true, false, 0},
                              {"global, score only", 0, false, false, false, 0},
                              {"local", 0, true, true, false, 0},
                              {"local, matrix offset", 0, true, true, false, -150},
                              {"global, distances", 2, false, true, true, 0}};
  std::mt19937 rng(90);
  for (const Case& c : cases) {
    std::vector<float> m(static_cast<size_t>(c.n1) * c.n2), d(m.size());
    for (size_t k = 0; k < m.size(); ++k) {
      // With a spread of 5 the remainder runs from 0 to 10 and the factor from -5 to 5. The
      // conversion to int has to come before the subtraction, because the numbers drawn are
      // unsigned.
      m[k] = c.scale * static_cast<float>(static_cast<int>(rng() % (2 * c.spread + 1)) - c.spread) + c.shift;
      // The largest entry is 5 * scale plus a shift of at most 0.5, so the distances stay
      // positive.
      d[k] = 6.0f * c.scale - m[k];
    }
    for (const Gap& g : gaps)
      for (const Setting& st : settings) {
        auto configure = [&](Lin& e) {
          // For distances the gap values change sign with the matrix. A value of 0 becomes -0.0
          // here, which is the case named in the table of gaps.
          e.go = st.distances ? -g.go : g.go;
          e.ge = st.distances ? -g.ge : g.ge;
          e.sign = st.distances ? 1.0f : -1.0f;
          e.offset = st.offset;
          e.overhang = st.overhang;
          e.local = st.local;
          e.traceback = st.traceback;
          // The default limit of 99 would confine the path on sides of 150 to 300 positions.
          e.diagonal = 99999;
          e.by_columns = true;
        };
        expect_same_runs<Lin>(configure, st.distances ? d : m, c.n1, c.n2,
                              std::string(c.what) + ", " + g.what + ", " + st.what);
      }
  }
}

// The engine on a matrix by residue type (a one-sequence block against
// another) gives the runs of that matrix written out, with every engine.
TEST(VectorPasses, AMatrixByResidueTypeGivesTheRunsOfTheMatrix) {
  const auto seqs = read_sequences(std::string(KOR_TEST_DATA) + "/sequence_pairs.fa");
  ASSERT_GE(seqs.size(), 4u);
  // The library's matrix by type (its code line's order, 1..20), a 21st
  // type for any other letter.
  std::string codes;
  std::vector<std::vector<float>> rows;
  library_matrix(codes, rows);
  // One type more than the library has letters, for everything it does not know.
  const int nt = static_cast<int>(codes.size()) + 1;
  // All pairs begin at -400 and the loops below overwrite those of known letters, so the row and
  // column of the extra type keep it. That is the value similarity_matrix gives unknown letters,
  // and the two matrices have to agree for the runs to be equal.
  std::vector<float> pair(static_cast<size_t>(nt) * nt, -400.0f);
  for (int a = 0; a + 1 < nt; ++a)
    for (int b = 0; b + 1 < nt; ++b) pair[static_cast<size_t>(b) * nt + a] = rows[a][b];
  auto types_of = [&](const std::string& s) {
    std::vector<int32_t> t;
    for (char c : s) {
      const size_t p = codes.find(c);
      // Types count from 1: the first letter of the code line is type 1 and an unknown letter is
      // type nt.
      t.push_back(p == std::string::npos ? nt : static_cast<int32_t>(p) + 1);
    }
    return t;
  };
  struct Setting {
    const char* what;
    float subopt_offset;
    int overhang, n_subopt, diagonal;
    bool local;
  };
  const Setting settings[] = {{"global", 0, 0, 1, 99999, false},
                              {"global, overhang 3", 0, 3, 1, 99999, false},
                              {"local", 0, 0, 1, 99999, true},
                              {"band 20", 0, 0, 1, 20, false},
                              {"suboptimal", -300, 0, 3, 99999, false}};
  for (size_t k = 0; k + 1 < 4; k += 2) {
    const std::string a = seqs[k] + "XB", b = "Z" + seqs[k + 1];  // letters of no type of the matrix too
    const auto t1 = types_of(a), t2 = types_of(b);
    // The type matrix holds pointers into pair, t1 and t2, so these must stay alive and unchanged
    // for all the runs below.
    const dynprog_vector_routines::type_matrix tm{pair.data(), nt, t1.data(), t2.data()};
    const int n1 = static_cast<int>(a.size()), n2 = static_cast<int>(b.size());
    const std::vector<float> m = similarity_matrix(a, b);
    for (const Setting& st : settings)
      for (auto kind : {dynprog_vector_routines::engine::scalar, dynprog_vector_routines::engine::vector})
        for (const bool exact : {true, false}) {
          auto configure = [&](Lin& e) {
            e.go = -1000;
            e.ge = -100;
            e.overhang = st.overhang;
            e.n_subopt = st.n_subopt;
            e.subopt_offset = st.subopt_offset;
            e.diagonal = st.diagonal;
            e.local = st.local;
          };
          const std::string what = std::string(st.what) + " " + std::to_string(n1) + "x" + std::to_string(n2) +
                                   (kind == dynprog_vector_routines::engine::scalar ? ", scalar" : "") +
                                   (exact ? "" : ", floating-point passes");
          const EngineRun whole = run_with<Lin>(kind, configure, m, n1, n2, exact);
          // The same settings with the type matrix added. m is still passed, but run does not read
          // it once types is set.
          const EngineRun typed = run_with<Lin>(
              kind, [&](Lin& e) { configure(e); e.types = &tm; }, m, n1, n2, exact);
          ASSERT_EQ(whole.ierr, 0) << what;
          EXPECT_EQ(typed.ierr, 0) << what;
          EXPECT_EQ(std::bit_cast<uint32_t>(typed.score), std::bit_cast<uint32_t>(whole.score)) << what;
          EXPECT_EQ(typed.pairs, whole.pairs) << what;
          EXPECT_EQ(typed.report, whole.report) << what;
        }
  }
}

TEST(VectorPasses, TheStripedLocalScoreIsTheRowFillsScore) {
  // Profiles of real sequences (the similarity matrix's rows, in integers)
  // and random ones, against real and random sequences; query lengths on
  // and off the lane count.
  const auto seqs = read_sequences(std::string(KOR_TEST_DATA) + "/sequence_pairs.fa");
  ASSERT_GE(seqs.size(), 2u);
  std::mt19937 rng(670);
  struct Case {
    std::vector<int32_t> rows;  // m x nsym
    int m, nsym;
    std::vector<uint8_t> cols;
  };
  std::vector<Case> cases;
  const std::string alpha = "ACDEFGHIKLMNPQRSTVWY";
  // The pairs at a tenth of the matrix's scale, and a sequence against
  // itself at full scale (a score beyond the 16-bit lanes' reach).
  for (size_t k = 0; k + 1 < seqs.size(); k += 2) {
    for (const bool self : {false, true}) {
      // The comparison of a sequence with itself is made for the first one alone.
      if (self && k > 0) continue;
      const std::string& a = seqs[k];
      const std::string& b = self ? seqs[k] : seqs[k + 1];
      // Scoring the query against the alphabet gives a profile: entry (i, s) is the score of query
      // position i against the letter alpha[s].
      const std::vector<float> sim = similarity_matrix(a, alpha);
      Case c{{}, static_cast<int>(a.size()), 20, {}};
      for (int i = 0; i < c.m; ++i)
        for (int s = 0; s < 20; ++s)
          c.rows.push_back(static_cast<int32_t>(sim[i + a.size() * s]) / (self ? 1 : 10));
      // A letter outside the alphabet still gets a valid symbol: find returns npos, and npos % 20
      // is 15. The reference and the striped pass read the same symbols, so the choice does not
      // affect the comparison.
      for (char x : b) c.cols.push_back(static_cast<uint8_t>(alpha.find(x) % 20));
      cases.push_back(c);
    }
  }
  for (const int m : {1, 7, 8, 9, 63, 130}) {
    Case c{{}, m, 21, {}};
    // Scores from -12 to 8 average below 0, so the best alignment stays a local stretch and does
    // not simply grow with the length.
    for (int i = 0; i < m * 21; ++i) c.rows.push_back(static_cast<int32_t>(rng() % 21) - 12);
    for (int j = 0; j < 90; ++j) c.cols.push_back(static_cast<uint8_t>(rng() % 21));
    cases.push_back(c);
  }
  // Best scores around the 16-bit lanes' top, reached at every column
  // between two looks at the best (a diagonal of equal high scores, with
  // one symbol that scores low to break it in some cases): each must be
  // found exactly, in the 16-bit lanes or in the 32-bit ones.
  for (const int high : {450, 2100, 9000, 25000})
    for (int n = 32000 / high - 18; n <= 32767 / high + 18; n += 3) {
      // For high scores the range begins below 1: 32000 / 9000 - 18 is -15, and such lengths are
      // passed over.
      if (n < 1) continue;
      // Symbol 0 scores high at each query position and symbol 1 equally low. The query is 5
      // longer than the sequence, so an unbroken diagonal reaches n * high: 71 * 450 = 31950 lies
      // below the 16-bit top of 32767 and 74 * 450 = 33300 above it.
      Case c{{}, n + 5, 2, {}};
      for (int i = 0; i < c.m; ++i) {
        c.rows.push_back(high);
        c.rows.push_back(-high);
      }
      // When n leaves a remainder of 1 by 4, the middle column holds the low symbol and the path
      // has to cross it or pass it with a gap.
      for (int j = 0; j < n; ++j) c.cols.push_back(static_cast<uint8_t>(n % 4 == 1 && j == n / 2 ? 1 : 0));
      cases.push_back(c);
    }
  for (const Case& c : cases)
    for (const auto& [go, ge] : {std::pair{-11, -1}, std::pair{-3, -2}, std::pair{-1, 0}, std::pair{-40, -4}}) {
      // The reference asks for cells counted from 1, while rows and cols are stored from 0.
      const auto cell = [&c](int i, int j) { return c.rows[static_cast<size_t>(i - 1) * c.nsym + c.cols[j - 1]]; };
      const int n = static_cast<int>(c.cols.size());
      const int want = profile_routines::local_score_only(cell, c.m, n, go, ge, 0);
      dynprog_vector_routines::striped_profile p;
      dynprog_vector_routines::make_striped_profile(c.rows.data(), c.m, c.nsym, p);
      // The gap values have to be ones the striped pass can handle; its score is asked for only
      // after that has been confirmed.
      ASSERT_TRUE(dynprog_vector_routines::striped_gaps_supported(go, ge));
      EXPECT_EQ(dynprog_vector_routines::local_score_striped(p, c.cols.data(), n, go, ge), want)
          << c.m << "x" << n << " gaps " << go << " " << ge;
    }
}

// ---------------------------------------------------------------------------
// Sequence-structure alignment through the exported call
// ---------------------------------------------------------------------------

namespace {

struct Align2dEngines : kortest::AlignmentTest {
  kortest::InstalledNames names;
  // The libraries a structure is read with, as a front end reads them.
  void SetUp() override {
    // The string pool is shared by the whole process, so it is created only if no earlier test has
    // done so.
    if (!residues_common.strpool) strpool_new(residues_common.strpool);
    int ierr = 1;
    top_kor_routines::read_all_libs(*libs, kortest::korlib("restyp.lib"), ierr);
    ASSERT_EQ(ierr, 0);
  }
  void TearDown() override {
    kortest::AlignmentTest::TearDown();
    // A process-wide value is put back to 0, so that what reading the structures left there does
    // not reach later tests.
    special_common.iatund = 0;
  }
  struct Result {
    int ierr = -1;
    std::string alignment, log, report;
  };
  // A template and a target read from their structures (tests/data), the
  // target's sequence aligned to the template by align2d with the settings
  // of korvanel-model --align and the changes given.
  Result run(dynprog_vector_routines::engine kind, const std::string& tmpl, const std::string& target,
             const std::function<void(int&, int&, int&, int&, int&, float&, int&, float&)>& change) {
    dynprog_vector_routines::set_engine(kind);
    // The fixture's alignment is cleared before each run; otherwise the second engine would start
    // from the first one's aligned result.
    reset();
    // The list of directories ends with a null pointer and lives on this function's stack.
    const char* dirs[] = {KOR_TEST_DATA, nullptr};
    io->atom_files_directory = const_cast<char**>(dirs);
    Result r;
    kortest::ScratchDir dir;
    in_scratch(dir, [&] {
      // Both entries have an empty sequence and a range from the first to the last residue, so the
      // sequences come from the structure files.
      EXPECT_EQ(read(">P1;" + tmpl + "\nstructureX:" + tmpl + ":FIRST:@:END:@::::\n*\n\n>P1;" + target +
                         "\nstructureX:" + target + ":FIRST:@:END:@::::\n*\n",
                     "PIR"),
                0);
      int overhang = 0, diagonal = 99999, maxgap = 50, local = 0, n_subopt = 1;
      float offset = 0.0f, subopt_offset = 0.0f;
      // Not an error code here: a change sets it to 2 to ask for the gap diagonal penalty, which
      // is then written into the eighth gap weight. The call's own result goes to r.ierr.
      int ierr = 1;
      float g1[2] = {-300.0f, -100.0f};
      float g2[9] = {0.875f, 3.0f, 2.25f, 3.0f, 1.5f, 8.6f, 1.2f, 0.0f, 0.0f};
      // The change works on the defaults above, so it has to come after them and before the call.
      change(overhang, diagonal, maxgap, local, n_subopt, offset, ierr, subopt_offset);
      if (ierr == 2) g2[7] = -50.0f;  // a gap diagonal penalty
      const float fix[5] = {0, 0, 0, 0, 0};
      const std::string rr = kortest::source_dir() + "/korlib/gonnet.sim.mat";
      LogCapture log;
      kor_align2d(aln, io, libs, overhang, 1, rr.c_str(), "BLOCK", diagonal, maxgap, local, offset, g1, g2, 1, 1, fix,
                  0, 0, nullptr, nullptr, n_subopt, subopt_offset, 0, nullptr, 0, nullptr, 0, 1.0f, "SIMILAR",
                  &r.ierr);
      // The command's report (warnings of the reading come once a process).
      r.log = log.joined();
      // Everything before the command's heading is cut off, because the first run in a process may
      // log more than the second. If the heading is absent, find gives npos, the length is used
      // instead and the log becomes empty, which the check for the word Score then catches.
      r.log.erase(0, std::min(r.log.size(), r.log.find("Pairwise dynamic programming alignment")));
      r.alignment = write("PIR");
      if (std::filesystem::exists("suboptimal_alignments2d.out"))
        r.report = kortest::read_file("suboptimal_alignments2d.out");
    });
    // The pointer leads to the local list above and has to be cleared before this function
    // returns.
    io->atom_files_directory = nullptr;
    dynprog_vector_routines::set_engine(dynprog_vector_routines::engine::vector);
    return r;
  }
};

}  // namespace

TEST_F(Align2dEngines, TheVectorPassGivesTheScalarFillsAlignmentsOfRealTemplates) {
  using Change = std::function<void(int&, int&, int&, int&, int&, float&, int&, float&)>;
  // The lambdas receive overhang, diagonal limit, maximal gap, local, iterations, matrix offset,
  // the flag for the diagonal penalty and the suboptimal offset, in that order.
  const std::pair<const char*, Change> settings[] = {
      {"as korvanel-model --align", [](int&, int&, int&, int&, int&, float&, int&, float&) {}},
      {"end gaps free, maximal gap 10",
       [](int& oh, int&, int& mg, int&, int&, float&, int&, float&) {
         oh = 99999;
         mg = 10;
       }},
      {"overhang 5, band 30", [](int& oh, int& d, int&, int&, int&, float&, int&, float&) {
         oh = 5;
         d = 30;
       }},
      {"every gap length", [](int&, int&, int& mg, int&, int&, float&, int&, float&) { mg = 99999; }},
      {"local", [](int&, int&, int&, int& lc, int&, float& off, int&, float&) {
         lc = 1;
         off = -100.0f;
       }},
      {"two suboptimal iterations", [](int&, int&, int&, int&, int& ns, float&, int&, float& so) {
         ns = 2;
         so = -300.0f;
       }},
      {"gap diagonal penalty", [](int&, int&, int& mg, int&, int&, float&, int& flag, float&) {
         mg = 20;
         flag = 2;
       }},
  };
  const std::pair<const char*, const char*> pairs[] = {
      {"d1lfma_", "d1yeb__"}, {"5awn_H", "6bzy_H"}, {"1o6z_A", "2v6m_B"}};
  for (const auto& [tmpl, target] : pairs)
    for (const auto& [what, change] : settings) {
      SCOPED_TRACE(std::string(tmpl) + " " + target + ", " + what);
      const Result s = run(dynprog_vector_routines::engine::scalar, tmpl, target, change);
      const Result v = run(dynprog_vector_routines::engine::vector, tmpl, target, change);
      // The scalar run must succeed; two runs that fail alike would otherwise agree on everything.
      ASSERT_EQ(s.ierr, 0) << s.log;
      EXPECT_EQ(v.ierr, s.ierr);
      EXPECT_EQ(v.alignment, s.alignment);
      EXPECT_EQ(v.log, s.log);
      EXPECT_EQ(v.report, s.report);
      // Shows that the logs compared above hold the command's report and are not two empty texts.
      EXPECT_NE(s.log.find("Score"), std::string::npos) << s.log;
    }
}
