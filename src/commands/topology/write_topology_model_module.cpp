// Writer of the residue topology library.
#include "commands/topology/write_topology_model_module.h"

#include <algorithm>
#include <string>

#include "common/residues_common.h"
#include "exported/format_routines.h"
#include "exported/kor_file.h"
#include "exported/kor_version.h"
#include "exported/strpool.h"
#include "memory/memory_topology.h"
#include "routines/text/file_routines.h"

namespace write_topology_model_module {

namespace {

using memory_patch_type::patch_type;
using memory_residue_type::residue_type;

// A name left-adjusted in width columns, or in full when longer.
void name_field(std::string& s, std::string_view name, size_t width) {
  const std::string_view t = kor::trim_both(name);
  s.append(t);
  if (t.size() < width) s.append(width - t.size(), ' ');
}

// The reader takes the first 20 characters of a word.
constexpr size_t kWordLen = 20;

// A real in width columns with prec decimals; when that text would not read
// back as the value, or is longer than a word the reader takes (a value of
// 1e17 or more), its shortest exact text. Either way the field starts with a
// blank, so that it never runs into the text before it.
void real_field(std::string& s, float value, int width, int prec) {
  std::string f;
  if (!format_routines::append_fixed_held(f, value, width, prec) || kor::trim_both(f).size() > kWordLen) {
    f.clear();
    format_routines::append_exact(f, value, width);
  }
  if (f.empty() || f[0] != ' ') s.push_back(' ');
  s.append(f);
}

void line(kor_file* fh, const std::string& s) { file_routines::writelinef(fh, kor::trim_right(s)); }

std::string pool_name(int id) {
  kor::fchar<80> text;
  strpool_get_strn(residues_common.strpool, id, text);
  return text.str();
}

// The bonded lines of one list: twelve names a line, entries never split.
void wrrtln(kor_file* fh, std::string_view keyword, const char* list, int nnames, int count) {
  const int per_line = 12 / nnames;
  for (int first = 0; first < count; first += per_line) {
    std::string s(keyword);
    const int last = std::min(first + per_line, count);
    for (int k = first; k < last; ++k)
      for (int a = 0; a < nnames; ++a) {
        s.push_back(' ');
        s.append(kor::trim_both(std::string_view(list + (static_cast<size_t>(k) * nnames + a) * 7, 7)));
      }
    line(fh, s);
  }
}

void write_residue_type(kor_file* fh, const residue_type& rt, const patch_type* patch) {
  if (!rt.defined) return;
  std::string s = patch ? "PRES " : "RESI ";
  name_field(s, pool_name(rt.iresnam), 4);
  s.append("   ");
  real_field(s, rt.reschg, 9, 5);
  line(fh, s);
  for (int a = 0; a < rt.natm; ++a) {
    s = "ATOM ";
    name_field(s, std::string_view(rt.atmnam[a], 6), patch ? 6 : 4);
    s.push_back(' ');
    name_field(s, std::string_view(rt.atmtyp[a], 4), 4);
    s.push_back(' ');
    real_field(s, rt.atmchg[a], 10, 5);
    line(fh, s);
  }
  if (patch) {
    for (int d = 0; d < patch->ndelatm; ++d) {
      s = "DELE ATOM ";
      name_field(s, pool_name(patch->idelatm[d]), 6);
      line(fh, s);
    }
    wrrtln(fh, "DELE BOND", &patch->delbond[0][0][0], 2, patch->ndelbond);
    wrrtln(fh, "DELE ANGL", &patch->delangl[0][0][0], 3, patch->ndelangl);
    wrrtln(fh, "DELE DIHE", &patch->deldihe[0][0][0], 4, patch->ndeldihe);
    wrrtln(fh, "DELE IMPR", &patch->delimpr[0][0][0], 4, patch->ndelimpr);
  }
  wrrtln(fh, "BOND", &rt.bond[0][0][0], 2, rt.nbond);
  wrrtln(fh, "ANGL", &rt.angl[0][0][0], 3, rt.nangl);
  wrrtln(fh, "DIHE", &rt.dihe[0][0][0], 4, rt.ndihe);
  wrrtln(fh, "IMPR", &rt.impr[0][0][0], 4, rt.nimpr);
  for (int e = 0; e < rt.nic; ++e) {
    s = "IC ";
    for (int a = 0; a < 4; ++a) {
      name_field(s, std::string_view(rt.icatm[e][a], 7), 5);
      s.push_back(' ');
    }
    for (int v = 0; v < 5; ++v) real_field(s, rt.icval[e][v], 10, 4);
    line(fh, s);
  }
  if (!patch) {
    s = "PATC FIRS ";
    s.append(rt.patch[0], 4);
    s.append(" LAST ");
    s.append(rt.patch[1], 4);
    line(fh, s);
  }
  line(fh, "");
}

}  // namespace

void write_topology_model(std::string_view file, kor::ftext_list atom_types, const memory_topology::topology& tpl,
                          int& ierr) {
  ierr = 0;
  file_routines::output_file fh;
  // Written beside the name and put in place after a clean close: a failed
  // write leaves the file already there as it was.
  file_routines::openf_replace(fh, file, ierr);
  if (ierr != 0) return;
  kor::fchar<80> version;
  get_kor_long_version(version);
  line(fh, "* CHARMM 22 residue topology file created by " + version.str());
  line(fh, "* Atom type index does not correspond to original CHARMM atom type index.");
  line(fh, "* Other features might also differ from the original CHARMM.");
  std::string s = "* KORVANEL topology.submodel = ";
  format_routines::append_int(s, tpl.submodel, 3);
  line(fh, s);
  const int ntypes = std::min(atom_types.count, tpl.amrt.allocated() ? tpl.amrt.ub() : 0);
  for (int i = 1; i <= ntypes; ++i) {
    if (tpl.amrt(i) == 0.0f) continue;
    s = "MASS  ";
    format_routines::append_int(s, i, 4);
    s.push_back(' ');
    name_field(s, atom_types.at1(i).substr(0, 4), 4);
    s.push_back(' ');
    real_field(s, tpl.amrt(i), 9, 3);
    line(fh, s);
  }
  for (const char* fixed : {"DECL -CA", "DECL -C", "DECL -O", "DECL +N", "DECL +HN", "DECL +CA",
                            "DEFA FIRS NONE LAST NONE"})
    line(fh, fixed);
  s = "AUTO ";
  s.append(tpl.autang ? "ANGLES" : "NONE");
  s.append(tpl.autdih ? " DIHE" : " NONE");
  line(fh, s);
  line(fh, "");
  for (int r = 1; r <= tpl.nresdef; ++r) write_residue_type(fh, tpl.restyp(r), nullptr);
  for (int p = 1; p <= tpl.npatchtyp; ++p) write_residue_type(fh, tpl.patchtyp(p).rt, &tpl.patchtyp(p));
  file_routines::closef_replace(fh, file, ierr);
}

}  // namespace write_topology_model_module
