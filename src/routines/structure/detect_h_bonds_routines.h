// Hydrogen bonds between heavy donor and acceptor atoms of a model, judged
// by the donor-acceptor distance and the angle at the acceptor (no
// hydrogen atoms are used), written to the hydrogen-bond file (".hbnds").
#pragma once

#include <cstdint>
#include <string_view>

#include "exported/include/ftext.h"
#include "common/garray.h"

namespace detect_h_bonds_routines {

// Distance range (inclusive, angstrom) and smallest angle donor-acceptor-
// antecedent (degrees) of a hydrogen bond.
inline constexpr float min_distance = 2.5f, max_distance = 3.5f, min_angle = 120.0f;

// The donors and acceptors of the model from the donor/acceptor library
// libfile, then every donor-acceptor pair within the distance range whose
// angle at the acceptor is at least min_angle and whose residues are two or
// more apart, one line each (donors in atom order, for each its acceptors),
// into outfile. chains and resnam are per residue (first character and 4
// characters printed). An acceptor without its antecedent atom is skipped.
void detect_h_bonds(std::string_view libfile, const float* x, const float* y, const float* z, int natm, int nres,
                    const kor::garray<int32_t, 1>& iatmr1, const kor::garray<int32_t, 1>& iresatm,
                    const kor::garray<kor::chr, 1>& atmnam, kor::ftext_list chains, kor::ftext_list resnam,
                    const kor::garray<kor::chr, 1>& resnum, std::string_view outfile, int& ierr);

}  // namespace detect_h_bonds_routines
