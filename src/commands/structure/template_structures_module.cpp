// Template structures of alignment entries: reading, BLK residue types,
// template data of the feature tables and fitted-structure files.
#include "commands/structure/template_structures_module.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commands/structure/read_model_module.h"
#include "commands/structure/write_model_module.h"
#include "exported/dstr.h"
#include "exported/kor_file.h"
#include "exported/kor_filename.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "memory/memory_sequence.h"
#include "memory/memory_structure.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/records/check_routines.h"
#include "routines/text/file_routines.h"
#include "routines/numerics/fit_routines.h"
#include "routines/structure/getdata_routines.h"
#include "routines/text/filename_routines.h"
#include "common/io_routines.h"
#include "routines/residues/residue_type_routines.h"

namespace template_structures_module {

using memory_sequence::sequence;
using memory_structure::structure;
namespace gd = getdata_routines;

namespace {

// Resolves entry i's atom file code into its atom_path.
void resolve(alignment& aln, int i, const io_data& io, int& ierr) {
  // A null atom_file is passed on as an empty name. The result replaces atom_path, the path that
  // the readers in this file open, while atom_file itself stays as the alignment gave it.
  auto& a = aln.alnseq(i);
  pdbnam(io.atom_files_directory, a.atom_file ? a.atom_file : "", a.atom_path, ierr);
}

void entry_message(int n, alignment& aln, int i, std::string_view routine) {
  io_routines::wrtmsg(n, routine, {.I = {i}, .S = {aln.alnseq(i).code.view()}});
}

std::string number_text(std::string_view resnum) { return std::string(kor::trim_both(resnum)); }

// The file read for the atom file name path: path itself, or the compressed
// file beside it (path.gz, ...) that the reading rule takes where path is
// not there.
std::string file_read(const char* path) {
  // Asked with mode "r", as for a read. Only when the call succeeds and hands back a name does
  // that name replace path; the returned string is released here either way, and g_free accepts
  // null.
  char* compressed = nullptr;
  std::string name = path ? path : "";
  if (kor_file_compression(path, "r", "", nullptr, &compressed, nullptr) && compressed) name = compressed;
  g_free(compressed);
  return name;
}

// One end of an entry's residue range as its header gives it: "20:A",
// "20:(blank)".
std::string range_end(std::string_view resnum, char chain) {
  // Symbolic ends pass through unchanged, so a range that starts at "FIRST" with chain '@' is
  // shown as "FIRST:@".
  return number_text(resnum) + ":" + (chain == ' ' ? std::string("(blank)") : std::string(1, chain));
}

// The chains of a structure file with the residue numbers each begins and
// ends with ("chain A residues 1 to 125, chain B residues 1 to 98"), as the
// template reader reads the file; "no residues" when it reads none.
std::string file_chains(const char* path, const io_data& io, libraries& libs) {
  // The coordinates and sequence are local scratch, so listing the chains of a file leaves the
  // alignment entry untouched. Both are released at the end on every path, also when the file
  // cannot be read.
  memory_coordinates::coordinates cd;
  memory_coordinates::init_coordinates(cd);
  sequence seq;
  memory_sequence::init_sequence(seq);
  int ierr = 0;
  read_model_module::uncompressed_copy copy(path, ierr);
  // Counting pass over the whole file: '@' lets the start match any chain, and "END" runs to the
  // end of the file. It leaves natm, nres and nseg for the allocation below.
  if (ierr == 0) read_model_module::rdpdb(path, io, cd, seq, true, "FIRST", "END", '@', '@', true, libs, nullptr, ierr);
  std::string text;
  if (ierr == 0 && cd.natm > 0) {
    // The capacities must reach the counts before the reading pass, which asserts on them.
    // Residues and chains get room for at least one, even where their count is zero.
    cd.maxatm = cd.natm;
    seq.maxres = std::max(seq.nres, 1);
    seq.maxseg = std::max(seq.nseg, 1);
    memory_coordinates::alloc_coordinates(cd, seq.maxres);
    memory_sequence::alloc_sequence(seq);
    read_model_module::rdpdb(path, io, cd, seq, true, "FIRST", "END", '@', '@', false, libs, nullptr, ierr);
    for (int c = 1; ierr == 0 && c <= seq.nseg; ++c) {
      const int f = seq.iress1(c), l = seq.iress2(c);
      // A chain without a valid residue range is left out, because its residue numbers could not
      // be looked up.
      if (f < 1 || l < f) continue;
      if (!text.empty()) text += ", ";
      const std::string_view id = kor::trim_both(seq.segid(c));
      text += "chain " + std::string(id.empty() ? std::string_view("(blank)") : id) + " residues " +
              number_text(cd.resnum(f)) + " to " + number_text(cd.resnum(l));
    }
  }
  memory_sequence::dealloc_sequence(seq);
  memory_coordinates::dealloc_coordinates(cd);
  return text.empty() ? "no residues" : text;
}

// A template whose coordinates cannot be those of a protein chain: every
// atom within 0.1 A of one point, or no two consecutive C-alpha atoms of a
// chain at a peptide's distance (3.8 A, within 0.5 A; cis peptides 2.9 A).
// Returns the reason, or "" for a sound structure.
std::string degenerate(const memory_structure::structure& s, const sequence& seq) {
  // Two independent tests: first the extent of all atoms, then the spacing of consecutive C-alpha
  // atoms. A structure with no atoms, or with too few C-alpha steps to judge, counts as sound.
  const auto& cd = s.cd;
  if (cd.natm < 1) return "";
  float lo[3] = {cd.x(1), cd.y(1), cd.z(1)}, hi[3] = {lo[0], lo[1], lo[2]};
  for (int a = 2; a <= cd.natm; ++a) {
    const float p[3] = {cd.x(a), cd.y(a), cd.z(a)};
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
  }
  const float span = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  // The cheap test on the longest box edge comes first, then r, half the box diagonal, decides. A
  // box of 0.1 A on each edge has r about 0.087 and is refused; one of 0.15 A has r about 0.13 and
  // passes, though its edges are under 0.2. A single atom is never refused here.
  if (cd.natm > 1 && span < 0.2f) {
    const float r = 0.5f * std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                     (hi[2] - lo[2]) * (hi[2] - lo[2]));
    if (r <= 0.1f) return "all its " + std::to_string(cd.natm) + " atoms lie within 0.1 A of one point";
  }
  int steps = 0, peptide = 0;
  for (int c = 1; c <= seq.nseg; ++c) {
    // prev is the C-alpha atom of the residue just before, or 0 when there is none. Starting it at
    // 0 for each chain keeps the jump from one chain to the next from counting as a step.
    int prev = 0;
    for (int r = seq.iress1(c); r <= seq.iress2(c) && r <= seq.nres; ++r) {
      const int ca = atom_residue_routines::indxatm("CA", r, cd.atmnam, cd.iatmr1, seq.nres, cd.natm);
      if (ca < 1 || !algebra_routines::defined_r(cd.x(ca))) {
        // A residue without a usable C-alpha breaks the run, so the distance across the gap is not
        // measured. With C-alphas in residues 1, 2, 4 and 5, only 1-2 and 4-5 are steps.
        prev = 0;
        continue;
      }
      if (prev) {
        const float dx = cd.x(ca) - cd.x(prev), dy = cd.y(ca) - cd.y(prev), dz = cd.z(ca) - cd.z(prev);
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        ++steps;
        // Accepted distances are 3.3 to 4.3 A, or 2.7 to 3.1 A for cis peptides.
        if (std::fabs(d - 3.8f) <= 0.5f || std::fabs(d - 2.9f) <= 0.2f) ++peptide;
      }
      prev = ca;
    }
  }
  // One step at a peptide's distance is enough to pass, so chains with breaks or odd geometry are
  // kept. Fewer than three steps are too little evidence to refuse a short peptide.
  if (steps >= 3 && peptide == 0)
    return "none of its " + std::to_string(steps) + " steps between consecutive C-alpha atoms is near 3.8 A";
  return "";
}

}  // namespace

