// Decoys of a native chain for checking the PSZ assessment, shared by the
// unit tests and the held-back check in bench/: the same coordinates with
// the residue types of the non-glycine residues permuted (glycines keep
// their place, so that no residue gains or loses its C-beta), and the native
// with every atom displaced at random so that the RMS displacement is 4 A.
// Both from a fixed seed. No test framework here.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "memory/memory_model.h"

namespace kortest {

// Permutes the residue types of the model's residues other than glycine
// (type code of GLY given).
inline void shuffle_sequence(memory_model::model& mdl, int gly_type, uint32_t seed) {
  std::vector<int> positions, types;
  for (int r = 1; r <= mdl.seq.nres; ++r)
    if (mdl.seq.irestyp(r) != gly_type) positions.push_back(r), types.push_back(mdl.seq.irestyp(r));
  std::mt19937 gen(seed);
  for (size_t i = types.size(); i > 1; --i) {
    std::uniform_int_distribution<size_t> pick(0, i - 1);
    std::swap(types[i - 1], types[pick(gen)]);
  }
  for (size_t k = 0; k < positions.size(); ++k) mdl.seq.irestyp(positions[k]) = types[k];
}

// Moves every real atom by a Gaussian displacement of rms / sqrt(3) per axis.
inline void perturb_coordinates(memory_model::model& mdl, float rms, uint32_t seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> d(0.0f, rms / std::sqrt(3.0f));
  for (int i = 1; i <= mdl.cd.natm; ++i) {
    mdl.cd.x(i) += d(gen);
    mdl.cd.y(i) += d(gen);
    mdl.cd.z(i) += d(gen);
  }
}

}  // namespace kortest
