/*
 * Serves alignment objects to callers that hold them as untyped handles: the functions cast the
 * handle back, check indices and either edit the tables here or pass the work to the command
 * modules. An entry is spread over parallel slots: ialn maps a position to a residue (0 for a
 * gap), invaln maps a residue to its position, caln holds the characters, and seq, struc and
 * alnseq hold the records, so an edit must keep them in step. Entry indices named i count from 0
 * and become slot i + 1; the gap operations take iseq counted from 1. Bad arguments end in a
 * message or an early return, with null, 0 or ierr where the signature has room for it.
 */
#include "api/alignment.h"

#include <algorithm>
#include <string>
#include <vector>

#include "api/entry_args.h"
#include "commands/alignment/alignment_clear_module.h"
#include "commands/alignment/append_sequence_module.h"
#include "commands/alignment/edit_alignment_module.h"
#include "commands/alignment/expand_alignment_module.h"
#include "commands/alignment/read_alignment_module.h"
#include "commands/alignment/sequence_to_ali_module.h"
#include "commands/structure/template_structures_module.h"
#include "commands/alignment/write_alignment_module.h"
#include "commands/structure/write_model_module.h"
#include "common/residues_common.h"
#include "exported/dstr.h"
#include "main/top_kor_routines.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/alloc_routines.h"
#include "routines/alignment/pir_comment_line.h"
#include "routines/records/check_routines.h"
#include "routines/comparison/compare_routines.h"
#include "routines/structure/getdata_routines.h"
#include "common/io_routines.h"

using memory_alignment::alignment;

namespace {

// The cast checks nothing: the handle must be non-null and point at a live alignment, such as one
// from kor_alignment_new_f.
alignment& as_aln(void* p) { return *static_cast<alignment*>(p); }

using entry_args::text_of;

// An entry index (0-based) that lies within the alignment's entry slots;
// else message 214 under the routine's name.
bool slot_in_range(const alignment& aln, int i, const char* routine) {
  // The bound is the allocated slot count, not nseq, so a slot behind the last entry passes. With
  // no array n is 0 and every index is refused; the message then reports the range 0 to -1.
  const int n = aln.alnseq.allocated() ? aln.alnseq.ub(1) : 0;
  if (i >= 0 && i < n) return true;
  io_routines::wrtmsg(214, routine, {.I = {i, 0, n - 1}});
  return false;
}


// The same test against the comment array, whose size is independent of the number of entries. The
// limit is again the allocated size, so an index at or above ncomment passes while it lies within
// the capacity.
bool comment_in_range(const alignment& aln, int i, const char* routine) {
  const int n = aln.comment.allocated() ? aln.comment.ub(1) : 0;
  if (i >= 0 && i < n) return true;
  io_routines::wrtmsg(214, routine, {.I = {i, 0, n - 1}});
  return false;
}

}  // namespace

