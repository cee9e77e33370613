// The model writers: the writing command (formats, the atom list), the
// chain-end rules, the PDB records (header, remarks, BLK residues, names,
// fields that do not fit, serials and record numbers, TER), the copy of a
// PDB file under a transformation, mmCIF, GRASP, CHARMM and UHBD.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "commands/structure/read_model_module.h"
#include "commands/structure/write_model_module.h"
#include "exported/format_routines.h"
#include "file_support.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory_fixtures.h"
#include "memory/alloc_routines.h"
#include "routines/text/file_routines.h"
#include "routines/residues/residue_type_routines.h"
#include "test_support.h"
#include "installed_libraries.h"

namespace {

using memory_libraries::libraries;
using memory_model::model;
namespace wm = write_model_module;

struct AtomSpec {
  const char* name;
  int res;
};

struct Writer : ::testing::Test {
  kortest::ResidueTypes types;
  libraries* libs = types.libs;
  kortest::OwnedModel owned;
  model* mdl = owned.mdl;
  kortest::LogCapture log;
  kortest::ScratchDir dir;

  void SetUp() override {
    ASSERT_EQ(types.ierr, 0);
  }

  // A model of the given residue types (one chain per entry of chain_starts,
  // the residue where it starts) and atoms; residue r is numbered r.
  void build(const std::vector<int>& types, const std::vector<int>& chain_starts,
             const std::vector<AtomSpec>& atoms) {
    mdl->cd.maxatm = static_cast<int>(atoms.size());
    mdl->cd.natm = mdl->cd.maxatm;
    mdl->seq.nres = static_cast<int>(types.size());
    mdl->seq.nseg = static_cast<int>(chain_starts.size());
    alloc_routines::amaxmodel(*mdl);
    for (int r = 1; r <= mdl->seq.nres; ++r) {
      mdl->seq.irestyp(r) = types[r - 1];
      mdl->cd.resnum(r).assign(format_routines::fformat("(i4,a1)", {r, std::string_view(" ")}));
      mdl->cd.iatmr1(r) = 0;
    }
    for (int c = 1; c <= mdl->seq.nseg; ++c) {
      mdl->seq.iress1(c) = chain_starts[c - 1];
      mdl->seq.iress2(c) = c < mdl->seq.nseg ? chain_starts[c] - 1 : mdl->seq.nres;
      mdl->seq.segid(c).assign(std::string(1, static_cast<char>('A' + c - 1)));
    }
    for (int a = 1; a <= mdl->cd.natm; ++a) {
      const AtomSpec& s = atoms[a - 1];
      mdl->cd.atmnam(a).assign(s.name);
      mdl->cd.iresatm(a) = s.res;
      if (mdl->cd.iatmr1(s.res) == 0) mdl->cd.iatmr1(s.res) = a;
      mdl->cd.x(a) = static_cast<float>(a);
      mdl->cd.y(a) = 2.0f;
      mdl->cd.z(a) = -3.5f;
      mdl->cd.occ(a) = 1.0f;
      mdl->cd.biso(a) = 10.0f;
    }
  }

