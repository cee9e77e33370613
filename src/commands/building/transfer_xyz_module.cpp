// Coordinate transfer from templates and the clustering of template
// residue conformations.
#include "commands/building/transfer_xyz_module.h"

#include <glib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/cluster/dendrogram_module.h"
#include "commands/structure/template_structures_module.h"
#include "exported/include/ftext.h"
#include "exported/kor_error.h"
#include "exported/kor_file.h"
#include "exported/log_routines.h"
#include "memory/memory_alignment.h"
#include "memory/memory_array.h"
#include "memory/memory_model.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/records/check_routines.h"
#include "routines/comparison/compare_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/optvar_routines.h"

namespace transfer_xyz_module {

using memory_alignment::alignment;
using memory_model::model;

namespace {

// A report file of the working directory, written under a fresh name and
// renamed over the named file when it is closed without error.
struct report_file {
  file_routines::output_file fh;

  void open(const char* target, int& ierr) { file_routines::openf_replace(fh, target, ierr); }
  void line(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) {
      char buf[16];
      // An int printed with %5d takes at most 11 characters, so buf holds it whole; a value wider
      // than five characters lengthens the record instead of being cut.
      const int n = g_snprintf(buf, sizeof buf, "%5d", v);
      s.append(buf, static_cast<size_t>(n));
    }
    file_routines::writelinef(fh, s);
  }
  // Closes (keeping a flag already set, which leaves the file at the name
  // as it was) and puts the file in place; the flag is 1 when the file could
  // not be written.
  void finish(int& ierr) { file_routines::closef_replace(fh, "", ierr); }
};

// The atom of template t, residue jr, equivalent to model atom ia of
// residue ir (by name; "O" and "OT1" stand for each other at chain ends).
int template_atom(const alignment& aln, int t, int jr, const model& mdl, int ia, int ir) {
  const memory_coordinates::coordinates& cd = aln.struc(t).cd;
  const int nres = aln.seq(t).nres;
  const std::string_view name = kor::trim_right(mdl.cd.atmnam(ia));
  int ja = atom_residue_routines::indxatm(name, jr, cd.atmnam, cd.iatmr1, nres, cd.natm);
  // A model O may take the template's OT1 only in the last residue of the template, while the
  // opposite fallback below asks for the last residue of the model.
  if (ja == 0 && name == "O" && jr == nres)
    ja = atom_residue_routines::indxatm("OT1", jr, cd.atmnam, cd.iatmr1, nres, cd.natm);
  if (ja == 0 && name == "OT1" && ir == mdl.seq.nres)
    ja = atom_residue_routines::indxatm("O", jr, cd.atmnam, cd.iatmr1, nres, cd.natm);
  return ja;
}

}  // namespace

// Each count from nidc is divided by the shorter length, so 30 identical residues between
// sequences of 120 and 100 give 30.0. An alignment with one entry runs no comparison and returns
// 0.0.
float get_seq_id(const alignment& aln) {
  float best = 0.0f;
  const int last = aln.nseq;
  const int len = aln.seq(last).nres;
  for (int i = 1; i <= last - 1; ++i) {
    const int shorter = std::min(aln.seq(i).nres, len);
    if (shorter <= 0) continue;  // no residue to compare: identity 0
    const int nid = compare_routines::nidc(aln, last, i);
    const float p = static_cast<float>(nid) * 100.0f / static_cast<float>(shorter);
    if (p > best) best = p;
  }
  return best;
}

