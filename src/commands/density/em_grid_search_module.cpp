// The grid search command, its pass over one structure and its structure
// reader.
#include "commands/density/em_grid_search_module.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/em_common.h"
#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "memory/memory_density.h"
#include "routines/density/em_routines.h"
#include "routines/density/em_search_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"

namespace em_grid_search_module {

using format_routines::fformat;

namespace {

// The comparison is exact, in upper case and from column 1. On a line shorter than the tag substr
// returns what there is, so a short or empty line simply fails the test.
bool is_atom(std::string_view line) { return line.substr(0, 4) == "ATOM"; }
bool is_atom_or_het(std::string_view line) { return is_atom(line) || line.substr(0, 6) == "HETATM"; }

// One structure file of the reader: its handle and line buffer.
struct pdb_file {
  kor_file* fh = nullptr;
  kor::fchar<80> line;
  bool eof = false;
  // True also at the end of the file, which shows in eof alone; false means a read error, left in
  // ierr. Callers therefore test eof before they use line.
  bool next(int& ierr) {
    cio_routines::readlinef(fh, line, true, eof, ierr);
    return ierr == 0;
  }
  // Reads up to the first ATOM record (left in line); message 115 when
  // the file ends first.
  bool to_first_atom(const char* name, int& ierr) {
    for (;;) {
      if (!next(ierr)) return false;
      if (eof) {
        io_routines::wrtmsg(115, "read_pdb", {.I = {0}, .S = {name}});
        ierr = 1;
        return false;
      }
      if (is_atom(line.view())) return true;
    }
  }
  // An error already in ierr survives the closing, which sets ierr itself; an error of the closing
  // is reported only when there was none before.
  void close(int& ierr) {
    int keep = ierr;
    file_routines::closef(fh, ierr);
    if (keep != 0) ierr = keep;
  }
};

// The atom count of one structure file: nblocks runs of ATOM or HETATM
// records from the first ATOM record on.
int count_atoms(const char* name, int nblocks, int& ierr) {
  pdb_file f;
  file_routines::openf_c(f.fh, name, "r", ierr);
  if (ierr != 0) return 0;
  int natm = 0;
  if (f.to_first_atom(name, ierr)) {
    // The record to_first_atom left in line is the first of the run, hence 1. Each record that is
    // neither ATOM nor HETATM closes a run, and so does the end of the file: with nblocks 2, the
    // records ATOM ATOM TER HETATM END give 2 + 1 = 3. Two such records in a row close an empty
    // run, which uses up a block and adds 0.
    int run = 1;
    for (int b = 1; b <= nblocks && ierr == 0; ++b) {
      for (;;) {
        if (!f.next(ierr)) break;
        if (!f.eof && is_atom_or_het(f.line.view())) {
          ++run;
          continue;
        }
        natm += run;
        run = 0;
        break;
      }
    }
  }
  f.close(ierr);
  return natm;
}

// Stores the first natm ATOM or HETATM records from the first ATOM record
// on as the atoms of structure s.
void store_atoms(const char* name, int s, int natm, int& ierr) {
  pdb_file f;
  file_routines::openf_c(f.fh, name, "r", ierr);
  if (ierr != 0) return;
  int stored = 0;
  if (f.to_first_atom(name, ierr)) {
    for (;;) {
      // The record found by to_first_atom is handled before the next read. Other records are
      // passed over, so the natm atoms stored are the ones count_atoms counted.
      if (is_atom_or_het(f.line.view())) {
        em_atom& a = em_common.prot(s, ++stored);
        int serial = 0;
        double x = 0, y = 0, z = 0, b = 0;
        kor::fchar<4> an, seg;
        kor::fchar<3> rn;
        kor::fchar<5> num;
        // PDB columns: serial 7-11, atom name 13-16, residue name 18-20, residue number with
        // insertion code 23-27, coordinates 31-54, b 61-66, seg 73-76. The columns between them,
        // the chain in 22 among them, are skipped.
        format_routines::fread_record("(6x,i5,1x,a4,1x,a3,2x,a5,3x,3f8.3,6x,f6.2,6x,a4)", f.line.view(),
                                      {&serial, an.f(), rn.f(), num.f(), &x, &y, &z, &b, seg.f()}, ierr);
        if (ierr != 0) {
          io_routines::wrtmsg(116, "read_pdb", {.I = {kor_file_linenum_get(f.fh)}, .S = {name}});
          ierr = 1;
          break;
        }
        a.serial = serial;
        a.atmnam = std::string(an.view()) + " ";
        a.resnam = std::string(rn.view()) + "  ";
        a.resnum = num.view();
        a.segid = std::string(seg.view()) + " ";
        a.orig_x = x;
        a.orig_y = y;
        a.orig_z = z;
        if (stored == natm) break;
      }
      if (!f.next(ierr)) break;
      // natm was counted from this same file, so an end met here means that it no longer holds the
      // counted records.
      if (f.eof) {
        io_routines::wrtmsg(115, "read_pdb", {.I = {natm}, .S = {name}});
        ierr = 1;
        break;
      }
    }
  }
  f.close(ierr);
}

// The start type beyond the options: none.
constexpr int kCenter = 1, kEntire = 2, kSpecific = 3;

// One start position of the ENTIRE search with its initial score. The indices are those of the
// unit's middle; times the voxel size they give its place in the map frame.
struct grid_unit {
  double score;
  int ix, iy, iz;
};

}  // namespace

// Goes over the files twice: the first pass counts atoms, so that prot can be sized for the
// largest structure, and the second fills it. em_common.prots_num must be set before the call, and
// files and nblocks must have that many entries. After an error the tables stay partly filled, and
// the caller releases them.
void read_pdb(const memory_density::density& map, int& maxatm, int dock_order, kor::ftext_list files,
              const int* nblocks, int& ierr) {
  ierr = 0;
  em_common.release_tables();
  const int np = em_common.prots_num;
  em_common.pdb.resize({1}, {np}, false, "read_pdb", "pdb");
  for (int i = 1; i <= np; ++i) {
    em_structure& st = em_common.pdb(i);
    st.nblocks = nblocks[i - 1];
    std::string_view fn = kor::trim_right(files.at1(i));
    // The list gives a view that need not end in a zero byte; the copy does, as the C string
    // functions applied to it later require.
    st.filename = g_strndup(fn.data(), fn.size());
    st.natm = count_atoms(st.filename, st.nblocks, ierr);
    if (ierr != 0) return;
    if (st.natm < 1) {
      io_routines::wrtmsg(115, "read_pdb", {.I = {st.nblocks}, .S = {st.filename}});
      ierr = 1;
      return;
    }
    maxatm = std::max(maxatm, st.natm);
  }
  if (dock_order == 2) {
    // Only the three fields filled so far are exchanged; mass, box and size are worked out once
    // the order is final.
    auto swap = [](int a, int b) {
      std::swap(em_common.pdb(a).natm, em_common.pdb(b).natm);
      std::swap(em_common.pdb(a).nblocks, em_common.pdb(b).nblocks);
      std::swap(em_common.pdb(a).filename, em_common.pdb(b).filename);
    };
    // Exchange sort, most atoms first: m finds the first earlier structure with fewer atoms than
    // j, and after an exchange j starts again at np. Counts 100, 300, 200 become 200, 300, 100 and
    // then 300, 200, 100. The strict comparison never exchanges equal counts, without which the
    // loop would not end.
    int j = np;
    while (j >= 2) {
      int m = 1;
      while (m <= j - 1 && !(em_common.pdb(m).natm < em_common.pdb(j).natm)) ++m;
      if (m <= j - 1) {
        swap(j, m);
        j = np;
      } else {
        --j;
      }
    }
  }
  int status = 0;
  em_common.prot.resize({1, 1}, {np, maxatm}, false, "read_pdb", "prot", &status);
  if (status != 0) {
    ierr = 1;
    return;
  }
  const double ox = map.origin[0], oy = map.origin[1], oz = map.origin[2], v = map.voxel_size;
  for (int i = 1; i <= np; ++i) {
    em_structure& st = em_common.pdb(i);
    store_atoms(st.filename, i, st.natm, ierr);
    if (ierr != 0) return;
    st.mass = 0;
    for (int k = 1; k <= st.natm; ++k) {
      em_atom& a = em_common.prot(i, k);
      a.mass = a.radius = 0;
      a.atomic_number = 0;
      em_routines::zandmass(i, k);
      a.x = a.y = a.z = 0;
      a.work1_x = a.work1_y = a.work1_z = 0;
      a.work2_x = a.work2_y = a.work2_z = 0;
      // Moves the atom into the map frame, where the origin lies at one voxel size: with origin
      // -10 and voxel size 2, an atom at -4 gets 8. The start fields keep this position so that
      // one_search_pass can go back to it.
      a.orig_x = a.orig_x - ox + v;
      a.orig_y = a.orig_y - oy + v;
      a.orig_z = a.orig_z - oz + v;
      a.start_x = a.orig_x;
      a.start_y = a.orig_y;
      a.start_z = a.orig_z;
      st.mass += a.mass;
    }
    em_routines::com(i);
    em_routines::minmax(i);
    // The longest edge of the box that minmax has just set: edges of 30, 45 and 20 give 45. The
    // ENTIRE start derives its number of units from it.
    st.size = st.max_x - st.min_x;
    if (st.max_y - st.min_y > st.size) st.size = st.max_y - st.min_y;
    if (st.max_z - st.min_z > st.size) st.size = st.max_z - st.min_z;
  }
}

std::vector<std::string> distinct_roots() {
  std::vector<std::string> roots;
  std::set<std::string> taken;
  for (int i = 1; i <= em_common.prots_num; ++i) {
    std::string base = em_search_routines::target_root(em_common.pdb(i).filename);
    std::string r = base;
    // Each candidate is tested against all roots given so far, not only against the bases: a, a-2,
    // a become a, a-2, a-3. As the names follow the table, the call belongs after read_pdb has put
    // it in dock order.
    for (int k = 2; taken.count(r); ++k) r = base + "-" + std::to_string(k);
    taken.insert(r);
    roots.push_back(r);
  }
  return roots;
}

// Works out shifts that are subtracted from the coordinates to bring the structure's centre to a
// start position, and hands them to runsearch. CENTER and SPECIFIC make one search, numbered unit
// 1, the latter with no shift; ENTIRE scores all grid units first and then searches from each. The
// structure must come from read_pdb, whose centre, size and start positions are used here.
void one_search_pass(const memory_density::density& map, int start_type, int s, kor_file* report,
                     kor_file* best_file, float step, std::string_view em_file_format, int translate_type,
                     std::string_view root, int& ierr) {
  ierr = 0;
  em_structure& st = em_common.pdb(s);
  const int nx = map.grid_dim[0], ny = map.grid_dim[1], nz = map.grid_dim[2];
  const float v = map.voxel_size;
  double score = 0;
  if (start_type == kCenter) {
    // Grid points 1 to nx lie at v to nx * v, so their middle is (nx + 1) * v / 2: nx 4 and v 2
    // give 5, and a com_x of 12 gives a shift of 7.
    double tx = st.com_x - double(float(nx + 1) * v / 2.0f);
    double ty = st.com_y - double(float(ny + 1) * v / 2.0f);
    double tz = st.com_z - double(float(nz + 1) * v / 2.0f);
    em_search_routines::runsearch(map, tx, ty, tz, score, step, report, translate_type, s, 1, best_file,
                                  em_file_format, root, ierr);
    return;
  }
  if (start_type == kSpecific) {
    em_search_routines::runsearch(map, 0, 0, 0, score, step, report, translate_type, s, 1, best_file,
                                  em_file_format, root, ierr);
    return;
  }
  if (start_type != kEntire) return;
  // The grid units: n^3 cubes of edge u grid steps.
  int n = st.size > 0 ? em_routines::nint(double(float(nx) * v) / st.size) : 1;
  // With nx 64, voxel size 2 and structure size 40, 128 / 40 = 3.2 gives n 3 and u 21, so the
  // middles along x are 10, 31 and 52. The upper limit keeps u at 1 or more when the structure is
  // smaller than a voxel; a size of 0, as for a single atom, has already given n 1 without a
  // division.
  n = std::clamp(n, 1, std::max(nx, 1));
  const int u = nx / n;
  log_routines::logout("INIT   > Initial scores in the entire grid");
  log_routines::logout("INIT   > " + std::string(33, '-'));
  std::vector<grid_unit> ranked;
  ranked.reserve(size_t(n) * n * n);
  const int natm = st.natm;
  for (int ix0 = 0; ix0 < n; ++ix0)
    for (int iy0 = 0; iy0 < n; ++iy0)
      for (int iz0 = 0; iz0 < n; ++iz0) {
        grid_unit g{0.0, ix0 * u + u / 2, iy0 * u + u / 2, iz0 * u + u / 2};
        double tx = st.com_x - double(float(g.ix) * v), ty = st.com_y - double(float(g.iy) * v),
               tz = st.com_z - double(float(g.iz) * v);
        for (int k = 1; k <= natm; ++k) {
          em_atom& a = em_common.prot(s, k);
          // The trial position goes to x, y, z, while orig stays put, because the shift of every
          // unit is counted from it.
          a.x = a.orig_x - tx;
          a.y = a.orig_y - ty;
          a.z = a.orig_z - tz;
        }
        if (map.ccf_func_type == 1)
          em_routines::ccf_pdb2map(map, s, g.score, 2);
        else
          em_routines::lccf_pdb2map(map, s, g.score);
        // Every unit is searched, the best first: the local correlation of
        // a unit beside the density is negative, and the structure may
        // belong there all the same.
        auto at = std::find_if(ranked.begin(), ranked.end(), [&](const grid_unit& r) { return g.score >= r.score; });
        // Placed before the first unit that scores no higher, so ranked always falls from best to
        // worst; among equal scores the later unit comes first.
        ranked.insert(at, g);
      }
  log_routines::logout("INIT   > Initial scores on the grid units");
  log_routines::logout("INIT   > " + std::string(32, '-'));
  for (const grid_unit& g : ranked)
    if (g.score > 0.0) log_routines::logout(fformat("('INIT   > ',f12.3)", {g.score}));
  for (size_t p = 0; p < ranked.size(); ++p) {
    const grid_unit& g = ranked[p];
    double tx = st.com_x - double(float(g.ix) * v), ty = st.com_y - double(float(g.iy) * v),
           tz = st.com_z - double(float(g.iz) * v);
    const int unit = int(p) + 1;
    std::string head = fformat("('dock   > Start docking in grid unit no.',i2,'\\ndock   > ',a)",
                               {unit, std::string_view(std::string(34, '='))});
    std::string centre = fformat("('dock   > The center of the section is:',3i3)", {g.ix, g.iy, g.iz});
    for (const std::string& t : {head, centre}) {
      file_routines::writelinef(report, kor::trim_right(t));
      log_routines::logout(t);
    }
    em_search_routines::runsearch(map, tx, ty, tz, score, step, report, translate_type, s, unit, best_file,
                                  em_file_format, root, ierr);
    if (ierr != 0) return;
    // The next shift is counted from the structure as read, so orig is put back and the centre
    // recomputed, whatever the search left there. After the last unit nothing follows that would
    // need it.
    if (p + 1 < ranked.size()) {
      for (int k = 1; k <= natm; ++k) {
        em_atom& a = em_common.prot(s, k);
        a.orig_x = a.start_x;
        a.orig_y = a.start_y;
        a.orig_z = a.start_z;
      }
      em_routines::com(s);
    }
  }
}

// Checks the options and arguments before it changes em_common, then stores the counts that
// read_pdb relies on, reads the structures, sizes the work tables by the largest atom count and
// searches the structures in table order.
void em_grid_search(memory_density::density& map, std::string_view em_file_format, int prots_num,
                    std::string_view dock_order, std::string_view start_type, std::string_view translate_type,
                    int steps_num, float step, float maxt, int models_num, kor_file* report, kor::ftext_list files,
                    const int* nblocks, int& ierr) {
  ierr = 0;
  const int start = em_routines::em_option("CENTER ENTIRE SPECIFIC", start_type, "START_TYPE", ierr);
  if (ierr != 0) return;
  // em_option counts the words from 1; the search takes NONE as 0, RANDOM as 1 and EXHAUSTIVE as
  // 2.
  const int ttype = em_routines::em_option("NONE RANDOM EXHAUSTIVE", translate_type, "TRANSLATE_TYPE", ierr) - 1;
  if (ierr != 0) return;
  const int order = em_routines::em_option("INPUT SIZE", dock_order, "DOCK_ORDER", ierr);
  if (ierr != 0) return;
  // Called only for its check; the word itself is passed on.
  em_routines::em_option("XPLOR MRC", em_file_format, "EM_FILE_FORMAT", ierr);
  if (ierr != 0) return;
  const auto& d = map.grid_dim;
  if (!map.grid.allocated() || d[0] < 1 || d[1] < 1 || d[2] < 1 || !(map.voxel_size > 0)) {
    io_routines::wrtmsg(109, "em_grid_search");
    ierr = 1;
    return;
  }
  if (prots_num < 1 || models_num < 1 || files.count < prots_num || !nblocks) {
    io_routines::wrtmsg(114, "em_grid_search", {.I = {prots_num, models_num, files.count}});
    ierr = 1;
    return;
  }
  em_common.prots_num = prots_num;
  em_common.steps_num = std::max(steps_num, 0);
  em_common.models_num = models_num;
  em_common.maxt = double(maxt);
  if (map.filter_values.allocated() && map.filter_values.ub(1) >= 2) {
    em_common.val1 = map.filter_values(1);
    em_common.val2 = map.filter_values(2);
  }
  float rstep;
  // Written as a negation so that a NaN step is replaced too. Resolution 10 and 64 sections give 2
  // asin(0.156) = 0.314 radians, about 18 degrees. A resolution of 0 or less gives no positive
  // angle, and the step becomes 2 asin(1), 180 degrees.
  if (!(step > 0.0f) || step > 90.0f) {
    float r = d[2] > 0 ? std::min(1.0f, map.resolution / float(d[2])) : 1.0f;
    rstep = 2.0f * std::asin(r);
    if (!(rstep > 0.0f)) rstep = 2.0f * std::asin(1.0f);
    log_routines::logwarning(fformat("('read_data> Warning: search step size must be larger than 0 and smaller "
                                     "than 90. It will be set to',1x,f7.1)",
                                     {double(rstep * 57.29578f)}));
  } else {
    rstep = step * 3.1415927f / 180.0f;
  }
  int maxatm = 0;
  read_pdb(map, maxatm, order, files, nblocks, ierr);
  if (ierr != 0) {
    em_common.release_tables();
    return;
  }
  const int np = prots_num, nm = models_num;
  int status = 0;
  // Each resize runs only while status is 0, so the first failure skips the rest and one test
  // below covers them all. The two grid tables take the map's dimensions in the order z, y, x.
  em_common.nsatom.resize({1}, {np}, false, "em_grid_search", "nsatom", &status);
  if (status == 0) em_common.insatom.resize({1, 1}, {maxatm, np}, false, "em_grid_search", "insatom", &status);
  for (auto* a : {&em_common.best_model_x, &em_common.best_model_y, &em_common.best_model_z})
    if (status == 0) a->resize({1, 1, 1}, {np, nm, maxatm}, false, "em_grid_search", "best_model", &status);
  if (status == 0) em_common.rank.resize({1, 1}, {np, nm}, false, "em_grid_search", "rank", &status);
  if (status == 0) em_common.best_ccf.resize({1, 1}, {np, nm}, false, "em_grid_search", "best_ccf", &status);
  if (status == 0)
    em_common.gridprot.resize({1, 1, 1}, {d[2], d[1], d[0]}, false, "em_grid_search", "gridprot", &status);
  if (status == 0)
    em_common.newgridprot.resize({1, 1, 1}, {d[2], d[1], d[0]}, false, "em_grid_search", "newgridprot", &status);
  if (status != 0) {
    em_common.release_tables();
    ierr = 1;
    return;
  }
  for (int i = 1; i <= np; ++i) {
    em_common.nsatom(i) = em_common.pdb(i).natm;
    // Lists every atom of the structure, entry j holding j. The atom index comes first here,
    // whereas prot takes the structure first.
    for (int j = 1; j <= em_common.pdb(i).natm; ++j) em_common.insatom(j, i) = j;
  }
  const std::vector<std::string> roots = distinct_roots();
  for (int i = 1; i <= np && ierr == 0; ++i) {
    const char* fn = em_common.pdb(i).filename;
    std::string head = fformat("('dock   > Docking protein no.',i2,': ',a50,'\\ndock   > ',a)",
                               {i, std::string_view(fn, std::min<size_t>(std::strlen(fn), 50)),
                                std::string_view(std::string(69, '='))});
    file_routines::writelinef(report, kor::trim_right(head));
    // Tested before the search so that a report that cannot be written ends the run early.
    cio_routines::iserrorf(report, ierr);
    if (ierr != 0) break;
    log_routines::logout(head);
    file_routines::output_file best;
    const std::string best_name = "bestCC_" + roots[size_t(i - 1)];
    file_routines::openf_replace(best, best_name, ierr);
    if (ierr != 0) break;
    one_search_pass(map, start, i, report, best, rstep, em_file_format, ttype, roots[size_t(i - 1)], ierr);
    file_routines::closef_replace(best, best_name, ierr);
  }
  // Failures in the loop leave it by break or by its condition, not by return, so this release is
  // always reached.
  em_common.release_tables();
}

}  // namespace em_grid_search_module
