// Writing a model's restraint set: the text restraint file and its line
// writers, and the binary (HDF5) form of the set's arrays. Both files are
// written under a new name beside the name and put in place after a clean
// close, so a failed write leaves an earlier file as it was.
//
// Text file, one record per line, fields separated by blanks:
//   KORVANEL5 VERSION: KORVANEL FORMAT          first line
//   A  values                                   a shared parameter array
//   R  header  atoms  parameters                a picked restraint
//   E  atom atom                                an excluded pair
//   S  count  first atoms  second atoms  weights  a symmetry segment
//   P  atom type count  defining atoms          a pseudo atom
//   B  scale  atoms                             a rigid body
// Numbers keep the fixed layouts of the format wherever those layouts hold
// them: a line whose reals would not read back exactly from the fixed
// layout (too small, too precise or too large for it) is written with every
// real of that line in its shortest exact form instead, right-aligned in 14
// columns; an integer too wide for its field is still followed or preceded
// by a blank.
#pragma once

#include <string>
#include <string_view>

#include "exported/kor_file.h"
#include "memory/memory_vector.h"

namespace memory_model {
struct model;
}
namespace memory_restraints {
struct restraints;
}
namespace memory_pseudo_atoms {
struct pseudo_atoms;
}
namespace memory_symmetry {
struct symmetry;
}

namespace write_restraints_module {

inline constexpr std::string_view kVersionLine = "KORVANEL5 VERSION: KORVANEL FORMAT";

// Writes the model's restraints to the file in the form that the option
// RESTRAINTS_FORMAT ("TEXT" or "BINARY") of the format words chooses; text
// when no word is given.
void write_restraints(std::string_view fname, const memory_model::model& mdl, std::string_view format, int& ierr);
// The text restraint file. A set that names atoms outside the model (a
// restraint, pair or symmetry atom beyond its atoms and pseudo atoms, a
// pseudo-atom definition or rigid body beyond its real atoms, or one without
// atoms) is refused with the message that reading the file would give, and
// nothing is written: the file would not read back.
void wrcsrs2(std::string_view fname, const memory_model::model& mdl, int& ierr);

// Line writers (each writes one whole line).
void write_restraint(kor_file* fh, const memory_restraints::restraints& rsr, int irsr);
void write_parameter_array(kor_file* fh, const memory_vector::realvec& v);
void write_excluded_atom(kor_file* fh, const memory_restraints::restraints& rsr, int ipair);
void write_symmetry(kor_file* fh, const memory_symmetry::symmetry& sym, int iseg);
void write_pseudo_atom(kor_file* fh, const memory_pseudo_atoms::pseudo_atoms& psd, int ipsd);
// The same lines appended to a text (without the line end), for the line
// writers and their callers.
void format_restraint(std::string& s, const memory_restraints::restraints& rsr, int irsr);
void format_parameter_array(std::string& s, const memory_vector::realvec& v);

// 1 when any of the n values is at least 100000.0 or at most -10000.0.
int bignumb(const float* values, int n);

// The binary form: the arrays of the restraint set and the pseudo atoms as
// one-dimensional datasets of a new HDF5 file.
void write_restraints_binary(std::string_view fname, const memory_restraints::restraints& rsr,
                             const memory_pseudo_atoms::pseudo_atoms& psd, int& ierr);
void write_restraints_c(const char* fname, int npcsr, int natmcsr, int ncsr, int nselcsr, int ntcsr, int nexcl,
                        const float* pcsr, const int* iatm, const int* indatm, const int* indcsr, const int* ipcsr,
                        const int* itcsr, const int* ispec, const int* iexcl, int npsd, int nindpsd, const int* iatpsd,
                        const int* indpsd, const int* ipsd, const int* ipstyp, const int* npsdef, int& ierr);

}  // namespace write_restraints_module
