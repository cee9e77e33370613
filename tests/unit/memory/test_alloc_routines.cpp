// Capacity raising and the memory report over the lists of live objects.
#include <gtest/gtest.h>

#include "common/dynmem_common.h"
#include "common/restr_common.h"
#include "memory/memory_alignment.h"
#include "memory/memory_model.h"
#include "memory_fixtures.h"
#include "memory/alloc_routines.h"
#include "exported/format_routines.h"

// Sets counts and capacities on an object, calls its grower and checks the resulting capacities,
// array extents and kept values; a capacity is raised to the count but not lowered to it. The
// growers also write a memory report. MemoryLog collects its lines for the length of a block, and
// the number given to it selects nothing, one line with the total, or a table.
TEST(CapacityRaising, CountsAtOrBelowCapacityChangeNothing) {
  memory_pseudo_atoms::pseudo_atoms p;
  memory_pseudo_atoms::init_pseudo_atoms(p);
  p.maxpsd = 30;
  memory_pseudo_atoms::alloc_pseudo_atoms(p);
  p.iatpsd(3) = 11;
  // Against the capacity of 30, 12 atoms change nothing, while 40 indices raise maxindpsd to 40. A
  // count of 0 still leaves a capacity of 1.
  p.npsd = 12;
  p.nindpsd = 40;
  p.npsdsv = 0;
  alloc_routines::amaxpseudo_atoms(p);
  EXPECT_EQ(p.maxpsd, 30);
  EXPECT_EQ(p.maxindpsd, 40);
  EXPECT_EQ(p.maxpsdsv, 1);
  EXPECT_EQ(p.iatpsd.extent(), 30);
  EXPECT_EQ(p.indpsd.extent(), 40);
  EXPECT_EQ(p.iatpsd(3), 11);

  memory_symmetry::symmetry s;
  memory_symmetry::init_symmetry(s);
  EXPECT_FALSE(s.wghsym.allocated());
  s.natmsym = 6;
  s.nsegsym = 2;
  alloc_routines::amaxsymmetry(s);
  EXPECT_EQ(s.maxatmsym, 6);
  EXPECT_EQ(s.maxsegsym, 2);
  EXPECT_EQ(s.iatsym2.extent(), 6);
  EXPECT_EQ(s.isegsym.extent(), 2);
  // Slot 6 is the last one, so shrinking to the later count of 2 would lose it.
  s.wghsym(6) = 0.5f;
  s.natmsym = 2;
  alloc_routines::amaxsymmetry(s);
  EXPECT_EQ(s.maxatmsym, 6);
  EXPECT_EQ(s.wghsym(6), 0.5f);
}

TEST(MemoryReport, LevelsOfTheReport) {
  kortest::Initialized init;
  restr_common.maxphycns = 2;
  memory_alignment::alignment* aln = memory_alignment::new_alignment();
  {
    kortest::MemoryLog mem(0);
    alloc_routines::amaxalignment(*aln);
    EXPECT_TRUE(mem.lines().empty());
    EXPECT_EQ(alloc_routines::mem_allocated(0, "amaxalignment"), 0);
    EXPECT_TRUE(mem.lines().empty());
  }
  {
    kortest::MemoryLog mem(1);
    alloc_routines::amaxalignment(*aln);
    ASSERT_EQ(mem.lines().size(), 1u);
    // 301 / 1024 gives 0.294 KiB. The routine name is right-aligned in 15 characters.
    EXPECT_EQ(mem.lines()[0],
              "\nDynamically allocated memory at   amaxalignment [B,KiB,MiB]:          301       0.294     0.000");
  }
  {
    kortest::MemoryLog mem(2);
    alloc_routines::amaxalignment(*aln);
    ASSERT_GE(mem.lines().size(), 3u);
    EXPECT_EQ(mem.lines()[0], "\nStatus of dynamic memory allocation in routine: amaxalignment\n"
                              "       Variable T   L1      U1   L2      U2   L3      U3      Size      Bytes\n" +
                                  std::string(77, '-'));
    EXPECT_EQ(mem.lines()[1], "        alnment s    1       1                                 301        301");
    // An empty list still gets its row, with upper bound 0.
    EXPECT_EQ(mem.lines()[2], "         models s    1       0                                   0          0");
  }
  memory_alignment::free_alignment(aln);
  {
    kortest::MemoryLog mem(1);
    EXPECT_EQ(alloc_routines::mem_allocated(1, "amaxgroup_restraints"), 0);
    ASSERT_EQ(mem.lines().size(), 1u);
    // The name is cut to its first 15 characters.
    EXPECT_EQ(mem.lines()[0],
              "\nDynamically allocated memory at amaxgroup_restr [B,KiB,MiB]:            0       0.000     0.000");
  }
}
