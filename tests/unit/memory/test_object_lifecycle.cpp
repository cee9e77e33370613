// The constructor and destructor scheme of the top-level objects, the
// list heads and the rows of the memory report.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "common/dynmem_common.h"
#include "common/em_common.h"
#include "common/residues_common.h"
#include "memory/memory_alignment.h"
#include "memory/memory_array.h"
#include "memory/memory_cg_optimizer.h"
#include "memory/memory_density.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_group_restraints.h"
#include "memory/memory_io_data.h"
#include "memory/memory_libraries.h"
#include "memory/memory_md_optimizer.h"
#include "memory/memory_model.h"
#include "memory/memory_profile.h"
#include "memory/memory_pssmdbobj.h"
#include "memory/memory_qn_optimizer.h"
#include "memory/memory_saxsdata.h"
#include "memory/memory_sequence_db.h"
#include "memory/memory_state_optimizer.h"
#include "memory/include/free_type.h"
#include "memory/include/new_type.h"
#include "memory/memory_report.h"
#include "memory_fixtures.h"
#include "memory/alloc_routines.h"
#include "exported/format_routines.h"

namespace {
// A top-level record of the scheme's shape.
struct thing {
  int value = 0;
  int inits = 0;
  // Set by init_thing and followed by dealloc_thing, so a record has to be initialised before it
  // is freed.
  int* deallocs = nullptr;
  // The links begin as non-null junk, so one that the scheme failed to set cannot pass for a
  // proper nullptr at either end of the list.
  thing* prev = reinterpret_cast<thing*>(1);  // overwritten by the scheme
  thing* next = reinterpret_cast<thing*>(1);
};
thing* g_head = nullptr;
int g_deallocs = 0;

void init_thing(thing& t) {
  t.value = 7;
  ++t.inits;
  t.deallocs = &g_deallocs;
}
void dealloc_thing(thing& t) { ++*t.deallocs; }
// The head is handed over along with the init routine: new_type puts the record in front of the
// list and so has to change g_head, as free_type does when the first record goes.
thing* new_thing() { return kor::new_type(g_head, init_thing, "thing"); }
void free_thing(thing* t) { kor::free_type(g_head, t, dealloc_thing); }

// The list from the head along the next links, checking every back link.
std::vector<thing*> walk() {
  std::vector<thing*> v;
  thing* prev = nullptr;
  for (thing* t = g_head; t; t = t->next) {
    // A wrong back link is reported without stopping the walk, so the caller's comparison of the
    // order still runs.
    EXPECT_EQ(t->prev, prev);
    v.push_back(t);
    prev = t;
  }
  return v;
}


}  // namespace

TEST(ObjectLifecycle, NewObjectsGoToTheHead) {
  kortest::Initialized init;
  thing* a = new_thing();
  EXPECT_EQ(a->value, 7);
  EXPECT_EQ(a->inits, 1);
  EXPECT_EQ(walk(), (std::vector<thing*>{a}));
  thing* b = new_thing();
  thing* c = new_thing();
  EXPECT_EQ(walk(), (std::vector<thing*>{c, b, a}));
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(a->prev, b);
  // The counter is shared by the tests in this program and is set to zero before the frees that
  // are counted.
  g_deallocs = 0;
  free_thing(c);
  free_thing(b);
  free_thing(a);
  EXPECT_EQ(g_deallocs, 3);
  EXPECT_EQ(g_head, nullptr);
}

TEST(ObjectLifecycle, FreeAtHeadMiddleAndTail) {
  kortest::Initialized init;
  // Freeing order by position in a list of four: head, middle, tail, last.
  thing* t[4];
  for (auto& p : t) p = new_thing();  // list: t3 t2 t1 t0
  free_thing(t[3]);                   // head
  EXPECT_EQ(walk(), (std::vector<thing*>{t[2], t[1], t[0]}));
  // The new first record must lose its back link, or it would point to freed memory.
  EXPECT_EQ(t[2]->prev, nullptr);
  free_thing(t[1]);  // middle
  EXPECT_EQ(walk(), (std::vector<thing*>{t[2], t[0]}));
  // Adding a record after two removals checks that the head and links left behind can still be
  // built on.
  thing* n = new_thing();
  EXPECT_EQ(walk(), (std::vector<thing*>{n, t[2], t[0]}));
  free_thing(t[0]);  // tail
  EXPECT_EQ(walk(), (std::vector<thing*>{n, t[2]}));
  EXPECT_EQ(t[2]->next, nullptr);
  free_thing(n);
  free_thing(t[2]);  // the only one
  EXPECT_EQ(g_head, nullptr);
  free_thing(nullptr);  // ignored
  EXPECT_EQ(g_head, nullptr);
}