// Fills a full distance matrix for this one residue, lets wpga turn it into merges with levels,
// and has size_clusters apply the cut to them. The caller must have checked that the templates
// share atom and residue counts, since atoms are paired by index alone.
void resclust(const kor::garray<memory_structure::structure, 1>& struc,
              const kor::garray<memory_sequence::sequence, 1>& seqs, int ir, int ntempl, float cut, int& nclus,
              int32_t* nmemb, kor::garray<int32_t, 2>& imemb, bool rmsd) {
  nclus = 0;
  if (ntempl < 1) return;
  const size_t n = static_cast<size_t>(ntempl);
  kor::garray<float, 2> dista;
  memory_array::alloc2real(dista, 1, ntempl, 1, ntempl, false, "resclust", "dista");
  for (int i = 1; i <= ntempl; ++i) {
    dista(i, i) = 0.0f;
    const memory_coordinates::coordinates& ci = struc(i).cd;
    // Template i alone supplies first and count, and the same range is read from template j: first
    // 41 and count 8 compare atoms 41 to 48 in both, at offset 40 in the arrays.
    const int first = ci.iatmr1(ir);
    const int count = atom_residue_routines::natmres(ci.iatmr1, ir, seqs(i).nres, ci.natm);
    for (int j = i + 1; j <= ntempl; ++j) {
      const memory_coordinates::coordinates& cj = struc(j).cd;
      float d = 0.0f;
      // A residue without atoms keeps distance 0.0, so under a positive cut it does not separate
      // two templates.
      if (count > 0) {
        const size_t o = static_cast<size_t>(first - 1);
        d = rmsd ? algebra_routines::rmsq3(ci.x.data() + o, ci.y.data() + o, ci.z.data() + o, cj.x.data() + o,
                                           cj.y.data() + o, cj.z.data() + o, count)
                 : algebra_routines::rmsq6(ci.x.data() + o, ci.y.data() + o, ci.z.data() + o, cj.x.data() + o,
                                           cj.y.data() + o, cj.z.data() + o, count);
      }
      // Both halves are filled because wpga searches whole columns and averages rows and columns
      // separately.
      dista(i, j) = dista(j, i) = d;
    }
  }
  std::vector<int32_t> pairs(2 * n), members(n * n);
  std::vector<float> levels(n), work(n);
  dendrogram_module::wpga(dista.data(), ntempl, ntempl, pairs.data(), levels.data(), work.data());
  dendrogram_module::size_clusters(ntempl, cut, nclus, nmemb, members.data(), levels.data(), pairs.data());
  // members is stored column by column with ntempl places per cluster: with four templates, member
  // 2 of cluster 3 sits at index 1 + 4 * 2 = 9.
  for (int c = 1; c <= nclus; ++c)
    for (int k = 1; k <= nmemb[c - 1]; ++k) imemb(k, c) = members[static_cast<size_t>(k - 1) + n * (c - 1)];
}

void transfer_xyz(float cut, std::string_view method, alignment& aln, model& mdl, const io_data& io,
                  memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  compare_routines::require_alignment(aln, "transfer_xyz", ierr);
  if (ierr != 0) return;
  if (aln.nseq <= 1) {
    io_routines::wrtmsg(336, "transfer_xyz");
    ierr = 1;
    return;
  }
  // The identity needs only the alignment, so it is set before the structures are read and stays
  // set when a later step fails.
  mdl.seq_id = get_seq_id(aln);
  const int nseq = aln.nseq, ntempl = nseq - 1;
  template_structures_module::read_template_structures(aln, ntempl, io, libs, ierr);
  if (ierr != 0) return;
  check_routines::chk_template_struc(aln, ntempl, "transfer_xyz", ierr);
  if (ierr != 0) return;
  transfer_coordinates(cut, method, aln, mdl, ierr);
}

