// Reading and writing models, the selections and the coordinate and sequence
// accessors, through the shared library as the front end calls them.
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

std::string take(char* s) {
  std::string r = s ? s : "<null>";
  g_free(s);
  return r;
}

std::vector<int> take(int* a, int n) {
  std::vector<int> v(a, a + n);
  g_free(a);
  return v;
}

using e2e::slot_text;

using e2e::test_data;

// The leading counts of the coordinate and sequence records.
struct coord_counts {
  int natm, natmall, maxatm;
};
struct seq_counts {
  int nres, maxres, nseg, maxseg;
};

struct E2eStructures : e2e::ModelTest {
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start("structures"));
    io->hetatm_io = io->water_io = io->hydrogen_io = 1;
  }
  int read(const std::string& file, const char* first = "FIRST:@", const char* last = "LAST:") {
    std::string range(first);
    std::string l(last);
    const int w = static_cast<int>(std::max(range.size(), l.size()));
    range.resize(static_cast<size_t>(w), ' ');
    l.resize(static_cast<size_t>(w), ' ');
    range += l;
    int ierr = 1;
    kor_model_read(mdl, io, libs, file.c_str(), "PDB", range.c_str(), w, &ierr);
    return ierr;
  }
  const coord_counts& cd() const { return *static_cast<const coord_counts*>(kor_model_coordinates_pt(mdl)); }
  const seq_counts& seq() const { return *static_cast<const seq_counts*>(kor_model_sequence_pt(mdl)); }
};

}  // namespace

