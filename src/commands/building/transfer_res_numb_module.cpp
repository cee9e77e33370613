#include "commands/building/transfer_res_numb_module.h"

#include <algorithm>
#include <string>

#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/records/check_routines.h"
#include "routines/text/io_routines.h"

namespace transfer_res_numb_module {

void transfer_res_numb(const memory_alignment::alignment& aln, memory_model::model& target,
                       const memory_model::model& source, const memory_libraries::libraries& libs, int& ierr) {
  constexpr std::string_view routine = "transfer_res_numb";
  ierr = 0;
  const bool given = aln.naln > 0;
  int naln = 0;
  if (given) {
    if (aln.nseq < 2) {
      io_routines::wrtmsg(844, routine, {.I = {aln.nseq}});
      ierr = 1;
      return;
    }
    log_routines::logout("  #      ALGNMT CODE\\n");
    log_routines::logout("  1  " + std::string(aln.alnseq(1).code.view()));
    log_routines::logout("  2  " + std::string(aln.alnseq(2).code.view()));
    check_routines::chk_aln_model(source.seq, aln.seq(1), libs, ierr);
    if (ierr != 0) return;
    check_routines::chk_aln_model(target.seq, aln.seq(2), libs, ierr);
    if (ierr != 0) return;
    naln = aln.naln;
  } else {
    atom_residue_routines::compatm(source.cd.atmnam, target.cd.atmnam, source.cd.natm, target.cd.natm);
    naln = std::min(source.seq.nres, target.seq.nres);
  }
  const int tres = target.seq.nres, sres = source.seq.nres;
  for (int p = 1; p <= naln; ++p) {
    const int t = given ? aln.ialn(p, 2) : p;
    const int s = given ? aln.ialn(p, 1) : p;
    if (t < 1 || t > tres) continue;
    if (s >= 1 && s <= sres) {
      target.cd.resnum(t).assign(source.cd.resnum(s));
      const int ct = atom_residue_routines::chain_for_residue(target.seq, t);
      const int cs = atom_residue_routines::chain_for_residue(source.seq, s);
      if (ct >= 1 && cs >= 1) target.seq.segid(ct).assign(source.seq.segid(cs));
    } else if (t == 1) {
      target.cd.resnum(1).assign("   1 ");
      io_routines::wrtmsg(341, routine);
    } else {
      std::string prev(target.cd.resnum(t - 1).view());
      char& code = prev[4];
      code = code == ' ' ? 'A' : static_cast<char>(code + 1);
      target.cd.resnum(t).assign(prev);
    }
  }
  for (int i = 1; i < tres; ++i) {
    const int ci = atom_residue_routines::chain_for_residue(target.seq, i);
    for (int j = i + 1; j <= tres; ++j)
      if (target.cd.resnum(i).view() == target.cd.resnum(j).view() &&
          ci == atom_residue_routines::chain_for_residue(target.seq, j))
        io_routines::wrtmsg(342, routine, {.I = {i, j}, .S = {target.cd.resnum(i).view()}});
  }
}

}  // namespace transfer_res_numb_module
