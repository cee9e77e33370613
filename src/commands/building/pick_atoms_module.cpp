/*
 * Selects atoms by residue type, atom type, position and sequence range, and prints selections as
 * residue segments. pick_atoms marks the candidates and the starting selection in a picker, works
 * out which residues or spheres to search, and lets picker::search set or clear the marks. The
 * marks are then turned back into sel and picres, so sel is both input and output. A failed search
 * restores the marks saved before it. dispsel works from per-residue marks of the kind picres
 * receives.
 */
#include "commands/building/pick_atoms_module.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "exported/assert_routines.h"
#include "exported/format_routines.h"
#include "exported/include/ftext.h"
#include "exported/log_routines.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/comparison/compare_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"

namespace pick_atoms_module {

namespace {

using string_routines::indexw;
using string_routines::strgin;

// Compares whole names, so anything not listed, hydrogens on the backbone included, counts as side
// chain.
bool mainchain(std::string_view name) {
  name = kor::trim_right(name);
  for (std::string_view m : {"O", "OT1", "OT2", "C", "CA", "N"})
    if (name == m) return true;
  return false;
}

// The settings of one sphere search of selatm2.
struct sphere {
  float cx = 0.0f, cy = 0.0f, cz = 0.0f;
  // lo and hi bound z relative to cz; they are not absolute heights.
  float radius = 0.0f, lo = 0.0f, hi = 0.0f;
  bool positional = true;  // false: position does not restrict the choice
};

// The state shared by the searches of one pick_atoms call. It refers to the model, libraries and
// options without owning them. candidate and picatm are indexed by atom number, so they need natm
// + 1 entries, with slot 0 unused.
struct picker {
  const memory_model::model& mdl;
  const memory_libraries::libraries& libs;
  const pick_options& opt;
  std::vector<char> candidate, picatm;
  bool residue_mode = false;
  // What a match writes into picatm: 1 adds the atom, 0 takes it out. The same search therefore
  // serves both directions.
  char value = 1;

  bool residue_ok(int r) const {
    const std::string_view t = opt.res_types;
    const std::string_view name = kor::trim_right(atom_residue_routines::int2crm(mdl.seq.irestyp(r), libs));
    // A residue's own name or ALL admits it at once; the class words are tried after that. STD
    // means neither a HETATM type nor BLK.
    if (indexw(t, name) > 0 || strgin(t, "ALL")) return true;
    const bool het = atom_residue_routines::is_hetatm(mdl.seq.irestyp(r), libs), blk = name == "BLK";
    return (het && strgin(t, "HET")) || (!het && !blk && strgin(t, "STD")) || (blk && strgin(t, "BLK"));
  }

  bool atom_ok(int a) const {
    const std::string_view t = opt.atom_types;
    const std::string_view name = kor::trim_right(mdl.cd.atmnam(a));
    const bool mc = mainchain(name);
    // A request for O also takes OT1, the name the oxygen can carry at a chain end; OT2 has to be
    // asked for by its own name or through a class word.
    return strgin(t, "ALL") || (!mc && strgin(t, "SDCH")) || (mc && strgin(t, "MNCH")) || indexw(t, name) > 0 ||
           (name == "OT1" && indexw(t, "O") > 0);
  }

  bool position_ok(int a, const sphere& s) const {
    if (!s.positional) return true;
    const memory_coordinates::coordinates& cd = mdl.cd;
    const float d = algebra_routines::dist1(s.cx, s.cy, s.cz, cd.x(a), cd.y(a), cd.z(a));
    // The radius is exclusive and the slab inclusive. With cz 10, lo -2 and hi 3, atoms with z
    // from 8 to 13 pass if they are also nearer than the radius.
    return d < s.radius && cd.z(a) >= s.cz + s.lo && cd.z(a) <= s.cz + s.hi;
  }