TEST(ObjectLifecycleDeathTest, RefusedBeforeStartUp) {
  // Cleared before both death tests, so each child process begins with the flag off.
  special_common.korvanel_initialized = false;
  EXPECT_EXIT(
      {
        new_thing();
        std::fputs("created\n", stdout);
      },
      ::testing::ExitedWithCode(1), "");
  // The line goes to standard output, which death tests do not capture:
  // run the refusal with stdout sent to a file and read it back.
  std::string tmpl = std::string(g_get_tmp_dir()) + "/kor_lifecycle_XXXXXX";
  // mkstemp writes the final name over the X's in place, so path must point into a writable string
  // that lives until the file is removed.
  char* path = tmpl.data();
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Only the unique name is needed here; the child opens the file again by that name.
  close(fd);
  // If the file cannot be opened the child leaves with code 3, so that case is not mistaken for
  // the refusal, which ends with 1.
  EXPECT_EXIT(
      {
        if (!std::freopen(path, "w", stdout)) std::_Exit(3);
        new_thing();
      },
      ::testing::ExitedWithCode(1), "");
  FILE* f = std::fopen(path, "r");
  ASSERT_NE(f, nullptr);
  char buf[200] = {};
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  std::remove(path);
  // The exact comparison also shows that nothing else was printed before the exit.
  EXPECT_EQ(std::string(buf, n), " FATAL ERROR: Korvanel not initialized\n");
  EXPECT_EQ(g_head, nullptr);
}

TEST(ObjectLifecycle, DeallocFreesEveryLiveObjectButTheOptimizers) {
  kortest::Initialized init;
  // nulalloc comes first to empty the list heads, so that the objects created below start new
  // lists; inialloc then makes the string pool that is checked next.
  alloc_routines::nulalloc();
  alloc_routines::inialloc();
  ASSERT_NE(residues_common.strpool, nullptr);
  // Two of some kinds, so that each list is walked past its head.
  memory_alignment::new_alignment();
  memory_alignment::new_alignment();
  memory_model::new_model();
  memory_model::new_model();
  // The returned pointers are not kept: dealloc finds these objects through the list heads.
  memory_sequence_db::new_sequence_db();
  memory_profile::new_profile();
  memory_saxsdata::new_saxsdata();
  memory_libraries::new_libraries();
  memory_density::new_density();
  memory_energy_data::new_energy_data();
  memory_io_data::new_io_data();
  memory_group_restraints::new_group_restraints();
  memory_pssmdbobj::new_pssmdbobj();
  // The optimizers survive dealloc, so their pointers are kept, both to compare with the heads and
  // to free them at the end.
  memory_md_optimizer::md_optimizer* md = memory_md_optimizer::new_md_optimizer();
  memory_cg_optimizer::cg_optimizer* cg = memory_cg_optimizer::new_cg_optimizer();
  memory_qn_optimizer::qn_optimizer* qn = memory_qn_optimizer::new_qn_optimizer();
  memory_state_optimizer::state_optimizer* st = memory_state_optimizer::new_state_optimizer();
  alloc_routines::dealloc();
  EXPECT_EQ(residues_common.strpool, nullptr);
  const dynmem_common_t& d = dynmem_common;
  const void* heads[] = {d.first_alignment, d.first_model,   d.first_sequence_db,      d.first_profile,
                         d.first_saxsdata,  d.first_libraries, d.first_density,         d.first_energy_data,
                         d.first_io_data,   d.first_group_restraints, d.first_pssmdbobj};
  for (const void* h : heads) EXPECT_EQ(h, nullptr);
  EXPECT_EQ(d.first_md_optimizer, md);
  EXPECT_EQ(d.first_cg_optimizer, cg);
  EXPECT_EQ(d.first_qn_optimizer, qn);
  EXPECT_EQ(d.first_state_optimizer, st);
  // The total is 0 although four optimizers are still alive, so they are not part of this count.
  EXPECT_EQ(alloc_routines::mem_allocated(1, "test"), 0);
  // On empty lists it only frees the pool; the optimizers still survive.
  alloc_routines::inialloc();
  alloc_routines::dealloc();
  EXPECT_EQ(residues_common.strpool, nullptr);
  EXPECT_EQ(d.first_md_optimizer, md);
  memory_md_optimizer::free_md_optimizer(md);
  memory_cg_optimizer::free_cg_optimizer(cg);
  memory_qn_optimizer::free_qn_optimizer(qn);
  memory_state_optimizer::free_state_optimizer(st);
  alloc_routines::inialloc();  // the pool the rest of the program expects
}