// Stops at the first entry that fails and leaves its ierr; entries before it stay read. An entry
// that has no structure to read is not a failure.
void read_template_structures(alignment& aln, int n, const io_data& io, libraries& libs, int& ierr) {
  ierr = 0;
  for (int i = 1; i <= std::min(n, aln.nseq); ++i) {
    read_template_structure(aln, i, io, libs, ierr);
    if (ierr != 0) return;
  }
}

// On success the entry's structure is present and marked as current; on failure after allocation
// it is released and ierr is non-zero. An entry whose sequence has no structure returns with
// present false and ierr 0, so callers must look at present as well as ierr.
void read_template_structure(alignment& aln, int i, const io_data& io, libraries& libs, int& ierr) {
  constexpr std::string_view routine = "read_template_structure";
  ierr = 0;
  structure& s = aln.struc(i);
  sequence& seq = aln.seq(i);
  s.present = false;
  if (!gd::sequence_has_structure(seq)) return;
  // The name is resolved before the cache is asked (unless the structure
  // keeps the name found before), so that a change of the directories or
  // files that changes the resolved name reads it again.
  if (s.resolve || aln.alnseq(i).atom_path == nullptr) {
    resolve(aln, i, io, ierr);
    if (ierr != 0) return;
  }
  // The coordinates in memory still belong to this entry, so the file is not read again; present
  // was cleared above and has to be set back.
  if (!gd::notmem(gd::kind_coordinates, i, aln)) {
    s.present = true;
    return;
  }
  // Whatever happens now, the entry's old structure is no longer current.
  gd::setmem(gd::kind_coordinates, i, false, aln);
  // Taken only after the name was resolved, since resolving replaces atom_path.
  const char* path = aln.alnseq(i).atom_path;
  if (!kor_file_exists_z(path)) {
    entry_message(288, aln, i, routine);
    io_routines::wrtmsg(782, routine, {.I = {i}, .S = {aln.alnseq(i).code.view(), path ? path : ""}});
    ierr = 1;
    return;
  }
  memory_structure::alloc_structure(s, seq.maxres);
  // The file's residues go into a sequence of their own, so that they can be compared with the
  // alignment's before anything in the entry's sequence is changed.
  sequence pdbseq;
  memory_sequence::init_sequence(pdbseq);
  memory_sequence::alloc_sequence(pdbseq);
  const std::string_view first = seq.resrng[0].view(), last = seq.resrng[1].view();
  const char c1 = seq.chnrng[0].s[0], c2 = seq.chnrng[1].s[0];
  bool ok = false;
  {
    // One uncompressed copy serves both passes.
    read_model_module::uncompressed_copy copy(path, ierr);
    if (ierr == 0)
      read_model_module::rdpdb(path, io, s.cd, pdbseq, true, first, last, c1, c2, true, libs, nullptr, ierr);
    if (ierr == 0) {
      // The counting pass has left the file's counts in s.cd and pdbseq. Storage grows only when
      // they exceed it, and maxres never shrinks, so a smaller file reuses the arrays of a larger
      // one.
      if (s.cd.natm > s.cd.maxatm || pdbseq.nres > seq.maxres) {
        seq.maxres = std::max(seq.maxres, pdbseq.nres);
        alloc_routines::amaxstructure(s, seq);
      }
      // pdbseq is grown separately from the entry's own sequence, for chains as well as residues,
      // because the reading pass checks its capacities too.
      pdbseq.maxres = std::max(pdbseq.maxres, pdbseq.nres);
      pdbseq.maxseg = std::max(pdbseq.maxseg, pdbseq.nseg);
      memory_sequence::alloc_sequence(pdbseq);
      read_model_module::rdpdb(path, io, s.cd, pdbseq, true, first, last, c1, c2, false, libs, nullptr, ierr);
    }
  }
  if (ierr != 0) {
    entry_message(288, aln, i, routine);
    // A range that starts at a residue the file lacks (a chain it does not
    // have, a number without its insertion code) reads no atom: what the
    // file holds, as for an entry that does not match it.
    if (ierr == read_model_module::kNoAtoms)
      io_routines::wrtmsg(2, routine, {.S = {aln.alnseq(i).code.trimmed(), file_read(path),
                                             "its range " + range_end(first, c1) + " to " + range_end(last, c2) +
                                                 " reads no atom of the file",
                                             file_chains(path, io, libs)}});
  } else {
    // Receives from the check the position where entry and file part; 0 stays when it names none,
    // and the report below then speaks of lengths only.
    int where = 0;
    check_routines::chk_sequence("pdb", i, s.cd, pdbseq, ierr, aln, routine, libs, &where);
    if (ierr != 0) {
      entry_message(288, aln, i, routine);
      // What the user needs to mend the entry: where the two differ, how
      // many residues do, and what the file holds.
      const int common = std::min(seq.nres, pdbseq.nres);
      int differing = 0;
      // Compares place by place without realigning, so one residue missing early in the file can
      // make nearly all later places differ. A high count beside a low position hints at such a
      // shift.
      for (int r = 1; r <= common; ++r)
        differing += !check_routines::residues_agree(seq.irestyp(r), pdbseq.irestyp(r), libs);
      const std::string lengths = "the entry has " + std::to_string(seq.nres) + " residues, its range " +
                                  range_end(first, c1) + " to " + range_end(last, c2) + " of the file " +
                                  std::to_string(pdbseq.nres);
      std::string diff;
      // Only a position that exists in both sequences can be described by residue names. With 100
      // residues in the entry and 98 in the file, position 99 falls through to the message on
      // lengths.
      if (where >= 1 && where <= common) {
        const int c = atom_residue_routines::chain_for_residue(pdbseq, where);
        const std::string_view id = c >= 1 ? kor::trim_both(pdbseq.segid(c)) : std::string_view();
        diff = "residue " + std::to_string(where) + " of the entry is " +
               std::string(kor::trim_right(atom_residue_routines::int2str(seq.irestyp(where), libs))) +
               " in the alignment but " +
               std::string(kor::trim_right(atom_residue_routines::int2str(pdbseq.irestyp(where), libs))) +
               " in the file (residue " + number_text(s.cd.resnum(where)) + " of chain " +
               std::string(id.empty() ? std::string_view("(blank)") : id) + "), and " + std::to_string(differing) +
               " of the " + std::to_string(common) + " residues at the same place in both differ" +
               (seq.nres != pdbseq.nres ? " (" + lengths + ")" : "");
      } else {
        diff = lengths + " (the " + std::to_string(common) + " residues at the same place in both agree)";
      }
      io_routines::wrtmsg(2, routine, {.S = {aln.alnseq(i).code.trimmed(), file_read(path), diff,
                                             file_chains(path, io, libs)}});
    } else if (const std::string why = degenerate(s, pdbseq); !why.empty()) {
      io_routines::wrtmsg(5, routine, {.S = {aln.alnseq(i).code.trimmed(), file_read(path), why}});
      // The degeneracy test only returns a reason, so the failure has to be set here for the
      // caller.
      ierr = 1;
    } else {
      ok = true;
    }
  }
  if (ok) {
    // Done only after the check has passed: both calls pair entry residue r with file residue r,
    // which holds only for matching sequences.
    replace_blk_residues(seq, pdbseq, libs);
    take_chain_ids(seq, pdbseq);
    s.present = true;
    // Marked as current last, once the coordinates, residue types and chain identifiers are all in
    // place, so that a later call may reuse them.
    gd::setmem(gd::kind_coordinates, i, true, aln);
  } else {
    memory_structure::dealloc_structure(s);
    s.present = false;
    if (ierr == 0) ierr = 1;
  }
  memory_sequence::dealloc_sequence(pdbseq);
}

