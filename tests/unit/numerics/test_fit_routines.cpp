// Least-squares superposition, line fit, superposition through an alignment
// with cut-offs and its local refinement (fit_routines), on synthetic point
// sets and on two homologous cytochromes c (tests/data) aligned by cytc.aln.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "routines/numerics/algebra_routines.h"
#include "routines/numerics/fit_routines.h"
#include "test_support.h"

using namespace fit_routines;
using algebra_routines::drmsq1;
using algebra_routines::drmsq3;
using algebra_routines::rmsq3;
using algebra_routines::scr2mat;
using algebra_routines::trnsf3;
using kortest::LogCapture;

namespace {

// ---- Point sets, motions ---------------------------------------------------

struct Set {
  // The three arrays run in parallel and n() reads x alone, so they must keep one length. push
  // grows all three, and code that shortens a set has to pop all three too.
  std::vector<float> x, y, z;
  explicit Set(int n = 0) : x(n), y(n), z(n) {}
  int n() const { return static_cast<int>(x.size()); }
  void push(float a, float b, float c) {
    x.push_back(a);
    y.push_back(b);
    z.push_back(c);
  }
};

// The points come from a fixed seed, so a test sees the same set on every run with the same
// library. Two sets with different seeds have unrelated shapes, while a set and its moved() copy
// differ only by the motion. No coordinate goes beyond half, so two points are at most 2 * sqrt(3)
// * half apart, about 34.6 for the default.
Set random_set(int n, unsigned seed, float half = 10.0f) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<float> u(-half, half);
  Set s(n);
  for (int i = 0; i < n; ++i) {
    s.x[i] = u(g);
    s.y[i] = u(g);
    s.z[i] = u(g);
  }
  return s;
}

// Returns a transformed copy and leaves s as it was, so a test can hold both ends of a known
// motion and ask a fit for r and t back.
Set moved(const Set& s, const float* r, const float* t) {
  Set o(s.n());
  trnsf3(s.x.data(), s.y.data(), s.z.data(), o.x.data(), o.y.data(), o.z.data(), s.n(), r, t);
  return o;
}

// A rotation that is nothing special and a translation.
struct Motion {
  float r[9];
  float t[3] = {12.5f, -3.25f, 7.0f};
  Motion(float ax = 0.3f, float ay = -0.5f, float az = 0.81f, float angle = 1.234f) {
    // The axis is scaled to unit length before scr2mat builds the rotation from it, so callers may
    // pass any axis except the zero vector, which would divide by zero here.
    float n = std::sqrt(ax * ax + ay * ay + az * az);
    const float u[3] = {ax / n, ay / n, az / n};
    scr2mat(u, angle, r);
  }
};

// A determinant of +1 marks a proper rotation and -1 one that contains a reflection. A matrix and
// its transpose have the same determinant, so the check holds for row and column storage alike.
float det3(const float* r) {
  return r[0] * (r[4] * r[8] - r[7] * r[5]) - r[3] * (r[1] * r[8] - r[7] * r[2]) + r[6] * (r[1] * r[5] - r[4] * r[2]);
}

// Gives the largest distance between points of equal index, not an average, so one misplaced point
// is enough to fail a test. Set b needs at least as many points as a; an empty a gives 0.
float max_dev(const Set& a, const Set& b) {
  float m = 0.0f;
  for (int i = 0; i < a.n(); ++i)
    m = std::max(m, algebra_routines::dist1(a.x[i], a.y[i], a.z[i], b.x[i], b.y[i], b.z[i]));
  return m;
}

void expect_identity(const float* r) {
  // Indices 0, 4 and 8 are the diagonal. The comparison is exact because the routines are expected
  // to set the identity outright in these cases, not to arrive near it by a fit.
  for (int k = 0; k < 9; ++k) EXPECT_EQ(r[k], (k % 4 == 0) ? 1.0f : 0.0f) << k;
}

// ---- Structures --------------------------------------------------------------

struct Mol {
  std::vector<float> x, y, z;
  std::string names;  // 4 characters per atom, laid end to end
  // Atom indices in this list are 1-based, as the fit routines take them, while the vectors that
  // hold the coordinates are 0-based. Atom a therefore has its coordinates at a - 1 and its name
  // at offset 4 * (a - 1).
  std::vector<int> first;      // first atom of each residue
  std::vector<std::string> resname;
  int natm() const { return static_cast<int>(x.size()); }
  int nres() const { return static_cast<int>(first.size()); }
  const char* name_block() const { return names.data(); }
  // Records the index that the next atom will get, so it must be called before the atoms of the
  // residue are added. On an empty structure it records 1; after three atoms it records 4.
  void residue() { first.push_back(natm() + 1); }
  void atom(const char* name, float a, float b, float c) {
    x.push_back(a);
    y.push_back(b);
    z.push_back(c);
    names += std::string(kor::fchar<4>(name).view());
  }
  // Index (1-based) of the named atom of residue r, 0 when absent.
  int find(int r, const std::string& name) const {
    // With r counted from 1, first[r] is already the entry of the following residue, and the atom
    // before it ends this one. For first = {1, 4} and 5 atoms, residue 1 spans atoms 1 to 3;
    // residue 2 is the last and runs to natm().
    int last = r == nres() ? natm() : first[r] - 1;
    for (int a = first[r - 1]; a <= last; ++a) {
      // The stored name loses its trailing blanks here and its leading ones in the comparison, so
      // " CA " is found as "CA" and the caller must pass the name without blanks. A name of blanks
      // only has no first non-blank character; taking t.size() then gives an empty string, where
      // substr at npos would throw.
      std::string t(kor::trim_right(std::string_view(names).substr(4 * (a - 1), 4)));
      if (t.substr(t.find_first_not_of(' ') == std::string::npos ? t.size() : t.find_first_not_of(' ')) == name)
        return a;
    }
    return 0;
  }
};

// One residue of one atom per point.
Mol chain_of(const Set& s, const char* name = "CA") {
  // Residue i holds just atom i, so residue numbers, atom indices and alignment positions
  // coincide. That is why the tests can pass identity_positions both as alignment and as atom map.
  Mol m;
  for (int i = 0; i < s.n(); ++i) {
    m.residue();
    m.atom(name, s.x[i], s.y[i], s.z[i]);
  }
  return m;
}

struct FitOpts {
  bool fit = true;
  // pos_cut bounds the distance between the two atoms of a pair, dist_cut the difference between
  // an internal distance in one structure and the same one in the other, and nb the internal
  // distance up to which two residues enter the rprof profile.
  float pos_cut = 3.5f, dist_cut = 3.5f, nb = 10.0f;
  // When set, an atom pair is accepted only if its own distance is within pos_cut. Otherwise the
  // atom named in check decides for the whole residue pair, against check_cut, and a blank name
  // lets every name match through.
  bool direct = false;
  std::string check;
  float check_cut = 10.0f;
  bool refine = false;
  std::vector<int> select1;  // empty: every atom
};

struct FitOut {
  // The value -7 marks a field that the call did not write. It cannot be confused with a result:
  // RMS values and counts are not negative, and the routines report -1 and -999 for figures they
  // cannot give.
  float rms_before = -7, rms_after = -7, r[9], t[3], c1[3], c2[3], drms = -7;
  std::vector<float> dprof, rprof;
  int npairs = -7;
  float cut_rms = -7, cut_drms = -7;
  int ncut = -7, ncut_dist = -7;
  int ierr = -7;
};

FitOut run_fitxyz(const Mol& m1, Mol& m2, const std::vector<int>& pos1, const std::vector<int>& pos2,
                  const FitOpts& o) {
  FitOut f;
  std::fill(std::begin(f.r), std::end(f.r), -7.0f);
  std::fill(std::begin(f.t), std::end(f.t), -7.0f);
  const int npos = static_cast<int>(pos1.size());
  // The profiles have one entry per alignment position and start at 5.0, so a test can tell an
  // entry left alone (5.0) from one set for a position without a pair (-999).
  f.dprof.assign(npos, 5.0f);
  f.rprof.assign(npos, 5.0f);
  // An empty select1 becomes a vector of ones. To leave atoms out, a test has to pass a full
  // vector with one entry for each atom of structure 1, with 0 for those atoms.
  std::vector<int> sel = o.select1.empty() ? std::vector<int>(m1.natm(), 1) : o.select1;
  // Structure 2 is moved in place, so tests that need its old coordinates keep a copy or build it
  // anew. The number of positions is taken from pos1, and pos2 must be as long.
  fitxyz(o.fit, m1.x.data(), m1.y.data(), m1.z.data(), m2.x.data(), m2.y.data(), m2.z.data(), m1.name_block(),
         m1.natm(), m2.name_block(), m2.natm(), m1.nres(), m2.nres(), f.rms_before, f.rms_after, f.r, f.t, f.c1,
         f.c2, f.drms, pos1.data(), pos2.data(), npos, m1.first.data(), m2.first.data(), f.dprof.data(),
         f.rprof.data(), f.npairs, o.pos_cut, o.dist_cut, o.nb, f.cut_rms, f.cut_drms, f.ncut, f.ncut_dist,
         sel.data(), o.direct, o.check, o.check_cut, o.refine, f.ierr);
  return f;
}

