// The settings of an evaluation of the objective function. The record is
// energy_data of korvanel.h, which the front end writes in place; this unit
// creates, releases and measures it. A top-level object (list
// dynmem_common.first_energy_data).
//
// The object owns the user-term nodes, the two similarity callback records,
// the nodes of its SAXS list and the three work arrays; it does not own the
// density map or the SAXS data objects it references.
#pragma once

#include <cstdint>
#include <string_view>

#include "korvanel.h"
#include "common/garray.h"

namespace memory_saxsdata {
struct saxsdata;
}

namespace memory_energy_data {

using ::energy_data;

// One node of energy_data::saxsdata: a SAXS data object in use (not owned).
// Nodes are made with glib's allocator.
struct saxsdata_node {
  memory_saxsdata::saxsdata* saxsdata;
  saxsdata_node* next;
};

energy_data* new_energy_data();
void free_energy_data(energy_data* ed);
// Callbacks, density, SAXS list, arrays and links empty; korvanel_cutoff
// 25.0. The settings are left to the front end.
void init_energy_data(energy_data& ed);
// Releases the work arrays, the SAXS list nodes, the user terms and the two
// similarity callbacks (each release callback is called once).
void dealloc_energy_data(energy_data& ed);
// Bytes of every object of the list from first on: 156 each for the fields
// plus the work arrays that exist; with level above 1 the list's row.
int64_t mem1energy_data(const energy_data* first, std::string_view name, int level);

// The work arrays of the evaluation set-up, made (not allocated) on first
// use: aij and bij per pair of atom classes, svdwcnt per atom class.
kor::garray<float, 2>& aij(energy_data& ed);
kor::garray<float, 2>& bij(energy_data& ed);
kor::garray<float, 1>& svdwcnt(energy_data& ed);

}  // namespace memory_energy_data
