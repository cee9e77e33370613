// Loading the per-environment libraries of the installation into a libraries
// object, and each agreement check of the loading shown by one broken file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "common/cmpcsr_common.h"
#include "common/dihlib_common.h"
#include "common/mdt_dat_common.h"
#include "common/mdt_mdt_common.h"
#include "common/radii_common.h"
#include "common/resgrp_common.h"
#include "common/residues_common.h"
#include "common/special_common.h"
#include "common/sstruc_common.h"
#include "main/top_kor_routines.h"
#include "memory/memory_libraries.h"
#include "installed_libraries.h"
#include "memory_fixtures.h"
#include "routines/residues/atom_residue_routines.h"
#include "installed_libraries.h"
#include "test_support.h"

using memory_libraries::libraries;

namespace {

using kortest::InstalledNames;
using kortest::korlib;

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Libs {
  kortest::Initialized init;
  libraries* libs = memory_libraries::new_libraries();
  ~Libs() { memory_libraries::free_libraries(libs); }
};

struct Loaded {
  int ierr = -1;
  std::string log;
};

Loaded load(libraries& libs) {
  kortest::LogCapture cap;
  Loaded r;
  top_kor_routines::read_all_libs(libs, korlib("restyp.lib"), r.ierr);
  r.log = cap.joined();
  return r;
}

std::string error_tag(std::string routine, int n) {
  routine.resize(7, '_');
  std::string num = std::to_string(n);
  return routine + std::string(4 - num.size(), '_') + num + "E> ";
}

}  // namespace