std::vector<int> identity_positions(int n) {
  std::vector<int> p(n);
  for (int i = 0; i < n; ++i) p[i] = i + 1;
  return p;
}

// ---- Test data: a tiny PDB reader and the alignment ------------------------

std::string read_gz(const std::string& path) {
  // The raw format hands over the decompressed bytes as a single entry, which suits a plain gzip
  // file that is no archive. If the file cannot be opened the result is an empty string; read_pdb
  // then returns no residues and the residue count asserted in SetUp fails with the data directory
  // in its message.
  archive* a = archive_read_new();
  archive_read_support_filter_gzip(a);
  archive_read_support_format_raw(a);
  std::string out;
  archive_entry* e = nullptr;
  if (archive_read_open_filename(a, path.c_str(), 16384) == ARCHIVE_OK && archive_read_next_header(a, &e) == ARCHIVE_OK) {
    char buf[16384];
    la_ssize_t n;
    while ((n = archive_read_data(a, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  }
  archive_read_free(a);
  return out;
}

// ATOM records (first alternate location only), grouped into residues.
Mol read_pdb(const std::string& file) {
  std::istringstream in(read_gz(kortest::data_dir() + "/" + file));
  Mol m;
  std::string line, current;
  while (std::getline(in, line)) {
    // The z coordinate fills columns 46 to 53 counted from 0, so a shorter line cannot hold a full
    // position and the substr calls below could throw. The test on the first four letters also
    // leaves out HETATM records.
    if (line.rfind("ATOM", 0) != 0 || line.size() < 54) continue;
    if (line[16] != ' ' && line[16] != 'A') continue;
    // These ten columns hold residue name, chain, residue number and insertion code. Two
    // neighbouring residues of the same type thus still differ by number, and a change anywhere in
    // the key starts a new residue before its first atom is stored.
    std::string key = line.substr(17, 10);
    if (key != current) {
      m.residue();
      m.resname.push_back(line.substr(17, 3));
      current = key;
    }
    m.atom(line.substr(12, 4).c_str(), std::stof(line.substr(30, 8)), std::stof(line.substr(38, 8)),
           std::stof(line.substr(46, 8)));
  }
  return m;
}

std::map<std::string, std::string> read_clustal(const std::string& file) {
  std::FILE* f = std::fopen((kortest::data_dir() + "/" + file).c_str(), "r");
  std::map<std::string, std::string> seqs;
  // A missing file gives an empty map. In SetUp both rows are then empty and equally long, and the
  // comparison of the sequences read from the structures with the rows is what fails.
  if (!f) return seqs;
  char buf[512];
  while (std::fgets(buf, sizeof buf, f)) {
    std::string l(buf);
    // Skips the header, the empty lines and the conservation lines, which begin with a blank. What
    // is left are rows of a name followed by a piece of sequence.
    if (l.rfind("CLUSTAL", 0) == 0 || l.empty() || l[0] == ' ' || l[0] == '\n') continue;
    std::istringstream ls(l);
    std::string name, s;
    ls >> name >> s;
    // The alignment is written in blocks that repeat each name, so the pieces are joined in file
    // order. The first piece of a name is appended to the empty string that operator[] creates.
    seqs[name] += s;
  }
  std::fclose(f);
  return seqs;
}

char one_letter(const std::string& res) {
  static const std::map<std::string, char> codes = {
      {"ALA", 'A'}, {"ARG", 'R'}, {"ASN", 'N'}, {"ASP", 'D'}, {"CYS", 'C'}, {"GLN", 'Q'}, {"GLU", 'E'},
      {"GLY", 'G'}, {"HIS", 'H'}, {"ILE", 'I'}, {"LEU", 'L'}, {"LYS", 'K'}, {"MET", 'M'}, {"PHE", 'F'},
      {"PRO", 'P'}, {"SER", 'S'}, {"THR", 'T'}, {"TRP", 'W'}, {"TYR", 'Y'}, {"VAL", 'V'}};
  auto it = codes.find(res);
  // A residue outside the twenty standard ones becomes X, which shows up as a mismatch in SetUp
  // unless the alignment row has an X at the same place.
  return it == codes.end() ? 'X' : it->second;
}

// Residue index of each alignment column (0: gap).
std::vector<int> positions(const std::string& row) {
  // Only letters advance the residue count, so the row A-CD gives 1, 0, 2, 3. Residue numbers
  // start at 1 to keep 0 free for the gap.
  std::vector<int> p;
  int r = 0;
  for (char c : row) p.push_back(c == '-' ? 0 : ++r);
  return p;
}

// RMS deviation after superposition of the CA atoms paired by cytc.aln,
// computed once with the structure tool's superposition (and confirmed in
// double precision): 103 pairs.
constexpr float kCytochromeRms = 0.714437f;
// This equals the number of residues in the second structure, so each of them is paired, and five
// of the 108 residues of the first have no partner.
constexpr int kCytochromePairs = 103;

// GoogleTest builds a new fixture for each test, so the files are read again each time and a test
// may change its copy without touching another. A fatal assertion in SetUp keeps the test body
// from running on bad data.
struct Cytochromes : ::testing::Test {
  Mol yeast = read_pdb("d1yeb__.pdb.gz");
  Mol other = read_pdb("d1lfma_.pdb.gz");
  std::map<std::string, std::string> aln = read_clustal("cytc.aln");
  std::vector<int> pos1, pos2, ca1, ca2;
  void SetUp() override {
    ASSERT_EQ(yeast.nres(), 108) << "test data in " << kortest::data_dir();
    ASSERT_EQ(other.nres(), 103);
    const std::string& s1 = aln["d1yeb__.pdb"];
    const std::string& s2 = aln["d1lfma_.pdb"];
    // The position lists are walked with one common index, so rows of different length would pair
    // the wrong residues or read past the shorter list.
    ASSERT_EQ(s1.size(), s2.size());
    pos1 = positions(s1);
    pos2 = positions(s2);
    std::string q1, q2;
    for (int r = 1; r <= yeast.nres(); ++r) {
      q1 += one_letter(yeast.resname[r - 1]);
      // Entry r - 1 holds the atom index of the CA of residue r, or 0 if it has none. This is the
      // form of the atom maps of fit2xyz, where 0 means that the residue gives no pair.
      ca1.push_back(yeast.find(r, "CA"));
    }
    for (int r = 1; r <= other.nres(); ++r) {
      q2 += one_letter(other.resname[r - 1]);
      ca2.push_back(other.find(r, "CA"));
    }
    std::string u1, u2;
    for (char c : s1)
      if (c != '-') u1 += c;
    for (char c : s2)
      if (c != '-') u2 += c;
    ASSERT_EQ(q1, u1) << "the alignment row matches the residues read";
    ASSERT_EQ(q2, u2);
  }
};

}  // namespace

// ---- Least-squares superposition of point sets -------------------------------

// The fit keeps its scratch space between calls: a call gives the same bits
// whatever calls of other sizes came before it.
TEST(LeastSquares, ResultsDoNotDependOnEarlierCalls) {
  Motion m;
  // Returns rotation, translation and the fitted x coordinates in one vector, so that a single
  // exact comparison covers them. The same size and seed always rebuild the same input, and any
  // difference must come from state left by the calls in between: first a much larger fit, then
  // one of a single point.
  auto fit = [&](int n, unsigned seed) {
    Set s2 = random_set(n, seed);
    Set s1 = moved(s2, m.r, m.t);
    Set out(n);
    std::vector<float> rt(12);
    lsqfit(n, s1.x.data(), s1.y.data(), s1.z.data(), s2.x.data(), s2.y.data(), s2.z.data(), out.x.data(),
           out.y.data(), out.z.data(), rt.data(), rt.data() + 9);
    rt.insert(rt.end(), out.x.begin(), out.x.end());
    return rt;
  };
  const std::vector<float> small = fit(40, 5);
  fit(3000, 6);
  EXPECT_EQ(fit(40, 5), small);
  fit(1, 7);
  EXPECT_EQ(fit(40, 5), small);
}

TEST(LeastSquares, ExactMotionIsRecoveredAsSetTwoOntoSetOne) {
  Motion m;
  Set s2 = random_set(20, 11);
  Set s1 = moved(s2, m.r, m.t);
  Set out(20);
  float r[9], t[3];
  // Set 1 is the target and set 2 the one that moves. As set 1 was made by applying the motion to
  // set 2, the fit must return that motion itself and not its inverse; swapped arguments would
  // fail the comparison of the rotation.
  lsqfit(20, s1.x.data(), s1.y.data(), s1.z.data(), s2.x.data(), s2.y.data(), s2.z.data(), out.x.data(),
         out.y.data(), out.z.data(), r, t);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(r[k], m.r[k], 2e-6f) << k;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(t[k], m.t[k], 2e-5f) << k;
  EXPECT_NEAR(det3(r), 1.0f, 1e-6f);
  EXPECT_LT(max_dev(out, s1), 1e-4f);

  float before, after, c1[3], c2[3];
  Set s2copy = s2;
  fitr(true, s1.x.data(), s1.y.data(), s1.z.data(), s2.x.data(), s2.y.data(), s2.z.data(), out.x.data(),
       out.y.data(), out.z.data(), 20, before, after, r, t, c1, c2);
  EXPECT_EQ(s2.x, s2copy.x);  // set 2 itself is not moved
  EXPECT_GT(before, 1.0f);
  EXPECT_LT(after, 1e-4f);
  EXPECT_EQ(c1[0], algebra_routines::aver1(s1.x.data(), 20));
  EXPECT_EQ(c2[2], algebra_routines::aver1(s2.z.data(), 20));
}

TEST(LeastSquares, MirrorImageGivesAProperRotation) {
  Set s1 = random_set(15, 5);
  Set s2 = s1;
  // Negating one axis turns the set into its mirror image, which only a reflection could lay
  // exactly onto the original. The fit must still return a determinant of +1, and therefore a
  // residual that stays clearly above zero.
  for (float& v : s2.x) v = -v;
  Set out(15);
  float r[9], t[3], before, after, c1[3], c2[3];
  fitr(true, s1.x.data(), s1.y.data(), s1.z.data(), s2.x.data(), s2.y.data(), s2.z.data(), out.x.data(),
       out.y.data(), out.z.data(), 15, before, after, r, t, c1, c2);
  EXPECT_NEAR(det3(r), 1.0f, 1e-5f);
  EXPECT_GT(after, 0.5f);
}

TEST(LeastSquares, FewPointsAndNoFitGiveTranslationOrNothing) {
  Set s1 = random_set(2, 1), s2 = random_set(2, 2), out(2);
  float r[9], t[3], before, after, c1[3], c2[3];
  // Two points leave the turn about their joining line open, so no rotation is determined. The fit
  // keeps the identity and only brings the centroids together, which makes the translation exactly
  // c1 - c2.
  fitr(true, s1.x.data(), s1.y.data(), s1.z.data(), s2.x.data(), s2.y.data(), s2.z.data(), out.x.data(),
       out.y.data(), out.z.data(), 2, before, after, r, t, c1, c2);
  expect_identity(r);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(t[k], c1[k] - c2[k]);

  Set a = random_set(6, 3), b = random_set(6, 4), o(6);
  fitr(false, a.x.data(), a.y.data(), a.z.data(), b.x.data(), b.y.data(), b.z.data(), o.x.data(), o.y.data(),
       o.z.data(), 6, before, after, r, t, c1, c2);
  expect_identity(r);
  EXPECT_EQ(t[0], 0.0f);
  EXPECT_EQ(t[2], 0.0f);
  EXPECT_EQ(o.y, b.y);
  EXPECT_EQ(before, after);

  // With no points there is no centroid to divide out, and the routine must give zeros rather than
  // the result of 0 / 0.
  fitr(true, a.x.data(), a.y.data(), a.z.data(), b.x.data(), b.y.data(), b.z.data(), o.x.data(), o.y.data(),
       o.z.data(), 0, before, after, r, t, c1, c2);
  EXPECT_EQ(before, 0.0f);
  EXPECT_EQ(after, 0.0f);
  EXPECT_EQ(c1[1], 0.0f);
  EXPECT_EQ(c2[1], 0.0f);

  float rr[9];
  getrot(a.x.data(), a.y.data(), a.z.data(), b.x.data(), b.y.data(), b.z.data(), 2, rr);
  expect_identity(rr);
}

// ---- Superposition of two structures through an alignment (atom maps) ------

namespace {
struct Fit2Out {
  float before = -7, after = -7, r[9] = {}, t[3] = {}, c1[3] = {}, c2[3] = {}, drms = -7, cut_rms = -7,
        cut_drms = -7;
  int ncut = -7, ncut_dist = -7, ierr = -7;
};
// Residues are paired by alignment position, and the maps turn each residue into one atom, both
// counted from 1 with 0 for none. m2 is moved in place when fit is set, and map1 and map2 need one
// entry per residue.
Fit2Out run_fit2xyz(bool fit, const Mol& m1, Mol& m2, const std::vector<int>& map1, const std::vector<int>& map2,
                    const std::vector<int>& pos1, const std::vector<int>& pos2, float cutoff) {
  Fit2Out o;
  fit2xyz(fit, m1.x.data(), m1.y.data(), m1.z.data(), m2.x.data(), m2.y.data(), m2.z.data(), map1.data(),
          map2.data(), m1.natm(), m2.natm(), static_cast<int>(map1.size()), static_cast<int>(map2.size()), o.before,
          o.after, o.r, o.t, o.c1, o.c2, o.drms, pos1.data(), pos2.data(), static_cast<int>(pos1.size()),
          o.cut_rms, o.cut_drms, o.ncut, o.ncut_dist, cutoff, o.ierr);
  return o;
}
}  // namespace

TEST(Fit2xyz, GapsMissingAtomsAndUndefinedXGiveNoPair) {
  Motion m;
  Set s1 = random_set(7, 21);
  Set s2 = moved(s1, m.r, m.t);
  Mol m1 = chain_of(s1), m2 = chain_of(s2);
  m1.x[2] = -999.0f;        // residue 3 of structure 1 has no position
  m2.x[6] = 9999.0f;        // atom 7 of structure 2 is undefined: never moved
  std::vector<int> map1 = identity_positions(7), map2 = identity_positions(7);
  map2[3] = 0;              // residue 4 of structure 2 has no representative atom
  // Of the seven positions, 2 has a gap in structure 2, 3 meets the undefined x, 4 meets the empty
  // map entry and 7 has a gap in structure 1. Positions 1, 5 and 6 remain, just enough for a
  // rotation.
  const std::vector<int> pos1 = {1, 2, 3, 4, 5, 6, 0}, pos2 = {1, 0, 3, 4, 5, 6, 2};
  Mol m2before = m2;
  Fit2Out o = run_fit2xyz(true, m1, m2, map1, map2, pos1, pos2, 100.0f);
  EXPECT_EQ(o.ierr, 0);
  EXPECT_EQ(o.ncut, 3);  // positions 1, 5 and 6
  // Three pairs have 3 * 2 / 2 = 3 internal distances, and the cut-off of 100 lets them all count.
  EXPECT_EQ(o.ncut_dist, 3);
  EXPECT_LT(o.after, 1e-4f);
  EXPECT_EQ(m2.x[6], 9999.0f);
  // The y of this atom is an ordinary number, so it shows that the marker in x alone keeps the
  // whole atom in place.
  EXPECT_EQ(m2.y[6], m2before.y[6]);
  // Unpaired atoms move with the same motion: atom 2 lands on its original.
  EXPECT_NEAR(m2.x[1], s1.x[1], 1e-4f);
  EXPECT_NEAR(m2.z[3], s1.z[3], 1e-4f);
}

TEST(Fit2xyz, TooFewOrNonFinitePairsAreReportedAndNothingMoves) {
  Set s1 = random_set(4, 8), s2 = random_set(4, 9);
  Mol m1 = chain_of(s1), m2 = chain_of(s2);
  const std::vector<int> map = identity_positions(4);
  Mol keep = m2;
  {
    LogCapture cap;
    // The two zeros leave only two pairs, one fewer than the three that the test above shows to be
    // enough. The outputs must keep their starting -7 and only the status and a logged message
    // tell of the refusal.
    Fit2Out o = run_fit2xyz(true, m1, m2, map, map, {1, 2, 0, 0}, {1, 2, 3, 4}, 5.0f);
    EXPECT_EQ(o.ierr, 1);
    EXPECT_EQ(o.before, -7.0f);
    EXPECT_EQ(o.ncut, -7);
    EXPECT_EQ(m2.x, keep.x);
    EXPECT_NE(cap.joined().find("fit2xyz"), std::string::npos);
  }
  {
    LogCapture cap;
    m2.y[2] = std::numeric_limits<float>::quiet_NaN();
    keep = m2;
    Fit2Out o = run_fit2xyz(true, m1, m2, map, map, map, map, 5.0f);
    EXPECT_EQ(o.ierr, 1);
    EXPECT_EQ(o.after, -7.0f);
    // Only x is compared, because y now holds a NaN, which is unequal to itself and would make
    // equal vectors compare as different.
    EXPECT_EQ(m2.x, keep.x);
    EXPECT_NE(cap.joined().find("fit2xyz"), std::string::npos);
  }
}

TEST(Fit2xyz, WithoutFitOnlyMeasures) {
  Set s1 = random_set(5, 31), s2 = random_set(5, 32);
  Mol m1 = chain_of(s1), m2 = chain_of(s2);
  const std::vector<int> map = identity_positions(5);
  Mol keep = m2;
  // Coordinates lie within 10 of the origin on each axis, so no two points are more than about
  // 34.6 apart and the cut-off of 100 counts all five pairs.
  Fit2Out o = run_fit2xyz(false, m1, m2, map, map, map, map, 100.0f);
  EXPECT_EQ(o.ierr, 0);
  EXPECT_EQ(m2.x, keep.x);
  expect_identity(o.r);
  EXPECT_EQ(o.before, o.after);
  EXPECT_EQ(o.c2[0], algebra_routines::aver1(s2.x.data(), 5));
  EXPECT_EQ(o.drms, drmsq1(s1.x.data(), s1.y.data(), s1.z.data(), s2.x.data(), s2.y.data(), s2.z.data(), 5));
  EXPECT_EQ(o.ncut, 5);
}

TEST_F(Cytochromes, SuperpositionThroughTheAlignmentMatchesTheReference) {
  Mol moved2 = other;
  Fit2Out o = run_fit2xyz(true, yeast, moved2, ca1, ca2, pos1, pos2, 3.5f);
  ASSERT_EQ(o.ierr, 0);
  EXPECT_NEAR(o.after, kCytochromeRms, 0.001f);
  EXPECT_GT(o.before, 10.0f);
  EXPECT_LE(o.ncut, kCytochromePairs);
  EXPECT_GT(o.ncut, 90);
  EXPECT_NEAR(det3(o.r), 1.0f, 1e-5f);
  // Every atom of structure 2 moved with the motion: the moved CA atoms
  // give the same RMS deviation.
  Set a, b;
  for (size_t k = 0; k < pos1.size(); ++k) {
    if (pos1[k] < 1 || pos2[k] < 1) continue;
    // Two steps lead from an alignment position to a coordinate: position to residue, then residue
    // to its CA atom. Both numbers start at 1, hence one subtraction for the map and another for
    // the coordinate arrays.
    int i = ca1[pos1[k] - 1] - 1, j = ca2[pos2[k] - 1] - 1;
    a.push(yeast.x[i], yeast.y[i], yeast.z[i]);
    b.push(moved2.x[j], moved2.y[j], moved2.z[j]);
  }
  ASSERT_EQ(a.n(), kCytochromePairs);
  EXPECT_NEAR(rmsq3(a.x.data(), a.y.data(), a.z.data(), b.x.data(), b.y.data(), b.z.data(), a.n()), o.after, 1e-5f);

  // The same pairs through fitxyz (CA atoms selected) give the same bits.
  Mol moved3 = other;
  FitOpts opt;
  // fitxyz pairs atoms by name within aligned residues. Selecting only the CA atoms of structure 1
  // leaves the pairs that fit2xyz takes from its maps, in the same order, so the results can be
  // compared exactly.
  opt.select1.assign(yeast.natm(), 0);
  for (int a1 : ca1) opt.select1[a1 - 1] = 1;
  FitOut f = run_fitxyz(yeast, moved3, pos1, pos2, opt);
  EXPECT_EQ(f.npairs, kCytochromePairs);
  EXPECT_EQ(f.rms_after, o.after);
  EXPECT_EQ(f.drms, o.drms);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(f.r[k], o.r[k]);
  EXPECT_EQ(moved3.x, moved2.x);
}

TEST_F(Cytochromes, KnownRotationIsRecovered) {
  Motion m(-0.7f, 0.2f, 0.4f, 2.1f);
  Set s1;
  for (int i = 0; i < yeast.natm(); ++i) s1.push(yeast.x[i], yeast.y[i], yeast.z[i]);
  Set s2 = moved(s1, m.r, m.t);
  Mol copy = yeast;
  // Only the coordinates are replaced; names and residue starts stay, so atom k of the copy
  // corresponds to atom k of the original and ca1 serves as the map for both.
  copy.x = s2.x;
  copy.y = s2.y;
  copy.z = s2.z;
  // fit2xyz with the CA atoms
  Mol c2 = copy;
  const std::vector<int> all = identity_positions(yeast.nres());
  Fit2Out o = run_fit2xyz(true, yeast, c2, ca1, ca1, all, all, 1.0f);
  ASSERT_EQ(o.ierr, 0);
  // Set 2 = M set 1, so the superposition is the inverse motion: R = M^T.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(o.r[i + 3 * j], m.r[j + 3 * i], 1e-5f) << i << "," << j;
  EXPECT_LT(o.after, 1e-3f);
  Set back;
  for (int i = 0; i < c2.natm(); ++i) back.push(c2.x[i], c2.y[i], c2.z[i]);
  EXPECT_LT(max_dev(back, s1), 1e-3f);

  // fitxyz on every atom: all paired, all within 1.0, profiles near 0.
  Mol c3 = copy;
  FitOpts opt;
  opt.pos_cut = 1.0f;
  FitOut f = run_fitxyz(yeast, c3, all, all, opt);
  EXPECT_EQ(f.npairs, yeast.natm());
  EXPECT_EQ(f.ncut, f.npairs);
  EXPECT_LT(f.rms_after, 1e-3f);
  EXPECT_LT(f.cut_rms, 1e-3f);
  for (float d : f.dprof) EXPECT_LT(d, 1e-3f);
  for (float d : f.rprof) EXPECT_LT(d, 1e-3f);
  Set back3;
  for (int i = 0; i < c3.natm(); ++i) back3.push(c3.x[i], c3.y[i], c3.z[i]);
  EXPECT_LT(max_dev(back3, s1), 1e-3f);
}

// ---- Line fit and inertia ----------------------------------------------------

TEST(LineFit, PointsOnALine) {
  Set s;
  // Each step is (2, 1, -2), of length 3, which gives the unit direction (2/3, 1/3, -2/3) expected
  // below. The points lie exactly on a line, so the ends must coincide with the first and last
  // point.
  for (int i = 0; i < 4; ++i) s.push(1.0f + 2.0f * i, -1.0f + 1.0f * i, 0.5f - 2.0f * i);
  // lsqlin subtracts the centre from the arrays it is given, so the original positions are kept
  // here for the comparisons and for building the reversed set.
  Set orig = s;
  float dir[3], ends[6], c[3];
  lsqlin(s.x.data(), s.y.data(), s.z.data(), 4, dir, ends, c);
  EXPECT_NEAR(dir[0], 2.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(dir[1], 1.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(dir[2], -2.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(ends[0], orig.x[0], 1e-5f);
  EXPECT_NEAR(ends[2], orig.z[0], 1e-5f);
  EXPECT_NEAR(ends[3], orig.x[3], 1e-5f);
  EXPECT_NEAR(ends[5], orig.z[3], 1e-5f);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.x[i] + c[0], orig.x[i], 1e-6f);  // centred in place
  // Reversed order: reversed direction, swapped ends.
  Set r;
  // The direction runs from the first point to the last, not by a fixed sign rule, so feeding the
  // points backwards must negate it and swap the ends.
  for (int i = 3; i >= 0; --i) r.push(orig.x[i], orig.y[i], orig.z[i]);
  float dir2[3], ends2[6], c2[3];
  lsqlin(r.x.data(), r.y.data(), r.z.data(), 4, dir2, ends2, c2);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(dir2[k], -dir[k], 1e-6f);
    EXPECT_NEAR(ends2[k], ends[3 + k], 1e-5f);
  }
}

TEST(LineFit, CoincidentPointsStillGiveAUnitDirection) {
  float x[4] = {2, 2, 2, 2}, y[4] = {1, 1, 1, 1}, z[4] = {0, 0, 0, 0}, dir[3], ends[6], c[3];
  // Equal points define no line. The direction may be anything, but it must still have length 1
  // and not come from a division by zero, and both ends fall on the common point (2, 1, 0).
  lsqlin(x, y, z, 4, dir, ends, c);
  EXPECT_NEAR(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2], 1.0f, 1e-6f);
  EXPECT_EQ(ends[0], 2.0f);
  EXPECT_EQ(ends[4], 1.0f);
  EXPECT_EQ(c[0], 2.0f);
}

TEST(Inertia, TensorAboutTheOrigin) {
  float t[9];
  float x[2] = {1, 0}, y[2] = {0, 2}, z[2] = {0, 0};
  inertia(x, y, z, 0, t);
  for (float e : t) EXPECT_EQ(e, 0.0f);
  inertia(x, y, z, 1, t);
  // For the single point (1, 0, 0) the diagonal holds y*y + z*z = 0 and twice x*x = 1, and the
  // products off the diagonal vanish. The second point in the arrays is not counted, as n is 1.
  const float d100[9] = {0, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(t[k], d100[k]) << k;
  float px[1] = {1}, py[1] = {2}, pz[1] = {3};
  inertia(px, py, pz, 1, t);
  // For the point (1, 2, 3) the first diagonal element is 2*2 + 3*3 = 13. Off the diagonal stand
  // the negated products, -x*y = -2 and -y*z = -6, each at two mirrored places.
  EXPECT_EQ(t[0], 13.0f);
  EXPECT_EQ(t[3], -2.0f);
  EXPECT_EQ(t[1], -2.0f);
  EXPECT_EQ(t[7], -6.0f);
  EXPECT_EQ(t[5], -6.0f);
}

// ---- fitxyz: equivalences, cut-offs, profiles --------------------------------

TEST(Fitxyz, NoAlignedPairAtAll) {
  Mol m1 = chain_of(random_set(2, 1)), m2 = chain_of(random_set(2, 2));
  Mol keep = m2;
  LogCapture cap;
  FitOpts o;
  o.refine = true;
  // Each of the two positions has a residue in one structure and a gap in the other. RMS values
  // then come out as 0, distance RMS values as -1 with one warning from each routine, and
  // refinement has nothing to work on.
  FitOut f = run_fitxyz(m1, m2, {1, 0}, {0, 1}, o);
  EXPECT_EQ(f.npairs, 0);
  expect_identity(f.r);
  EXPECT_EQ(f.t[0], 0.0f);
  EXPECT_EQ(f.rms_before, 0.0f);
  EXPECT_EQ(f.rms_after, 0.0f);
  EXPECT_EQ(f.cut_rms, 0.0f);
  EXPECT_EQ(f.ncut, 0);
  EXPECT_EQ(f.drms, -1.0f);
  EXPECT_EQ(f.cut_drms, -1.0f);
  EXPECT_EQ(f.ncut_dist, -7);  // left as it was
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(f.dprof[k], -999.0f);
    EXPECT_EQ(f.rprof[k], -999.0f);
  }
  EXPECT_EQ(m2.x, keep.x);
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"drmsq1__W> n<2", "drmsq3__W> n<2"}));
}

