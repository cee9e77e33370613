// Consistency checks that commands run before they work: restraint headers,
// atom indices and spline layouts before a restraint is stored, room in a
// restraint set, the restraint and dynamic-term set-up of an evaluation,
// feature tables against the restraint kind and the alignment, the modes of
// new multi-Gaussian restraints, models, template structures and schedules.
//
// Headers are pointers to word 1 (form, modality, feature, group, atoms,
// parameters, features; feature k >= 2 has its point count in word 3k + 2
// and its code in word 3k + 3); parameters and atoms are plain arrays of
// their counts. The routines that take a routine name print their messages
// under it; those with an error flag clear it first and set it only for an
// error, stopping at the first one.
#pragma once

#include <cstdint>
#include <string_view>

namespace memory_restraints {
struct restraints;
}
namespace memory_alignment {
struct alignment;
}
namespace memory_coordinates {
struct coordinates;
}
namespace memory_sequence {
struct sequence;
}
namespace memory_libraries {
struct libraries;
}

namespace check_routines {

// Whether feature code ifeat is an angle, so that differences are periodic.
// Up to restraint_codes::last_reserved_feature (15): ierr 0, true for the
// built-in features that say so (the angle and the two dihedrals, codes 2,
// 3 and 4). From 16 on the registered user feature answers; with none
// registered under the code the result is false and ierr 1 after the
// registry's error line.
bool isangle(int ifeat, int& ierr);

// The form (1..nform or uform1..uform2: message 309), the group (0..ngroup:
// 311) and the feature codes (1..nfeat or ufeat1..ufeat2: 310) of a header
// of nheader words. Forms after the binormal (codes above 9: the spline, the
// user forms) with a header of 7 words or more have word 7 features (at
// least 1), every one checked; a header too short for them is message 752.
// A spline (form 10) then has its layout checked
// (chk_rsr_spline). irsr is the restraint's number in the messages;
// withderiv: params holds the spline's derivative block too.
void chk_rsr_type(const int32_t* header, int nheader, const float* params, int npar, int nform, int nfeat,
                  int ngroup, int irsr, int ufeat1, int ufeat2, int uform1, int uform2, std::string_view routine,
                  bool withderiv, int& ierr);

// The layout of a spline restraint of nd features: npar must be the product
// of the point counts plus 6 per feature (plus the derivative block with
// withderiv; message 312, also for a point count below 1), and each
// feature's six range parameters (flag, lower, upper, step, ...) must fit:
// upper - lower = step x (points - 1) for an open spline (flag >= 0,
// message 688), step x points for a closed one (689), within 0.01.
void chk_rsr_spline(const int32_t* header, int nheader, int nd, const float* params, int npar, int irsr,
                    std::string_view routine, bool withderiv, int& ierr);

// The derivative block of a spline restraint (form 10): the product of the
// point counts of its word-7 features (at least 1), times the number of
// features when there are two or more; 0 for every other form.
int get_spline_space_deriv(const int32_t* header);

// The number of atoms of feature k of a restraint with nfeat features and
// natm atoms: header word 3k+4 for k >= 2; for k < 2, natm minus the atom
// counts of features 2 .. nfeat (all atoms when there is one feature). The
// header length is not used.
int get_multi_restraint_natm(const int32_t* header, int nheader, int k, int nfeat, int natm);

// atoms[first - 1 .. last - 1] must lie in 1..natm, natm being the number
// of atoms the indices may name (real and pseudo atoms of the model); the
// first that does not gives message 333 with the index and irsr.
void chk_rsr_indatm(const int32_t* atoms, int natm, int first, int last, int irsr, std::string_view routine,
                    int& ierr);

// Makes room in the set for nrsr more restraints, npar more parameters and
// natm more atom indices; the header words and the parameter arrays are
// compared as counted (the caller has already raised them). A capacity
// that is too small becomes the largest of twice itself, the need and its
// minimum (2048 restraints and header words, 8192 parameters and atoms, 10
// arrays); one free restraint slot always remains. Then the set is regrown
// once, keeping its contents.
void chk_rsr_space(memory_restraints::restraints& rsr, int nrsr, int npar, int natm);

// No picked restraint: message 453, and 454 as well when the set has none.
void chk_rsr(int nrsr, int npick, std::string_view routine);
// The dynamic non-bonded terms switched on together, each test on its own:
// none of the three (455), sphere and Lennard-Jones (456), sphere and group
// restraints (457), Lennard-Jones and group restraints (458).
void chk_rsr_combination(bool sphere, bool lennard, bool korvanel, std::string_view routine);

// A feature table against the restraint type rsrtyp (1..24; else message
// 235) and the alignment of nseq entries: nprot is the table's protein
// scope (386 and 446 warn when it does not suit nseq), nbins the bins of its
// last feature: at most ndihcls + 1 for the dihedral types 1..8 (223,
// "NDIHC"), exactly nmnch and at most mrngcorr for the binormal type 9
// (447; 223, "MRNGCORR").
void chk_rsr_mdt(int rsrtyp, int nprot, int nseq, int nbins, int ndihcls, int nmnch, std::string_view routine,
                 int mrngcorr, int& ierr);

// Widens the standard deviations of the modes of multi-Gaussian restraint
// irsr (form 4; other forms are left alone) whose means lie more than sdmax
// of their standard deviations apart (periodically for an angle feature),
// pair by pair, each widening reported with message 644. Only the angle
// query can fail.
void chk_rsr_mean(memory_restraints::restraints& rsr, int irsr, float sdmax, std::string_view routine, int& ierr);

// The parameters and atoms of restraint irsr: no negative weight or
// standard deviation in a multi-Gaussian (448, error), a negative standard
// deviation of a Gaussian warns (750), every atom in 1..natm (299, error).
void chk_rsr_consistency(int natm, const memory_restraints::restraints& rsr, int irsr, std::string_view routine,
                         int& ierr);

// No selected atom: message 449 (a warning); and no atom at all: 450, error.
void chk_model(int nsel, int natm, std::string_view routine, int& ierr);
// The first of alignment entries 1..n without its template structure read:
// message 282 with its number and code, error.
void chk_template_struc(const memory_alignment::alignment& aln, int n, std::string_view routine, int& ierr);
// A step outside 1..nsteps: message 451 and istep := nsteps; no step at
// all: 452, error.
void chk_schedule(int& istep, int nsteps, std::string_view routine, int& ierr);

// A second C-alpha atom in a residue of coordinates just read from the file:
// message 686 (under "chk_structure") with the residue's label, once per
// extra atom; nothing is changed.
void chk_structure(std::string_view filename, const memory_coordinates::coordinates& cd,
                   const memory_sequence::sequence& seq);
// A model's sequence against an alignment entry's: different lengths are
// message 340 and an error; each position whose residue types differ is
// message 339, a warning (under "chk_aln_model").
void chk_aln_model(const memory_sequence::sequence& seqmdl, const memory_sequence::sequence& seqaln,
                   const memory_libraries::libraries& libs, int& ierr);

// Whether a residue type of an alignment entry matches the one read from
// its atom file: equal, or unknown in the alignment.
bool residues_agree(int aligned, int read, const memory_libraries::libraries& libs);
// The residues read from a template's atom file (seqpdb, with the residue
// numbers of cd) against the sequence of alignment entry iseq, position by
// position; an unknown aligned residue matches any. The first disagreement
// fails (message 291, then the side-by-side display, the two residues and
// the advice at the error level of the run log), and so do sequences of
// different lengths (290); kind names the file kind in the report.
// With where given, *where receives the residue of the entry where the two
// first differ (one past the shorter for a length difference).
void chk_sequence(std::string_view kind, int iseq, const memory_coordinates::coordinates& cd,
                  const memory_sequence::sequence& seqpdb, int& ierr, const memory_alignment::alignment& aln,
                  std::string_view routine, const memory_libraries::libraries& libs, int* where = nullptr);
// The display around alignment position pos: a marker row, the aligned
// residues, the atom file's residues and the matches, before positions to
// the left and after to the right (one error-level text of four lines).
void show_mismatch(int pos, int iseq, const memory_alignment::alignment& aln, const memory_sequence::sequence& seqpdb,
                   int before, int after, const memory_libraries::libraries& libs);
// The two paragraphs of advice after a sequence mismatch.
void mismatch_explain();

}  // namespace check_routines