namespace api_alignment {

// Hands the arrays of src over to dst instead of copying them. An allocated acc is the sign that a
// structure has arrays: dst.acc is released first, so that with a source that has none dst reads
// as having none either, and the function stops there with just the flags and counts taken over.
// dst and src must be different objects, since the release would otherwise drop the source's own
// acc.
void structure_move(memory_structure::structure& dst, memory_structure::structure& src) {
  dst.present = src.present;
  dst.resolve = src.resolve;
  dst.cd.natm = src.cd.natm;
  dst.cd.natmall = src.cd.natmall;
  dst.cd.maxatm = src.cd.maxatm;
  dst.acc.release();
  if (!src.acc.allocated()) return;
  dst.cd.iresatm = std::move(src.cd.iresatm);
  dst.cd.iatmr1 = std::move(src.cd.iatmr1);
  dst.cd.occ = std::move(src.cd.occ);
  dst.cd.biso = std::move(src.cd.biso);
  dst.cd.x = std::move(src.cd.x);
  dst.cd.y = std::move(src.cd.y);
  dst.cd.z = std::move(src.cd.z);
  dst.cd.atmacc = std::move(src.cd.atmacc);
  dst.cd.atmnam = std::move(src.cd.atmnam);
  dst.cd.element = std::move(src.cd.element);
  dst.cd.resnum = std::move(src.cd.resnum);
  dst.idih = std::move(src.idih);
  dst.idihc = std::move(src.idihc);
  dst.imnchw = std::move(src.imnchw);
  dst.idsta1 = std::move(src.idsta1);
  dst.idsta2 = std::move(src.idsta2);
  dst.neigh = std::move(src.neigh);
  dst.ineigh = std::move(src.ineigh);
  dst.isstruc = std::move(src.isstruc);
  dst.iacc = std::move(src.iacc);
  dst.ibiso = std::move(src.ibiso);
  dst.dih = std::move(src.dih);
  dst.acc = std::move(src.acc);
  dst.curvn = std::move(src.curvn);
}

// The counts and capacities travel with the arrays they describe. They also stay behind in src,
// whose arrays have been moved from, so src must be set up again before it is filled;
// kor_alnsequence_del_f does this for the slots it vacates.
void sequence_move(memory_sequence::sequence& dst, memory_sequence::sequence& src) {
  dst.resol = src.resol;
  dst.rfactor = src.rfactor;
  dst.nres = src.nres;
  dst.maxres = src.maxres;
  dst.nseg = src.nseg;
  dst.maxseg = src.maxseg;
  dst.segid = std::move(src.segid);
  dst.irestyp = std::move(src.irestyp);
  dst.iress1 = std::move(src.iress1);
  dst.iress2 = std::move(src.iress2);
  dst.chnrng[0] = src.chnrng[0];
  dst.chnrng[1] = src.chnrng[1];
  dst.resrng[0] = src.resrng[0];
  dst.resrng[1] = src.resrng[1];
  cstring_assign(dst.name, src.name);
  cstring_assign(dst.source, src.source);
  cstring_assign(dst.prottyp, src.prottyp);
}

// Unlike the two functions above this copies, and src stays intact. The record is small and of
// fixed layout, with one chain pair, residue number pair and path for each of the nkinds kinds.
void alnsequence_move(memory_alnsequence::alnsequence& dst, const memory_alnsequence::alnsequence& src) {
  dst.isread = src.isread;
  dst.code = src.code;
  for (int k = 0; k < memory_alnsequence::nkinds; ++k) {
    dst.mem_chain[k][0] = src.mem_chain[k][0];
    dst.mem_chain[k][1] = src.mem_chain[k][1];
    dst.mem_resnum[k][0] = src.mem_resnum[k][0];
    dst.mem_resnum[k][1] = src.mem_resnum[k][1];
  }
  cstring_assign(dst.atom_path, src.atom_path);
  cstring_assign(dst.atom_file, src.atom_file);
  for (int k = 0; k < memory_alnsequence::nkinds; ++k) cstring_assign(dst.mem_path[k], src.mem_path[k]);
}

// Moves a whole entry from slot src to slot dst, overwriting what dst held. The columns are copied
// over the full capacity maxaln rather than naln, so nothing stale of the old entry remains behind
// the current end. The slots must differ, as structure_move requires.
void alignment_move_seq(alignment& aln, int dst, int src) {
  for (int k = 1; k <= aln.maxaln; ++k) aln.ialn(k, dst) = aln.ialn(k, src);
  // iconf and pred_ss are optional tables; touching them when they were not allocated would read
  // storage that does not exist.
  if (aln.iconf.allocated())
    for (int k = 1; k <= aln.maxaln; ++k) aln.iconf(k, dst) = aln.iconf(k, src);
  if (aln.pred_ss.allocated())
    for (int k = 1; k <= aln.maxaln; ++k) aln.pred_ss(k, dst).assign(aln.pred_ss(k, src));
  for (int k = 1; k <= aln.maxaln; ++k) {
    aln.invaln(k, dst) = aln.invaln(k, src);
    aln.caln(k, dst).assign(aln.caln(k, src));
  }
  structure_move(aln.struc(dst), aln.struc(src));
  sequence_move(aln.seq(dst), aln.seq(src));
  alnsequence_move(aln.alnseq(dst), aln.alnseq(src));
}

}  // namespace api_alignment