  // What the command writes, line by line (the header line dropped).
  std::vector<std::string> write(const std::string& format, const std::vector<int>& list, bool whole,
                                 bool noter = false, int* ierr_out = nullptr) {
    const std::string path = dir / "out.txt";
    kor_file* fh = nullptr;
    int ierr = 0;
    file_routines::openf(fh, path, "w", ierr);
    EXPECT_EQ(ierr, 0);
    wm::write_model(fh, *mdl, list.data(), static_cast<int>(list.size()), format, noter, whole, *libs, ierr);
    if (ierr_out) *ierr_out = ierr;
    else EXPECT_EQ(ierr, 0);
    int cerr = 0;
    file_routines::closef(fh, cerr);
    std::vector<std::string> lines;
    std::istringstream in(kortest::read_file(path));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // Reads the PDB file at path whole into m (a counting pass, then the
  // reading pass); the reader's error flag.
  int read_pdb(model& m, const std::string& path, const io_data& io) {
    m.seq.resrng[0] = "FIRST";
    m.seq.resrng[1] = "LAST";
    m.seq.chnrng[0] = "@";
    m.seq.chnrng[1] = " ";
    int ierr = 0;
    read_model_module::read_model(path.c_str(), m, "PDB", io, true, *libs, ierr);
    if (ierr != 0) return ierr;
    m.cd.maxatm = m.cd.natm + 20;
    alloc_routines::amaxmodel(m);
    read_model_module::read_model(path.c_str(), m, "PDB", io, false, *libs, ierr);
    return ierr;
  }
  std::vector<std::string> records(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
  }
};

constexpr int kAla = 1, kGly = 6, kWater = 24;

// The error slot's text with every run of blanks and line breaks as one blank.
std::string error_words() {
  GError* e = kor_error_get();
  std::string out;
  for (const char* p = e ? e->message : ""; *p; ++p) {
    const bool blank = *p == ' ' || *p == '\n';
    if (!blank || (!out.empty() && out.back() != ' ')) out += blank ? ' ' : *p;
  }
  if (e) g_error_free(e);
  return out;
}

}  // namespace

TEST_F(Writer, PdbRecordsAndTheirColumns) {
  build({kAla, kGly}, {1}, {{"N", 1}, {"CA", 1}, {"HD21", 2}, {"H", 2}, {"HA", 2}, {"CB", 2}, {"1HB", 2}, {"HB2", 1}});
  mdl->cd.biso(1) = 1500.0f;
  mdl->cd.occ(2) = 1000.0f;
  mdl->cd.biso(3) = -179.5f;  // a dihedral angle kept in the B-factor column
  const auto lines = write("PDB", {}, true);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, 27), "HEADER    THEORETICAL MODEL");  // the record the format puts first
  EXPECT_EQ(lines[0].size(), 59u);                                 // and its date, DD-MON-YY
  EXPECT_EQ(lines[1], "EXPDTA    THEORETICAL MODEL");
  EXPECT_EQ(lines[2].substr(0, 24), "REMARK   6 KORVANEL 3v0 ");
  const auto atoms = records(lines, "ATOM  ");
  ASSERT_EQ(atoms.size(), 8u);
  EXPECT_EQ(atoms[0], "ATOM      1  N   ALA A   1       1.000   2.000  -3.500  1.00999.99       1SG N");
  EXPECT_EQ(atoms[1].substr(12, 4), " CA ");
  EXPECT_EQ(atoms[1].substr(54, 6), "1000.0");  // fewer decimals where the columns need them
  EXPECT_EQ(atoms[2].substr(12, 4), "HD21");   // four characters: whole
  EXPECT_EQ(atoms[2].substr(60, 6), "-179.5");
  EXPECT_EQ(atoms[3].substr(12, 4), "H   ");   // same residue, same first letter
  EXPECT_EQ(atoms[4].substr(12, 4), "HA  ");
  EXPECT_EQ(atoms[5].substr(12, 4), " CB ");
  EXPECT_EQ(atoms[6].substr(12, 4), "1HB ");   // numbered hydrogen
  EXPECT_EQ(atoms[7].substr(12, 4), " HB2");   // other residue
  EXPECT_EQ(lines.back(), "END");
  for (const auto& l : lines) EXPECT_NE(l.back(), ' ') << l;
  EXPECT_TRUE(records(lines, "TER").empty());  // one chain, no hetero groups
}

