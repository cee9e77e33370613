// Entry routines of sequence records (of a model or of an alignment entry):
// chain identifiers, the residue range, the chain of a residue and a chain
// by its identifier, and the chains of a structure: their filter, names and
// chain files. Indices from the front end are 0-based; an index outside the
// record is refused with message 214 (no string, nothing set).
#include <glib.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "api/entry_args.h"
#include "api/entry_routines_gen.h"
#include "exported/include/ftext.h"
#include "commands/seqdb/make_chains_module.h"
#include "memory/memory_coordinates.h"
#include "memory/memory_sequence.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/residues/dihedral_routines.h"
#include "common/io_routines.h"

namespace {

using memory_sequence::sequence;

using entry_args::in_range;
using entry_args::new_trimmed;
using entry_args::text_of;

// The limit is the length of the segid array, not nseg. An array that is not allocated gives 0, so
// every index is then refused before segid is touched.
int segid_count(const sequence& seq) { return seq.segid.allocated() ? seq.segid.ub(1) : 0; }

}  // namespace

// Hands back a new string, which the caller has to release; a null pointer means that the index
// was refused.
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

// Both directions are shifted by one, as the look-up counts from 1: r = 0 asks for residue 1, and
// an answer of chain 1 goes back as 0. A look-up result of 0 would reach the front end as -1.
int kor_sequence_chain_for_res_f(void* seq_, const int& r) {
  const sequence& seq = *static_cast<const sequence*>(seq_);
  return atom_residue_routines::chain_for_residue(seq, r + 1) - 1;
}

// Unlike the chain of a residue, the result counts from 1, which leaves 0 free to mean that no
// chain matched. When several chains share an identifier, the first one wins.
int kor_sequence_find_chain_f(const char* chain, void* seq_, int chain_len) {
  const sequence& seq = *static_cast<const sequence*>(seq_);
  const std::string_view c = text_of(chain, chain_len);
  for (int k = 1; k <= seq.nseg; ++k)
    if (kor::text_equal(seq.segid(k), c)) return k;
  return 0;
}

// Builds one end of the residue range as number, colon, chain: number 10 and chain A give "10:A".
// Index 0 is the start and 1 the end; resrng and chnrng are indexed from 0, so there is no shift
// by one here. The label passes through a 7-character text, which bounds its length.
char* kor_sequence_rng_get_f(void* seq_, const int& i) {
  const sequence& seq = *static_cast<const sequence*>(seq_);
  if (!in_range(i, 2, "kor_sequence_rng_get_f")) return nullptr;
  std::string label(seq.resrng[i].trimmed());
  label += ':';
  label += seq.chnrng[i].view();
  return new_trimmed(kor::fchar<7>(label).view());
}

// Splits the specifier into the residue number and the chain and stores them in the same two
// arrays that the getter joins again.
void kor_sequence_rng_set_f(void* seq_, const int& i, const char* spec, int spec_len) {
  sequence& seq = *static_cast<sequence*>(seq_);
  if (!in_range(i, 2, "kor_sequence_rng_set_f")) return;
  const atom_residue_routines::residue_spec p = atom_residue_routines::split_residue_spec(text_of(spec, spec_len));
  seq.resrng[i] = p.number;
  // Only the first character of the chain is kept, so "AB" is stored as "A". A specifier without a
  // chain stores a blank, not an empty text.
  seq.chnrng[i] = p.chain.empty() ? std::string_view(" ") : p.chain.substr(0, 1);
}

// The class of a dihedral angle (degrees) of residue index (0-based) in the
// dihedral-class library; the class count plus one for none.
int kor_sequence_dihclass_get_f(void* seq_, void* libs_, const int& type, const float& angle, const int& index) {
  const sequence& seq = *static_cast<const sequence*>(seq_);
  const auto& libs = *static_cast<const memory_libraries::libraries*>(libs_);
  // A refused index does not end the call: residue type 0 goes on to the class look-up, which
  // answers with the value for no class.
  const int rt = in_range(index, seq.nres, "kor_sequence_dihclass_get_f") ? seq.irestyp(index + 1) : 0;
  return dihedral_routines::idihcls(angle, rt, type, true, false, libs, libs.ndihcls);
}


// ---- chains of a structure one at a time -----------------------------------