TEST(ReadAllLibs, InstalledLibraries) {
  InstalledNames names;
  Libs l;
  Loaded r = load(*l.libs);
  ASSERT_EQ(r.ierr, 0) << r.log;
  EXPECT_EQ(r.log, "");
  const libraries& b = *l.libs;
  using atom_residue_routines::iacrmtyp;
  using atom_residue_routines::istr2int;
  EXPECT_EQ(b.nrestyp, 31);
  EXPECT_EQ(b.nresgrp, 5);
  EXPECT_EQ(b.nresgrpl[0], 6);
  EXPECT_EQ(std::string(b.resgrp[0][0], 5), "AGPST");
  EXPECT_EQ(b.nss, 2);
  EXPECT_EQ(b.itypss(1), 1);
  EXPECT_EQ(b.nresss(2), 6);
  EXPECT_FLOAT_EQ(b.dstss(1, 5, 2), 6.20f);
  // Dihedral classes: the IUPAC atoms and three classes of chi1.
  EXPECT_EQ(b.ndihtyp, 9);
  EXPECT_EQ(b.ndihcls, 3);
  EXPECT_EQ(std::string(b.dihnam[4], 4), "CHI1");
  const int arg = istr2int("ARG", b), ala = 1;
  EXPECT_EQ(b.ndihlib(arg), 9);
  EXPECT_EQ(b.ndihlib(ala), 4);
  EXPECT_EQ(kor::trim_right(b.dihlib(1, 2, ala)), "-C");
  EXPECT_EQ(kor::trim_right(b.dihlib(4, 9, arg)), "NH1");
  EXPECT_EQ(b.ndihopt(5, arg), 3);
  float wsum = 0.0f;
  for (int k = 1; k <= 3; ++k) wsum += b.wdihlib(k, 5, arg);
  EXPECT_NEAR(wsum, 1.0f, 1e-5f);
  EXPECT_NEAR(b.dihcls(1, 3, 5, arg), 240.0f * 0.017453292f, 1e-6f);
  EXPECT_EQ(b.wdihlib(4, 5, arg), 0.0f);
  EXPECT_EQ(b.adihlib(4, 5, arg), -999.0f);
  EXPECT_GE(b.maxdihcls, 4);
  // Radii: 40 types with UNDF last, three sets; 1-4 radii of the same types.
  EXPECT_EQ(b.natmtyp, 40);
  EXPECT_EQ(b.maxatmtyp, 40);
  EXPECT_EQ(special_common.iatund, 40);
  EXPECT_EQ(b.nradset, 3);
  const int ct2 = iacrmtyp("CT2", b);
  ASSERT_GT(ct2, 0);
  EXPECT_FLOAT_EQ(b.vdwcnt(ct2, 1), 2.175f);
  EXPECT_FLOAT_EQ(b.vdwcnt(ct2, 3), 1.88f);
  EXPECT_FLOAT_EQ(b.vdwcnt14(ct2, 1), 1.9f);
  // Main-chain classes: the helix cell of alanine, weights summing to one.
  EXPECT_EQ(std::string(b.mnchsym, 6), "ABPLEO");
  EXPECT_EQ(b.nmnch, 6);
  EXPECT_EQ(b.mnchmap[0][22][12], 1);  // phi -60, psi -40: cells 13 and 23
  EXPECT_EQ(b.mnchmap[12][1][12], 3);  // proline extended: P
  EXPECT_NEAR(b.amnch(1, 1, ala), -66.4f * 0.017453292f, 1e-4f);
  float w1 = 0.0f, w2 = 0.0f, w4 = 0.0f;
  for (int k = 1; k <= 6; ++k) {
    w1 += b.wmnch(k, ala);
    w2 += cmpcsr_common.wmnch2[5][0][k - 1];
    w4 += cmpcsr_common.wmnch4[12][5][0][k - 1];  // alanine after glycine, before proline
  }
  EXPECT_NEAR(w1, 1.0f, 1e-5f);
  EXPECT_NEAR(w2, 1.0f, 1e-5f);
  EXPECT_NEAR(w4, 1.0f, 1e-5f);
  // Every triple of the 20 amino acids has its row; the 21st type has none.
  int rows = 0;
  for (int rn = 0; rn < 21; ++rn)
    for (int rp = 0; rp < 21; ++rp)
      for (int r = 0; r < 21; ++r) {
        float sum = 0.0f;
        for (int k = 0; k < 6; ++k) sum += cmpcsr_common.wmnch4[rn][rp][r][k];
        if (rn < 20 && rp < 20 && r < 20) {
          EXPECT_NEAR(sum, 1.0f, 1e-5f) << r << " " << rp << " " << rn;
          ++rows;
        } else {
          EXPECT_EQ(sum, 0.0f);
        }
      }
  EXPECT_EQ(rows, 8000);
  // Proline has no strand class (B) of its own, after any neighbours.
  EXPECT_EQ(cmpcsr_common.wmnch4[0][0][12][1], 0.0f);
  // The residue-residue distances: zero on the diagonal, at most 1 (the
  // scale of the local template weights), the gap furthest.
  const int w = istr2int("TRP", b), g = b.igaptyp;
  EXPECT_EQ(b.rrwght(ala, ala), 0.0f);
  EXPECT_FLOAT_EQ(b.rrwght(ala, w), 0.8077f);
  float largest = 0.0f;
  for (int i = 1; i <= 20; ++i)
    for (int j = 1; j <= 20; ++j) largest = std::max(largest, b.rrwght(i, j));
  EXPECT_EQ(largest, 1.0f);
  EXPECT_EQ(b.rrwght(ala, g), largest);
  EXPECT_EQ(b.rrwght(g, g), 0.0f);
  special_common.iatund = 0;
}