TEST_F(E2eStructures, ReadWriteAndReadBack) {
  ASSERT_EQ(read(test_data("3c0c.pdb.gz")), 0) << slot_text();
  const int natm = cd().natm, nres = seq().nres;
  EXPECT_GT(natm, 500);
  // Selenomethionine reads as methionine with its SD atom.
  void* c = kor_model_coordinates_pt(mdl);
  int sd = 0;
  for (int r = 0; r < nres && !sd; ++r) sd = kor_residue_find_atom(c, kor_model_sequence_pt(mdl), r, "SD");
  EXPECT_GT(sd, 0);

  int ierr = 1;
  for (const char* fmt : {"PDB", "MMCIF"}) {
    const std::string out = tmp + (std::string(fmt) == "PDB" ? "/out.pdb" : "/out.cif");
    ASSERT_EQ(e2e::write_model(mdl, libs, out, fmt), 0) << slot_text();
  }
  ASSERT_EQ(read(tmp + "/out.pdb"), 0) << slot_text();
  EXPECT_EQ(cd().natm, natm);
  EXPECT_EQ(seq().nres, nres);
  // An atom list entry outside the model is refused.
  kor_file* fh = kor_file_open((tmp + "/out.pdb").c_str(), "w");
  const int bad[] = {1, natm + 1};
  kor_model_write(mdl, libs, bad, 2, fh, "PDB", 0, 0, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(slot_text().find("outside"), std::string::npos);
  kor_file_close(fh, &ierr);
}

// A read that fails in its second pass (a coordinate field that cannot be
// read) leaves the model as it was: it writes the same file again.
TEST_F(E2eStructures, FailedReadLeavesTheModel) {
  ASSERT_EQ(read(test_data("3c0c.pdb.gz")), 0) << slot_text();
  const std::string before = tmp + "/before.pdb", after = tmp + "/after.pdb", bad = tmp + "/bad.pdb";
  ASSERT_EQ(e2e::write_model(mdl, libs, before, "PDB"), 0) << slot_text();
  {
    std::ofstream out(bad);
    out << "ATOM      1  N   ALA A   1      11.104   6.134  -6.504  1.00  0.00           N\n"
           "ATOM      2  CA  ALA A   1      11.639   6.071  -5.147  1.00  0.00           C\n"
           "ATOM      3  C   ALA A   1      ********   4.651  -4.589  1.00  0.00           C\n";
  }
  EXPECT_NE(read(bad), 0);
  ASSERT_EQ(e2e::write_model(mdl, libs, after, "PDB"), 0) << slot_text();
  // The HEADER line holds the date and a REMARK 6 line the version and the
  // time of writing, to the second: two writes may fall in different seconds.
  const std::string stamp = "REMARK   6 KORVANEL " + take(kor_short_version_get()) + " ";
  auto body = [&stamp](const std::string& path) {
    std::ifstream in(path);
    std::string text, line;
    while (std::getline(in, line))
      if (line.rfind("HEADER", 0) != 0 && line.rfind(stamp, 0) != 0) text += line + "\n";
    return text;
  };
  EXPECT_EQ(body(after), body(before));
}

TEST_F(E2eStructures, FileNamesRangesAndFailures) {
  // A code found in the atom-file directories with an extension and
  // compressed; the range of a chain.
  char* dirs[] = {const_cast<char*>(KOR_TEST_DATA), nullptr};
  io->atom_files_directory = g_strdupv(dirs);
  EXPECT_EQ(read("1KIG_H", "FIRST:H", "LAST:H"), 0) << slot_text();
  const int all = seq().nres;
  EXPECT_EQ(read("1KIG_H", "16:H", "+10:"), 0);
  EXPECT_EQ(seq().nres, 10);
  EXPECT_EQ(take(kor_sequence_rng_get(kor_model_sequence_pt(mdl), 0)), "  16:H");  // the number as the file has it
  EXPECT_EQ(read("1KIG_H", "131A:H", "LAST:H"), 0);
  EXPECT_LT(seq().nres, all);
  EXPECT_EQ(take(kor_coordinates_resnum_get(kor_model_coordinates_pt(mdl), 0)), " 131A");
  EXPECT_EQ(read("no_such_code"), 1);
  EXPECT_NE(slot_text().find("Filename for PDB code not found"), std::string::npos);
  // A range that reads no atom, and no range at all: the flag is 1, as
  // for every other failure.
  EXPECT_EQ(read("1KIG_H", "999:H", "LAST:"), 1);
  EXPECT_NE(slot_text().find("No atoms read"), std::string::npos);
  int ierr = 0;
  kor_model_read(mdl, io, libs, test_data("peptide5.pdb").c_str(), "PDB", nullptr, 0, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(slot_text().find("No atoms read"), std::string::npos);
  // No file name: said so.
  for (const char* none : {static_cast<const char*>(nullptr), ""}) {
    ierr = 0;
    kor_model_read(mdl, io, libs, none, "PDB", nullptr, 0, &ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_NE(slot_text().find("no file name was given"), std::string::npos);
  }
}

TEST_F(E2eStructures, ResidueRangesOnATwoChainFile) {
  // Chain A: 37 amino acids and 33 waters; chain B: 9 amino acids and 3
  // waters, each chain closed by TER.
  struct Case {
    const char* first;
    const char* last;
    int water;
    int nres, nseg;
  } cases[] = {
      {"FIRST:@", "LAST:", 1, 82, 2},  {"FIRST:@", "LAST:@", 1, 70, 1}, {"FIRST:A", "LAST:A", 1, 70, 1},
      {"FIRST:B", "LAST:", 1, 12, 1},  {"FIRST:B", "+5:", 1, 5, 1},     {"255:A", "260:A", 1, 6, 1},
      {"FIRST:@", "LAST:", 0, 46, 2},  {"FIRST:@", "END:", 0, 46, 2},    {"260:A", "LAST:B", 0, 37 - 8 + 9, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.last + " water " + std::to_string(c.water));
    io->water_io = c.water;
    ASSERT_EQ(read(test_data("2oei.pdb.gz"), c.first, c.last), 0) << slot_text();
    EXPECT_EQ(seq().nres, c.nres);
    EXPECT_EQ(seq().nseg, c.nseg);
  }
}

TEST_F(E2eStructures, SelectionsGeometryAndFilters) {
  ASSERT_EQ(read(test_data("3c0c.pdb.gz")), 0) << slot_text();
  int* out = nullptr;
  int n = 0;
  kor_selection_all(mdl, &out, &n);
  const std::vector<int> all = take(out, n);
  ASSERT_EQ(n, cd().natm);
  kor_selection_atom_types(mdl, all.data(), n, "CA CB", &out, &n);
  const std::vector<int> cacb = take(out, n);
  EXPECT_GT(cacb.size(), 20u);
  kor_selection_atom_types(mdl, std::vector<int>{5, 3, 5}.data(), 3, "N CA C O CB", &out, &n);
  EXPECT_EQ(take(out, n), (std::vector<int>{5, 3, 5}));
  kor_selection_atom_types(mdl, all.data(), static_cast<int>(all.size()), nullptr, &out, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(out, nullptr);
  kor_selection_std_residues(mdl, all.data(), static_cast<int>(all.size()), &out, &n, libs);
  const size_t std_atoms = take(out, n).size();
  kor_selection_het_residues(mdl, all.data(), static_cast<int>(all.size()), &out, &n, libs);
  const size_t het_atoms = take(out, n).size();
  EXPECT_EQ(std_atoms + het_atoms, all.size());  // waters are hetero groups
  kor_selection_water_residues(mdl, all.data(), static_cast<int>(all.size()), &out, &n, libs);
  EXPECT_EQ(take(out, n).size(), het_atoms);
  EXPECT_GT(het_atoms, 0u);
  kor_selection_residue_types(mdl, all.data(), static_cast<int>(all.size()), "MET TIP3", &out, &n, libs);
  EXPECT_GT(take(out, n).size(), het_atoms);
  kor_selection_no_topology(mdl, all.data(), static_cast<int>(all.size()), &out, &n, libs);
  EXPECT_EQ(take(out, n).size(), all.size());  // no topology library read
  kor_selection_defined(mdl, all.data(), static_cast<int>(all.size()), &out, &n);
  EXPECT_EQ(take(out, n).size(), all.size());

  // Centre, translation, rotation about an axis, transformation.
  const int one[] = {1};
  float x, y, z;
  kor_selection_com_get(mdl, one, 1, &x, &y, &z);
  const float t[3] = {-x, -y, -z};
  kor_selection_translate(mdl, one, 1, t);
  const float shift[3] = {1, 0, 0};
  kor_selection_translate(mdl, one, 1, shift);
  const float axis[3] = {0, 0, 2};
  kor_selection_rotate_axis(mdl, one, 1, axis, 90.0f);
  kor_selection_com_get(mdl, one, 1, &x, &y, &z);
  EXPECT_NEAR(x, 0.0f, 1e-5f);
  EXPECT_NEAR(y, 1.0f, 1e-5f);
  kor_selection_rotate_axis(mdl, one, 1, axis, 270.0f);  // -90
  kor_selection_com_get(mdl, one, 1, &x, &y, &z);
  EXPECT_NEAR(x, 1.0f, 1e-5f);
  // The undefined markers are refused: nothing turns.
  for (float undefined : {-999.0f, 9999.0f, 9999.9f}) {
    kor_error_clear();
    kor_selection_rotate_axis(mdl, one, 1, axis, undefined);
    EXPECT_NE(slot_text().find("undefined marker"), std::string::npos) << slot_text();
    kor_selection_com_get(mdl, one, 1, &x, &y, &z);
    EXPECT_NEAR(x, 1.0f, 1e-5f);
    EXPECT_NEAR(y, 0.0f, 1e-5f);
  }
  const float m[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  kor_selection_transform(mdl, one, 1, m);
  kor_selection_com_get(mdl, one, 1, &x, &y, &z);
  EXPECT_NEAR(x, 0.0f, 1e-5f);
  EXPECT_NEAR(y, 1.0f, 1e-5f);
  kor_selection_sphere(mdl, 0.0f, 1.0f, 0.0f, 1.0e-3f, &out, &n);
  EXPECT_EQ(take(out, n), std::vector<int>{1});
  // An index outside the model: nothing moves.
  const int outside[] = {cd().natm + 1};
  kor_selection_translate(mdl, outside, 1, shift);
  EXPECT_NE(slot_text().find("outside"), std::string::npos);
}

TEST_F(E2eStructures, CoordinateAndSequenceAccessors) {
  ASSERT_EQ(read(test_data("1KIG_H.pdb.gz")), 0) << slot_text();
  void* c = kor_model_coordinates_pt(mdl);
  void* s = kor_model_sequence_pt(mdl);
  EXPECT_EQ(take(kor_coordinates_atmnam_get(c, 1)), "CA");
  EXPECT_EQ(take(kor_coordinates_resnum_get(c, 0)), "  16");
  EXPECT_EQ(take(kor_sequence_segid_get(s, 0)), "H");
  EXPECT_EQ(kor_sequence_chain_for_res(s, 0), 0);
  EXPECT_EQ(kor_sequence_find_chain("H", s), 1);
  EXPECT_EQ(kor_sequence_find_chain("Z", s), 0);
  const int r = kor_coordinates_find_residue(c, s, "131A:H");
  EXPECT_GT(r, 0);
  EXPECT_EQ(take(kor_coordinates_resnum_get(c, r - 1)), " 131A");
  int ierr = 1;
  const int ca = kor_coordinates_find_atom(c, s, "CA:131A:H", &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_GT(ca, 0);
  EXPECT_EQ(kor_coordinates_find_atom(c, s, "CA", &ierr), 0);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kor_residue_find_atom(c, s, r - 1, "CA"), ca);
  EXPECT_EQ(kor_residue_find_atom(c, s, 0, "-CA"), 0);
  EXPECT_GT(kor_residue_find_atom(c, s, 0, "+CA"), 0);
  kor_coordinates_resnum_set(c, 0, "15X");
  EXPECT_EQ(take(kor_coordinates_resnum_get(c, 0)), "15X");
  kor_sequence_segid_set(s, 0, "HEAVY");
  EXPECT_EQ(take(kor_sequence_segid_get(s, 0)), "HEAVY");
  kor_sequence_rng_set(s, 1, "10$3:B");
  EXPECT_EQ(take(kor_sequence_rng_get(s, 1)), "10:B");
  EXPECT_EQ(kor_atom_is_hydrogen("HB2"), 1);
  EXPECT_EQ(kor_atom_is_hydrogen(" HB2"), 1);
  EXPECT_EQ(kor_atom_is_hydrogen("1HB"), 1);
  EXPECT_EQ(kor_atom_is_hydrogen("NH1"), 0);
  EXPECT_EQ(kor_atom_is_hydrogen(nullptr), 0);
  EXPECT_EQ(kor_atom_name_from_type(-1, libs, &ierr), nullptr);
  EXPECT_EQ(ierr, 1);
  // The atom type of an atom is counted from 1, as look-ups count; its name
  // is that of the type one less, as accessors count from 0.
  kor_topology_read(kor_libraries_topology_get(libs), libs, "${LIB}/topology.lib", &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  const struct {
    const char* atom;
    const char* type;
  } types[] = {{"CA", "CT1"}, {"N", "NH1"}, {"O", "O"}};
  for (const auto& t : types) {
    const int a = kor_residue_find_atom(c, s, r - 1, t.atom);
    ASSERT_GT(a, 0) << t.atom;
    const int type = kor_coordinates_atom_type_get(c, s, a - 1, libs, &ierr);
    EXPECT_EQ(ierr, 0) << t.atom;
    EXPECT_GE(type, 1) << t.atom;
    char* name = kor_atom_name_from_type(type - 1, libs, &ierr);
    EXPECT_EQ(take(name), t.type) << t.atom;
  }
  EXPECT_EQ(kor_coordinates_atom_type_get(c, s, cd().natm, libs, &ierr), 0);
  EXPECT_EQ(ierr, 1);

  // Atoms and dihedrals by residue name: the first residue at or after the
  // start that has them all (atom names a block of 4-character texts, each
  // with its residue offset); found 0 when none has.
  int found = -1, count = 0, *atoms = nullptr;
  const char names[] = "CA  N   C   ";
  const int offsets[] = {0, 1, -1};
  struct Case {
    const char* residue;
    int start;
    bool found;
  } cases[] = {{"*", 1, true}, {"GLY", 1, true}, {"CYS", 1, true}, {"XYZ", 1, false}, {"*", 0, false},
               {"*", seq().nres + 1, false}};
  for (const Case& k : cases) {
    kor_model_find_atoms(mdl, k.residue, names, 4, 3, offsets, 3, k.start, &found, &atoms, &count, libs);
    ASSERT_EQ(count, 3);
    const std::vector<int> got(atoms, atoms + 3);
    g_free(atoms);
    EXPECT_EQ(found > 0, k.found) << k.residue << " " << k.start;
    if (!k.found) {
      EXPECT_EQ(found, 0);
      continue;
    }
    const char* const want[] = {"CA", "N", "C"};
    for (int j = 0; j < 3; ++j) {
      ASSERT_GT(got[j], 0) << k.residue << " atom " << j;
      EXPECT_EQ(take(kor_coordinates_atmnam_get(c, got[j] - 1)), want[j]);
    }
    // N of the next residue, C of the one before.
    EXPECT_EQ(kor_residue_find_atom(c, s, found - 1, "+N"), got[1]);
    EXPECT_EQ(kor_residue_find_atom(c, s, found - 1, "-C"), got[2]);
  }
  // The phi dihedral (type 2) of the first residue that has one: not the
  // chain's first residue.
  kor_model_find_dihedrals(mdl, "*", 2, 1, &found, &atoms, &count, libs);
  ASSERT_EQ(count, 4);
  const std::vector<int> phi(atoms, atoms + 4);
  g_free(atoms);
  EXPECT_GT(found, 1);
  EXPECT_EQ(take(kor_coordinates_atmnam_get(c, phi[0] - 1)), "C");
  EXPECT_EQ(take(kor_coordinates_atmnam_get(c, phi[3] - 1)), "C");
  int* dih = nullptr;
  int ndih = 0;
  kor_coordinates_dihatoms_get(c, s, libs, 2, found - 1, &dih, &ndih, &ierr);
  ASSERT_EQ(ndih, 4);
  EXPECT_EQ(std::vector<int>(dih, dih + 4), phi);
  g_free(dih);
  kor_model_find_dihedrals(mdl, "*", 12, 1, &found, &atoms, &count, libs);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(std::vector<int>(atoms, atoms + 4), std::vector<int>(4, 0));
  g_free(atoms);
  EXPECT_EQ(kor_coordinates_atmnam_get(c, cd().natm + 5), nullptr);
  void* aln = kor_alignment_new(nullptr);
  EXPECT_EQ(kor_alignment_sequence_get(aln, 5), nullptr);
  EXPECT_NE(kor_alignment_structure_get(aln, 0), nullptr);
  EXPECT_NE(kor_structure_coordinates_pt(kor_alignment_structure_get(aln, 0)), nullptr);
  kor_alignment_free(aln);
}

// The coordinate look-ups of an alignment entry's structure before it is
// read find nothing (no atoms, no residue numbers, undefined dihedrals, a
// clear flag) instead of ending the process; once read they find its atoms.
// Each call before the read runs in a child process, so that one that ends
// the process fails its own case.
TEST_F(E2eStructures, AnEntryStructureFindsNothingUntilItIsRead) {
  std::string data_dir = KOR_TEST_DATA;
  char* dirs[2] = {data_dir.data(), nullptr};
  io->atom_files_directory = dirs;
  const std::string pir = tmp + "/t.pir";
  std::ofstream(pir) << ">P1;1znf\nstructureX:1znf:FIRST:@:LAST: ::::\n*\n";
  void* aln = kor_alignment_new(nullptr);
  int eof = 0, ierr = 1;
  kor_alignment_read(aln, io, libs, "all", 3, 1, nullptr, 0, 0, pir.c_str(), 0, "PIR", &eof, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  void* s = kor_alignment_sequence_get(aln, 0);
  void* c = kor_structure_coordinates_pt(kor_alignment_structure_get(aln, 0));
  ASSERT_GT(static_cast<const seq_counts*>(s)->nres, 1);  // the sequence comes from the file
  const struct {
    const char* call;
    bool (*found_nothing)(void* c, void* s, void* libs);
  } calls[] = {
      {"find_residue", [](void* c, void* s, void*) { return kor_coordinates_find_residue(c, s, "1:@") == 0; }},
      {"find_atom",
       [](void* c, void* s, void*) {
         int ierr = 1;
         return kor_coordinates_find_atom(c, s, "CA:1:@", &ierr) == 0 && ierr == 0;
       }},
      {"residue_find_atom", [](void* c, void* s, void*) { return kor_residue_find_atom(c, s, 0, "CA") == 0; }},
      {"dihedral_get",
       [](void* c, void* s, void* libs) {
         int ierr = 1;
         return kor_coordinates_dihedral_get(c, s, libs, 3, 0, &ierr) == -999.0f && ierr == 0;
       }},
      {"has_dihedral",
       [](void* c, void* s, void* libs) {
         int ierr = 1;
         return kor_coordinates_has_dihedral(c, s, libs, 3, 0, &ierr) == 0 && ierr == 0;
       }},
      {"dihatoms_get",
       [](void* c, void* s, void* libs) {
         int ierr = 1, n = -1, *atoms = nullptr;
         kor_coordinates_dihatoms_get(c, s, libs, 3, 0, &atoms, &n, &ierr);
         return atoms == nullptr && n == 0 && ierr == 0;
       }},
  };
  for (const auto& k : calls)
    EXPECT_EXIT(std::_Exit(k.found_nothing(c, s, libs) ? 0 : 2), ::testing::ExitedWithCode(0), "") << k.call;
  kor_alnstructure_read(aln, 0, io, libs, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  c = kor_structure_coordinates_pt(kor_alignment_structure_get(aln, 0));
  // The entry's chain is now the file's (E), which its header left open.
  EXPECT_EQ(kor_coordinates_find_residue(c, s, "1:E"), 1);
  EXPECT_EQ(kor_coordinates_find_atom(c, s, "CA:1:E", &ierr), 2);
  EXPECT_EQ(kor_residue_find_atom(c, s, 0, "CA"), 2);
  EXPECT_NE(kor_coordinates_dihedral_get(c, s, libs, 3, 0, &ierr), -999.0f);  // psi of residue 1
  io->atom_files_directory = nullptr;
  kor_alignment_free(aln);
}

// A template written back from an alignment entry keeps the chains of its
// file: 2oei's chains A (37 residues) and B (9), read through a header that
// names no chain ("@") or only the first, become A and B, not the header's
// "@" (or blank for the second chain). An entry whose structure could not be
// read (its sequence does not match the file) holds no atoms: writing it is
// refused instead of ending the process on the released arrays.
TEST_F(E2eStructures, EntryStructuresKeepTheFileChains) {
  io->hetatm_io = io->water_io = 0;
  std::string data_dir = KOR_TEST_DATA;
  char* dirs[2] = {data_dir.data(), nullptr};
  io->atom_files_directory = dirs;
  // The residues per chain identifier of a PDB file, in order.
  auto chains_of = [](const std::string& path) {
    std::vector<std::pair<char, int>> chains;
    std::ifstream in(path);
    std::string line, last;
    for (; std::getline(in, line);) {
      if (line.rfind("ATOM", 0) != 0 || line.size() < 27 || line.substr(21, 6) == last) continue;
      last = line.substr(21, 6);
      if (chains.empty() || chains.back().first != line[21]) chains.emplace_back(line[21], 0);
      ++chains.back().second;
    }
    return chains;
  };
  const std::vector<std::pair<char, int>> ab = {{'A', 37}, {'B', 9}};
  const struct {
    const char *range, *residues;
    bool reads;
  } cases[] = {
      {"FIRST:@:LAST: ", "GSDLPAGWMRVQDTSGTYYWHIPTGTTQWEPPGRASP/PPPPPPLPP", true},
      {"FIRST:A:LAST:B", "GSDLPAGWMRVQDTSGTYYWHIPTGTTQWEPPGRASP/PPPPPPLPP", true},
      {"FIRST:@:LAST: ", "GSDLPAGWMRVQDTSGTYYWHIPTGTTQWEPPGRASP/PPPPPP", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.range) + (k.reads ? "" : ", a sequence the file does not match"));
    const std::string pir = tmp + "/t.pir", out = tmp + "/t.pdb";
    std::ofstream(pir) << ">P1;t\nstructureX:2oei:" << k.range << "::::\n" << k.residues << "*\n";
    void* aln = kor_alignment_new(nullptr);
    int eof = 0, ierr = 1;
    kor_alignment_read(aln, io, libs, "all", 3, 1, nullptr, 0, 0, pir.c_str(), 0, "PIR", &eof, &ierr);
    ASSERT_EQ(ierr, 0) << slot_text();
    kor_alnstructure_read(aln, 0, io, libs, &ierr);
    EXPECT_EQ(ierr, k.reads ? 0 : 1) << slot_text();
    void* c = kor_structure_coordinates_pt(kor_alignment_structure_get(aln, 0));
    void* s = kor_alignment_sequence_get(aln, 0);
    auto write = [&] {
      int e = 1;
      kor_file* fh = kor_file_open(out.c_str(), "w");
      kor_alnstructure_write(c, s, fh, libs, &e);
      // A failed write is not put in place.
      int closed = e;
      kor_file_close(fh, &closed);
      return e != 0 ? e : closed;
    };
    if (k.reads) {
      ASSERT_EQ(write(), 0) << slot_text();
      EXPECT_EQ(chains_of(out), ab);
      EXPECT_EQ(take(kor_sequence_segid_get(s, 1)), "B");
    } else {
      EXPECT_EXIT(std::_Exit(write() == 1 ? 0 : 2), ::testing::ExitedWithCode(0), "");
    }
    kor_alignment_free(aln);
  }
  io->atom_files_directory = nullptr;
}

// A dihedral whose atoms lie in two chains has no value, as the model's own
// dihedral table has it: 2oei (chain A, 37 residues, then chain B) reads as
// one sequence of two chains, and the phi of chain B's first residue, the
// psi and omega of chain A's last and the alpha of the residues around the
// junction would otherwise be measured through atoms of the other chain
// (omega -22.8, a "cis peptide" between the chains). The accessors, the
// dihedral file and the omega listing of the structure description agree;
// the same dihedrals one residue into either chain keep their values.
TEST_F(E2eStructures, DihedralsStayWithinAChain) {
  io->water_io = 0;
  ASSERT_EQ(read(test_data("2oei.pdb.gz")), 0) << slot_text();
  void* c = kor_model_coordinates_pt(mdl);
  void* s = kor_model_sequence_pt(mdl);
  ASSERT_EQ(seq().nres, 46);
  ASSERT_EQ(kor_sequence_chain_for_res(s, 36), 0);
  ASSERT_EQ(kor_sequence_chain_for_res(s, 37), 1);
  // Residues (relative to the residue itself) that each type reaches.
  struct Type {
    int type;
    const char* name;
    int from, to;
  } types[] = {{1, "alpha", -1, 2}, {2, "phi", -1, 0}, {3, "psi", 0, 1}, {4, "omega", 0, 1}};
  int undefined_near = 0;
  for (const Type& t : types) {
    for (int r = 32; r <= 41; ++r) {
      SCOPED_TRACE(std::string(t.name) + " of residue index " + std::to_string(r));
      const bool one_chain =
          kor_sequence_chain_for_res(s, r + t.from) == kor_sequence_chain_for_res(s, r + t.to);
      int ierr = 1;
      const float v = kor_coordinates_dihedral_get(c, s, libs, t.type, r, &ierr);
      EXPECT_EQ(ierr, 0);
      EXPECT_EQ(v != -999.0f, one_chain) << v;
      EXPECT_EQ(kor_coordinates_has_dihedral(c, s, libs, t.type, r, &ierr), one_chain ? 1 : 0);
      int* atoms = nullptr;
      int n = -1;
      kor_coordinates_dihatoms_get(c, s, libs, t.type, r, &atoms, &n, &ierr);
      EXPECT_EQ(n, one_chain ? 4 : 0);
      g_free(atoms);
      undefined_near += !one_chain;
    }
  }
  EXPECT_EQ(undefined_near, 3 + 1 + 1 + 1);  // alpha of 35, 36, 37; phi of 37; psi and omega of 36

  // The dihedral file: residue 288 of chain A and residue 1 of chain B.
  int ierr = 1;
  const std::string root = tmp + "/d";
  kor_model_write_data(mdl, edat, libs, 2, 6.0f, 1, "DIH", root.c_str(), 1.4f, 0.1f, "", &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  std::map<std::string, std::vector<float>> rows;
  std::ifstream in(root + ".dih");
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::string num, name, chain;
    std::vector<float> v(4);
    if (w >> num >> name >> chain >> v[0] >> v[1] >> v[2] >> v[3]) rows[num + chain] = v;
  }
  ASSERT_TRUE(rows.count("288A") && rows.count("1B") && rows.count("287A") && rows.count("2B"));
  EXPECT_EQ(rows["288A"][0], -999.0f);  // alpha
  EXPECT_EQ(rows["288A"][2], -999.0f);  // psi
  EXPECT_EQ(rows["288A"][3], -999.0f);  // omega
  EXPECT_NE(rows["288A"][1], -999.0f);  // phi, within chain A
  EXPECT_EQ(rows["1B"][1], -999.0f);    // phi
  EXPECT_NE(rows["1B"][2], -999.0f);    // psi, within chain B
  EXPECT_NE(rows["287A"][3], -999.0f);
  EXPECT_NE(rows["2B"][1], -999.0f);

  // The description of the structure as an alignment entry lists the cis
  // peptides of chain A but no omega between the chains (residue 37 to 38).
  void* aln = kor_alignment_new(nullptr);
  kor_alignment_append_model(aln, mdl, libs, test_data("2oei.pdb.gz").c_str(), "2oei");
  std::string log;
  kor_log_function_set([](void* d, const char* t) { *static_cast<std::string*>(d) += std::string(t) + "\n"; },
                       nullptr, &log);
  kor_log_set(0, 1);
  kor_alignment_describe(aln, io, libs, &ierr);
  kor_log_set(0, 0);
  kor_log_function_set(nullptr, nullptr, nullptr);
  kor_alignment_free(aln);
  ASSERT_EQ(ierr, 0) << slot_text();
  const size_t from = log.find("Omega deviations"), to = log.find("Chain breaks");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  // The rows' residue indices (1-based): the third word of each row.
  std::istringstream section(log.substr(from, to - from));
  std::vector<int> listed;
  for (std::string l; std::getline(section, l);) {
    std::istringstream w(l);
    std::string a, b;
    int r = 0;
    if (w >> a >> b >> r && b.size() > 1 && b[0] == '-') listed.push_back(r);
  }
  EXPECT_EQ(listed, (std::vector<int>{1, 32, 34, 35})) << log.substr(from, to - from);
}

// The main-chain curvature of a residue (the angle between the lines through
// the C-alpha atoms of the four residues ending and the four starting at
// it, written into the B-factors by CRV, a tenth of it) is not computed
// within three residues of a chain's end, as at the ends of the sequence
// (40 degrees, B 4.00): in 2oei the lines of residues 286 to 288 of chain A
// and 1 to 3 of chain B would run through both chains.
TEST_F(E2eStructures, CurvatureStaysWithinAChain) {
  io->water_io = 0;
  ASSERT_EQ(read(test_data("2oei.pdb.gz")), 0) << slot_text();
  int ierr = 1;
  kor_model_write_data(mdl, edat, libs, 2, 6.0f, 1, "CRV", (tmp + "/c").c_str(), 1.4f, 0.1f, "", &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  const std::string out = tmp + "/c.pdb";
  ASSERT_EQ(e2e::write_model(mdl, libs, out), 0);
  std::map<std::string, std::string> b;  // residue number and chain: B-factor of its CA
  std::ifstream in(out);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("ATOM", 0) == 0 && l.substr(12, 4) == " CA ")
      b[l.substr(22, 4).substr(l.substr(22, 4).find_first_not_of(' ')) + l.substr(21, 1)] = l.substr(60, 6);
  struct Case {
    const char* residue;
    bool computed;
  } cases[] = {{"283A", true}, {"285A", true}, {"286A", false}, {"287A", false}, {"288A", false},
               {"1B", false},  {"2B", false},  {"3B", false},   {"4B", true},    {"5B", true}};
  for (const Case& c : cases) {
    ASSERT_TRUE(b.count(c.residue)) << c.residue;
    EXPECT_EQ(b[c.residue] != "  4.00", c.computed) << c.residue << " " << b[c.residue];
  }
}