// Gives each chain of the entry the identifier of the file chain that holds its first residue. If
// the entry's second chain starts at residue 126 and the file's chain B covers 126, it becomes B.
// A chain whose first residue lies outside the file's residues keeps its identifier.
void take_chain_ids(sequence& seq, const sequence& seqpdb) {
  for (int c = 1; c <= seq.nseg; ++c) {
    const int r = seq.iress1(c);
    if (r < 1 || r > seqpdb.nres) continue;
    const int f = atom_residue_routines::chain_for_residue(seqpdb, r);
    if (f >= 1) seq.segid(c).assign(seqpdb.segid(f));
  }
}

// Residues that the alignment gives only as BLK take the specific type found in the file; all
// other residues keep the alignment's type.
void replace_blk_residues(sequence& seq, const sequence& seqpdb, libraries& libs) {
  const int n = std::min({seqpdb.nres, seq.nres});
  for (int p = 1; p <= n; ++p) {
    if (seq.irestyp(p) != libs.iblktyp) continue;
    int t = seqpdb.irestyp(p);
    // Types whose one-letter code is already "." are used directly, and an index outside the table
    // is stored as it is. Any other type is exchanged for a twin with the same names but code ".",
    // so the residue still reads as a block residue in the alignment.
    if (t >= 1 && t <= libs.nrestyp && libs.modres(t).view()[0] != '.') {
      // Copied into strings of their own, because add_residue_type may change the tables these
      // names come from.
      const std::string chm(libs.chmres(t).view()), brk(libs.brkres(t).view());
      io_routines::wrtmsg(706, "replace_blk_residues", {.S = {chm, libs.modres(t).view()}});
      int twin = residue_type_routines::find_residue_type(libs, ".", brk, chm, true);
      // Added only when the search finds none, so repeated residues of one name share a single
      // type.
      if (twin == 0) twin = residue_type_routines::add_residue_type(libs, ".", brk, chm, true, libs.idefatm);
      t = twin;
    }
    seq.irestyp(p) = t;
  }
}

