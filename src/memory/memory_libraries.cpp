// Lifecycle, growth, release and size of the libraries object.
#include "memory/memory_libraries.h"

#include <cstring>

#include "memory/memory_array.h"
#include "common/dynmem_common.h"
#include "memory/include/free_type.h"
#include "memory/include/new_type.h"
#include "memory/memory_report.h"

namespace memory_libraries {

libraries* new_libraries() { return kor::new_type(dynmem_common.first_libraries, init_libraries, "libraries"); }

void free_libraries(libraries* obj) { kor::free_type(dynmem_common.first_libraries, obj, dealloc_libraries); }

using namespace memory_array;

namespace {
// Bytes of the fixed tables in the memory report: 4 per element, 64 per line
// of the residue groups.
constexpr int64_t fixed_table_bytes = 4 * (256 + 55 + 97 + 36 * 36 * 21 + MDIHTYP + MRESGRP) +
                                      64 * MRESGRP * MRESGRPL;
}  // namespace

void init_libraries(libraries& libs) {
  // Initialising also serves an object already in use, so its arrays are released first. For a new
  // object this runs before any allocation, so each release here has to accept an empty array.
  dealloc_libraries(libs);
  libs.nrestyp = 0;
  libs.natmtyp = 0;
  libs.nss = 0;
  // Capacities of 1 give each array its smallest size in the allocation below. Readers raise a
  // capacity and call alloc_libraries again when they need more room.
  libs.maxrestyp = 1;
  libs.maxatmtyp = 1;
  libs.maxdihcls = 1;
  libs.maxss = 1;
  libs.maxresss = 1;
  ranlib_routines::init_rand_state(libs.rand_state);
  libs.idefatm = 0;
  libs.ndihcls = 0;
  libs.ndihtyp = 0;
  libs.frontend_ref = nullptr;
  libs.prev = nullptr;
  libs.next = nullptr;
  std::memset(libs.mnchmap, 0, sizeof libs.mnchmap);
  // The text tables are filled with blanks, not zero bytes, and sizeof covers the whole member
  // array. The texts therefore have no terminating zero and must be read by their fixed width.
  std::memset(libs.mnchsym, ' ', sizeof libs.mnchsym);
  std::memset(libs.dihnam, ' ', sizeof libs.dihnam);
  // Defined values for what the readers fill later.
  libs.iblktyp = 0;
  libs.igaptyp = 0;
  libs.iwattyp = 0;
  std::memset(libs.ichrtyp, 0, sizeof libs.ichrtyp);
  libs.nmnch = 0;
  libs.nradset = 0;
  libs.nresgrp = 0;
  std::memset(libs.nresgrpl, 0, sizeof libs.nresgrpl);
  std::memset(libs.resgrp, ' ', sizeof libs.resgrp);
  // The topology and the parameters are given the whole libraries object, so they are initialised
  // only after its counts and capacities have their starting values.
  memory_topology::init_topology(libs.tpl, libs);
  memory_parameters::init_parameters(libs.prm, libs);
  // This comes last because it reads the capacities set above and also allocates the two embedded
  // parts, which must be initialised by then.
  alloc_libraries(libs);
}

void alloc_libraries(libraries& libs) {
  constexpr std::string_view r = "alloc_libraries";
  // The residue type capacity is the last dimension of nearly all arrays down to dihlib, so
  // raising maxrestyp enlarges them together.
  const int mr = libs.maxrestyp;
  const int md = libs.maxdihcls;
  alloc1chr(libs.brkres, 1, mr, true, r, "brkres");
  alloc1chr(libs.chmres, 1, mr, true, r, "chmres");
  alloc1chr(libs.modres, 1, mr, true, r, "modres");
  alloc1log(libs.hetatm, 1, mr, true, r, "hetatm");
  alloc1int1(libs.stdres, 1, mr, true, r, "stdres");
  alloc3real(libs.amnch, 1, MAXMNCH, 1, 2, 1, mr, true, r, "amnch");
  alloc3real(libs.smnch, 1, MAXMNCH, 1, 2, 1, mr, true, r, "smnch");
  alloc2real(libs.rmnch, 1, MAXMNCH, 1, mr, true, r, "rmnch");
  alloc2real(libs.wmnch, 1, MAXMNCH, 1, mr, true, r, "wmnch");
  // This table has one entry per pair of residue types and grows with the square of the capacity:
  // 30 types need 900 entries.
  alloc2real(libs.rrwght, 1, mr, 1, mr, true, r, "rrwght");
  alloc3real(libs.adihlib, 1, md, 1, MDIHTYP, 1, mr, true, r, "adihlib");
  // With 3 classes and 2 residue types this takes 2 * 3 * 2 = 12 values for each of the MDIHTYP
  // dihedral types. The other class arrays lack the leading 2 and take half as many.
  alloc4real(libs.dihcls, 1, 2, 1, md, 1, MDIHTYP, 1, mr, true, r, "dihcls");
  alloc3real(libs.sdihlib, 1, md, 1, MDIHTYP, 1, mr, true, r, "sdihlib");
  alloc3real(libs.wdihlib, 1, md, 1, MDIHTYP, 1, mr, true, r, "wdihlib");
  alloc1int(libs.ndihlib, 1, mr, true, r, "ndihlib");
  alloc2int(libs.ndihopt, 1, MDIHTYP, 1, mr, true, r, "ndihopt");
  alloc3chr(libs.dihlib, 1, 4, 1, MDIHTYP, 1, mr, true, r, "dihlib");
  alloc2real(libs.vdwcnt, 1, libs.maxatmtyp, 1, MAXMOD, true, r, "vdwcnt");
  alloc2real(libs.vdwcnt14, 1, libs.maxatmtyp, 1, MAXMOD, true, r, "vdwcnt14");
  alloc1chr(libs.chmatm, 1, libs.maxatmtyp, true, r, "chmatm");
  alloc1int(libs.nresss, 1, libs.maxss, true, r, "nresss");
  alloc1int(libs.itypss, 1, libs.maxss, true, r, "itypss");
  // Each of the maxss entries holds a square table over maxresss, so a capacity of 4 with 2
  // entries takes 4 * 4 * 2 = 32 values.
  alloc3real(libs.dstss, 1, libs.maxresss, 1, libs.maxresss, 1, libs.maxss, true, r, "dstss");
  alloc2real(libs.sscut, 1, 6, 1, libs.maxss, true, r, "sscut");
  memory_topology::alloc_topology(libs.tpl, libs);
  memory_parameters::alloc_parameters(libs.prm, libs);
}

// Only the arrays go; the counts and capacities keep their values. An allocation straight after
// this would return to the old sizes, while init_libraries goes back to the smallest ones. An
// array added to the struct needs a line here, in alloc_libraries and in mem1libraries.
void dealloc_libraries(libraries& libs) {
  libs.brkres.release();
  libs.chmres.release();
  libs.modres.release();
  libs.hetatm.release();
  libs.stdres.release();
  libs.amnch.release();
  libs.smnch.release();
  libs.rmnch.release();
  libs.wmnch.release();
  libs.rrwght.release();
  libs.adihlib.release();
  libs.dihcls.release();
  libs.sdihlib.release();
  libs.wdihlib.release();
  libs.ndihlib.release();
  libs.ndihopt.release();
  libs.dihlib.release();
  libs.vdwcnt.release();
  libs.vdwcnt14.release();
  libs.chmatm.release();
  libs.nresss.release();
  libs.itypss.release();
  libs.dstss.release();
  libs.sscut.release();
  memory_topology::dealloc_topology(libs.tpl);
  memory_parameters::dealloc_parameters(libs.prm);
}

int64_t mem1libraries(const libraries* first, std::string_view name, int level) {
  return memory_report::list_total(first, name, level, [](const libraries& lib) {
    const libraries* l = &lib;
    // This part is the same for each object, whatever its capacities; the sums below add what
    // depends on the arrays.
    int64_t b = 152 + fixed_table_bytes;
    b += mem1chr(l->brkres, "", 0) + mem1chr(l->chmres, "", 0) + mem1chr(l->modres, "", 0);
    b += mem1log(l->hetatm, "", 0) + mem11int(l->stdres, "", 0);
    b += mem3real(l->amnch, "", 0) + mem3real(l->smnch, "", 0) + mem2real(l->rmnch, "", 0) +
         mem2real(l->wmnch, "", 0) + mem2real(l->rrwght, "", 0);
    b += mem3real(l->adihlib, "", 0) + mem4real(l->dihcls, "", 0) + mem3real(l->sdihlib, "", 0) +
         mem3real(l->wdihlib, "", 0);
    b += mem1int(l->ndihlib, "", 0) + mem2int(l->ndihopt, "", 0) + mem3chr(l->dihlib, "", 0);
    b += mem2real(l->vdwcnt, "", 0) + mem2real(l->vdwcnt14, "", 0) + mem1chr(l->chmatm, "", 0);
    b += mem1int(l->nresss, "", 0) + mem1int(l->itypss, "", 0) + mem3real(l->dstss, "", 0) +
         mem2real(l->sscut, "", 0);
    // The topology and the parameters are embedded in the object, so their bytes count towards its
    // total.
    b += memory_topology::mem1topology(l->tpl, "", 0);
    b += memory_parameters::mem1parameters(l->prm, "", 0);
    return b;
  });
}

}  // namespace memory_libraries
