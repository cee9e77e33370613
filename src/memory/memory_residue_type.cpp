// Initial values, growth and size of arrays of residue-type records.
#include "memory/memory_residue_type.h"

#include <cstring>
#include <type_traits>

#include "memory/memory_report.h"

namespace memory_residue_type {

// Stops the build if a member that owns storage, such as a std::string, is added: whole-record
// copies would no longer be plain byte copies.
static_assert(std::is_trivially_copyable_v<residue_type>, "residue types are copied whole");

namespace {
// Adds up to 33608 bytes; the nine 4-byte scalars bring it to the 33644 of restyp_bytes. Changing
// a table's dimensions fails the check below until that constant is updated too.
constexpr int64_t table_bytes =
    sizeof(residue_type::atmchg) + sizeof(residue_type::icval) + sizeof(residue_type::bond) +
    sizeof(residue_type::angl) + sizeof(residue_type::dihe) + sizeof(residue_type::impr) +
    sizeof(residue_type::icatm) + sizeof(residue_type::atmnam) + sizeof(residue_type::atmtyp) +
    sizeof(residue_type::atmtypsub) + sizeof(residue_type::patch);
static_assert(table_bytes + 36 == restyp_bytes);
}  // namespace

// The members have no default initialisers, so init_restyp must set every one of them; a new field
// needs a line there.
residue_type::residue_type() { init_restyp(*this); }

void init_restyp(residue_type& rt) {
  rt.natm = 0;
  std::memset(rt.atmchg, 0, sizeof rt.atmchg);
  rt.reschg = 0.0f;
  std::memset(rt.icval, 0, sizeof rt.icval);
  rt.nangl = 0;
  rt.nbond = 0;
  rt.ndihe = 0;
  rt.nic = 0;
  rt.nimpr = 0;
  rt.iresnam = 0;
  rt.defined = 0;
  // Texts are blank-padded and carry no terminating null, so an unused name is all blanks, not an
  // empty C string.
  std::memset(rt.bond, ' ', sizeof rt.bond);
  std::memset(rt.angl, ' ', sizeof rt.angl);
  std::memset(rt.dihe, ' ', sizeof rt.dihe);
  std::memset(rt.impr, ' ', sizeof rt.impr);
  std::memset(rt.icatm, ' ', sizeof rt.icatm);
  std::memset(rt.atmnam, ' ', sizeof rt.atmnam);
  std::memset(rt.atmtyp, ' ', sizeof rt.atmtyp);
  std::memset(rt.atmtypsub, ' ', sizeof rt.atmtypsub);
  // Exactly four characters fill the field, leaving no room for a terminator; read it by length.
  std::memcpy(rt.patch[0], "NONE", 4);
  std::memcpy(rt.patch[1], "NONE", 4);
}

void alloc1restyp(restyp_array& a, int lower, int upper, bool keep, std::string_view routine,
                  std::string_view label, int* status) {
  a.resize({lower}, {upper}, keep, routine, label, status);
}

int64_t mem1restyp(const restyp_array& a, std::string_view name, int level) {
  const int64_t n = a.size();
  const int64_t total = n * restyp_bytes;
  // The size column is the largest element, hence 0 for an array without elements. Three records
  // give 33644 there and 100932 bytes in total.
  if (level > 1) memory_report::write_row(name, 's', a.lb(), a.ub(), n > 0 ? restyp_bytes : 0, total);
  return total;
}

}  // namespace memory_residue_type
