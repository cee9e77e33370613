// Template-derived dihedral restraints and the class distributions of
// template residues.
#include "commands/restraints/r_dihedral_module.h"

#include <algorithm>
#include <vector>

#include "commands/restraints/spline_restraints_module.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_restraints.h"
#include "routines/records/check_routines.h"
#include "common/io_routines.h"
#include "memory/mdt_storage.h"
#include "routines/restraints/mdt_support_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace r_dihedral_module {

using io_routines::wrtmsg;

// Finds the table bins for template residue jr, reads that one row of the table, drops the classes
// the library gives no weight and rescales the rest to sum to 1. r_dihedral calls it once per
// aligned template with a rising k, so the rows pile up in pdf until addrsr_dihedral takes them
// all.
void getpdf(int jr, int i, int j, int ip, const float* wlib, int nclass, float* pdf, int ldpdf, int k, kor_mdt& mdt,
            const mdt_library& lib, const memory_alignment::alignment& aln, const memory_libraries::libraries& libs,
            energy_data& edat, int& ierr) {
  ierr = 0;
  const int nseq = aln.nseq;
  const int nbinx = mdt.nbinslast;
  std::vector<int32_t> bins(static_cast<size_t>(std::max(mdt.nfeat, 1)));
  int outrange = 0;
  mdt_support_routines::indices(outrange, mdt.ndim, bins.data(), aln, j, ip, nseq, jr, i, lib.idisttype, 0, 0, lib, 0,
                                mdt, 1, 1, 1, libs.rrwght, libs, edat, ierr);
  if (ierr != 0) return;
  if (outrange != 0) {
    wrtmsg(389, "getpdf");
    ierr = 1;
    return;
  }
  std::vector<float> row(static_cast<size_t>(std::max(nbinx, 1)));
  int count = 0;
  pdf_weights_from_mdt(mdt, row.data(), bins.data(), count, ierr);
  if (ierr != 0) return;
  // Columns lie one after another, each ldpdf long: with ldpdf 4, row 2 and bin 3 are at offset 1
  // + 4 * 2 = 9.
  auto at = [&](int b) -> float& { return pdf[(k - 1) + static_cast<size_t>(ldpdf) * (b - 1)]; };
  int counted = 0;
  float sum = 0.0f;
  for (int b = 1; b <= nbinx; ++b) {
    at(b) = row[b - 1];
    // A bin beyond the residue type's classes has no library weight.
    const float wl = b <= nclass ? wlib[b - 1] : 0.0f;
    if (wl < 1.0e-6f) {
      at(b) = 0.0f;
    } else {
      // Counts classes by library weight alone, even when the table holds 0 for them, because the
      // even split further down divides by this number.
      ++counted;
      sum += at(b);
    }
  }
  if (counted == 0) {
    wrtmsg(392, "getpdf", {.I = {nbinx}});
    ierr = 1;
    return;
  }
  // The table has practically nothing in the usable classes, so dividing by sum would be
  // meaningless. They share the weight evenly instead, 1/3 each when three are counted, and ierr
  // stays 0 so the caller carries on with this row.
  if (sum < 0.0001f) {
    wrtmsg(393, "getpdf", {.R = {sum}});
    for (int b = 1; b <= nbinx; ++b) {
      const float wl = b <= nclass ? wlib[b - 1] : 0.0f;
      at(b) = wl < 1.0e-6f ? 0.0f : 1.0f / static_cast<float>(counted);
    }
    return;
  }
  for (int b = 1; b <= nbinx; ++b) at(b) /= sum;
}

// Each residue is taken through to the end before the next one: collect template rows, append one
// restraint, compress, widen, spline, check. The steps after the append all work on the last
// restraint, rsr.ncsr, so nothing else may be appended between them. An error returns at once and
// leaves the restraints of earlier residues in place.
void r_dihedral(int type, int group, bool local, float threshold, bool spline, int minsel, bool ignore,
                const memory_model::model& mdl, const int32_t* picatm, memory_alignment::alignment& aln,
                memory_restraints::restraints& rsr, kor_mdt& mdt, mdt_library& lib, energy_data& edat, float width,
                int minpts, float spacing, memory_libraries::libraries& libs, int maxresf, int& ierr) {
  constexpr const char* routine = "r_dihedral";
  ierr = 0;
  const int nseq = aln.nseq;
  const int ld = std::max(nseq, 1);
  const int nbinx = mdt.nbinslast;
  std::vector<float> pdf(static_cast<size_t>(ld) * 50);
  std::vector<float> tab(static_cast<size_t>(ld) * 10);
  restraint_routines::template_table tt{tab.data(), ld};
  const int natm = mdl.cd.natm;
  for (int i = 1; i <= mdl.seq.nres; ++i) {
    const int32_t* atoms = &mdl.idihres(1, type, i);
    // The first atom slot holds -999 when the residue lacks this dihedral.
    if (atoms[0] == -999) continue;
    const int nsel = restraint_routines::nselat(atoms, 4, picatm, natm, ierr);
    if (ierr != 0) return;
    // Skipped only when both limits are missed: three selected atoms pass with minsel 2, and four
    // pass even with minsel 5.
    if (nsel < 4 && nsel < minsel) continue;
    const int rt = aln.seq(nseq).irestyp(i);
    // A model residue without an alignment position has no template.
    const int ip = mdt_support_routines::aligned_position(aln, nseq, i);
    const int nclass = libs.ndihopt(type, rt);
    // A residue type without classes for this dihedral (the bridge
    // dihedrals of a disulfide, for instance) gets no restraint.
    if (nclass < 1) continue;
    const float* wlib = &libs.wdihlib(1, type, rt);
    int k = 0;
    if (!ignore && ip >= 1) {
      for (int j = 1; j < nseq; ++j) {
        const int jr = aln.ialn(ip, j);
        if (jr <= 0) continue;
        // Raised only for templates with a residue here, so rows have no holes: if template 2 of 3
        // is gapped, templates 1 and 3 fill rows 1 and 2.
        ++k;
        tt(k, 3) = aln.fractglsim(j, nseq);
        getpdf(jr, i, j, ip, wlib, nclass, pdf.data(), ld, k, mdt, lib, aln, libs, edat, ierr);
        if (ierr != 0) return;
        tt(k, 5) = mdt_support_routines::simloc(aln, jr, libs.rrwght, j, nseq, edat, libs, ierr);
        if (ierr != 0) return;
      }
    }
    restraint_routines::addrsr_dihedral(group, local, wlib, &libs.adihlib(1, type, rt), &libs.sdihlib(1, type, rt),
                                        nclass, rsr, nbinx, atoms, tt, k, pdf.data(), ld, ierr);
    if (ierr != 0) return;
    int kept = 0;
    restraint_routines::rmbasis(threshold, kept, rsr, ierr);
    if (ierr != 0) return;
    if (!kept) continue;
    // Widening comes before the spline, so the spline is built from the widened modes.
    check_routines::chk_rsr_mean(rsr, rsr.ncsr, 40.0f, routine, ierr);
    if (ierr != 0) return;
    if (spline && rsr.itcsr(rsr.ispec(rsr.ncsr) + 1) > 1) {
      spline_restraints_module::splinelast(rsr, edat, width, minpts, spacing, maxresf, ierr);
      if (ierr != 0) return;
    }
    check_routines::chk_rsr_consistency(natm, rsr, rsr.ncsr, routine, ierr);
    if (ierr != 0) return;
  }
}

}  // namespace r_dihedral_module