// Entries of needed are flags picked by index: 0 reads the structures, and 2, 3 and 12 compute
// data from them. Reading comes first, and each step runs only if those before it succeeded. On an
// error nread keeps the caller's value.
void getdata(const int* needed, int& nread, int n, alignment& aln, float dist, int sdch, int acctyp, int krow,
             const io_data& io, libraries& libs, int& ierr) {
  constexpr std::string_view routine = "getdata";
  ierr = 0;
  n = std::min(n, aln.nseq);
  if (needed[0] != 0) read_template_structures(aln, n, io, libs, ierr);
  if (ierr == 0 && needed[2] != 0) gd::mkapsa(n, aln, krow, acctyp, libs, ierr);
  if (ierr == 0 && needed[3] != 0) gd::mkangh(n, aln, dist, sdch != 0, ierr);
  if (ierr == 0 && needed[12] != 0) gd::mkadih(n, aln, libs.ndihtyp, libs, ierr);
  if (ierr != 0) return;
  nread = 0;
  for (int i = 1; i <= n; ++i) {
    // When no structures were asked for, every entry counts as read; otherwise only those present
    // do, and the rest are reported.
    if (aln.struc(i).present || needed[0] == 0) {
      ++nread;
      io_routines::wrtmsg(643, routine, {.S = {aln.alnseq(i).code.view()}});
    } else {
      entry_message(288, aln, i, routine);
    }
  }
  io_routines::wrtmsg(289, routine, {.I = {n, nread}});
}