// The caller's value is kept in frontend_ref and is not interpreted here. The alignment belongs to
// the caller until it goes to kor_alignment_free_f.
void* kor_alignment_new_f(void* const& value) {
  memory_alignment::alignment* aln = memory_alignment::new_alignment();
  aln->frontend_ref = value;
  return aln;
}

void kor_alignment_free_f(void* aln) { memory_alignment::free_alignment(static_cast<memory_alignment::alignment*>(aln)); }

char* kor_alignment_codes_get_f(void* aln_, const int& i) {
  const alignment& aln = as_aln(aln_);
  if (!slot_in_range(aln, i, "kor_alignment_codes_get_f")) return nullptr;
  return cstring_from_fortran(aln.alnseq(i + 1).code.view());
}

// The residue and chain ranges come from the sequence record itself. The result is a fresh copy
// from g_strndup, which the caller releases with g_free; an index out of range gives null.
char* kor_alignment_header_get_f(void* aln_, const int& i) {
  const alignment& aln = as_aln(aln_);
  if (!slot_in_range(aln, i, "kor_alignment_header_get_f")) return nullptr;
  const auto& sq = aln.seq(i + 1);
  const std::string line = pir_comment_line_text(sq, aln.alnseq(i + 1), sq.resrng[0].view(), sq.chnrng[0].view(),
                                                 sq.resrng[1].view(), sq.chnrng[1].view());
  return g_strndup(line.data(), line.size());
}

// Builds the row from the first character of each caln cell, then marks chain breaks in the
// returned text only; caln is not changed. The string comes from g_strndup, so g_free releases it.
char* kor_alignment_row_get_f(void* aln_, const int& i) {
  const alignment& aln = as_aln(aln_);
  if (!slot_in_range(aln, i, "kor_alignment_row_get_f")) return nullptr;
  const int j = i + 1;
  std::string row;
  for (int p = 1; p <= aln.naln; ++p) row += aln.caln(p, j)[0];
  // A chain break in the gap after its chain's last residue, where a file
  // read holds it and the writer puts it.
  const auto& seq = aln.seq(j);
  // The last segment is left out because no chain follows it.
  for (int s = 1; s < seq.nseg; ++s) {
    const int r = seq.iress2(s);
    if (r < 1 || r > seq.nres || r > aln.invaln.ub(1)) continue;
    const int p = aln.invaln(r, j) + 1;
    // p is the 1-based position after the chain's last residue. If that residue stands at position
    // 5, p is 6 and row[5] becomes the break character, provided it is a gap; a residue letter
    // there is never overwritten. p >= 2 leaves out a residue whose invaln is 0, that is, one
    // without a position.
    if (p >= 2 && p <= aln.naln && row[p - 1] == residues_common.gap1) row[p - 1] = residues_common.brk1;
  }
  return g_strndup(row.data(), row.size());
}

void kor_alignment_codes_set_f(void* aln_, const int& i, const char* code, int code_len) {
  alignment& aln = as_aln(aln_);
  if (!slot_in_range(aln, i, "kor_alignment_codes_set_f")) return;
  aln.alnseq(i + 1).code = text_of(code, code_len);
}

char* kor_alignment_comment_get_f(void* aln_, const int& i) {
  const alignment& aln = as_aln(aln_);
  if (!comment_in_range(aln, i, "kor_alignment_comment_get_f")) return nullptr;
  return cstring_from_fortran(aln.comment(i + 1));
}

// Replaces the text of an existing slot and leaves ncomment alone; kor_alignment_ncomment_set_f
// makes room and sets the count.
void kor_alignment_comment_set_f(void* aln_, const int& i, const char* comment, int comment_len) {
  alignment& aln = as_aln(aln_);
  if (!comment_in_range(aln, i, "kor_alignment_comment_set_f")) return;
  aln.comment(i + 1).assign(text_of(comment, comment_len));
}

