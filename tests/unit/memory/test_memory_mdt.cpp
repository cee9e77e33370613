// Feature-table and feature-library handles: initial state, the built-in
// registry, and release.
#include <gtest/gtest.h>

#include <glib.h>

#include <cstring>
#include <set>
#include <string>

#include "memory/memory_kor_mdt.h"
#include "memory/memory_mdt_library.h"
#include "memory/mdt_storage.h"

TEST(MdtHandles, FreshTable) {
  kor_mdt t;
  // The fill pattern makes every field nonzero beforehand, so a field that the initialiser forgets
  // to set shows up in the checks.
  std::memset(&t, 0x5a, sizeof t);
  memory_kor_mdt::init_kor_mdt(t);
  EXPECT_EQ(t.nelems + t.maxelems + t.nfeat + t.maxfeat, 0);
  EXPECT_EQ(t.features, nullptr);
  EXPECT_EQ(t.elems, nullptr);
  EXPECT_EQ(t.elemtype, 1);
  EXPECT_EQ(t.nprotscope, 0);
  for (int32_t f : t.iusedata) EXPECT_EQ(f, 0);
  memory_kor_mdt::dealloc_kor_mdt(t);
  // Storage the table code allocated is released.
  memory_kor_mdt::init_kor_mdt(t);
  // Both blocks come from the GLib allocator and ownership passes to the table, so the test does
  // not free them itself.
  t.elems = g_malloc0(64);
  t.features = g_new0(mdt_feature, 2);
  memory_kor_mdt::dealloc_kor_mdt(t);
}

TEST(MdtHandles, FreshLibraryHasTheBuiltInRegistry) {
  mdt_library lib;
  std::memset(&lib, 0x5a, sizeof lib);
  memory_mdt_library::init_mdt_library(lib);
  EXPECT_EQ(lib.nlibfeat, 88);
  EXPECT_EQ(lib.maxlibfeat, 93);
  EXPECT_EQ(lib.idisttype, 0);
  EXPECT_EQ(lib.iresgrp, 1);
  EXPECT_EQ(std::string(lib.distatm[0], 4), "CA  ");
  EXPECT_EQ(std::string(lib.distatm[1], 4), "CA  ");
  // Feature numbers that have no registry entry. There are 22 of them, which leaves 88 - 22 = 66
  // registered features for the count below.
  const std::set<int> unused = {11, 12, 35, 36, 37, 38, 45, 46, 66, 73, 74, 77, 78, 79,
                                80, 81, 82, 83, 84, 85, 86, 87};
  int registered = 0;
  for (int k = 1; k <= lib.nlibfeat; ++k) {
    // Feature numbers start at 1 and the array at 0, so feature 16 is found at index 15.
    const mdt_libfeature& f = lib.libfeatures[k - 1];
    if (unused.count(k)) {
      EXPECT_EQ(f.name, nullptr) << k;
      EXPECT_EQ(f.ndatfil, 0) << k;
      EXPECT_EQ(f.nbins, 0) << k;
    } else {
      ASSERT_NE(f.name, nullptr) << k;
      // Each name carries its own number in parentheses, so an entry stored one place off is
      // caught.
      EXPECT_NE(std::string(f.name).find("(" + std::to_string(k) + ")"), std::string::npos) << f.name;
      ++registered;
    }
  }
  EXPECT_EQ(registered, 66);
  EXPECT_STREQ(lib.libfeatures[0].name, "RESIDUE TYPE OF A (1)");
  const mdt_libfeature& dist = lib.libfeatures[15];  // 16: DISTANCE IN A
  EXPECT_EQ(dist.ikind, 2);
  EXPECT_EQ(dist.iflag, 1);
  ASSERT_EQ(dist.ndatfil, 1);
  EXPECT_EQ(dist.idatfil[0], 1);
  const mdt_libfeature& phi = lib.libfeatures[6];  // 7: PHI OF A
  ASSERT_EQ(phi.ndatfil, 2);
  EXPECT_EQ(phi.idatfil[1], 13);
  memory_mdt_library::dealloc_mdt_library(lib);
  EXPECT_EQ(lib.libfeatures, nullptr);
  // Release clears the pointer but leaves both counts, so a nonzero count does not prove that the
  // entries still exist.
  EXPECT_EQ(lib.nlibfeat, 88);
  EXPECT_EQ(lib.maxlibfeat, 93);
}

TEST(MdtHandles, ReleasingAnEmptyOrBinnedRegistry) {
  mdt_library lib;
  mdt_libfeatures_init(lib);
  mdt_libfeatures_free(lib);  // only the (absent) entry storage
  EXPECT_EQ(lib.libfeatures, nullptr);
  // Bins with symbols, as the bin library reader leaves them, are released.
  memory_mdt_library::init_mdt_library(lib);
  mdt_libfeature& f = lib.libfeatures[0];
  f.nbins = 2;
  f.bins = g_new0(mdt_bin, 2);
  // Only the first bin gets a symbol; the second keeps its null pointer, so bins of both kinds are
  // present at release.
  f.bins[0].symbol = g_strdup("A");
  memory_mdt_library::dealloc_mdt_library(lib);
}