TEST(Fitxyz, PairingRulesOfNamesSelectionAndCheckAtoms) {
  // Residue 1: CA, CB; residue 2: CA, CB, OG.
  Mol m1;
  m1.residue();
  m1.atom(" CA ", 0, 0, 0);
  m1.atom(" CB ", 1, 0, 0);
  m1.residue();
  m1.atom(" CA ", 4, 0, 0);
  m1.atom(" CB ", 5, 0, 0);
  m1.atom(" OG ", 6, 0, 0);
  // Structure 2 residue 1 holds two CA atoms, the first one far away.
  Mol m2;
  m2.residue();
  m2.atom("CA", 9, 0, 0);
  m2.atom(" CA", 0, 0.5f, 0);
  m2.atom("CB  ", 1, 0.5f, 0);
  m2.residue();
  m2.atom(" CB ", 5, 0.5f, 0);
  m2.atom(" OG ", 6, 0.5f, 0);
  const std::vector<int> pos = {1, 2};
  FitOpts o;
  o.fit = false;
  {
    Mol t = m2;
    // The pairs are CA and CB of residue 1 and CB and OG of residue 2; the CA of residue 2 has no
    // partner. The names match although they are padded differently.
    FitOut f = run_fitxyz(m1, t, pos, pos, o);  // blank check atom: every name match
    EXPECT_EQ(f.npairs, 4);
    EXPECT_FLOAT_EQ(f.c2[0], (9.0f + 1.0f + 5.0f + 6.0f) / 4.0f) << "the first CA in index order";
  }
  {
    Mol t = m2;
    FitOpts d = o;
    d.direct = true;
    d.pos_cut = 3.0f;
    // The CA at x = 9 is 9 away from its partner and fails the cut-off of 3, so the search goes on
    // to the second CA, which is 0.5 away. The mean x falls from 21 / 4 to 12 / 4.
    FitOut f = run_fitxyz(m1, t, pos, pos, d);  // the first CA that passes the distance test
    EXPECT_EQ(f.npairs, 4);
    EXPECT_FLOAT_EQ(f.c2[0], (0.0f + 1.0f + 5.0f + 6.0f) / 4.0f);
  }
  {
    Mol t = m2;
    FitOpts s = o;
    s.select1 = {1, 0, 1, 1, 0};  // CB of residue 1 and OG of residue 2 take no part
    FitOut f = run_fitxyz(m1, t, pos, pos, s);
    // The selection leaves the CA of residue 1 and the CA and CB of residue 2. The CA of residue 2
    // finds no namesake, so two pairs remain.
    EXPECT_EQ(f.npairs, 2);
  }
  {
    Mol t = m2;
    FitOpts c = o;
    c.check = "CA";  // residue 2 of structure 2 has no CA: the residue pair is unpaired
    FitOut f = run_fitxyz(m1, t, pos, pos, c);
    EXPECT_EQ(f.npairs, 2);
    EXPECT_EQ(f.rprof[1], -999.0f);
    EXPECT_EQ(f.dprof[1], -999.0f);
    c.check = "CB";
    c.check_cut = 0.4f;  // the CB atoms lie 0.5 apart
    f = run_fitxyz(m1, t, pos, pos, c);
    EXPECT_EQ(f.npairs, 0);
    // The limit itself is accepted. 0.5 is exact in binary, so rounding does not blur the
    // difference between this case and the one before.
    c.check_cut = 0.5f;
    f = run_fitxyz(m1, t, pos, pos, c);
    EXPECT_EQ(f.npairs, 4);
  }
}

