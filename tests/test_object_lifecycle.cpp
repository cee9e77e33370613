// The constructor and destructor scheme of the top-level objects, the
// list heads and the rows of the memory report.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "common/dynmem_common.h"
#include "memory/include/free_type.h"
#include "memory/include/new_type.h"
#include "memory/memory_report.h"
#include "memory_fixtures.h"
#include "routines/alloc_routines.h"
#include "exported/format_routines.h"

namespace {
// A top-level record of the scheme's shape.
struct thing {
  int value = 0;
  // Counts the calls of init_thing, so that a second initialisation of the same object would show.
  int inits = 0;
  // Set by init_thing and followed by dealloc_thing, which therefore relies on the initialiser
  // having run.
  int* deallocs = nullptr;
  thing* prev = reinterpret_cast<thing*>(1);  // overwritten by the scheme
  thing* next = reinterpret_cast<thing*>(1);
};
// The head is shared by the tests of this file, so each test that makes things frees them all
// again before it ends.
thing* g_head = nullptr;
int g_deallocs = 0;

void init_thing(thing& t) {
  t.value = 7;
  ++t.inits;
  t.deallocs = &g_deallocs;
}
void dealloc_thing(thing& t) { ++*t.deallocs; }
thing* new_thing() { return kor::new_type(g_head, init_thing, "thing"); }
void free_thing(thing* t) { kor::free_type(g_head, t, dealloc_thing); }

// The list from the head along the next links, checking every back link.
std::vector<thing*> walk() {
  std::vector<thing*> v;
  // The first object must have a null back link, so the expected value starts as null and then
  // trails one object behind.
  thing* prev = nullptr;
  for (thing* t = g_head; t; t = t->next) {
    EXPECT_EQ(t->prev, prev);
    v.push_back(t);
    prev = t;
  }
  return v;
}


}  // namespace

TEST(ObjectLifecycle, NewObjectsGoToTheHead) {
  // Has to come before the first new_thing: without the start-up flag the creation ends the whole
  // program with exit code 1.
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
  // The counter is global and other tests free things too, so it is cleared just before the three
  // calls that are counted.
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
  // The new head must lose its back link to the freed object, or a later walk or removal would
  // follow a dangling pointer.
  EXPECT_EQ(t[2]->prev, nullptr);
  free_thing(t[1]);  // middle
  EXPECT_EQ(walk(), (std::vector<thing*>{t[2], t[0]}));
  // An insertion between the removals shows that the head and its links are still fit for use.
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
  special_common.korvanel_initialized = false;
  // The statement runs in a child process. If new_thing returned, the child would get to the end
  // of the block without exiting, and the test would fail.
  EXPECT_EXIT(
      {
        new_thing();
        std::fputs("created\n", stdout);
      },
      ::testing::ExitedWithCode(1), "");
  // The line goes to standard output, which death tests do not capture:
  // run the refusal with stdout sent to a file and read it back.
  std::string tmpl = std::string(g_get_tmp_dir()) + "/kor_lifecycle_XXXXXX";
  // mkstemp writes the final name over the X letters in place, so path must point into tmpl itself
  // and tmpl must outlive it.
  char* path = tmpl.data();
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Only the unique name is needed; the child opens the file again by its path.
  close(fd);
  EXPECT_EXIT(
      {
        if (!std::freopen(path, "w", stdout)) std::_Exit(3);
        new_thing();
      },
      ::testing::ExitedWithCode(1), "");
  FILE* f = std::fopen(path, "r");
  ASSERT_NE(f, nullptr);
  char buf[200] = {};
  // One byte less than the buffer is read, and the text is later built from the count n.
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  std::remove(path);
  EXPECT_EQ(std::string(buf, n), " FATAL ERROR: Korvanel not initialized\n");
  EXPECT_EQ(g_head, nullptr);
}

TEST(ObjectLifecycle, NulallocEmptiesEveryHead) {
  // The address 16 is merely a non-null mark with no object behind it. The heads can be emptied
  // this way only because nulalloc does not visit or free what they point to.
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
  // This name has 16 letters and loses its last one, as the name column is 15 wide; the row above
  // shows blanks trimmed and the name set to the right.
  memory_report::write_row("group_restraints", 's', 1, 0, 0, 0);
  ASSERT_EQ(mem.lines().size(), 2u);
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
  // Takes the value field as the size of a thing, so the list holds 300 and 100 bytes: the largest
  // is 300 and the sum 400.
  auto bytes = [](const thing& t) { return int64_t(t.value); };
  {
    kortest::MemoryLog mem(1);
    // With 1 as the third argument the sum is returned but no row is written; with 2 the row
    // appears as well.
    EXPECT_EQ(memory_report::list_total(g_head, "things", 1, bytes), 400);
    EXPECT_TRUE(mem.lines().empty());
    EXPECT_EQ(memory_report::list_total(g_head, "things", 2, bytes), 400);
    ASSERT_EQ(mem.lines().size(), 1u);
    EXPECT_EQ(mem.lines()[0], "         things s    1       2                                 300        400");
  }
  free_thing(a);
  free_thing(b);
  {
    // A fresh capture, so the single line counted below comes from the empty list, which still
    // gets its row, filled with zeros.
    kortest::MemoryLog mem(1);
    EXPECT_EQ(memory_report::list_total(g_head, "things", 2, bytes), 0);
    ASSERT_EQ(mem.lines().size(), 1u);
    EXPECT_EQ(mem.lines()[0], "         things s    1       0                                   0          0");
  }
}