// Sets the number of comments and grows the storage when needed; a smaller count keeps the
// capacity. A negative count is refused with message 214 and changes nothing.
void kor_alignment_ncomment_set_f(void* aln_, const int& n) {
  alignment& aln = as_aln(aln_);
  if (n < 0) {
    io_routines::wrtmsg(214, "kor_alignment_ncomment_set_f", {.I = {n, 0, aln.maxcomment}});
    return;
  }
  aln.ncomment = n;
  if (aln.ncomment > aln.maxcomment) {
    // Doubling keeps repeated small increases from reallocating each time: a capacity of 10 and n
    // = 11 give 20, n = 50 gives 50, and an empty array with n = 3 gives 10. The new capacity must
    // be stored before amaxalignment, which is handed nothing but the alignment.
    aln.maxcomment = std::max(2 * aln.maxcomment, std::max(10, n));
    alloc_routines::amaxalignment(aln);
  }
}

// The search counts from 1 and the caller from 0, so a result of 1 becomes 0 and a result of 0
// becomes -1.
int kor_alignment_find_code_f(void* aln_, const char* code, int code_len) {
  return compare_routines::find_aln_code(text_of(code, code_len), as_aln(aln_)) - 1;
}

// The pointer leads into the alignment's own slot, not to a copy. The caller must not free it, and
// must fetch it again after entries were deleted, since another entry may then occupy the slot.
void* kor_alignment_alnsequence_get_f(void* aln_, const int& i) {
  alignment& aln = as_aln(aln_);
  return slot_in_range(aln, i, "kor_alignment_alnsequence_get_f") ? &aln.alnseq(i + 1) : nullptr;
}

// Deletes the listed entries and closes the holes, keeping the order of the rest. With four
// entries and the indices 1, 1 and 9, slot 2 goes, slots 3 and 4 move to 2 and 3, nseq becomes 3
// and slot 4 is renewed.
void kor_alnsequence_del_f(void* aln_, const int* inds, const int& n_inds) {
  alignment& aln = as_aln(aln_);
  // The array is required only when there is something to delete; a count of zero is a valid call
  // that keeps every entry.
  if (n_inds > 0 && !entry_args::given(inds, "kor_alnsequence_del_f", "entry indices")) return;
  const int nseq = aln.nseq;
  // Flags indexed by the 1-based slot, element 0 unused. Marking first and moving later makes
  // duplicates harmless and lets the indices come in any order; those outside the entries are
  // ignored.
  std::vector<char> keep(static_cast<size_t>(nseq) + 1, 1);
  for (int k = 0; k < n_inds; ++k)
    if (inds[k] >= 0 && inds[k] < nseq) keep[static_cast<size_t>(inds[k]) + 1] = 0;
  int j = 0;
  for (int i = 1; i <= nseq; ++i) {
    if (keep[static_cast<size_t>(i)]) {
      ++j;
      // j never exceeds i, and slots are visited upwards, so the target is either a deleted entry
      // or one already moved down. An entry that stays in place must not be moved onto itself.
      if (j != i) api_alignment::alignment_move_seq(aln, j, i);
    } else {
      memory_sequence::dealloc_sequence(aln.seq(i));
      if (aln.struc(i).acc.allocated()) memory_structure::dealloc_structure(aln.struc(i));
    }
  }
  aln.nseq = j;
  // The slots behind the entries kept are made fresh, so that a later fill
  // finds records whose capacities match their arrays.
  for (int i = j + 1; i <= nseq; ++i) {
    // The sequence gets its arrays back at once, while the structure is replaced by an empty
    // object with initialised coordinates and no arrays allocated here.
    memory_sequence::dealloc_sequence(aln.seq(i));
    memory_sequence::init_sequence(aln.seq(i));
    memory_sequence::alloc_sequence(aln.seq(i));
    memory_structure::dealloc_structure(aln.struc(i));
    aln.struc(i) = memory_structure::structure();
    memory_coordinates::init_coordinates(aln.struc(i).cd);
    memory_alnsequence::dealloc_alnsequence(aln.alnseq(i));
    memory_alnsequence::init_alnsequence(aln.alnseq(i));
  }
}

