// Residue specifiers: "number:chain" with an optional "$offset" after the
// number, resolved against the residue numbers and chains of a model.
#pragma once

#include <string_view>

#include "exported/include/ftext.h"

namespace atom_residue_routines {

// The parts of a residue specifier: the number part (before the first ":",
// without a "$offset"), the chain part (after the first ":") and the offset
// (the number after the first "$" of the number part, rounded to the nearest
// integer; 0 when there is none or it cannot be read).
struct residue_spec {
  std::string_view number;
  std::string_view chain;
  int offset = 0;
};
residue_spec split_residue_spec(std::string_view spec);

// True when word (without its blanks) stands in text as a whole word:
// between blanks or at the start or the trimmed end of the text.
bool residue_number_in(std::string_view text, std::string_view resnum);

// Resolves the specifier against the residues of a sequence record: walks
// its chains in order and, within each, its residues from first to last,
// and stops at the first residue whose number stands in the specifier's
// number part and whose chain's segment identifier equals the chain out
// (blank-padded). The residue the offset further on (held within 1..nres)
// then gives the number out and, from its chain's segment identifier, the
// chain out. Without a match both outputs keep the split parts.
//
// Seq has nres, nseg, and 1-based accessors segid(k) (text), iress1(k) and
// iress2(k); ResNum has a 1-based accessor giving the residue number text.
template <class ResNum, class Seq>
void resparse2(std::string_view spec, kor::ftext number, kor::ftext chain, const ResNum& resnum, const Seq& seq) {
  residue_spec p = split_residue_spec(spec);
  number.assign(p.number);
  chain.assign(p.chain);
  for (int k = 1; k <= seq.nseg; ++k) {
    if (!kor::text_equal(seq.segid(k), chain.view())) continue;
    for (int j = seq.iress1(k); j <= seq.iress2(k); ++j) {
      if (!residue_number_in(p.number, resnum(j))) continue;
      int r = j + p.offset;
      if (r > seq.nres) r = seq.nres;
      if (r < 1) r = 1;
      int seg = 0;
      for (int s = 1; s <= seq.nseg; ++s)
        if (seq.iress1(s) <= r) seg = s;
      number.assign(resnum(r));
      chain.assign(seg > 0 ? std::string_view(seq.segid(seg)) : std::string_view());
      return;
    }
  }
}

}  // namespace atom_residue_routines
