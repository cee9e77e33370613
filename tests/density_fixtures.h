// Helpers of the density-map tests: a density map built in memory, a
// structure of em_common filled from atoms given in the map frame, the
// running directory changed for a test's life, and the straightforward
// kernel of a model density (exp of the whole squared distance, every
// window point evaluated) that the fast sums are checked against.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/em_common.h"
#include "memory/memory_density.h"
#include "memory_fixtures.h"
#include "routines/density/em_routines.h"

namespace kortest {

// A density map of edge n with the given settings and values value(x, y,
// z) at grid indices 1..n (default 0).
struct Map {
  Initialized init;
  memory_density::density* m = memory_density::new_density();
  Map(int n, float voxel, float resolution, int density_type, int ccf = 1,
      const std::function<float(int, int, int)>& value = nullptr) {
    m->grid_dim[0] = m->grid_dim[1] = m->grid_dim[2] = n;
    m->voxel_size = voxel;
    m->resolution = resolution;
    m->density_type = density_type;
    m->ccf_func_type = ccf;
    m->grid.resize({1, 1, 1}, {n, n, n}, false, "test", "grid");
    double sum = 0;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        for (int k = 1; k <= n; ++k) {
          float v = value ? value(i, j, k) : 0.0f;
          m->grid(k, j, i) = v;
          sum += double(v) * v;
        }
    m->grid_sqr_sum = float(sum);
  }
  ~Map() { memory_density::free_density(m); }
  Map(const Map&) = delete;
  Map& operator=(const Map&) = delete;
  memory_density::density& operator*() { return *m; }
  float at(int i, int j, int k) const { return m->grid(k, j, i); }
};

struct Atom {
  const char* name;  // five characters as in PDB columns 13-16 and a blank
  double x, y, z;    // map frame
};

// em_common holds one structure of these atoms (masses from their names),
// every atom selected, and the model-density grids sized to the map.
inline void set_structure(const memory_density::density& map, const std::vector<Atom>& atoms) {
  em_common.release_tables();
  const int n = static_cast<int>(atoms.size());
  em_common.pdb.resize({1}, {1}, false, "test", "pdb");
  em_common.prot.resize({1, 1}, {1, n}, false, "test", "prot");
  em_common.nsatom.resize({1}, {1}, false, "test", "nsatom");
  em_common.insatom.resize({1, 1}, {n, 1}, false, "test", "insatom");
  const auto& d = map.grid_dim;
  em_common.gridprot.resize({1, 1, 1}, {d[2], d[1], d[0]}, false, "test", "gridprot");
  em_common.newgridprot.resize({1, 1, 1}, {d[2], d[1], d[0]}, false, "test", "newgridprot");
  em_structure& st = em_common.pdb(1);
  st.natm = n;
  st.mass = 0;
  for (int i = 1; i <= n; ++i) {
    em_atom& a = em_common.prot(1, i);
    a.atmnam = atoms[size_t(i - 1)].name;
    a.x = a.orig_x = atoms[size_t(i - 1)].x;
    a.y = a.orig_y = atoms[size_t(i - 1)].y;
    a.z = a.orig_z = atoms[size_t(i - 1)].z;
    em_routines::zandmass(1, i);
    st.mass += a.mass;
    em_common.insatom(i, 1) = i;
  }
  em_common.nsatom(1) = n;
  em_routines::com(1);
}

// The kernel value of an atom at a grid point, straight from the
// definitions (no per-axis factors, no sums in a different order).
inline double kernel_value(const memory_density::density& map, const em_atom& a, int i, int j, int k) {
  const float v = map.voxel_size, R = map.resolution;
  const double dx = double(float(i) * v) - a.x, dy = double(float(j) * v) - a.y, dz = double(float(k) * v) - a.z;
  const double d2 = dx * dx + dy * dy + dz * dz;
  const float sig = 0.42466089f * R;
  const double s2 = double(sig * sig);
  const double e = std::exp(-(0.5 * d2) / s2);
  const double m = a.mass, r = a.radius;
  const bool inside = d2 <= r * r;
  switch (map.density_type) {
    case 1:
      return inside ? double(float(m)) : 0.0;
    case 2:
      return m / (double(2.5066283f) * double(sig)) * e;
    case 3: {
      float f = 2.5066283f * R / 2.0f;
      return inside ? m : m * e / double(f * f * f);
    }
    case 4: {
      double vn = double(12.566371f) * r * r * r +
                  double(9.424778f * R) * (2.0 * r * R + double(2.5066283f) * (r * r + s2));
      return 3.0 / vn * (inside ? m : m * e);
    }
    default:
      return 0.0;
  }
}

// Changes the working directory for the object's life.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : here_(std::filesystem::current_path().string()) {
    if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir;
  }
  ~InDirectory() {
    if (chdir(here_.c_str()) != 0) std::abort();
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::string here_;
};

}  // namespace kortest