TEST(Fitxyz, GoodPositionDirectAndNamedTests) {
  Mol m1, m2;
  m1.residue();
  m1.atom(" N  ", 0, 0, 0);
  m1.atom(" CA ", 1, 0, 0);
  m2.residue();
  m2.atom(" N  ", 0, 2, 0);
  m2.atom(" CA ", 1, 0.5f, 0);
  auto good = [&](bool direct, float cut, int a, int b, const char* check, float check_cut) {
    return good_position(direct, m1.x.data(), m1.y.data(), m1.z.data(), m1.natm(), m2.x.data(), m2.y.data(),
                         m2.z.data(), m2.natm(), cut, a, b, m1.name_block(), m2.name_block(), m1.first.data(), 1,
                         m2.first.data(), 1, check, 1, 1, check_cut);
  };
  EXPECT_TRUE(good(true, 2.0f, 1, 1, "", 0.0f));
  EXPECT_FALSE(good(true, 1.9f, 1, 1, "", 0.0f));
  EXPECT_TRUE(good(false, 0.0f, 1, 1, "   ", 0.0f));  // blank check atom: always
  // Atoms 1 and 1 are the N atoms, 2.0 apart, and the pair cut-off is 0, yet the pair passes.
  // Without the direct test only the distance between the two CA atoms, 0.5, is compared, and with
  // check_cut.
  EXPECT_TRUE(good(false, 0.0f, 1, 1, "CA", 0.5f));   // the CA atoms decide, for any pair
  EXPECT_FALSE(good(false, 0.0f, 2, 2, "CA", 0.4f));
  EXPECT_FALSE(good(false, 9.0f, 1, 1, "CB", 9.0f));  // no CB: rejected
}

