/*
 * Compares the structures of an alignment in stages that build on one another. compare checks its
 * input, reads the structures, has their dihedral angles computed and picks one atom per residue,
 * then hands over to a run object. That object copies angles and classes into its own tables,
 * superposes the structures on the first one, sums up the pairs in that common frame, and prints
 * the tables that both passes filled. Each stage reads what an earlier one left in the alignment
 * or in the run's members, so their order is fixed. Errors travel through ierr, and a nonzero
 * value ends the work at once.
 */
#include "commands/comparison/compare_module.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/structure/template_structures_module.h"
#include "common/residues_common.h"
#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "routines/comparison/compare_routines.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/dihedral_routines.h"
#include "routines/numerics/fit_routines.h"
#include "routines/records/check_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/structure/getdata_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/optvar_routines.h"
#include "routines/text/string_routines.h"

namespace compare_module {

namespace {

using format_routines::farg;
using format_routines::fformat;
using memory_alignment::alignment;
using memory_libraries::libraries;

constexpr std::string_view kRoutine = "compare";
constexpr int kTypes = 9;  // dihedral types of the per-structure tables
constexpr float kUndefined = algebra_routines::undefined_real;

// An empty or all-blank text gives an empty view. The result points into the caller's characters,
// so it must not outlive them.
std::string_view trimmed(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string_view() : kor::trim_right(s.substr(b));
}

// Blank entry codes carry their entry numbers for the run and are blank
// again afterwards.
class numbered_codes {
 public:
  // Entry 3 with a blank code gets six blanks and "3", and its index is remembered so that the
  // destructor blanks exactly the codes that were filled here. Codes with any text in them are
  // left alone.
  explicit numbered_codes(alignment& aln) : aln_(aln) {
    for (int i = 1; i <= aln.nseq; ++i)
      if (trimmed(aln.alnseq(i).code.view()).empty()) {
        aln.alnseq(i).code = fformat("(i7)", {i});
        numbered_.push_back(i);
      }
  }
  // Runs on every way out of compare once the object exists, including the early return after a
  // failed run, so the numbers do not leak into the caller's alignment.
  ~numbered_codes() {
    for (int i : numbered_) aln_.alnseq(i).code = std::string_view();
  }
  // A copy would hold the same list and blank the codes again when it is destroyed, possibly while
  // the other object still needs them.
  numbered_codes(const numbered_codes&) = delete;
  numbered_codes& operator=(const numbered_codes&) = delete;