void transfer_coordinates(float cut, std::string_view method, const alignment& aln, model& mdl, int& ierr) {
  ierr = 0;
  const int nseq = aln.nseq, ntempl = nseq - 1;
  const bool clustering = cut > 0.0f;  // false also for a cut that is not a number
  if (clustering) io_routines::wrtmsg(505, "transfer_xyz", {.R = {cut}});
  else io_routines::wrtmsg(506, "transfer_xyz");
  const int nres = mdl.seq.nres;
  if (aln.seq(nseq).nres != nres) {
    io_routines::wrtmsg(507, "transfer_xyz", {.I = {aln.seq(nseq).nres, nres}});
    ierr = 1;
    return;
  }
  // A residue type that differs is reported but does not stop the transfer, unlike a different
  // residue count; atoms are matched by name later, so only shared names get coordinates.
  for (int j = 1; j <= nres; ++j)
    if (aln.seq(nseq).irestyp(j) != mdl.seq.irestyp(j))
      io_routines::wrtmsg(508, "transfer_xyz", {.I = {j, aln.seq(nseq).irestyp(j), mdl.seq.irestyp(j)}});
  int transferred = 0, undefined = 0;
  std::vector<int> occupancy(static_cast<size_t>(nseq) + 1, 0);
  report_file nmemb_file, occupancy_file;
  bool rmsd = false;
  if (clustering) {
    // resclust compares atoms by index, so the templates must have the model's atom and residue
    // counts; this is tested before either report file is opened.
    for (int t = 1; t <= ntempl; ++t) {
      const int tn = aln.struc(t).cd.natm, tr = aln.seq(t).nres;
      if (tn != mdl.cd.natm || tr != nres) {
        io_routines::wrtmsg(337, "transfer_xyz", {.I = {tn, mdl.cd.natm, tr, nres}});
        ierr = 1;
        return;
      }
    }
    optvar_routines::optvar var;
    optvar_routines::read_optvar("RMSD MAXIMAL_DISTANCE", method, var, "CLUSTER_METHOD", false, false, ierr);
    if (ierr != 0) return;
    rmsd = optvar_routines::have_opt(var, "RMSD");
    nmemb_file.open("nmemb.dat", ierr);
    if (ierr != 0) return;
    occupancy_file.open("occupancy.dat", ierr);
    if (ierr != 0) return;  // nmemb.dat is closed and removed with its record
  }
  kor::garray<int32_t, 2> imemb;
  memory_array::alloc2int(imemb, 1, nseq, 1, nseq, false, "transfer_xyz", "imemb");
  std::vector<int32_t> nmemb(static_cast<size_t>(nseq), 0);
  // Without clustering one list serves all residues: cluster 1 holds every template. The entry for
  // nseq itself is filled too, but it lies beyond nmemb[0] and is not read.
  if (!clustering) {
    nmemb[0] = ntempl;
    for (int k = 1; k <= nseq; ++k) imemb(k, 1) = k;
  }
  memory_coordinates::coordinates& cd = mdl.cd;
  for (int ir = 1; ir <= nres; ++ir) {
    if (clustering) {
      int nclus = 0;
      // nmemb and imemb are rewritten for each residue, and the code below reads only the members
      // of cluster 1, the largest, so different residues can draw on different templates.
      resclust(aln.struc, aln.seq, ir, ntempl, cut, nclus, nmemb.data(), imemb, rmsd);
      nmemb_file.line({ir, nclus, nmemb[0]});
      for (int k = 1; k <= nmemb[0]; ++k) {
        const int t = imemb(k, 1);
        occupancy[static_cast<size_t>(t)] += 1;
        occupancy_file.line({ir, t});
      }
    }
    const int pos = aln.invaln(ir, nseq);
    const int last = atom_residue_routines::iatmr2(cd.iatmr1, nres, cd.natm, ir);
    for (int ia = cd.iatmr1(ir); ia <= last; ++ia) {
      int n = 0;
      float sx = 0.0f, sy = 0.0f, sz = 0.0f, sb = 0.0f, so = 0.0f;
      for (int k = 1; k <= nmemb[0]; ++k) {
        const int t = imemb(k, 1);
        // A residue without an alignment position, or a template with a gap there, gives 0 and the
        // template is passed over for this atom.
        const int jr = pos >= 1 && pos <= aln.naln ? aln.ialn(pos, t) : 0;
        if (jr <= 0) continue;
        const int ja = template_atom(aln, t, jr, mdl, ia, ir);
        if (ja <= 0) continue;
        const memory_coordinates::coordinates& tc = aln.struc(t).cd;
        // Only x is tested, so a template atom counts as defined or undefined as a whole.
        if (!algebra_routines::defined_r(tc.x(ja))) continue;
        ++n;
        sx += tc.x(ja);
        sy += tc.y(ja);
        sz += tc.z(ja);
        sb += tc.biso(ja);
        so += tc.occ(ja);
      }
      // The divisor is the number of templates that gave this atom, not the cluster size: x values
      // 1.0, 2.0 and 6.0 from three of five templates average to 3.0.
      if (n > 0) {
        const float f = static_cast<float>(n);
        cd.x(ia) = sx / f;
        cd.y(ia) = sy / f;
        cd.z(ia) = sz / f;
        cd.biso(ia) = sb / f;
        cd.occ(ia) = so / f;
        ++transferred;
      } else {
        // The coordinates are overwritten even without a source, so no earlier position of the
        // model survives; the occupancy is left as it was.
        cd.x(ia) = cd.y(ia) = cd.z(ia) = algebra_routines::undefined_real;
        cd.biso(ia) = 0.0f;
        ++undefined;
      }
    }
  }
  imemb.release();
  if (clustering) {
    nmemb_file.finish(ierr);
    // The flag from nmemb.dat is passed on, so a failure there also keeps the new occupancy.dat
    // from replacing an old one.
    occupancy_file.finish(ierr);
    if (ierr != 0) return;
    std::string table = "trfxyz___> The largest cluster occupancy:";
    for (int t = 1; t <= ntempl; ++t) {
      char buf[64];
      g_snprintf(buf, sizeof buf, "\\n           Template -1, occupancy: %4d%6d", t, occupancy[static_cast<size_t>(t)]);
      table += buf;
    }
    log_routines::logout(table);
  }
  io_routines::wrtmsg(511, "transfer_xyz", {.I = {ntempl, transferred, undefined}});
}

}  // namespace transfer_xyz_module
