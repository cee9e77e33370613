#include "main/top_kor_routines.h"

#include <string>

#include "commands/alignment/read_alignment_module.h"
#include "memory/memory_alignment.h"
#include "routines/text/cio_routines.h"
#include "routines/comparison/compare_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"

#include "common/cmpcsr_common.h"
#include "common/dihlib_common.h"
#include "common/equiv_common.h"
#include "common/lib_common.h"
#include "common/mdt_dat_common.h"
#include "common/mdt_mdt_common.h"
#include "common/radii_common.h"
#include "common/resgrp_common.h"
#include "common/restr_common.h"
#include "common/sigma_common.h"
#include "common/special_common.h"
#include "common/sstruc_common.h"
#include "commands/residues/read_parameters_module.h"
#include "memory/memory_group_restraints.h"
#include "memory/memory_libraries.h"
#include "memory/memory_parameters.h"
#include "memory/memory_model.h"
#include "routines/numerics/algebra_routines.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/residues/rdlib_routines.h"
#include "routines/residues/residue_type_routines.h"
#include "routines/text/string_routines.h"

namespace top_kor_routines {

void topinit(int& ierr) {
  ierr = 0;
  alloc_routines::inialloc();
  rdlib_routines::rdamod(sigma_common.modfil, sigma_common.nx, sigma_common.na, sigma_common.a, sigma_common.nmod,
                         ierr);
  if (ierr != 0) return;
  rdlib_routines::rdmdtfil(mdt_mdt_common.mdtlib, mdt_mdt_common.mdtfiles, mdt_mdt_common.n_mdtfiles, ierr);
  if (ierr != 0) return;
  rdlib_routines::rdatmeqv(equiv_common.eqvlib, equiv_common.natmeqv_, equiv_common.atmeqv_, ierr);
  if (ierr != 0) return;
  rdlib_routines::rdfeats(lib_common.matfnam, ierr);
  if (ierr != 0) return;
  mdt_dat_common.sdchngh = 0;
  restr_common.maxresf = 2;
}

void read_all_libs(memory_libraries::libraries& libs, std::string_view restyp_file, int& ierr) {
  constexpr std::string_view routine = "read_all_libs";
  ierr = 0;
  residue_type_routines::read_restyp_lib(restyp_file, libs, ierr);
  if (ierr != 0) return;
  rdlib_routines::rdresgrp(resgrp_common.grpfil, libs, ierr);
  if (ierr != 0) return;
  rdlib_routines::rdsslib(sstruc_common.sslib, libs, ierr);
  if (ierr != 0) return;
  rdlib_routines::rdrdih(dihlib_common.dihfnam, false, libs, ierr);
  if (ierr != 0) return;
  int natmtyp = 0;
  rdlib_routines::rdvdw(radii_common.vdwfnam, libs.chmatm, libs.vdwcnt, natmtyp, libs.nradset, ierr);
  libs.natmtyp = natmtyp;
  if (ierr != 0) return;
  special_common.iatund = 0;
  for (int i = 1; i <= libs.natmtyp && special_common.iatund == 0; ++i)
    if (string_routines::indexw(libs.chmatm(i), "UNDF") > 0) special_common.iatund = i;
  if (special_common.iatund == 0) {
    io_routines::wrtmsg(627, routine);
    ierr = 1;
    return;
  }
  if (libs.natmtyp > libs.maxatmtyp) {
    libs.maxatmtyp = libs.natmtyp;
    alloc_routines::amaxlibraries(libs);
  }
  {
    kor::garray<kor::chr, 1> names14{4};
    int n14 = 0, nsets14 = 0;
    rdlib_routines::rdvdw(radii_common.vdwfnam14, names14, libs.vdwcnt14, n14, nsets14, ierr);
    if (ierr != 0) return;
    rdlib_routines::check_atom_types_names(n14, names14, libs, radii_common.vdwfnam14, ierr);
    if (ierr != 0) return;
    if (nsets14 != libs.nradset) {
      io_routines::wrtmsg(629, routine, {.I = {nsets14, libs.nradset}, .S = {radii_common.vdwfnam14.trimmed()}});
      ierr = 1;
      return;
    }
    // The 1-4 radii are kept at the size of the atom-type tables.
    memory_libraries::alloc_libraries(libs);
  }
  int ndefined = 0;
  rdlib_routines::rdwilmot(mdt_mdt_common.fnwilmot, libs.mnchmap, ndefined, libs.mnchsym, libs, ierr);
  if (ierr != 0) return;
  // Each class file against the definitions: its step's message.
  auto same_count = [&](int msg) {
    if (libs.nmnch == ndefined) return true;
    io_routines::wrtmsg(msg, routine, {.I = {ndefined, libs.nmnch}});
    ierr = 1;
    return false;
  };
  rdlib_routines::rdclass(cmpcsr_common.mnchf, libs.amnch, libs.smnch, libs.rmnch, libs.nmnch,
                          memory_libraries::MAXMNCH, false, libs, ierr);
  if (ierr != 0 || !same_count(632)) return;
  rdlib_routines::rdrwgh1(libs.wmnch, libs.nmnch, cmpcsr_common.mnchf1, libs, ierr);
  if (ierr != 0 || !same_count(633)) return;
  rdlib_routines::rdrwgh2(cmpcsr_common.wmnch2, libs.nmnch, cmpcsr_common.mnchf2, libs, ierr);
  if (ierr != 0 || !same_count(634)) return;
  rdlib_routines::rdrwgh2(cmpcsr_common.wmnch3, libs.nmnch, cmpcsr_common.mnchf3, libs, ierr);
  if (ierr != 0 || !same_count(635)) return;
  // A list of library files that names no table by both neighbours (one
  // written before there was one) leaves it unread: prior-weight choice 4
  // is then refused, the other choices work.
  if (!cmpcsr_common.mnchf4.trimmed().empty()) {
    rdlib_routines::rdrwgh3(cmpcsr_common.wmnch4, libs.nmnch, cmpcsr_common.mnchf4, libs, ierr);
    if (ierr != 0 || !same_count(626)) return;
  }
  float kind = 0.0f;
  rdlib_routines::rdrrwght(mdt_dat_common.rrfil, libs.rrwght.data(), libs.maxrestyp, kind, libs, ierr);
  if (ierr != 0) return;
  if (!algebra_routines::equal(kind, 1.0f)) {
    io_routines::wrtmsg(636, routine, {.R = {kind}});
    ierr = 1;
  }
}

void getchnrng(std::string_view first, std::string_view last, memory_model::model& mdl) {
  kor::fchar<20> number;
  atom_residue_routines::resparse2(first, number, mdl.seq.chnrng[0], mdl.cd.resnum, mdl.seq);
  mdl.seq.resrng[0] = number.view().substr(0, 5);
  atom_residue_routines::resparse2(last, number, mdl.seq.chnrng[1], mdl.cd.resnum, mdl.seq);
  mdl.seq.resrng[1] = number.view().substr(0, 5);
}

namespace {

// The texts of the list behind n blank texts of its element length, end to
// end.
std::string behind_blanks(kor::ftext_list list, int n) {
  const size_t elen = static_cast<size_t>(list.elen);
  std::string block(static_cast<size_t>(n) * elen, ' ');
  if (list.data) block.append(list.data, static_cast<size_t>(list.count) * elen);
  return block;
}

}  // namespace

void act_read_alignment(kor::ftext_list codes, kor::ftext_list atom_files, memory_alignment::alignment& aln,
                        const io_data& io, std::string_view file, bool remove_gaps, std::string_view format,
                        bool& eof, memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  if (codes.count < 1) {
    io_routines::wrtmsg(584, "act_read_alignment");
    ierr = 1;
    return;
  }
  const int nseq = aln.nseq, naln = aln.naln, ncomment = aln.ncomment;
  // The reader takes the code and atom-file lists slot by slot: the file's
  // entries go to the slots after the present ones, so the lists given start
  // there, behind a blank text for each entry the alignment holds.
  const std::string code_block = behind_blanks(codes, nseq), file_block = behind_blanks(atom_files, nseq);
  codes = kor::ftext_list(code_block.data(), nseq + codes.count, codes.elen);
  if (atom_files.count > 0) atom_files = kor::ftext_list(file_block.data(), nseq + atom_files.count, atom_files.elen);
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr) return;
  fpos_t* start = cio_routines::getposf(fh);
  const int line0 = kor_file_linenum_get(fh);
  read_alignment_module::read_alignment(fh, codes, aln, remove_gaps, false, format, atom_files, "@", io, eof, true,
                                        libs, ierr);
  cio_routines::setposf(fh, start);
  fh->linenum = line0;
  fh->partial = 0;
  // A failed pass leaves the alignment with the entries, positions and
  // comments it held before.
  auto restore = [&] {
    aln.nseq = nseq;
    aln.naln = naln;
    aln.ncomment = ncomment;
  };
  if (ierr) {
    restore();
    file_routines::closef(fh, ierr);
    return;
  }
  if (aln.nseq > aln.maxseq || aln.naln > aln.maxaln) alloc_routines::amaxalignment(aln);
  restore();
  read_alignment_module::read_alignment(fh, codes, aln, remove_gaps, false, format, atom_files, "@", io, eof, false,
                                        libs, ierr);
  file_routines::closef(fh, ierr);
  if (ierr == 0)
    compare_routines::descaln(file, aln);
  else
    restore();
}