 private:
  alignment& aln_;
  std::vector<int> numbered_;
};

// The command's own per-residue data of one structure: its dihedral angles
// (degrees, symmetric side chains folded), their classes and the
// main-chain class, nres rows each.
struct structure_data {
  // Both tables are stored type after type, with residues running fastest: with nres 100, residue
  // 3 of type 2 is element 2 + 100 * 1 = 102. The accessors do no range check, so r must be 1 to
  // nres and t 1 to 9; gaps have to be sifted out before.
  int nres = 0;
  std::vector<float> dih;
  std::vector<int32_t> cls;
  std::vector<int32_t> mnch;
  float angle(int r, int t) const { return dih[static_cast<size_t>((r - 1) + nres * (t - 1))]; }
  int32_t cls_of(int r, int t) const { return cls[static_cast<size_t>((r - 1) + nres * (t - 1))]; }
};

// Builds the data of entry i from its structure; the angles of ASP, TYR and
// PHE chi2 and of GLU chi3 below 0 are raised by 180, so that either naming
// of the symmetric atoms gives one angle.
structure_data prepare(const alignment& aln, int i, int ndih, const libraries& libs) {
  // The structure and sequence are taken as const and the angles are copied, so the folding below
  // stays out of the caller's tables. The angles must already have been computed, which compare
  // does before it starts the run.
  const memory_structure::structure& s = aln.struc(i);
  const memory_sequence::sequence& seq = aln.seq(i);
  structure_data d;
  d.nres = seq.nres;
  const size_t nr = static_cast<size_t>(d.nres);
  d.dih.assign(nr * kTypes, kUndefined);
  d.cls.assign(nr * kTypes, 0);
  // At least one element is kept even for an empty entry, while the tables for angles and classes
  // may be empty.
  d.mnch.assign(std::max<size_t>(nr, 1), 0);
  for (int t = 1; t <= kTypes; ++t)
    for (int r = 1; r <= d.nres; ++r) d.dih[(r - 1) + nr * static_cast<size_t>(t - 1)] = s.dih(r, t);
  for (int r = 1; r <= d.nres; ++r) {
    const std::string_view name = atom_residue_routines::int2str(seq.irestyp(r), libs);
    const bool chi2 = name.starts_with("ASP") || name.starts_with("TYR") || name.starts_with("PHE");
    // Type 6 is chi2 and type 7 is chi3, in the order alpha, phi, psi, omega, chi1, chi2 and so
    // on. Other residues give 0 and keep their angles as read.
    const int t = chi2 ? 6 : name.starts_with("GLU") ? 7 : 0;
    if (t == 0) continue;
    float& a = d.dih[(r - 1) + nr * static_cast<size_t>(t - 1)];
    // An angle of -30 becomes 150 and one of -90 becomes 90, while 60 stays. The test for a
    // defined value comes first, because the marker for an undefined angle must not be shifted
    // into something that looks like an angle.
    if (algebra_routines::defined_r(a) && a < 0.0f) a += 180.0f;
  }
  // The calls below take the address of the first residue's elements, which do not exist in an
  // empty entry.
  if (d.nres < 1) return d;
  // Classification follows the folding, so the classes belong to the folded angles and not to
  // those stored in the structure.
  for (int t = 1; t <= ndih; ++t)
    dihedral_routines::dihclsn(d.nres, &d.dih[nr * static_cast<size_t>(t - 1)], &seq.irestyp(1), t,
                               &d.cls[nr * static_cast<size_t>(t - 1)], true, false, libs, libs.ndihcls);
  // Offsets nr and 2 * nr are the starts of types 2 and 3, phi and psi, from which the main-chain
  // class is found.
  dihedral_routines::mccnfwbin(d.nres, &d.dih[nr], &d.dih[2 * nr], d.mnch.data(), &seq.irestyp(1), libs.mnchmap,
                               libs.nmnch);
  return d;
}

// A real in a plot file: fixed decimals, or NaN (right-aligned in the
// field) where the value is undefined.
std::string plot_value(float v, int w, int d, bool fortran) {
  // A width of 7 gives four blanks and "NaN", so that columns still line up. Widths of 3 or less
  // get no padding.
  if (algebra_routines::undefined_r(v)) {
    std::string s = w > 3 ? std::string(static_cast<size_t>(w - 3), ' ') : std::string();
    return s + "NaN";
  }
  // The format built by appending (a literal before a temporary string draws
  // a false overlap warning from the optimizer).
  std::string format(fortran ? "(f" : "%");
  // Width 7 with 3 decimals becomes "(f7.3)" for the Fortran-style formatter or "%7.3f" for the
  // C-style one.
  format.append(std::to_string(w)).append(1, '.').append(std::to_string(d)).append(fortran ? ")" : "f");
  return fortran ? fformat(format, {v}) : format_routines::cformat_float(format, v);
}

// Opens a plot file of the working directory, writes its lines and puts it
// in place; a file that cannot be written: ierr 1.
template <typename Lines>
void write_plot(std::string_view name, Lines lines, int& ierr) {
  // The lines are written only after a successful opening; closing can fail too and then reports
  // through the same ierr, so callers test it after each file.
  file_routines::output_file fh;
  file_routines::openf_replace(fh, name, ierr);
  if (ierr != 0) return;
  lines(fh);
  file_routines::closef_replace(fh, name, ierr);
}

// The whole run; tables live as long as it.
class run {
 public:
  // The alignment, libraries and settings are held by reference and must outlive the run, whereas
  // the parsed output options are copied. Sizes are fixed here, so entries or positions must not
  // be added to the alignment during the run.
  run(alignment& aln, float pair_radius, const libraries& libs, const settings& set,
      const optvar_routines::optvar& output)
      : aln_(aln), libs_(libs), set_(set), n_(aln.nseq), npos_(aln.naln), radius_(pair_radius), output_(output) {}
  void execute(int& ierr);

 private:
  // Element (i, j) of an n x n matrix with rows running fastest. Both indices start at 1.
  float& at(std::vector<float>& m, int i, int j) { return m[static_cast<size_t>((i - 1) + n_ * (j - 1))]; }
  std::vector<int32_t> picked(int i) const;
  void superposition_pass(int& ierr);
  void pairwise_pass(int& ierr);
  void compare_pair(int i, int j, const std::vector<int32_t>& pick, int& ierr);
  void write_report(int& ierr);
  void write_plots(int& ierr);
  void write_detailed();
  // With the labels "APBLEU" code 3 gives "B"; a code of 0 or one past the last label gives "?"
  // instead of reading outside the string.
  std::string mnch_label(int code) const {
    return code >= 1 && code <= static_cast<int>(mnch_labels_.size()) ? mnch_labels_.substr(static_cast<size_t>(code - 1), 1)
                                                                      : std::string("?");
  }
  // One class more than the libraries define is accepted, matching the ncls_ + 1 labels that
  // execute fills in.
  std::string class_label(int code) const {
    return code >= 1 && code <= ncls_ + 1 ? class_labels_[static_cast<size_t>(code - 1)] : std::string("?");
  }