// Returns a newly made name that the caller must free, or nullptr with ierr 1. ierr is not cleared
// here, so the caller sets it to 0 first.
char* fitted_file_name(const alignment& aln, int i, std::string_view ext_old, std::string_view ext_new, bool curdir,
                       int& ierr) {
  const auto& a = aln.alnseq(i);
  char* base = g_path_get_basename(a.atom_file ? a.atom_file : "");
  const std::string b = base;
  g_free(base);
  // GLib gives "." for an empty path and "/" for the root, so these tests catch an entry without a
  // usable file name before an extension is edited onto it.
  if (b.empty() || b == "." || b == ".." || b == "/") {
    io_routines::wrtmsg(783, "write_fitted_structures", {.I = {i}, .S = {a.code.view(), a.atom_file ? a.atom_file : ""}});
    ierr = 1;
    return nullptr;
  }
  return filename_routines::edit_file_extension(b.c_str(), a.atom_path, ext_old, ext_new, curdir ? 1 : 0);
}

// Finds the rotation r and translation t that carry the coordinates in the atom file onto x, y, z,
// the fitted positions of the same atoms. cd ends up holding the file's coordinates, so x, y and z
// must not point into it.
void fit_atom_file(alignment& aln, int i, const float* x, const float* y, const float* z, int n,
                   memory_coordinates::coordinates& cd, const io_data& io, libraries& libs, float* r, float* t,
                   int& ierr) {
  structure& s = aln.struc(i);
  sequence& seq = aln.seq(i);
  if (cd.maxatm < s.cd.maxatm) cd.maxatm = s.cd.maxatm;
  memory_coordinates::alloc_coordinates(cd, seq.maxres);
  const char c1 = seq.chnrng[0].s[0], c2 = seq.chnrng[1].s[0];
  // There is no counting pass: the range is the one already read for this entry, and its
  // capacities are reused. Chains are not collected, so the entry's own chain records stay.
  read_model_module::rdpdb(aln.alnseq(i).atom_path, io, cd, seq, false, seq.resrng[0].view(), seq.resrng[1].view(),
                           c1, c2, false, libs, nullptr, ierr);
  if (ierr != 0) return;
  // The same atoms, so every pair with defined coordinates counts.
  std::vector<float> fx, fy, fz, mx, my, mz;
  // The arrays x, y, z count from 0 and cd from 1, so x[0] pairs with cd.x(1). Atoms undefined on
  // either side are left out of both lists, which keeps the pairs in step.
  for (int a = 0; a < std::min(n, cd.natm); ++a) {
    if (!algebra_routines::defined_r(x[a]) || !algebra_routines::defined_r(cd.x(a + 1))) continue;
    fx.push_back(x[a]), fy.push_back(y[a]), fz.push_back(z[a]);
    mx.push_back(cd.x(a + 1)), my.push_back(cd.y(a + 1)), mz.push_back(cd.z(a + 1));
  }
  const int np = static_cast<int>(fx.size());
  // Fewer than three pairs cannot fix a rotation in space.
  if (np < 3) {
    io_routines::wrtmsg(296, "write_fitted_structures", {.I = {np}});
    ierr = 1;
    return;
  }
  std::vector<float> wx(static_cast<size_t>(np)), wy(static_cast<size_t>(np)), wz(static_cast<size_t>(np));
  fit_routines::lsqfit(np, fx.data(), fy.data(), fz.data(), mx.data(), my.data(), mz.data(), wx.data(), wy.data(),
                       wz.data(), r, t);
}