namespace {

// The limits of the gap operations; outside them message 797 and nothing changes.
bool gap_arguments(const alignment& aln, int ires, int iseq, int ngap, const char* routine) {
  // The order of the tests matters: iseq is checked before seq(iseq) is read. ires = 0 is allowed
  // and stands for the place before the first residue.
  if (iseq >= 1 && iseq <= aln.nseq && ires >= 0 && ires <= aln.seq(iseq).nres && ngap >= 0) return true;
  io_routines::wrtmsg(797, routine, {.I = {iseq, ires, ngap, aln.nseq}});
  return false;
}

// The position right after residue ires: a residue at position 7 gives 8. For ires = 0 it is
// position 1, the start of the row, even if the first residue stands further in.
int first_gap_position(const alignment& aln, int ires, int iseq) {
  return ires == 0 ? 1 : aln.invaln(ires, iseq) + 1;
}

}  // namespace

// Inserts ngap gaps after residue ires of one entry; the residues of the other entries keep their
// positions. After the last residue nothing is done.
void kor_alnresidue_add_gaps_f(void* aln_, const int& ires, const int& iseq, const int& ngap) {
  alignment& aln = as_aln(aln_);
  if (!gap_arguments(aln, ires, iseq, ngap, "kor_alnresidue_add_gaps_f")) return;
  const int nres = aln.seq(iseq).nres;
  if (ngap == 0 || ires == nres) return;
  const int p0 = first_gap_position(aln, ires, iseq);
  // Gaps already at the end of the row take up part of the shift, so the alignment grows only by
  // the remainder. With naln = 10, ngap = 3 and the last two positions empty, more drops to 1 and
  // naln becomes 11; the residue at 8 then lands on 11.
  int more = ngap;
  for (int p = aln.naln; p >= std::max(1, aln.naln - ngap + 1); --p) {
    if (aln.ialn(p, iseq) != 0) break;
    --more;
  }
  const int naln0 = aln.naln;
  aln.naln += more;
  if (aln.naln > aln.maxaln) {
    // At least 10 positions are added at a time, so that single-gap insertions do not reallocate
    // on each call. maxaln has to be raised before amaxalignment and before any cell past the old
    // end is written.
    aln.maxaln = std::max(aln.naln, aln.maxaln + 10);
    alloc_routines::amaxalignment(aln);
  }
  const char gap = residues_common.gap1;
  // The new end positions are gaps in every other entry.
  for (int j = 1; j <= aln.nseq; ++j)
    for (int p = naln0 + 1; p <= aln.naln; ++p)
      if (j != iseq) {
        aln.ialn(p, j) = 0;
        aln.caln(p, j).s[0] = gap;
      }
  // Runs from the end downwards so that each cell is read before it is overwritten; an upward loop
  // would repeat the first ngap cells along the row.
  for (int p = aln.naln; p >= p0 + ngap; --p) {
    aln.ialn(p, iseq) = aln.ialn(p - ngap, iseq);
    aln.caln(p, iseq).s[0] = aln.caln(p - ngap, iseq).s[0];
  }
  for (int p = p0; p <= std::min(p0 + ngap - 1, aln.naln); ++p) {
    aln.ialn(p, iseq) = 0;
    aln.caln(p, iseq).s[0] = gap;
  }
  // Keeps invaln in step with the shifted ialn: residues after ires moved by ngap, those up to
  // ires did not move.
  for (int r = ires + 1; r <= nres; ++r) aln.invaln(r, iseq) += ngap;
}