  alignment& aln_;
  const libraries& libs_;
  const settings& set_;
  const int n_, npos_;
  const float radius_;
  const optvar_routines::optvar output_;
  int ndih_ = 0, ncls_ = 0, nmnch_ = 0;
  std::vector<structure_data> data_;
  std::vector<std::string> class_labels_;
  std::string mnch_labels_;
  // n x n matrices; dihedral ones n x n x 9.
  std::vector<float> posrms_, drms_, dihrms_;
  // per position: reference distances (npos x n), presence counts, spread,
  // pairwise position average and local distance RMS with the pairs that
  // gave them.
  std::vector<float> refdist_, spread_, posavg_, locavg_;
  std::vector<int> present_, posavg_n_, locavg_n_;
  std::vector<int32_t> msub_, dsub_;  // class substitution counts
};

// Returns one flag per atom of entry i, 1 where the atom takes part in the superposition and the
// RMS. The names are compared without their padding blanks, as whole words of the fit_atoms list.
// The vector has at least one element, even for a structure without atoms.
std::vector<int32_t> run::picked(int i) const {
  const memory_coordinates::coordinates& cd = aln_.struc(i).cd;
  std::vector<int32_t> p(static_cast<size_t>(std::max(cd.natm, 1)), 0);
  const bool all = string_routines::strgin(set_.fit_atoms, "ALL");
  for (int a = 1; a <= cd.natm; ++a)
    p[static_cast<size_t>(a - 1)] = all || string_routines::indexw(set_.fit_atoms, trimmed(cd.atmnam(a))) > 0;
  return p;
}

// Fits structures 2 to n on the first one, then measures how far each position scatters about its
// average place. With set_.fit off the structures are compared in the frame they were read in. The
// pairwise pass relies on the frame left here, so it has to come second.
void run::superposition_pass(int& ierr) {
  const memory_structure::structure& s1 = aln_.struc(1);
  // The flags are indexed by the atoms of structure 1, which is the first structure in every call
  // below.
  const std::vector<int32_t> pick = picked(1);
  std::vector<float> xavr(static_cast<size_t>(npos_), 0.0f), yavr(xavr), zavr(xavr), scratch(xavr);
  const float* c1 = set_.cutoffs.data();
  for (int i = 1; i <= n_; ++i) {
    memory_structure::structure& si = aln_.struc(i);
    // The first structure is the reference and is not fitted on itself; its column of refdist_
    // therefore keeps the zeros it was given in execute.
    if (i != 1) {
      float rb, ra, r[9], t[3], cen1[3], cen2[3], drms, cut_rms, cut_drms;
      int npairs = 0, ncut = 0, ncut_dist = 0;
      // Column i of refdist_ receives the distances to the reference, npos_ values from offset
      // npos_ * (i - 1). The other per-position output goes to scratch and is not used, because
      // the averages come from the pairwise pass.
      fit_routines::fitxyz(set_.fit, s1.cd.x.data(), s1.cd.y.data(), s1.cd.z.data(), si.cd.x.data(), si.cd.y.data(),
                           si.cd.z.data(), s1.cd.atmnam.data(), s1.cd.natm, si.cd.atmnam.data(), si.cd.natm,
                           aln_.seq(1).nres, aln_.seq(i).nres, rb, ra, r, t, cen1, cen2, drms, &aln_.ialn(1, 1),
                           &aln_.ialn(1, i), npos_, s1.cd.iatmr1.data(), si.cd.iatmr1.data(),
                           &refdist_[static_cast<size_t>(npos_) * static_cast<size_t>(i - 1)], scratch.data(), npairs,
                           c1[0], c1[1], radius_, cut_rms, cut_drms, ncut, ncut_dist, pick.data(), false, " ", 0.0f,
                           set_.refine, ierr);
      if (ierr != 0) return;
    }
    for (int p = 1; p <= npos_; ++p) {
      // A gap has no residue, and a residue may lack the variability atom. Either case is skipped
      // before the number is used as an index, so present_ counts structures that really supply a
      // point. Coordinates are summed after the fit of this structure, hence in the common frame.
      const int r = aln_.ialn(p, i);
      if (r < 1) continue;
      const int a = si.idsta1(r);
      if (a < 1) continue;
      ++present_[static_cast<size_t>(p - 1)];
      xavr[static_cast<size_t>(p - 1)] += si.cd.x(a);
      yavr[static_cast<size_t>(p - 1)] += si.cd.y(a);
      zavr[static_cast<size_t>(p - 1)] += si.cd.z(a);
    }
  }
  for (int p = 1; p <= npos_; ++p) {
    const size_t k = static_cast<size_t>(p - 1);
    // A position without a single usable atom is reported and left at zero, which also avoids a
    // division by zero.
    if (present_[k] >= 1) {
      const float c = static_cast<float>(present_[k]);
      xavr[k] /= c;
      yavr[k] /= c;
      zavr[k] /= c;
    } else {
      io_routines::wrtmsg(349, kRoutine, {.I = {npos_, p}});
    }
  }
  // A second sweep is needed because the averages are complete only after every structure has been
  // added. Its skip conditions must match those of the first sweep, or the sums would not agree
  // with present_.
  for (int i = 1; i <= n_; ++i) {
    const memory_structure::structure& si = aln_.struc(i);
    for (int p = 1; p <= npos_; ++p) {
      const int r = aln_.ialn(p, i);
      if (r < 1) continue;
      const int a = si.idsta1(r);
      if (a < 1) continue;
      const size_t k = static_cast<size_t>(p - 1);
      spread_[k] += algebra_routines::dist1sq(xavr[k], yavr[k], zavr[k], si.cd.x(a), si.cd.y(a), si.cd.z(a));
    }
  }
  // Sample standard deviation over the structures present: squared distances 1, 1 and 4 from three
  // structures give sqrt(6 / 2) = 1.73. One structure, or none, gives 0 since there is nothing to
  // compare.
  for (size_t k = 0; k < spread_.size(); ++k)
    spread_[k] = present_[k] > 1 ? std::sqrt(spread_[k] / static_cast<float>(present_[k] - 1)) : 0.0f;
}

// Compares entries i and j without moving either, and adds the pair to the matrices, the
// substitution counts and the per-position sums. It expects i < j, and pick must hold the atom
// flags of entry i.
void run::compare_pair(int i, int j, const std::vector<int32_t>& pick, int& ierr) {
  memory_structure::structure& si = aln_.struc(i);
  memory_structure::structure& sj = aln_.struc(j);
  std::vector<float> dist(static_cast<size_t>(std::max(npos_, 1))), local(dist.size());
  float rb, ra, r[9], t[3], cen1[3], cen2[3], drms, cut_rms, cut_drms;
  int npairs = 0, ncut = 0, ncut_dist = 0;
  const float* c = set_.cutoffs.data();
  // Fitting and refinement are both switched off here, unlike in the superposition pass: a fit
  // would move structure j out of the common frame and falsify the pairs that follow.
  fit_routines::fitxyz(false, si.cd.x.data(), si.cd.y.data(), si.cd.z.data(), sj.cd.x.data(), sj.cd.y.data(),
                       sj.cd.z.data(), si.cd.atmnam.data(), si.cd.natm, sj.cd.atmnam.data(), sj.cd.natm,
                       aln_.seq(i).nres, aln_.seq(j).nres, rb, ra, r, t, cen1, cen2, drms, &aln_.ialn(1, i),
                       &aln_.ialn(1, j), npos_, si.cd.iatmr1.data(), sj.cd.iatmr1.data(), dist.data(), local.data(),
                       npairs, c[0], c[1], radius_, cut_rms, cut_drms, ncut, ncut_dist, pick.data(), false, " ", 0.0f,
                       false, ierr);
  if (ierr != 0) return;
  // One matrix holds two quantities. For the pair 1 and 3, row 1 column 3 gets the RMS and row 3
  // column 1 the number of atoms behind it, stored as a float. The diagonal stays 0.
  at(posrms_, i, j) = cut_rms;
  at(posrms_, j, i) = static_cast<float>(ncut);
  at(drms_, i, j) = cut_drms;
  at(drms_, j, i) = static_cast<float>(ncut_dist);
  // Class substitutions of the aligned residue pairs.
  const structure_data& di = data_[static_cast<size_t>(i - 1)];
  const structure_data& dj = data_[static_cast<size_t>(j - 1)];
  const int cdim = ncls_ + 1, mdim = nmnch_ + 1;
  // Codes run from 1 to the dimension, the last one being the extra undefined class. Anything else
  // is left uncounted, because it would index outside the count tables.
  auto in = [](int code, int dim) { return code >= 1 && code <= dim; };
  for (int p = 1; p <= npos_; ++p) {
    const int ri = aln_.ialn(p, i), rj = aln_.ialn(p, j);
    if (!algebra_routines::select(ri, rj)) continue;
    for (int tt = 1; tt <= ndih_; ++tt) {
      const int a = di.cls_of(ri, tt), b = dj.cls_of(rj, tt);
      // Rows are the class in entry i and columns the class in entry j, with one square table per
      // type. With cdim 5, classes 2 and 3 of type 1 land in element 1 + 5 * 2 = 11, and of type 2
      // in element 36. Since i < j, a change is counted in one direction, from the earlier entry
      // to the later one.
      if (in(a, cdim) && in(b, cdim)) ++dsub_[static_cast<size_t>((a - 1) + cdim * (b - 1) + cdim * cdim * (tt - 1))];
    }
    const int a = di.mnch[static_cast<size_t>(ri - 1)], b = dj.mnch[static_cast<size_t>(rj - 1)];
    if (in(a, mdim) && in(b, mdim)) ++msub_[static_cast<size_t>((a - 1) + mdim * (b - 1))];
  }
  // Dihedral RMS within each type's cut-off.
  for (int tt = 1; tt <= ndih_; ++tt) {
    int count = 0;
    const size_t off = static_cast<size_t>(n_) * static_cast<size_t>(n_) * static_cast<size_t>(tt - 1);
    // The cut-offs for position and distance occupy c[0] and c[1], so type 1 uses c[2].
    // Differences are taken by diffdeg, as plain subtraction would make 179 and -179 degrees lie
    // 358 apart instead of 2.
    const float rms = algebra_routines::rms2vec(&di.dih[static_cast<size_t>(di.nres) * (tt - 1)],
                                                &dj.dih[static_cast<size_t>(dj.nres) * (tt - 1)], di.nres, dj.nres,
                                                &aln_.ialn(1, i), &aln_.ialn(1, j), npos_, count,
                                                algebra_routines::diffdeg, c[1 + tt]);
    dihrms_[off + static_cast<size_t>((i - 1) + n_ * (j - 1))] = rms;
    dihrms_[off + static_cast<size_t>((j - 1) + n_ * (i - 1))] = static_cast<float>(count);
  }
  // Per-position sums, with the pairs that gave a value.
  for (int p = 1; p <= npos_; ++p) {
    const size_t k = static_cast<size_t>(p - 1);
    // Each sum has its own counter, since a position can have a position difference for a pair and
    // no local distance value, or the reverse.
    if (algebra_routines::defined_r(dist[k])) {
      posavg_[k] += dist[k];
      ++posavg_n_[k];
    }
    if (algebra_routines::defined_r(local[k])) {
      locavg_[k] += local[k];
      ++locavg_n_[k];
    }
  }
}

void run::pairwise_pass(int& ierr) {
  // Visits each unordered pair once, so four entries give six pairs. The atom flags depend on the
  // first structure of the pair alone and are built once per i.
  for (int i = 1; i < n_; ++i) {
    const std::vector<int32_t> pick = picked(i);
    for (int j = i + 1; j <= n_; ++j) {
      compare_pair(i, j, pick, ierr);
      if (ierr != 0) return;
    }
  }
  // Averages over the pairs that gave a value; undefined where none did.
  for (size_t k = 0; k < posavg_.size(); ++k) {
    posavg_[k] = posavg_n_[k] > 0 ? posavg_[k] / static_cast<float>(posavg_n_[k]) : kUndefined;
    locavg_[k] = locavg_n_[k] > 0 ? locavg_[k] / static_cast<float>(locavg_n_[k]) : kUndefined;
  }
}

// Writes four plot files in turn and stops at the first that fails. The first three leave out
// positions where fewer than two structures have the variability atom, since no variability can be
// given there.
void run::write_plots(int& ierr) {
  auto short_line = [&](int p, float v) {
    std::string s = fformat("(i4,1x)", {p});
    s += plot_value(v, 7, 3, true);
    return s;
  };
  // The selector decides which measure is plotted: the spread about the average from the
  // superposition pass, or the average over pairs.
  write_plot("posdif.vgpl", [&](kor_file* fh) {
    for (int p = 1; p <= npos_; ++p) {
      const size_t k = static_cast<size_t>(p - 1);
      if (present_[k] > 1) file_routines::writelinef(fh, short_line(p, varfun(spread_[k], posavg_[k], set_.selector)));
    }
  }, ierr);
  if (ierr != 0) return;
  write_plot("dpsdif.vgpl", [&](kor_file* fh) {
    for (int p = 1; p <= npos_; ++p)
      if (present_[static_cast<size_t>(p - 1)] > 1) file_routines::writelinef(fh, short_line(p, locavg_[static_cast<size_t>(p - 1)]));
  }, ierr);
  if (ierr != 0) return;
  write_plot("poscmp.vgpl", [&](kor_file* fh) {
    for (int p = 1; p <= npos_; ++p) {
      if (present_[static_cast<size_t>(p - 1)] <= 1) continue;
      std::string line = format_routines::cformat_int("%4d ", p);
      // One column per entry holds its distance to the first structure; the column of the first
      // structure itself is 0 throughout.
      for (int k = 1; k <= n_; ++k)
        line += plot_value(refdist_[static_cast<size_t>((p - 1) + npos_ * (k - 1))], 7, 3, false);
      file_routines::writelinef(fh, line);
    }
  }, ierr);
  if (ierr != 0) return;
  write_plot("dihs.vgpl", [&](kor_file* fh) {
    // Two structures are needed for the columns below. With one, the file is opened and closed
    // without lines.
    if (n_ < 2) return;
    // The last two entries are plotted: with five entries, data_[3] and data_[4] are entries 4 and
    // 5. The alignment counts from 1 and so uses n_ - 1 and n_ for the same two.
    const structure_data& da = data_[static_cast<size_t>(n_ - 2)];
    const structure_data& db = data_[static_cast<size_t>(n_ - 1)];
    for (int p = 1; p <= npos_; ++p) {
      const int ra = aln_.ialn(p, n_ - 1), rb = aln_.ialn(p, n_);
      if (ra <= 0 && rb <= 0) continue;
      std::string line = format_routines::cformat_int("%4d", p);
      // A gap in one of the two gives undefined values, printed as NaN, so every line keeps its
      // full 18 angle columns.
      for (int t = 1; t <= ndih_; ++t) line += plot_value(ra > 0 ? da.angle(ra, t) : kUndefined, 7, 1, false);
      for (int t = 1; t <= ndih_; ++t) line += plot_value(rb > 0 ? db.angle(rb, t) : kUndefined, 7, 1, false);
      file_routines::writelinef(fh, line);
    }
  }, ierr);
}

// Prints one line per alignment position for the last three entries, or for both if there are two.
// With five entries f is 3 and entries 3, 4 and 5 are shown. It reads the classes in data_ and not
// those of the caller's structures.
void run::write_detailed() {
  const int f = std::max(1, n_ - 2), shown = n_ - f + 1;
  log_routines::logout("\\n\\n\\n>> Detailed comparison:\\n\\n");
  for (int s = f; s <= n_; ++s) {
    const char* file = aln_.alnseq(s).atom_file;
    log_routines::logout(fformat("(7x,a,i3,1x,a)", {"Structure :", s, trimmed(file ? file : "")}));
  }
  log_routines::logout(
      "       ALN      ... alignment position\\n       RESID... ... residue numbers 1/2/3\\n"
      "       AAA      ... amino acid types 1/2/3\\n       MNC      ... mainchain classes 1/2/3\\n"
      "       ALP...   ... dihedral angle classes (alpha,phi,psi,...)\\n");
  log_routines::logout(fformat("(A3,1X,A15,1X,A3,1X,A3,1X,9(A3,1X),A)",
                               {"ALN", "RESIDUE_NUMBERS", "AAA", "MNC", "ALP", "PHI", "PSI", "OMG", "CH1", "CH2",
                                "CH3", "CH4", "CH5", "\\n"}) +
                       std::string(63, '-'));
  // The line formats below exist for two and three structures, so a single one gets the heading
  // alone.
  if (shown < 2) return;
  const std::string gap(1, residues_common.gap1);
  for (int p = 1; p <= npos_; ++p) {
    std::vector<std::string> num, aa, mnch, cls[kTypes];
    for (int s = f; s <= n_; ++s) {
      // A gap fills every column with a placeholder, because the format expects the same number of
      // items on each line.
      const int r = aln_.ialn(p, s);
      if (r < 1) {
        num.emplace_back(" ----");
        mnch.emplace_back("-");
        aa.push_back(gap);
        for (int t = 1; t <= ndih_; ++t) cls[t - 1].emplace_back("-");
        continue;
      }
      const structure_data& d = data_[static_cast<size_t>(s - 1)];
      num.emplace_back(aln_.struc(s).cd.resnum(r));
      mnch.push_back(mnch_label(d.mnch[static_cast<size_t>(r - 1)]));
      aa.emplace_back(1, atom_residue_routines::int2chr(aln_.seq(s).irestyp(r), libs_));
      for (int t = 1; t <= ndih_; ++t) cls[t - 1].push_back(class_label(d.cls_of(r, t)));
    }
    // Items are ordered by column and then by structure, as the format reads them: three residue
    // numbers, three types, three main-chain classes, then three classes per dihedral type. With
    // three structures that makes 1 + 3 + 11 * 3 = 37 items.
    std::vector<farg> items;
    items.emplace_back(p);
    for (auto* group : {&num, &aa, &mnch})
      for (const std::string& v : *group) items.emplace_back(std::string_view(v));
    for (int t = 1; t <= ndih_; ++t)
      for (const std::string& v : cls[t - 1]) items.emplace_back(std::string_view(v));
    log_routines::logout(format_routines::fformat(shown == 3 ? "(i3,1x,3a5,11(1x,3a1))" : "(i3,6x,2a5,11(2x,2a1))",
                                                  std::span<const farg>(items)));
  }
}

// Prints the matrices filled by the two passes and writes the optional files in between. A file
// that fails ends the report at that point, after the tables already logged.
void run::write_report(int& ierr) {
  const float* c = set_.cutoffs.data();
  log_routines::logout(fformat(
      "(a,l7,2a,3a,a,a,f10.4,a)",
      {"\\n\\n\\n>> Least-squares superposition (FIT)           : ", set_.fit,
       "\\n\\n   Atom types for superposition/RMS (FIT_ATOMS): ", trimmed(set_.fit_atoms),
       "\\n   Atom type for position average/variability ", "(VARATOM): ", trimmed(set_.varatom),
       "\\n\\n\\n   Position comparison (FIT_ATOMS): ", "\\n\\n       Cutoff for RMS calculation: ", c[0],
       "\\n\\n       Upper = RMS, Lower = numb equiv positions\\n"}));
  compare_routines::writ4mat(aln_, posrms_.data());
  const bool rms = optvar_routines::have_opt(output_, "RMS"), drms = optvar_routines::have_opt(output_, "DRMS");
  if (rms) {
    compare_routines::writ5mat(set_.matrix_file, aln_, posrms_.data(), ierr);
    if (ierr != 0) return;
  }
  log_routines::logout(fformat("(a,a,f10.4,a)", {"\\n\\n\\n   Distance comparison (FIT_ATOMS): ",
                                                 "\\n\\n       Cutoff for rms calculation: ", c[1],
                                                 "\\n\\n       Upper = Distance RMS, Lower = numb equiv distances\\n"}));
  compare_routines::writ4mat(aln_, drms_.data());
  log_routines::logout(
      "\\n>> Sequence comparison: \\n\\n       Diag=numb res, Upper=numb equiv res, Lower = % seq ID\\n\\n");
  std::vector<int32_t> ident(static_cast<size_t>(n_) * static_cast<size_t>(n_));
  compare_routines::getidtable(aln_, n_, ident.data());
  compare_routines::writi2mat(aln_, ident.data());
  if (drms) {
    // Trailing blanks are cut before the suffix is added, so that it joins the name directly.
    // Without the position matrix the plain name is free and is used as given.
    const std::string name = rms ? std::string(kor::trim_right(set_.matrix_file)) + ".drms"
                                 : std::string(set_.matrix_file);
    compare_routines::writ5mat(name, aln_, drms_.data(), ierr);
    if (ierr != 0) return;
  }
  if (set_.plot) {
    write_plots(ierr);
    if (ierr != 0) return;
  }
  for (int t = 1; t <= ndih_; ++t) {
    // Takes exactly four characters, so the name need not end in a null character.
    const std::string_view name(libs_.dihnam[t - 1], 4);
    log_routines::logout(fformat("(3a,f10.4,3a)", {"\\n\\n>> Dihedral angle comparison: ", name,
                                                   "\\n\\n\\n       Cutoff for rms comparison: ", c[1 + t],
                                                   "\\n\\n       Upper = RMS ", name,
                                                   ", Lower = numb of equiv angles\\n"}));
    compare_routines::writ4mat(aln_, &dihrms_[static_cast<size_t>(n_) * static_cast<size_t>(n_) * (t - 1)]);
  }
  log_routines::logout(
      "\\n\\n\\n>> Ramachandran mainchain class substitution\\n   prot 1 --> prot 2; class on vert --> class on "
      "horiz\\n");
  const int mdim = nmnch_ + 1, cdim = ncls_ + 1;
  // One work array serves both kinds of table and so has the larger of the two dimensions.
  std::vector<int32_t> work(static_cast<size_t>(std::max(mdim, cdim)));
  compare_routines::writimat(kor::ftext_list(mnch_labels_.data(), mdim, 1), mdim, mdim, msub_.data(), 1, work.data());
  // The class labels are joined into one run of characters, which the table then reads as labels
  // of width 1.
  std::string labels;
  for (const std::string& l : class_labels_) labels += l;
  for (int t = 1; t <= ndih_; ++t) {
    log_routines::logout("\\n\\n\\n>> Dihedral class substitution: " + std::string(libs_.dihnam[t - 1], 4) +
                         "\\n   prot 1 --> prot 2; class on vert --> class on horiz\\n");
    compare_routines::writimat(kor::ftext_list(labels.data(), cdim, 1), cdim, cdim,
                               &dsub_[static_cast<size_t>(cdim) * static_cast<size_t>(cdim) * (t - 1)], 1, work.data());
  }
  if (optvar_routines::have_opt(output_, "LONG")) write_detailed();
}

// Sets the dimensions and labels first, since preparing the data, sizing the tables and the label
// functions depend on them. Nothing is written to a file before both passes have succeeded.
void run::execute(int& ierr) {
  ndih_ = libs_.ndihtyp;
  ncls_ = libs_.ndihcls;
  nmnch_ = libs_.nmnch;
  for (int k = 1; k <= ncls_ + 1; ++k) class_labels_.push_back(fformat("(I1)", {k}));
  // Main-chain class labels: "APBLEU" for up to five classes and the
  // undefined one, else the libraries' own symbols and "U".
  mnch_labels_ = nmnch_ <= 5 ? std::string("APBLEU").substr(0, static_cast<size_t>(nmnch_ + 1))
                             : std::string(libs_.mnchsym, static_cast<size_t>(std::min(nmnch_, 63))) + "U";
  for (int i = 1; i <= n_; ++i) data_.push_back(prepare(aln_, i, ndih_, libs_));

  log_routines::logout(fformat("(a,a3,2x,a15,2x,a35,a)", {"\\n\\n\\n\\nCOMPARISON OF SEVERAL 3D STRUCTURES:\\n\\n\\n",
                                                         "#", "ALGNMT CODE    ", "ATOM FILE", "\\n"}));
  for (int i = 1; i <= n_; ++i) {
    // Cut to 15 characters and then padded to 15, so that the file names start in one column.
    std::string code(trimmed(aln_.alnseq(i).code.view()).substr(0, 15));
    code.resize(15, ' ');
    const char* file = aln_.alnseq(i).atom_file;
    log_routines::logout(fformat("(i3,2x,a15,2x,a)", {i, std::string_view(code), trimmed(file ? file : "")}));
  }
  const char* first = "\\n\\n\\nVariability at a given position is calculated as: ";
  if (set_.selector == 1)
    log_routines::logout(std::string(first) + "\\nRMS = sqrt( sum_i (feat_i - aver) )" +
                         "\\nsum runs over all proteins with a residue present." +
                         "\\n\\nWarning: this measure does not make sense for angles!");
  else
    log_routines::logout(std::string(first) +
                         (set_.selector == 2 ? "\\nVAR = 1/Nij * sum_ij |feat_i - feat_j|"
                                             : "\\nVAR = 1/Nij * sum_ij (feat_i - feat_j)") +
                         "\\nsum runs over all pairs of proteins with residues present.");

  // The passes add to most of these tables, so they must start at zero. The substitution tables
  // have one row and column more than the libraries' classes, for the undefined class.
  const size_t np = static_cast<size_t>(npos_), nn = static_cast<size_t>(n_) * static_cast<size_t>(n_);
  posrms_.assign(nn, 0.0f);
  drms_.assign(nn, 0.0f);
  dihrms_.assign(nn * kTypes, 0.0f);
  refdist_.assign(np * static_cast<size_t>(n_), 0.0f);
  spread_.assign(np, 0.0f);
  posavg_.assign(np, 0.0f);
  locavg_.assign(np, 0.0f);
  present_.assign(np, 0);
  posavg_n_.assign(np, 0);
  locavg_n_.assign(np, 0);
  msub_.assign(static_cast<size_t>((nmnch_ + 1) * (nmnch_ + 1)), 0);
  dsub_.assign(static_cast<size_t>((ncls_ + 1) * (ncls_ + 1) * kTypes), 0);

  superposition_pass(ierr);
  if (ierr != 0) return;
  pairwise_pass(ierr);
  if (ierr != 0) return;
  write_report(ierr);
}

}  // namespace

// Any selector other than 1 gives the pair average.
float varfun(float a, float b, int selector) { return selector == 1 ? a : b; }

// Validates, reads and prepares the alignment, then runs the comparison. Each step returns on
// failure, and the caller finds the reason in the message and a nonzero ierr.
void compare(alignment& aln, float pair_radius, const io_data& io, libraries& libs, const settings& set, int& ierr) {
  ierr = 0;
  compare_routines::require_alignment(aln, kRoutine, ierr);
  if (ierr != 0) return;
  io_routines::wrtmsg(343, kRoutine);
  optvar_routines::optvar output;
  optvar_routines::read_optvar("SHORT LONG RMS DRMS", set.output, output, "OUTPUT", true, false, ierr);
  if (ierr != 0) return;
  const int ndih = libs.ndihtyp;
  // The cut-offs are later read through a bare pointer at indices up to ndih + 1, so their number
  // is settled here, before any structure is read. Nine types need 11 values. The type count must
  // also equal kTypes, because the run's tables are laid out for it.
  if (static_cast<int>(set.cutoffs.size()) != ndih + 2 || ndih != kTypes) {
    io_routines::wrtmsg(348, kRoutine, {.I = {static_cast<int>(set.cutoffs.size()), ndih + 2}});
    ierr = 1;
    return;
  }
  const int n = aln.nseq;
  template_structures_module::read_template_structures(aln, n, io, libs, ierr);
  if (ierr != 0) return;
  check_routines::chk_template_struc(aln, n, kRoutine, ierr);
  if (ierr != 0) return;
  // Later steps address the first residue of each entry, so an empty one ends the command here.
  for (int i = 1; i <= n; ++i)
    if (aln.seq(i).nres < 1) {
      io_routines::wrtmsg(695, kRoutine, {.S = {aln.alnseq(i).code.view()}});
      ierr = 1;
      return;
    }
  getdata_routines::mkadih(n, aln, ndih, libs, ierr);
  if (ierr != 0) return;
  compare_routines::fidbin(aln, n);
  for (int i = 1; i <= n; ++i) {
    // Fills idsta1 with the variability atom of each residue. The superposition pass reads it for
    // both the averages and the spread, so this must come before the run.
    memory_structure::structure& s = aln.struc(i);
    atom_residue_routines::fndatmi(aln.seq(i).nres, s.cd.natm, s.cd.atmnam, s.cd.iatmr1, set.varatom,
                                   std::span<int32_t>(s.idsta1.data(), static_cast<size_t>(aln.seq(i).nres)), ierr);
    if (ierr != 0) return;
  }
  // Declared before the run, so it is destroyed after it and the numbers last as long as the
  // report may need them.
  numbered_codes codes(aln);
  run r(aln, pair_radius, libs, set, output);
  r.execute(ierr);
  if (ierr != 0) return;
  io_routines::wrtmsg(344, kRoutine);
}

}  // namespace compare_module