TEST(Fitxyz, DirectTestAcceptsThePairCutOffItself) {
  Mol m1, m2;
  for (int i = 0; i < 3; ++i) {
    m1.residue();
    m1.atom("CA", 10.0f * i, 0, 0);
  }
  m2.residue();
  m2.atom("CA", 3.0f, 0, 0);  // exactly 3.0 away
  m2.residue();
  // The next float above 3.0 is the smallest distance that must be refused. Its x equals that of
  // its partner, so the distance comes from y alone.
  m2.atom("CA", 10.0f, std::nextafter(3.0f, 4.0f), 0);  // just beyond
  m2.residue();
  m2.atom("CA", 20.0f, 0, 1.5f);
  FitOpts o;
  o.fit = false;
  o.direct = true;
  o.pos_cut = 3.0f;
  const std::vector<int> pos = identity_positions(3);
  FitOut f = run_fitxyz(m1, m2, pos, pos, o);
  EXPECT_EQ(f.npairs, 2);
  EXPECT_EQ(f.dprof[0], 3.0f);
  EXPECT_EQ(f.dprof[1], -999.0f);
  EXPECT_EQ(f.dprof[2], 1.5f);
}

TEST(Fitxyz, NoFitMeansNoRefinementAndNoMotion) {
  Motion m;
  // Fifty rigidly moved pairs would be ample for a fit and for a refinement, so an unchanged
  // structure 2 can only be due to the switch.
  Set s1 = random_set(50, 3);
  Mol m1 = chain_of(s1), m2 = chain_of(moved(s1, m.r, m.t));
  Mol keep = m2;
  FitOpts o;
  o.fit = false;
  o.refine = true;
  FitOut f = run_fitxyz(m1, m2, identity_positions(50), identity_positions(50), o);
  EXPECT_EQ(f.npairs, 50);
  expect_identity(f.r);
  EXPECT_EQ(f.rms_before, f.rms_after);
  EXPECT_EQ(m2.x, keep.x);
  EXPECT_EQ(m2.z, keep.z);
}

