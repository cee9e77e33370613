// The readers of the per-environment library files on small files that show
// their rules and their errors, and on the installation's files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/cmpcsr_common.h"
#include "file_support.h"
#include "common/residues_common.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory_fixtures.h"
#include "installed_libraries.h"
#include "pdb_loader.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/residues/rdlib_routines.h"
#include "routines/residues/residue_type_routines.h"
#include "test_support.h"

using memory_libraries::libraries;
using namespace rdlib_routines;

namespace {

// Radians per degree in single precision, so that expected angles are formed in the same float
// arithmetic as the tables they are compared with.
constexpr float kDeg = 0.017453292f;

std::string korlib(const std::string& name) { return kortest::source_dir() + "/korlib/" + name; }

// Returns the whole text of a file, so that an installed library can be passed to run(), which
// takes text and not a path. A file that cannot be opened gives an empty string, and the
// assertions on the reader's result then fail.
std::string slurp_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A libraries object with the installation's residue types.
using Libs = kortest::ResidueTypes;

// Runs a reader on a file holding text: its flag and its log.
struct ReadResult {
  // Starts at -1, which is neither success (0) nor error (1), so a reader that leaves the flag
  // unset fails either expectation.
  int ierr = -1;
  std::string log;
  // Looks for the message number as the log writes it for an error: 261 is sought as "_261E> ".
  // The underscore keeps 261 from matching the tail of a longer number, and the E keeps out lines
  // that are not errors.
  bool has(int msg) const { return log.find("_" + std::to_string(msg) + "E> ") != std::string::npos; }
};

// The reader may be any callable taking a path and an error flag by reference; the lambdas in the
// tests bind the remaining arguments and leave their results in variables of the test. The
// temporary file belongs to this call, so the reader must be finished with the path when it
// returns.
template <class F>
ReadResult run(const std::string& text, F reader) {
  kortest::TempFile f(text);
  kortest::LogSwitches sw;
  kor_log_set(1, 1);  // notes too
  kortest::LogCapture cap;
  ReadResult r;
  reader(f.path(), r.ierr);
  r.log = cap.joined();
  return r;
}

// Joins n copies of s; n of 0 or less gives an empty string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

// Checks how group blocks are counted, where the limits on groups and classes lie, and how a class
// line is stored.
TEST(Rdresgrp, GroupsAndLimits) {
  struct Case {
    const char* what;
    std::string text;
    // A msg of 0 means that no catalogue message is looked for. The group count is also checked on
    // errors: a group is counted when it opens, so a file ending inside its first group still
    // gives 1, and a sixth group is refused with the count left at 5.
    int ierr, groups, msg;
  } cases[] = {
      {"no group", "AGPST\nEND_GROUP\n", 0, 0, 0},
      {"empty group, keyword variants ignored", "BEGIN_GROUP\nEND_GROUP\n BEGIN_GROUP\nbegin_group\n", 0, 1, 0},
      {"end inside a group", "BEGIN_GROUP\nAG\n", 1, 1, 261},
      {"six groups", repeat("BEGIN_GROUP\nA\nEND_GROUP\n", 6), 1, 5, 223},
      {"23 classes", "BEGIN_GROUP\n" + repeat("A\n", 23) + "END_GROUP\n", 1, 1, 223},
  };
  for (const Case& c : cases) {
    // A new object for each case, so that no group count is carried over from the case before.
    Libs l;
    ReadResult r = run(c.text, [&](const std::string& p, int& e) { rdresgrp(p, *l, e); });
    EXPECT_EQ(r.ierr, c.ierr) << c.what << r.log;
    EXPECT_EQ(l->nresgrp, c.groups) << c.what;
    if (c.msg) {
      EXPECT_TRUE(r.has(c.msg)) << c.what << r.log;
    }
  }
  Libs l;
  // Longer than the 64 characters kept of a class, so the stored text must be the first 64 and the
  // other 6 are lost.
  const std::string long_class(70, 'A');
  ReadResult r = run("BEGIN_GROUP\n" + long_class + "\n#C\n\nEND_GROUP\n",
              [&](const std::string& p, int& e) { rdresgrp(p, *l, e); });
  ASSERT_EQ(r.ierr, 0);
  EXPECT_NE(r.log.find("Residue groups read:        1"), std::string::npos) << r.log;
  EXPECT_EQ(l->nresgrpl[0], 2);  // the comment is no class, the blank line is
  EXPECT_EQ(std::string(l->resgrp[0][0], 64), long_class.substr(0, 64));
  EXPECT_EQ(std::string(l->resgrp[0][1], 64), std::string(64, ' '));
}

TEST(Rdsslib, EntriesGrowAndErrors) {
  Libs l;
  // A line that does not start an entry is passed over. Each of the six entries then has a 2 by 2
  // distance matrix, and the 9.9 after its second row is an extra value that must be ignored.
  std::string six = "not an entry\n";
  for (int k = 0; k < 6; ++k) six += "ENTRY:  1  2 0.80\n0 3.8\n3.8 0 9.9\n";
  ReadResult r = run(six, [&](const std::string& p, int& e) { rdsslib(p, *l, e); });
  ASSERT_EQ(r.ierr, 0) << r.log;
  EXPECT_EQ(l->nss, 6);
  // Room for 10 entries after reading 6: the arrays grow beyond the count. The values of entry 6
  // are checked below because the last entry is the one that depends on this growth.
  EXPECT_EQ(l->maxss, 10);
  EXPECT_EQ(l->maxresss, 5);
  EXPECT_FLOAT_EQ(l->sscut(1, 6), 0.8f);
  EXPECT_FLOAT_EQ(l->dstss(2, 1, 6), 3.8f);
  // The entry line is read by columns, not by words: after "ENTRY:" come two integers of three
  // columns each and then the cutoff. So "  1999" is 1 and a window of 999, which is over the
  // limit, and a blank window reads as 0 and has no matrix lines. A matrix row with too few values
  // is an error without a catalogue number to check, hence its msg of 0.
  struct Case {
    const char* what;
    std::string text;
    int ierr, msg;
  } cases[] = {
      {"blank window length", "ENTRY:  2\n", 0, 0},
      {"implied decimals", "ENTRY:  2  0  250\n", 0, 0},
      {"unreadable field", "ENTRY:  2 x3\n", 1, 736},
      {"end inside a matrix", "ENTRY:  1  3\n1 2 3\n", 1, 261},
      {"short matrix line", "ENTRY:  1  2\n1\n2 3\n", 1, 0},
      {"window beyond the limit", "ENTRY:  1999\n", 1, 223},
  };
  for (const Case& c : cases) {
    Libs m;
    ReadResult rr = run(c.text, [&](const std::string& p, int& e) { rdsslib(p, *m, e); });
    EXPECT_EQ(rr.ierr, c.ierr) << c.what << rr.log;
    if (c.msg) {
      EXPECT_TRUE(rr.has(c.msg)) << c.what << rr.log;
    }
  }
  // The table above checks only the flag for this line; here its value is checked. The cutoff
  // "250" has no decimal point, so its last two digits are decimals and it reads as 2.50.
  Libs m;
  run("ENTRY:  2  0  250\n", [&](const std::string& p, int& e) { rdsslib(p, *m, e); });
  EXPECT_FLOAT_EQ(m->sscut(1, 1), 2.5f);
}

// Checks that the radius arrays grow with the number of atom types, that the number of sets is
// limited, and how scalvdw scales the radii and finds its largest value.
TEST(Rdvdw, SetsTypesAndGrowth) {
  // Names hold 4 characters, which is what cuts "CARBON" to "CARB" below. The arrays are shared by
  // the runs of this test, so each run starts with what the one before it left.
  kor::garray<kor::chr, 1> names{4};
  kor::garray<float, 2> radii;
  int n = -1, sets = -1;
  auto reader = [&](const std::string& p, int& e) { rdvdw(p, names, radii, n, sets, e); };
  std::string many = "2\n";
  // Type i+1 is named T followed by i and has i as its radius in the second set, so the last,
  // number 101, must be T100 with 100.0. A mix-up of rows or sets would show in that value.
  for (int i = 0; i < 101; ++i) many += "T" + std::to_string(i) + " 1.5 " + std::to_string(i) + "\n";
  ReadResult r = run(many, reader);
  ASSERT_EQ(r.ierr, 0) << r.log;
  EXPECT_EQ(n, 101);
  EXPECT_EQ(sets, 2);
  EXPECT_EQ(names.ub(), 150);
  // The second dimension is 11 although the file has only 2 sets: it is the limit on sets, as the
  // cases of eleven and twelve sets show.
  EXPECT_EQ(radii.ub(2), 11);
  EXPECT_EQ(kor::trim_right(names(101)), "T100");
  EXPECT_FLOAT_EQ(radii(101, 2), 100.0f);
  struct Case {
    const char* what;
    std::string text;
    // The expected ntypes is 0 for the failing files, also where a good line came before the bad
    // one: "C 1 2 3" is read before the short "N 1 2", yet no type is reported.
    int ierr, ntypes, msg;
  } cases[] = {
      {"eleven sets", "11\nC" + repeat(" 1", 11) + "\n", 0, 1, 0},
      {"twelve sets", "12\nC" + repeat(" 1", 12) + "\n", 1, 0, 223},
      {"a radius missing", "3\nC 1 2 3\nN 1 2\n", 1, 0, 0},
      {"a long name is cut", "1\nCARBON 1.7\n", 0, 1, 0},
      {"no set count", "C 1.7\n", 1, 0, 736},
  };
  for (const Case& c : cases) {
    ReadResult rr = run(c.text, reader);
    EXPECT_EQ(rr.ierr, c.ierr) << c.what << rr.log;
    EXPECT_EQ(n, c.ntypes) << c.what;
    if (c.msg) {
      EXPECT_TRUE(rr.has(c.msg)) << c.what << rr.log;
    }
  }
  // This name was left by the case of the long name. The case after it fails at the set count,
  // before a name is stored, so the order of the cases matters: a later case that reads a type
  // would overwrite it.
  EXPECT_EQ(kor::trim_right(names(1)), "CARB");
  const float in[] = {1.5f, 2.0f};
  float out[2], rmax = 0.0f;
  // The radii become 1.5 * 0.8 = 1.2 and 2.0 * 0.8 = 1.6, and rmax is twice the largest scaled
  // radius, 3.2.
  scalvdw(in, 2, 0.8f, out, rmax);
  EXPECT_FLOAT_EQ(out[0], 1.2f);
  EXPECT_FLOAT_EQ(rmax, 3.2f);
  // With no radii rmax is -2, not 0: twice a starting maximum of -1. A caller can tell from the
  // sign that there were none.
  scalvdw(in, 0, 0.8f, out, rmax);
  EXPECT_FLOAT_EQ(rmax, -2.0f);
}

TEST(Rdsolv, ParameterSets) {
  kor::fchar<4> names[2];
  float v1[2] = {}, v2[2] = {};
  int n = -1;
  // Makes a reader for one parameter set and one array limit. The inner lambda holds iset and maxn
  // by value because it runs after this call has returned; the arrays and n belong to the test and
  // are held by reference.
  auto reader = [&](int iset, int maxn) {
    return [&, iset, maxn](const std::string& p, int& e) {
      rdsolv(p, kor::ftext_array(names, 2), v1, v2, n, maxn, iset, e);
    };
  };
  // Two sets: each line has a name, a value common to both sets, and then one value per set. With
  // iset 2 the line of OC gives v1 = 1.4 and v2 = -0.3, the last column.
  const std::string text = "2\nCT1 1.9 0.5 0.6\nOC 1.4 -0.2 -0.3\n";
  ReadResult r = run(text, reader(2, 2));
  ASSERT_EQ(r.ierr, 0) << r.log;
  EXPECT_EQ(n, 2);
  EXPECT_FLOAT_EQ(v1[1], 1.4f);
  EXPECT_FLOAT_EQ(v2[1], -0.3f);
  // Set 3 does not exist in a file of two sets.
  EXPECT_TRUE(run(text, reader(3, 2)).has(229));
  // Two types do not fit a limit of 1: the reader refuses the file and reports 0 types, not the
  // one that would have fitted.
  ReadResult small = run(text, reader(1, 1));
  EXPECT_TRUE(small.has(223));
  EXPECT_EQ(n, 0);
}

// Runs the installed donor and acceptor library on a real chain and compares its main-chain
// entries with counts made directly from the atom names, then checks one side-chain atom and its
// antecedent.
TEST(RdDnrAccpt, DonorsAndAcceptorsOfARealStructure) {
  Libs l;
  memory_model::model* m = memory_model::new_model();
  ASSERT_TRUE(kortest::load_pdb(*m, *l, {kortest::data_dir() + "/1KIG_H.pdb.gz"}));
  const int natm = m->cd.natm, nres = m->seq.nres;
  std::vector<kor::fchar<4>> resnam(static_cast<size_t>(nres));
  // Residues are numbered from 1 in the model and from 0 in the vector, hence r - 1. The reader is
  // given these names, not the integer types.
  for (int r = 1; r <= nres; ++r) resnam[r - 1] = atom_residue_routines::int2crm(m->seq.irestyp(r), *l);
  // The output lists have one place for each atom; nd and na tell how many places were filled.
  std::vector<kor::fchar<2>> dcls(static_cast<size_t>(natm)), acls(static_cast<size_t>(natm));
  std::vector<int32_t> idonor(static_cast<size_t>(natm)), iacc(static_cast<size_t>(natm)),
      iaccb(static_cast<size_t>(natm));
  int nd = 0, na = 0;
  auto reader = [&](const std::string& p, int& e) {
    rd_dnr_accpt(p, kor::ftext_array(dcls.data(), natm), kor::ftext_array(acls.data(), natm), idonor, iacc, iaccb,
                 natm, nres, m->cd.iatmr1, m->cd.iresatm, m->cd.atmnam, kor::ftext_list(resnam.data(), nres), nd, na,
                 e);
  };
  ReadResult r = run(slurp_file(korlib("dnr_accpt.lib")), reader);
  ASSERT_EQ(r.ierr, 0) << r.log;
  // Every main-chain N but proline's donates, every O (and OXT) accepts.
  int prolines = 0, n_atoms = 0, o_atoms = 0;
  // Adds 1 for each proline: the comparison yields a bool that counts as 0 or 1. The atom counts
  // below work in the same way.
  for (int i = 1; i <= nres; ++i) prolines += atom_residue_routines::int2str(m->seq.irestyp(i), *l) == "PRO";
  for (int a = 1; a <= natm; ++a) {
    n_atoms += kor::trim_right(m->cd.atmnam(a)) == "N";
    o_atoms += kor::trim_right(m->cd.atmnam(a)) == "O" || kor::trim_right(m->cd.atmnam(a)) == "OXT";
  }
  int mc_donors = 0, mc_acceptors = 0;
  // Only entries of class MC are counted, since side-chain donors and acceptors are in the same
  // lists.
  for (int k = 0; k < nd; ++k) mc_donors += dcls[k].trimmed() == "MC";
  for (int k = 0; k < na; ++k) mc_acceptors += acls[k].trimmed() == "MC";
  EXPECT_EQ(mc_donors, n_atoms - prolines);
  EXPECT_EQ(mc_acceptors, o_atoms);
  // In atom order; SER 195 OG is a donor and an acceptor with CB before it.
  for (int k = 1; k < nd; ++k) EXPECT_LT(idonor[k - 1], idonor[k]);
  // Stays -1 if atom 1449 is not among the acceptors; the assertion after the search then stops
  // the test before og is used as an index.
  int og = -1;
  for (int k = 0; k < na; ++k)
    if (iacc[k] == 1449) og = k;
  ASSERT_GE(og, 0);
  EXPECT_EQ(iaccb[og], 1448);
  // An antecedent that the residue lacks is 0; a library line that cannot be
  // read stops with the flag.
  ReadResult missing = run("ALA SC ACCEPTOR CB  XX\n", reader);
  ASSERT_EQ(missing.ierr, 0);
  // iaccb[0] means something only if an acceptor was found, so the chain must give at least one
  // alanine CB first.
  ASSERT_GT(na, 0);
  EXPECT_EQ(iaccb[0], 0);
  memory_model::free_model(m);
}

// Checks the dihedral class library: the refusals first, then the stored values, the units and the
// marks past the last class. A dihedral line holds four atom names, the number of classes n, then
// n weights, n means, n deviations and n pairs of bounds.
TEST(Rdrdih, ClassesWeightsAndRadians) {
  const std::string head = "ALPH PHI PSI OMEG CHI1\n1\n";
  // Each entry breaks one rule. Weights of 0.49 and 0.49 sum to 0.98, too far from 1 to be
  // rescaled. Bounds must rise, so a class across 180 degrees is written 150 to 210, as in the
  // accepted files below, and not 150 to -150.
  struct Case {
    const char* what;
    std::string entry;
    int ierr, msg;
  } cases[] = {
      {"no classes", "ALA 1\n-C N CA C 0\n", 1, 264},
      {"weights off by 0.02", "ALA 1\n-C N CA C 2 0.49 0.49 -60 60 10 10 -180 0 0 180\n", 1, 265},
      {"bounds 150 and -150", "ALA 1\nN CA C +N 1 1.0 180 10 150 -150\n", 1, 223},
      {"unknown residue", "XYZ 1\n-C N CA C 1 1.0 0 10 -180 180\n", 1, 260},
      {"ten dihedral types", "ALA 10\n", 1, 223},
      {"blank header line", "\n", 1, 0},
      {"a value missing", "ALA 1\n-C N CA C 1 1.0 0 10 -180\n", 1, 0},
      {"classes beyond the limit", "ALA 1\n-C N CA C 51\n", 1, 223},
  };
  for (const Case& c : cases) {
    Libs l;
    ReadResult r = run(head + c.entry, [&](const std::string& p, int& e) { rdrdih(p, false, *l, e); });
    EXPECT_EQ(r.ierr, c.ierr) << c.what << r.log;
    if (c.msg) {
      EXPECT_TRUE(r.has(c.msg)) << c.what << r.log;
    }
  }
  {
    // A weight row that does not sum to 1 is named by its line.
    Libs l;
    ReadResult r = run(head + "ALA 2\n-C N CA C 1 1.0 0 10 -180 180\nN CA C +N 2 0.49 0.49 -60 60 10 10 -180 0 0 180\n",
                       [&](const std::string& p, int& e) { rdrdih(p, false, *l, e); });
    EXPECT_EQ(r.ierr, 1);
    EXPECT_TRUE(r.has(265)) << r.log;
    EXPECT_NE(r.log.find(", line 5)"), std::string::npos) << r.log;
  }
  Libs l;
  // The first dihedral has 3 classes whose weights sum to 0.995, near enough to 1 to be accepted;
  // the second has 5. The comment line between them must not be taken for a dihedral line.
  const std::string text = head + "ALA 2\n-C N CA C 3 0.5 0.3 0.195 -60 60 180 10 10 10 -180 0 0 120 150 210\n" +
                           "# between two dihedral lines\n" + "N CA C +N 5" + repeat(" 0.2", 5) +
                           " 0 1 2 3 4" + repeat(" 10", 5) + " -1 1 0 2 1 3 2 4 3 5\n";
  ReadResult r = run(text, [&](const std::string& p, int& e) { rdrdih(p, false, *l, e); });
  ASSERT_EQ(r.ierr, 0) << r.log;
  EXPECT_NE(r.log.find("types: ALPH PHI PSI OMEG CHI1"), std::string::npos) << r.log;
  const libraries& b = *l.libs;
  EXPECT_EQ(b.ndihtyp, 2);
  // The class count is the largest of any dihedral, 5 here, and the arrays have one place more, so
  // that even the dihedral with most classes has a slot after its last.
  EXPECT_EQ(b.ndihcls, 5);
  EXPECT_EQ(b.maxdihcls, 6);
  EXPECT_EQ(b.ndihlib(1), 2);
  float sum = b.wdihlib(1, 1, 1) + b.wdihlib(2, 1, 1) + b.wdihlib(3, 1, 1);
  EXPECT_NEAR(sum, 1.0f, 1e-6f);
  // Each weight is divided by the sum: 0.5 / 0.995 is about 0.5025.
  EXPECT_NEAR(b.wdihlib(1, 1, 1), 0.5f / 0.995f, 1e-6f);
  EXPECT_FLOAT_EQ(b.adihlib(3, 1, 1), 180.0f * kDeg);
  // The upper bound of class 3 stays at 210 degrees, in radians: it is not wrapped to -150, which
  // would put it below the lower bound of 150.
  EXPECT_FLOAT_EQ(b.dihcls(2, 3, 1, 1), 210.0f * kDeg);
  // The slot past the last class.
  EXPECT_EQ(b.wdihlib(4, 1, 1), 0.0f);
  EXPECT_EQ(b.adihlib(4, 1, 1), -999.0f);
  // The second dihedral has 5 classes, so its end mark is in slot 6, the last one allocated.
  EXPECT_EQ(b.sdihlib(6, 2, 1), -999.0f);
  // The fourth atom of the second dihedral; the sign that points to the next residue is kept in
  // the name.
  EXPECT_EQ(kor::trim_right(b.dihlib(4, 2, 1)), "+N");
  // Degrees kept; a residue name longer than 4 characters is cut.
  Libs d;
  // The second argument is true here, which leaves the angles in degrees. TIP3XYZ becomes TIP3 and
  // is stored under the water type, so the cut comes before the name is looked up.
  ReadResult kept = run(head + "TIP3XYZ 1\nN CA C +N 1 1.0 180 10 150 210\n",
                 [&](const std::string& p, int& e) { rdrdih(p, true, *d, e); });
  ASSERT_EQ(kept.ierr, 0) << kept.log;
  EXPECT_FLOAT_EQ(d->adihlib(1, 1, d->iwattyp), 180.0f);
  // A residue type with no dihedral types.
  Libs z;
  ASSERT_EQ(run(head + "GLY 0\n", [&](const std::string& p, int& e) { rdrdih(p, false, *z, e); }).ierr, 0);
  EXPECT_EQ(z->ndihlib(6), 0);
}

// Checks the helper on weights directly: a sum close to 1 is corrected, and any other is refused
// with the caller's description of the place in the message.
TEST(Wghnorm, RescalesOrRefuses) {
  float w[3] = {0.5f, 0.3f, 0.195f};
  int ierr = -1;
  // The sum 0.995 is within the tolerance, so the array is rescaled in place.
  wghnorm(w, 3, 1, 2, "here", ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-6f);
  // The sum 0.98 is outside the tolerance. The array must come back as it was, so far[0] is still
  // 0.5 and not 0.5 / 0.98.
  float far[2] = {0.5f, 0.48f};
  kortest::LogCapture cap;
  wghnorm(far, 2, 3, 4, "mnch1.lib, line 7", ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find("mnch1.lib, line 7"), std::string::npos) << cap.joined();
  EXPECT_FLOAT_EQ(far[0], 0.5f);
  // A sum of zero cannot be rescaled by division and is refused as well.
  float zero[1] = {0.0f};
  wghnorm(zero, 1, 1, 1, "", ierr);
  EXPECT_EQ(ierr, 1);
}

namespace {
// A square matrix as the readers fill it: column by column, with rows and columns from 1. With n =
// 31 the element (1, 2) is m[31]. The fill of -7 occurs in none of the files, so it shows an
// element that a reader left alone.
struct Matrix {
  int n = 31;
  std::vector<float> m = std::vector<float>(31 * 31, -7.0f);
  // The reader sets 1 for distances and -1 for similarities.
  float kind = 0.0f;
  float at(int r, int c) const { return m[(r - 1) + n * (c - 1)]; }
};
}  // namespace

// Checks the matrix reader on small files, above all how it fills the gap row and column, and how
// it differs from the generalized reader, which is stricter about the number of values.
TEST(Rdrrwght, OneLetterMatrices) {
  Libs l;
  const libraries& b = *l;
  const int g = b.igaptyp;
  Matrix mx;
  // Both readers write to the same matrix, so each check below concerns the latest successful run.
  auto one = [&](const std::string& p, int& e) { rdrrwght(p, mx.m.data(), mx.n, mx.kind, b, e); };
  auto gx = [&](const std::string& p, int& e) { rdrrwght_gx(p, mx.m.data(), mx.n, mx.kind, b, e); };
  // The header may be in lower case, and this reader ignores the 99 after the two values that the
  // codes call for.
  ReadResult r = run("#distance\nAC\n0 2 99\n2 0\n", one);
  ASSERT_EQ(r.ierr, 0) << r.log;
  EXPECT_EQ(mx.kind, 1.0f);
  EXPECT_EQ(mx.at(1, 2), 2.0f);
  // Type 3 has no code in the file; its element is 0 and not the fill of -7, so the whole matrix
  // is cleared before the values are stored.
  EXPECT_EQ(mx.at(3, 3), 0.0f);
  EXPECT_EQ(mx.at(1, g), 2.0f);   // the largest: a gap is least alike
  EXPECT_EQ(mx.at(g, 5), 2.0f);
  EXPECT_EQ(mx.at(g, g), 0.0f);   // two gaps are most alike
  EXPECT_NE(r.log.find("codes read:        2"), std::string::npos) << r.log;
  // The same values as similarities: the opposite extremes.
  ASSERT_EQ(run("#SIMILARITY\nAC\n0 2\n2 0\n", one).ierr, 0);
  EXPECT_EQ(mx.kind, -1.0f);
  // For similarities the least alike is the smallest value read, 0, and the most alike is the
  // largest, 2.
  EXPECT_EQ(mx.at(1, g), 0.0f);
  EXPECT_EQ(mx.at(g, g), 2.0f);
  // With the gap code the file's values stand, the rest of the gap row is 0.
  ASSERT_EQ(run("#DISTANCE\nA-\n0 5\n5 1\n", one).ierr, 0);
  EXPECT_EQ(mx.at(g, g), 1.0f);
  EXPECT_EQ(mx.at(g, 2), 0.0f);
  // A blank code line: no values, the gap entries take the initial extremes.
  ASSERT_EQ(run("#DISTANCE\n\n", one).ierr, 0);
  // With no value read, the running maximum is still at its start of -1.0e32 and the minimum at
  // 1.0e32. For distances the gap row takes the maximum and the gap-gap element the minimum.
  EXPECT_EQ(mx.at(1, g), -1.0e32f);
  EXPECT_EQ(mx.at(g, g), 1.0e32f);
  struct Case {
    const char* what;
    std::string text;
    // Chooses the reader. The file with the extra 99, accepted above by the one-letter reader, is
    // refused by the other with message 376.
    bool generalized_reader;
    int msg;
  } cases[] = {
      {"further words after the header", "#DISTANCE MATRIX\nA\n0\n", false, 267},
      {"empty file", "", false, 261},
      {"a code of no type", "#DISTANCE\nAJ\n0 1\n1 0\n", false, 269},
      {"more codes than rows", "#DISTANCE\n" + std::string(32, 'A') + "\n", false, 223},
      {"extra values for the exact reader", "#DISTANCE\nAC\n0 2 99\n2 0\n", true, 376},
      {"generalized form without codes", "#GENERALIZED RESIDUE DISTANCE\nAC\nA1 A2\n", true, 737},
      {"generalized form for the one-letter reader", "#GENERALIZED RESIDUE DISTANCE\nAC\n", false, 267},
  };
  for (const Case& c : cases) {
    ReadResult rr = c.generalized_reader ? run(c.text, gx) : run(c.text, one);
    EXPECT_EQ(rr.ierr, 1) << c.what;
    EXPECT_TRUE(rr.has(c.msg)) << c.what << rr.log;
  }
  // The installation's matrix.
  ASSERT_EQ(run(slurp_file(korlib("rr_mat.lib")), one).ierr, 0);
  EXPECT_EQ(mx.at(1, 1), 0.0f);
  // Types 1 and 19 are alanine and tryptophan. The zero on the diagonal above fits a matrix of
  // distances.
  EXPECT_FLOAT_EQ(mx.at(1, 19), 0.8077f);
}

// A matrix file read again while it is the same file, unchanged since it
// was read, by the same reader for the same residue types, is taken from
// the first reading with its log; any other read parses the file.
TEST(Rdrrwght, AFileReadAgainIsTheSameInputOrReadAnew) {
  Libs l;
  kortest::ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string first = "#SIMILARITY\nACD\n 5 -1 -2\n-1  9 -3\n-2 -3  6\n";
  const std::string other = "#SIMILARITY\nACD\n 7 -1 -2\n-1  9 -3\n-2 -3  6\n";  // the same size
  ASSERT_EQ(first.size(), other.size());
  // Truncates and writes the file in place, so an existing file keeps its identity. The stream is
  // a temporary that closes at the end of the statement; the text is therefore on file before the
  // next reading or stat.
  auto write = [](const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; };
  auto mtime_of = [](const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtim;
  };
  // Rewrites the file in place with the same size, its modification time
  // set back: only the change time tells.
  auto rewrite = [&](const std::string& path, const std::string& text) {
    // Taken before the write, which would replace it with the present time.
    const timespec old = mtime_of(path);
    write(path, text);
    // Access and modification time, in the order utimensat expects. The call cannot set the change
    // time, which moves forward with the call itself.
    const timespec times[2] = {old, old};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  struct Reading {
    std::vector<float> m;
    float kind = 0.0f;
    int ierr = -1;
    std::string log;
  };
  auto read = [&](const std::string& path) {
    Reading r;
    // Elements that the reader leaves alone keep -7, so comparing whole matrices also compares
    // which elements were written.
    r.m.assign(21 * 21, -7.0f);
    kortest::LogSwitches sw;
    // Notes must be on, or the logs of successful readings would have less to compare.
    kor_log_set(1, 1);  // notes too
    kortest::LogCapture cap;
    rdrrwght(path, r.m.data(), 21, r.kind, *l, r.ierr);
    r.log = cap.joined();
    // The log names the file as given; the readings compare by content.
    return r;
  };
  // Gives the reference reading of a text under the current residue types. The file is written
  // just before it is read, so by the rule checked below it is not kept, and each call parses its
  // text anew.
  auto fresh = [&](const std::string& text) {
    const std::string path = dir / "fresh.mat";
    write(path, text);
    Reading r = read(path);
    std::remove(path.c_str());
    return r;
  };
  const Reading want_first = fresh(first), want_other = fresh(other);
  ASSERT_EQ(want_first.ierr, 0) << want_first.log;
  // The two texts must give different matrices, or a stale reading could not be told from a new
  // one.
  ASSERT_NE(want_first.m, want_other.m);
  // Compares two readings in flag, matrix, kind and log. The logs name different files, so path_a
  // is first replaced by path_b in the first log.
  auto same = [](const Reading& a, const Reading& b, const std::string& path_a, const std::string& path_b) {
    EXPECT_EQ(a.ierr, b.ierr);
    EXPECT_EQ(a.m, b.m);
    EXPECT_EQ(a.kind, b.kind);
    std::string log = a.log;
    // The search goes on after the inserted path, so it ends even when path_b contains path_a or
    // is equal to it.
    for (size_t p = log.find(path_a); p != std::string::npos; p = log.find(path_a, p + path_b.size()))
      log.replace(p, path_a.size(), path_b);
    EXPECT_EQ(log, b.log);
  };
  const std::string fresh_path = dir / "fresh.mat";

  // A file changed at once after it was read: its time stamps may not
  // show the change (they tick coarsely), so it was not kept.
  {
    const std::string path = dir / "racy.mat";
    write(path, first);
    same(read(path), want_first, path, fresh_path);
    rewrite(path, other);
    SCOPED_TRACE("rewritten at once");
    same(read(path), want_other, path, fresh_path);
  }

  // Files whose data lie well before their first reading.
  const char* const names[] = {"unchanged", "rewritten", "replaced", "types", "gap type"};
  for (const char* n : names) write(dir / n, first);
  // Lets the files grow old enough for their time stamps to be relied on. They are written before
  // a single pause, which serves them all.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  for (const char* n : names) {
    SCOPED_TRACE(n);
    const std::string path = dir / n;
    // The first reading of each file, which is the one that may be kept. The branches then change
    // one thing each and read again.
    const Reading once = read(path);
    same(once, want_first, path, fresh_path);
    const std::string what = n;
    if (what == "unchanged") {
      const Reading again = read(path);
      // Compared under the same path, so the log of the repeated reading must equal the first one
      // exactly, notes included.
      same(again, once, path, path);
      same(read(path), want_first, path, fresh_path);
    } else if (what == "rewritten") {
      // Same path, size and modification time, but other content: taking the kept reading here
      // would return 5 and not 7 as the first value.
      rewrite(path, other);
      same(read(path), want_other, path, fresh_path);
    } else if (what == "replaced") {
      const std::string next = dir / "next.mat";
      write(next, other);
      // Renaming puts another file at the old path, with the same size as the one that was read.
      ASSERT_EQ(std::rename(next.c_str(), path.c_str()), 0);
      same(read(path), want_other, path, fresh_path);
    } else if (what == "types") {
      // The residue type of a code is the libraries' own: 'C' read as
      // 'D' gives another matrix, read again as it is.
      int& c = l->ichrtyp[static_cast<unsigned char>('C') - 1];
      const int saved = c;
      c = l->ichrtyp[static_cast<unsigned char>('D') - 1];
      // Must be read while the table is changed, since it is the reference for the changed types.
      const Reading want = fresh(first);
      same(read(path), want, path, fresh_path);
      EXPECT_NE(want.m, once.m);
      c = saved;
      // With the table restored, the same file must again give the first matrix, not the one just
      // read under the other types.
      same(read(path), want_first, path, fresh_path);
    } else {
      const int saved = l->igaptyp;
      // Moves the gap row and column to type 20, so the gap values are stored elsewhere although
      // neither the file nor the code table has changed.
      l->igaptyp = 20;
      const Reading want = fresh(first);
      same(read(path), want, path, fresh_path);
      EXPECT_NE(want.m, once.m);
      // The libraries object is shared by the whole loop, so each branch must undo its change to
      // it.
      l->igaptyp = saved;
    }
  }
}

// Checks the generalized form, whose rows and columns are named by codes from a shared table and
// not by single letters. The table and the gap type are set up for this test and put back at its
// end.
TEST(Rdrrwght, GeneralizedFormWithACodeTable) {
  Libs l;
  // A code table of this test: three codes.
  auto& edsm = residues_common.edsm_res;
  const char* codes[] = {"A1   ", "A2   ", "C1   "};
  // Each entry is exactly 5 characters, padded with blanks and without a terminating null.
  for (int i = 0; i < 3; ++i) std::memcpy(edsm[i], codes[i], 5);
  Matrix mx;
  mx.n = 3;
  mx.m.assign(9, -7.0f);
  const int saved_gap = l->igaptyp;
  // Makes the third code the gap row of this 3 by 3 matrix.
  l->igaptyp = 3;
  ReadResult r = run("#GENERALIZED RESIDUE SIMILARITY\nAC\nA1 A2 C1\nA1 A2 C1\n1 2 3\n4 5 6\n7 8 9\n",
              [&](const std::string& p, int& e) { rdrrwght_gx(p, mx.m.data(), 3, mx.kind, *l, e); });
  EXPECT_EQ(r.ierr, 0) << r.log;
  EXPECT_EQ(mx.kind, -1.0f);
  // The second value of the file's first row, so file rows are matrix rows.
  EXPECT_EQ(mx.at(1, 2), 2.0f);
  EXPECT_EQ(mx.at(3, 3), 9.0f);  // smallest to the gap row, largest gap-gap
  // The file has 3 here, but column 3 is the gap column and takes the smallest value read, 1.
  EXPECT_EQ(mx.at(1, 3), 1.0f);
  ReadResult unknown = run("#GENERALIZED RESIDUE SIMILARITY\nAC\nA1 XX C1\nA1 A2 C1\n",
                    [&](const std::string& p, int& e) { rdrrwght_gx(p, mx.m.data(), 3, mx.kind, *l, e); });
  EXPECT_TRUE(unknown.has(269)) << unknown.log;
  // The table is global; clearing it keeps the three codes from reaching other tests.
  std::memset(edsm, 0, sizeof edsm);
  l->igaptyp = saved_gap;
}

// Checks that frequencies are stored by residue type and not in the order of the file.
TEST(Rdbkgrnd, FrequenciesByCode) {
  Libs l;
  std::vector<float> f(21, -1.0f);
  auto reader = [&](const std::string& p, int& e) { rdbkgrnd(p, f, *l, e); };
  ASSERT_EQ(run("WA\n0.2 0.8\n", reader).ierr, 0);
  // W is type 19 and A is type 1, so the values of "WA" go to f[18] and f[0]. Types not named in
  // the file keep what the caller had there, here -1.
  EXPECT_FLOAT_EQ(f[18], 0.2f);
  EXPECT_FLOAT_EQ(f[0], 0.8f);
  EXPECT_EQ(f[1], -1.0f);
  EXPECT_TRUE(run("AJ\n0.2 0.8\n", reader).has(269));
  // One code with two values: the counts must agree exactly.
  EXPECT_TRUE(run("A\n0.2 0.8\n", reader).has(376));
  EXPECT_TRUE(run(std::string(21, 'A') + "\n", reader).has(223));
}

// Checks the class distributions. For each residue type the file has one line of means per class,
// one line of deviations per class, and a line with one correlation per class.
TEST(Rdclass, DistributionsAndCorrelations) {
  Libs l;
  libraries& b = *l;
  int nclass = -1;
  // With keep set, the numbers are stored as they stand; otherwise angles are brought into range
  // and turned into radians, and correlations are checked. The flag is held by value since the
  // inner lambda outlives this call.
  auto reader = [&](bool keep) {
    return [&, keep](const std::string& p, int& e) {
      rdclass(p, b.amnch, b.smnch, b.rmnch, nclass, memory_libraries::MAXMNCH, keep, b, e);
    };
  };
  const std::string entry = "1 2\nALA\n-60 190\n-40 140\n10 20\n12 22\n";
  ReadResult r = run(entry + "0.5 0.999\n", reader(false));
  ASSERT_EQ(r.ierr, 0) << r.log;
  EXPECT_EQ(nclass, 2);
  // The second mean of class 1 is 190 degrees, which is wrapped to 190 - 360 = -170 before the
  // conversion.
  EXPECT_NEAR(b.amnch(2, 1, 1), -170.0f * kDeg, 1e-5f);
  EXPECT_NEAR(b.smnch(1, 2, 1), 12.0f * kDeg, 1e-6f);
  // Type 2 is not in the file and is marked with -999.
  EXPECT_EQ(b.amnch(1, 1, 2), -999.0f);
  EXPECT_NE(r.log.find("read for        2 classes"), std::string::npos) << r.log;
  // A correlation must lie strictly between -1 and 1: 0.999 passes above, while 1.0 and -1.0 are
  // refused.
  EXPECT_TRUE(run(entry + "0.5 1.0\n", reader(false)).has(256));
  EXPECT_TRUE(run(entry + "-1.0 0\n", reader(false)).has(256));
  // When the values are kept, neither the range of the correlations nor that of the angles is
  // enforced: 2.0 and 190 come back unchanged.
  ASSERT_EQ(run(entry + "0.5 2.0\n", reader(true)).ierr, 0);
  EXPECT_EQ(b.amnch(2, 1, 1), 190.0f);
  EXPECT_EQ(b.rmnch(2, 1), 2.0f);
  // A file of no residue types is valid. It sets the class count and also clears the values of the
  // earlier reading, so type 1 is back at -999.
  ASSERT_EQ(run("0 4\n", reader(false)).ierr, 0);
  EXPECT_EQ(nclass, 4);
  EXPECT_EQ(b.amnch(1, 1, 1), -999.0f);
  EXPECT_TRUE(run("1 7\n", reader(false)).has(223));
  EXPECT_TRUE(run("1 2\nXYZ\n", reader(false)).has(255));
  EXPECT_TRUE(run("100 2\n", reader(false)).has(223));
}

// Checks the class maps: one block of 36 rows of 36 letters for each of the twenty standard
// residue types, no fewer and no more.
TEST(Rdwilmot, ClassMaps) {
  Libs l;
  libraries& b = *l;
  int nclass = -1;
  auto reader = [&](const std::string& p, int& e) { rdwilmot(p, b.mnchmap, nclass, b.mnchsym, b, e); };
  // One block filled with a single letter: the name line, a ruler line that the reader skips, and
  // 36 rows that begin with two blanks.
  auto block = [](const std::string& name, char letter) {
    return "RESIDUE " + name + "\n ruler\n" + repeat("  " + std::string(36, letter) + "\n", 36);
  };
  const char* names[] = {"ALA", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE", "LYS", "LEU",
                         "MET", "ASN", "PRO", "GLN", "ARG", "SER", "THR", "VAL", "TRP", "TYR"};
  std::string twenty = "ABC\n";
  // Glycine, the sixth name, gets another letter than the rest, so a block stored under the wrong
  // type would be seen.
  for (int i = 0; i < 20; ++i) twenty += block(names[i], i == 5 ? 'C' : 'B');
  ReadResult r = run(twenty, reader);
  ASSERT_EQ(r.ierr, 0) << r.log;
  EXPECT_EQ(nclass, 3);
  // A map holds the place of the letter in the class line, counted from 1: B in "ABC" is 2. The
  // next line looks at the last row and column of glycine's map, where C is 3.
  EXPECT_EQ(b.mnchmap[0][0][0], 2);
  EXPECT_EQ(b.mnchmap[5][35][35], 3);
  EXPECT_NE(r.log.find("class letters: ABC"), std::string::npos) << r.log;
  // XYZ and HOH fail differently: the first is no residue type at all, while the second is a known
  // type that has no place in the maps. The row "AB" is short, and its missing letters count as
  // blanks, which are no classes.
  struct Case {
    const char* what;
    std::string text;
    int msg;
  } cases[] = {
      {"a letter that is no class", "ABC\n" + block("ALA", 'D'), 272},
      {"a blank in the map", "ABC\nRESIDUE ALA\n ruler\n  AB\n", 272},
      {"19 blocks", twenty.substr(0, twenty.rfind("RESIDUE")), 271},
      {"21 blocks", twenty + block("ALA", 'A'), 271},
      {"an unknown residue", "ABC\n" + block("XYZ", 'A'), 255},
      {"a residue type beyond the maps", "ABC\n" + block("HOH", 'A'), 223},
      {"end inside a map", "ABC\nRESIDUE ALA\n ruler\n  " + std::string(36, 'A') + "\n", 261},
  };
  for (const Case& c : cases) {
    ReadResult rr = run(c.text, reader);
    EXPECT_EQ(rr.ierr, 1) << c.what;
    EXPECT_TRUE(rr.has(c.msg)) << c.what << rr.log;
  }
}

// Checks the three readers of class weights, which differ in how many residue names stand before
// the weights on a line: one, two or three.
TEST(Rdrwgh, WeightsOfTypesPairsAndTriples) {
  Libs l;
  libraries& b = *l;
  int nclass = -1;
  auto single = [&](const std::string& p, int& e) { rdrwgh1(b.wmnch, nclass, p, b, e); };
  auto pairs = [&](const std::string& p, int& e) { rdrwgh2(cmpcsr_common.wmnch2, nclass, p, b, e); };
  auto triples = [&](const std::string& p, int& e) { rdrwgh3(cmpcsr_common.wmnch4, nclass, p, b, e); };
  // Text after the class count is allowed, and so are quotes around a name. The x is accepted as
  // the third weight of glycine, and its row still sums to 1.
  ASSERT_EQ(run("3 classes\nALA 0.5 0.25 0.25\n'GLY' 1 0 x\n", single).ierr, 0);
  EXPECT_EQ(nclass, 3);
  EXPECT_FLOAT_EQ(b.wmnch(2, 1), 0.25f);
  EXPECT_FLOAT_EQ(b.wmnch(1, 6), 1.0f);
  // A word is read as the 20 characters its buffer holds: what follows is
  // no part of it.
  ASSERT_EQ(run("2\nALA 0.2500000000000000000x 0.75\n", single).ierr, 0);
  EXPECT_FLOAT_EQ(b.wmnch(1, 1), 0.25f);
  ASSERT_EQ(run("2\nALA GLY 0.6 0.4\n", pairs).ierr, 0);
  // The indices run in the opposite order to the names on the line: GLY is 5, ALA is 0, and the
  // last index is the second class.
  EXPECT_FLOAT_EQ(cmpcsr_common.wmnch2[5][0][1], 0.4f);
  // The type, the one before it and the one after it (GLY 6, PRO 13).
  std::memset(cmpcsr_common.wmnch4, 0, sizeof cmpcsr_common.wmnch4);
  ASSERT_EQ(run("2\nALA GLY PRO 0.3 0.7\n", triples).ierr, 0);
  EXPECT_FLOAT_EQ(cmpcsr_common.wmnch4[12][5][0][1], 0.7f);
  EXPECT_FLOAT_EQ(cmpcsr_common.wmnch4[5][12][0][1], 0.0f);
  struct Case {
    const char* what;
    std::string text;
    // The number of names on a line, which selects the reader in the loop below.
    int names;
    int msg;
  } cases[] = {
      {"seven classes", "7\n", 1, 223},
      {"no class count", "classes 3\n", 1, 259},
      {"a word missing", "2\nALA 1\n", 1, 259},
      {"a residue type beyond the standard ones", "2\nHOH 0.5 0.5\n", 1, 260},
      {"an unknown residue", "2\nALA XYZ 0.5 0.5\n", 2, 260},
      {"an unpaired quote", "2\nALA 'GLY 0.5 0.5\n", 2, 259},
      {"weights summing to 0.9", "2\nALA 0.5 0.4\n", 1, 265},
      {"a pair where a triple belongs", "2\nALA GLY 0.5 0.5\n", 3, 259},
      {"an unknown residue after", "2\nALA GLY XYZ 0.5 0.5\n", 3, 260},
      {"a triple's weights summing to 0", "2\nALA GLY PRO 0 0\n", 3, 264},
  };
  for (const Case& c : cases) {
    ReadResult rr = c.names == 3 ? run(c.text, triples) : c.names == 2 ? run(c.text, pairs) : run(c.text, single);
    EXPECT_EQ(rr.ierr, 1) << c.what;
    EXPECT_TRUE(rr.has(c.msg)) << c.what << rr.log;
  }
  // A row that does not sum to 1 is named by its file and line.
  struct Row {
    std::string text;
    int names;
    const char* where;
  } rows[] = {
      {"2\nALA 0.5 0.5\nGLY 0.5 0.4\n", 1, ", line 3)"},
      {"# pairs\n2\nALA GLY 0.5 0.5\n# the second pair\nALA PRO 0 0\n", 2, ", line 5)"},
      {"2\nALA GLY PRO 0.3 0.7\nGLY GLY GLY 0.3 0.8\n", 3, ", line 3)"},
  };
  for (const Row& r : rows) {
    // run() does not give back the path of its file, and the message is matched by path and line
    // together, so the file is made here.
    kortest::TempFile f(r.text);
    kortest::LogCapture cap;
    int ierr = 0;
    if (r.names == 3) triples(f.path(), ierr);
    else if (r.names == 2) pairs(f.path(), ierr);
    else single(f.path(), ierr);
    EXPECT_EQ(ierr, 1) << r.text;
    EXPECT_NE(cap.joined().find(f.path() + r.where), std::string::npos) << r.text << cap.joined();
  }
  // The weight tables are global and would otherwise keep the values of this test.
  std::memset(cmpcsr_common.wmnch2, 0, sizeof cmpcsr_common.wmnch2);
  std::memset(cmpcsr_common.wmnch4, 0, sizeof cmpcsr_common.wmnch4);
}
