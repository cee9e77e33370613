// The density-map fitting's numerical routines on the state em_common:
// coordinates into the map frame, element masses, model densities on the
// map's grid, the density filters, rigid moves, the cross-correlation
// scores and the best-pose list, the grid geometry helpers, the density
// restraint with its set-up, and the X-PLOR and MRC map writers. The
// searches that use them are in em_search_routines.
//
// Map frame: a model coordinate c becomes c - origin + voxel_size, so grid
// point k of an axis lies at k * voxel_size and grid point 1 at the map
// origin. Grids are (z, y, x) garrays: z varies fastest in memory. Grid
// indices of a coordinate are its nearest integer (halves away from zero)
// after division by the voxel size.
//
// Kernels of the model density (density_type): 1 SPHERE the mass on the grid
// points within the atom's radius (reach nint(2 / voxel)); 2 GAUSS
// m g exp(-d^2 / 2 sigma^2); 3 HYBRID m within the radius, m / V_h
// exp(-d^2 / 2 sigma^2) outside; 4 GAUSS_NORM (3 / V_n) m within the radius,
// (3 / V_n) m exp(-d^2 / 2 sigma^2) outside, centred on the atom; 5 TRACE the
// mass at the nearest grid point. sigma = 0.42466089 R (R the resolution),
// g = 1 / (sqrt(2 pi) sigma), reach of types 2-4 nint(2 R / voxel) grid steps,
// V_h = (sqrt(2 pi) R / 2)^3, V_n = 4 pi r^3 + 3 pi R (2 r R + sqrt(2 pi)
// (r^2 + sigma^2)). The Gaussian factors are formed per axis (exp of the
// three offsets apart) and the sums run in memory order in double precision.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/garray.h"
#include "exported/kor_file.h"

namespace memory_density {
struct density;
}
namespace memory_model {
struct model;
}
namespace memory_libraries {
struct libraries;
}