// Works in three stages: make all the output names, write all the files, then put the names into
// the alignment. A failure at any entry leaves every atom_file as it was, though files written
// before it remain.
void write_fitted_structures(alignment& aln, std::string_view ext_old, std::string_view ext_new, bool curdir,
                             float rcut, bool wholepdb, const io_data& io, bool transform, libraries& libs,
                             int& ierr) {
  (void)rcut;
  ierr = 0;
  const int n = aln.nseq;
  std::vector<char*> names(static_cast<size_t>(std::max(n, 0)), nullptr);
  auto free_names = [&] {
    for (char*& p : names) cstring_free(p);
  };
  for (int i = 1; i <= n; ++i) {
    // All names are made before the first file is written, so an entry with an unusable name stops
    // the command before any output.
    names[static_cast<size_t>(i - 1)] = fitted_file_name(aln, i, ext_old, ext_new, curdir, ierr);
    if (ierr != 0) {
      free_names();
      return;
    }
  }
  for (int i = 1; i <= n && ierr == 0; ++i) {
    structure& s = aln.struc(i);
    sequence& seq = aln.seq(i);
    const char* out = names[static_cast<size_t>(i - 1)];
    if (!wholepdb) {
      const char* in = aln.alnseq(i).atom_path;
      // The output would replace the template's own atom file, so the run stops before opening it.
      if (in && file_routines::same_file(in, out)) {
        io_routines::wrtmsg(983, "write_fitted_structures", {.S = {in}});
        ierr = 1;
        break;
      }
      file_routines::output_file fh;
      file_routines::openf_replace(fh, out, ierr);
      if (ierr != 0) break;
      // This branch writes the coordinates in memory as they stand; it needs no fit and does not
      // look at transform.
      write_model_module::wrpdb_whole(fh, s.cd, seq, libs, ierr);
      file_routines::closef_replace(fh, out, ierr);
      continue;
    }
    resolve(aln, i, io, ierr);
    if (ierr != 0) break;
    const int natm = s.cd.natm;
    // fit_atom_file reads the file into s.cd itself, overwriting the fitted coordinates, so they
    // are copied out first as the target of the fit.
    std::vector<float> x1(s.cd.x.data(), s.cd.x.data() + natm), y1(s.cd.y.data(), s.cd.y.data() + natm),
        z1(s.cd.z.data(), s.cd.z.data() + natm);
    float r[9], t[3];
    fit_atom_file(aln, i, x1.data(), y1.data(), z1.data(), natm, s.cd, io, libs, r, t, ierr);
    if (ierr != 0) break;
    // s.cd now holds the coordinates as they are in the file. With transform they are moved back
    // onto the fitted positions; without it they stay in the file's frame.
    if (transform) algebra_routines::trnsf1_undf(s.cd.x.data(), s.cd.y.data(), s.cd.z.data(), s.cd.natm, r, t);
    write_model_module::wrpdb3(aln.alnseq(i).atom_path, out, r, t, ierr);
  }
  if (ierr != 0) {
    free_names();
    return;
  }
  for (int i = 1; i <= n; ++i) {
    auto& a = aln.alnseq(i);
    cstring_free(a.atom_file);
    // Ownership of the name passes to the alignment, so names is not freed on this path. The old
    // atom_file is released just before, or it would leak.
    a.atom_file = names[static_cast<size_t>(i - 1)];
  }
}

}  // namespace template_structures_module
