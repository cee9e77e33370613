// The residue topology library: the installation's library read, written,
// read back and reduced to its sub-models; the line rules and limits of
// the format, the sub-model file, the charge moves of the reduction, the
// writer's line layouts and the topology entry routines.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/entry_routines_gen.h"
#include "commands/topology/make_topology_model_module.h"
#include "commands/topology/read_topology_module.h"
#include "commands/topology/write_topology_model_module.h"
#include "common/residues_common.h"
#include "exported/strpool.h"
#include "file_support.h"
#include "installed_libraries.h"
#include "memory/memory_libraries.h"
#include "memory/memory_topology.h"
#include "routines/residues/atom_residue_routines.h"
#include "common/io_routines.h"
#include "test_support.h"

using kortest::InstalledLibraries;
using kortest::korlib;
using kortest::LogCapture;
using kortest::TempFile;
using memory_patch_type::patch_type;
using memory_residue_type::residue_type;
using memory_topology::topology;

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string t(std::string_view v) { return std::string(kor::trim_right(v)); }

std::string pool_name(int id) {
  kor::fchar<80> text;
  strpool_get_strn(residues_common.strpool, id, text);
  return text.str();
}

// The numbers of every catalogue message written, in order, but for the
// file layer's note of each file opened (224).
std::vector<int> all_numbers(const LogCapture& cap) {
  std::vector<int> out;
  for (const std::string& l : cap.lines()) {
    if (l.size() < 14 || l[12] != '>') continue;
    const std::string num = l.substr(7, 4);
    const size_t digit = num.find_first_not_of('_');
    if (digit != std::string::npos && std::isdigit(static_cast<unsigned char>(num[digit])) &&
        std::stoi(num.substr(digit)) != 224)
      out.push_back(std::stoi(num.substr(digit)));
  }
  return out;
}

struct Read {
  int ierr = -1;
  std::string log;
  std::vector<int> numbers;
};

// Reads a topology file (given as text) into the libraries' topology.
Read read_text(memory_libraries::libraries& libs, const std::string& text) {
  TempFile f(text);
  kortest::NotesOn notes;
  LogCapture cap;
  Read r;
  read_topology_module::read_topology(f.path(), libs.tpl, libs, r.ierr);
  r.log = cap.joined();
  r.numbers = all_numbers(cap);
  return r;
}

Read read_submodels(memory_libraries::libraries& libs, const std::string& text) {
  TempFile f(text);
  LogCapture cap;
  Read r;
  read_topology_module::rdmodtop(f.path(), libs.tpl, libs, r.ierr);
  r.log = cap.joined();
  r.numbers = kortest::message_numbers(cap, "rdmodtop");
  return r;
}

int restype(const memory_libraries::libraries& libs, const char* charmm) {
  return atom_residue_routines::icrm2int(charmm, libs);
}

const residue_type& res(const memory_libraries::libraries& libs, const char* charmm) {
  return libs.tpl.restyp(restype(libs, charmm));
}

const patch_type& patch(const topology& tpl, const char* name) {
  return tpl.patchtyp(strpool_get_idn(tpl.patnam, name));
}

// Every field that a library file carries, compared between two libraries.
void expect_equal_entry(const residue_type& a, const residue_type& b, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(a.defined, b.defined);
  if (!a.defined) return;
  EXPECT_EQ(pool_name(a.iresnam), pool_name(b.iresnam));
  EXPECT_EQ(a.reschg, b.reschg);
  ASSERT_EQ(a.natm, b.natm);
  for (int i = 0; i < a.natm; ++i) {
    EXPECT_EQ(t({a.atmnam[i], 6}), t({b.atmnam[i], 6}));
    EXPECT_EQ(t({a.atmtyp[i], 4}), t({b.atmtyp[i], 4}));
    EXPECT_EQ(a.atmchg[i], b.atmchg[i]) << i;
  }
  auto lists = [&](const char* la, const char* lb, int n, int width) {
    for (int k = 0; k < n * width; ++k) EXPECT_EQ(t({la + k * 7, 7}), t({lb + k * 7, 7}));
  };
  ASSERT_EQ(a.nbond, b.nbond);
  ASSERT_EQ(a.nangl, b.nangl);
  ASSERT_EQ(a.ndihe, b.ndihe);
  ASSERT_EQ(a.nimpr, b.nimpr);
  ASSERT_EQ(a.nic, b.nic);
  lists(&a.bond[0][0][0], &b.bond[0][0][0], a.nbond, 2);
  lists(&a.angl[0][0][0], &b.angl[0][0][0], a.nangl, 3);
  lists(&a.dihe[0][0][0], &b.dihe[0][0][0], a.ndihe, 4);
  lists(&a.impr[0][0][0], &b.impr[0][0][0], a.nimpr, 4);
  lists(&a.icatm[0][0][0], &b.icatm[0][0][0], a.nic, 4);
  for (int e = 0; e < a.nic; ++e)
    for (int v = 0; v < 5; ++v) EXPECT_EQ(a.icval[e][v], b.icval[e][v]) << e << " " << v;
}