// Each agreement check of the loading, with a file that breaks it: the
// file's name slot, the text that replaces the installed file's, the message
// and its routine.
TEST(ReadAllLibs, EachCrossCheckFails) {
  struct Case {
    const char* what;
    kor::fchar<600>* slot;
    std::string installed;
    std::function<std::string(const std::string&)> breaks;
    int msg;
  };
  auto replace = [](std::string text, const std::string& from, const std::string& to) {
    size_t p = text.find(from);
    if (p != std::string::npos) text.replace(p, from.size(), to);
    return text;
  };
  auto drop_line_with = [](std::string text, const std::string& start) {
    size_t p = text.find("\n" + start);
    if (p != std::string::npos) text.erase(p + 1, text.find('\n', p + 1) - p);
    return text;
  };
  auto swap_lines = [](std::string text, const std::string& a, const std::string& b) {
    size_t pa = text.find("\n" + a) + 1, pb = text.find("\n" + b) + 1;
    std::string la = text.substr(pa, text.find('\n', pa) - pa + 1);
    std::string lb = text.substr(pb, text.find('\n', pb) - pb + 1);
    text.replace(pb, lb.size(), la);
    text.replace(pa, la.size(), lb);
    return text;
  };
  Case cases[] = {
      {"radii without UNDF", &radii_common.vdwfnam, "radii.lib",
       [&](const std::string& t) { return drop_line_with(t, "UNDF"); }, 627},
      {"1-4 radii with one type fewer", &radii_common.vdwfnam14, "radii14.lib",
       [&](const std::string& t) { return drop_line_with(t, "HA "); }, 628},
      {"1-4 radii in another order", &radii_common.vdwfnam14, "radii14.lib",
       [&](const std::string& t) { return swap_lines(t, "HA ", "HB "); }, 630},
      {"1-4 radii with two sets", &radii_common.vdwfnam14, "radii14.lib",
       [&](const std::string& t) { return replace(t, "\n3\n", "\n2\n"); }, 629},
      {"distributions of five classes", &cmpcsr_common.mnchf, "mnch.lib",
       [&](const std::string& t) { return replace(t, "\n20 6\n", "\n0 5\n"); }, 632},
      {"type weights of five classes", &cmpcsr_common.mnchf1, "mnch1.lib",
       [&](const std::string& t) {
         std::string head = t.substr(0, t.find("\n6\n"));
         return head + "\n5\nALA 0.2 0.2 0.2 0.2 0.2\n";
       }, 633},
      {"weights by previous residue of five classes", &cmpcsr_common.mnchf2, "mnch2.lib",
       [&](const std::string&) { return std::string("5\nALA GLY 0.2 0.2 0.2 0.2 0.2\n"); }, 634},
      {"weights by next residue of five classes", &cmpcsr_common.mnchf3, "mnch3.lib",
       [&](const std::string&) { return std::string("5\n"); }, 635},
      {"weights by both neighbours of five classes", &cmpcsr_common.mnchf4, "mnch4.lib",
       [&](const std::string&) { return std::string("5\nALA GLY PRO 0.2 0.2 0.2 0.2 0.2\n"); }, 626},
      {"a similarity matrix", &mdt_dat_common.rrfil, "rr_mat.lib",
       [&](const std::string& t) { return replace(t, "#DISTANCE", "#SIMILARITY"); }, 636},
  };
  for (Case& c : cases) {
    InstalledNames names;
    kortest::TempFile broken(c.breaks(slurp(korlib(c.installed))));
    *c.slot = broken.path();
    Libs l;
    Loaded r = load(*l.libs);
    EXPECT_EQ(r.ierr, 1) << c.what << "\n" << r.log;
    EXPECT_NE(r.log.find("_" + std::to_string(c.msg) + "E> "), std::string::npos) << c.what << "\n" << r.log;
    if (c.msg == 627) {
      // What came before the radii was read.
      EXPECT_EQ(l.libs->nresgrp, 5);
      EXPECT_EQ(l.libs->nss, 2);
      EXPECT_EQ(l.libs->ndihtyp, 9);
    }
    if (c.msg == 636) {
      EXPECT_NE(r.log.find("-1.0"), std::string::npos) << r.log;
    }
  }
  special_common.iatund = 0;
}

// A list of library files written before there was a table by both
// neighbours names none: the other libraries load all the same.
TEST(ReadAllLibs, NoTableByBothNeighboursNamed) {
  InstalledNames names;
  cmpcsr_common.mnchf4 = "";
  Libs l;
  Loaded r = load(*l.libs);
  EXPECT_EQ(r.ierr, 0) << r.log;
  EXPECT_EQ(l.libs->nmnch, 6);
  special_common.iatund = 0;
}

TEST(ReadAllLibs, StopsAtTheFirstFailingFileAndRefusesAfterATopology) {
  {
    InstalledNames names;
    sstruc_common.sslib = "/nonexistent/sstruc.lib";
    Libs l;
    Loaded r = load(*l.libs);
    EXPECT_EQ(r.ierr, 1);
    EXPECT_EQ(l.libs->nresgrp, 5);
    EXPECT_EQ(l.libs->ndihtyp, 0);
  }
  InstalledNames names;
  Libs l;
  ASSERT_EQ(load(*l.libs).ierr, 0);
  l.libs->tpl.nresdef = 1;
  Loaded again = load(*l.libs);
  EXPECT_EQ(again.ierr, 1);
  EXPECT_NE(again.log.find(error_tag("read_restyp_lib", 321)), std::string::npos) << again.log;
  special_common.iatund = 0;
}
