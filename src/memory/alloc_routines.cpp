#include "memory/alloc_routines.h"

#include <algorithm>
#include <string>

#include "common/em_common.h"
#include "common/residues_common.h"
#include "exported/kor_log.h"
#include "exported/strpool.h"
#include "memory/memory_alignment.h"
#include "memory/memory_atom_classes.h"
#include "memory/memory_density.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_group_restraints.h"
#include "memory/memory_io_data.h"
#include "memory/memory_libraries.h"
#include "memory/memory_parameters.h"
#include "memory/memory_profile.h"
#include "memory/memory_pssmdbobj.h"
#include "memory/memory_restraints.h"
#include "memory/memory_saxsdata.h"
#include "memory/memory_sequence_db.h"
#include "memory/memory_hash_contacts.h"
#include "memory/memory_model.h"
#include "memory/memory_pseudo_atoms.h"
#include "memory/memory_sequence.h"
#include "memory/memory_structure.h"
#include "memory/memory_symmetry.h"
#include "exported/include/ftext.h"
#include "exported/format_routines.h"
#include "exported/log_routines.h"

namespace alloc_routines {

void nulalloc() {
  dynmem_common = dynmem_common_t{};
  // The density-map fitting's arrays hold nothing before its first search.
  em_common.release_tables();
}

void dealloc() {
  strpool_free(residues_common.strpool);
  // Each free routine unlinks the head, so the head moves to the next object.
  while (dynmem_common.first_alignment) memory_alignment::free_alignment(dynmem_common.first_alignment);
  while (dynmem_common.first_model) memory_model::free_model(dynmem_common.first_model);
  while (dynmem_common.first_sequence_db) memory_sequence_db::free_sequence_db(dynmem_common.first_sequence_db);
  while (dynmem_common.first_profile) memory_profile::free_profile(dynmem_common.first_profile);
  while (dynmem_common.first_saxsdata) memory_saxsdata::free_saxsdata(dynmem_common.first_saxsdata);
  while (dynmem_common.first_libraries) memory_libraries::free_libraries(dynmem_common.first_libraries);
  while (dynmem_common.first_density) memory_density::free_density(dynmem_common.first_density);
  while (dynmem_common.first_energy_data) memory_energy_data::free_energy_data(dynmem_common.first_energy_data);
  while (dynmem_common.first_io_data) memory_io_data::free_io_data(dynmem_common.first_io_data);
  while (dynmem_common.first_group_restraints)
    memory_group_restraints::free_group_restraints(dynmem_common.first_group_restraints);
  while (dynmem_common.first_pssmdbobj) memory_pssmdbobj::free_pssmdbobj(dynmem_common.first_pssmdbobj);
  // The four optimizer lists are left as they are.
}

void inialloc() {
  strpool_free(residues_common.strpool);
  strpool_new(residues_common.strpool);
}

int log_memory() { return get_log(5); }

namespace {
std::string_view bare(std::string_view t) { return kor::trim_both(t); }

// The report after a capacity raise, when memory logging is on.
void report(std::string_view routine) {
  const int lvl = log_memory();
  if (lvl > 0) mem_allocated(lvl, routine);
}

void raise(int32_t& capacity, int32_t count) { capacity = std::max(capacity, count); }
}  // namespace

int64_t mem_allocated(int level, std::string_view routine) {
  if (level <= 0) return 0;
  const std::string_view word = bare(routine);
  if (level > 1) {
    std::string head = "\\nStatus of dynamic memory allocation in routine: ";
    head += word;
    head += "\\n       Variable T   L1      U1   L2      U2   L3      U3      Size      Bytes\\n";
    head += std::string(77, '-');
    log_routines::logmemory(head);
  }
  int64_t total = 0;
  total += memory_alignment::mem1alignment(dynmem_common.first_alignment, "alnment", level);
  total += memory_model::mem1model(dynmem_common.first_model, "models", level);
  total += memory_sequence_db::mem1sequence_db(dynmem_common.first_sequence_db, "sequence_db", level);
  total += memory_profile::mem1profile(dynmem_common.first_profile, "profile", level);
  total += memory_saxsdata::mem1saxsdata(dynmem_common.first_saxsdata, "saxsdata", level);
  total += memory_density::mem1density(dynmem_common.first_density, "density", level);
  total += memory_energy_data::mem1energy_data(dynmem_common.first_energy_data, "energy_data", level);
  total += memory_io_data::mem1io_data(dynmem_common.first_io_data, "io_data", level);
  total += memory_libraries::mem1libraries(dynmem_common.first_libraries, "libs", level);
  total += memory_group_restraints::mem1group_restraints(dynmem_common.first_group_restraints,
                                                         "group_restraints", level);

  const float bytes = static_cast<float>(total);
  std::string line = "\\nDynamically allocated memory at ";
  line += format_routines::fformat("(a15,a,i12,f12.3,f10.3)",
                                   {word, std::string_view(" [B,KiB,MiB]: "), static_cast<long long>(total),
                                    bytes / 1024.0f, bytes / 1048576.0f});
  log_routines::logmemory(line);
  return total;
}

void amaxalignment(memory_alignment::alignment& aln) {
  raise(aln.maxseq, aln.nseq);
  raise(aln.maxaln, aln.naln);
  raise(aln.maxcomment, aln.ncomment);
  memory_alignment::alloc_alignment(aln);
  report("amaxalignment");
}

void amaxmodel(memory_model::model& mdl) {
  mdl.cd.maxatm = std::max({mdl.cd.maxatm, mdl.cd.natmall, mdl.cd.natm + mdl.psd.npsd});
  raise(mdl.seq.maxres, mdl.seq.nres);
  raise(mdl.seq.maxseg, mdl.seq.nseg);
  raise(mdl.maxdisu, mdl.ndisu);
  raise(mdl.mtop.maxang, mdl.mtop.nang);
  raise(mdl.mtop.maxbnd, mdl.mtop.nbnd);
  raise(mdl.mtop.maxdih, mdl.mtop.ndih);
  raise(mdl.mtop.maximp, mdl.mtop.nimp);
  memory_model::alloc_model(mdl);
  report("amaxmodel");
}

void amaxsequence(memory_sequence::sequence& seq) {
  raise(seq.maxseg, seq.nseg);
  raise(seq.maxres, seq.nres);
  memory_sequence::alloc_sequence(seq);
  report("amaxsequence");
}

void amaxstructure(memory_structure::structure& s, memory_sequence::sequence& seq) {
  raise(s.cd.maxatm, s.cd.natm);
  raise(seq.maxres, seq.nres);
  raise(seq.maxseg, seq.nseg);
  memory_sequence::alloc_sequence(seq);
  memory_structure::alloc_structure(s, seq.maxres);
  report("amaxstructure");
}

void amaxpseudo_atoms(memory_pseudo_atoms::pseudo_atoms& psd) {
  raise(psd.maxindpsd, psd.nindpsd);
  raise(psd.maxpsdsv, psd.npsdsv);
  raise(psd.maxpsd, psd.npsd);
  memory_pseudo_atoms::alloc_pseudo_atoms(psd);
  report("amaxpseudo_atoms");
}

void amaxsymmetry(memory_symmetry::symmetry& sym) {
  raise(sym.maxatmsym, sym.natmsym);
  raise(sym.maxsegsym, sym.nsegsym);
  memory_symmetry::alloc_symmetry(sym);
  report("amaxsymmetry");
}

void amaxhash_contacts(memory_hash_contacts::hash_contacts& hash) {
  raise(hash.maxbuckets, hash.nbuckets);
  memory_hash_contacts::alloc_hash_contacts(hash);
  report("amaxhash_contacts");
}

void amaxrestraints(memory_restraints::restraints& rsr) {
  raise(rsr.maxpairs, rsr.npairs);
  raise(rsr.maxcsr, rsr.ncsr);
  raise(rsr.maxtcsr, rsr.ntcsr);
  raise(rsr.maxatmcsr, rsr.natmcsr);
  raise(rsr.maxprmcsr, rsr.nprmcsr);
  raise(rsr.maxexcl, rsr.nexcl);
  raise(rsr.maxarrays, rsr.narrays);
  memory_restraints::alloc_restraints(rsr);
  report("amaxrestraints");
}

void amaxparameters(memory_parameters::parameters& prm, const memory_libraries::libraries& libs) {
  raise(prm.maxbnd, prm.nbnd);
  raise(prm.maxang, prm.nang);
  raise(prm.maxdih, prm.ndih);
  raise(prm.maximp, prm.nimp);
  memory_parameters::alloc_parameters(prm, libs);
  report("amaxparameters");
}

void amaxgroup_restraints(memory_group_restraints::group_restraints& gprsr) {
  raise(gprsr.maxprmacns, gprsr.nprmacns);
  raise(gprsr.maxattacns, gprsr.nattacns);
  raise(gprsr.maxacsr, gprsr.nacsr);
  raise(gprsr.maxtacsr, gprsr.ntacsr);
  raise(gprsr.atc.maxattmod, gprsr.atc.nattmod);
  raise(gprsr.atc.maxgrpatm, gprsr.atc.ngrpatm);
  memory_group_restraints::alloc_group_restraints(gprsr);
  report("amaxgroup_restraints");
}

void amaxatom_classes(memory_atom_classes::atom_classes& atc) {
  raise(atc.maxattmod, atc.nattmod);
  raise(atc.maxgrpatm, atc.ngrpatm);
  memory_atom_classes::alloc_atom_classes(atc);
  report("amaxatom_classes");
}

void amaxlibraries(memory_libraries::libraries& libs) {
  raise(libs.maxrestyp, libs.nrestyp);
  raise(libs.maxatmtyp, libs.natmtyp);
  // One class more than the largest class count of any dihedral type.
  int32_t most_classes = 0;
  if (libs.ndihopt.allocated() && libs.ndihopt.size() > 0) {
    const int32_t* p = libs.ndihopt.data();
    most_classes = *std::max_element(p, p + libs.ndihopt.size());
  }
  raise(libs.maxdihcls, most_classes + 1);
  raise(libs.maxss, libs.nss);
  if (libs.nresss.allocated() && libs.nresss.size() > 0) {
    const int32_t* p = libs.nresss.data();
    raise(libs.maxresss, *std::max_element(p, p + libs.nresss.size()));
  }
  memory_libraries::alloc_libraries(libs);
  report("amaxlibraries");
}

void amaxprofile(memory_profile::profile& prf) {
  raise(prf.maxseq, prf.nseq);
  raise(prf.maxaln, prf.naln);
  memory_profile::alloc_profile(prf);
  report("amaxprofile");
}

void amaxsequence_db(memory_sequence_db::sequence_db& sdb) {
  raise(sdb.maxdbres, sdb.ndbres);
  raise(sdb.maxdbseq, sdb.ndbseq);
  memory_sequence_db::alloc_sequence_db(sdb);
  report("amaxsequence_db");
}

}  // namespace alloc_routines