void expect_equal_library(const memory_libraries::libraries& la, const memory_libraries::libraries& lb,
                          bool with_patch_defaults) {
  const topology& a = la.tpl;
  const topology& b = lb.tpl;
  EXPECT_EQ(a.submodel, b.submodel);
  EXPECT_EQ(a.autang, b.autang);
  EXPECT_EQ(a.autdih, b.autdih);
  EXPECT_EQ(a.nresdef, b.nresdef);
  for (int i = 1; i <= la.natmtyp; ++i) EXPECT_EQ(a.amrt(i), b.amrt(i)) << i;
  for (int r = 1; r <= a.nresdef; ++r) {
    expect_equal_entry(a.restyp(r), b.restyp(r), "residue " + std::to_string(r));
    EXPECT_EQ(std::string(a.restyp(r).patch[0], 8), std::string(b.restyp(r).patch[0], 8));
  }
  ASSERT_EQ(a.npatchtyp, b.npatchtyp);
  for (int p = 1; p <= a.npatchtyp; ++p) {
    const patch_type& pa = a.patchtyp(p);
    const patch_type& pb = b.patchtyp(p);
    expect_equal_entry(pa.rt, pb.rt, "patch " + std::to_string(p));
    if (with_patch_defaults) {
      EXPECT_EQ(std::string(pa.rt.patch[0], 8), std::string(pb.rt.patch[0], 8));
    }
    ASSERT_EQ(pa.ndelatm, pb.ndelatm);
    for (int d = 0; d < pa.ndelatm; ++d) EXPECT_EQ(pool_name(pa.idelatm[d]), pool_name(pb.idelatm[d]));
    ASSERT_EQ(pa.ndelbond, pb.ndelbond);
    for (int k = 0; k < pa.ndelbond * 2; ++k)
      EXPECT_EQ(t({&pa.delbond[0][0][0] + k * 7, 7}), t({&pb.delbond[0][0][0] + k * 7, 7}));
    EXPECT_EQ(pa.ndelangl, pb.ndelangl);
    EXPECT_EQ(pa.ndeldihe, pb.ndeldihe);
    EXPECT_EQ(pa.ndelimpr, pb.ndelimpr);
  }
}

std::string write_library(const memory_libraries::libraries& libs) {
  TempFile out("");
  int ierr = -1;
  write_topology_model_module::write_topology_model(
      out.path(), kor::ftext_list(libs.chmatm.data(), libs.natmtyp, libs.chmatm.elen()), libs.tpl, ierr);
  EXPECT_EQ(ierr, 0);
  return slurp(out.path());
}

// A small library: the header, masses, AUTO and DEFA lines, and one residue.
const char* kSmall =
    "* a title\n"
    "MASS 1 CT1 12.011\n"
    "MASS 99 H 1.008\n"
    "AUTO ANGLES DIHE\n"
    "DEFA FIRS NTER LAST CTER\n"
    "RESI ALA 0.0\n"
    "ATOM N NH1 -0.47 ! the amide nitrogen\n"
    "ATOM CA CT1 0.07\n"
    "ATOM C C 0.51\n"
    "BOND N CA CA C C +N\n";

}  // namespace

