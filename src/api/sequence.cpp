// Entry routines of sequence records (of a model or of an alignment entry):
// chain identifiers, the residue range, the chain of a residue and a chain
// by its identifier. Indices from the front end are 0-based; an index
// outside the record is refused with message 214 (no string, nothing set).
#include <glib.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "api/entry_args.h"
#include "api/entry_routines_gen.h"
#include "exported/include/ftext.h"
#include "memory/memory_sequence.h"
#include "memory/memory_libraries.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/numerics/dihedral_routines.h"
#include "routines/text/io_routines.h"

namespace {

using memory_sequence::sequence;

using entry_args::in_range;
using entry_args::new_trimmed;
using entry_args::text_of;

int segid_count(const sequence& seq) { return seq.segid.allocated() ? seq.segid.ub(1) : 0; }

}  // namespace

char* kor_sequence_segid_get_f(void* seq_, const int& i) {
  const sequence& seq = *static_cast<const sequence*>(seq_);
  if (!in_range(i, segid_count(seq), "kor_sequence_segid_get_f")) return nullptr;
  return new_trimmed(seq.segid(i + 1));
}

void kor_sequence_segid_set_f(void* seq_, const int& i, const char* segid, int segid_len) {
  sequence& seq = *static_cast<sequence*>(seq_);
  if (!in_range(i, segid_count(seq), "kor_sequence_segid_set_f")) return;
  seq.segid(i + 1).assign(text_of(segid, segid_len));
}

int kor_sequence_chain_for_res_f(void* seq_, const int& r) {
  const sequence& seq = *static_cast<const sequence*>(seq_);
  return atom_residue_routines::chain_for_residue(seq, r + 1) - 1;
}

int kor_sequence_find_chain_f(const char* chain, void* seq_, int chain_len) {
  const sequence& seq = *static_cast<const sequence*>(seq_);
  const std::string_view c = text_of(chain, chain_len);
  for (int k = 1; k <= seq.nseg; ++k)
    if (kor::text_equal(seq.segid(k), c)) return k;
  return 0;
}

char* kor_sequence_rng_get_f(void* seq_, const int& i) {
  const sequence& seq = *static_cast<const sequence*>(seq_);
  if (!in_range(i, 2, "kor_sequence_rng_get_f")) return nullptr;
  std::string label(seq.resrng[i].trimmed());
  label += ':';
  label += seq.chnrng[i].view();
  return new_trimmed(kor::fchar<7>(label).view());
}

void kor_sequence_rng_set_f(void* seq_, const int& i, const char* spec, int spec_len) {
  sequence& seq = *static_cast<sequence*>(seq_);
  if (!in_range(i, 2, "kor_sequence_rng_set_f")) return;
  const atom_residue_routines::residue_spec p = atom_residue_routines::split_residue_spec(text_of(spec, spec_len));
  seq.resrng[i] = p.number;
  seq.chnrng[i] = p.chain.empty() ? std::string_view(" ") : p.chain.substr(0, 1);
}

// The class of a dihedral angle (degrees) of residue index (0-based) in the
// dihedral-class library; the class count plus one for none.
int kor_sequence_dihclass_get_f(void* seq_, void* libs_, const int& type, const float& angle, const int& index) {
  const sequence& seq = *static_cast<const sequence*>(seq_);
  const auto& libs = *static_cast<const memory_libraries::libraries*>(libs_);
  const int rt = in_range(index, seq.nres, "kor_sequence_dihclass_get_f") ? seq.irestyp(index + 1) : 0;
  return dihedral_routines::idihcls(angle, rt, type, true, false, libs, libs.ndihcls);
}

