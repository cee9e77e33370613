// Energy data with what it owns and what it only references (SAXS data,
// density maps), density maps and io data: creation, release and measures.
#include <gtest/gtest.h>

#include <glib.h>

#include <string>
#include <vector>

#include "common/dynmem_common.h"
#include "exported/user_terms.h"
#include "memory/memory_array.h"
#include "memory/memory_density.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_io_data.h"
#include "memory/memory_saxsdata.h"
#include "memory_fixtures.h"
#include "memory/user_simloc.h"

using namespace memory_energy_data;

namespace {
// Shared by the tests of this file and not reset automatically, so a test that reads it clears it
// first.
std::vector<std::string> g_released;
// Copies the name into a string, so the record stays readable after the node that carried it has
// been freed. The order of calls is kept as well.
void release(void* data) { g_released.push_back(static_cast<const char*>(data)); }

// The zeroed node has a null next, so it ends the list wherever it is linked. The walk holds the
// address of a link, first the head slot and then each next field, which lets an empty list and a
// filled one take the same path. The name is stored as a bare pointer, so it has to outlive the
// energy data; the string literals passed here do.
void add_term(energy_data& ed, const char* name, bool with_release) {
  auto* t = g_new0(user_term, 1);
  t->release = with_release ? release : nullptr;
  t->data = const_cast<char*>(name);
  // Appended at the end, as the list is kept in evaluation order.
  void** link = &ed.user_terms;
  while (*link) link = reinterpret_cast<void**>(&static_cast<user_term*>(*link)->next);
  *link = t;
}
// Overwrites the slot without releasing what it held, so it is meant for an empty slot. Ownership
// of the record passes to the energy data.
void set_callback(void*& slot, const char* name) {
  auto* r = g_new0(user_simloc_rec, 1);
  r->release = release;
  r->data = const_cast<char*>(name);
  slot = r;
}
}  // namespace

TEST(EnergyData, NewObject) {
  kortest::Initialized init;
  energy_data* ed = new_energy_data();
  EXPECT_EQ(dynmem_common.first_energy_data, ed);
  EXPECT_EQ(ed->korvanel_cutoff, 25.0f);
  EXPECT_EQ(ed->density, nullptr);
  EXPECT_EQ(ed->saxsdata, nullptr);
  EXPECT_EQ(ed->user_terms, nullptr);
  EXPECT_EQ(ed->user_simloc, nullptr);
  EXPECT_EQ(ed->user_distsimloc, nullptr);
  EXPECT_EQ(ed->aij, nullptr);
  // 156 bytes is the size of the object alone, because no work array exists yet.
  EXPECT_EQ(mem1energy_data(ed, "", 0), 156);
  free_energy_data(ed);
  EXPECT_EQ(dynmem_common.first_energy_data, nullptr);
}

TEST(EnergyData, WorkArraysAreOwnedAndMeasured) {
  kortest::Initialized init;
  energy_data* ed = new_energy_data();
  memory_array::alloc2real(aij(*ed), 1, 3, 1, 3, false, "test", "aij");
  memory_array::alloc1real(svdwcnt(*ed), 1, 3, false, "test", "svdwcnt");
  bij(*ed);  // made, not allocated: no bytes
  // The 3 x 3 array adds 36 bytes and the 3-element one 12, so the expected total is 204.
  EXPECT_EQ(mem1energy_data(ed, "", 0), 156 + 9 * 4 + 3 * 4);
  aij(*ed)(3, 3) = 1.5f;
  EXPECT_EQ(aij(*ed)(3, 3), 1.5f);
  free_energy_data(ed);  // releases the arrays (checked by the leak detector)
}