namespace em_routines {

using memory_density::density;

// ---- Map frame, elements, model density -----------------------------------------

// Working coordinates x, y, z of atoms 1..natm of structure s: the model's
// coordinates in the map frame (the difference and the sum in single
// precision, widened).
void assign_coordinates(const float* x, const float* y, const float* z, int natm, const density& map, int s);

// Mass, radius and atomic number of atom i of structure s from its atom name
// (five characters as in PDB columns 13-16 and a blank), by the second
// character: H hydrogen (every name), C carbon (CAL calcium, CES caesium,
// CLA chlorine), N nitrogen, O oxygen, M magnesium, P phosphorus (POT
// potassium), S sulfur (SOD sodium), Z zinc, F fluorine (FE iron). A
// hydrogen name of four characters written from column 13 (first character
// H, fourth not blank, as HD11) is hydrogen too. Other names leave the
// three values as they are.
void zandmass(int s, int i);

// Adds the model density of structure s (all its atoms, the map's kernel)
// to gridprot.
void atom2dens(const density& map, int s);
// gridprot := the model density of structure s; gridprot_sqr_sum its sum of
// squares (logged). With flag 1 the grid is then standardised (mean 0,
// standard deviation 1 with n - 1; gridprot_avg the mean); a grid of one
// point or of equal values is only centred.
void convert2map(const density& map, int s, int flag);

// ---- Filters ----------------------------------------------------------------------

// Filters a block of grid values in place by the map's filter_type: 1
// THRESHOLD (a < val1 -> 0), 2 THRESHOLD2 (a < val1 -> 0, a >= val2 ->
// val2), 3 SQUARE, 4 LAPLACIAN (26 a - the 26 neighbours, clipped at 0, at
// the inner points of the block strictly inside the map; 0 elsewhere); any
// other type clears the block. The block has bounds (-hz..hz, -hy..hy,
// -hx..hx) around the centre (cx, cy, cz), z fastest in memory. Mode 0:
// block positions are grid indices and only points of the map take part;
// mode 1: the map is stored centred (grid index g along an axis of n points
// at g - n/2 - 1); other modes: every point takes part. Points that do not
// take part become 0. A value that is not a number passes the comparisons.
void rho_filter(const density& map, int cx, int cy, int cz, int hz, int hy, int hx, double* block, int mode);

// ---- Rigid moves ------------------------------------------------------------------

// The rotation of the Euler angles (radians): A = Rz(psi) Rx(theta) Rz(phi),
// row-major a[3 * row + column].
void euler_matrix(double phi, double theta, double psi, double a[9]);
// Working coordinates of structure s := its reference coordinates turned by
// A, then shifted so that their mass-weighted centre (over the structure's
// stored total mass) falls on the stored centre com; (dx, dy, dz) the shift
// removed.
void rotateandtranslatepdb(int s, double phi, double theta, double psi, double& dx, double& dy, double& dz);
// newgridprot := gridprot with every value sent to the grid point nearest
// to A p - d (p its grid indices, d in grid steps); values sent off the grid
// are dropped, points reached from none stay 0. Nothing when the grids are
// not allocated for the map.
void rotateandtranslatemap(const density& map, double phi, double theta, double psi, double dx, double dy,
                           double dz);

// ---- Scores and the best-pose list --------------------------------------------------

// The overlap of the selected atoms of structure s with the map. Mode 1:
// sum of mass x map value at each atom's nearest grid point. Mode 2: sum
// over each atom's kernel window of map value x kernel (the kernel window
// passed through the LAPLACIAN filter first when the map's filter is 4),
// logged. Other modes 0.
void ccf_pdb2map(const density& map, int s, double& score, int mode);
// The correlation of the model density of structure s (all atoms) with the
// map inside its mask (the points of positive model density), divided by n
// rather than n - 1; gridprot is left standardised in the mask and
// gridprot_sqr_sum, gridprot_avg hold the mask's statistics (logged). 0.0
// when the mask has fewer than two points or either density is constant
// on it.
void lccf_pdb2map(const density& map, int s, double& score);
// Replaces the work grids newgriddock of em_common by nk grids of nz x ny
// x nx zeros, bounds (1..nk, 1..nz, 1..ny, 1..nx), and returns them for the
// caller to fill. Refused with ierr 1 and no grid left (the old one is
// released either way): an extent below 1 (121), no memory (162).
kor::garray<double, 4>* set_newgriddock(int nk, int nz, int ny, int nx, int& ierr);
// Sum over z = 1..zr, y = 1..yr, x = 1..xr (z outermost) of
// float(newgriddock(k, z, y, x)) x grid(z, y, x), each product in single
// precision, the sum in double; logged. A range below 1 sums nothing.
// Refused with ierr 1, score 0.0 and no note: a map without a grid (109),
// no work grid set (118), k not one of its grids (119), a range beyond the
// work grid or the map (120, naming the axis and which).
void ccf_map2map(const density& map, int k, int xr, int yr, int zr, double& score, int& ierr);
// Sum over the inclusive index ranges of grid(z, y, x) x newgridprot(z - sz,
// y - sy, x - sx) (s the truncated grid_shift of structure s), logged; terms
// whose indices fall off either grid are left out, and the score is 0.0
// when newgridprot is not allocated for the map.
void ccf_map2mapnew(const density& map, int xlo, int ylo, int zlo, int xhi, int yhi, int zhi, double& score,
                    int s);
// Inserts the pose of structure s (its working coordinates) at rank
// position of its best-pose list; first = 1 restarts the slot count (slot 1
// holds the starting pose) and is cleared.
void keep_bestccf(int s, double score, int position, int& first);

// ---- Grid geometry ------------------------------------------------------------------

// Mass-weighted centre of structure k (over its stored total mass; the
// centre is left unchanged when that mass is 0): of the reference
// coordinates (com) or of the working coordinates (comnew).
void com(int k);
void comnew(int k);
// Bounding box of structure k (unchanged for a structure without atoms):
// of the reference coordinates (minmax) or the working coordinates
// (minmaxnew).
void minmax(int k);
void minmaxnew(int k);
// Clamps the shift so that the box of structure k moved by minus the shift
// lies in [1.0, n * voxel_size] per axis (the upper bound decides when the
// box is wider than the map).
void backtogrid(const density& map, int k, double& dx, double& dy, double& dz);
// A random vector: cos a2, sin a2, u3 sin a1 cos a1 (a = 2 pi u) from three
// uniform draws of the fitting's own generator, restarted with its default
// seed first.
void ran_vec(float v[3]);
// One uniform draw in [0, 1) of the fitting's generator (the trial shifts
// and acceptance tests of the search), and its restart with the default
// seed.
double em_random();
void em_random_restart();

// ---- The density restraint ---------------------------------------------------------

// Prepares the density restraint of the model: structure 1 of em_common
// takes the model's atoms (names, masses, map-frame coordinates), the
// selected real atoms (indices 1..natm of the nsel given), the model
// density on the map's grid and the map's ccf_norm. Refused with ierr 1
// and a message: a map without a grid (109), a voxel size or resolution
// not above 0 (117), a density type whose score has no gradient (110), a
// model without atoms, grids that cannot be allocated, and with the CCF
// score a zero normaliser (112).
void allocate_em(density& map, const memory_model::model& mdl, int nsel, const int* isel,
                 const memory_libraries::libraries& libs, int& ierr);
// True when em_common holds the restraint's set-up for this map and model
// (natm atoms) and nothing has replaced or released it since.
bool setup_current(const density& map, const void* model, int natm);
// The density term at the model's coordinates: weighted_score := weight x
// score (CCF: the kernel overlap of the selected atoms / ccf_norm; LCCF:
// the local correlation); with deriv the gradient of -weighted_score with
// respect to the selected atoms' coordinates is added to dvx, dvy, dvz.
// Weight 0 does nothing else. A set-up that is not current for this map
// and model is refused: message 111, ierr 1, nothing changed.
void density_forces(density& map, const void* model, bool deriv, const float* x, const float* y, const float* z,
                    float* dvx, float* dvy, float* dvz, float weight, int natm, int& ierr);

// ---- Map writers ---------------------------------------------------------------------

// The name of the map file that the writers below make: the trimmed root,
// "." and the trimmed format text as given (EM_map.XPLOR, out.mrc).
std::string map_file_name(std::string_view root, std::string_view format);
// The map's grid to root + "." + format (EM_FILE_FORMAT "XPLOR MRC", the text
// as given), replacing the file only when it is complete.
void write_density_em(const density& map, std::string_view format, std::string_view root, int& ierr);
// newgridprot (the model density of structure s) to root + "." + format.
void write_density(const density& map, int s, std::string_view format, std::string_view root, int& ierr);
// A cubic grid (n^3 values, z fastest) as an X-PLOR text map to the open
// file; title is the file name that the title line names.
void write_density_xplor(kor_file* fh, std::string_view title, const float* grid, int n);

// Reads the single word of an EM option (compared in upper case) into its
// 1-based position among the allowed words; ALL is refused (message 105).
// ierr 1 after the message.
int em_option(std::string_view allowed, std::string_view value, std::string_view name, int& ierr);

// Nearest integer, halves away from zero; values beyond 1e9 in magnitude
// (and NaN) give +-1e9, far outside any grid.
inline int nint(double v) {
  if (!(v < 1.0e9 && v > -1.0e9)) [[unlikely]]
    return v > 0 ? 1000000000 : -1000000000;
  const double t = static_cast<double>(static_cast<long long>(v));  // toward zero, exact
  const double f = v - t;                                           // exact
  return static_cast<int>(t) + (f >= 0.5) - (f <= -0.5);
}

}  // namespace em_routines
