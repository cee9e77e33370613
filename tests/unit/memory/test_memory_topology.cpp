// The topology library: residue-type and patch-type record arrays (growth by
// index with whole-record copies, fresh records, refusal of bad bounds) and
// the topology's measure inside a libraries object.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "exported/strpool.h"
#include "memory/memory_libraries.h"
#include "memory/memory_patch_type.h"
#include "memory/memory_residue_type.h"
#include "memory/memory_topology.h"
#include "memory_fixtures.h"

using memory_patch_type::patch_type;
using memory_residue_type::residue_type;
using namespace memory_residue_type;
using namespace memory_patch_type;

namespace {
std::string text(const char* p, size_t n) { return std::string(p, n); }

// Marks record i so that a copy can be recognised.
void mark(residue_type& rt, int i) {
  rt.natm = i;
  rt.nbond = 2 * i;
  // The last elements of the tables are marked, so a copy that stopped short of a table's end is
  // caught. Halves of small integers are exact in float, which lets is_marked compare with ==.
  rt.atmchg[99] = 0.5f * i;
  rt.icval[199][4] = 1.0f + i;
  std::memcpy(rt.atmnam[0], "CA    ", 6);
  rt.atmtypsub[10][99][3] = 'X';
  std::memcpy(rt.patch[1], "CTER", 4);
  rt.defined = 1;
}
bool is_marked(const residue_type& rt, int i) {
  return rt.natm == i && rt.nbond == 2 * i && rt.atmchg[99] == 0.5f * i && rt.icval[199][4] == 1.0f + i &&
         text(rt.atmnam[0], 6) == "CA    " && rt.atmtypsub[10][99][3] == 'X' && text(rt.patch[1], 4) == "CTER" &&
         rt.defined == 1;
}
bool is_fresh(const residue_type& rt) {
  residue_type ref;  // as init_restyp leaves it
  // Comparing all bytes instead of chosen fields means that anything left over from an earlier
  // record fails the check, wherever it lies.
  return std::memcmp(&rt, &ref, sizeof rt) == 0;
}

// EXPECT_EXIT matches its pattern against the child's standard error, so the log text has to be
// sent there to be seen.
void log_to_stderr(void*, const char* t) { std::fprintf(stderr, "%s\n", t); }
}  // namespace

TEST(ResidueType, InitialValues) {
  residue_type rt;
  EXPECT_EQ(rt.natm, 0);
  EXPECT_EQ(rt.nic, 0);
  EXPECT_EQ(rt.atmchg[0], 0.0f);
  EXPECT_EQ(text(rt.bond[199][1], 7), "       ");
  EXPECT_EQ(text(rt.atmtypsub[10][99], 4), "    ");
  EXPECT_EQ(text(rt.patch[0], 4), "NONE");
  EXPECT_EQ(text(rt.patch[1], 4), "NONE");
  EXPECT_EQ(restyp_bytes, 33644);
}

TEST(ResidueType, GrowthKeepsRecordsAndInitialisesNewOnes) {
  restyp_array a;
  alloc1restyp(a, 1, 5, true, "t", "restyp");
  for (int i = 1; i <= 5; ++i) mark(a(i), i);
  // Same bounds: nothing is touched, not even with keep off.
  const residue_type* before = a.data();
  alloc1restyp(a, 1, 5, false, "t", "restyp");
  // A reallocation with keep off would have reset the records, so the same address and an intact
  // record 3 show that the call returned early.
  EXPECT_EQ(a.data(), before);
  EXPECT_TRUE(is_marked(a(3), 3));

  alloc1restyp(a, 1, 8, true, "t", "restyp");
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(is_marked(a(i), i)) << i;
  for (int i = 6; i <= 8; ++i) EXPECT_TRUE(is_fresh(a(i))) << i;

  // Shrinking keeps what lies inside the new bounds.
  alloc1restyp(a, 1, 2, true, "t", "restyp");
  EXPECT_EQ(a.ub(), 2);
  EXPECT_TRUE(is_marked(a(2), 2));
  // Without keep every element starts fresh.
  alloc1restyp(a, 1, 4, false, "t", "restyp");
  // Record 1 still carried its mark before this call; finding it fresh shows that the old contents
  // were dropped and not copied.
  EXPECT_TRUE(is_fresh(a(1)));
}

TEST(ResidueType, MeasureOfTheArray) {
  restyp_array a;
  // An array that was never allocated measures as 0 bytes.
  EXPECT_EQ(mem1restyp(a, "", 0), 0);
  alloc1restyp(a, 1, 3, true, "t", "restyp");
  EXPECT_EQ(mem1restyp(a, "", 0), 3 * 33644);
  kortest::MemoryLog mem(1);
  EXPECT_EQ(mem1restyp(a, "restyp", 2), 3 * 33644);
  EXPECT_EQ(mem.lines().size(), 1u);
}

using ResidueTypeDeathTest = ::testing::Test;

