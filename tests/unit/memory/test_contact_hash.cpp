// The contact hash of a model (its non-bonded exclusion list) filled with
// the atom pairs of a real structure: pairs stay in their bucket and slot
// while the buckets and their entry capacity grow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/restr_common.h"
#include "memory/memory_model.h"
#include "memory_fixtures.h"
#include "memory/alloc_routines.h"

using memory_hash_contacts::hash_contacts;

namespace {

struct atom {
  float x, y, z;
};

// The ATOM and HETATM coordinates of a PDB file.
std::vector<atom> read_atoms(const std::string& path) {
  std::vector<atom> v;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 54 || (line.compare(0, 4, "ATOM") != 0 && line.compare(0, 6, "HETATM") != 0)) continue;
    v.push_back({std::stof(line.substr(30, 8)), std::stof(line.substr(38, 8)), std::stof(line.substr(46, 8))});
  }
  return v;
}

// The table's use by the exclusion list: set-up for n atoms, the bucket of
// a pair, insertion and lookup.
void setup(hash_contacts& h, int n) {
  h.nbuckets = 8 * n;
  if (h.nbuckets > h.maxbuckets) alloc_routines::amaxhash_contacts(h);
  for (int b = 1; b <= h.nbuckets; ++b) h.nentries(b) = 0;
}
int bucket(const hash_contacts& h, int i, int j, int n) {
  if (i > j) std::swap(i, j);
  const int m = (j - i) % 8;
  return (m * n + j) % h.nbuckets + 1;
}
void insert(hash_contacts& h, int i, int j, int n) {
  if (i > j) std::swap(i, j);
  const int b = bucket(h, i, j, n);
  const int k = ++h.nentries(b);
  if (k > h.maxentries) {
    h.maxentries = k;
    alloc_routines::amaxhash_contacts(h);
  }
  h.ientry(k, b) = i;
  h.jentry(k, b) = j;
}
bool find(const hash_contacts& h, int i, int j, int n) {
  if (i > j) std::swap(i, j);
  const int b = bucket(h, i, j, n);
  for (int k = 1; k <= h.nentries(b); ++k)
    if (h.ientry(k, b) == i && h.jentry(k, b) == j) return true;
  return false;
}

// A file of the test data directory (an absolute path: the working
// directory does not matter).
std::string data_file(const std::string& name) { return kortest::data_dir() + "/" + name; }

float dist2(const atom& a, const atom& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

TEST(ContactHash, StoresAndFindsPairsOfARealStructureAcrossGrowth) {
  const std::vector<atom> atoms = read_atoms(data_file("1znf.pdb"));
  ASSERT_GT(atoms.size(), 150u);
  kortest::Initialized init;
  restr_common.maxphycns = 2;
  memory_model::model* mdl = memory_model::new_model();
  hash_contacts& h = mdl->hash;
  ASSERT_EQ(h.maxbuckets, 1);
  ASSERT_EQ(h.maxentries, 4);

  // Two passes: the first half of the atoms, then all of them, so that the
  // bucket capacity grows between the passes and the entry capacity within.
  for (int n : {static_cast<int>(atoms.size() / 2), static_cast<int>(atoms.size())}) {
    setup(h, n);
    EXPECT_GE(h.maxbuckets, 8 * n);
    std::map<int, std::vector<std::pair<int, int>>> expected;  // bucket -> pairs in slot order
    std::vector<std::pair<int, int>> far;
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i < j; ++i) {
        if (dist2(atoms[i - 1], atoms[j - 1]) < 8.0f * 8.0f) {
          // Alternate the argument order: the table sorts each pair.
          if ((i + j) % 2) insert(h, i, j, n);
          else insert(h, j, i, n);
          expected[bucket(h, i, j, n)].push_back({i, j});
        } else if (far.size() < 500) {
          far.push_back({i, j});
        }
      }
    EXPECT_GT(h.maxentries, 4) << "the entry capacity should have grown";
    size_t stored = 0;
    for (const auto& [b, pairs] : expected) {
      ASSERT_EQ(h.nentries(b), static_cast<int>(pairs.size()));
      for (size_t k = 0; k < pairs.size(); ++k) {
        EXPECT_EQ(h.ientry(int(k) + 1, b), pairs[k].first);
        EXPECT_EQ(h.jentry(int(k) + 1, b), pairs[k].second);
        EXPECT_TRUE(find(h, pairs[k].second, pairs[k].first, n));
      }
      stored += pairs.size();
    }
    EXPECT_GT(stored, 1000u);
    for (auto [i, j] : far) EXPECT_FALSE(find(h, i, j, n));
  }
  const int64_t bytes = memory_hash_contacts::mem1hash_contacts(h, "", 0);
  EXPECT_EQ(bytes, 12 + 4 * int64_t(h.maxbuckets) * (1 + 2 * h.maxentries));
  memory_model::free_model(mdl);
}