// Removes ngap gaps after residue ires, all or nothing: if the run passes the end of the alignment
// or holds a residue, the call returns without a message and without a change.
void kor_alnresidue_remove_gaps_f(void* aln_, const int& ires, const int& iseq, const int& ngap) {
  alignment& aln = as_aln(aln_);
  if (!gap_arguments(aln, ires, iseq, ngap, "kor_alnresidue_remove_gaps_f")) return;
  const int p0 = first_gap_position(aln, ires, iseq);
  if (ngap == 0 || p0 + ngap - 1 > aln.naln) return;
  for (int p = p0; p <= p0 + ngap - 1; ++p)
    if (aln.ialn(p, iseq) != 0) return;
  // Runs upwards, the reverse of the insertion, because the cells move towards the start. With p0
  // = 4, ngap = 2 and naln = 10, positions 6 to 10 go to 4 to 8, and 9 and 10 are filled with gaps
  // below.
  for (int p = p0; p <= aln.naln - ngap; ++p) {
    aln.ialn(p, iseq) = aln.ialn(p + ngap, iseq);
    aln.caln(p, iseq).s[0] = aln.caln(p + ngap, iseq).s[0];
  }
  const char gap = residues_common.gap1;
  for (int p = aln.naln - ngap + 1; p <= aln.naln; ++p) {
    aln.ialn(p, iseq) = 0;
    aln.caln(p, iseq).s[0] = gap;
  }
  const int nres = aln.seq(iseq).nres;
  for (int r = ires + 1; r <= nres; ++r) aln.invaln(r, iseq) -= ngap;
  // The new length is the furthest position of any entry's last residue, so it stays the same when
  // another entry still reaches the end, and can shrink by more than ngap when the end held only
  // gaps. Entries without residues are skipped, as they have no last residue to look up.
  int naln = 0;
  for (int i = 1; i <= aln.nseq; ++i)
    if (aln.seq(i).nres >= 1) naln = std::max(naln, aln.invaln(aln.seq(i).nres, i));
  aln.naln = naln;
}

// The answer comes from the sequence record, not from struc.present, so it does not tell whether
// the structure has been read. A bad index also gives 0, after the message.
int kor_alnsequence_has_structure_f(void* aln_, const int& i) {
  const alignment& aln = as_aln(aln_);
  if (!slot_in_range(aln, i, "kor_alnsequence_has_structure_f")) return 0;
  return getdata_routines::sequence_has_structure(aln.seq(i + 1)) ? 1 : 0;
}

void kor_alnsequence_check_model_f(void* aln_, const int& i, void* mdl, void* libs, int& ierr) {
  ierr = 0;
  const alignment& aln = as_aln(aln_);
  if (!slot_in_range(aln, i, "kor_alnsequence_check_model_f")) {
    ierr = 1;
    return;
  }
  check_routines::chk_aln_model(static_cast<const memory_model::model*>(mdl)->seq, aln.seq(i + 1),
                                *static_cast<const memory_libraries::libraries*>(libs), ierr);
}

// Clears the present flag and the mark of each kind, but frees no arrays. This is what makes
// kor_alnstructure_read_f read the structure again, since that function returns at once while
// present is set.
void kor_alnstructure_invalidate_f(void* aln_, const int& i) {
  alignment& aln = as_aln(aln_);
  if (!slot_in_range(aln, i, "kor_alnstructure_invalidate_f")) return;
  aln.struc(i + 1).present = false;
  for (int k = 1; k <= memory_alnsequence::nkinds; ++k) getdata_routines::setmem(k, i + 1, false, aln);
}

void kor_alnstructure_read_f(void* aln_, const int& i, void* io, void* libs, int& ierr) {
  ierr = 0;
  alignment& aln = as_aln(aln_);
  if (!slot_in_range(aln, i, "kor_alnstructure_read_f")) {
    ierr = 1;
    return;
  }
  // A structure already read is not read again.
  if (aln.struc(i + 1).present) return;
  template_structures_module::read_template_structure(aln, i + 1, *static_cast<const io_data*>(io),
                                                      *static_cast<memory_libraries::libraries*>(libs), ierr);
}

// Takes the coordinates and sequence records directly rather than an entry index. Fewer than one
// atom is reported as an error, and nothing is written to the file.
void kor_alnstructure_write_f(void* cd, void* seq, void* file, void* libs, int& ierr) {
  ierr = 0;
  if (static_cast<const memory_coordinates::coordinates*>(cd)->natm < 1) {
    kor_logerror("kor_alnstructure_write_f", 1, "The coordinates hold no atoms: the entry's structure is not read");
    ierr = 1;
    return;
  }
  write_model_module::wrpdb_whole(static_cast<kor_file*>(file), *static_cast<const memory_coordinates::coordinates*>(cd),
                                  *static_cast<const memory_sequence::sequence*>(seq),
                                  *static_cast<const memory_libraries::libraries*>(libs), ierr);
}

