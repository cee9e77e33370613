// Coordinate transfer from template structures: averaging over templates by
// atom name through the alignment, gaps, chain-end oxygens, the checks, the
// sequence identity, and the per-residue clustering with its report files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "commands/building/transfer_xyz_module.h"
#include "file_support.h"
#include "memory/memory_alignment.h"
#include "memory/memory_array.h"
#include "memory/memory_model.h"
#include "routines/numerics/algebra_routines.h"
#include "memory/alloc_routines.h"
#include "test_support.h"
#include "topology_fixtures.h"

using kortest::LogCapture;
using kortest::message_numbers;
using memory_alignment::alignment;
using memory_model::model;
using transfer_xyz_module::transfer_coordinates;

namespace {

using residues = std::vector<std::vector<std::string>>;

// A model of one chain whose residues have the given atom names, every atom
// at (-1, -1, -1) with B-factor 7 and occupancy 0.5.
struct HandModel {
  kortest::Initialized initialized;
  model* m = memory_model::new_model();
  HandModel(const residues& atoms, const std::vector<int32_t>& types) {
    int natm = 0;
    for (const auto& r : atoms) natm += static_cast<int>(r.size());
    const int nres = static_cast<int>(atoms.size());
    m->cd.natm = m->cd.natmall = natm;
    m->cd.maxatm = std::max(natm, 1);
    m->seq.nres = m->seq.maxres = nres;
    m->seq.nseg = 1;
    alloc_routines::amaxmodel(*m);
    m->seq.iress1(1) = 1;
    m->seq.iress2(1) = nres;
    int a = 0;
    for (int r = 1; r <= nres; ++r) {
      m->seq.irestyp(r) = types[static_cast<size_t>(r - 1)];
      m->cd.iatmr1(r) = a + 1;
      for (const std::string& n : atoms[static_cast<size_t>(r - 1)]) {
        ++a;
        m->cd.atmnam(a).assign(n);
        m->cd.iresatm(a) = r;
        m->cd.x(a) = m->cd.y(a) = m->cd.z(a) = -1.0f;
        m->cd.biso(a) = 7.0f;
        m->cd.occ(a) = 0.5f;
      }
    }
  }
  ~HandModel() { memory_model::free_model(m); }
};

// An alignment of templates and the model's sequence (last), aligned
// position by position; template t's atom a sits at (100 t + a, 2 a, -a)
// with B-factor 10 t and occupancy 0.1 t.
struct Templates {
  kortest::Initialized initialized;
  alignment* aln = memory_alignment::new_alignment();
  Templates(const std::vector<residues>& templates, const std::vector<std::vector<int32_t>>& types) {
    kortest::fill_alignment(*aln, types);
    for (size_t t = 0; t < templates.size(); ++t) {
      const int j = static_cast<int>(t) + 1;
      kortest::fill_structure(*aln, j, templates[t]);
      auto& cd = aln->struc(j).cd;
      for (int a = 1; a <= cd.natm; ++a) {
        cd.x(a) = 100.0f * j + a;
        cd.y(a) = 2.0f * a;
        cd.z(a) = -1.0f * a;
        cd.biso(a) = 10.0f * j;
        cd.occ(a) = 0.1f * j;
      }
    }
  }
  ~Templates() { memory_alignment::free_alignment(aln); }
};

const residues kAla = {{"N", "CA", "C", "O", "CB"}, {"N", "CA", "C", "O", "CB", "OXT"}};
const std::vector<int32_t> kAA = {1, 1};

using kortest::read_file;

// The working directory changed for the object's life.
struct ChangeDir {
  std::string saved;
  explicit ChangeDir(const std::string& to) {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) saved = buf;
    EXPECT_EQ(chdir(to.c_str()), 0);
  }
  ~ChangeDir() {
    if (!saved.empty() && chdir(saved.c_str()) != 0) ADD_FAILURE() << "cannot return to " << saved;
  }
};

}  // namespace

