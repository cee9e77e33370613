/*
 * Prints the runs of marked residues as numbered log lines. dispsel finds the two ends of each run
 * and residue_label turns each end into text; neither changes the model.
 */
#include "commands/pick_atoms_module.h"

#include <string>

#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "routines/atom_residue_routines.h"

namespace pick_atoms_module {

namespace {

// Residue number, ":" and chain character, blank, CHARMM name (4 columns).
std::string residue_label(const memory_model::model& mdl, const memory_libraries::libraries& libs, int r) {
  std::string s(mdl.cd.resnum(r));
  s += ':';
  const int chain = atom_residue_routines::chain_for_residue(mdl.seq, r);
  // A residue for which no chain is found gets a blank instead of a chain character.
  s += chain >= 1 ? mdl.seq.segid(chain)[0] : ' ';
  s += ' ';
  std::string crm(atom_residue_routines::int2crm(mdl.seq.irestyp(r), libs));
  crm.resize(4, ' ');
  return s + crm;
}

}  // namespace

void dispsel(const int32_t* marks, const memory_model::model& mdl, const memory_libraries::libraries& libs) {
  log_routines::logout(
      "\n\nList of segments of contiguous residues with at least one selected atom: \n\n"
      "SEGMENT  RESNUM   AA ---  RESNUM   AA    LEN");
  const int nres = mdl.seq.nres;
  int run = 0;
  for (int r = 1; r <= nres; ++r) {
    // marks is 0-based, so marks[r - 1] belongs to residue r. A run starts at a marked residue
    // whose predecessor is unmarked; marks 0 1 1 0 1 give the runs 2 to 3 (length 2) and 5 to 5
    // (length 1).
    if (marks[r - 1] == 0 || (r > 1 && marks[r - 2] != 0)) continue;
    int last = r;
    while (last < nres && marks[last] != 0) ++last;
    std::string line;
    format_routines::fformat_append(line, "(i7)", std::initializer_list<format_routines::farg>{++run});
    line += " " + residue_label(mdl, libs, r) + " --- " + residue_label(mdl, libs, last) + "   ";
    format_routines::fformat_append(line, "(i4)", std::initializer_list<format_routines::farg>{last - r + 1});
    log_routines::logout(line);
  }
  log_routines::logout("");
}

}  // namespace pick_atoms_module
