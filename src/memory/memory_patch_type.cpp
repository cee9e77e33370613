// Initial values, growth and size of arrays of patch-type records.
#include "memory/memory_patch_type.h"

#include <type_traits>

#include "memory/memory_report.h"

namespace memory_patch_type {

// Guards against adding a member that owns memory, such as a garray, which could not be copied as
// plain bytes.
static_assert(std::is_trivially_copyable_v<patch_type>, "patch types are copied whole");

namespace {
constexpr int64_t own_bytes = sizeof(patch_type::idelatm) + sizeof(patch_type::delbond) +
                              sizeof(patch_type::deldihe) + sizeof(patch_type::delangl) +
                              sizeof(patch_type::delimpr);
// The 20 bytes stand for the five deletion counts at 4 bytes each. Changing the size of a deletion
// table breaks the build until patchtyp_bytes is adjusted.
static_assert(own_bytes + 20 == patchtyp_bytes);
}  // namespace

// The tables are zeroed here, whereas init_patchtyp resets the counts and the residue type but
// leaves old table entries in place.
patch_type::patch_type() : idelatm{}, delbond{}, deldihe{}, delangl{}, delimpr{} { init_patchtyp(*this); }

void init_patchtyp(patch_type& pt) {
  memory_residue_type::init_restyp(pt.rt);
  pt.ndelatm = 0;
  pt.ndelbond = 0;
  pt.ndeldihe = 0;
  pt.ndelangl = 0;
  pt.ndelimpr = 0;
}

void alloc1patchtyp(patchtyp_array& a, int lower, int upper, bool keep, std::string_view routine,
                    std::string_view label, int* status) {
  a.resize({lower}, {upper}, keep, routine, label, status);
}

int64_t mem1patchtyp(const patchtyp_array& a, std::string_view name, int level) {
  const int64_t n = a.size();
  const int64_t total = n * patchtyp_bytes;
  // An empty array is listed with element size 0, in keeping with its total of 0.
  if (level > 1) memory_report::write_row(name, 's', a.lb(), a.ub(), n > 0 ? patchtyp_bytes : 0, total);
  return total;
}

}  // namespace memory_patch_type
