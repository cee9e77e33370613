// Consistency checks of restraints, feature tables, models, templates and
// schedules.
#include "routines/records/check_routines.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "exported/format_routines.h"
#include "exported/dstr.h"
#include "exported/log_routines.h"
#include "exported/user_feature_registry.h"
#include "memory/memory_alignment.h"
#include "memory/memory_coordinates.h"
#include "memory/memory_libraries.h"
#include "memory/memory_restraints.h"
#include "memory/memory_sequence.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/records/restraint_codes.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "common/io_routines.h"

namespace check_routines {

using io_routines::wrtmsg;
using restraint_codes::builtin_feature;
using restraint_codes::builtin_form;

namespace {

// Point count of feature k (from 1) of a header.
int points(const int32_t* header, int k) { return k == 1 ? header[1] : header[3 * k + 1]; }
// Code of feature k.
int feature_code(const int32_t* header, int k) { return k == 1 ? header[2] : header[3 * k + 2]; }

// An empty range, lo above hi, holds no value, so a caller with no user codes can pass such a pair
// and no code is accepted through it.
bool in_range(int v, int lo, int hi) { return v >= lo && v <= hi; }

// The product of the point counts of features 1..nd, 64-bit, held at
// +-INT_MAX so that it still differs from every parameter count.
int64_t grid_size(const int32_t* header, int nd) {
  // The total is within 32-bit range before each multiplication, so a product with one more 32-bit
  // count cannot overflow 64 bits. Counts of 50000 and 50000 give 2.5e9, which is returned as
  // INT_MAX without looking at the features after them.
  int64_t total = 1;
  for (int k = 1; k <= nd; ++k) {
    total *= points(header, k);
    if (total > INT_MAX) return INT_MAX;
    if (total < -int64_t{INT_MAX}) return -int64_t{INT_MAX};
  }
  return total;
}

// The size sums can exceed an int after the 6 parameters per feature are added; this holds them in
// range for the integer arguments of a message.
int to_int(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// The larger of twice the capacity, the need and the minimum, held at INT_MAX.
int32_t grown(int32_t capacity, int64_t need, int32_t minimum) {
  // The doubling is done in 64 bits because twice a large capacity would overflow. Capacity 3000
  // with need 3100 and minimum 2048 gives 6000; capacity 0 with need 5 gives 2048.
  return static_cast<int32_t>(std::min<int64_t>(std::max({2 * int64_t{capacity}, need, int64_t{minimum}}), INT_MAX));
}

}  // namespace

bool isangle(int ifeat, int& ierr) {
  // Codes in the reserved range never reach the user registry. The built-in test comes before the
  // cast, so zero, a negative code or a reserved code without a feature gives false and no error.
  if (ifeat <= restraint_codes::last_reserved_feature) {
    ierr = 0;
    return restraint_codes::is_builtin_feature(ifeat) && traits(static_cast<builtin_feature>(ifeat)).angular;
  }
  int answer = 0;
  ierr = user_feature_angle(ifeat, answer);
  // The answer counts only when the lookup succeeded; a failed lookup reads as not an angle, and
  // callers must look at ierr to tell the two apart.
  return ierr == 0 && answer != 0;
}

// The tests run in the order form, group, header length, feature codes, spline layout. The order
// matters: the form decides how many features there are, and the header must be known to be long
// enough before the words of features 2 and up are read.
void chk_rsr_type(const int32_t* header, int nheader, const float* params, int npar, int nform, int nfeat,
                  int ngroup, int irsr, int ufeat1, int ufeat2, int uform1, int uform2, std::string_view routine,
                  bool withderiv, int& ierr) {
  ierr = 0;
  const int f = header[0];
  if (f < 1 || (f > nform && !in_range(f, uform1, uform2))) {
    wrtmsg(309, routine, {.I = {f, irsr}});
    ierr = 1;
    return;
  }
  const int g = header[3];
  if (g < 0 || g > ngroup) {
    wrtmsg(311, routine, {.I = {g, irsr}});
    ierr = 1;
    return;
  }
  // Up to the binormal form only the first feature's code, in the fixed part of the header, is
  // checked.
  int nd = 1;
  // The forms after the binormal (the spline, the user forms) say their
  // number of features in word 7.
  if (nheader >= 7 && f > code(builtin_form::multi_binormal)) nd = std::max(header[6], 1);
  // Each feature after the first takes three more words, so 2 features need 10 words and 3 need
  // 13. The sum is 64-bit because the feature count comes straight from the header and may be
  // huge.
  if (nd > 1 && int64_t{nheader} < 7 + 3 * (int64_t{nd} - 1)) {
    wrtmsg(752, routine, {.I = {irsr, nd, nheader}});
    ierr = 1;
    return;
  }
  for (int k = 1; k <= nd; ++k) {
    const int code = feature_code(header, k);
    if (code < 1 || (code > nfeat && !in_range(code, ufeat1, ufeat2))) {
      wrtmsg(310, routine, {.I = {code, irsr}});
      ierr = 1;
      return;
    }
  }
  // By now every feature word is known to lie inside the header, which the spline check relies on
  // when it reads the point counts.
  if (f == code(builtin_form::spline)) chk_rsr_spline(header, nheader, nd, params, npar, irsr, routine, withderiv, ierr);
}

void chk_rsr_spline(const int32_t* header, int /*nheader*/, int nd, const float* params, int npar, int irsr,
                    std::string_view routine, bool withderiv, int& ierr) {
  ierr = 0;
  // Up to 16 point counts stay on the stack and only a larger number allocates. n points into
  // whichever buffer is used, so both must live until the function returns.
  int counts_buf[16];
  std::vector<int> counts_big;
  int* n = counts_buf;
  if (nd > 16) {
    counts_big.resize(static_cast<size_t>(nd));
    n = counts_big.data();
  }
  // The loop does not stop at a bad count, because message 312 prints the counts of all nd
  // features.
  bool positive = true;
  for (int k = 1; k <= nd; ++k) {
    n[k - 1] = points(header, k);
    if (n[k - 1] < 1) positive = false;
  }
  // Two features of 10 and 12 points need 120 + 6 x 2 = 132 parameters; with the derivative block
  // 120 x 2 = 240 more are expected, 372 in all. The message shows the size without that block.
  const int64_t plain = grid_size(header, nd) + 6 * int64_t{nd};
  int64_t expected = plain;
  if (withderiv) expected += get_spline_space_deriv(header);
  // The sign has to be tested apart from the size: counts of -2 and -3 multiply to 6 and could
  // otherwise match a parameter count of 18.
  if (!positive || expected != npar) {
    wrtmsg(312, routine,
           {.I = {npar, nd, to_int(plain), irsr}, .i = {std::span<const int>(n, static_cast<size_t>(nd))}});
    ierr = 1;
    return;
  }
  for (int k = 1; k <= nd; ++k) {
    // The range parameters of all features stand at the front of params, six per feature, ahead of
    // the rest of the spline's values.
    const float* p = params + 6 * (k - 1);
    const int nk = n[k - 1];
    const float span = p[2] - p[1];
    const bool open = p[0] >= 0.0f;
    // An open spline has one interval fewer than points, while a closed one has an extra interval
    // back to its start. With 5 points and step 0.5 the range must be 2.0 when open and 2.5 when
    // closed.
    const float want = p[3] * static_cast<float>(open ? nk - 1 : nk);
    // Written as a negated "within tolerance" so that a NaN in any of the range values is refused;
    // a plain "greater than" test would let it pass.
    if (!(std::fabs(span - want) <= 0.01f)) {
      wrtmsg(open ? 688 : 689, routine, {.I = {irsr, k, nk}, .R = {p[1], p[2], p[3]}});
      ierr = 1;
      return;
    }
  }
}

int get_spline_space_deriv(const int32_t* header) {
  if (header[0] != code(builtin_form::spline)) return 0;
  int nf = std::max(static_cast<int>(header[6]), 1);
  int64_t n = header[1];
  // The product is cut to 32-bit range after each factor, which keeps the next multiplication
  // inside 64 bits.
  for (int i = 2; i <= nf; ++i) n = std::min<int64_t>(n * header[3 * i + 1], INT32_MAX);
  if (nf > 1) n *= nf;
  return static_cast<int>(std::min<int64_t>(n, INT32_MAX));
}

int get_multi_restraint_natm(const int32_t* header, int /*nheader*/, int k, int nfeat, int natm) {
  // The header stores atom counts only for features 2 and up, so the first feature gets what is
  // left: 8 atoms in all with 4 in feature 2 leaves 4.
  if (k >= 2) return header[3 * k + 3];
  int n = natm;
  for (int j = 2; j <= nfeat; ++j) n -= header[3 * j + 3];
  return n;
}

void chk_rsr_indatm(const int32_t* atoms, int natm, int first, int last, int irsr, std::string_view routine,
                    int& ierr) {
  ierr = 0;
  // Both ends count from 1 and are included; when last is below first nothing is tested and the
  // check passes.
  for (int i = first; i <= last; ++i) {
    const int a = atoms[i - 1];
    if (a < 1 || a > natm) {
      wrtmsg(333, routine, {.I = {a, irsr}});
      ierr = 1;
      return;
    }
  }
}

// Each test only raises a capacity number; the arrays follow in the single call at the end. Until
// that call the capacity fields may be ahead of the real storage, so nothing should be stored in
// between.
void chk_rsr_space(memory_restraints::restraints& rsr, int nrsr, int npar, int natm) {
  bool grow = false;
  const int64_t need_csr = int64_t{rsr.ncsr} + nrsr;
  // Equality also triggers growth here, unlike in the tests below, and that is what keeps the
  // spare slot.
  if (need_csr >= rsr.maxcsr) {
    rsr.maxcsr = grown(rsr.maxcsr, need_csr, 2048);
    grow = true;
  }
  if (rsr.ntcsr > rsr.maxtcsr) {
    // The header word count already includes the new words, so the 80 are extra room beyond it.
    // With 3000 words and a capacity of 2900 the doubling wins and gives 5800.
    rsr.maxtcsr = grown(rsr.maxtcsr, int64_t{rsr.ntcsr} + 80, 2048);
    grow = true;
  }
  const int64_t need_prm = int64_t{rsr.nprmcsr} + npar;
  if (need_prm > rsr.maxprmcsr) {
    rsr.maxprmcsr = grown(rsr.maxprmcsr, need_prm, 8192);
    grow = true;
  }
  const int64_t need_atm = int64_t{rsr.natmcsr} + natm;
  if (need_atm > rsr.maxatmcsr) {
    rsr.maxatmcsr = grown(rsr.maxatmcsr, need_atm, 8192);
    grow = true;
  }
  if (rsr.narrays > rsr.maxarrays) {
    rsr.maxarrays = grown(rsr.maxarrays, rsr.narrays, 10);
    grow = true;
  }
  if (grow) alloc_routines::amaxrestraints(rsr);
}

void chk_rsr(int nrsr, int npick, std::string_view routine) {
  // Only messages are written and no flag is set, so the caller goes on. An empty set is mentioned
  // only when nothing was picked either.
  if (npick < 1) {
    wrtmsg(453, routine);
    if (nrsr < 1) wrtmsg(454, routine);
  }
}

void chk_rsr_combination(bool sphere, bool lennard, bool korvanel, std::string_view routine) {
  // With all three terms on, the last three messages all appear; this routine never stops the
  // evaluation.
  if (!sphere && !lennard && !korvanel) wrtmsg(455, routine);
  if (sphere && lennard) wrtmsg(456, routine);
  if (sphere && korvanel) wrtmsg(457, routine);
  if (lennard && korvanel) wrtmsg(458, routine);
}

void chk_rsr_mdt(int rsrtyp, int nprot, int nseq, int nbins, int ndihcls, int nmnch, std::string_view routine,
                 int mrngcorr, int& ierr) {
  ierr = 0;
  // These two are warnings: ierr stays 0 and the type and bin tests still run.
  if (nprot > 1 && nseq == 1) wrtmsg(386, routine);
  if (nprot <= 1 && nseq > 1) wrtmsg(446, routine);
  if (rsrtyp < 1 || rsrtyp > 24) {
    wrtmsg(235, routine, {.I = {rsrtyp}});
    ierr = 1;
  } else if (rsrtyp <= 8) {
    if (nbins > ndihcls + 1) {
      wrtmsg(223, routine, {.I = {nbins, ndihcls + 1}, .S = {"NDIHC"}});
      ierr = 1;
    }
  } else if (rsrtyp == 9) {
    if (nbins != nmnch) {
      wrtmsg(447, routine, {.I = {nbins, nmnch}});
      // The limit is looked at only when the bin count matches, so a table gives at most one error
      // message.
      ierr = 1;
    } else if (nbins > mrngcorr) {
      wrtmsg(223, routine, {.I = {nbins, mrngcorr}, .S = {"MRNGCORR"}});
      ierr = 1;
    }
  }
}

void chk_rsr_mean(memory_restraints::restraints& rsr, int irsr, float sdmax, std::string_view routine, int& ierr) {
  ierr = 0;
  const int32_t* header = &rsr.itcsr(rsr.ispec(irsr));
  if (header[0] != code(builtin_form::multi_gaussian)) return;
  const int n = header[1];
  // The array's lower index is subtracted to turn the restraint's parameter index into an offset.
  // The parameters are n weights, then n means, then n deviations; for n = 2 the means are at
  // offsets 2 and 3 and the deviations at 4 and 5.
  float* w = rsr.pcsr.data() + (rsr.ipcsr(irsr) - rsr.pcsr.lb());
  float* mean = w + n;
  float* sd = w + 2 * n;
  // Widths are changed in place, so later pairs already see the widened values and the result
  // depends on the pair order.
  for (int i = 0; i < n - 1; ++i) {
    for (int j = i + 1; j < n; ++j) {
      // Asked inside the loop, so a restraint with a single mode never queries the feature and
      // cannot fail.
      const bool angle = isangle(header[2], ierr);
      if (ierr != 0) return;
      const float d = angle ? std::fabs(algebra_routines::diffrad(mean[i], mean[j])) : std::fabs(mean[i] - mean[j]);
      // A mode without a positive width cannot be widened in proportion.
      if (!(sd[i] > 0.0f) || !(sd[j] > 0.0f)) continue;
      const float ri = d / sd[i];
      const float rj = d / sd[j];
      const float r = std::max(ri, rj);
      if (r > sdmax) {
        // Both widths grow by the same factor, which keeps their ratio. Means 0 and 10 with
        // deviations 1 and 2 and sdmax 2 give r = 10, so the widths become 5 and 10 and the
        // distance is then 2 and 1 deviations.
        const float si = sd[i] * r / sdmax;
        const float sj = sd[j] * r / sdmax;
        std::string line = format_routines::fformat("(i5,1x,8f8.3)", {irsr, mean[i], mean[j], sd[i], sd[j], ri, rj, si, sj});
        wrtmsg(644, routine, {.S = {line}});
        sd[i] = si;
        sd[j] = sj;
      }
    }
  }
}

void chk_rsr_consistency(int natm, const memory_restraints::restraints& rsr, int irsr, std::string_view routine,
                         int& ierr) {
  ierr = 0;
  const int32_t* header = &rsr.itcsr(rsr.ispec(irsr));
  const float* p = rsr.pcsr.data() + (rsr.ipcsr(irsr) - rsr.pcsr.lb());
  if (header[0] == code(builtin_form::multi_gaussian)) {
    const int n = header[1];
    for (int m = 0; m < n; ++m) {
      // Only weights and deviations are tested; the means between them, at n + m, may be negative.
      // A zero passes.
      for (float v : {p[m], p[2 * n + m]}) {
        if (v < 0.0f) {
          wrtmsg(448, routine, {.I = {irsr}, .R = {v}});
          ierr = 1;
          return;
        }
      }
    }
  } else if (header[0] == code(builtin_form::harmonic)) {
    // This only warns, so the atom indices below are still checked.
    if (p[1] < 0.0f) wrtmsg(750, routine, {.I = {irsr}, .R = {p[1]}});
  }
  const int first = rsr.iatm(irsr);
  for (int k = 0; k < header[4]; ++k) {
    const int a = rsr.indatm(first + k);
    if (a < 1 || a > natm) {
      wrtmsg(299, routine, {.I = {irsr, a}});
      ierr = 1;
      return;
    }
  }
}

void chk_model(int nsel, int natm, std::string_view routine, int& ierr) {
  ierr = 0;
  // The atom count is examined only for an empty selection, so an empty selection in a model with
  // atoms leaves ierr at 0.
  if (nsel < 1) {
    wrtmsg(449, routine);
    if (natm < 1) {
      wrtmsg(450, routine);
      ierr = 1;
    }
  }
}

void chk_template_struc(const memory_alignment::alignment& aln, int n, std::string_view routine, int& ierr) {
  ierr = 0;
  for (int i = 1; i <= n; ++i) {
    if (!aln.struc(i).present) {
      wrtmsg(282, routine, {.I = {i}, .S = {aln.alnseq(i).code.trimmed()}});
      ierr = 1;
      return;
    }
  }
}

void chk_schedule(int& istep, int nsteps, std::string_view routine, int& ierr) {
  ierr = 0;
  if (istep < 1 || istep > nsteps) {
    wrtmsg(451, routine, {.I = {istep}});
    // Step 5 of 3 becomes 3 without an error. With nsteps 0 the step becomes 0, and the test below
    // then raises the error, so both messages appear.
    istep = nsteps;
  }
  if (nsteps < 1) {
    wrtmsg(452, routine);
    ierr = 1;
  }
}

void chk_structure(std::string_view filename, const memory_coordinates::coordinates& cd,
                   const memory_sequence::sequence& seq) {
  int last = 0;  // residue of the last C-alpha atom seen
  const std::string_view file = filename.substr(0, std::min<size_t>(filename.size(), 600));
  for (int i = 1; i <= cd.natm; ++i) {
    if (!atom_residue_routines::is_alphacarbon(cd.atmnam(i))) continue;
    const int ires = cd.iresatm(i);
    // Each C-alpha is compared only with the one before it, so a repeat is found when no other
    // residue's C-alpha lies between the two. Starting from 0 keeps the first atom from matching,
    // as residues count from 1.
    if (ires == last) {
      kor::fchar<7> label = atom_residue_routines::rnumchn(cd.resnum, ires, seq);
      wrtmsg(686, "chk_structure", {.S = {label.view(), file}});
    }
    last = ires;
  }
}

void chk_aln_model(const memory_sequence::sequence& seqmdl, const memory_sequence::sequence& seqaln,
                   const memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  if (seqmdl.nres != seqaln.nres) {
    wrtmsg(340, "chk_aln_model", {.I = {seqmdl.nres, seqaln.nres}});
    ierr = 1;
    return;
  }
  for (int i = 1; i <= seqmdl.nres; ++i) {
    const int a = seqmdl.irestyp(i), b = seqaln.irestyp(i);
    // The comparison is exact; unlike in residues_agree, an unknown type gets no exemption.
    if (a == b) continue;
    // The characters are held in named variables because the message takes views of their
    // addresses.
    const char ca = atom_residue_routines::int2chr(a, libs), cb = atom_residue_routines::int2chr(b, libs);
    wrtmsg(339, "chk_aln_model", {.I = {i, a, b}, .S = {std::string_view(&ca, 1), std::string_view(&cb, 1)}});
  }
}

bool residues_agree(int aligned, int read, const memory_libraries::libraries& libs) {
  // The rule is one-sided: an unknown residue read from the atom file does not match a known one
  // in the alignment.
  return aligned == read || atom_residue_routines::is_unknown_res(aligned, libs);
}

namespace {

// Text without leading and trailing blanks.
std::string_view stripped(std::string_view t) {
  t = kor::trim_right(t);
  const size_t b = t.find_first_not_of(' ');
  // A text of blanks alone has no first non-blank position, so it is returned as empty instead of
  // being cut at npos.
  return b == std::string_view::npos ? std::string_view() : t.substr(b);
}

// Appends the line without its trailing blanks.
void append_line(std::string& out, std::string_view line) {
  if (!out.empty()) out += '\n';
  out += kor::trim_right(line);
}

}  // namespace

void show_mismatch(int pos, int iseq, const memory_alignment::alignment& aln, const memory_sequence::sequence& seqpdb,
                   int before, int after, const memory_libraries::libraries& libs) {
  const memory_sequence::sequence& seqaln = aln.seq(iseq);
  const int width = before + after + 1;
  std::string marker(static_cast<size_t>(width), ' '), rowaln = marker, rowpdb = marker, rowmatch = marker;
  for (int k = 1; k <= width; ++k) {
    // Position pos falls in column before + 1. With pos 1, before 5 and after 55, p runs from -4
    // to 56, the first five columns stay blank and the x stands in column 6.
    const int p = pos - before + k - 1;
    const size_t c = static_cast<size_t>(k - 1);
    if (p == pos) marker[c] = 'x';
    // Both tests guard the residue lookups, since the window can reach past either end and pos
    // itself may lie one past the shorter sequence.
    const bool in_aln = p >= 1 && p <= seqaln.nres, in_pdb = p >= 1 && p <= seqpdb.nres;
    if (in_aln) rowaln[c] = atom_residue_routines::int2chr(seqaln.irestyp(p), libs);
    if (in_pdb) rowpdb[c] = atom_residue_routines::int2chr(seqpdb.irestyp(p), libs);
    if (in_aln && in_pdb && residues_agree(seqaln.irestyp(p), seqpdb.irestyp(p), libs)) rowmatch[c] = '*';
  }
  std::string text;
  // The 13 blanks equal the width of the row labels below, so the x stands over the residues it
  // marks.
  append_line(text, std::string(13, ' ') + std::string(kor::trim_right(marker)) + "  (mismatch at alignment position " +
                        format_routines::fformat("(i6)", {pos}) + ")");
  append_line(text, " Alignment   " + rowaln);
  append_line(text, "       PDB   " + rowpdb);
  append_line(text, "     Match   " + rowmatch);
  log_routines::logerror(text);
}

void mismatch_explain() {
  log_routines::logerror(
      "\n  Please check your alignment file header to be sure you correctly specified\n"
      "  the starting and ending residue numbers and chains. The alignment sequence\n"
      "  must match that from the atom file exactly.");
  log_routines::logerror(
      "\n  Another possibility is that some residues in the atom file are missing,\n"
      "  perhaps because they could not be resolved experimentally. (Note that Korvanel\n"
      "  reads only the ATOM and HETATM records in PDB, NOT the SEQRES records.)\n"
      "  In this case, simply replace the section of your alignment corresponding\n"
      "  to these missing residues with gaps.");
}

void chk_sequence(std::string_view kind, int iseq, const memory_coordinates::coordinates& cd,
                  const memory_sequence::sequence& seqpdb, int& ierr, const memory_alignment::alignment& aln,
                  std::string_view routine, const memory_libraries::libraries& libs, int* where) {
  ierr = 0;
  const memory_sequence::sequence& seqaln = aln.seq(iseq);
  const std::string_view code = aln.alnseq(iseq).code.trimmed();
  // The common length is compared first, so message 290 appears only when the whole of the shorter
  // sequence agrees. With 100 aligned and 98 read residues that agree throughout, the reported
  // position is 99.
  const int n = std::min(seqaln.nres, seqpdb.nres);
  for (int i = 1; i <= n; ++i) {
    const int a = seqaln.irestyp(i), b = seqpdb.irestyp(i);
    if (residues_agree(a, b, libs)) continue;
    if (where) *where = i;
    // A wrong template is refused whatever the log shows: the report goes
    // to the log's error level (and the message to the error slot) only.
    wrtmsg(291, routine, {.S = {kind}});
    ierr = 1;
    show_mismatch(i, iseq, aln, seqpdb, 5, 55, libs);
    auto residue = [&](int t) {
      return std::string(" (") + atom_residue_routines::int2chr(t, libs) + ", " +
             std::string(kor::trim_right(atom_residue_routines::int2crm(t, libs))) + ")";
    };
    const std::string middle = residue(a) + " does not match " + std::string(kind) + "\n  residue type ";
    const std::string tail = residue(b) + ",";
    log_routines::logerror(format_routines::fformat(
        "(a,i4,a,i4,a)", {std::string_view("  Alignment residue type "), a, std::string_view(middle), b,
                          std::string_view(tail)}));
    const char* atom_file = aln.alnseq(iseq).atom_file;
    // A chain number below 1 means there is no chain to look up, and the segment name is then
    // printed as empty.
    const int chain = atom_residue_routines::chain_for_residue(seqpdb, i);
    const std::string_view segid = chain >= 1 ? kor::trim_right(seqpdb.segid(chain)) : std::string_view();
    std::string line = "  for align code " + std::string(code) + " (atom file " +
                       std::string(kor::trim_right(atom_file ? std::string_view(atom_file) : std::string_view())) +
                       "), " + std::string(kind) + " residue number \"" + std::string(stripped(cd.resnum(i))) +
                       "\", chain \"" + std::string(segid) + "\"";
    log_routines::logerror(line);
    mismatch_explain();
    return;
  }
  // Reaching this with equal lengths means full agreement: ierr is 0 and *where is left as the
  // caller set it.
  if (seqaln.nres == seqpdb.nres) return;
  if (where) *where = n + 1;
  wrtmsg(290, routine, {.I = {seqaln.nres, seqpdb.nres, iseq}, .S = {kind, code}});
  ierr = 1;
  // More columns are shown on the left than for a residue mismatch, as the sequences agree up to
  // here; both displays are 61 columns wide.
  show_mismatch(n + 1, iseq, aln, seqpdb, 20, 40, libs);
  mismatch_explain();
}

}  // namespace check_routines