TEST(EnergyData, ReleaseFreesNodesAndCallbacksButNotTheSaxsData) {
  kortest::Initialized init;
  g_released.clear();
  energy_data* ed = new_energy_data();
  memory_saxsdata::saxsdata* sd[3];
  saxsdata_node* head = nullptr;
  // Iterates by reference to pointer, so each new object is stored in sd and can still be reached
  // after the nodes are gone.
  for (auto*& s : sd) {
    s = memory_saxsdata::new_saxsdata();
    auto* n = g_new0(saxsdata_node, 1);
    n->saxsdata = s;
    // Each node goes in front, so the list runs opposite to sd. Only the number of survivors is
    // checked later, so this order does not matter.
    n->next = head;
    head = n;
  }
  ed->saxsdata = head;
  add_term(*ed, "term1", true);
  add_term(*ed, "term2", false);
  add_term(*ed, "term3", true);
  set_callback(ed->user_simloc, "simloc");
  set_callback(ed->user_distsimloc, "distsimloc");
  auto* map = memory_density::new_density();
  ed->density = map;

  free_energy_data(ed);
  // Terms are released in list order, then the simloc record, then the distsimloc one. The name
  // term2 is absent because its release pointer is null, which must be skipped and not called.
  EXPECT_EQ(g_released, (std::vector<std::string>{"term1", "term3", "simloc", "distsimloc"}));
  int live = 0;
  for (auto* s = dynmem_common.first_saxsdata; s; s = s->next) ++live;
  // Walks the global list: all three objects are still linked, so only the nodes that pointed to
  // them were freed.
  EXPECT_EQ(live, 3);
  EXPECT_EQ(dynmem_common.first_density, map);
  // The energy data held references only, so the test that created these objects has to free them.
  for (auto* s : sd) memory_saxsdata::free_saxsdata(s);
  memory_density::free_density(map);
}

TEST(EnergyData, EmptySlotsReleaseNothing) {
  void* slot = nullptr;
  // The slot is passed by reference so that the routine can reset it; an empty one must come back
  // still null.
  user_simloc_free(slot);
  user_terms_free(slot);
  EXPECT_EQ(slot, nullptr);
  auto* r = g_new0(user_simloc_rec, 1);  // no release callback
  slot = r;
  user_distsimloc_free(slot);
  EXPECT_EQ(slot, nullptr);
}

TEST(Density, NewObjectAndMeasure) {
  kortest::Initialized init;
  auto* m = memory_density::new_density();
  EXPECT_EQ(m->grid_dim[0] + m->grid_dim[1] + m->grid_dim[2], 0);
  EXPECT_EQ(m->resolution, 0.0f);
  EXPECT_EQ(m->frontend_ref, nullptr);
  EXPECT_FALSE(m->grid.allocated());
  EXPECT_EQ(memory_density::mem1density(m, "", 0), 36);
  memory_array::alloc3real(m->grid, 1, 4, 1, 5, 1, 6, false, "test", "grid");
  memory_array::alloc1real(m->filter_values, 1, 2, false, "test", "filter_values");
  // The grid holds 4 x 5 x 6 = 120 reals, or 480 bytes, and the two filter values add 8, giving
  // 524 in total.
  EXPECT_EQ(memory_density::mem1density(m, "", 0), 36 + 120 * 4 + 8);
  memory_density::free_density(m);
  EXPECT_EQ(dynmem_common.first_density, nullptr);
}

TEST(IoData, NewObjectReleaseAndMeasure) {
  kortest::Initialized init;
  EXPECT_EQ(memory_io_data::mem1io_data(nullptr, "io_data", 0), 0);
  io_data* a = memory_io_data::new_io_data();
  io_data* b = memory_io_data::new_io_data();
  io_data* c = memory_io_data::new_io_data();
  EXPECT_FALSE(a->hetatm_io || a->hydrogen_io || a->water_io);
  EXPECT_EQ(a->atom_files_directory, nullptr);
  // New objects go to the head, so the list is c, b, a, and measuring from c counts three objects
  // of 16 bytes each.
  EXPECT_EQ(memory_io_data::mem1io_data(c, "io_data", 0), 48);
  // The null entry ends the list, as g_strdupv requires. The copy is deep, so the object owns heap
  // strings and not these literals.
  const char* dirs[] = {"./", "/data/atom_files", nullptr};
  b->atom_files_directory = g_strdupv(const_cast<char**>(dirs));
  memory_io_data::free_io_data(b);  // frees the list and its strings
  // Removing the middle object must join its neighbours, which leaves two objects and 32 bytes.
  EXPECT_EQ(c->next, a);
  EXPECT_EQ(memory_io_data::mem1io_data(c, "io_data", 0), 32);
  memory_io_data::free_io_data(c);
  memory_io_data::free_io_data(a);
  EXPECT_EQ(dynmem_common.first_io_data, nullptr);
}