// A value that its field cannot hold is refused before anything is written,
// with the atom and the value in the message; mmCIF writes it whole.
TEST_F(Writer, ValuesThatDoNotFitTheirFieldsAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float x, occ, biso;
    const char* message;
  } cases[] = {{-1234.5f, 1.0f, 0.0f, "x coordinate of atom 2 (CA) is -1234.500"},
               {10000.0f, 1.0f, 0.0f, "x coordinate of atom 2 (CA) is 10000.000"},
               {1.0f, -123456.0f, 0.0f, "occupancy of atom 2 (CA) is -123456.000"},
               {1.0f, 1.0f, -123456.0f, "B-factor of atom 2 (CA) is -123456.000"},
               {nan, 1.0f, 0.0f, "x coordinate of atom 2 (CA) is not a finite number"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    build({kAla}, {1}, {{"N", 1}, {"CA", 1}});
    mdl->cd.x(2) = c.x;
    mdl->cd.occ(2) = c.occ;
    mdl->cd.biso(2) = c.biso;
    int ierr = 0;
    const auto lines = write("PDB", {}, true, false, &ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(lines.empty());
    EXPECT_NE(error_words().find(c.message), std::string::npos) << error_words();
    const auto cif = write("MMCIF", {}, true, false, &ierr);
    EXPECT_EQ(ierr, std::isfinite(c.x) ? 0 : 1);
    if (ierr == 0) {
      ASSERT_FALSE(cif.empty());
      EXPECT_EQ(cif.back().find('*'), std::string::npos) << cif.back();
    }
  }
}

// The GRASP, CHARMM and UHBD writers refuse, as the PDB writer does, a value
// that its field cannot hold or that is no finite number: nothing is
// written, and the message names the atom, the value and the field. A call
// that asks for every format writes none of them when one cannot be written.
TEST_F(Writer, GraspCharmmAndUhbdRefuseValuesThatDoNotFit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* format;
    int chains;  // chains of one residue each, one atom a residue
    float x, charge;
    const char* message;
  } cases[] = {
      {"CHARMM", 2, -1500.0f, 0.0f, "x coordinate of atom 2 (CA) is -1500.000, which does not fit the 10 columns of its CHARMM field"},
      {"CHARMM", 2, 1.0f, nan, "charge of atom 2 (CA) is not a finite number"},
      {"CHARMM", 100, 1.0f, 0.0f, "chain index of atom 100 (CA) is 100, which does not fit the 2 columns of its CHARMM field"},
      {"UHBD", 2, -1500.0f, 0.0f, "x coordinate of atom 2 (CA) is -1500.000, which does not fit the 8 columns of its UHBD field"},
      {"UHBD", 2, 1.0f, -1000.0f, "charge of atom 2 (CA) is -1000.000, which does not fit the 8 columns of its UHBD field"},
      {"GRASP", 2, 10000.0f, 0.0f, "x coordinate of atom 2 (CA) is 10000.000, which does not fit the 8 columns of its GRASP field"},
      {"GRASP", 2, nan, 0.0f, "x coordinate of atom 2 (CA) is not a finite number"},
      {"ALL", 2, 1.0f, 12345.0f, "charge of atom 2 (CA) is 12345.000, which does not fit the 7 columns of its GRASP field"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<int> types(static_cast<size_t>(c.chains), kAla), starts;
    std::vector<AtomSpec> atoms;
    for (int r = 1; r <= c.chains; ++r) {
      starts.push_back(r);
      atoms.push_back({"CA", r});
    }
    build(types, starts, atoms);
    libs->natmtyp = libs->maxatmtyp = 1;
    memory_libraries::alloc_libraries(*libs);
    for (int a = 1; a <= c.chains; ++a) mdl->iatttyp(a) = 1;
    mdl->cd.x(2) = c.x;
    mdl->charge(2) = c.charge;
    int ierr = 0;
    EXPECT_TRUE(write(c.format, {}, true, false, &ierr).empty());
    EXPECT_EQ(ierr, 1);
    EXPECT_NE(error_words().find(c.message), std::string::npos) << error_words();
  }
}

TEST_F(Writer, ModelRemarksAndBlkResidues) {
  const int blk = residue_type_routines::add_residue_type(*libs, ".", "LIG", "LIG", true, libs->idefatm);
  build({kAla, blk}, {1}, {{"CA", 1}, {"C1", 2}});
  struct Case {
    float seq_id, obj;
    std::vector<std::string> remarks;
  } cases[] = {
      {-999.0f, -999.0f, {}},
      {0.0f, 9999.9f, {"REMARK   6 KORVANEL BEST TEMPLATE % SEQ ID:   0.000"}},
      // An objective that needs the columns keeps fewer decimals, and one
      // beyond them takes the exponent form: never a field of asterisks.
      {-999.0f, 3.0e10f, {"REMARK   6 KORVANEL OBJECTIVE FUNCTION:30000001024.000"}},
      {-999.0f, -2.5e20f, {"REMARK   6 KORVANEL OBJECTIVE FUNCTION: -0.2500000E+21"}},
      {45.5f, 1234.5f,
       {"REMARK   6 KORVANEL OBJECTIVE FUNCTION:      1234.5000", "REMARK   6 KORVANEL BEST TEMPLATE % SEQ ID:  45.500"}},
  };
  for (const Case& c : cases) {
    mdl->seq_id = c.seq_id;
    mdl->obj_value = c.obj;
    auto lines = write("PDB", {1, 2}, false);
    std::vector<std::string> remarks;
    for (const auto& l : records(lines, "REMARK   6 KORVANEL"))
      if (l.find("BLK") == std::string::npos && l.compare(0, 24, "REMARK   6 KORVANEL 3v0 ") != 0)
        remarks.push_back(l);
    EXPECT_EQ(remarks, c.remarks);
    EXPECT_EQ(records(lines, "REMARK   6 KORVANEL BLK RESIDUE"),
              std::vector<std::string>{"REMARK   6 KORVANEL BLK RESIDUE    2:A"});
    EXPECT_EQ(records(lines, "HETATM").size(), 1u);
    // The file's objective reads back as the model's (-999 when none is
    // written).
    const bool objective = !c.remarks.empty() && c.remarks[0].find("OBJECTIVE") != std::string::npos;
    kortest::OwnedModel back;
    EXPECT_EQ(read_pdb(*back.mdl, dir / "out.txt", io_data{}), 0);
    EXPECT_EQ(back.mdl->obj_value, objective ? c.obj : -999.0f) << c.obj;
  }
  g_string_assign(mdl->remark, "REMARK  99 free text");
  auto lines = write("PDB", {1}, false);
  EXPECT_EQ(lines[5], "REMARK  99 free text");
  // Without a model (a template structure): no model remarks.
  kor_file* fh = nullptr;
  int ierr = 0;
  file_routines::openf(fh, dir / "whole.pdb", "w", ierr);
  wm::wrpdb_whole(fh, mdl->cd, mdl->seq, *libs, ierr);
  file_routines::closef(fh, ierr);
  const std::string text = kortest::read_file(dir / "whole.pdb");
  EXPECT_EQ(text.find("SEQ ID"), std::string::npos);
  EXPECT_EQ(text.find("free text"), std::string::npos);
  EXPECT_NE(text.find("BLK RESIDUE    2:A"), std::string::npos);
}

TEST_F(Writer, ChainEndsAndTerRecords) {
  // 100 amino acids and 5 waters in chain A, 2 residues in chain B.
  std::vector<int> types(107, kAla);
  for (int r = 101; r <= 105; ++r) types[r - 1] = kWater;
  std::vector<AtomSpec> atoms;
  for (int r = 1; r <= 107; ++r) atoms.push_back({r <= 100 || r > 105 ? "CA" : "O", r});
  build(types, {1, 106}, atoms);
  std::vector<int> ends;
  wm::get_chain_ends(mdl->seq, ends, *libs);
  EXPECT_EQ(ends, (std::vector<int>{100, 107}));
  auto lines = write("PDB", {}, true);
  auto ter = records(lines, "TER");
  ASSERT_EQ(ter.size(), 1u);  // after residue 100 of chain A; none at the end of the file
  // The serial after the last atom's, and nothing past the residue number.
  EXPECT_EQ(ter[0], "TER     101      ALA A 100");
  EXPECT_TRUE(records(write("PDB", {}, true, true), "TER").empty());
  // Serials are the model's atom indices, the TER record's the next one.
  lines = write("PDB", {5, 100, 101, 106}, false);
  auto recs = records(lines, "ATOM");
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[1].substr(6, 5), "  100");
  EXPECT_EQ(records(lines, "TER")[0], "TER     101      ALA A 100");
  // A chain of waters only has no end; neither has a chain with bonds where
  // no residue is bonded to the one before it.
  build({kWater, kWater, kAla, kAla}, {1, 3}, {{"O", 1}, {"O", 2}, {"CA", 3}, {"CA", 4}});
  wm::get_chain_ends(mdl->seq, ends, *libs);
  EXPECT_EQ(ends, (std::vector<int>{-1, 4}));
  mdl->mtop.nbnd = 1;
  wm::get_chain_ends_model(*mdl, ends, *libs);
  EXPECT_EQ(ends, (std::vector<int>{-1, -1}));
  // Residues 3 and 4 bonded: chain B ends at 4.
  mdl->mtop.natc(3) = 1;
  mdl->mtop.iatc(1, 3) = 4;
  mdl->mtop.natc(4) = 1;
  mdl->mtop.iatc(1, 4) = 3;
  wm::get_chain_ends_model(*mdl, ends, *libs);
  EXPECT_EQ(ends, (std::vector<int>{-1, 4}));
}