void kor_alignment_next_insert_f(void* aln_, const int& pos, int* next_pos, int* first, int* last, const int& minlen,
                                 const int& maxlen, const int& ext) {
  // The search works on local copies, and results are stored only at the end. So next_pos may
  // point at the very variable passed as pos, and any result pointer may be null if its value is
  // not wanted.
  int p = pos, s = 0, e = 0;
  compare_routines::get_next_insertion(as_aln(aln_), p, s, e, minlen, maxlen, ext);
  if (next_pos) *next_pos = p;
  if (first) *first = s;
  if (last) *last = e;
}

void kor_alignment_next_delete_f(void* aln_, const int& pos, int* next_pos, int* first, int* last, const int& ext) {
  int p = pos, s = 0, e = 0;
  compare_routines::get_next_deletion(as_aln(aln_), p, s, e, ext);
  if (next_pos) *next_pos = p;
  if (first) *first = s;
  if (last) *last = e;
}

void kor_alignment_edit_f(void* aln_, void* io, void* libs, const int& overhang, const char* edit_codes,
                          const int& n_edit, const char* base_codes, const int& n_base, const int& minbase,
                          int& ierr, int edit_codes_len, int base_codes_len) {
  // A null list counts as empty whatever its count says, so the count is never applied to a null
  // pointer.
  edit_alignment_module::edit_alignment(as_aln(aln_), *static_cast<const io_data*>(io),
                                        *static_cast<memory_libraries::libraries*>(libs), overhang,
                                        kor::ftext_list(edit_codes, edit_codes ? n_edit : 0, edit_codes_len),
                                        kor::ftext_list(base_codes, base_codes ? n_base : 0, base_codes_len),
                                        minbase, ierr);
}

// The lengths of the texts follow at the end of the argument list, in the order of the texts;
// codes_len and atom_files_len hold for each element of their list. The end-of-file state goes
// through a local bool because the caller's flag is an int and may be null.
void kor_alignment_read_f(void* aln_, void* io, void* libs, const char* codes, const int& n_codes,
                          const char* atom_files, const int& n_atom_files, const char* file, const int& remove_gaps,
                          const char* format, int* end_of_file, int& ierr, int codes_len, int atom_files_len,
                          int file_len, int format_len) {
  ierr = 0;
  bool eof = false;
  top_kor_routines::act_read_alignment(kor::ftext_list(codes, codes ? n_codes : 0, codes_len),
                                       kor::ftext_list(atom_files, atom_files ? n_atom_files : 0, atom_files_len),
                                       as_aln(aln_), *static_cast<const io_data*>(io), text_of(file, file_len),
                                       remove_gaps != 0, text_of(format, format_len), eof,
                                       *static_cast<memory_libraries::libraries*>(libs), ierr);
  if (end_of_file) *end_of_file = eof ? 1 : 0;
}

// A second entry point to the same read: all arguments go on unchanged, so both names behave
// alike.
void kor_top_read_alignment2_f(void* aln, void* io, void* libs, const char* codes, const int& n_codes,
                               const char* atom_files, const int& n_atom_files, const char* file,
                               const int& remove_gaps, const char* format, int* end_of_file, int& ierr, int codes_len,
                               int atom_files_len, int file_len, int format_len) {
  kor_alignment_read_f(aln, io, libs, codes, n_codes, atom_files, n_atom_files, file, remove_gaps, format, end_of_file,
                       ierr, codes_len, atom_files_len, file_len, format_len);
}

