// Capacity raising of the data-model records and the routines that touch
// every list of live objects at once.
//
// amax<type>: each capacity of the record's count and capacity pairs takes
// the larger of itself and its count, exactly (never lower, no spare room);
// then the type's alloc routine grows the arrays keeping their contents, and,
// when the memory level of the run log is on, the memory report is written
// with the switch's value as detail level under the routine's own name.
// Callers that want spare room set the capacity before the call.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/dynmem_common.h"

namespace memory_sequence { struct sequence; }
namespace memory_structure { struct structure; }
namespace memory_pseudo_atoms { struct pseudo_atoms; }
namespace memory_symmetry { struct symmetry; }
namespace memory_hash_contacts { struct hash_contacts; }
namespace memory_restraints { struct restraints; }
namespace memory_parameters { struct parameters; }
namespace memory_atom_classes { struct atom_classes; }

namespace alloc_routines {

// Empties the fifteen list heads of dynmem_common and the arrays of the
// density-map fitting state (em_common: pdb, prot, nsatom, insatom,
// gridprot, newgridprot); once per process at start-up, before any object
// exists.
void nulalloc();
// Frees the residue string pool, then every live object of the lists of
// alignments, models, sequence databases, profiles, SAXS data, libraries,
// density maps, energy data, io data, group restraints and PSSM databases,
// in this order. The optimizer lists are left as they are. Not called during
// a run nor at shut-down.
void dealloc();
// Creates a new empty residue string pool in residues_common.strpool; the
// pool of an earlier start is released first. At every start.
void inialloc();
// The current value of the memory level's switch of the run log (0: off).
int log_memory();

// The memory report of the live objects at the given detail level, under
// the routine's name: nothing at level 0 or below; at level 1 the total
// line; from level 2 the heading block and one row per list before it.
// Returns the total bytes.
int64_t mem_allocated(int level, std::string_view routine);

// maxseq, maxaln, maxcomment to nseq, naln, ncomment.
void amaxalignment(memory_alignment::alignment& aln);
// maxatm to the largest of itself, natmall and natm + npsd; maxres, maxseg
// of the sequence; maxdisu; the four capacities of the topology.
void amaxmodel(memory_model::model& mdl);
// maxres and maxseg to nres and nseg.
void amaxsequence(memory_sequence::sequence& seq);
// The structure's maxatm to its natm, the sequence's capacities to its
// counts; grows the sequence, then the structure to the sequence's maxres.
void amaxstructure(memory_structure::structure& s, memory_sequence::sequence& seq);
// maxindpsd, maxpsdsv, maxpsd to their counts.
void amaxpseudo_atoms(memory_pseudo_atoms::pseudo_atoms& psd);
// maxatmsym and maxsegsym to their counts.
void amaxsymmetry(memory_symmetry::symmetry& sym);
// maxbuckets to nbuckets (maxentries is raised by the caller).
void amaxhash_contacts(memory_hash_contacts::hash_contacts& hash);

// The seven capacities of the restraint set to their counts (maxpairs,
// maxcsr, maxtcsr, maxatmcsr, maxprmcsr, maxexcl, maxarrays).
void amaxrestraints(memory_restraints::restraints& rsr);
// The four entry capacities to their counts; the non-bonded arrays follow
// the libraries' atom-type capacity.
void amaxparameters(memory_parameters::parameters& prm, const memory_libraries::libraries& libs);
// The four restraint capacities and the two atom-class capacities to their
// counts; grows the atom classes and the class tables iarsr and iarsr2.
void amaxgroup_restraints(memory_group_restraints::group_restraints& gprsr);
// The two atom-class capacities only; iarsr and iarsr2 are not grown.
void amaxatom_classes(memory_atom_classes::atom_classes& atc);
// maxrestyp, maxatmtyp and maxss to their counts, maxdihcls to one more
// than the largest element of ndihopt, maxresss to the largest element of
// nresss; grows the tables, the topology and the parameters.
void amaxlibraries(memory_libraries::libraries& libs);
// maxseq and maxaln to nseq and naln.
void amaxprofile(memory_profile::profile& prf);
// maxdbres and maxdbseq to ndbres and ndbseq.
void amaxsequence_db(memory_sequence_db::sequence_db& sdb);

}  // namespace alloc_routines