TEST_F(ResidueTypeDeathTest, BoundsBelowTheLowerBoundEndTheRun) {
  // Also the empty range 1..0: a residue-type array is never empty.
  for (int upper : {0, -3}) {
    // The statement runs in a child process, so neither the exit nor the log function set there
    // affects the tests that follow.
    EXPECT_EXIT(
        ([upper] {
          kor_log_function_set(log_to_stderr, nullptr, nullptr);
          restyp_array a;
          alloc1restyp(a, 1, upper, true, "alloc_topology", "restyp");
        }()),
        ::testing::ExitedWithCode(1), "ABNORMAL TERMINATION");
  }
  EXPECT_EXIT(
      ([] {
        kor_log_function_set(log_to_stderr, nullptr, nullptr);
        patchtyp_array a;
        int status = 0;
        // Passing a status does not turn the refusal into a return value: the run still ends with
        // code 1.
        alloc1patchtyp(a, 1, 0, true, "alloc_topology", "patchtyp", &status);
      }()),
      ::testing::ExitedWithCode(1), "ABNORMAL TERMINATION");
}

TEST(PatchType, NewPatchHasEmptyDeletionListsWhateverItsTablesHold) {
  patchtyp_array a;
  alloc1patchtyp(a, 1, 1, true, "t", "patchtyp");
  patch_type& p = a(1);
  p.ndelatm = 3;
  p.ndelbond = 2;
  p.idelatm[0] = 42;
  std::memcpy(p.delbond[0][0], "CB     ", 7);
  p.rt.natm = 4;
  // Only the counts and the residue record inside the patch are reset. The counts say how much of
  // each deletion table is in use, so the 42 in idelatm is out of reach once ndelatm is 0.
  init_patchtyp(p);
  EXPECT_EQ(p.ndelatm, 0);
  EXPECT_EQ(p.ndelbond, 0);
  EXPECT_EQ(p.ndeldihe + p.ndelangl + p.ndelimpr, 0);
  EXPECT_EQ(p.rt.natm, 0);
  EXPECT_EQ(text(p.rt.patch[0], 4), "NONE");
  EXPECT_EQ(p.idelatm[0], 42);  // tables beyond the counts are not touched
  // Growth keeps a patch whole, deletion tables included.
  alloc1patchtyp(a, 1, 60, true, "t", "patchtyp");
  EXPECT_EQ(a(1).idelatm[0], 42);
  EXPECT_EQ(text(a(1).delbond[0][0], 7), "CB     ");
  EXPECT_EQ(a(60).ndelatm, 0);
  EXPECT_EQ(text(a(60).rt.patch[1], 4), "NONE");
  // The measure goes by the array's size, not by how much of each patch is used: 60 * 18620 =
  // 1117200.
  EXPECT_EQ(mem1patchtyp(a, "", 0), 60 * 18620);
}

TEST(Topology, FreshLibrariesTopology) {
  kortest::Initialized init;
  auto* libs = memory_libraries::new_libraries();
  // The topology lives inside the libraries object, so it is reached by reference and released by
  // free_libraries, not on its own.
  const memory_topology::topology& t = libs->tpl;
  EXPECT_EQ(t.submodel, 3);
  EXPECT_EQ(t.nresdef, 0);
  EXPECT_EQ(t.nreads, 0);
  EXPECT_EQ(t.nsubmodel, 0);
  EXPECT_EQ(t.npatchtyp, 0);
  EXPECT_EQ(t.maxpatchtyp, 1);
  EXPECT_EQ(t.restyp.ub(), 1);
  EXPECT_EQ(t.patchtyp.ub(), 1);
  EXPECT_EQ(t.amrt.ub(), 1);
  // The one residue-type record and the one patch record account for 33644 and 18620 of the 52300
  // bytes.
  EXPECT_EQ(memory_topology::mem1topology(t, "", 0), 33644 + 32 + 4 + 18620);
  // The topology owns an empty pool of patch names, released with it.
  ASSERT_NE(t.patnam, nullptr);
  EXPECT_EQ(t.patnam->count, 0u);
  // Numbers from the pool start at 1, so the first name added to an empty pool gets 1.
  EXPECT_EQ(strpool_addn(t.patnam, "NTER"), 1);
  memory_libraries::free_libraries(libs);
}

TEST(Topology, PatchCapacityGrowsOnItsOwn) {
  kortest::Initialized init;
  auto* libs = memory_libraries::new_libraries();
  memory_topology::topology& t = libs->tpl;
  t.patchtyp(1).ndelatm = 2;
  // maxpatchtyp is the wanted capacity and alloc_topology brings the array up to it. Patch 1 keeps
  // its count of 2 through the growth, and restyp stays at 1 because nothing asked for more
  // residue types.
  t.maxpatchtyp = 50;
  memory_topology::alloc_topology(t, *libs);
  EXPECT_EQ(t.patchtyp.ub(), 50);
  EXPECT_EQ(t.patchtyp(1).ndelatm, 2);
  EXPECT_EQ(t.restyp.ub(), 1);
  memory_libraries::free_libraries(libs);
}