// A pair holding a value that is not a finite number: message 206 with the
// alignment position, status 1, nothing written and nothing moved.
TEST(Fitxyz, PairsThatAreNotFiniteAreRefused) {
  Motion m;
  Set s1 = random_set(6, 21);
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    for (int which : {1, 2}) {
      Mol m1 = chain_of(s1), m2 = chain_of(moved(s1, m.r, m.t));
      (which == 1 ? m1.z : m2.y)[3] = bad;  // atom 4: the pair at position 4
      Mol keep = m2;
      LogCapture cap;
      FitOpts o;
      o.refine = true;
      FitOut f = run_fitxyz(m1, m2, identity_positions(6), identity_positions(6), o);
      EXPECT_EQ(f.ierr, 1);
      // Apart from the status, the pair count is the one checked output that changes: it becomes
      // 0, while the RMS value, rotation and profile keep their starting values.
      EXPECT_EQ(f.npairs, 0);
      EXPECT_EQ(f.rms_after, -7.0f);
      EXPECT_EQ(f.r[0], -7.0f);
      EXPECT_EQ(f.dprof[0], 5.0f);
      EXPECT_EQ(m2.x, keep.x);
      EXPECT_NE(cap.joined().find("fitxyz__206E> Coordinates of the atom pair at alignment position"),
                std::string::npos)
          << cap.joined();
      EXPECT_NE(cap.joined().find(" 4 are not finite numbers"), std::string::npos) << cap.joined();
    }
  }
  // The same structures without the bad value must pass, which ties the refusals above to that
  // value.
  Mol m1 = chain_of(s1), m2 = chain_of(moved(s1, m.r, m.t));
  FitOut f = run_fitxyz(m1, m2, identity_positions(6), identity_positions(6), FitOpts{});
  EXPECT_EQ(f.ierr, 0);
}

TEST(Fitxyz, UndefinedAtomsOfStructureTwoStayUnmoved) {
  Motion m;
  Set s1 = random_set(6, 13);
  Mol m1 = chain_of(s1), m2 = chain_of(moved(s1, m.r, m.t));
  // The added residue lies beyond the six alignment positions and takes no part in the fit. Moving
  // it along would turn the -999 marker into an ordinary-looking coordinate, and later code could
  // no longer see that the atom is undefined.
  m2.residue();
  m2.atom("OXT", -999.0f, -999.0f, -999.0f);
  FitOut f = run_fitxyz(m1, m2, identity_positions(6), identity_positions(6), FitOpts{});
  EXPECT_EQ(f.npairs, 6);
  EXPECT_EQ(m2.x[6], -999.0f);
  EXPECT_EQ(m2.y[6], -999.0f);
  EXPECT_NEAR(m2.x[0], s1.x[0], 1e-4f);
}

TEST(Fitxyz, DistanceRmsProfileNeighbourLimitAndCutOff) {
  // Internal distances: A-B 5 against 6, A-C 20 against 20, B-C 15 against 14.
  Set s1, s2;
  s1.push(0, 0, 0);
  s1.push(5, 0, 0);
  s1.push(20, 0, 0);
  s2.push(0, 0, 0);
  s2.push(6, 0, 0);
  s2.push(20, 0, 0);
  Mol m1 = chain_of(s1);
  const std::vector<int> pos = identity_positions(3);
  struct Case {
    // nb and cut are the inputs; a, b and c are the profile values expected for residues A, B and
    // C.
    float nb, cut, a, b, c;
  } cases[] = {
      {10.0f, 1.5f, 1.0f, 1.0f, -999.0f},                   // only A-B is near
      {14.0f, 1.5f, 1.0f, 1.0f, 1.0f},                      // B-C enters on the distance in structure 2
      {20.0f, 1.5f, std::sqrt(0.5f), 1.0f, std::sqrt(0.5f)},  // A-C enters with a zero difference
      {10.0f, 0.9f, -999.0f, -999.0f, -999.0f},              // (5 - 6)^2 exceeds 0.81
  };
  for (const Case& c : cases) {
    // The fit moves structure 2 in place, so each case builds it anew. In the third case residue A
    // has squared differences 1 (A-B) and 0 (A-C), giving sqrt(1/2); residue B has 1 and 1, giving
    // 1. A residue with no distance left in the sum gets -999.
    Mol m2 = chain_of(s2);
    FitOpts o;
    o.nb = c.nb;
    o.dist_cut = c.cut;
    FitOut f = run_fitxyz(m1, m2, pos, pos, o);
    SCOPED_TRACE(c.nb);
    EXPECT_EQ(f.rprof[0], c.a);
    EXPECT_EQ(f.rprof[1], c.b);
    EXPECT_EQ(f.rprof[2], c.c);
  }
}

TEST(Fitxyz, OnePassFiguresEqualTheDistanceRmsRoutines) {
  Set a = random_set(57, 41), b = random_set(57, 42, 9.0f);
  // The largest cut-off exceeds any possible distance in these sets and keeps every difference;
  // the smaller ones drop some. Exact equality holds only while both ways add their terms in the
  // same order, as float sums depend on it.
  for (float cut : {0.5f, 3.0f, 100.0f}) {
    pair_figures f = pair_distance_figures(57, a.x.data(), a.y.data(), a.z.data(), b.x.data(), b.y.data(),
                                           b.z.data(), cut);
    int count = -1;
    EXPECT_EQ(f.drms, drmsq1(a.x.data(), a.y.data(), a.z.data(), b.x.data(), b.y.data(), b.z.data(), 57));
    EXPECT_EQ(f.cut_drms, drmsq3(a.x.data(), a.y.data(), a.z.data(), b.x.data(), b.y.data(), b.z.data(), 57, cut, count));
    EXPECT_EQ(f.ncut_dist, count);
  }
}

TEST(Fitxyz, OnePassProfileEqualsTheResiduePairLoops) {
  // 40 pairs in groups of 1 to 5 with one empty group, compared with the
  // literal loops over residue pairs k < l and their atom pairs.
  Set a = random_set(40, 61, 6.0f), b = random_set(40, 62, 6.0f);
  std::vector<int> first, last;
  int p = 1;
  for (int k = 0; p <= 40; ++k) {
    // Group lengths go 1, 2, 3, 0, 5, 1 and so on. The empty group starts at 7 and ends at 6,
    // which leaves p at 7 for the next one. The last group would run from 37 to 41 and is cut at
    // 40.
    int len = (k == 3) ? 0 : 1 + k % 5;
    first.push_back(p);
    last.push_back(std::min(40, p + len - 1));
    p = last.back() + 1;
  }
  const int ng = static_cast<int>(first.size());
  const float nb = 7.0f, cut = 2.0f, c2 = cut * cut;
  std::vector<float> sum(ng, 0.0f), want(ng, 0.0f);
  std::vector<int> count(ng, 0), want_n(ng, 0);
  group_profile prof{ng, first.data(), last.data(), nb, sum.data(), count.data()};
  pair_distance_figures(40, a.x.data(), a.y.data(), a.z.data(), b.x.data(), b.y.data(), b.z.data(), cut, &prof);
  auto d = [](const Set& s, int i, int j) {
    return algebra_routines::dist1(s.x[i - 1], s.y[i - 1], s.z[i - 1], s.x[j - 1], s.y[j - 1], s.z[j - 1]);
  };
  for (int k = 0; k < ng; ++k)
    for (int l = k + 1; l < ng; ++l) {
      // Each residue pair gets its own partial sum, which is then added to both residues. Adding
      // the terms straight to the totals could round differently and break the exact comparison
      // below. Distances within one group are left out, since l starts after k.
      float sk = 0.0f;
      int ck = 0;
      for (int i = first[k]; i <= last[k]; ++i)
        for (int j = first[l]; j <= last[l]; ++j) {
          float d1 = d(a, i, j), d2 = d(b, i, j);
          if (d1 <= nb || d2 <= nb) {
            float e = (d1 - d2) * (d1 - d2);
            if (e <= c2) {
              sk += e;
              ++ck;
            }
          }
        }
      want[k] += sk;
      want_n[k] += ck;
      want[l] += sk;
      want_n[l] += ck;
    }
  EXPECT_EQ(sum, want);
  EXPECT_EQ(count, want_n);
  // Guards against a comparison that passes because both sides are all zero.
  EXPECT_GT(*std::max_element(count.begin(), count.end()), 0);
}

// ---- Local fit refinement -----------------------------------------------------

TEST(Refinement, WindowsOfTheDistanceRmsProfile) {
  Set a = random_set(11, 1), b = random_set(11, 2);
  float v[11];
  int c[11], nw = -1;
  // A window takes 5 pairs on either side of its centre, 11 in all, so n pairs give n - 10
  // windows. Eleven pairs give one, centred on pair 6, and ten give none.
  get_drms_profile(11, a.x.data(), a.y.data(), a.z.data(), b.x.data(), b.y.data(), b.z.data(), 5, 11, nw, v, c);
  EXPECT_EQ(nw, 1);
  EXPECT_EQ(c[0], 6);
  EXPECT_EQ(v[0], drmsq1(a.x.data(), a.y.data(), a.z.data(), b.x.data(), b.y.data(), b.z.data(), 11));
  get_drms_profile(10, a.x.data(), a.y.data(), a.z.data(), b.x.data(), b.y.data(), b.z.data(), 5, 11, nw, v, c);
  EXPECT_EQ(nw, 0);
}

