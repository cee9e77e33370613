// Phi/psi binormal restraints.
#include "commands/restraints/r_phi_psi_binormal_module.h"

#include <algorithm>
#include <vector>

#include "commands/restraints/r_dihedral_module.h"
#include "common/cmpcsr_common.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_restraints.h"
#include "routines/records/check_routines.h"
#include "common/io_routines.h"
#include "routines/restraints/mdt_support_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace r_phi_psi_binormal_module {

using io_routines::wrtmsg;

namespace {

// The weights by both neighbours have been read (a table that was read has
// rows summing to 1).
bool wmnch4_filled() {
  // The table is scanned as one flat run of floats that stops at the first non-zero value, so only
  // an all-zero table costs a full pass.
  const float* p = &cmpcsr_common.wmnch4[0][0][0][0];
  const size_t n = sizeof(cmpcsr_common.wmnch4) / sizeof(float);
  return std::any_of(p, p + n, [](float v) { return v != 0.0f; });
}

}  // namespace

// For each residue, the class distributions of its aligned template residues are gathered as rows
// of pdf, their similarities in tab, and passed with one row of prior weights to addrsr_binormal;
// rmbasis then applies the threshold. An error returns at once, and this function does not take
// back restraints appended for earlier residues.
void r_phi_psi_binormal(int phi, int psi, int group, bool local, float threshold, int minsel, bool ignore,
                        int prior, const memory_model::model& mdl, const int32_t* picatm,
                        memory_restraints::restraints& rsr, kor_mdt& mdt, mdt_library& lib,
                        memory_alignment::alignment& aln, memory_libraries::libraries& libs, energy_data& edat,
                        int& ierr) {
  constexpr const char* routine = "r_phi_psi_binormal";
  ierr = 0;
  const int nseq = aln.nseq;
  const int ld = std::max(nseq, 1);
  const int nbinx = mdt.nbinslast;
  const int K = libs.nmnch;
  const int natm = mdl.cd.natm;
  // Tested once before the loop, and only for choice 4, because the test may read the whole table.
  const bool wmnch4_read = prior == 4 && wmnch4_filled();
  std::vector<float> pdf(static_cast<size_t>(ld) * 50);
  std::vector<float> tab(static_cast<size_t>(ld) * 10);
  restraint_routines::template_table tt{tab.data(), ld};
  const auto& tseq = aln.seq(nseq);
  const int n = tseq.nres;
  for (int i = 1; i <= mdl.seq.nres; ++i) {
    const int32_t* a_phi = &mdl.idihres(1, phi, i);
    const int32_t* a_psi = &mdl.idihres(1, psi, i);
    // Both dihedrals are needed; -999 as the first atom marks one that the residue lacks.
    if (a_phi[0] == -999 || a_psi[0] == -999) continue;
    int32_t atoms[8];
    for (int k = 0; k < 4; ++k) {
      atoms[k] = a_phi[k];
      atoms[4 + k] = a_psi[k];
    }
    const int nsel = restraint_routines::nselat(atoms, 8, picatm, natm, ierr);
    if (ierr != 0) return;
    // All 8 atoms selected is enough even when minsel is larger. With minsel 6, 7 selected atoms
    // pass and 5 do not; with minsel 10, 8 still pass.
    if (nsel < 8 && nsel < minsel) continue;
    const int r = tseq.irestyp(i);
    // At the ends of the sequence the residue stands in for its missing neighbour, which keeps the
    // index within 1..n.
    const int rp = tseq.irestyp(std::max(1, i - 1));
    const int rn = tseq.irestyp(std::min(n, i + 1));
    // A model residue without an alignment position has no template.
    const int p = mdt_support_routines::aligned_position(aln, nseq, i);
    int T = 0;
    if (!ignore && p >= 1) {
      for (int e = 1; e < nseq; ++e) {
        const int j = aln.ialn(p, e);
        // A gap takes no row: with templates 1 to 3 and a gap in 2, templates 1 and 3 fill rows 1
        // and 2.
        if (j <= 0) continue;
        ++T;
        tt(T, 3) = aln.fractglsim(e, nseq);
        r_dihedral_module::getpdf(j, i, e, p, &libs.wmnch(1, r), K, pdf.data(), ld, T, mdt, lib, aln, libs, edat,
                                  ierr);
        if (ierr != 0) return;
        tt(T, 5) = mdt_support_routines::simloc(aln, j, libs.rrwght, e, nseq, edat, libs, ierr);
        if (ierr != 0) return;
      }
    }
    const float* wprior = nullptr;
    // The neighbour-dependent tables cover the 21 standard types only: the
    // residue's own and that of each neighbour the choice reads (choice 2
    // the one before, 3 the one after, 4 both).
    auto standard = [](int t) { return t >= 1 && t <= 21; };
    const bool before = prior == 2 || prior == 4, after = prior == 3 || prior == 4;
    const bool typed = standard(r) && (!before || standard(rp)) && (!after || standard(rn));
    // Read only when typed is false. The residue's own type is reported first, then the previous
    // one's, then the next one's.
    const int untyped = !standard(r) ? r : before && !standard(rp) ? rp : rn;
    switch (prior) {
      case 1:
        wprior = &libs.wmnch(1, r);
        break;
      case 2:
      case 3:
      case 4:
        // This must precede the lookups below, which subtract 1 from each type: type 0 would index
        // before the table.
        if (!typed) {
          wrtmsg(214, routine, {.I = {untyped, 1, 21}});
          ierr = 1;
          return;
        }
        // The neighbour's type is the outer index and the residue's own the inner one; choice 4
        // puts the next residue before the previous.
        if (prior == 2) wprior = cmpcsr_common.wmnch2[rp - 1][r - 1];
        if (prior == 3) wprior = cmpcsr_common.wmnch3[rn - 1][r - 1];
        if (prior == 4) {
          if (!wmnch4_read) {
            wrtmsg(625, routine, {.I = {prior}});
            ierr = 1;
            return;
          }
          wprior = cmpcsr_common.wmnch4[rn - 1][rp - 1][r - 1];
        }
        break;
      // An unknown choice fails even when the residue has templates, but only once a residue gets
      // past the selection test.
      default:
        wrtmsg(235, routine, {.I = {prior}});
        ierr = 1;
        return;
    }
    const int ldc = libs.amnch.extent(1);
    restraint_routines::addrsr_binormal(group, local, wprior, &libs.amnch(1, 1, r), &libs.smnch(1, 1, r),
                                        &libs.rmnch(1, r), K, ldc, rsr, nbinx, atoms, tt, T, pdf.data(), ld, ierr);
    if (ierr != 0) return;
    int kept = 0;
    restraint_routines::rmbasis(threshold, kept, rsr, ierr);
    if (ierr != 0) return;
    // With nothing kept there is no new restraint to check, and rsr.ncsr below would not name one
    // from this residue.
    if (!kept) continue;
    check_routines::chk_rsr_consistency(natm, rsr, rsr.ncsr, routine, ierr);
    if (ierr != 0) return;
  }
}

}  // namespace r_phi_psi_binormal_module
