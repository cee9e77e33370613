/*
 * Turns two residue specifiers into an index range and lists that range of the model in a text
 * file. Both ends are settled first, because the heading states their indices, their residue
 * numbers and the length before the first row. The rows then follow from the same two indices, cut
 * to the residues the model has.
 */
#include "commands/comparison/write_pdb_xref_module.h"

#include <algorithm>
#include <string>

#include "exported/format_routines.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/text/file_routines.h"

namespace write_pdb_xref_module {

void write_pdb_xref(std::string_view file, const memory_model::model& mdl, std::string_view first,
                    std::string_view last, const memory_libraries::libraries& libs, int& ierr) {
  using format_routines::fformat;
  ierr = 0;
  const int nres = mdl.seq.nres;
  const auto& resnum = mdl.cd.resnum;
  std::string spec1 = std::string(first) + std::string(80, ' ');
  std::string spec2 = std::string(last) + std::string(80, ' ');
  file_routines::output_file fh;
  file_routines::openf_replace(fh, file, ierr);
  if (ierr != 0) return;
  int i1 = atom_residue_routines::iresind2(spec1, resnum, mdl.seq, nres);
  // The specifier is rebuilt along with the index, since resind below reads the text and has to
  // report the residue really used.
  if (i1 == 0) {
    i1 = 1;
    spec1 = std::string(atom_residue_routines::rnumchn(resnum, 1, mdl.seq).view()) + std::string(80, ' ');
  }
  const kor::fchar<7> t1 = atom_residue_routines::resind(spec1, resnum, mdl.seq, nres);
  int i2 = atom_residue_routines::iresind2(spec2, resnum, mdl.seq, nres);
  // As for the first end: in a model of 120 residues a specifier that names none gives i2 120.
  if (i2 == 0) {
    i2 = nres;
    spec2 = std::string(atom_residue_routines::rnumchn(resnum, nres, mdl.seq).view()) + std::string(80, ' ');
  }
  const kor::fchar<7> t2 = atom_residue_routines::resind(spec2, resnum, mdl.seq, nres);
  // Both ends count: 5 to 12 gives 8. The product is 0 when the model has no residues, as i2 is
  // then nres, 0.
  const int length = i1 * i2 == 0 ? 0 : i2 - i1 + 1;
  auto line = [&](const std::string& s) { file_routines::writelinef(fh, kor::trim_right(s)); };
  line("Cross-referencing residue numbers in MODEL     : " + std::string(kor::trim_right(file)));
  line(fformat("(a,i6,1x,a)", {"Beginning residue index (int), PDB number (str): ", i1, t1.view()}));
  line(fformat("(a,i6,1x,a)", {"Ending    residue index (int), PDB number (str): ", i2, t2.view()}));
  line(fformat("(a,i6)", {"Length [residues]                              : ", length}));
  // Rows only for residues the model has ("!n" specifiers are not checked).
  for (int i = std::max(i1, 1); i <= std::min(i2, nres); ++i)
    line(fformat("(a,i6,1x,a,1x,a)", {"INT_RESNUM PDB_RESNUM RESNAM: ", i,
                                      atom_residue_routines::rnumchn(resnum, i, mdl.seq).view(),
                                      atom_residue_routines::int2str(mdl.seq.irestyp(i), libs)}));
  file_routines::closef_replace(fh, file, ierr);
}

}  // namespace write_pdb_xref_module