TEST_F(Writer, TheWritingCommand) {
  build({kAla, kGly}, {1, 2}, {{"N", 1}, {"CA", 2}});
  // Lower case; two words or an unknown word refused with nothing written.
  EXPECT_EQ(records(write("pdb", {}, true), "ATOM").size(), 2u);
  for (const char* bad : {"PDB MMCIF", "XYZ", ""}) {
    int ierr = 0;
    EXPECT_TRUE(write(bad, {}, true, false, &ierr).empty()) << bad;
    EXPECT_EQ(ierr, 1) << bad;
  }
  // The list is ignored with the whole-model switch; without it a count of 0
  // writes no atom; an index outside the model is refused.
  EXPECT_EQ(records(write("PDB", {}, true), "ATOM").size(), 2u);
  auto empty = write("PDB", {}, false);
  EXPECT_TRUE(records(empty, "ATOM").empty());
  EXPECT_EQ(empty.back(), "END");
  int ierr = 0;
  EXPECT_TRUE(write("PDB", {1, 3}, false, false, &ierr).empty());
  EXPECT_EQ(ierr, 1);
  // ALL writes the five formats in order: GRASP needs atom types.
  libs->natmtyp = 1;
  memory_libraries::alloc_libraries(*libs);
  mdl->iatttyp(1) = mdl->iatttyp(2) = 1;
  auto all = write("ALL", {}, true);
  std::string joined;
  for (const auto& l : all) joined += l + "\n";
  const size_t pdb = joined.find("ATOM      1"), cif = joined.find("data_model"), grasp = joined.find("GRASP PDB FILE"),
               charmm = joined.find("* Produced by KORVANEL"), uhbd = joined.find("ATOM     1 ALA N");
  EXPECT_LT(pdb, cif);
  EXPECT_LT(cif, grasp);
  EXPECT_LT(grasp, charmm);
  EXPECT_LT(charmm, uhbd);
  EXPECT_NE(uhbd, std::string::npos);
  // No atoms at all: message 582.
  mdl->cd.natm = 0;
  EXPECT_TRUE(write("PDB", {}, true, false, &ierr).empty());
  EXPECT_EQ(ierr, 1);
}