TEST(TopologyLibrary, InstalledLibraryReadsWithItsSubModels) {
  for (const char* file : {"topology.lib", "topology_allh.lib"}) {
    InstalledLibraries l(korlib(file));
    ASSERT_EQ(l.ierr, 0) << l.log;
    // Nothing but the note of the header line.
    const topology& tpl = l.libs->tpl;
    std::istringstream lines(l.log);
    std::vector<std::string> notes;
    for (std::string line; std::getline(lines, line);)
      if (line.find("_224_>") == std::string::npos) notes.push_back(line);
    ASSERT_EQ(notes.size(), 1u) << l.log;
    EXPECT_EQ(notes[0].substr(0, 13), "read_to_681_>");
    EXPECT_EQ(tpl.submodel, std::string(file) == "topology.lib" ? 3 : 1);
    EXPECT_EQ(tpl.nsubmodel, 3);
    EXPECT_EQ(tpl.autang, 1);
    EXPECT_EQ(tpl.autdih, 1);
    EXPECT_EQ(tpl.npatchtyp, 5);
    EXPECT_EQ(kor_topology_in_memory_f(&l.libs->tpl), 1);
    const residue_type& ala = res(*l.libs, "ALA");
    EXPECT_EQ(ala.natm, 10);
    EXPECT_EQ(t({ala.atmnam[1], 6}), "H");
    EXPECT_EQ(std::string(ala.patch[0], 4), "NTER");
    EXPECT_EQ(std::string(res(*l.libs, "GLY").patch[0], 4), "GLYP");
    EXPECT_EQ(std::string(res(*l.libs, "TIP3").patch[1], 4), "NONE");
    EXPECT_EQ(res(*l.libs, "HSP").reschg, 1.0f);
    // The heavy-atom column of ALA: its amide hydrogen is out.
    EXPECT_EQ(std::string(ala.atmtypsub[2][1], 4), "####");
    EXPECT_EQ(std::string(ala.atmtypsub[1][1], 4), "H   ");
    const patch_type& disu = patch(tpl, "DISU");
    EXPECT_EQ(disu.rt.natm, 2);
    EXPECT_EQ(t({disu.rt.atmnam[1], 6}), "2:SG");
    EXPECT_EQ(disu.ndelatm, 2);
    EXPECT_EQ(pool_name(disu.idelatm[0]), "1:HG");
    EXPECT_FLOAT_EQ(tpl.amrt(atom_residue_routines::iacrmtyp("OT", *l.libs)), 15.9994f);
  }
}

// Written and read back, the library is the same, whole and reduced.
TEST(TopologyLibrary, WrittenLibraryReadsBackEqual) {
  InstalledLibraries l(korlib("topology.lib"));
  ASSERT_EQ(l.ierr, 0) << l.log;
  for (int reduced = 0; reduced < 2; ++reduced) {
    SCOPED_TRACE(reduced ? "reduced" : "whole");
    if (reduced) {
      int ierr = -1;
      kor_topology_model_make_f(&l.libs->tpl, ierr);
      ASSERT_EQ(ierr, 0);
    }
    const std::string text = write_library(*l.libs);
    EXPECT_NE(text.find("\n* KORVANEL topology.submodel =   3\n"), std::string::npos);
    EXPECT_NE(text.find("\nAUTO ANGLES DIHE\n"), std::string::npos);
    InstalledLibraries back;
    Read r = read_text(*back.libs, text);
    ASSERT_EQ(r.ierr, 0) << r.log;
    EXPECT_EQ(r.numbers, std::vector<int>{681}) << r.log;
    expect_equal_library(*l.libs, *back.libs, false);
  }
}

// A write that fails (here at a file-size limit, as on a full device)
// leaves the file already at the name as it was, and no other file.
TEST(TopologyLibrary, AFailedWriteLeavesTheFileAtTheName) {
  InstalledLibraries l(korlib("topology.lib"));
  ASSERT_EQ(l.ierr, 0) << l.log;
  kortest::ScratchDir dir;
  const std::string keep = dir / "keep.lib";
  const kor::ftext_list types(l.libs->chmatm.data(), l.libs->natmtyp, l.libs->chmatm.elen());
  int ierr = -1;
  write_topology_model_module::write_topology_model(keep, types, l.libs->tpl, ierr);
  ASSERT_EQ(ierr, 0);
  const std::string before = slurp(keep);
  ASSERT_GT(before.size(), 1000u);
  EXPECT_EXIT(([&] {
                int e = 0;
                {
                  kortest::LogCapture cap;
                  kortest::FileSizeLimit limit(before.size() / 2);
                  if (!limit.set()) std::exit(2);
                  write_topology_model_module::write_topology_model(keep, types, l.libs->tpl, e);
                }
                std::exit(e == 1 ? 0 : 3);
              }()),
              ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(slurp(keep) == before) << "the file at the name changed";
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"keep.lib"});
}

