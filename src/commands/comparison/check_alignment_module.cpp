/*
 * Logs CA-CA distances above a cut-off, either between two superposed templates or between two
 * residues within one template. Both checks start with get_alignment_ca_indices, which loads the
 * templates and leaves in their idsta1 the CA atom index of each residue; the loops after it
 * depend on that state. The structure check then fits pairs of templates and reads the distances
 * back by alignment position, while the sequence check measures the coordinates as read. Rows are
 * logged as they are found, so a fit that fails midway leaves a partial table and the count
 * reached so far.
 */
#include "commands/comparison/check_alignment_module.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/structure/template_structures_module.h"
#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/numerics/fit_routines.h"
#include "routines/records/check_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "common/io_routines.h"

namespace check_alignment_module {

namespace {

using format_routines::fformat;
using memory_alignment::alignment;
using memory_libraries::libraries;

std::string I(int v, int w) { return fformat("(i" + std::to_string(w) + ")", {v}); }
// Right-justifies s in w columns and cuts a longer text to its first w characters, so no entry can
// push the later columns aside: "12" with w = 5 becomes three blanks and "12".
std::string A(std::string_view s, size_t w) {
  return s.size() >= w ? std::string(s.substr(0, w)) : std::string(w - s.size(), ' ') + std::string(s);
}
std::string F(float v, int w, int d) {
  return fformat("(f" + std::to_string(w) + "." + std::to_string(d) + ")", {v});
}
std::string code_of(const alignment& aln, int i, int r, const libraries& libs) {
  return std::string(1, atom_residue_routines::int2chr(aln.seq(i).irestyp(r), libs));
}

// Reads the templates (entries 1..nseq-1) and finds their CA atoms.
void get_alignment_ca_indices(alignment& aln, int& ntmpl, const io_data& io, libraries& libs,
                              std::string_view routine, int& ierr) {
  ierr = 0;
  ntmpl = 0;
  if (aln.naln < 1) {
    io_routines::wrtmsg(335, routine);
    ierr = 1;
    return;
  }
  if (aln.nseq < 2) {
    io_routines::wrtmsg(336, routine);
    ierr = 1;
    return;
  }
  // nseq is at least 2 here, so there is at least one template; the last entry, the target, is not
  // read as a structure.
  ntmpl = aln.nseq - 1;
  template_structures_module::read_template_structures(aln, ntmpl, io, libs, ierr);
  if (ierr != 0) return;
  check_routines::chk_template_struc(aln, ntmpl, routine, ierr);
  if (ierr != 0) return;
  for (int i = 1; i <= ntmpl; ++i) {
    memory_structure::structure& s = aln.struc(i);
    const int nres = aln.seq(i).nres;
    // Needs the atom names and first-atom indices of the structure, so it follows the read and the
    // check. The callers treat an idsta1 value below 1 as a residue without a CA atom.
    atom_residue_routines::fndatmi(nres, s.cd.natm, s.cd.atmnam, s.cd.iatmr1, "CA",
                                   std::span<int32_t>(s.idsta1.data(), static_cast<size_t>(nres)), ierr);
    if (ierr != 0) return;
  }
}

// Superposes template j on template i on the picked atoms of i; posdst
// receives the distance of the pair at each position (-999 where none).
void fit_templates(alignment& aln, int i, int j, float* dpsdst, float* posdst, const int32_t* pckatm, int& ierr) {
  // The square of this value, 8.5e37, is still below the largest float (about 3.4e38), so squaring
  // the cut-off does not overflow to infinity.
  const float all = std::sqrt(8.5e37f);  // every pair within every cut-off
  memory_structure::structure& si = aln.struc(i);
  memory_structure::structure& sj = aln.struc(j);
  float rb, ra, r[9], t[3], c1[3], c2[3], drms, cut_rms, cut_drms;
  int npairs = 0, ncut = 0, ncut_dist = 0;
  // The addresses of ialn(1, i) and ialn(1, j) pass whole alignment columns of naln positions,
  // which relies on the column-major layout of ialn. Both distance buffers must be as long as the
  // alignment.
  fit_routines::fitxyz(true, si.cd.x.data(), si.cd.y.data(), si.cd.z.data(), sj.cd.x.data(), sj.cd.y.data(),
                       sj.cd.z.data(), si.cd.atmnam.data(), si.cd.natm, sj.cd.atmnam.data(), sj.cd.natm,
                       aln.seq(i).nres, aln.seq(j).nres, rb, ra, r, t, c1, c2, drms, &aln.ialn(1, i), &aln.ialn(1, j),
                       aln.naln, si.cd.iatmr1.data(), sj.cd.iatmr1.data(), posdst, dpsdst, npairs, all, all, all,
                       cut_rms, cut_drms, ncut, ncut_dist, pckatm, false, " ", 0.0f, true, ierr);
}

}  // namespace

void check_alignment_structures(alignment& aln, const io_data& io, libraries& libs, float cutoff, int& count,
                                int& ierr) {
  constexpr std::string_view routine = "check_alignment_structures";
  count = 0;
  io_routines::wrtmsg(343, routine);
  int ntmpl = 0;
  get_alignment_ca_indices(aln, ntmpl, io, libs, routine, ierr);
  // A single template has no partner to be compared with: the call then succeeds with count 0 and
  // no table.
  if (ierr != 0 || ntmpl < 2) return;
  // The header fields have the widths of the row fields below: 7 + 6 x (1 + 5) + (1 + 8) = 52, the
  // number of dashes. A change of one width has to be made in the header, the rows and the rule.
  log_routines::logout("\\ncheck_ali___> Checking pairwise structural superpositions. \\n\\n"
                       "Equivalent CA pairs with distance difference larger than " +
                       F(cutoff, 4, 1) + " angstroms:\\n\\n" + A("ALN_POS", 7) + " " + A("TMPL1", 5) + " " +
                       A("TMPL2", 5) + " " + A("RID1", 5) + " " + A("RID2", 5) + " " + A("NAM1", 5) + " " +
                       A("NAM2", 5) + " " + A("DIST", 8) + "\\n" + std::string(52, '-'));
  // One pair of buffers serves all fits, so the distances of a pair have to be read before the
  // next fit overwrites them.
  std::vector<float> posdst(static_cast<size_t>(aln.naln)), dpsdst(posdst.size());
  for (int i = 1; i <= ntmpl; ++i) {
    const memory_structure::structure& si = aln.struc(i);
    // The picks are flags per atom of template i, not per residue: a CA atom with index 9 sets
    // element 8. The minimum size of 1 keeps an element behind the pointer even for a structure
    // without atoms.
    std::vector<int32_t> pckatm(static_cast<size_t>(std::max(si.cd.natm, 1)), 0);
    for (int r = 1; r <= aln.seq(i).nres; ++r)
      if (si.idsta1(r) >= 1) pckatm[static_cast<size_t>(si.idsta1(r) - 1)] = 1;
    // Starting at i + 1 takes each pair once, so 4 templates give 6 fits. Template i does not move
    // during this loop, but an earlier round may have moved it; that does not matter, as a
    // superposition depends on the shapes and not on where they start.
    for (int j = i + 1; j <= ntmpl; ++j) {
      fit_templates(aln, i, j, dpsdst.data(), posdst.data(), pckatm.data(), ierr);
      if (ierr != 0) return;
      const memory_structure::structure& sj = aln.struc(j);
      for (int p = 1; p <= aln.naln; ++p) {
        const int ri = aln.ialn(p, i), rj = aln.ialn(p, j);
        // The order of the tests matters: ri and rj must be known to be residues before they index
        // idsta1.
        if (ri < 1 || rj < 1 || si.idsta1(ri) < 1 || sj.idsta1(rj) < 1) continue;
        const float d = posdst[static_cast<size_t>(p - 1)];
        // The negated form also drops a NaN distance, which d <= cutoff would let through. The
        // marker -999 fails the test for any cut-off from -999 up.
        if (!(d > cutoff)) continue;
        ++count;
        log_routines::logout(I(p, 7) + " " + I(i, 5) + " " + I(j, 5) + " " + A(si.cd.resnum(ri), 5) + " " +
                             A(sj.cd.resnum(rj), 5) + " " + A(code_of(aln, i, ri, libs), 5) + " " +
                             A(code_of(aln, j, rj, libs), 5) + " " + F(d, 8, 3));
      }
    }
  }
  log_routines::logout("END OF TABLE");
}

void check_alignment_seqstruc(alignment& aln, const io_data& io, libraries& libs, float cutoff, int& count,
                              int& ierr) {
  constexpr std::string_view routine = "check_alignment_seqstruc";
  count = 0;
  int ntmpl = 0;
  get_alignment_ca_indices(aln, ntmpl, io, libs, routine, ierr);
  if (ierr != 0) return;
  // The same column scheme with one field of 5 fewer: 7 + 5 x (1 + 5) + (1 + 8) = 46 dashes.
  log_routines::logout("\\ncheck_ali___> Checking the sequence-structure alignment. \\n\\n"
                       "Implied target CA(i)-CA(i+1) distances longer than " +
                       F(cutoff, 4, 1) + " angstroms:\\n\\n" + A("ALN_POS", 7) + " " + A("TMPL", 5) + " " +
                       A("RID1", 5) + " " + A("RID2", 5) + " " + A("NAM1", 5) + " " + A("NAM2", 5) + " " +
                       A("DIST", 8) + "\\n" + std::string(46, '-'));
  const int target = aln.nseq, m = aln.seq(target).nres;
  for (int k = 1; k < m; ++k) {
    // The last residue of a target chain and the first of the next are not
    // bonded: the model asks no CA-CA virtual bond of them.
    if (atom_residue_routines::chain_for_residue(aln.seq(target), k) !=
        atom_residue_routines::chain_for_residue(aln.seq(target), k + 1))
      continue;
    // The two positions need not be adjacent. If target residues 10 and 11 stand at positions 12
    // and 15, a template with residues at 12, 13, 14 and 15 is measured across three of its own
    // steps, which is how a badly placed gap shows up as a long distance.
    const int p1 = aln.invaln(k, target), p2 = aln.invaln(k + 1, target);
    if (p1 < 1 || p2 < 1) continue;
    // Each template is judged on its own, so one target pair can add up to ntmpl rows to the
    // count.
    for (int t = 1; t <= ntmpl; ++t) {
      const int r1 = aln.ialn(p1, t), r2 = aln.ialn(p2, t);
      if (r1 < 1 || r2 < 1) continue;
      const memory_structure::structure& s = aln.struc(t);
      const int a1 = s.idsta1(r1), a2 = s.idsta1(r2);
      if (a1 < 1 || a2 < 1) continue;
      const float d = algebra_routines::dist1(s.cd.x(a1), s.cd.y(a1), s.cd.z(a1), s.cd.x(a2), s.cd.y(a2), s.cd.z(a2));
      if (!(d > cutoff)) continue;
      ++count;
      // The residue numbers in the row are the template's, while the two residue codes are those
      // of target residues k and k + 1.
      log_routines::logout(I(p1, 7) + " " + I(t, 5) + " " + A(s.cd.resnum(r1), 5) + " " + A(s.cd.resnum(r2), 5) +
                           " " + A(code_of(aln, target, k, libs), 5) + " " + A(code_of(aln, target, k + 1, libs), 5) +
                           " " + F(d, 8, 3));
    }
  }
  log_routines::logout("END OF TABLE");
  io_routines::wrtmsg(344, routine);
}

}  // namespace check_alignment_module