// Through a self-alignment every atom takes its template's values exactly.
TEST(TransferXyz, SelfAlignmentReproducesTheTemplate) {
  HandModel h(kAla, kAA);
  Templates t({kAla}, {kAA, kAA});
  int ierr = -1;
  LogCapture cap;
  transfer_coordinates(0.0f, "", *t.aln, *h.m, ierr);
  ASSERT_EQ(ierr, 0);
  const auto& src = t.aln->struc(1).cd;
  for (int a = 1; a <= h.m->cd.natm; ++a) {
    EXPECT_EQ(h.m->cd.x(a), src.x(a));
    EXPECT_EQ(h.m->cd.y(a), src.y(a));
    EXPECT_EQ(h.m->cd.z(a), src.z(a));
    EXPECT_EQ(h.m->cd.biso(a), src.biso(a));
    EXPECT_EQ(h.m->cd.occ(a), src.occ(a));
  }
  EXPECT_EQ(message_numbers(cap, "transfer_xyz"), std::vector<int>{});  // 506 and 511 are notes
}

// Three templates, one with a gap at residue 1 and one with an undefined
// atom: each model atom is the average of the defined equivalents; a
// residue that every template leaves out stays undefined, B-factor 0.
TEST(TransferXyz, AveragesDefinedEquivalentsAndLeavesGapsUndefined) {
  HandModel h(kAla, kAA);
  Templates t({kAla, kAla, kAla}, {kAA, kAA, kAA, kAA});
  t.aln->ialn(1, 3) = 0;                  // template 3 has a gap at position 1
  t.aln->struc(2).cd.x(2) = -999.0f;      // template 2's CA of residue 1 is undefined
  int ierr = -1;
  transfer_coordinates(0.0f, "", *t.aln, *h.m, ierr);
  ASSERT_EQ(ierr, 0);
  const model& m = *h.m;
  EXPECT_FLOAT_EQ(m.cd.x(1), (101.0f + 201.0f) / 2);  // N: templates 1 and 2
  EXPECT_FLOAT_EQ(m.cd.x(2), 102.0f);                 // CA: template 1 only
  EXPECT_FLOAT_EQ(m.cd.biso(2), 10.0f);
  EXPECT_FLOAT_EQ(m.cd.x(6), (106.0f + 206.0f + 306.0f) / 3);
  EXPECT_FLOAT_EQ(m.cd.occ(6), (0.1f + 0.2f + 0.3f) / 3);
  // Now every template leaves residue 2 out.
  for (int j = 1; j <= 3; ++j) t.aln->ialn(2, j) = 0;
  LogCapture cap;
  transfer_coordinates(0.0f, "", *t.aln, *h.m, ierr);
  for (int a = 6; a <= 11; ++a) {
    EXPECT_EQ(m.cd.x(a), -999.0f);
    EXPECT_EQ(m.cd.biso(a), 0.0f);
    EXPECT_NE(m.cd.occ(a), 0.0f);  // kept
  }
}