namespace {
struct RefineOut {
  float rms = -7, cut_rms = -7, cut_drms = -7, drms = -7, r[9], c1[3], c2[3], t[3];
  int ncut = -7, ncut_dist = -7;
  RefineOut() {
    std::fill(std::begin(r), std::end(r), -7.0f);
    std::fill(std::begin(c1), std::end(c1), -7.0f);
    std::fill(std::begin(t), std::end(t), -7.0f);
  }
};
RefineOut refine(const Set& s1, const Set& s2, float pos_cut, float dist_cut = 3.5f) {
  RefineOut o;
  refine_local_fit(true, s1.n(), s1.x.data(), s1.y.data(), s1.z.data(), s2.x.data(), s2.y.data(), s2.z.data(),
                   pos_cut, dist_cut, o.rms, o.cut_rms, o.cut_drms, o.ncut, o.ncut_dist, o.drms, o.r, o.c1, o.c2,
                   o.t);
  return o;
}
}  // namespace

TEST(Refinement, OnlySegmentsOfMoreThanThirtyWindowsAreUsed) {
  Motion m;
  Set all = random_set(41, 77);
  Set s40 = all;
  // 40 pairs give 40 - 10 = 30 windows, one too few for a segment, while the full set of 41 gives
  // 31. The call with 40 must report a count of 0 and leave the other checked outputs alone.
  for (std::vector<float>* v : {&s40.x, &s40.y, &s40.z}) v->pop_back();
  RefineOut o = refine(moved(s40, m.r, m.t), s40, 1.0f);
  EXPECT_EQ(o.ncut, 0);
  EXPECT_EQ(o.rms, -7.0f);
  EXPECT_EQ(o.r[0], -7.0f);
  EXPECT_EQ(o.ncut_dist, -7);

  Set s1 = moved(all, m.r, m.t);
  o = refine(s1, all, 1.0f);
  // The fit uses only the 31 pairs at the window centres, but the count and the distance RMS cover
  // all 41 pairs, including the five at each end that are no centre.
  EXPECT_EQ(o.ncut, 41);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(o.r[k], m.r[k], 1e-5f);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(o.t[k], m.t[k], 1e-4f);
  // Fitted on pairs 6..36: the centroids are theirs.
  EXPECT_EQ(o.c1[0], algebra_routines::aver1(s1.x.data() + 5, 31));
  EXPECT_EQ(o.c2[2], algebra_routines::aver1(all.z.data() + 5, 31));
  EXPECT_LT(o.rms, 1e-4f);
  EXPECT_EQ(o.drms, drmsq1(s1.x.data(), s1.y.data(), s1.z.data(), all.x.data(), all.y.data(), all.z.data(), 41));
}

namespace {
// 41 pairs along a chain, set 2 equal to set 1 except pair 21, moved by p
// along y and by w along z: the windows that hold pair 21 grow with p, the
// others are 0.
void bumped(float p, float w, Set& s1, Set& s2) {
  Set noise = random_set(41, 501, 0.5f);
  s1 = Set();
  for (int i = 0; i < 41; ++i) s1.push(3.8f * i + noise.x[i], noise.y[i], noise.z[i]);
  s2 = s1;
  // Index 20 is pair 21, the middle of the chain. The windows centred on pairs 16 to 26 contain
  // it, 11 of the 31.
  s2.y[20] += p;
  s2.z[20] += w;
}
float largest_window(float p, float w) {
  Set a, b;
  bumped(p, w, a, b);
  float v[41];
  int c[41], nw;
  get_drms_profile(41, a.x.data(), a.y.data(), a.z.data(), b.x.data(), b.y.data(), b.z.data(), 5, 11, nw, v, c);
  return *std::max_element(v, v + nw);
}
}  // namespace

TEST(Refinement, WindowAtExactlyOnePointTwoIsConserved) {
  // For some small z offset w, the largest p whose windows all stay at or
  // below the float 1.2 brings the largest window to 1.2 exactly.
  float lo = 0.0f, hi = 10.0f, w = 0.0f;
  bool found = false;
  for (int k = 0; k < 200 && !found; ++k) {
    w = 0.01f * k;
    lo = 0.0f;
    hi = 10.0f;
    for (;;) {
      float mid = 0.5f * (lo + hi);
      // The bisection keeps a value at lo that stays within 1.2 and one at hi that exceeds it. It
      // ends when the midpoint rounds onto one of them, so no float is left between; lo is then
      // the largest value found that passes and hi its neighbour.
      if (mid <= lo || mid >= hi) break;
      (largest_window(mid, w) <= 1.2f ? lo : hi) = mid;
    }
    // With one w the window value may step over 1.2 from one float to the next, so the outer loop
    // changes w until the value is hit exactly.
    found = largest_window(lo, w) == 1.2f;
  }
  ASSERT_TRUE(found);
  Set s1, s2;
  bumped(lo, w, s1, s2);
  EXPECT_GT(refine(s1, s2, 100.0f).ncut, 0);
  // One unit more: the 1.2 window is no longer conserved and splits the
  // 31 windows into two short segments.
  bumped(hi, w, s1, s2);
  ASSERT_GT(largest_window(hi, w), 1.2f);
  // Losing even one of the 31 windows leaves at most 30, which is too few for a segment, so no fit
  // is made and the count is 0.
  EXPECT_EQ(refine(s1, s2, 100.0f).ncut, 0);
}

namespace {
// Two rigid stretches of 41 pairs with different motions, 15 scrambled
// pairs between them.
void two_stretches(const Motion& ma, const Motion& mb, Set& s1, Set& s2) {
  Set a = random_set(41, 101), b = random_set(41, 102), junk = random_set(15, 103);
  Set a1 = moved(a, ma.r, ma.t), b1 = moved(b, mb.r, mb.t);
  s1 = Set();
  s2 = Set();
  for (int i = 0; i < 41; ++i) {
    s1.push(a1.x[i], a1.y[i], a1.z[i]);
    s2.push(a.x[i], a.y[i], a.z[i]);
  }
  // The 15 scrambled pairs outnumber the 11 of a window, so no window reaches from one stretch to
  // the other and the two stay separate segments. Each stretch of 41 pairs gives 31 windows, the
  // smallest number that is used.
  for (int i = 0; i < 15; ++i) {
    s1.push(junk.x[i] + 40.0f, junk.y[i], junk.z[i]);
    s2.push(-junk.x[i], junk.z[i] - 40.0f, junk.y[i]);
  }
  for (int i = 0; i < 41; ++i) {
    s1.push(b1.x[i], b1.y[i], b1.z[i]);
    s2.push(b.x[i], b.y[i], b.z[i]);
  }
}
}  // namespace

TEST(Refinement, EqualCountsKeepTheEarlierSegment) {
  Motion ma(0.1f, 0.2f, 0.9f, 0.5f), mb(-0.6f, 0.7f, 0.1f, 2.5f);
  // The two motions differ in translation as well as rotation, so that either one brings only its
  // own stretch within the cut-off. Both segments then count 41, and the order along the chain has
  // to decide.
  mb.t[0] = -30.0f;
  Set s1, s2;
  two_stretches(ma, mb, s1, s2);
  RefineOut o = refine(s1, s2, 1.0f);
  EXPECT_EQ(o.ncut, 41);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(o.r[k], ma.r[k], 1e-5f);
  // With the stretches the other way round the other motion wins.
  two_stretches(mb, ma, s1, s2);
  o = refine(s1, s2, 1.0f);
  EXPECT_EQ(o.ncut, 41);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(o.r[k], mb.r[k], 1e-5f);
}

