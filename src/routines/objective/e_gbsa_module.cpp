/*
 * Computes the GBSA solvation energy of the selected atoms and the gradient of its pair terms.
 * e_gbsa drives the work in a fixed order: atom types become radii and coefficients,
 * build_neighbor_list refreshes the caller's list, calculate_born_radii turns that list into Born
 * radii, and nonpolar_solvation and stillgb then read those radii. Two pair lists are in play: the
 * neighbour list serves the Born radii, while the polar pair sum runs over the model's own
 * non-bonded pairs. Atom numbers are 1-based and the arrays 0-based, hence the - 1 in the
 * subscripts. Work arrays are static and reused from call to call.
 */
#include "routines/objective/e_gbsa_module.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "memory/include/scratch.h"
#include "memory/memory_array.h"
#include "memory/memory_model.h"
#include "routines/numerics/cell_grid_routines.h"
#include "common/io_routines.h"
#include "routines/objective/nonb_pairs_routines.h"

namespace e_gbsa_module {

namespace {
constexpr float kRadiusScale = 1.12f;
constexpr float kVolume = 4.1887903f;  // 4 pi / 3
constexpr float kLeastVolume = 0.001f;
constexpr float kMinBorn = 1.0f;
constexpr float kMaxBorn = 50.0f;
constexpr float kPi = 3.1415927f;
constexpr float k2Pi = 6.2831855f;
constexpr float k4Pi = 12.566371f;
constexpr float kArea = 12.56637f;
constexpr float kProbe = 0.5f;
constexpr float kC1 = -161.786118f;
constexpr float kC3 = 166.026917f;
// This is a squared distance, so pairs closer than about 2.65 are left out of the polar pair sum.
constexpr float kLeastPairD2 = 7.0f;
constexpr int kFirstSlots = 500;
}  // namespace

void build_neighbor_list(int natm, int nsel, const int32_t* inds, const float* x, const float* y, const float* z,
                         gbsa_neighbor_list& list, float cutoff, const energy_data& edat) {
  if (list.natm == natm) {
    if (!nonb_pairs_routines::doupddyn(edat)) return;
  } else {
    list.natm = natm;
    list.maxcontact = kFirstSlots;
    memory_array::alloc2int(list.contact, 1, kFirstSlots, 1, std::max(natm, 1), false, "build_neighbor_list",
                            "contact");
    memory_array::alloc1int(list.ncontact, 1, std::max(natm, 1), false, "build_neighbor_list", "ncontact");
  }
  const float c2 = cutoff * cutoff;
  static kor::scratch<int8_t> flag_store;
  int8_t* sel = flag_store.get(natm);
  std::fill(sel, sel + std::max(natm, 0), int8_t{0});
  for (int k = 0; k < nsel; ++k)
    if (inds[k] >= 1 && inds[k] <= natm) sel[inds[k] - 1] = 1;
  int32_t* count = list.ncontact.data();
  std::fill(count, count + std::max(natm, 0), 0);
  // The counts are already cleared here, so fewer than two atoms or a zero cut-off leaves empty
  // rows and not those of the previous build.
  if (natm < 2 || !(c2 > 0.0f)) return;

  // The pairs i < j within the cut-off, found on the cell grid (cells at
  // least as wide as the cut-off): the same pairs as every pair of the
  // model. Both kept between builds (cleared, not released).
  static std::vector<std::pair<int32_t, int32_t>> pairs_found;
  static cell_grid_routines::cell_grid g;
  pairs_found.clear();
  cell_grid_routines::build(g, x, y, z, natm, std::sqrt(c2));
  for (int i = 1; i <= natm; ++i) {
    bool si = sel[i - 1] != 0;
    cell_grid_routines::for_each_near(g, i - 1, [&](int q) {
      int j = q + 1;
      // j > i takes each pair once and drops the atom itself. One selected partner is enough,
      // because unselected atoms also descreen selected ones.
      if (j <= i || (!si && !sel[j - 1])) return;
      float dx = x[j - 1] - x[i - 1], dy = y[j - 1] - y[i - 1], dz = z[j - 1] - z[i - 1];
      float d2 = dx * dx + dy * dy + dz * dz;
      // Coincident atoms are dropped because the descreening integrals divide by the distance.
      if (d2 > 0.0f && d2 < c2) pairs_found.emplace_back(i, j);
    });
  }

  // Rows of the final counts; the slots grow as they would pair by pair.
  int most = 0;
  for (const auto& pr : pairs_found) {
    most = std::max({most, ++count[pr.first - 1], ++count[pr.second - 1]});
  }
  // With 760 neighbours on one atom, 500 slots grow to max(701, 750) = 750 and then to max(951,
  // 1125) = 1125.
  int slots = list.maxcontact;
  while (most > slots) slots = std::max(slots + 201, (3 * slots) / 2);
  if (slots != list.maxcontact) {
    list.maxcontact = slots;
    // No old rows need to survive the resizing, since all of them are written afresh from
    // pairs_found below.
    memory_array::alloc2int(list.contact, 1, slots, 1, std::max(natm, 1), false, "build_neighbor_list", "contact");
  }
  // The counts restart at zero to serve as write positions, and end at the same totals as before.
  std::fill(count, count + natm, 0);
  int32_t* table = list.contact.data();
  const size_t stride = static_cast<size_t>(slots);
  for (const auto& pr : pairs_found) {
    int i = pr.first, j = pr.second;
    // Rows lie one after another, stride apart: with 500 slots the row of atom 3 starts at offset
    // 1000.
    table[stride * (i - 1) + count[i - 1]++] = j;
    table[stride * (j - 1) + count[j - 1]++] = i;
  }
  // Sorting makes the order of the floating-point sums over a row independent of the order in
  // which the grid visits its cells.
  for (int a = 0; a < natm; ++a) std::sort(table + stride * a, table + stride * a + count[a]);
}

// For each selected atom, a first pass over its neighbours stores an integral and an overlap
// weight per neighbour and reduces the atom's free volume; a second pass sums them. The list must
// have been built for these atoms; entries of R outside the selection are not touched.
void calculate_born_radii(const gbsa_neighbor_list& list, int natm, const int32_t* inds, int nsel, const float* r,
                          const float* x, const float* y, const float* z, float* R) {
  static kor::scratch<float> work;
  float* integral = work.get(2 * static_cast<size_t>(std::max(list.maxcontact, 1)));
  float* weight = integral + std::max(list.maxcontact, 1);
  const int32_t* table = list.contact.allocated() ? list.contact.data() : nullptr;
  const int32_t* count = list.ncontact.allocated() ? list.ncontact.data() : nullptr;
  const size_t stride = static_cast<size_t>(list.maxcontact);
  for (int k = 0; k < nsel; ++k) {
    int i = inds[k];
    if (i < 1 || i > natm) continue;
    float ri = r[i - 1];
    float v = kVolume * (ri * ri * ri);
    float vfree = v;
    int n = count && i <= list.natm ? count[i - 1] : 0;
    const int32_t* row = n > 0 ? table + stride * (i - 1) : nullptr;
    for (int m = 0; m < n; ++m) {
      int j = row[m];
      float dx = x[j - 1] - x[i - 1], dy = y[j - 1] - y[i - 1], dz = z[j - 1] - z[i - 1];
      float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      float rj = r[j - 1];
      // The spheres overlap, so the integral starts at the atom's own surface ri instead of at d -
      // rj.
      if (d < ri + rj) {
        float u = d + rj;
        integral[m] = k2Pi * ((1.0f / ri - 1.0f / u) -
                              ((d * d - rj * rj) / (4.0f * d)) * (1.0f / (ri * ri) - 1.0f / (u * u)) -
                              std::log(u / ri) / (2.0f * d));
        float h = ri + rj - d;
        float lens = kPi * (h * h) *
                     (d * d + 2.0f * d * rj - 3.0f * rj * rj + 2.0f * d * ri + 6.0f * ri * rj - 3.0f * ri * ri) /
                     (12.0f * d);
        // Each atom of the pair gives up half of the shared lens. For ri = rj = 2 and d = 3 the
        // lens is 2.88, so 1.44 of the volume 33.51 is removed and the weight is 0.043.
        vfree = vfree - 0.5f * lens;
        weight[m] = 0.5f * lens / v;
      } else {
        // Here d >= ri + rj, so with positive radii d - rj stays above zero and the logarithm is
        // finite.
        integral[m] = k2Pi * (rj / (d * d - rj * rj) - std::log((d + rj) / (d - rj)) / (2.0f * d));
        weight[m] = 0.0f;
      }
    }
    // Lenses shared by several neighbours are subtracted more than once, which can take the volume
    // below zero; the negated test also catches a NaN.
    if (!(vfree >= kLeastVolume)) vfree = kLeastVolume;
    float f = vfree / v;
    float s = 0.0f;
    // This needs the final f, hence the second pass. Adding weight[m] gives neighbour m back its
    // own overlap: with a single neighbour, 32.07 / 33.51 + 0.043 = 1.
    for (int m = 0; m < n; ++m) s += (f + weight[m]) * integral[m];
    // Without neighbours this is ri itself; with ri = 2 and s / 4 pi = 0.3 it is 1 / (0.5 - 0.3) =
    // 5.
    float born = 1.0f / (1.0f / ri - s / k4Pi);
    if (born >= kMaxBorn) born = kMaxBorn;
    if (born <= kMinBorn) born = kMinBorn;
    R[i - 1] = born;
  }
}

// The sixth power fades out buried atoms: R = r keeps the full surface term, R = 2r only 1/64 of
// it. A zero R is skipped because it is a divisor.
float nonpolar_solvation(const float* gamma, const float* r, const float* R, int natm, const int32_t* inds,
                         int nsel) {
  float e = 0.0f;
  for (int k = 0; k < nsel; ++k) {
    int a = inds[k];
    if (a < 1 || a > natm || R[a - 1] == 0.0f) continue;
    float q = r[a - 1] / R[a - 1];
    float q2 = q * q;
    float rp = r[a - 1] + kProbe;
    e += gamma[a - 1] * kArea * (rp * rp) * (q2 * q2 * q2);
  }
  return e;
}

// With c1 negative each charge lowers the energy: q = 1 and R = 2 give 0.5 * -161.786 / 2 = -40.4.
float get_self_energy(int natm, const int32_t* inds, int nsel, const float* R, const float* q, float c1) {
  float s = 0.0f;
  for (int k = 0; k < nsel; ++k) {
    int a = inds[k];
    if (a < 1 || a > natm || q[a - 1] == 0.0f) continue;
    s += q[a - 1] * q[a - 1] / R[a - 1];
  }
  return 0.5f * c1 * s;
}

// Gradients are collected per model atom, because a listed pair may include unselected atoms, and
// are copied out in selection order at the end. epol is overwritten, not added to; dx, dy and dz
// are written only with deriv.
void stillgb(bool deriv, const memory_model::model& mdl, const float* x, const float* y, const float* z, float& epol,
             float* dx, float* dy, float* dz, int natm, const int32_t* inds, int nsel, const float* R, const float* q,
             const float* coulomb_switch) {
  static kor::scratch<float> gstore;
  float* gx = gstore.get(3 * static_cast<size_t>(std::max(natm, 1)));
  float* gy = gx + std::max(natm, 1);
  float* gz = gy + std::max(natm, 1);
  std::fill(gx, gx + 3 * static_cast<size_t>(std::max(natm, 1)), 0.0f);
  epol = get_self_energy(natm, inds, nsel, R, q, kC1);
  const float s = coulomb_switch[0];
  const float s2 = s * s;
  const auto& rsr = mdl.rsr;
  const int32_t* iap = rsr.npairs > 0 ? rsr.iapairs.data() : nullptr;
  for (int k = 0; k < rsr.npairs; ++k) {
    int i = iap[2 * k], j = iap[2 * k + 1];
    float qi = q[i - 1], qj = q[j - 1];
    if (qi == 0.0f || qj == 0.0f) continue;
    float ddx = x[i - 1] - x[j - 1], ddy = y[i - 1] - y[j - 1], ddz = z[i - 1] - z[j - 1];
    float d2 = ddx * ddx + ddy * ddy + ddz * ddz;
    // Written as a negated range test so that a NaN distance is skipped as well.
    if (!(d2 >= kLeastPairD2 && d2 <= s2)) continue;
    float d = std::sqrt(d2);
    float p = R[i - 1] * R[j - 1];
    float e = std::exp(-(d2 * 0.25f) / p);
    // At d = 4 with both Born radii 2, e = exp(-1) = 0.368 and F^2 = 16 + 1.47 = 17.47; at large d
    // the second term vanishes and F tends to d.
    float f2 = d2 + p * e;
    float f = std::sqrt(f2);
    float egb = kC1 * qi * qj / f;
    float ec = kC3 * qi * qj / d;
    epol = epol + egb + ec;
    // This is dE/dd divided by d, ready to multiply the difference vector. It follows from dF/dd =
    // (d - d e / 4) / F with the Born radii held fixed.
    float ggb = -(egb * (d - d * 0.25f * e)) / f2 / d;
    float gc = -(kC3 * qi * qj / d2) / d;
    // The two factors are added one after the other; summing them first would round differently.
    for (float g : {ggb, gc}) {
      gx[i - 1] += g * ddx, gy[i - 1] += g * ddy, gz[i - 1] += g * ddz;
      gx[j - 1] -= g * ddx, gy[j - 1] -= g * ddy, gz[j - 1] -= g * ddz;
    }
  }
  if (!deriv) return;
  for (int k = 0; k < nsel; ++k) {
    int a = inds[k];
    bool real = a >= 1 && a <= natm;
    dx[k] = real ? gx[a - 1] : 0.0f;
    dy[k] = real ? gy[a - 1] : 0.0f;
    dz[k] = real ? gz[a - 1] : 0.0f;
  }
}

float e_gbsa(bool deriv, const float* x, const float* y, const float* z, float* dx, float* dy, float* dz, int natm,
             const int32_t* iatttyp, const int32_t* inds, int nsel, const float* charge, const energy_data& edat,
             const float* radii, const float* gammas, float cutoff, int ntypes, const memory_model::model& mdl,
             gbsa_neighbor_list& list, int& ierr) {
  ierr = 0;
  // Every atom is checked, not just the selected ones, because unselected neighbours need a radius
  // too.
  for (int a = 1; a <= natm; ++a) {
    int t = iatttyp[a - 1];
    if (t < 1 || t > ntypes) {
      io_routines::wrtmsg(203, "e_gbsa", {.I = {a, t}});
      ierr = 1;
      return 0.0f;
    }
  }
  static kor::scratch<float> atom_store, deriv_store;
  const size_t n = static_cast<size_t>(std::max(natm, 1));
  float* rho = atom_store.get(4 * n);
  float* gamma = rho + n;
  float* r = gamma + n;
  float* born = r + n;
  for (int a = 0; a < natm; ++a) {
    rho[a] = radii[iatttyp[a] - 1];
    gamma[a] = gammas[iatttyp[a] - 1];
  }
  build_neighbor_list(natm, nsel, inds, x, y, z, list, cutoff, edat);
  for (int a = 0; a < natm; ++a) {
    r[a] = kRadiusScale * rho[a];
    // stillgb reads the radius of both atoms of a pair, so unselected atoms need this value;
    // calculate_born_radii replaces it for selected ones.
    born[a] = 1.0f;
  }
  calculate_born_radii(list, natm, inds, nsel, r, x, y, z, born);
  float enp = nonpolar_solvation(gamma, r, born, natm, inds, nsel);
  const size_t m = static_cast<size_t>(std::max(nsel, 1));
  float* bx = deriv_store.get(3 * m);
  float* by = bx + m;
  float* bz = by + m;
  float epol = 0.0f;
  stillgb(deriv, mdl, x, y, z, epol, bx, by, bz, natm, inds, nsel, born, charge, edat.coulomb_switch);
  float e = enp + epol;
  if (deriv) {
    std::copy(bx, bx + nsel, dx);
    std::copy(by, by + nsel, dy);
    std::copy(bz, bz + nsel, dz);
  }
  return e;
}

}  // namespace e_gbsa_module