namespace {

// The settings of the chain filter as the front end gives them.
make_chains_module::chain_filter filter_of(std::string_view allowed, float max_resolution, int min_length,
                                           int max_nonstd, int trim, int min_std) {
  make_chains_module::chain_filter f;
  f.allowed_types = allowed;
  f.max_resolution = max_resolution;
  f.min_length = min_length;
  f.max_nonstandard = max_nonstd;
  f.trim = trim != 0;
  f.min_standard = min_std;
  return f;
}

// The residues of seq that have a residue number in cd.
int numbered_residues(const sequence& seq, const memory_coordinates::coordinates& cd) {
  // Takes the smaller of the two lengths, so that residue numbers are not read past their array:
  // 120 residues with 100 numbers give 100, and an array that is not allocated gives 0.
  return std::min(seq.nres, cd.resnum.allocated() ? cd.resnum.ub(1) : 0);
}

}  // namespace

// Writes out the chains of a whole structure in one call. The model is checked first, since its
// sequence and residue numbers are the input; the count passed with them is limited to residues
// that have a number.
void kor_make_chains_f(void* mdl_, void* libs, const char* structure_file, const char* allowed_types,
                       const float& max_resolution, const int& min_length, const int& max_nonstd, const int& trim,
                       const int& min_std, const char* alignment_format, int& ierr, int structure_file_len,
                       int allowed_types_len, int alignment_format_len) {
  const auto& mdl = *static_cast<const memory_model::model*>(mdl_);
  ierr = 0;
  atom_residue_routines::require_model(mdl, "kor_make_chains_f", ierr);
  if (ierr != 0) return;
  const auto f = filter_of(text_of(allowed_types, allowed_types_len), max_resolution, min_length, max_nonstd, trim,
                           min_std);
  make_chains_module::make_chains(mdl.cd.resnum, mdl.seq, numbered_residues(mdl.seq, mdl.cd),
                                  text_of(structure_file, structure_file_len), f,
                                  text_of(alignment_format, alignment_format_len),
                                  *static_cast<const memory_libraries::libraries*>(libs), ierr);
}

// Answers 1 when the chain passes the filter and 0 when it does not. A refused index also gives 0,
// so only message 214 tells the two cases apart.
int kor_chain_filter_f(void* seq_, const int& ic, const char* allowed_types, const float& max_resolution,
                       const int& min_length, const int& max_nonstd, const int& trim, const int& min_std,
                       int allowed_types_len) {
  const sequence& seq = *static_cast<const sequence*>(seq_);
  if (!in_range(ic, seq.nseg, "kor_chain_filter")) return 0;
  int first = 0, last = 0, nstd = 0;
  const auto f = filter_of(text_of(allowed_types, allowed_types_len), max_resolution, min_length, max_nonstd, trim,
                           min_std);
  // The residue limits and the count that the filter works out are needed only as places for its
  // results and are dropped here; only the verdict is returned.
  return make_chains_module::filter_chain(seq, ic + 1, f, first, last, nstd) ? 1 : 0;
}

void kor_chain_atom_file_and_code_f(void* seq_, const int& ic, const char* structure_file, char** atom_file,
                                    char** code, int structure_file_len) {
  const sequence& seq = *static_cast<const sequence*>(seq_);
  // Both places are optional. They are cleared before the index is checked, so after a refusal the
  // caller finds null pointers and not leftover values.
  if (atom_file) *atom_file = nullptr;
  if (code) *code = nullptr;
  if (!in_range(ic, seq.nseg, "kor_chain_atom_file_and_code")) return;
  std::string a, c;
  make_chains_module::get_chain_names_from_file(seq, ic + 1, text_of(structure_file, structure_file_len), a, c);
  // Each name is copied to a new string, since a and c end with this routine; the caller releases
  // the copies.
  if (atom_file) *atom_file = new_trimmed(a);
  if (code) *code = new_trimmed(c);
}

// Writes one chain to a file that the caller has already opened; this routine does not close it
// itself, so several chains can follow one another in the same file.
void kor_chain_write_f(void* seq_, void* cd_, const int& ic, void* file, const char* atom_file, const char* code,
                       const char* comment, const char* format, const int& trim, void* libs, int& ierr,
                       int atom_file_len, int code_len, int comment_len, int format_len) {
  ierr = 0;
  const sequence& seq = *static_cast<const sequence*>(seq_);
  const auto& cd = *static_cast<const memory_coordinates::coordinates*>(cd_);
  if (!in_range(ic, seq.nseg, "kor_chain_write")) {
    // The routine has no other result to show a refusal, so a bad index is also reported through
    // ierr, unlike in the chain filter.
    ierr = 1;
    return;
  }
  make_chains_module::write_chain(seq, ic + 1, trim != 0, text_of(atom_file, atom_file_len), text_of(code, code_len),
                                  static_cast<kor_file*>(file), cd.resnum, numbered_residues(seq, cd),
                                  text_of(comment, comment_len),
                                  text_of(format, format_len), *static_cast<const memory_libraries::libraries*>(libs),
                                  ierr);
}