TEST(Refinement, RefitThatDoesNotRaiseTheCountChangesNothing) {
  Motion m;
  Set s2 = random_set(30, 55);
  Set s1 = moved(s2, m.r, m.t);
  float r[9], t[3], c1[3] = {-7, -7, -7}, c2[3] = {-7, -7, -7};
  std::copy(std::begin(m.r), std::end(m.r), r);
  std::copy(std::begin(m.t), std::end(m.t), t);
  float rms = -7, cut_rms = -7, cut_drms = -7, drms = -7;
  // ncut goes in as the count to beat. All 30 pairs are already counted, so no refit can raise it,
  // and every other argument must come back as it went in.
  int ncut = 30, ncut_dist = -7;
  maximize_eqvpos(30, s1.x.data(), s1.y.data(), s1.z.data(), s2.x.data(), s2.y.data(), s2.z.data(), 1.0f, 3.5f, r,
                  c1, c2, t, rms, cut_rms, cut_drms, drms, ncut, ncut_dist);
  EXPECT_EQ(ncut, 30);
  EXPECT_EQ(rms, -7.0f);
  EXPECT_EQ(drms, -7.0f);
  EXPECT_EQ(ncut_dist, -7);
  EXPECT_EQ(c1[0], -7.0f);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(r[k], m.r[k]);

  // From a poor start a refit takes over and counts every pair.
  float r0[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, t0[3];
  for (int k = 0; k < 3; ++k) t0[k] = m.t[k];
  // A starting count of 0 lets the first refit that counts any pair take over, which the changed
  // rms then shows.
  ncut = 0;
  Set near = s2;  // identity plus the right translation: few pairs within 1.0
  maximize_eqvpos(30, s1.x.data(), s1.y.data(), s1.z.data(), near.x.data(), near.y.data(), near.z.data(), 8.0f, 3.5f,
                  r0, c1, c2, t0, rms, cut_rms, cut_drms, drms, ncut, ncut_dist);
  EXPECT_GT(ncut, 0);
  EXPECT_NE(rms, -7.0f);
}

// A chain bent progressively along its length: each refit on the pairs
// within the cut-off brings a few more of them in, so the count grows over
// several refits, more than one refit alone gives.
TEST(Refinement, RefitsGoOnWhileTheCountGrows) {
  const int n = 60;
  Set s1(n), s2(n);
  for (int i = 0; i < n; ++i) {
    // Pair i is turned by 0.0006 * i * i about the origin at a distance of about 1.5 * i, so it is
    // displaced by roughly 0.0009 * i^3. That is 2.5 at i = 14 and just over 3.0 at i = 15, so
    // only the first 15 pairs start within the cut-off.
    const float s = 1.5f * i, a = 0.0006f * i * i;
    s2.x[i] = s;
    s2.y[i] = 2.0f * std::sin(1.7f * i);
    s2.z[i] = 2.0f * std::cos(1.3f * i);
    s1.x[i] = s * std::cos(a) - s2.y[i] * std::sin(a);
    s1.y[i] = s * std::sin(a) + s2.y[i] * std::cos(a);
    s1.z[i] = s2.z[i];
  }
  const float cut = 3.0f;
  // Counts the pairs independently of the routine under test, for any motion. It gives the
  // starting count and later checks that the reported count belongs to the motion that was
  // returned.
  auto within = [&](const float* r, const float* t) {
    Set m = moved(s2, r, t);
    int c = 0;
    for (int i = 0; i < n; ++i) c += algebra_routines::dist1(s1.x[i], s1.y[i], s1.z[i], m.x[i], m.y[i], m.z[i]) <= cut;
    return c;
  };
  const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, zero[3] = {0, 0, 0};
  // One refit by hand, on the pairs within the cut-off of the start.
  Set a, b;
  for (int i = 0; i < n; ++i)
    if (algebra_routines::dist1(s1.x[i], s1.y[i], s1.z[i], s2.x[i], s2.y[i], s2.z[i]) <= cut) {
      a.push(s1.x[i], s1.y[i], s1.z[i]);
      b.push(s2.x[i], s2.y[i], s2.z[i]);
    }
  Set out(a.n());
  float r1[9], t1[3], c1[3], c2[3], before, after;
  fitr(true, a.x.data(), a.y.data(), a.z.data(), b.x.data(), b.y.data(), b.z.data(), out.x.data(), out.y.data(),
       out.z.data(), a.n(), before, after, r1, t1, c1, c2);
  const int start = within(id, zero), one = within(r1, t1);
  ASSERT_GT(one, start);

  float r[9], t[3];
  std::copy(id, id + 9, r);
  std::copy(zero, zero + 3, t);
  float rms = -7, cut_rms = -7, cut_drms = -7, drms = -7;
  int ncut = start, ncut_dist = -7;
  maximize_eqvpos(n, s1.x.data(), s1.y.data(), s1.z.data(), s2.x.data(), s2.y.data(), s2.z.data(), cut, 3.5f, r, c1,
                  c2, t, rms, cut_rms, cut_drms, drms, ncut, ncut_dist);
  // One refit alone reaches the count in one. Asking for at least two more fails a routine that
  // stops after its first improvement.
  EXPECT_GE(ncut, one + 2) << "start " << start << ", one refit " << one;
  EXPECT_EQ(ncut, within(r, t));
}

// With the fit switch off fitxyz neither superposes nor refines, also where a
// refinement would find a better superposition: structure 2 is structure 1
// turned by 20 degrees, so that the pairs near the axis are within the
// cut-off as they stand.
TEST(Refinement, FitSwitchOffMeansNoRefinement) {
  Set s1 = random_set(80, 77, 20.0f);
  const float axis[3] = {0, 0, 1}, t0[3] = {0, 0, 0};
  float turn[9];
  // A turn by 0.35 moves a point by 2 * sin(0.175), about 0.348, times its distance from the axis.
  // Points within about 10 of the axis therefore stay inside the cut-off of 3.5 and those farther
  // out do not; the assertions below make sure that both kinds occur.
  scr2mat(axis, 0.35f, turn);
  Set s2 = moved(s1, turn, t0);
  Mol m1 = chain_of(s1), m2 = chain_of(s2);
  int near = 0;
  for (int i = 0; i < 80; ++i) near += algebra_routines::dist1(s1.x[i], s1.y[i], s1.z[i], s2.x[i], s2.y[i], s2.z[i]) <= 3.5f;
  ASSERT_GT(near, 0);
  ASSERT_LT(near, 80);
  Mol keep = m2;
  FitOpts o;
  o.fit = false;
  o.refine = true;
  FitOut f = run_fitxyz(m1, m2, identity_positions(80), identity_positions(80), o);
  EXPECT_EQ(f.ierr, 0);
  EXPECT_EQ(f.ncut, near);
  expect_identity(f.r);
  EXPECT_EQ(f.rms_before, f.rms_after);
  EXPECT_EQ(m2.x, keep.x);
  EXPECT_EQ(m2.y, keep.y);
  // With the switch on, the refinement finds the turn and counts every pair.
  Mol m3 = chain_of(s2);
  o.fit = true;
  FitOut g = run_fitxyz(m1, m3, identity_positions(80), identity_positions(80), o);
  EXPECT_EQ(g.ncut, 80);
}

// The refined fit replaces the fit on all pairs only if it brings more pairs within the cut-off.
// The first half sets up a clear gain, the second a tie in which the two fits differ, so that
// taking over on equal counts would be noticed.
TEST(Refinement, FitxyzTakesOverOnlyOnAStrictlyLargerCount) {
  // 45 residues that moved rigidly and 15 that moved far: the fit on all
  // pairs is pulled away, the fit on the conserved stretch is not.
  Motion m;
  Set s2 = random_set(60, 201);
  Set s1 = moved(s2, m.r, m.t);
  std::mt19937 g(7);
  std::uniform_real_distribution<float> u(-8.0f, 8.0f);
  for (int i = 45; i < 60; ++i) {
    s1.x[i] += 6.0f + u(g);
    s1.y[i] += u(g);
    s1.z[i] += u(g);
  }
  const std::vector<int> pos = identity_positions(60);
  Mol m1 = chain_of(s1);
  FitOpts plain;
  plain.pos_cut = 1.0f;
  Mol a = chain_of(s2);
  FitOut f0 = run_fitxyz(m1, a, pos, pos, plain);
  // The 45 conserved pairs give 35 windows, enough for a segment. This check makes sure that the
  // fit on all pairs, drawn off by the last 15, really counts fewer than 45, as otherwise there
  // would be nothing to gain.
  ASSERT_LT(f0.ncut, 45);
  FitOpts ref = plain;
  ref.refine = true;
  Mol b = chain_of(s2);
  FitOut f1 = run_fitxyz(m1, b, pos, pos, ref);
  EXPECT_EQ(f1.ncut, 45);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(f1.r[k], m.r[k], 1e-5f);
  // The RMS before the fit depends only on the starting coordinates of all pairs, so refinement
  // cannot change it. The RMS after the fit and the motion applied to structure 2 are those of the
  // refined fit.
  EXPECT_EQ(f1.rms_before, f0.rms_before);
  EXPECT_NE(f1.rms_after, f0.rms_after);
  EXPECT_EQ(f1.dprof, f0.dprof);  // the profiles stay with the fit on all pairs
  EXPECT_NEAR(b.x[0], s1.x[0], 1e-4f);

  // Every pair within the cut-off either way: the fit on all pairs stands.
  std::normal_distribution<float> noise(0.0f, 0.05f);
  Set t2 = random_set(41, 301);
  Set t1 = moved(t2, m.r, m.t);
  // Without noise both fits would give practically the same motion and a takeover could not be
  // told apart. A spread of 0.05 along x changes the result of a fit on 31 pairs against one on
  // 41, yet leaves all pairs well within 1.0.
  for (int i = 0; i < 41; ++i) t1.x[i] += noise(g);
  RefineOut direct = refine(t1, t2, 1.0f);
  ASSERT_EQ(direct.ncut, 41);
  const std::vector<int> p41 = identity_positions(41);
  Mol n1 = chain_of(t1), c = chain_of(t2), d = chain_of(t2);
  FitOut g0 = run_fitxyz(n1, c, p41, p41, plain);
  ASSERT_EQ(g0.ncut, 41);
  ASSERT_NE(direct.r[0], g0.r[0]) << "the refined fit differs, so a takeover would show";
  FitOut g1 = run_fitxyz(n1, d, p41, p41, ref);
  EXPECT_EQ(g1.ncut, 41);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(g1.r[k], g0.r[k]);
  EXPECT_EQ(g1.rms_after, g0.rms_after);
}