  // selatm2 over the flagged residues.
  void search(const std::vector<char>& resflag, const sphere& s) {
    // Marks of atoms that fail the tests are left as they are, so repeated calls accumulate:
    // several spheres give the union of their matches.
    const memory_coordinates::coordinates& cd = mdl.cd;
    const int nres = mdl.seq.nres, natm = cd.natm;
    for (int r = 1; r <= nres; ++r) {
      if (!resflag[static_cast<size_t>(r)] || !residue_ok(r)) continue;
      const int first = cd.iatmr1(r), last = atom_residue_routines::iatmr2(cd.iatmr1, nres, natm, r);
      for (int a = first; a <= last; ++a) {
        if (!candidate[static_cast<size_t>(a)] || !position_ok(a, s) || !atom_ok(a)) continue;
        // In residue mode one matching atom carries its whole residue, but still only the
        // candidates in it, so atoms outside the allowed set are never touched.
        if (residue_mode) {
          for (int b = first; b <= last; ++b)
            if (candidate[static_cast<size_t>(b)]) picatm[static_cast<size_t>(b)] = value;
        } else {
          picatm[static_cast<size_t>(a)] = value;
        }
      }
    }
  }
};

bool has_xyz(const memory_coordinates::coordinates& cd, int a) {
  return algebra_routines::defined_xyz(cd.x(a), cd.y(a), cd.z(a));
}

// Shown in 6 columns: the first 6 characters, a shorter text right-aligned.
std::string col6(std::string_view t) {
  t = kor::trim_right(t);
  if (t.size() > 6) t = t.substr(0, 6);
  return std::string(6 - t.size(), ' ') + std::string(t);
}

// The SPHERE search's centre atom, 0 when it cannot be resolved (message
// 460 or 461 written).
int centre_atom(const memory_model::model& mdl, const pick_options& opt, int& ires) {
  constexpr std::string_view routine = "selatm";
  const memory_coordinates::coordinates& cd = mdl.cd;
  ires = 0;
  // The centre is given either as INDEX with an atom number, or as a residue identifier with an
  // atom name.
  if (kor::trim_right(opt.centre[0]) == "INDEX") {
    int a = 0, st = 0;
    string_routines::str_i(opt.centre[1], a, st);
    if (st != 0 || a < 1 || a > cd.natm) {
      io_routines::wrtmsg(460, routine, {.S = {kor::trim_right(opt.centre[0])}});
      return 0;
    }
    ires = cd.iresatm(a);
    return a;
  }
  ires = atom_residue_routines::iresind(opt.centre[0], cd.resnum, mdl.seq, mdl.seq.nres);
  if (ires < 1) {
    io_routines::wrtmsg(460, routine, {.S = {kor::trim_right(opt.centre[0])}});
    return 0;
  }
  const int first = cd.iatmr1(ires);
  const int n = atom_residue_routines::natmres(cd.iatmr1, ires, mdl.seq.nres, cd.natm);
  const int k = string_routines::ifind2word(opt.centre[1], kor::ftext_list(cd.atmnam(first).data(), n, 4));
  if (k < 1) {
    io_routines::wrtmsg(461, routine, {.S = {kor::trim_right(opt.centre[1])}});
    return 0;
  }
  // k counts from 1 within the residue: with first 101 and k 2, the atom is 102.
  return first + k - 1;
}

// Every insertion and then every deletion of the alignment's last entry,
// widened, handed to flag(first, last).
template <class Flag>
void loop_residues(const memory_alignment::alignment& aln, const pick_options& opt, Flag flag) {
  // pos is the cursor of the alignment scan. It starts at 0 and turns negative when nothing is
  // left, so it has to be reset before the deletions are scanned.
  int pos = 0, first = 0, last = 0;
  while (true) {
    compare_routines::get_next_insertion(aln, pos, first, last, opt.insertion[0], opt.insertion[1], opt.widen[0]);
    if (pos < 0) break;
    flag(first, last);
  }
  pos = 0;
  while (true) {
    compare_routines::get_next_deletion(aln, pos, first, last, opt.widen[1]);
    if (pos < 0) break;
    flag(first, last);
  }
}

// Residue number, ":" and chain character, blank, CHARMM name (4 columns).
std::string residue_label(const memory_model::model& mdl, const memory_libraries::libraries& libs, int r) {
  std::string s(mdl.cd.resnum(r));
  s += ':';
  const int chain = atom_residue_routines::chain_for_residue(mdl.seq, r);
  // A residue that belongs to no chain gets a blank, which keeps the columns aligned.
  s += chain >= 1 ? mdl.seq.segid(chain)[0] : ' ';
  s += ' ';
  std::string crm(atom_residue_routines::int2crm(mdl.seq.irestyp(r), libs));
  crm.resize(4, ' ');
  return s + crm;
}

}  // namespace

void pick_atoms(const memory_model::model& mdl, const memory_alignment::alignment* aln,
                const memory_libraries::libraries& libs, const pick_options& opt, std::vector<int32_t>& sel,
                int32_t* picres, int& ierr) {
  constexpr std::string_view routine = "selatm";
  ierr = 0;
  const memory_coordinates::coordinates& cd = mdl.cd;
  const int natm = cd.natm, nres = mdl.seq.nres;
  picker pk{mdl, libs, opt, {}, {}};
  // selatm: words, candidates, starting selection, report.
  const bool initialize = strgin(opt.status, "INITIALIZE"), remove = strgin(opt.status, "REMOVE");
  // Both words together are reported but not refused. The selection then starts empty and matches
  // write 0, so the result is empty.
  if (initialize && remove) io_routines::wrtmsg(580, routine);
  pk.residue_mode = strgin(opt.mode, "RESIDUE");
  pk.value = remove ? 0 : 1;
  pk.candidate.assign(static_cast<size_t>(natm) + 1, 0);
  pk.picatm.assign(static_cast<size_t>(natm) + 1, 0);
  const bool all = strgin(opt.scope, "ALL");
  for (int a = 1; a <= natm && all; ++a) pk.candidate[static_cast<size_t>(a)] = 1;
  // Atoms already selected are candidates in any scope, and without ALL they are the only ones.
  // For natm 100 and sel holding 5, 7 and 200, atoms 5 and 7 count and 200 is ignored.
  for (int32_t a : sel)
    if (a >= 1 && a <= natm) {
      pk.candidate[static_cast<size_t>(a)] = 1;
      if (!initialize) pk.picatm[static_cast<size_t>(a)] = 1;
    }
  int ncand = 0;
  for (int a = 1; a <= natm; ++a) ncand += pk.candidate[static_cast<size_t>(a)];
  std::string s = "\\nNumber of atoms to choose from, total          : " + format_routines::fformat("(2i6)", {ncand, natm});
  s += "\\nAtom types to be searched for (ATOM_TYPES)     : " + std::string(kor::trim_both(opt.atom_types));
  s += "\\nResidue types to be searched for (RES_TYPES)   : " + std::string(kor::trim_both(opt.res_types));
  s += "\\nSelection mode (SELECTION_MODE)                : " + std::string(kor::trim_both(opt.mode));
  s += "\\nWhat to do with atoms & sets (SELECTION_STATUS): " + std::string(kor::trim_both(opt.status));
  log_routines::lognote(s);

  // The state to return to on an error. With INITIALIZE it is already empty, so a failed call then
  // yields an empty selection, not the previous one.
  const std::vector<char> keep = pk.picatm;
  std::vector<char> resflag(static_cast<size_t>(nres) + 1, 0);
  const bool sphere_segment = strgin(opt.search, "SPHERE_SEGMENT");
  // This test comes before the segment branch, so it relies on strgin not finding SPHERE in the
  // text SPHERE_SEGMENT.
  if (strgin(opt.search, "SPHERE")) {
    int ires = 0;
    const int a = centre_atom(mdl, opt, ires);
    if (a < 1 || !has_xyz(cd, a)) {
      // A centre of 0 already has its message from centre_atom; this one is for an atom that
      // exists without coordinates.
      if (a >= 1) io_routines::wrtmsg(843, routine, {.I = {a}});
      ierr = 1;
    } else {
      log_routines::lognote("SPHERE search; Central atom (2i,2a)            : " +
                            format_routines::fformat("(2i6)", {ires, a}) + "  " + col6(opt.centre[0]) +
                            col6(opt.centre[1]) + "\\nSlab, sphere center translation (SLAB)         : " +
                            format_routines::fformat("(5f9.3)", {opt.slab[0], opt.slab[1], opt.slab[2], opt.slab[3],
                                                                 opt.slab[4]}));
      // Radius and slab are both measured from the shifted centre: an atom at z 10 with slab[4] 1
      // and slab[0] -2 gives a lower limit of 9.
      sphere sp{cd.x(a) + opt.slab[2], cd.y(a) + opt.slab[3], cd.z(a) + opt.slab[4], opt.radius, opt.slab[0],
                opt.slab[1], true};
      for (int r = 1; r <= nres; ++r) resflag[static_cast<size_t>(r)] = 1;
      pk.search(resflag, sp);
    }
  } else {
    if (strgin(opt.range[0], "LOOPS")) {
      if (!aln || aln->nseq < 1 || aln->naln < 1) {
        io_routines::wrtmsg(842, routine);
        ierr = 1;
      } else {
        auto flag = [&](int first, int last) {
          // A range with an end below 1 is dropped, and one that runs past the sequence is cut: 98
          // to 103 in a model of 100 residues flags 98 to 100.
          if (first < 1 || last < 1) return;
          for (int r = std::max(first, 1); r <= std::min(last, nres); ++r) resflag[static_cast<size_t>(r)] = 1;
        };
        loop_residues(*aln, opt, flag);
        log_routines::lognote(std::string(sphere_segment ? "SPHERE_SEGMENT search; residues in LOOPS only: "
                                                         : "SEGMENT search; residues in LOOPS only: ") +
                              std::string(kor::trim_right(opt.range[0])));
      }
    } else {
      int first = atom_residue_routines::iresind(opt.range[0], cd.resnum, mdl.seq, nres);
      int last = atom_residue_routines::iresind(opt.range[1], cd.resnum, mdl.seq, nres);
      // An identifier that cannot be resolved opens the range at that end without an error, so two
      // unknown ones select the whole sequence. A start after the end flags nothing.
      if (first < 1) first = 1;
      if (last < 1) last = nres;
      for (int r = first; r <= last; ++r) resflag[static_cast<size_t>(r)] = 1;
      std::string line = std::string(sphere_segment ? "SPHERE_SEGMENT search; residue range (2i5,2a5)        : "
                                                    : "SEGMENT search; residue range (2i5,2a5)        : ") +
                         format_routines::fformat("(2i6)", {first, last}) + "  ";
      for (int r : {first, last}) {
        const kor::fchar<7> label =
            r >= 1 && r <= nres ? atom_residue_routines::rnumchn(cd.resnum, r, mdl.seq) : kor::fchar<7>();
        line += std::string(label.view()) + " ";
      }
      if (sphere_segment)
        line += "\\nSphere radius                                         : " +
                format_routines::fformat("(f7.3)", {opt.radius});
      log_routines::lognote(line);
    }
    if (ierr == 0) {
      if (sphere_segment) {
        // The flagged residues supply only the sphere centres; the atoms picked may lie in any
        // residue, hence a second flag array with all of them set. The limits of 1.0e32 leave the
        // slab without effect.
        std::vector<char> every(static_cast<size_t>(nres) + 1, 1);
        for (int r = 1; r <= nres; ++r) {
          if (!resflag[static_cast<size_t>(r)]) continue;
          const int last = atom_residue_routines::iatmr2(cd.iatmr1, nres, natm, r);
          for (int a = cd.iatmr1(r); a <= last; ++a)
            if (has_xyz(cd, a)) pk.search(every, {cd.x(a), cd.y(a), cd.z(a), opt.radius, -1.0e32f, 1.0e32f, true});
        }
      } else {
        // Position is switched off here, so the zeros are not read.
        pk.search(resflag, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false});
      }
    }
  }
  if (ierr != 0) pk.picatm = keep;
  sel.clear();
  for (int a = 1; a <= natm; ++a)
    if (pk.picatm[static_cast<size_t>(a)]) sel.push_back(a);
  const int natms = static_cast<int>(sel.size());
  io_routines::wrtmsg(462, routine, {.I = {natms}});
  // picka2: the selection residue by residue, with the residue flags.
  sel.clear();
  for (int r = 1; r <= nres; ++r) {
    picres[r - 1] = 0;
    const int last = atom_residue_routines::iatmr2(cd.iatmr1, nres, natm, r);
    for (int a = cd.iatmr1(r); a <= last; ++a)
      if (a >= 1 && a <= natm && pk.picatm[static_cast<size_t>(a)]) {
        sel.push_back(a);
        picres[r - 1] = 1;
      }
  }
  const int natms2 = static_cast<int>(sel.size());
  // The counts agree only if each selected atom falls in exactly one residue's atom range; a gap
  // or an overlap in iatmr1 would show up here.
  KOR_ASSERT(natms == natms2);
}

void dispsel(const int32_t* marks, const memory_model::model& mdl, const memory_libraries::libraries& libs) {
  log_routines::logout(
      "\n\nList of segments of contiguous residues with at least one selected atom: \n\n"
      "SEGMENT  RESNUM   AA ---  RESNUM   AA    LEN");
  const int nres = mdl.seq.nres;
  int run = 0;
  for (int r = 1; r <= nres; ++r) {
    // A segment starts at a marked residue whose predecessor is unmarked. Marks 0 1 1 0 1 give two
    // segments, 2 to 3 with length 2 and 5 to 5 with length 1.
    if (marks[r - 1] == 0 || (r > 1 && marks[r - 2] != 0)) continue;
    int last = r;
    while (last < nres && marks[last] != 0) ++last;
    std::string line;
    format_routines::fformat_append(line, "(i7)", std::initializer_list<format_routines::farg>{++run});
    line.append(1, ' ').append(residue_label(mdl, libs, r)).append(" --- ").append(residue_label(mdl, libs, last));
    line.append("   ");
    format_routines::fformat_append(line, "(i4)", std::initializer_list<format_routines::farg>{last - r + 1});
    log_routines::logout(line);
  }
  log_routines::logout("");
}

}  // namespace pick_atoms_module