TEST_F(Writer, Mmcif) {
  build({kAla, kWater}, {1}, {{"HD21", 1}, {"1HB", 1}, {"CA", 1}, {"O5'", 1}, {"O", 2}});
  mdl->seq.segid(1).assign(" ");
  const auto lines = write("MMCIF", {}, true);
  ASSERT_GE(lines.size(), 4u);
  // The entry, its method and its title (the program and the time), then
  // the loops of the residues, chains and atoms.
  EXPECT_EQ(lines[0], "data_model");
  EXPECT_EQ(lines[1], "_entry.id model");
  EXPECT_EQ(lines[2], "_exptl.entry_id model");
  EXPECT_EQ(lines[3], "_exptl.method 'THEORETICAL MODEL'");
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[5].substr(0, 39), "_struct.title 'model, KORVANEL Version ");
  const auto rows = records(lines, "ATOM");
  ASSERT_EQ(rows.size(), 4u);
  auto words = [](const std::string& l) {
    std::vector<std::string> w;
    std::istringstream in(l);
    for (std::string t; in >> t;) w.push_back(t);
    return w;
  };
  // Label and author items alike: chain A (the chain's label where it has no
  // identifier), entity 1, residue 1 of the chain.
  EXPECT_EQ(words(rows[0]), (std::vector<std::string>{"ATOM", "1", "H", "HD21", ".", "ALA", "A", "1", "1", "?",
                                                      "1.000", "2.000", "-3.500", "1.00", "10.00", "1", "ALA", "A",
                                                      "HD21", "1"}));
  EXPECT_EQ(words(rows[1])[2], "H");
  EXPECT_EQ(words(rows[1])[3], "1HB");
  EXPECT_EQ(words(rows[2])[2], "C");
  EXPECT_EQ(words(rows[3])[3], "\"O5'\"");
  EXPECT_EQ(words(records(lines, "HETATM")[0])[5], "HOH");
  // The same number of fields in every row and in the header.
  const size_t items = records(lines, "_atom_site.").size();
  for (const auto& r : rows) EXPECT_EQ(words(r).size(), items);
  // An empty list: the header only.
  EXPECT_TRUE(records(write("MMCIF", {}, false), "ATOM").empty());
}

