// Model assessment by the PSZ score: two statistical potentials of mean
// force (a distance-dependent pair potential between C-alpha and C-beta
// atoms, and a surface potential by the number of C-beta neighbours of each
// C-beta atom), read from the installation's pair and surface libraries,
// evaluated on the first chain of a model (lk_list) against 200 shuffled
// sequences, and combined with the model's compactness and its sequence
// identity to its template:
//   PSZ = 1 - cos(s) ^ ((C + s) / exp(z_c)),
// s the identity as a fraction, C the compactness, z_c the z-score of the
// combined energy E_p / sd_p + E_s / sd_s among the shuffles.
//
// The exported kor_assess_model and kor_assess_psz (korvanel.h) are defined
// here. Failures are run-time error lines and a status; nothing ends the
// process. Every assessment draws its shuffles from a generator started
// afresh from seed 0, so that one model gets one score in a process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "routines/assessment/lk_list.h"

namespace memory_model {
struct model;
}
namespace memory_libraries {
struct libraries;
}

namespace assess_routines {

// Dimensions of the two tables, slowest first: first-atom type, second-atom
// type, sequence-separation class, distance bin; residue type, count bin.
inline constexpr int kPairDims[4] = {40, 40, 7, 30};
inline constexpr int kSurfDims[2] = {20, 20};
inline constexpr int kPairSize = 40 * 40 * 7 * 30;
inline constexpr int kSurfSize = 20 * 20;

// The flat row-major index (last index fastest) of ndim (2..5) indices;
// -1 (with an error line) for another dimension count or an index outside
// its dimension.
long Get_MFP_Index(int ndim, const int* index, const int* dims);

// The library files: one value per data line ("%d%d%d%d%lf" or
// "%d%d%lf": the integers, then the value), placed by the order of the
// lines (last index fastest); lines starting with "#" are comments. 0 on
// success; 1 after an error line (the file cannot be opened (IOError), a
// line that is not such a data line, a value that is not finite, fewer
// lines than the table needs (FileFormatError)). table must hold the
// product of the dimensions; it is left partly filled on failure.
int Read_MFP_Pair(const char* file, double* table, int d1, int d2, int d3, int d4);

// What separates the numbers of a line of these tables: a blank, a tab, a
// vertical tab or a form feed (a carriage return ends the line, as the file
// layer reads lines).
inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
int Read_MFP_Surf(const char* file, double* table, int d1, int d2);

// The terms of the pair energy: for every pair of nodes a before b with a
// sequence separation of 3 or more (100 across chains; classes 3..8 ->
// 0..5, 9 and more -> 6) and a distance 0 < d <= cutoff, the pair and the
// offset class x nbins + bin (bin k for width k < d <= width (k + 1)).
struct pair_term {
  int a, b, offset;
};
std::vector<pair_term> pair_terms(const lk_list::atom_list& list, double cutoff, double width, int nbins);
double sum_pair_terms(const lk_list::atom_list& list, const std::vector<pair_term>& terms, const double* table);
// The count bin of every node (-1 for none): neighbours within 10.0 counted,
// c > largest -> the last bin, else k with width k < c <= width (k + 1).
std::vector<int> surface_bins(lk_list::atom_list& list, double largest, double width, int nbins);
double sum_surface_terms(const lk_list::atom_list& list, const std::vector<int>& bins, const double* table,
                         int nbins);

// The two energies from the nodes' type codes, and the compactness: the
// summed residue volumes of the C-alpha nodes over the volume of the sphere
// whose diameter is the largest C-alpha distance. The energies return -1.0e30
// with an error line for a dimension count other than 4 (pair) or 2
// (surface).
double Calc_Pair_Energy(const lk_list::atom_list& list, const double* table, int ndim, const int* dims,
                        double cutoff, double width, double& energy);
double Calc_Surface_Energy(lk_list::atom_list& list, const double* table, int ndim, const int* dims,
                           double largest, double width, double& energy);
double Calc_Compactness(const lk_list::atom_list& list);

// Statistics over n >= 2 values (n below 2: the mean, and 0.0 for the
// deviation); the z-score is 9999.0 when the deviation is exactly 0.
double Obtain_Average(const double* values, int n);
double Obtain_St_Dev(const double* values, int n);
double Obtain_Z_Score(double value, const double* values, int n);

// The subtractive generator of the shuffles (modulus 10^9, seed constant
// 161803398), its state of 55 numbers and two positions.
struct random_state {
  int32_t table[56] = {};
  int first = 0, second = 0;
  bool initialized = false;
};
// The next number in [0, 1): a negative seed, or an uninitialized state,
// starts the state from the seed first (the seed then becomes 1).
float Get_Random_Number(random_state& state, int& seed);

struct Residue_Cell {
  char letter;
  float key;
};
// The cells in the order of an exchange sort by key (for each position in
// turn, a later key not greater than the one there swaps with it).
void Order_By_Key(std::vector<Residue_Cell>& cells);
// Shuffle i: seed -i, a new key per cell from the generator, then the cells
// ordered by key (Order_By_Key).
void Shuffle_Sequence(std::vector<Residue_Cell>& cells, int i, random_state& state);

struct psz_result {
  float score, compactness, pair_energy, surface_energy, combined_energy, pair_z, surface_z, combined_z;
};
// The assessment of the chain (chain[0]; "_" the first chain) with the
// sequence identity seq_id (a fraction; negative: the model's own seq_id /
// 100). Writes the report; with result given stores the eight values.
// Returns 0 on success, 1 after an error line.
// The calibration of the score to the potentials: the sigmoid takes
// z' = scale * z * (100 / N) ^ length_power + shift for the combined z-score z
// of N residues (identity: scale 1, power 0, shift 0, the z-score itself).
struct psz_calibration {
  double scale = 1.0, length_power = 0.0, shift = 0.0;
};
// Reads a calibration file (lines "SCALE v", "LENGTH_POWER v", "SHIFT v";
// "#" comments): 0, or 1 after an error in the run log.
int Read_PSZ_Calibration(const char* file, psz_calibration& cal);
int PSZ_Assess(const memory_model::model& mdl, const memory_libraries::libraries& libs, const char* surface_file,
               const char* pair_file, const char* chain, double seq_id, psz_result* result,
               const psz_calibration& cal = psz_calibration());

}  // namespace assess_routines
