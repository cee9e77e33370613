/*
 * Prints a description of each alignment entry to the log. describe reads the structures, has the
 * dihedral angles computed and stores the CA and SG atom of every residue, and describe_entry then
 * turns these into tables. Entries without a structure get the cysteine list and the charges;
 * those with one also get disulfides, omega deviations and chain breaks. The atom indices and
 * angles must be in place before an entry is described, since describe_entry reads them without
 * computing anything itself.
 */
#include "commands/comparison/describe_module.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/structure/template_structures_module.h"
#include "common/residues_common.h"
#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "routines/comparison/compare_routines.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/structure/disulfide_routines.h"
#include "routines/structure/getdata_routines.h"

namespace describe_module {

namespace {

using format_routines::fformat;
using memory_alignment::alignment;
using memory_libraries::libraries;

constexpr std::string_view kRoutine = "describe";
constexpr float kOmegaLimit = 30.0f;  // deviation of omega from 180 degrees
constexpr float kBreak = 5.0f;        // CA-CA distance of a chain break
constexpr int kContext = 3;           // residues shown on each side of a break

// Builds the edit descriptor from the width: the number 7 in width 4 uses "(i4)" and gives three
// blanks and the digit.
std::string I(int v, int w) { return fformat("(i" + std::to_string(w) + ")", {v}); }
// A text in a field of w: right-aligned when shorter, its first w
// characters when longer.
std::string A(std::string_view s, size_t w) {
  // In a width of 4, "RES" becomes " RES" and "RESIDUE" becomes "RESI", so the result has exactly
  // w characters and headings keep their columns.
  return s.size() >= w ? std::string(s.substr(0, w)) : std::string(w - s.size(), ' ') + std::string(s);
}
std::string blanks(size_t n) { return std::string(n, ' '); }
std::string_view trimmed(const char* s) {
  // A null pointer is treated like an empty text, so entries without a file name can be printed.
  std::string_view v = s ? s : "";
  const size_t b = v.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string_view() : kor::trim_right(v.substr(b));
}

// Reports on entry i. For an entry with a structure, idsta1 must hold the CA atoms and idsta2 the
// SG atoms, with values below 1 where a residue has no CA. A failed disulfide search ends the
// entry and is passed on in ierr.
void describe_entry(alignment& aln, int i, const libraries& libs, int& ierr) {
  const memory_sequence::sequence& seq = aln.seq(i);
  memory_structure::structure& s = aln.struc(i);
  const bool structure = s.present;
  const int n = seq.nres;
  auto crm = [&](int r) { return std::string(atom_residue_routines::int2crm(seq.irestyp(r), libs)); };
  // Reads the structure's own residue numbers, so it is called only where a structure is present.
  auto resnum = [&](int r) { return std::string(s.cd.resnum(r)); };
  if (structure)
    log_routines::logout("\\n\\n\\nCharacterization of structure: " + I(i, 4) + " " +
                         std::string(trimmed(aln.alnseq(i).atom_file)) + "\\nAtom file                    : " + I(i, 4) +
                         " " + std::string(trimmed(aln.alnseq(i).atom_path)) + "\\n\\n");
  else
    log_routines::logout("\\n\\n\\nCharacterization of sequence : " + I(i, 4) + " " +
                         std::string(trimmed(aln.alnseq(i).atom_file)) + "\\n\\n");

  log_routines::logout("\\n\\n>> Positions of CYS residues: \\n");
  log_routines::logout(blanks(11) + A("#", 5) + blanks(3) + "RESPDB " + A("RES", 4) + "\\n" + blanks(10) +
                       std::string(20, '-'));
  for (int r = 1; r <= n; ++r) {
    // Goes through the sequence itself, whereas the charge count below goes through the alignment
    // positions.
    if (seq.irestyp(r) != residues_common.icystyp) continue;
    if (structure)
      log_routines::logout(blanks(11) + I(r, 5) + blanks(5) + resnum(r) + " " + crm(r));
    else
      log_routines::logout(blanks(11) + I(r, 5) + blanks(11) +
                           std::string(1, atom_residue_routines::int2chr(seq.irestyp(r), libs)));
  }

  int negative = 0, positive = 0;
  // Gaps give a number below 1 and are skipped. A residue adds to one counter at most, as the
  // comparisons yield 0 or 1: 12 acidic and 15 basic residues give a total of 3. Histidine and the
  // chain ends are not counted.
  for (int p = 1; p <= aln.naln; ++p) {
    const int r = aln.ialn(p, i);
    if (r < 1 || r > n) continue;
    const char c = atom_residue_routines::int2chr(seq.irestyp(r), libs);
    negative += c == 'D' || c == 'E';
    positive += c == 'K' || c == 'R';
  }
  log_routines::logout("\\n\\n>> Charges: \\n");
  log_routines::logout(blanks(10) + "Number of ASP & GLU residues : " + I(negative, 5) + blanks(10) +
                       "\\nNumber of LYS & ARG residues : " + I(positive, 5) + blanks(10) +
                       "\\nTotal charge                 : " + I(positive - negative, 5) + "\\n");
  // Everything below needs coordinates or angles.
  if (!structure) return;

  // Disulfides.
  log_routines::logout("\\n\\n>> CYS--CYS disulfides [defined by SG-SG < " +
                       fformat("(f4.2)", {disulfide_routines::bridge_cutoff}) + "A]: \\n");
  log_routines::logout(blanks(10) + A("#", 3) + A("IR1", 5) + A("NUM1", 5) + " " + A("RES1", 4) + blanks(3) +
                       A("IR2", 5) + A("NUM2", 5) + " " + A("RES2", 4) + blanks(3) + A("IA1", 5) + " " + A("ATM1", 4) +
                       blanks(4) + A("IA2", 5) + " " + A("ATM2", 4) + "\\n" + blanks(10) + std::string(63, '-'));
  kor::garray<int32_t, 2> iss;
  int maxss = 0, nss = 0;
  // Finds the pairs from the SG atoms in idsta2. Column k of iss then holds the two residue
  // numbers of bridge k, and nss the number of bridges.
  disulfide_routines::fndss(iss, maxss, nss, n, s.cd.natm, s.idsta2.data(), s.cd.x.data(), s.cd.y.data(),
                            s.cd.z.data(), disulfide_routines::bridge_cutoff, ierr);
  if (ierr != 0) return;
  for (int k = 1; k <= nss; ++k) {
    // The residue numbers lead back through idsta2 to the sulphur atoms, whose names and numbers
    // are printed as well.
    const int r1 = iss(1, k), r2 = iss(2, k), a1 = s.idsta2(r1), a2 = s.idsta2(r2);
    log_routines::logout(blanks(10) + I(k, 3) + I(r1, 5) + resnum(r1) + " " + crm(r1) + " -- " + I(r2, 5) +
                         resnum(r2) + " " + crm(r2).substr(0, 3) + blanks(3) + I(a1, 5) + " " +
                         std::string(s.cd.atmnam(a1)) + " -- " + I(a2, 5) + " " + std::string(s.cd.atmnam(a2)));
  }

  // Omega deviations.
  log_routines::logout("\\n\\n\\n>> Omega deviations from 180 larger than [degrees]: " +
                       fformat("(f8.3)", {kOmegaLimit}) + "\\n");
  log_routines::logout(blanks(10) + A("RES-RES", 9) + " " + A("#", 4) + blanks(4) + "PDBNO-PDBNO" + blanks(2) +
                       A("OMEGA", 8) + "\\n" + blanks(10) + std::string(39, '-'));
  auto deviates = [&](int r) {
    // Type 4 is omega. Taking the absolute value first treats both signs alike: 175 and -175
    // deviate by 5 and pass, 140 deviates by 40 and is listed, and a cis bond near 0 deviates by
    // about 180. A deviation of exactly 30 is not listed, and undefined angles are ruled out
    // before the arithmetic.
    const float w = s.dih(r, 4);
    return algebra_routines::defined_r(w) && std::fabs(180.0f - std::fabs(w)) > kOmegaLimit;
  };
  // Stops one short of the end because the line names the following residue as well; the last
  // residue is handled on its own below.
  for (int r = 1; r < n; ++r)
    if (deviates(r))
      log_routines::logout(blanks(10) + crm(r) + "-" + crm(r + 1) + " " + I(r, 5) + blanks(4) + resnum(r) + "-" +
                           resnum(r + 1) + " " + fformat("(f8.1)", {s.dih(r, 4)}));
  if (n >= 1 && deviates(n)) log_routines::logout(crm(n) + "  " + I(n, 4) + " " + fformat("(f8.1)", {s.dih(n, 4)}));

  // Chain breaks between consecutive CA atoms.
  log_routines::logout("\\n\\n\\n>> Chain breaks [A]: " + fformat("(f8.2)", {kBreak}) + "\\n");
  for (int r = 1; r < n; ++r) {
    const int a = s.idsta1(r);
    if (a < 1) continue;
    // Residues without a CA are passed over, so the distance may span several residues: if 11 has
    // none, 10 is measured against 12. When no later residue has a CA, no further pair can exist
    // and the loop ends.
    int r2 = r + 1;
    while (r2 <= n && s.idsta1(r2) < 1) ++r2;
    if (r2 > n) break;
    const int b = s.idsta1(r2);
    const float d = algebra_routines::dist1(s.cd.x(a), s.cd.y(a), s.cd.z(a), s.cd.x(b), s.cd.y(b), s.cd.z(b));
    if (!(d > kBreak)) continue;
    log_routines::logout("\\n" + blanks(10) + "Break [A]: " + fformat("(f8.2)", {d}));
    // The window is clipped to the sequence: a break after residue 2 lists residues 1 to 5. The
    // mark "<" points out the residues on the two sides of the break.
    for (int k = std::max(1, r - kContext); k <= std::min(n, r + kContext); ++k)
      log_routines::logout(blanks(10) + I(k, 5) + "  " + crm(k) + "  " + resnum(k) + " " +
                           (k == r || k == r2 ? "<" : " "));
  }
}

}  // namespace

// The work is done in two rounds, first preparing all entries and then printing them, so a failure
// in preparation is found before any entry is described.
void describe(alignment& aln, const io_data& io, libraries& libs, int& ierr) {
  ierr = 0;
  compare_routines::require_alignment(aln, kRoutine, ierr);
  if (ierr != 0) return;
  const int n = aln.nseq;
  template_structures_module::read_template_structures(aln, n, io, libs, ierr);
  if (ierr != 0) return;
  // Supplies the omega angles that describe_entry tests.
  getdata_routines::mkadih(n, aln, libs.ndihtyp, libs, ierr);
  if (ierr != 0) return;
  for (int i = 1; i <= n; ++i) {
    memory_structure::structure& s = aln.struc(i);
    if (!s.present) continue;
    const int nres = aln.seq(i).nres;
    // Runs the same search twice per structure, CA into idsta1 and SG into idsta2. Entries without
    // a structure are skipped, as they have no atoms to search. The lists stay in the alignment
    // after the command.
    for (auto [name, list] : {std::pair{"CA", &s.idsta1}, std::pair{"SG", &s.idsta2}}) {
      atom_residue_routines::fndatmi(nres, s.cd.natm, s.cd.atmnam, s.cd.iatmr1, name,
                                     std::span<int32_t>(list->data(), static_cast<size_t>(nres)), ierr);
      if (ierr != 0) return;
    }
  }
  for (int i = 1; i <= n; ++i) {
    describe_entry(aln, i, libs, ierr);
    if (ierr != 0) return;
  }
  log_routines::logout("");
}

}  // namespace describe_module