// Atoms are matched by name only: a serine's OG stays undefined against an
// alanine; OT1 and O stand for each other at the chain ends.
TEST(TransferXyz, MatchesByNameWithChainEndOxygens) {
  HandModel h({{"N", "CA", "C", "O", "CB", "OG"}, {"N", "CA", "C", "OT1"}}, {16, 1});
  Templates t({{{"N", "CA", "C", "O", "CB"}, {"N", "CA", "C", "O"}}}, {{1, 1}, {16, 1}});
  int ierr = -1;
  LogCapture cap;
  transfer_coordinates(0.0f, "", *t.aln, *h.m, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(message_numbers(cap, "transfer_xyz"), std::vector<int>{});  // the target's types are the model's
  const model& m = *h.m;
  EXPECT_EQ(m.cd.x(5), 105.0f);     // CB
  EXPECT_EQ(m.cd.x(6), -999.0f);    // OG
  EXPECT_EQ(m.cd.x(10), 109.0f);    // OT1 from O of the last residue
  // A model O aligned with a last template residue that has only OT1.
  HandModel h2({{"N", "CA", "C", "O"}}, {1});
  Templates t2({{{"N", "CA", "C", "OT1"}}}, {{1}, {1}});
  transfer_coordinates(0.0f, "", *t2.aln, *h2.m, ierr);
  EXPECT_EQ(h2.m->cd.x(4), 104.0f);
}

// The checks: one entry only, residue counts that differ, residue types
// that differ (a warning; the transfer goes on).
TEST(TransferXyz, ChecksOfEntriesResiduesAndTypes) {
  {
    HandModel h(kAla, kAA);
    Templates t({}, {kAA});
    kortest::InstalledLibraries installed;
    int ierr = -1;
    LogCapture cap;
    transfer_xyz_module::transfer_xyz(0.0f, "", *t.aln, *h.m, io_data{}, *installed.libs, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(message_numbers(cap, "transfer_xyz"), std::vector<int>{336});
    EXPECT_EQ(h.m->seq_id, -999.0f);
  }
  {
    HandModel h({{"N"}, {"N"}, {"N"}}, {1, 1, 1});
    Templates t({kAla}, {kAA, kAA});
    int ierr = -1;
    LogCapture cap;
    transfer_coordinates(0.0f, "", *t.aln, *h.m, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(message_numbers(cap, "transfer_xyz"), std::vector<int>{507});
    EXPECT_EQ(h.m->cd.x(1), -1.0f);
  }
  {
    HandModel h(kAla, {1, 1});
    Templates t({kAla}, {kAA, {1, 5}});
    int ierr = -1;
    LogCapture cap;
    transfer_coordinates(0.0f, "", *t.aln, *h.m, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(message_numbers(cap, "transfer_xyz"), std::vector<int>{508});
    EXPECT_EQ(h.m->cd.x(1), 101.0f);
  }
}

// The best identity, each on the shorter sequence; 0 without any residue.
TEST(TransferXyz, SequenceIdentityOnTheShorterSequence) {
  kortest::Initialized initialized;
  alignment* aln = memory_alignment::new_alignment();
  // Entries: template 1 (80 residues, 40 identical), template 2 (120
  // residues, 45 identical), the target (100 residues).
  const int naln = 140;
  aln->nseq = aln->maxseq = 3;
  aln->naln = aln->maxaln = naln;
  memory_alignment::alloc_alignment(*aln);
  const int len[3] = {80, 120, 100}, ident[2] = {40, 45};
  for (int j = 1; j <= 3; ++j) {
    auto& s = aln->seq(j);
    s.nres = s.maxres = len[j - 1];
    memory_sequence::alloc_sequence(s);
    for (int r = 1; r <= s.nres; ++r) {
      s.irestyp(r) = j == 3 ? 1 : (r <= ident[j - 1] ? 1 : 2);
      aln->ialn(r, j) = r;
    }
  }
  EXPECT_FLOAT_EQ(transfer_xyz_module::get_seq_id(*aln), 50.0f);
  aln->seq(3).nres = 0;
  EXPECT_EQ(transfer_xyz_module::get_seq_id(*aln), 0.0f);
  memory_alignment::free_alignment(aln);
}

// Clustering per residue: two templates 0.5 A apart join at a cut of 1.0,
// not at 0.5; the report files and the occupancy table.
TEST(TransferXyz, ClusteringUsesTheLargestClusterAndReports) {
  kortest::ScratchDir dir;
  ChangeDir cd(dir.path());
  HandModel h(kAla, kAA);
  Templates t({kAla, kAla, kAla}, {kAA, kAA, kAA, kAA});
  // Templates 2 and 3 agree, template 1 lies 5 A away; all at the same place
  // in residue 2 apart from 0.5 A in one atom of template 3.
  for (int j = 1; j <= 3; ++j)
    for (int a = 1; a <= 11; ++a) t.aln->struc(j).cd.x(a) = (j == 1 && a <= 5) ? 5.0f : 0.0f;
  t.aln->struc(3).cd.x(7) = 0.5f;
  int ierr = -1;
  LogCapture cap;
  transfer_coordinates(1.0f, "maximal_distance", *t.aln, *h.m, ierr);
  ASSERT_EQ(ierr, 0) << cap.joined();
  EXPECT_EQ(h.m->cd.x(1), 0.0f);                  // templates 2 and 3 only
  EXPECT_FLOAT_EQ(h.m->cd.x(7), 0.5f / 3.0f);     // all three
  EXPECT_EQ(read_file("nmemb.dat"), "    1    2    2\n    2    1    3\n");
  EXPECT_EQ(read_file("occupancy.dat"), "    1    2\n    1    3\n    2    1\n    2    2\n    2    3\n");
  EXPECT_NE(cap.joined().find("           Template -1, occupancy:    1     1"), std::string::npos) << cap.joined();
  EXPECT_NE(cap.joined().find("           Template -1, occupancy:    3     2"), std::string::npos);
  // A cut of exactly the distance keeps the two apart; cluster 1 is the
  // lower-numbered template.
  transfer_coordinates(0.5f, "MAXIMAL_DISTANCE", *t.aln, *h.m, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(read_file("nmemb.dat").substr(16), "    2    2    2\n");
  EXPECT_EQ(read_file("occupancy.dat").substr(22), "    2    1\n    2    2\n");
  // A planted symbolic link is replaced, not followed.
  std::remove("nmemb.dat");
  const std::string outside = dir.path() + "/outside";
  { std::ofstream(outside) << "keep\n"; }
  ASSERT_EQ(symlink(outside.c_str(), "nmemb.dat"), 0);
  transfer_coordinates(1.0f, "RMSD", *t.aln, *h.m, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(read_file(outside), "keep\n");
  EXPECT_EQ(read_file("nmemb.dat").substr(0, 15), "    1    2    2");
  // Refusals: templates of another size, an empty method; no file written.
  std::remove("nmemb.dat");
  std::remove("occupancy.dat");
  transfer_coordinates(1.0f, "", *t.aln, *h.m, ierr);
  EXPECT_EQ(ierr, 1);
  t.aln->struc(2).cd.natm = 10;
  cap.clear();
  transfer_coordinates(1.0f, "RMSD", *t.aln, *h.m, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(message_numbers(cap, "transfer_xyz"), std::vector<int>{337});
  EXPECT_FALSE(std::ifstream("nmemb.dat").good());
}

// The residue clustering itself: one to four templates, the cut taken
// strictly, and the two distance measures.
TEST(TransferXyz, ResidueClusteringCases) {
  // Residue 1 of each template: nine atoms; template t's atoms at x = xs[t-1].
  auto run = [](std::vector<float> xs, float cut, bool rmsd, int moved_atoms = 9) {
    const int n = static_cast<int>(xs.size());
    std::vector<residues> tmpl(static_cast<size_t>(n), residues{{"A", "B", "C", "D", "E", "F", "G", "H", "I"}});
    std::vector<std::vector<int32_t>> types(static_cast<size_t>(n) + 1, std::vector<int32_t>{1});
    Templates t(tmpl, types);
    for (int j = 1; j <= n; ++j)
      for (int a = 1; a <= 9; ++a) {
        auto& cd = t.aln->struc(j).cd;
        cd.x(a) = a <= moved_atoms ? xs[static_cast<size_t>(j - 1)] : 0.0f;
        cd.y(a) = cd.z(a) = 0.0f;
      }
    int nclus = -1;
    std::vector<int32_t> nmemb(static_cast<size_t>(n) + 1);
    kor::garray<int32_t, 2> imemb;
    memory_array::alloc2int(imemb, 1, n + 1, 1, n + 1, false, "test", "imemb");
    transfer_xyz_module::resclust(t.aln->struc, t.aln->seq, 1, n, cut, nclus, nmemb.data(), imemb, rmsd);
    std::vector<std::vector<int>> out;
    for (int c = 1; c <= nclus; ++c) {
      out.emplace_back();
      for (int k = 1; k <= nmemb[static_cast<size_t>(c - 1)]; ++k) out.back().push_back(imemb(k, c));
    }
    return out;
  };
  using lists = std::vector<std::vector<int>>;
  EXPECT_EQ(run({0.0f}, 1.0f, true), (lists{{1}}));
  EXPECT_EQ(run({0.0f, 0.5f}, 1.0f, true), (lists{{1, 2}}));
  EXPECT_EQ(run({0.0f, 0.5f}, 0.5f, true), (lists{{1}, {2}}));
  EXPECT_EQ(run({5.0f, 0.0f, 0.1f}, 1.0f, false), (lists{{2, 3}, {1}}));
  EXPECT_EQ(run({0.0f, 7.0f, 7.2f, 0.3f}, 1.0f, true), (lists{{1, 4}, {2, 3}}));
  // One atom moved by 3 A: the largest distance is 3.0, the RMSD over nine
  // atoms 1.0.
  EXPECT_EQ(run({0.0f, 3.0f}, 3.01f, false, 1), (lists{{1, 2}}));
  EXPECT_EQ(run({0.0f, 3.0f}, 3.0f, false, 1), (lists{{1}, {2}}));
  EXPECT_EQ(run({0.0f, 3.0f}, 1.01f, true, 1), (lists{{1, 2}}));
  EXPECT_EQ(run({0.0f, 3.0f}, 0.99f, true, 1), (lists{{1}, {2}}));
}
