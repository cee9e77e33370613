#include "commands/restraints/mdtrsr_module.h"

#include <algorithm>

#include "commands/structure/template_structures_module.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/alloc_routines.h"
#include "routines/records/check_routines.h"
#include "common/io_routines.h"
#include "routines/restraints/mdt_routines.h"
#include "memory/mdt_storage.h"

namespace mdtrsr_module {

namespace {

constexpr std::string_view routine = "mdtrsr";

// The target's structure and sequence describe the model's atoms and
// residues (no coordinates). Residues of the model beyond the target's own
// take the model's residue types, which the alignment cannot give them.
void describe_model(memory_structure::structure& t, memory_sequence::sequence& q, const memory_model::model& mdl) {
  const int own = q.nres;
  t.cd.natm = mdl.cd.natm;
  q.nres = mdl.seq.nres;
  alloc_routines::amaxstructure(t, q);
  for (int r = std::max(own, 0) + 1; r <= mdl.seq.nres; ++r) q.irestyp(r) = mdl.seq.irestyp(r);
  for (int r = 1; r <= mdl.seq.nres; ++r) {
    t.cd.iatmr1(r) = mdl.cd.iatmr1(r);
    t.cd.resnum(r).assign(mdl.cd.resnum(r));
  }
  for (int a = 1; a <= mdl.cd.natm; ++a) t.cd.atmnam(a).assign(mdl.cd.atmnam(a));
}

// The first table feature whose data are the identity data, 0 for none.
int identity_feature(const kor_mdt& mdt, const mdt_library& lib) {
  for (int i = 1; i <= mdt.nfeat; ++i) {
    const mdt_libfeature* lf = mdt_libfeature_get(lib, mdt_feature_ifeat_get(mdt, i));
    if (lf && lf->idatfeat == mdt_routines::kind_identity) return mdt_feature_ifeat_get(mdt, i);
  }
  return 0;
}

}  // namespace

void mdtrsr(int rsrtyp, memory_alignment::alignment& aln, const memory_model::model& mdl, kor::ftext_list distatm,
            std::string_view table_file, kor_mdt& mdt, mdt_library& lib, std::string_view bin_file, int igroup,
            float dist, int sdch, int acctyp, int krow, const io_data& io, memory_libraries::libraries& libs,
            int& ierr) {
  ierr = 0;
  if (aln.nseq < 1) {
    io_routines::wrtmsg(872, routine);
    ierr = 1;
    return;
  }
  describe_model(aln.struc(aln.nseq), aln.seq(aln.nseq), mdl);
  mdt_routines::initusemdt(table_file, mdt, lib, bin_file, igroup, distatm, libs, ierr);
  if (ierr != 0) return;
  mdt.ndim = mdt.nfeat - 1;
  const int ntmpl = aln.nseq - 1;
  check_routines::chk_rsr_mdt(rsrtyp, mdt.nprotscope, aln.nseq, mdt.nbinslast, libs.ndihcls, libs.nmnch, routine,
                              mdt_routines::max_bins_last, ierr);
  if (ierr != 0) return;
  int nread = 0;
  template_structures_module::getdata(mdt.iusedata, nread, ntmpl, aln, dist, sdch, acctyp, krow, io, libs, ierr);
  if (ierr != 0) return;
  check_routines::chk_template_struc(aln, ntmpl, routine, ierr);
  if (ierr != 0) return;
  mdt_routines::precalc(ntmpl, mdt.nfeat, mdt, aln, libs, lib, ierr);
  if (ierr != 0) return;
  // The identity fractions of all entries (the target's with each template
  // among them); the identity bins are those of the table's own identity
  // feature, as the precalculation made them.
  const int f = identity_feature(mdt, lib);
  mdt_routines::idbin(aln, aln.nseq, lib, f, f > 0 ? mdt_libfeature_nbins_get(lib, f) - 1 : 0);
}

}  // namespace mdtrsr_module
