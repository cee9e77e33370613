#include "commands/building/transfer_res_numb_module.h"

#include <algorithm>
#include <string>

#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/records/check_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"

namespace transfer_res_numb_module {

namespace {

// The number of a residue number text (its first four characters).
bool number_of(std::string_view text, int& number) {
  int status = 1;
  string_routines::str_i(text.substr(0, 4), number, status);
  return status == 0;
}

// The number text that follows prev with an insertion code: a blank code
// becomes A, A to Y and a to y the next letter, Z becomes a; after z (or any
// other code) the number itself goes on by one with a blank code.
std::string next_insertion(std::string_view prev) {
  std::string next(prev.substr(0, 5));
  next.resize(5, ' ');
  char& code = next[4];
  if (code == ' ') {
    code = 'A';
  } else if ((code >= 'A' && code < 'Z') || (code >= 'a' && code < 'z')) {
    ++code;
  } else if (code == 'Z') {
    code = 'a';
  } else {
    int number = 0;
    if (number_of(next, number) && number < 9999)
      next = format_routines::cformat_int("%4d ", number + 1);
    else
      code = 'z';
  }
  return next;
}

}  // namespace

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
  auto partner_of = [&](int p, int& t, int& s) {
    t = given ? aln.ialn(p, 2) : p;
    s = given ? aln.ialn(p, 1) : p;
    return t >= 1 && t <= tres;
  };
  // The residues before the first target residue with a partner are
  // numbered down from that residue's new number, so that they come before
  // it and no number repeats; without any partner residue 1 is "   1 ".
  int first = 0, first_number = 0;
  bool numbered = false;
  for (int p = 1; p <= naln; ++p) {
    int t = 0, s = 0;
    if (partner_of(p, t, s) && s >= 1 && s <= sres) {
      first = t;
      numbered = number_of(source.cd.resnum(s), first_number);
      break;
    }
  }
  const bool count_down = first > 1 && numbered && first_number - (first - 1) >= -999;
  for (int r = 1; count_down && r < first; ++r)
    target.cd.resnum(r).assign(format_routines::cformat_int("%4d ", first_number - (first - r)));
  for (int p = 1; p <= naln; ++p) {
    int t = 0, s = 0;
    if (!partner_of(p, t, s)) continue;
    if (s >= 1 && s <= sres) {
      target.cd.resnum(t).assign(source.cd.resnum(s));
      const int ct = atom_residue_routines::chain_for_residue(target.seq, t);
      const int cs = atom_residue_routines::chain_for_residue(source.seq, s);
      if (ct >= 1 && cs >= 1) target.seq.segid(ct).assign(source.seq.segid(cs));
    } else if (t == 1) {
      if (!count_down) target.cd.resnum(1).assign("   1 ");
      io_routines::wrtmsg(341, routine);
    } else if (!count_down || t > first) {
      target.cd.resnum(t).assign(next_insertion(target.cd.resnum(t - 1)));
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
