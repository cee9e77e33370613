// Fixtures of the feature-table tests: the installation's libraries and bin
// library, and alignments whose rows are given as gapped one-letter texts,
// with entries that are templates (structures built from given atoms) or
// plain sequences.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "derived_fixtures.h"
#include "exported/dstr.h"
#include "installed_libraries.h"
#include "memory/memory_alignment.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_kor_mdt.h"
#include "memory/memory_mdt_library.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/restraints/mdt_routines.h"
#include "memory/mdt_storage.h"

namespace kortest {

// The installation's libraries and its bin library, read with the given
// distance atom names (8 characters: two names of 4).
struct MdtEnv {
  InstalledLibs libs;
  mdt_library lib;
  int ierr = -1;
  explicit MdtEnv(const char* distatm = "CA  CA  ", int igroup = 1) {
    memory_mdt_library::init_mdt_library(lib);
    if (libs.ierr != 0) return;
    mdt_routines::rdbin(korlib("mdt/bins.lib"), lib, igroup, kor::ftext_list(distatm, 2, 4), *libs, ierr);
  }
  ~MdtEnv() { memory_mdt_library::dealloc_mdt_library(lib); }
  MdtEnv(const MdtEnv&) = delete;
  MdtEnv& operator=(const MdtEnv&) = delete;
  memory_libraries::libraries& l() { return *libs; }
  int nbins(int k) const { return lib.libfeatures[k - 1].nbins; }
};

// An alignment of the rows (gapped one-letter texts); entry e's residues
// are numbered along its row. Entries listed in `templates` get structures
// built from the residues given (one per letter of the row, in order).
struct RowAlignment {
  memory_alignment::alignment* aln = nullptr;
  RowAlignment(memory_libraries::libraries& libs, const std::vector<std::string>& rows) {
    const int n = static_cast<int>(rows.size());
    const int len = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    aln = new_alignment(n, len);
    aln->naln = len;
    for (int e = 1; e <= n; ++e) {
      const std::string& row = rows[static_cast<size_t>(e - 1)];
      int nres = 0;
      for (char c : row) nres += c != '-';
      memory_sequence::sequence& seq = aln->seq(e);
      seq.nres = nres;
      seq.maxres = std::max(nres, 1);
      seq.nseg = 1;
      memory_sequence::alloc_sequence(seq);
      seq.iress1(1) = 1;
      seq.iress2(1) = nres;
      cstring_assign(seq.prottyp, "sequence");
      aln->alnseq(e).code = "row" + std::to_string(e);
      int r = 0;
      for (int p = 1; p <= len; ++p) {
        const char c = row[static_cast<size_t>(p - 1)];
        aln->ialn(p, e) = c == '-' ? 0 : ++r;
        aln->caln(p, e).assign(std::string(1, c));
        if (c != '-') {
          aln->invaln(r, e) = p;
          seq.irestyp(r) = atom_residue_routines::ichr2int(c, libs);
        }
      }
    }
  }
  ~RowAlignment() { memory_alignment::free_alignment(aln); }
  RowAlignment(const RowAlignment&) = delete;
  RowAlignment& operator=(const RowAlignment&) = delete;
  memory_alignment::alignment& operator*() { return *aln; }
  memory_alignment::alignment* operator->() { return aln; }

  // Makes entry e a template whose structure holds the residues (their
  // types replace those of the row).
  void structure(memory_libraries::libraries& libs, int e, const std::vector<built_residue>& residues) {
    memory_model::model* mdl = memory_model::new_model();
    build_model(*mdl, libs, residues);
    // fill_entry takes the model's residues; the row keeps its positions.
    std::vector<int32_t> pos;
    for (int r = 1; r <= aln->seq(e).nres; ++r) pos.push_back(aln->invaln(r, e));
    fill_entry(*aln, e, *mdl, "/data/template.pdb");
    for (int r = 1; r <= aln->seq(e).nres && r <= static_cast<int>(pos.size()); ++r)
      aln->invaln(r, e) = pos[static_cast<size_t>(r - 1)];
    memory_model::free_model(mdl);
  }
};

// Residues of one atom each (named CA), one per letter, 3.8 A apart.
inline std::vector<built_residue> ca_residues(const std::string& letters) {
  static const char* names[] = {"ALA", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE", "LYS", "LEU",
                                "MET", "ASN", "PRO", "GLN", "ARG", "SER", "THR", "VAL", "TRP", "TYR"};
  static const std::string codes = "ACDEFGHIKLMNPQRSTVWY";
  std::vector<built_residue> out;
  float x = 0.0f;
  for (char c : letters) {
    const size_t k = codes.find(c);
    out.push_back({k == std::string::npos ? "UNK" : names[k], {{"CA", x, 0.0f, 0.0f}}});
    x += 3.8f;
  }
  return out;
}

// An energy-data object, freed with the fixture.
struct EnergyData {
  Initialized init;
  memory_energy_data::energy_data* edat = memory_energy_data::new_energy_data();
  ~EnergyData() { memory_energy_data::free_energy_data(edat); }
  memory_energy_data::energy_data& operator*() { return *edat; }
};

// A table of the given library features (full ranges), checked.
struct FeatureTable {
  kor_mdt t;
  FeatureTable(const mdt_library& lib, const std::vector<int>& features) {
    memory_kor_mdt::init_kor_mdt(t);
    mdt_nfeat_set(t, static_cast<int>(features.size()));
    for (size_t i = 0; i < features.size(); ++i) t.features[i].ifeat = features[i];
    int ierr = 0;
    mdt_routines::setup_check(t, lib, ierr);
  }
  ~FeatureTable() { memory_kor_mdt::dealloc_kor_mdt(t); }
  FeatureTable(const FeatureTable&) = delete;
  FeatureTable& operator=(const FeatureTable&) = delete;
};

}  // namespace kortest
