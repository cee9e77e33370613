// Giving coordinates to the atoms of a model that have none: from the
// model's internal coordinates (build_model, with fillic completing the
// bond lengths and angles from the parameter library) or, without any
// topology, by laying each run of atoms without coordinates on straight
// sticks between or beyond the atoms around it (build_interpolation).
//
// An atom has coordinates when its x value is defined; y and z are never
// tested. Atom indices are 1-based.
#pragma once

#include <cstdint>
#include <span>

#include "common/garray.h"

struct rand_state;
namespace memory_model {
struct model;
}
namespace memory_libraries {
struct libraries;
}
namespace memory_vector {
struct intcoor;
}

namespace build_model_module {

using chr2 = kor::garray<kor::chr, 2>;
using real1 = kor::garray<float, 1>;
using int1 = kor::garray<int32_t, 1>;

// Builds every atom without coordinates from the internal coordinates (up
// to four passes of seeding and sweeping), then puts the atoms still
// without coordinates within half an angstrom per axis of the nearest atom
// by index that has coordinates. With initialise, every chain is wiped in
// the first pass and seeded with three atoms from internal-coordinate
// values; a later pass seeds only the chains not yet fully built.
// Changes x, y, z and occ. An atom index outside the model in the entries
// is message 299 and ierr 1.
void build_model(bool initialise, rand_state& rnd, memory_model::model& mdl, const chr2& bnd, int nbnd,
                 const real1& abnd, const chr2& ang, int nang, const real1& aang,
                 const memory_libraries::libraries& libs, int& ierr);

// Fills the zero bond lengths and angles of the entries from the parameter
// tables, by the CHARMM types of the atoms; a missing parameter is message
// 475 and leaves the value 0.0. Dihedrals are never filled.
void fillic(std::span<memory_vector::intcoor> entries, const chr2& bnd, int nbnd, const real1& abnd,
            const chr2& ang, int nang, const real1& aang, const int1& iatttyp, int natm,
            const memory_libraries::libraries& libs);

// The seed triple of a chain: the first non-improper entry whose atoms at
// positions p1, p2, p3 (1..4) are set, lie in lo..hi and differ from the
// triples of the earlier passes (seeds[0 .. pass-2]). found false is
// message 465. i, j, k hold the last candidate examined (0 when none).
void getijk(std::span<const memory_vector::intcoor> entries, int p1, int p2, int p3, int lo, int hi,
            const int32_t (*seeds)[3], int pass, int& i, int& j, int& k, bool& found);

// Places atoms i, j, k in the plane z = z0: i at the origin given, j along
// +x, k at the bond angle, with distances and angle from the entries.
void seedc(float x0, float y0, float z0, int i, int j, int k, float* x, float* y, float* z, int natm,
           std::span<const memory_vector::intcoor> entries, int& ierr);

// Sweeps the entries forwards and backwards, placing every atom that an
// entry can reach from three atoms with coordinates, until a pair of
// sweeps adds nothing. complete: nothing is left without coordinates.
void buildc(std::span<const memory_vector::intcoor> entries, float* x, float* y, float* z, float* occ, int natm,
            bool verbose, bool& complete, int& ierr);

// Places atom l at distance r from k, angle theta (degrees) j-k-l and
// dihedral phi (degrees) i-j-k-l. Reference atoms on one line, or j and k
// at one point, are message 470 and built false.
void cartcv(float* x, float* y, float* z, int natm, int i, int j, int k, int l, float r, float theta, float phi,
            bool& built, int& ierr);

// Fills every run of atoms without coordinates (all atoms first with
// initialise): method 1 interpolates between the atoms enclosing a run,
// 2 grows one stick out of the atom before it, 3 two sticks, one out of
// each enclosing atom; each placed atom gets a random offset within
// 0.2 angstrom per axis. A method below 1 counts as 1.
void build_interpolation(bool initialise, rand_state& rnd, float* x, float* y, float* z, int natm, int method);

// Atom i lies in 1..natm and has coordinates.
bool pos_defined(const float* x, int i, int natm);

}  // namespace build_model_module
