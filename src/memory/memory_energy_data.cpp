// Lifecycle, release and size of energy data.
#include "memory/memory_energy_data.h"

#include <glib.h>

#include <cstddef>
#include <type_traits>

#include "exported/user_terms.h"
#include "memory/memory_array.h"
#include "common/dynmem_common.h"
#include "memory/include/free_type.h"
#include "memory/include/new_type.h"
#include "memory/memory_report.h"
#include "memory/user_simloc.h"

// The front end writes these fields in place.
static_assert(std::is_standard_layout_v<energy_data>);
// The offsets from here on fix the layout the front end relies on: inserting, resizing or moving a
// field stops the build instead of shifting what the front end writes.
static_assert(offsetof(energy_data, user_terms) == 0);
static_assert(offsetof(energy_data, user_simloc) == 8);
static_assert(offsetof(energy_data, user_distsimloc) == 16);
static_assert(offsetof(energy_data, lennard_jones_switch) == 24);
static_assert(offsetof(energy_data, coulomb_switch) == 32);
static_assert(offsetof(energy_data, contact_shell) == 40);
static_assert(offsetof(energy_data, dielectric_constant) == 44);
static_assert(offsetof(energy_data, radii_factor) == 48);
static_assert(offsetof(energy_data, dynamic_pairs) == 52);
static_assert(offsetof(energy_data, dynamic_sphere) == 56);
static_assert(offsetof(energy_data, dynamic_coulomb) == 60);
static_assert(offsetof(energy_data, dynamic_lennard) == 64);
static_assert(offsetof(energy_data, dynamic_korvanel) == 68);
static_assert(offsetof(energy_data, dynamic_solvent) == 72);
static_assert(offsetof(energy_data, update_dynamic) == 76);
static_assert(offsetof(energy_data, nonbonded_sel_atoms) == 80);
static_assert(offsetof(energy_data, covalent_cys) == 84);
// The exclusion flags take 16 bytes, from 88 up to nlogn_use at 104.
static_assert(offsetof(energy_data, exclude_pairs) == 88);
static_assert(offsetof(energy_data, nlogn_use) == 104);
static_assert(offsetof(energy_data, sphere_stdv) == 108);
static_assert(offsetof(energy_data, coulomb_factor) == 112);
static_assert(offsetof(energy_data, coulomb_switch_coef) == 116);
static_assert(offsetof(energy_data, lennard_switch_coef) == 124);
static_assert(offsetof(energy_data, max_shift) == 132);
static_assert(offsetof(energy_data, korvanel_cutoff) == 136);
static_assert(offsetof(energy_data, counters) == 140);
// The counters start at 140 and take 40 bytes, ending at 180. The pointer needs 8-byte alignment,
// so 4 bytes of padding precede it.
static_assert(offsetof(energy_data, density) == 184);
static_assert(offsetof(energy_data, saxsdata) == 192);
static_assert(offsetof(energy_data, aij) == 200);
static_assert(offsetof(energy_data, bij) == 208);
static_assert(offsetof(energy_data, svdwcnt) == 216);
static_assert(offsetof(energy_data, prev) == 224);
static_assert(offsetof(energy_data, next) == 232);
static_assert(sizeof(energy_data) == 240);

namespace memory_energy_data {

energy_data* new_energy_data() { return kor::new_type(dynmem_common.first_energy_data, init_energy_data, "energy_data"); }

void free_energy_data(energy_data* obj) { kor::free_type(dynmem_common.first_energy_data, obj, dealloc_energy_data); }

namespace {
using real2 = kor::garray<float, 2>;
using real1 = kor::garray<float, 1>;

// The slots are untyped pointers in the shared record, so the array type is known only from the
// template argument. The same type must be used to make, release and measure a slot; the accessors
// below fix it for evaluation code.
template <class A>
A& work_array(void*& slot) {
  // Only the first call makes the array object; later calls return the same one, so its contents
  // last until drop_array. The new array has no elements yet, and the caller has to allocate them.
  if (!slot) slot = new A();
  return *static_cast<A*>(slot);
}
template <class A>
void drop_array(void*& slot) {
  // Deleting a null slot does nothing, so arrays that were not used need no test. The null written
  // afterwards lets work_array make a fresh array later.
  delete static_cast<A*>(slot);
  slot = nullptr;
}
template <class A>
int64_t array_bytes(const void* slot) {
  // A slot that was not used counts 0 bytes. Measuring reads the slot directly because going
  // through work_array would create the array.
  return slot ? memory_array::array_bytes(*static_cast<const A*>(slot)) : 0;
}
}  // namespace

real2& aij(energy_data& ed) { return work_array<real2>(ed.aij); }
real2& bij(energy_data& ed) { return work_array<real2>(ed.bij); }
real1& svdwcnt(energy_data& ed) { return work_array<real1>(ed.svdwcnt); }

// The pointers are overwritten without being released, so a record that still owns arrays or nodes
// must go through dealloc_energy_data first.
void init_energy_data(energy_data& ed) {
  ed.density = nullptr;
  ed.saxsdata = nullptr;
  ed.aij = nullptr;
  ed.bij = nullptr;
  ed.svdwcnt = nullptr;
  ed.prev = nullptr;
  ed.next = nullptr;
  ed.user_terms = nullptr;
  ed.user_simloc = nullptr;
  ed.user_distsimloc = nullptr;
  ed.korvanel_cutoff = 25.0f;
}

void dealloc_energy_data(energy_data& ed) {
  drop_array<real2>(ed.aij);
  drop_array<real2>(ed.bij);
  drop_array<real1>(ed.svdwcnt);
  // Only the list nodes are freed here; the SAXS data objects they point to, like the density map,
  // belong to others.
  for (auto* n = static_cast<saxsdata_node*>(ed.saxsdata); n;) {
    // The link is read before g_free, because the node's memory is gone afterwards.
    saxsdata_node* next = n->next;
    g_free(n);
    n = next;
  }
  ed.saxsdata = nullptr;
  user_terms_free(ed.user_terms);
  user_simloc_free(ed.user_simloc);
  user_distsimloc_free(ed.user_distsimloc);
}

int64_t mem1energy_data(const energy_data* first, std::string_view name, int level) {
  // 84 for the scalar fields, 72 for the two switches, the exclusion flags
  // and the counters.
  constexpr int64_t fixed = 84 + static_cast<int64_t>(sizeof first->lennard_jones_switch +
                                                      sizeof first->coulomb_switch +
                                                      sizeof first->exclude_pairs + sizeof first->counters);
  // The sum is 84 + 8 + 8 + 16 + 40 = 156. A change in the size of a switch, the exclusion flags
  // or the counters stops the build here, so the reported size gets looked at too. The sizeof
  // operands are not evaluated, so first may be null.
  static_assert(fixed == 156);
  return memory_report::list_total(first, name, level, [](const energy_data& e) {
    return fixed + array_bytes<real2>(e.aij) + array_bytes<real2>(e.bij) + array_bytes<real1>(e.svdwcnt);
  });
}

}  // namespace memory_energy_data
