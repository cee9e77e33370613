// Lifecycle, growth, release and size of SAXS data.
#include "memory/memory_saxsdata.h"

#include "exported/include/ftext.h"
#include "memory/memory_array.h"
#include "common/dynmem_common.h"
#include "memory/include/free_type.h"
#include "memory/include/new_type.h"
#include "memory/memory_report.h"

namespace memory_saxsdata {

// The object comes with its arrays already allocated at the default sizes, because init_saxsdata
// ends in alloc_saxsdata. For more points, raise maxs and call alloc_saxsdata again.
saxsdata* new_saxsdata() { return kor::new_type(dynmem_common.first_saxsdata, init_saxsdata, "saxsdata"); }

void free_saxsdata(saxsdata* obj) { kor::free_type(dynmem_common.first_saxsdata, obj, dealloc_saxsdata); }

using namespace memory_array;

void init_saxsdata(saxsdata& d) {
  // Old arrays go first, since the allocation at the end keeps contents and would otherwise carry
  // earlier data into the fresh record.
  dealloc_saxsdata(d);
  d.prev = nullptr;
  d.next = nullptr;
  d.ns = 0;
  d.maxs = 1;
  d.natomtyp = 1;
  d.nsaxsmisc = 1;
  d.s_max = 1.0;
  d.s_min = 0.0;
  d.ds = 0.0;
  d.s_low = 0.0;
  d.s_hi = 0.0;
  d.hybrid_s = 0.0;
  d.norm = 1.0;
  d.scale = 1.0;
  d.offset = 0.0;
  d.chi = 0.0;
  d.rolloff_b = 0.0;
  d.rolloff_a = 0.0;
  // The float literal is widened on purpose of value, not just type: double(0.1f) is
  // 0.10000000149..., not 0.1. Writing plain double literals here and for dr and dlookup would
  // shift computed results slightly.
  d.rho_solv = double(0.334f);
  d.dr = double(0.1f);
  d.dr_exp = 1.0;
  d.nr_exp = 300;
  d.nlookup = 100;
  d.dlookup = double(0.1f);
  d.nsaxsatm = 1;
  d.nr = 5000;
  d.use_lookup = true;
  d.use_offset = false;
  d.use_rolloff = false;
  d.use_conv = false;
  d.mixflag = false;
  d.pr_smooth = false;
  d.p_r_exp_read = false;
  kor::ftext(d.spaceflag2).assign("reciprocal");
  kor::ftext(d.spaceflag).assign("reciprocal");
  kor::ftext(d.represtyp).blank();
  kor::ftext(d.wswitch).assign("unity");
  kor::ftext(d.formfactor_file).blank();
  // Must stay last: it sizes the arrays from maxs, natomtyp, nr, nr_exp, nlookup and nsaxsatm as
  // set above. With these defaults p_r alone takes 5000 doubles, 40000 bytes.
  alloc_saxsdata(d);
}

// Six sizes are in play: maxs for the arrays over s, nr for p_r, nr_exp for the four experimental
// p_r arrays, nlookup for the two tables, nsaxsatm for isaxsatm, and natomtyp by maxs for
// formfactor. Raising maxs therefore also widens formfactor. atmindx is not allocated here.
void alloc_saxsdata(saxsdata& d) {
  constexpr std::string_view r = "alloc_saxsdata";
  const int maxs = d.maxs;
  const int natomtyp = d.natomtyp;
  alloc1real8(d.s, 1, maxs, true, r, "s");
  alloc1real8(d.w_s, 1, maxs, true, r, "w_s");
  alloc1real8(d.intensity, 1, maxs, true, r, "intensity");
  alloc1real8(d.p_r, 1, d.nr, true, r, "p_r");
  alloc2real8(d.formfactor, 1, natomtyp, 1, maxs, true, r, "formfactor");
  alloc1real8(d.int_exp, 1, maxs, true, r, "int_exp");
  alloc1real8(d.sigma_exp, 1, maxs, true, r, "sigma_exp");
  alloc1real8(d.p_r_exp, 1, d.nr_exp, true, r, "p_r_exp");
  alloc1real8(d.p_r_resamp, 1, d.nr_exp, true, r, "p_r_resamp");
  alloc1real8(d.r_exp, 1, d.nr_exp, true, r, "r_exp");
  alloc1real8(d.p_r_sig, 1, d.nr_exp, true, r, "p_r_sig");
  alloc1real8(d.sinc_lookup, 1, d.nlookup, true, r, "sinc_lookup");
  alloc1real8(d.cos_lookup, 1, d.nlookup, true, r, "cos_lookup");
  alloc1int(d.isaxsatm, 1, d.nsaxsatm, true, r, "isaxsatm");
}

// Sizes and settings keep their values, so alloc_saxsdata can rebuild arrays of the same sizes
// afterwards, without the old contents.
void dealloc_saxsdata(saxsdata& d) {
  d.s.release();
  d.w_s.release();
  d.intensity.release();
  d.p_r.release();
  d.formfactor.release();
  d.int_exp.release();
  d.sigma_exp.release();
  d.p_r_exp.release();
  d.p_r_resamp.release();
  d.r_exp.release();
  d.p_r_sig.release();
  d.sinc_lookup.release();
  d.cos_lookup.release();
  // Released here although alloc_saxsdata does not create it, so that storage given to it
  // elsewhere goes with the record.
  d.atmindx.release();
  d.isaxsatm.release();
}

int64_t mem1saxsdata(const saxsdata* first, std::string_view name, int level) {
  return memory_report::list_total(first, name, level, [](const saxsdata& sd) {
    const saxsdata* d = &sd;
    int64_t b = 164 + mem1int(d->isaxsatm, "", 0) + mem1real8(d->s, "", 0) + mem1real8(d->w_s, "", 0) +
                mem1real8(d->intensity, "", 0) + mem2real8(d->formfactor, "", 0) +
                mem1real8(d->int_exp, "", 0) + mem1real8(d->sigma_exp, "", 0);
    // One test serves both tables, because alloc_saxsdata and dealloc_saxsdata handle them as a
    // pair; code that allocates only one of them would upset this sum.
    if (d->sinc_lookup.allocated()) b += mem1real8(d->sinc_lookup, "", 0) + mem1real8(d->cos_lookup, "", 0);
    b += mem1real8(d->p_r, "", 0) + mem1int(d->atmindx, "", 0) + mem1real8(d->p_r_exp, "", 0) +
         mem1real8(d->p_r_resamp, "", 0) + mem1real8(d->p_r_sig, "", 0) + mem1real8(d->r_exp, "", 0);
    return b;
  });
}

}  // namespace memory_saxsdata