void act_read_parameters(memory_parameters::parameters& prm, memory_group_restraints::group_restraints& gprsr,
                         std::string_view file, bool read_prm, bool read_grp, const memory_libraries::libraries& libs,
                         int& ierr) {
  ierr = 0;
  const read_parameters_module::counts held = read_parameters_module::held_counts(prm, gprsr);
  read_parameters_module::read_parameters(file, prm, gprsr, true, read_prm, read_grp, libs, ierr);
  if (ierr != 0) {
    // The counts of a failed counting pass name nothing that was stored.
    read_parameters_module::restore_counts(prm, gprsr, held);
    return;
  }
  if (read_grp && (gprsr.nacsr > gprsr.maxacsr || gprsr.nprmacns > gprsr.maxprmacns ||
                   gprsr.nattacns > gprsr.maxattacns || gprsr.ntacsr > gprsr.maxtacsr))
    alloc_routines::amaxgroup_restraints(gprsr);
  // The non-bonded arrays follow the libraries' atom types as well.
  if (read_prm && (prm.nbnd > prm.maxbnd || prm.nang > prm.maxang || prm.ndih > prm.maxdih ||
                   prm.nimp > prm.maximp || prm.eminat.ub() < libs.maxatmtyp))
    alloc_routines::amaxparameters(prm, libs);
  read_parameters_module::restore_counts(prm, gprsr, held);
  read_parameters_module::read_parameters(file, prm, gprsr, false, read_prm, read_grp, libs, ierr);
}

}  // namespace top_kor_routines
