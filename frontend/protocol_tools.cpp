#include "protocol_tools.h"

#include <glib.h>

#include <cctype>
#include <cmath>
#include <string>

#include "alignment_check.h"
#include "korvanel.h"

namespace protocol {

// The coordinates of atom a (1-based).
std::array<float, 3> atom_xyz(void* mdl, int a) {
  std::array<float, 3> x{};
  kor_selection_com_get(mdl, &a, 1, &x[0], &x[1], &x[2]);
  return x;
}

// The C-alpha coordinates of each residue of a model (none where it has no
// C-alpha).
std::vector<std::optional<std::array<float, 3>>> ca_coordinates(void* m) {
  void* cd = kor_model_coordinates_pt(m);
  void* seq = kor_model_sequence_pt(m);
  const int nres = static_cast<const int*>(seq)[0];
  std::vector<std::optional<std::array<float, 3>>> out(static_cast<size_t>(nres));
  for (int r = 0; r < nres; ++r) {
    int a = kor_residue_find_atom(cd, seq, r, "CA");
    if (a <= 0) continue;
    std::array<float, 3> x{};
    kor_selection_com_get(m, &a, 1, &x[0], &x[1], &x[2]);
    out[static_cast<size_t>(r)] = x;
  }
  return out;
}

// The coordinates of the atoms sel, and the atoms put back at them.
std::vector<std::array<float, 3>> save_xyz(void* mdl, const std::vector<int>& sel) {
  std::vector<std::array<float, 3>> x;
  x.reserve(sel.size());
  for (int a : sel) x.push_back(atom_xyz(mdl, a));
  return x;
}

// Each atom is moved by the difference of the two positions, then by what
// the rounding of that move left: the second difference is exact (the two
// positions are within a unit in the last place of each other), so the atom
// is where it was saved, whatever it went through in between.
void restore_xyz(void* mdl, const std::vector<int>& sel, const std::vector<std::array<float, 3>>& x) {
  for (size_t i = 0; i < sel.size(); ++i) {
    for (int pass = 0; pass < 2; ++pass) {
      const auto y = atom_xyz(mdl, sel[i]);
      if (y == x[i]) break;
      const float shift[3] = {x[i][0] - y[0], x[i][1] - y[1], x[i][2] - y[2]};
      kor_selection_translate(mdl, &sel[i], 1, shift);
    }
  }
}

// Turns the atoms sel (n of them) by degrees about the line through origin
// along axis.
void rotate_about(void* mdl, const int* sel, int n, const std::array<float, 3>& origin, const float* axis,
                  float degrees) {
  const float back[3] = {-origin[0], -origin[1], -origin[2]};
  kor_selection_translate(mdl, sel, n, back);
  kor_selection_rotate_axis(mdl, sel, n, axis, degrees);
  kor_selection_translate(mdl, sel, n, origin.data());
}

atom_classes classify_atoms(void* mdl, const std::vector<int>& atoms) {
  atom_classes c;
  void* cd = kor_model_coordinates_pt(mdl);
  for (int a : atoms) {
    char* name = kor_coordinates_atmnam_get(cd, a - 1);
    const std::string nm = name ? name : "";
    g_free(name);
    if (nm == "CA") c.ca.push_back(a);
    if (nm == "N") c.n.push_back(a);
    if (nm == "O") c.o.push_back(a);
    if (nm == "N" || nm == "CA" || nm == "C" || nm == "O" || nm == "OXT")
      c.mainchain.push_back(a);
    else
      c.sidechain.push_back(a);
  }
  return c;
}

// Whether a character of an alignment row is a residue: not '-' (a gap),
// '/' (a chain break) or '.'.
bool is_residue(char c) { return c != '-' && c != '.' && c != '/'; }

// Residue letters with no topology of their own (unknown X, ambiguous B and
// Z): such a residue takes its type and atoms from the template residue it
// faces, so it cannot be taken out of its template's column.
bool takes_template_atoms(char c) {
  const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u == 'X' || u == 'B' || u == 'Z';
}

// A PIR entry: code, header line, row.
std::string pir_entry(const alignment_check::entry& e, const std::string& row) {
  // The header's fields as read (a line that ends in ':' lost its last
  // empty one), at least the ten of a PIR header.
  std::string header;
  for (size_t i = 0; i < std::max<size_t>(e.fields.size(), 10); ++i) header += (i ? ":" : "") + e.field(i);
  return ">P1;" + e.code + "\n" + header + "\n" + row + "*\n\n";
}

vec3 operator+(const vec3& a, const vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
vec3 operator-(const vec3& a, const vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
vec3 operator*(double f, const vec3& a) { return {f * a[0], f * a[1], f * a[2]}; }
double dot(const vec3& a, const vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
vec3 cross(const vec3& a, const vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
vec3 to_vec(const std::array<float, 3>& x) { return {x[0], x[1], x[2]}; }
// a's part across u (a unit vector), made a unit vector; zero when a lies
// along u.
vec3 unit_across(const vec3& a, const vec3& u) {
  const vec3 v = a - dot(a, u) * u;
  const double n = std::sqrt(dot(v, v));
  return n > 1e-9 ? (1.0 / n) * v : vec3{0.0, 0.0, 0.0};
}
vec3 unit(const vec3& a) {
  const double n = std::sqrt(dot(a, a));
  return n > 1e-9 ? (1.0 / n) * a : vec3{0.0, 0.0, 0.0};
}

float distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The atoms of the residues rs, residue by residue; own[r] holds the atoms
// of residue r.
std::vector<int> atoms_in(const std::vector<int>& rs, const std::vector<std::vector<int>>& own) {
  std::vector<int> out;
  for (int r : rs) out.insert(out.end(), own[static_cast<size_t>(r)].begin(), own[static_cast<size_t>(r)].end());
  return out;
}

}  // namespace protocol