TEST_F(Writer, GraspCharmmAndUhbd) {
  build({kAla, kGly}, {1, 2}, {{"1HB", 1}, {"HB2", 1}, {"HD21", 1}, {"CA", 2}});
  int ierr = 0;
  EXPECT_TRUE(write("GRASP", {}, true, false, &ierr).empty());
  EXPECT_EQ(ierr, 1);
  libs->natmtyp = libs->maxatmtyp = 2;
  memory_libraries::alloc_libraries(*libs);
  libs->vdwcnt(2, libs->tpl.submodel) = 1.9f;
  for (int a = 1; a <= 4; ++a) mdl->iatttyp(a) = 2;
  mdl->charge(1) = -0.27f;
  auto lines = write("GRASP", {}, true);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "GRASP PDB FILE");
  EXPECT_EQ(lines[1], "FORMAT NUMBER= 1");
  auto atoms = records(lines, "ATOM");
  ASSERT_EQ(atoms.size(), 4u);
  EXPECT_EQ(atoms[0].substr(12, 4), "1HB ");
  EXPECT_EQ(atoms[1].substr(12, 4), " HB2");
  EXPECT_EQ(atoms[2].substr(12, 4), "HD21");
  EXPECT_EQ(atoms[0].substr(54), "  1.90 -0.270");
  EXPECT_EQ(records(lines, "TER").size(), 1u);
  EXPECT_EQ(lines.back(), "END");

  lines = write("CHARMM", {}, true);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0].substr(0, 24), "* Produced by KORVANEL: ");
  EXPECT_EQ(lines[1], "*");
  EXPECT_EQ(lines[2], "    4");
  EXPECT_EQ(lines[6], "    4    2 GLY  CA     4.00000   2.00000  -3.50000  2SG 2      0.00000");
  lines = write("UHBD", {}, true);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "ATOM     1 ALA 1HB      1.000   2.000  -3.500  -0.270");
  EXPECT_FLOAT_EQ(wm::totchrg(mdl->charge.data(), 4), -0.27f);
}