// Appends one entry from a file the caller has opened; the file is not closed here.
void kor_alignment_read_one_f(void* aln_, void* file, void* io, void* libs, const int& remove_gaps, const char* format,
                              int* end_of_file, int& ierr, int format_len) {
  alignment& aln = as_aln(aln_);
  // The one-entry marker stands at the slot after the present entries, so
  // that the next entry of the file follows them.
  std::vector<kor::fchar<5>> codes(static_cast<size_t>(aln.nseq) + 1);
  codes.back() = "@oNe@";
  bool eof = false;
  // These counts must be taken before the read, which may change them. Restoring them after a
  // failure puts anything written behind them outside the alignment again.
  const int nseq = aln.nseq, naln = aln.naln, ncomment = aln.ncomment;
  read_alignment_module::read_alignment(static_cast<kor_file*>(file), kor::ftext_list(codes.data(), static_cast<int>(codes.size())),
                                        aln, remove_gaps != 0, false, text_of(format, format_len), kor::ftext_list(),
                                        "@", *static_cast<const io_data*>(io), eof, false,
                                        *static_cast<memory_libraries::libraries*>(libs), ierr, true);
  if (ierr != 0) {
    // A failed read leaves the alignment with what it held before.
    aln.nseq = nseq;
    aln.naln = naln;
    aln.ncomment = ncomment;
  }
  if (end_of_file) *end_of_file = eof ? 1 : 0;
}

void kor_alignment_write_f(void* aln_, void* libs, void* file, const char* format, const char* features,
                           const int& block_size, const int& block_compare, int& ierr, int format_len,
                           int features_len) {
  alignment& aln = as_aln(aln_);
  ierr = 0;
  // An alignment without entries is refused with message 584 before the writer touches the file.
  if (aln.nseq < 1) {
    io_routines::wrtmsg(584, "kor_alignment_write_f");
    ierr = 1;
    return;
  }
  write_alignment_module::write_alignment(static_cast<kor_file*>(file), text_of(format, format_len), aln,
                                          block_compare != 0, block_size, text_of(features, features_len),
                                          *static_cast<const memory_libraries::libraries*>(libs), ierr);
}

// The model is only read; its sequence and coordinates become the source of the new entry. There
// is no ierr argument, so the caller gets no status back.
void kor_alignment_append_model_f(void* aln_, void* mdl_, void* libs, const char* atom_file, const char* code,
                                  int atom_file_len, int code_len) {
  const memory_model::model& mdl = *static_cast<const memory_model::model*>(mdl_);
  sequence_to_ali_module::sequence_to_ali(as_aln(aln_), mdl.seq, mdl.cd, text_of(atom_file, atom_file_len),
                                          text_of(code, code_len),
                                          *static_cast<const memory_libraries::libraries*>(libs));
}

void kor_alignment_append_sequence_f(void* aln_, const char* sequence, void* libs, int& ierr, int sequence_len) {
  append_sequence_module::append_sequence(as_aln(aln_), text_of(sequence, sequence_len),
                                          *static_cast<const memory_libraries::libraries*>(libs), ierr);
}

void kor_alignment_clear_f(void* aln_) { alignment_clear_module::alignment_clear(as_aln(aln_)); }

void kor_top_expand_alignment_f(void* aln_, const int* ranges, const char* root, const char* middle, const char* suffix,
                                int& ierr, int root_len, int middle_len, int suffix_len) {
  ierr = 0;
  // The bounds are required: without them the call ends here, before the alignment is touched.
  if (!entry_args::given(ranges, "kor_top_expand_alignment_f", "bounds of the ranges", ierr)) return;
  expand_alignment_module::expand_alignment(as_aln(aln_), ranges, text_of(root, root_len), text_of(middle, middle_len),
                                            text_of(suffix, suffix_len), ierr);
}

// Gives access to the slot inside the alignment, under the same ownership rule as
// kor_alignment_alnsequence_get_f.
void* kor_alignment_sequence_get_f(void* aln_, const int& i) {
  alignment& aln = as_aln(aln_);
  return slot_in_range(aln, i, "kor_alignment_sequence_get_f") ? &aln.seq(i + 1) : nullptr;
}

// The structure is returned whether or not it has been read, so its present flag has to be looked
// at before its arrays are used. The pointer stays the alignment's property.
void* kor_alignment_structure_get_f(void* aln_, const int& i) {
  alignment& aln = as_aln(aln_);
  return slot_in_range(aln, i, "kor_alignment_structure_get_f") ? &aln.struc(i + 1) : nullptr;
}
