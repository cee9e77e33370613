// Stereochemical restraints of a chain whose topology is generated from the
// installation's topology library, with the installation's parameter
// library: one restraint per bond, angle and improper, at least one per
// dihedral, none made from geometry (the chain has no coordinates yet), and
// each bond's and angle's mean the parameter entry of its atom types.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "main/top_kor_routines.h"
#include "memory/memory_group_restraints.h"
#include "memory/memory_state_optimizer.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/restraints/r_stereo_module.h"
#include "routines/restraints/restraint_routines.h"
#include "routines/records/selection_routines.h"
#include "topology_fixtures.h"

TEST(StereoOfGeneratedTopology, OneRestraintPerCoordinateFromTheLibrary) {
  kortest::TopologyModel t;
  ASSERT_EQ(t.ierr, 0);
  ASSERT_EQ(t.chain(kortest::types_of("MKTAYIAKQRCGDEFHLNPSVW", t.libs)), 0);
  auto& mdl = *t.mdl;
  auto* grp = memory_group_restraints::new_group_restraints();
  int ierr = -1;
  top_kor_routines::act_read_parameters(t.libs.prm, *grp, kortest::korlib("parameters.lib"), true, false, t.libs,
                                        ierr);
  ASSERT_EQ(ierr, 0);
  const auto& top = mdl.mtop;
  ASSERT_GT(top.nbnd, 100);
  if (mdl.cd.natmall < mdl.cd.natm) mdl.cd.natmall = mdl.cd.natm;
  std::vector<int> all(static_cast<size_t>(mdl.cd.natm));
  for (int a = 1; a <= mdl.cd.natm; ++a) all[a - 1] = a;
  memory_state_optimizer::energy_selection sel;
  selection_routines::new_energy_selection(mdl, all.data(), mdl.cd.natm, sel, ierr);
  ASSERT_EQ(ierr, 0);
  const int nbnd_prm = t.libs.prm.nbnd, nang_prm = t.libs.prm.nang;
  kortest::LogCapture cap;
  r_stereo_module::r_stereo({true, true, true, true}, 0, mdl.rsr, top, t.libs.prm, sel.picatm.data(), mdl, t.libs,
                            10, ierr);
  ASSERT_EQ(ierr, 0) << cap.joined();
  EXPECT_TRUE(kortest::message_numbers(cap, "generate_param_for_rsr").empty()) << cap.joined();
  EXPECT_EQ(t.libs.prm.nbnd, nbnd_prm);
  EXPECT_EQ(t.libs.prm.nang, nang_prm);
  // Restraints come kind by kind in topology order.
  const auto& s = mdl.rsr;
  int r = 0;
  auto types = [&](int rsr, int n) {
    std::vector<std::string> v;
    for (int k = 0; k < n; ++k)
      v.emplace_back(kor::trim_right(
          atom_residue_routines::atmchm(s.indatm(s.iatm(rsr) + k), mdl.cd.natm, mdl.iatttyp, t.libs)));
    return v;
  };
  auto entry_value = [&](const kor::garray<kor::chr, 2>& tab, int count, const kor::garray<float, 1>& val,
                         const std::vector<std::string>& want) {
    const int n = static_cast<int>(want.size());
    for (int e = 1; e <= count; ++e) {
      bool fwd = true, back = true;
      for (int i = 0; i < n; ++i) {
        fwd &= kor::trim_right(tab(i + 1, e)) == want[i];
        back &= kor::trim_right(tab(n - i, e)) == want[i];
      }
      if (fwd || back) return val(e);
    }
    return -1.0f;
  };
  for (int k = 1; k <= top.nbnd; ++k) {
    ++r;
    ASSERT_EQ(s.indatm(s.iatm(r)), top.iatb(1, k));
    EXPECT_EQ(s.pcsr(s.ipcsr(r)), entry_value(t.libs.prm.bnd, t.libs.prm.nbnd, t.libs.prm.abnd, types(r, 2)));
  }
  for (int k = 1; k <= top.nang; ++k) {
    ++r;
    ASSERT_EQ(s.indatm(s.iatm(r) + 1), top.iata(2, k));
    EXPECT_EQ(s.pcsr(s.ipcsr(r)),
              algebra_routines::radians(entry_value(t.libs.prm.ang, t.libs.prm.nang, t.libs.prm.aang, types(r, 3))));
  }
  int ndih = 0, nimp = 0;
  for (++r; r <= s.ncsr; ++r) {
    const int32_t* h = &s.itcsr(s.ispec(r));
    (h[0] == 7 ? ndih : nimp) += 1;
  }
  // The counts the topology predicts: per dihedral its exact entries (else
  // its wildcard ones), per improper its first exact (else wildcard) entry,
  // entries of zero force constant making none.
  auto matches = [&](const kor::garray<kor::chr, 2>& tab, int count, const kor::garray<float, 1>& force,
                     const std::vector<std::string>& want, bool all_of_them) {
    int made = 0;
    for (bool wild : {false, true}) {
      int found = 0;
      for (int e = 1; e <= count; ++e) {
        bool fwd = true, back = true;
        for (int i = 0; i < 4; ++i) {
          const std::string_view a = kor::trim_right(tab(i + 1, e)), b = kor::trim_right(tab(4 - i, e));
          fwd &= a == want[i] || (wild && a == "X");
          back &= b == want[i] || (wild && b == "X");
        }
        if (!fwd && !back) continue;
        ++found;
        made += std::fabs(force(e)) >= 1.0e-6f;
        if (!all_of_them) break;
      }
      if (found) return made;
    }
    return -1000;  // no entry at all: would have been made from geometry
  };
  int want_dih = 0, want_imp = 0;
  for (int k = 1; k <= top.ndih; ++k) {
    std::vector<std::string> ty;
    for (int i = 1; i <= 4; ++i)
      ty.emplace_back(kor::trim_right(atom_residue_routines::atmchm(top.iatd(i, k), mdl.cd.natm, mdl.iatttyp, t.libs)));
    want_dih += matches(t.libs.prm.dih, t.libs.prm.ndih, t.libs.prm.fdih, ty, true);
  }
  for (int k = 1; k <= top.nimp; ++k) {
    std::vector<std::string> ty;
    for (int i = 1; i <= 4; ++i)
      ty.emplace_back(kor::trim_right(atom_residue_routines::atmchm(top.iati(i, k), mdl.cd.natm, mdl.iatttyp, t.libs)));
    want_imp += matches(t.libs.prm.imp, t.libs.prm.nimp, t.libs.prm.fimp, ty, false);
  }
  EXPECT_EQ(ndih, want_dih);
  EXPECT_EQ(nimp, want_imp);
  EXPECT_GT(ndih, top.ndih / 2);
  selection_routines::free_energy_selection(sel);
  memory_group_restraints::free_group_restraints(grp);
}