TEST_F(Writer, PdbCopyUnderATransformation) {
  const std::string in = dir / "in.pdb";
  kortest::write_file(in, "HEADER    TEST\n"
                          "ATOM      1  CA  ALA A   1       1.000   2.000   3.000  1.00 20.00           C\n"
                          "ATOM      2  CA  ALA A   2\n"
                          "HETATM    3  O   HOH A   3       0.0002000.000   0.000\n"
                          "END\n");
  const float rot[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // 90 degrees about z, column by column
  const float t[3] = {10, 0, 0};
  int ierr = 0;
  wm::wrpdb3(in.c_str(), (dir / "out.pdb").c_str(), rot, t, ierr);
  ASSERT_EQ(ierr, 0);
  std::istringstream outs(kortest::read_file(dir / "out.pdb"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(outs, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "HEADER    TEST");  // the input's HEADER comes first, once
  EXPECT_EQ(lines[1], "EXPDTA    THEORETICAL MODEL");
  EXPECT_EQ(lines[2].substr(0, 20), "REMARK   6 KORVANEL ");
  EXPECT_EQ(lines[3], "ATOM      1  CA  ALA A   1       8.000   1.000   3.000  1.00 20.00           C");
  EXPECT_EQ(lines[4], "ATOM      2  CA  ALA A   2      10.000   0.000   0.000");
  EXPECT_EQ(lines[5], "HETATM    3  O   HOH A   3    -1990.000   0.000   0.000");  // widened
  EXPECT_EQ(lines[6], "END");
  // Coordinates that do not read: nothing written.
  kortest::write_file(in, "ATOM      1  CA  ALA A   1       1.0x0   2.000   3.000\n");
  wm::wrpdb3(in.c_str(), (dir / "bad.pdb").c_str(), rot, t, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_FALSE(kortest::exists(dir / "bad.pdb"));
  // An empty input: the head lines only.
  kortest::write_file(in, "");
  wm::wrpdb3(in.c_str(), (dir / "empty.pdb").c_str(), rot, t, ierr);
  ASSERT_EQ(ierr, 0);
  const std::string empty = kortest::read_file(dir / "empty.pdb");
  EXPECT_EQ(std::count(empty.begin(), empty.end(), '\n'), 3);
  EXPECT_EQ(empty.substr(0, 27), "HEADER    THEORETICAL MODEL");
  // The copy never goes over its input, under its own name or through a
  // link; the input stays as it was and no new file is left beside it.
  const std::string atoms = "ATOM      1  CA  ALA A   1       1.000   2.000   3.000\n";
  kortest::write_file(in, atoms);
  std::filesystem::create_symlink(in, dir / "link.pdb");
  for (const std::string& out : {std::string(in), std::string(dir / "link.pdb")}) {
    kortest::LogCapture cap;
    wm::wrpdb3(in.c_str(), out.c_str(), rot, t, ierr);
    EXPECT_EQ(ierr, 1) << out;
    EXPECT_EQ(kortest::message_numbers(cap, "wrpdb3"), std::vector<int>{983}) << cap.joined();
  }
  EXPECT_EQ(kortest::read_file(in), atoms);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"empty.pdb", "in.pdb", "link.pdb", "out.pdb"}));
}

TEST_F(Writer, WrittenPdbReadsBackToTheSameAtoms) {
  io_data io{};
  io.hetatm_io = io.water_io = io.hydrogen_io = 1;
  auto read = [&](model& m, const std::string& path) { EXPECT_EQ(read_pdb(m, path, io), 0); };
  read(*mdl, kortest::data_dir() + "/1KIG_H.pdb.gz");
  const auto lines = write("PDB", {}, true);
  model* back = memory_model::new_model();
  read(*back, dir / "out.txt");
  ASSERT_EQ(back->cd.natm, mdl->cd.natm);
  ASSERT_EQ(back->seq.nres, mdl->seq.nres);
  EXPECT_EQ(back->seq.nseg, mdl->seq.nseg);
  for (int a = 1; a <= mdl->cd.natm; ++a) {
    ASSERT_EQ(std::string(back->cd.atmnam(a)), std::string(mdl->cd.atmnam(a))) << a;
    ASSERT_EQ(back->cd.x(a), mdl->cd.x(a)) << a;
    ASSERT_EQ(back->cd.biso(a), mdl->cd.biso(a)) << a;
  }
  for (int r = 1; r <= mdl->seq.nres; ++r) {
    ASSERT_EQ(std::string(back->cd.resnum(r)), std::string(mdl->cd.resnum(r))) << r;
    ASSERT_EQ(back->seq.irestyp(r), mdl->seq.irestyp(r)) << r;
  }
  memory_model::free_model(back);
}

// Records read back as they were written, however often: an ATOM record of
// a residue type the library does not know stays an ATOM record (so that it
// is read again with hetero atoms off), and two chains of one identifier
// stay two chains when the first ends in waters after its TER.
TEST_F(Writer, RoundTripsKeepRecordTypesAndChains) {
  auto atom = [](const char* record, int serial, const char* name, const char* res, char chain, int resseq) {
    char line[96];
    std::snprintf(line, sizeof line, "%-6s%5d %-4s %3s %c%4d    %8.3f%8.3f%8.3f%6.2f%6.2f\n", record, serial, name, res,
                  chain, resseq, 1.5 * serial, 2.0, -3.0, 1.0, 20.0);
    return std::string(line);
  };
  const struct {
    const char* what;
    std::string pdb;
    bool hetero;  // hetero atoms read
    int natm, nseg, ter;
    std::vector<std::string> kinds;  // the record type of each atom written
  } cases[] = {
      {"an ATOM residue of an unknown type", atom("ATOM", 1, "CA", "ALA", 'A', 1) + atom("ATOM", 2, "CA", "XQZ", 'A', 2),
       false, 2, 1, 0, {"ATOM  ", "ATOM  "}},
      {"a HETATM residue of an unknown type",
       atom("ATOM", 1, "CA", "ALA", 'A', 1) + atom("HETATM", 2, "C1", "XQW", 'A', 2), true, 2, 1, 1,
       {"ATOM  ", "HETATM"}},
      {"two chains A apart by TER, waters after the first",
       atom("ATOM", 1, "CA", "ALA", 'A', 1) + atom("ATOM", 2, "CA", "ALA", 'A', 2) +
           atom("HETATM", 3, "O", "HOH", 'A', 3) + "TER\n" + atom("ATOM", 4, "CA", "GLY", 'A', 4) +
           atom("ATOM", 5, "CA", "GLY", 'A', 5) + atom("HETATM", 6, "O", "HOH", 'A', 6),
       true, 6, 2, 3, {"ATOM  ", "ATOM  ", "HETATM", "ATOM  ", "ATOM  ", "HETATM"}},
  };
  io_data io{};
  for (const auto& c : cases) {
    io.hetatm_io = io.water_io = c.hetero ? 1 : 0;
    std::string path = dir / "in.pdb";
    kortest::write_file(path, c.pdb);
    for (int trip = 0; trip < 3; ++trip) {
      SCOPED_TRACE(std::string(c.what) + ", round trip " + std::to_string(trip));
      kortest::OwnedModel m;
      m.mdl->seq.resrng[0] = "FIRST";
      m.mdl->seq.resrng[1] = "LAST";
      m.mdl->seq.chnrng[0] = "@";
      m.mdl->seq.chnrng[1] = " ";
      int ierr = 0;
      read_model_module::read_model(path.c_str(), *m.mdl, "PDB", io, true, *libs, ierr);
      ASSERT_EQ(ierr, 0);
      m.mdl->cd.maxatm = m.mdl->cd.natm + 20;
      alloc_routines::amaxmodel(*m.mdl);
      read_model_module::read_model(path.c_str(), *m.mdl, "PDB", io, false, *libs, ierr);
      ASSERT_EQ(ierr, 0);
      EXPECT_EQ(m.mdl->cd.natm, c.natm);
      EXPECT_EQ(m.mdl->seq.nseg, c.nseg);
      std::swap(mdl, m.mdl);
      const auto lines = write("PDB", {}, true);
      std::swap(mdl, m.mdl);
      std::vector<std::string> kinds;
      for (const auto& l : lines)
        if (l.rfind("ATOM  ", 0) == 0 || l.rfind("HETATM", 0) == 0) kinds.push_back(l.substr(0, 6));
      EXPECT_EQ(kinds, c.kinds);
      const auto ter = records(lines, "TER");
      EXPECT_EQ(ter.size(), size_t(c.ter));
      for (const auto& t : ter) EXPECT_EQ(t.substr(21, 1), "A") << t;
      path = dir / ("trip" + std::to_string(trip) + ".pdb");
      std::rename((dir / "out.txt").c_str(), path.c_str());
    }
  }
}
