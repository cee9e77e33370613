// What the rooms of the protocol share: the model's coordinates read, put
// back and turned, its atoms by class, the letters of an alignment row, a
// PIR entry, and the counts at the head of the library's records.
#pragma once

#include <glib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "alignment_check.h"
#include "korvanel.h"
#include "library_calls.h"
#include "outputs.h"
#include "protocol.h"
#include "protocol_settings.h"

namespace protocol {

// The rooms end the run and show their progress through outputs.
using outputs::check;
using outputs::clock_type;
using outputs::fail;
using outputs::in_dir;
using outputs::library_error;
using outputs::progress;
using outputs::seconds_since;

// Atoms of the model by class: C-alpha, amide N, carbonyl O, main chain
// (N CA C O OXT) and side chain (every other atom).
struct atom_classes {
  std::vector<int> ca, n, o, mainchain, sidechain;
};

// The first nine int32 words of a restraint set: atom entries, their
// capacity, restraints, their capacity, header words, their capacity,
// excluded pairs, their capacity, picked restraints.
struct restraint_counts {
  int natmcsr, maxatmcsr, ncsr, maxcsr, ntcsr, maxtcsr, nexcl, maxexcl, nselcsr;
};

// The first four int32 words of a sequence record: residues, their
// capacity, segments, their capacity.
struct sequence_counts {
  int nres, maxres, nseg, maxseg;
};

// The coordinates of atom a (1-based).
std::array<float, 3> atom_xyz(void* mdl, int a);
// The C-alpha coordinates of each residue of a model (none where it has no
// C-alpha).
std::vector<std::optional<std::array<float, 3>>> ca_coordinates(void* m);
// The coordinates of the atoms sel, and the atoms put back at them.
std::vector<std::array<float, 3>> save_xyz(void* mdl, const std::vector<int>& sel);
void restore_xyz(void* mdl, const std::vector<int>& sel, const std::vector<std::array<float, 3>>& x);
// Turns the atoms sel (n of them) by degrees about the line through origin
// along axis.
void rotate_about(void* mdl, const int* sel, int n, const std::array<float, 3>& origin, const float* axis,
                  float degrees);
atom_classes classify_atoms(void* mdl, const std::vector<int>& atoms);
// Whether a character of an alignment row is a residue: not '-' (a gap),
// '/' (a chain break) or '.'.
bool is_residue(char c);
// Residue letters with no topology of their own (unknown X, ambiguous B and
// Z): such a residue takes its type and atoms from the template residue it
// faces, so it cannot be taken out of its template's column.
bool takes_template_atoms(char c);
// A PIR entry: code, header line, row.
std::string pir_entry(const alignment_check::entry& e, const std::string& row);

// Vectors of three doubles, for geometry.
using vec3 = std::array<double, 3>;
vec3 operator+(const vec3& a, const vec3& b);
vec3 operator-(const vec3& a, const vec3& b);
vec3 operator*(double f, const vec3& a);
double dot(const vec3& a, const vec3& b);
vec3 cross(const vec3& a, const vec3& b);
vec3 to_vec(const std::array<float, 3>& x);
// a's part across u (a unit vector), made a unit vector; zero when a lies
// along u.
vec3 unit_across(const vec3& a, const vec3& u);
vec3 unit(const vec3& a);
float distance(const std::array<float, 3>& a, const std::array<float, 3>& b);
// The atoms of the residues rs, residue by residue; own[r] holds the atoms
// of residue r.
std::vector<int> atoms_in(const std::vector<int>& rs, const std::vector<std::vector<int>>& own);

}  // namespace protocol