TEST(ObjectLifecycle, NulallocEmptiesTheDensityFittingArrays) {
  // The arrays differ in rank and element type, from integers in one dimension to records and
  // three-dimensional reals, and the one call has to release them all.
  memory_array::alloc1int(em_common.nsatom, 1, 3, false, "test", "nsatom");
  em_common.pdb.resize({1}, {2}, false, "test", "pdb");
  em_common.pdb(2).filename = g_strdup("/data/1abc.pdb");  // owned by the record: freed
  em_common.prot.resize({1, 1}, {2, 5}, false, "test", "prot");
  memory_array::alloc2int(em_common.insatom, 1, 4, 1, 2, false, "test", "insatom");
  memory_array::alloc3real8(em_common.gridprot, 1, 2, 1, 2, 1, 2, false, "test", "gridprot");
  memory_array::alloc3real(em_common.newgridprot, 1, 2, 1, 2, 1, 2, false, "test", "newgridprot");
  alloc_routines::nulalloc();
  EXPECT_FALSE(em_common.pdb.allocated());
  EXPECT_FALSE(em_common.prot.allocated());
  EXPECT_FALSE(em_common.nsatom.allocated());
  EXPECT_FALSE(em_common.insatom.allocated());
  EXPECT_FALSE(em_common.gridprot.allocated());
  EXPECT_FALSE(em_common.newgridprot.allocated());
}

TEST(ObjectLifecycle, NulallocEmptiesEveryHead) {
  // The address 16 is no real object. nulalloc must set the heads to null without following them;
  // a walk along the lists, as dealloc makes, would read invalid memory here.
  auto* fake = reinterpret_cast<memory_model::model*>(16);
  dynmem_common.first_model = fake;
  dynmem_common.first_state_optimizer = reinterpret_cast<memory_state_optimizer::state_optimizer*>(16);
  dynmem_common.first_alignment = reinterpret_cast<memory_alignment::alignment*>(16);
  alloc_routines::nulalloc();
  EXPECT_EQ(dynmem_common.first_model, nullptr);
  EXPECT_EQ(dynmem_common.first_state_optimizer, nullptr);
  EXPECT_EQ(dynmem_common.first_alignment, nullptr);
}

TEST(MemoryReport, RowLayout) {
  kortest::MemoryLog mem(1);
  memory_report::write_row("  models  ", 's', 1, 2, 1234, 2468);
  memory_report::write_row("group_restraints", 's', 1, 0, 0, 0);
  ASSERT_EQ(mem.lines().size(), 2u);
  // The name is trimmed and set flush right in 15 columns, so "models" gets nine blanks before it
  // and the 16 characters of "group_restraints" lose their last one.
  EXPECT_EQ(mem.lines()[0], "         models s    1       2                                1234       2468");
  EXPECT_EQ(mem.lines()[1], "group_restraint s    1       0                                   0          0");
  EXPECT_EQ(mem.lines()[0].size(), 77u);
}

TEST(MemoryReport, ListRowCountsLargestAndSum) {
  kortest::Initialized init;
  thing* a = new_thing();
  thing* b = new_thing();
  a->value = 300;
  b->value = 100;
  // Taking the value field as the size lets the test choose the sizes freely.
  auto bytes = [](const thing& t) { return int64_t(t.value); };
  {
    kortest::MemoryLog mem(1);
    EXPECT_EQ(memory_report::list_total(g_head, "things", 1, bytes), 400);
    // Level 1 only returns the sum; level 2 also writes the row.
    EXPECT_TRUE(mem.lines().empty());
    EXPECT_EQ(memory_report::list_total(g_head, "things", 2, bytes), 400);
    ASSERT_EQ(mem.lines().size(), 1u);
    // The row shows two objects, the largest of 300 and the sum of 400. The largest is the older
    // record, at the tail, so looking at the head alone would give 100.
    EXPECT_EQ(mem.lines()[0], "         things s    1       2                                 300        400");
  }
  free_thing(a);
  free_thing(b);
  {
    // A second log in its own scope starts without the earlier row.
    kortest::MemoryLog mem(1);
    EXPECT_EQ(memory_report::list_total(g_head, "things", 2, bytes), 0);
    ASSERT_EQ(mem.lines().size(), 1u);
    // An empty list still gets its row, with zeros for the count, the largest and the sum.
    EXPECT_EQ(mem.lines()[0], "         things s    1       0                                   0          0");
  }
}
