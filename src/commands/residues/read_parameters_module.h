// The parameter library: a text file of sections in the manner of a CHARMM
// parameter file. BOND, ANGLE (THETA), DIHEDRAL (PHI), IMPROPER (IMPHI) and
// NONBONDED sections fill a parameters record; MODE sections (and KOR5,
// which also marks the current format) fill a group_restraints object with
// restraints between atom classes. MRFP, NBFIX and HBOND data are ignored;
// END ends the file.
//
// Lines: everything from the first "!" is a comment; a first word "*" is a
// title line; a line whose first word's first four characters name a
// section is its header (ending in "-", it continues on the next line,
// which is skipped, up to three lines in a row); any other line is data of
// the current section, read as blank-separated words.
#pragma once

#include <cstdint>
#include <string_view>

namespace memory_parameters {
struct parameters;
}
namespace memory_group_restraints {
struct group_restraints;
}
namespace memory_libraries {
struct libraries;
}

namespace read_parameters_module {

// One pass over the file, appending after what prm and rsr hold. With
// count_only the counts only advance (a counting pass: the caller then
// grows both records to the counts, puts the counts back and reads again);
// otherwise the entries are stored. Only the wanted kinds may have data
// lines (message 233). Non-bonded types are looked up among the CHARMM atom
// types of libs (231); the classes of group restraints among the classes of
// rsr's atom classes (236). A successful reading pass ends with message 232
// and the counts. Any error stops the pass with ierr 1; what was appended
// before stays.
void read_parameters(std::string_view file, memory_parameters::parameters& prm,
                     memory_group_restraints::group_restraints& rsr, bool count_only, bool with_parameters,
                     bool with_group_restraints, const memory_libraries::libraries& libs, int& ierr);

// The counts a reading advances: bonds, angles, dihedrals and impropers of
// the parameters; restraints, header words, classes and parameters of the
// group restraints. held_counts takes them, restore_counts puts them back.
struct counts {
  int32_t prm[4];
  int32_t grp[4];
};
counts held_counts(const memory_parameters::parameters& prm, const memory_group_restraints::group_restraints& rsr);
void restore_counts(memory_parameters::parameters& prm, memory_group_restraints::group_restraints& rsr,
                    const counts& c);

}  // namespace read_parameters_module
