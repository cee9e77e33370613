// Initial values, growth, release and size of the parameter library.
#include "memory/memory_parameters.h"

#include "memory/memory_array.h"
#include "memory/memory_libraries.h"
#include "memory/memory_report.h"

namespace memory_parameters {

using namespace memory_array;

// libs.maxatmtyp must already be set, because the non-bonded arrays are sized from it at the end.
void init_parameters(parameters& prm, const memory_libraries::libraries& libs) {
  prm.nbnd = 0;
  prm.maxbnd = 1;
  prm.nang = 0;
  prm.maxang = 1;
  prm.ndih = 0;
  prm.maxdih = 1;
  prm.nimp = 0;
  prm.maximp = 1;
  // Releasing first matters when a used record is reset: alloc_parameters keeps contents, so old
  // entries would otherwise survive behind the zero counts.
  dealloc_parameters(prm);
  alloc_parameters(prm, libs);
}

// The caller raises a capacity and then calls this. With maxbnd at 200, bnd holds 2 * 200 = 400
// atom-type texts, and fbnd and abnd 200 numbers each. Arrays describing the same kind of entry
// share one capacity, so that index k is valid in all of them.
void alloc_parameters(parameters& prm, const memory_libraries::libraries& libs) {
  constexpr std::string_view r = "alloc_parameters";
  alloc2chr(prm.bnd, 1, 2, 1, prm.maxbnd, true, r, "bnd");
  alloc2chr(prm.ang, 1, 3, 1, prm.maxang, true, r, "ang");
  alloc2chr(prm.dih, 1, 4, 1, prm.maxdih, true, r, "dih");
  alloc2chr(prm.imp, 1, 4, 1, prm.maximp, true, r, "imp");
  alloc1real(prm.fbnd, 1, prm.maxbnd, true, r, "fbnd");
  alloc1real(prm.fang, 1, prm.maxang, true, r, "fang");
  alloc1real(prm.fdih, 1, prm.maxdih, true, r, "fdih");
  alloc1real(prm.fimp, 1, prm.maximp, true, r, "fimp");
  alloc1real(prm.abnd, 1, prm.maxbnd, true, r, "abnd");
  alloc1real(prm.aang, 1, prm.maxang, true, r, "aang");
  alloc1real(prm.adih, 1, prm.maxdih, true, r, "adih");
  alloc1real(prm.aimp, 1, prm.maximp, true, r, "aimp");
  alloc1int(prm.idih, 1, prm.maxdih, true, r, "idih");
  alloc1int(prm.iimp, 1, prm.maximp, true, r, "iimp");
  // These four are indexed by atom type, not by entry, so this function must also run after the
  // libraries' atom-type capacity has grown.
  alloc1real(prm.eminat, 1, libs.maxatmtyp, true, r, "eminat");
  alloc1real(prm.rminat, 1, libs.maxatmtyp, true, r, "rminat");
  alloc1real(prm.eminat2, 1, libs.maxatmtyp, true, r, "eminat2");
  alloc1real(prm.rminat2, 1, libs.maxatmtyp, true, r, "rminat2");
}

// As the capacities survive, a later alloc_parameters restores the former sizes, but not the
// contents; init_parameters sets the capacities back to 1 beforehand.
void dealloc_parameters(parameters& prm) {
  prm.bnd.release();
  prm.ang.release();
  prm.dih.release();
  prm.imp.release();
  prm.fbnd.release();
  prm.fang.release();
  prm.fdih.release();
  prm.fimp.release();
  prm.abnd.release();
  prm.aang.release();
  prm.adih.release();
  prm.aimp.release();
  prm.idih.release();
  prm.iimp.release();
  prm.eminat.release();
  prm.rminat.release();
  prm.eminat2.release();
  prm.rminat2.release();
}

// A freshly initialised record with one atom type has 13 texts, 8 entry constants, 2 integers and
// 4 non-bonded numbers: 27 elements of 4 bytes plus 32 give 140 bytes.
int64_t mem1parameters(const parameters& prm, std::string_view name, int level) {
  int64_t bytes = mem2chr(prm.bnd, "", 0) + mem2chr(prm.ang, "", 0) + mem2chr(prm.dih, "", 0) +
                  mem2chr(prm.imp, "", 0);
  bytes += mem1real(prm.fbnd, "", 0) + mem1real(prm.fang, "", 0) + mem1real(prm.fdih, "", 0) +
           mem1real(prm.fimp, "", 0);
  bytes += mem1real(prm.abnd, "", 0) + mem1real(prm.aang, "", 0) + mem1real(prm.adih, "", 0) +
           mem1real(prm.aimp, "", 0);
  bytes += mem1int(prm.idih, "", 0) + mem1int(prm.iimp, "", 0);
  bytes += mem1real(prm.eminat, "", 0) + mem1real(prm.eminat2, "", 0) + mem1real(prm.rminat, "", 0) +
           mem1real(prm.rminat2, "", 0);
  bytes += 32;
  return memory_report::record_row(name, level, bytes);
}

}  // namespace memory_parameters