// Reduction to the heavy atoms: no hydrogen is left, every residue and
// patch keeps its total charge, the bonded lists and internal coordinates
// name kept atoms only, and patch entries naming atoms of the patched
// residue stay.
TEST(TopologyLibrary, HeavyAtomSubModelKeepsEveryCharge) {
  InstalledLibraries l(korlib("topology_allh.lib"));
  ASSERT_EQ(l.ierr, 0) << l.log;
  topology& tpl = l.libs->tpl;
  const int ala_ic = res(*l.libs, "ALA").nic;
  tpl.submodel = 3;
  kortest::NotesOn notes;
  LogCapture cap;
  int ierr = -1;
  kor_topology_model_make_f(&tpl, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(kortest::message_numbers(cap, "make_topology_model"), std::vector<int>{521});
  EXPECT_EQ(cap.lines().size(), 1u) << cap.joined();
  auto check = [&](const residue_type& rt, const std::string& what) {
    SCOPED_TRACE(what);
    double sum = 0.0;
    for (int i = 0; i < rt.natm; ++i) {
      sum += rt.atmchg[i];
      EXPECT_FALSE(atom_residue_routines::is_hydrogen(kor::trim_right({rt.atmnam[i], 6}).substr(
          std::string_view(rt.atmnam[i], 6).find(':') + 1)))
          << std::string(rt.atmnam[i], 6);
    }
    EXPECT_NEAR(sum, rt.reschg, 1e-4);
    for (int k = 0; k < rt.nbond; ++k)
      for (int a = 0; a < 2; ++a) {
        std::string n = t({rt.bond[k][a], 7});
        n = n.substr(n.find(':') + 1);
        n = n.substr(n.find_first_not_of("+-#*"));
        EXPECT_FALSE(atom_residue_routines::is_hydrogen(n)) << n;
      }
  };
  for (int r = 1; r <= tpl.nresdef; ++r)
    if (tpl.restyp(r).defined) check(tpl.restyp(r), pool_name(tpl.restyp(r).iresnam));
  for (int p = 1; p <= tpl.npatchtyp; ++p) check(tpl.patchtyp(p).rt, "patch " + std::to_string(p));
  const residue_type& ala = res(*l.libs, "ALA");
  EXPECT_EQ(ala.natm, 5);
  // The methyl group's charge went to CB, HA's to CA, H's to N.
  EXPECT_NEAR(ala.atmchg[0], -0.47f + 0.31f, 1e-6f);
  EXPECT_NEAR(ala.atmchg[1], 0.07f + 0.09f, 1e-6f);
  EXPECT_NEAR(ala.atmchg[2], -0.27f + 3 * 0.09f, 1e-6f);
  EXPECT_LT(ala.nic, ala_ic);
  // CTER keeps "IC N CA C OXT" (N and CA are atoms of residue type 1).
  const patch_type& cter = patch(tpl, "CTER");
  EXPECT_EQ(cter.rt.nic, 2);
  EXPECT_EQ(t({cter.rt.icatm[0][0], 7}), "N");
  // NTER keeps only what its heavy atoms need: no IC of the N-terminal
  // hydrogens, no bond.
  const patch_type& nter = patch(tpl, "NTER");
  EXPECT_EQ(nter.rt.natm, 2);
  EXPECT_EQ(nter.rt.nbond, 0);
  EXPECT_EQ(nter.rt.nic, 0);
  EXPECT_NEAR(nter.rt.atmchg[0] + nter.rt.atmchg[1], 1.0f, 1e-4f);
  // The DISU bridge and its three ICs survive.
  const patch_type& disu = patch(tpl, "DISU");
  EXPECT_EQ(disu.rt.nbond, 1);
  EXPECT_EQ(disu.rt.nic, 3);
  EXPECT_FLOAT_EQ(disu.rt.icval[2][2], -90.0f);
}

// The rules of the format, one line or a few at a time.
TEST(TopologyLibrary, LineRules) {
  InstalledLibraries l;
  ASSERT_EQ(l.ierr, 0) << l.log;
  memory_libraries::libraries& libs = *l.libs;
  topology& tpl = libs.tpl;
  Read r = read_text(libs, std::string(kSmall) +
                               "RESIDUE GLY 0.0\n"
                               "ATOM N NH1 -0.47\n"
                               "THETA N N N\n"
                               "PHI N N N N\n"
                               "IMPH N N N N\n"
                               "BILD N N N N 1 2 3 4 5\n"
                               "BOND N CA C\n"
                               "resi SER 0.0\n"
                               "PATCH FIRST GLYP\n"
                               "END\n"
                               "RESI SER 0.0\n");
  ASSERT_EQ(r.ierr, 0) << r.log;
  EXPECT_EQ(r.numbers, (std::vector<int>{244, 238})) << r.log;
  EXPECT_NE(r.log.find("resi                SER"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find(" 4 words"), std::string::npos) << r.log;
  EXPECT_EQ(tpl.nreads, 1);
  EXPECT_EQ(tpl.amrt(atom_residue_routines::iacrmtyp("H", libs)), 1.008f);
  const residue_type& ala = res(libs, "ALA");
  EXPECT_EQ(ala.natm, 3);
  EXPECT_EQ(ala.atmchg[0], -0.47f);
  EXPECT_EQ(ala.nbond, 3);
  EXPECT_EQ(t({ala.bond[2][1], 7}), "+N");
  EXPECT_EQ(std::string(ala.patch[0], 8), "NTERCTER");
  const residue_type& gly = res(libs, "GLY");
  EXPECT_EQ(gly.defined, 1);
  EXPECT_EQ(gly.nangl, 1);
  EXPECT_EQ(gly.ndihe, 1);
  EXPECT_EQ(gly.nimpr, 1);
  EXPECT_EQ(gly.nic, 1);
  EXPECT_EQ(gly.icval[0][4], 5.0f);
  EXPECT_EQ(gly.nbond, 1);
  EXPECT_EQ(std::string(gly.patch[0], 8), "GLYPCTER");
  EXPECT_EQ(res(libs, "SER").defined, 0);  // after END nothing is read
  EXPECT_EQ(tpl.nresdef, restype(libs, "GLY"));
  EXPECT_EQ(tpl.autang, 1);

  // A second file adds; its defaults start from NONE; AUTO DIHE NONE.
  r = read_text(libs, "AUTO DIHE NONE\nRESI SER 0.0\nATOM N NH1 0.0\n* KORVANEL topology.submodel = 2\n");
  ASSERT_EQ(r.ierr, 0) << r.log;
  EXPECT_EQ(r.numbers, std::vector<int>{681});
  EXPECT_EQ(tpl.submodel, 2);
  EXPECT_EQ(tpl.autang, 0);
  EXPECT_EQ(tpl.autdih, 1);
  EXPECT_EQ(res(libs, "ALA").natm, 3);
  EXPECT_EQ(std::string(res(libs, "SER").patch[0], 8), "NONENONE");
}

// Lines that stop the read, each in a library of its own.
TEST(TopologyLibrary, FailingLines) {
  std::string atoms101 = "RESI ALA 0.0\n", bonds201 = "RESI ALA 0.0\n";
  for (int i = 0; i < 101; ++i) atoms101 += "ATOM N" + std::to_string(i) + " NH1 0.0\n";
  for (int i = 0; i < 100; ++i) bonds201 += "BOND N CA N CA\n";
  bonds201 += "BOND N CA\n";
  struct Case {
    std::string text;
    int msg;
    std::string arg;
  } cases[] = {
      {"ATOM N NH1 0.0\n", 249, "ATOM"},
      {"RESI ALA 0.0\nDELE ATOM H\n", 249, "DELE"},
      {"RESI ALA 0.0\nRESI ALA 0.0\n", 241, "ALA"},
      {"PRES NTER 1.0\nPRES NTER 1.0\n", 241, "NTER"},
      {"RESI ALA\n", 252, "RESI ALA"},
      {"RESI XYZW 0.0\n", 240, "XYZW"},
      {"MASS 1 QQ 1.0\n", 231, "QQ"},
      {"RESI ALA 0.0\nATOM N QQ 0.0\n", 231, "QQ"},
      {"* KORVANEL topology.submodel = two\n", 680, "two"},
      {atoms101, 223, "MAPRES"},
      {bonds201, 223, "MCNSRES"},
  };
  for (const Case& c : cases) {
    InstalledLibraries l;
    Read r = read_text(*l.libs, c.text);
    EXPECT_EQ(r.ierr, 1) << c.text.substr(0, 60);
    ASSERT_FALSE(r.numbers.empty()) << c.text.substr(0, 60);
    EXPECT_EQ(r.numbers.back(), c.msg) << r.log;
    EXPECT_NE(r.log.find(c.arg), std::string::npos) << r.log;
    if (c.msg == 223 && c.arg == "MAPRES") {
      EXPECT_EQ(res(*l.libs, "ALA").natm, 100);
      EXPECT_NE(r.log.find("101 >"), std::string::npos) << r.log;
    }
    if (c.msg == 223 && c.arg == "MCNSRES") {
      EXPECT_EQ(res(*l.libs, "ALA").nbond, 200);
    }
    if (c.msg == 231 && c.text[0] == 'R') {
      EXPECT_EQ(res(*l.libs, "ALA").natm, 1);
    }
  }
}

// Patches: numbers by name, growth of the patch table, deletions.
TEST(TopologyLibrary, PatchesAndDeletions) {
  InstalledLibraries l;
  memory_libraries::libraries& libs = *l.libs;
  std::string text =
      "PRES DISU -0.14\n"
      "ATOM 1:SG SM -0.07\n"
      "DELE ATOM 1:HG\n"
      "DELE BOND 1:SG 1:HG 2:SG\n"
      "DELE ANGL A B C\n"
      "DELE IMPH A B C D\n"
      "DELE IC A B C D 1 2 3 4 5\n"
      "DELE ATOM\n";
  for (int i = 0; i < 50; ++i) text += "PRES P" + std::to_string(i) + " 0.0\n";
  Read r = read_text(libs, text);
  ASSERT_EQ(r.ierr, 0) << r.log;
  EXPECT_EQ(r.numbers, (std::vector<int>{244, 243, 244})) << r.log;
  EXPECT_EQ(libs.tpl.npatchtyp, 51);
  EXPECT_EQ(libs.tpl.maxpatchtyp, 75);
  const patch_type& p = patch(libs.tpl, "DISU");
  EXPECT_EQ(strpool_get_idn(libs.tpl.patnam, "DISU"), 1);
  EXPECT_EQ(p.ndelatm, 1);
  EXPECT_EQ(p.ndelbond, 1);
  EXPECT_EQ(p.ndelangl, 1);
  EXPECT_EQ(p.ndelimpr, 0);
  EXPECT_EQ(t({p.delbond[0][1], 7}), "1:HG");
  EXPECT_EQ(p.rt.natm, 1);
}

// The sub-model file: defaults for atoms it does not reach, the column
// count, and its errors (the first residue type checked like the others).
TEST(TopologyLibrary, SubModelFile) {
  InstalledLibraries l;
  memory_libraries::libraries& libs = *l.libs;
  ASSERT_EQ(read_text(libs, std::string(kSmall) +
                                "RESI GLY 0.0\nATOM N NH1 0.0\nATOM CA CT2 0.0\n"
                                "PRES NTER 1.0\nATOM N NH3 0.0\n")
                .ierr,
            0);
  topology& tpl = libs.tpl;
  Read r = read_submodels(libs,
                          "# comment\nRESI ALA\nATOM NH1 ####  ##### NH1\nATOM CT1\nATOM C\n"
                          "resi GLY\nPRES NTER\nATOM ####\n");
  ASSERT_EQ(r.ierr, 0) << r.log;
  EXPECT_EQ(tpl.nsubmodel, 4);
  const residue_type& ala = res(libs, "ALA");
  EXPECT_EQ(std::string(ala.atmtypsub[1][0], 4), "####");
  EXPECT_EQ(std::string(ala.atmtypsub[2][0], 4), "####");
  EXPECT_EQ(std::string(ala.atmtypsub[3][0], 4), "NH1 ");
  EXPECT_EQ(std::string(ala.atmtypsub[10][0], 4), "NH1 ");  // default: the atom type
  EXPECT_EQ(std::string(ala.atmtypsub[1][1], 4), "CT1 ");
  EXPECT_EQ(std::string(res(libs, "GLY").atmtypsub[0][1], 4), "CT2 ");
  EXPECT_EQ(std::string(patch(tpl, "NTER").rt.atmtypsub[0][0], 4), "####");

  struct Case {
    std::string text;
    int msg;
  } cases[] = {
      {"ATOM NH1\n", 502},
      {"RESI ALA\nATOM NH1\nATOM CT1\nRESI GLY\n", 503},  // residue type 1 too
      {"RESI GLY\nATOM NH1\n", 503},                      // at the end of the file
      {"PRES XXXX\n", 260},
      {"RESI ALA\nATOM A\nATOM B\nATOM C\n" + [] {
         std::string s;
         for (int i = 0; i < 98; ++i) s += "ATOM X\n";
         return s;
       }(),
       223},
  };
  for (const Case& c : cases) {
    Read e = read_submodels(libs, c.text);
    EXPECT_EQ(e.ierr, 1) << c.text;
    EXPECT_EQ(e.numbers, std::vector<int>{c.msg}) << e.log;
  }
  // A file without ATOM lines: no sub-models, the library counts as unread.
  EXPECT_EQ(read_submodels(libs, "RESI ALA\n").ierr, 1);
  EXPECT_EQ(read_submodels(libs, "# nothing\n").ierr, 0);
  EXPECT_EQ(tpl.nsubmodel, 0);
  EXPECT_EQ(kor_topology_in_memory_f(&tpl), 0);
}

// The charge moves of the reduction on small residues.
TEST(TopologyLibrary, ReductionMovesCharges) {
  InstalledLibraries l;
  memory_libraries::libraries& libs = *l.libs;
  ASSERT_EQ(read_text(libs,
                      "RESI ALA 0.0\n"  // methyl: C and three H to the atom bonded to C
                      "ATOM CA CT1 0.4\nATOM CB CT3 -0.27\nATOM HB1 HA 0.09\nATOM HB2 HA 0.09\n"
                      "ATOM HB3 HA 0.09\nATOM X HA -0.4\n"
                      "BOND CA CB CB HB1 CB HB2 CB HB3 CB +N\n"
                      "IC CA CB HB1 X 1 2 3 4 5\nIC CA +CA -CA *CA 6 7 8 9 10\n"
                      "RESI GLY 1.0\n"  // a hydrogen between two kept atoms; one without receivers
                      "ATOM N NH1 -0.4\nATOM H H 0.3\nATOM C C 0.5\nATOM Z H 0.2\n"
                      "BOND N H H C\n"
                      "RESI SER 1.0\nATOM OG OH1 0.0\nATOM HG H 0.0\nBOND OG HG\n"
                      "PRES DISU 0.0\nATOM 1:SG SM 0.0\nBOND 1:SG 1:CA 1:SG 1:HB1\n"
                      "DELE BOND 1:HB1 1:CA\n")
                .ierr,
            0);
  Read r = read_submodels(libs,
                          "RESI ALA\nATOM A\nATOM ####\nATOM ####\nATOM ####\nATOM ####\nATOM ####\n"
                          "RESI GLY\nATOM A\nATOM ####\nATOM A\nATOM ####\n"
                          "RESI SER\nATOM A\nATOM ####\n"
                          "PRES DISU\nATOM A\n");
  ASSERT_EQ(r.ierr, 0) << r.log;
  topology& tpl = libs.tpl;
  tpl.submodel = 1;
  LogCapture cap;
  int ierr = -1;
  make_topology_model_module::make_topology_model(tpl, ierr);
  ASSERT_EQ(ierr, 0);
  // ALA: CB, HB1-3 go to CA (0.4 - 0.27 + 0.27 = 0.4); X has no bond and
  // leaves; the correction takes CA to the total 0.0.
  const residue_type& ala = res(libs, "ALA");
  ASSERT_EQ(ala.natm, 1);
  EXPECT_NEAR(ala.atmchg[0], 0.0f, 1e-6f);
  EXPECT_EQ(ala.nbond, 0);
  ASSERT_EQ(ala.nic, 1);  // the entry naming CB is gone, the other moved up
  EXPECT_EQ(ala.icval[0][0], 6.0f);
  // GLY: H gives half to N and half to C (-0.25, 0.65); Z leaves; the
  // correction scales by magnitude: (1.0 - 0.4) / 0.9.
  const residue_type& gly = res(libs, "GLY");
  ASSERT_EQ(gly.natm, 2);
  const float s = (1.0f - 0.4f) / 0.9f;
  EXPECT_NEAR(gly.atmchg[0], -0.25f + s * 0.25f, 1e-6f);
  EXPECT_NEAR(gly.atmchg[1], 0.65f + s * 0.65f, 1e-6f);
  // SER: every kept charge 0.0 stays, whatever the total; no message 520.
  EXPECT_EQ(res(libs, "SER").atmchg[0], 0.0f);
  EXPECT_EQ(kortest::message_numbers(cap, "make_topology_restyp"), std::vector<int>{});
  // DISU keeps the bond to CA (residue type 1 keeps CA), drops the one to
  // HB1 and its deletion entry.
  const patch_type& disu = patch(tpl, "DISU");
  EXPECT_EQ(disu.rt.nbond, 1);
  EXPECT_EQ(t({disu.rt.bond[0][1], 7}), "1:CA");
  EXPECT_EQ(disu.ndelbond, 0);

  // A sub-model outside the ones read is refused.
  for (int bad : {0, 2, 12}) {
    tpl.submodel = bad;
    LogCapture c2;
    make_topology_model_module::make_topology_model(tpl, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(kortest::message_numbers(c2, "make_topology_model"), std::vector<int>{810});
  }
}

// The writer's layouts: bonded lines of twelve names, the AUTO line as the
// switches stand, numbers that read back, names in full.
TEST(TopologyLibrary, WriterLayouts) {
  InstalledLibraries l;
  memory_libraries::libraries& libs = *l.libs;
  std::string text = "AUTO DIHE NONE\nRESI ALA 0.12345678\nATOM CA CT1 0.1323459\nATOM CBXYZ CT1 0.0\n";
  for (int i = 0; i < 13; ++i) text += "BOND CA C" + std::to_string(i) + "\n";
  for (int i = 0; i < 7; ++i) text += "DIHE A B C D" + std::to_string(i) + "\n";
  text += "IC -CXYZ CA *CBXYZ X 12345.678 -1000.5 180 0 1.5\n";
  ASSERT_EQ(read_text(libs, text).ierr, 0);
  const std::string out = write_library(libs);
  auto count = [&](const std::string& start) {
    int n = 0;
    for (size_t p = out.find("\n" + start); p != std::string::npos; p = out.find("\n" + start, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("BOND "), 3);
  EXPECT_EQ(count("DIHE "), 3);
  EXPECT_NE(out.find("\nBOND CA C12\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nDIHE A B C D6\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nAUTO NONE DIHE\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nATOM CBXYZ CT1     0.00000\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nATOM CA   CT1   0.1323459\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nPATC FIRS NONE LAST NONE\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("PRES"), std::string::npos);
  InstalledLibraries back;
  Read r = read_text(*back.libs, out);
  ASSERT_EQ(r.ierr, 0) << r.log;
  expect_equal_library(libs, *back.libs, true);
}

// Charges and internal coordinates whose fixed text would be longer than a
// word the reader takes (20 characters) are written in their exact short
// form, so that they read back as the same value instead of a cut one.
TEST(TopologyLibrary, LargeValuesReadBackEqual) {
  const char* values[] = {"99999999999999999999", "-3.4e38", "1e17", "123456789012345678", "2.5e-30"};
  for (const char* v : values) {
    SCOPED_TRACE(v);
    InstalledLibraries l;
    const std::string value(v);
    const std::string text = "RESI ALA " + value + "\nATOM CA CT1 " + value + "\nATOM C C 0.5\nATOM N NH1 0.1\n" +
                             "IC N CA C N 1.5 " + value + " 180 " + value + " 1.5\n";
    ASSERT_EQ(read_text(*l.libs, text).ierr, 0);
    const std::string out = write_library(*l.libs);
    InstalledLibraries back;
    Read r = read_text(*back.libs, out);
    ASSERT_EQ(r.ierr, 0) << r.log;
    expect_equal_library(*l.libs, *back.libs, true);
  }
}

// The entry routines: clearing, loading state, refusals.
TEST(TopologyLibrary, EntryRoutines) {
  InstalledLibraries l(korlib("topology.lib"));
  ASSERT_EQ(l.ierr, 0) << l.log;
  memory_libraries::libraries& libs = *l.libs;
  EXPECT_EQ(kor_libraries_topology_get_f(&libs), &libs.tpl);
  libs.tpl.submodel = 2;
  kor_topology_clear_f(&libs.tpl, &libs);
  EXPECT_EQ(kor_topology_in_memory_f(&libs.tpl), 0);
  EXPECT_EQ(libs.tpl.submodel, 2);
  EXPECT_EQ(libs.tpl.nresdef, libs.nrestyp);
  EXPECT_EQ(res(libs, "ALA").natm, 0);
  for (int which = 0; which < 2; ++which) {
    LogCapture cap;
    int ierr = -1;
    if (which == 0)
      kor_topology_model_make_f(&libs.tpl, ierr);
    else
      kor_topology_model_write_f(&libs.tpl, &libs, "unused.lib", ierr, 10);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(kortest::message_numbers(cap, which == 0 ? "kor_topology_model_make_f" : "kor_topology_model_write_f"),
              std::vector<int>{589});
  }
  // After clearing, the read adds to the empty library (nothing is
  // defined twice); a radii library of another set count is refused.
  const std::string file = korlib("topology.lib");
  int ierr = -1;
  kor_topology_read_f(&libs.tpl, &libs, file.c_str(), ierr, static_cast<int>(file.size()));
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(res(libs, "ALA").natm, 10);
  kor_topology_clear_f(&libs.tpl, &libs);
  libs.nradset = 2;
  LogCapture cap;
  kor_topology_read_f(&libs.tpl, &libs, file.c_str(), ierr, static_cast<int>(file.size()));
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "kor_topology_read_f"), std::vector<int>{585});
}
