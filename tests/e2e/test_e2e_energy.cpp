// The energy reports through the shared library, as a front end drives them:
// a real chain read from its PDB file with restraints at its own geometry and
// a few violated ones; kor_energy with the report of every OUTPUT word, the
// profile file and the B-factors (checked in the PDB file written afterwards);
// the objective of the selection, the group profile, the derivative check,
// the hot atoms, the symmetry report and the PSZ assessment.
#include <glib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

using e2e::slot_text;

struct Log {
  std::string text;
  Log() {
    kor_log_function_set([](void* d, const char* t) { static_cast<Log*>(d)->text += std::string(t) + "\n"; },
                         nullptr, this);
  }
  ~Log() { kor_log_function_set(nullptr, nullptr, nullptr); }
  bool has(const std::string& s) const { return text.find(s) != std::string::npos; }
};

std::string read_text(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

constexpr int kGroups = 39;  // the physical restraint groups of the installation's feats.lib

struct E2eEnergy : e2e::ModelTest {
  void* rsr = nullptr;
  int span[2] = {0, 99999};
  std::vector<float> cut = std::vector<float>(kGroups, 2.0f), cut2 = std::vector<float>(kGroups, 1.0f),
                     scale = std::vector<float>(kGroups, 1.0f);
  int stretched[2] = {0, 0};
  int nbonds = 0;
  std::vector<int> atoms_all;

  int atom(const std::string& spec) {
    int ierr = 0;
    const std::string full = spec + ":A";
    int a = kor_coordinates_find_atom(kor_model_coordinates_pt(mdl), kor_model_sequence_pt(mdl), full.c_str(), &ierr);
    EXPECT_EQ(ierr, 0) << spec;
    return a;
  }
  float feature(int code, std::vector<int> atoms) {
    int ierr = 0;
    float v = kor_feature_eval(mdl, atoms.data(), static_cast<int>(atoms.size()), code, &ierr);
    EXPECT_EQ(ierr, 0);
    return v;
  }
  void add(int form, int group, int code, std::vector<int> atoms, std::vector<float> p, int modality = 1) {
    const int feats[1] = {code}, mods[1] = {modality}, fatoms[1] = {static_cast<int>(atoms.size())};
    int shared = 0, ierr = 0;
    kor_restraints_add(rsr, form, group, feats, 1, mods, 1, fatoms, 1, atoms.data(), static_cast<int>(atoms.size()),
                       p.data(), static_cast<int>(p.size()), 0, &shared, &ierr);
    ASSERT_EQ(ierr, 0) << slot_text();
  }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start("energy", {1, 0, 1, 1, 0}));  // output, warnings, errors
    auto* ed = static_cast<energy_data*>(edat);
    ed->contact_shell = 4.0f;
    ed->radii_factor = 0.82f;
    ed->update_dynamic = 0.39f;
    ed->sphere_stdv = 0.05f;
    ed->dielectric_constant = 1.0f;
    ed->lennard_jones_switch[0] = ed->coulomb_switch[0] = 6.5f;
    ed->lennard_jones_switch[1] = ed->coulomb_switch[1] = 7.5f;
    // The cytochrome c domain, written out and read again with its sequence
    // identity in a REMARK line.
    void* first = kor_model_new(nullptr);
    const int read_first = e2e::read_model(first, io, libs, e2e::test_data("d1lfma_.pdb.gz"));
    if (read_first == 0) e2e::write_model(first, libs, tmp + "/written.pdb");
    kor_model_free(first);
    ASSERT_EQ(read_first, 0) << slot_text();
    std::ofstream(tmp + "/model.pdb") << "REMARK   6 KORVANEL BEST TEMPLATE % SEQ ID:  45.000\n"
                                      << read_text(tmp + "/written.pdb");
    ASSERT_EQ(read_model(tmp + "/model.pdb"), 0) << slot_text();
    rsr = kor_model_restraints_pt(mdl);
    // C-alpha trace bonds and angles at their values; the bond 10-11 0.5 A
    // shorter, the angle 20-21-22 30 degrees off, a C-alpha pair 40 / 60 2 A
    // beyond its upper bound.
    for (int a = 1;; ++a) {
      char* name = kor_coordinates_atmnam_get(kor_model_coordinates_pt(mdl), a - 1);
      const bool ok = name != nullptr;
      g_free(name);
      if (!ok) break;
      atoms_all.push_back(a);
    }
    kor_error_clear();
    std::vector<int> ca;
    for (int r = 1; r <= 104; ++r) {
      const int a = atom("CA:" + std::to_string(r));
      if (a > 0) ca.push_back(a);
    }
    ASSERT_GT(ca.size(), 100u);
    for (size_t i = 0; i + 1 < ca.size(); ++i) {
      const float d = feature(1, {ca[i], ca[i + 1]});
      add(3, 1, 1, {ca[i], ca[i + 1]}, {i == 9 ? d - 0.5f : d, 0.05f});
      ++nbonds;
      if (i == 9) stretched[0] = ca[i], stretched[1] = ca[i + 1];
    }
    for (size_t i = 0; i + 2 < ca.size(); ++i) {
      const float a = feature(2, {ca[i], ca[i + 1], ca[i + 2]});
      add(3, 2, 2, {ca[i], ca[i + 1], ca[i + 2]}, {i == 19 ? a + 30.0f / 57.29578f : a, 0.1f});
    }
    const float d = feature(1, {ca[39], ca[59]});
    add(2, 9, 1, {ca[39], ca[59]}, {d - 2.0f, 0.5f});
  }
  std::vector<int> all() { return atoms_all; }
  struct Energy {
    float value = 0.0f;
    std::vector<float> terms;
    int ierr = -1;
  };
  Energy energy(const char* output, const std::string& file = "", int window = 0) {
    Energy e;
    auto atoms = all();
    float* terms = nullptr;
    int n_terms = -1;
    kor_energy(mdl, edat, libs, atoms.data(), static_cast<int>(atoms.size()), 0, 0, span, output, file.c_str(),
               window, &e.value, cut.data(), kGroups, cut2.data(), kGroups, scale.data(), kGroups, &terms, &n_terms,
               &e.ierr);
    if (terms) e.terms.assign(terms, terms + n_terms);
    g_free(terms);
    return e;
  }
  // B-factor of every atom in a PDB file written from the model.
  std::map<int, float> bfactors() {
    std::map<int, float> b;
    e2e::write_model(mdl, libs, tmp + "/out.pdb");
    std::istringstream in(read_text(tmp + "/out.pdb"));
    for (std::string l; std::getline(in, l);)
      if (l.rfind("ATOM", 0) == 0 && l.size() >= 66) b[std::stoi(l.substr(6, 5))] = std::stof(l.substr(60, 6));
    return b;
  }
};

TEST_F(E2eEnergy, ReportsProfileFileAndBFactors) {
  Log log;
  const std::string file = tmp + "/profile";
  Energy e = energy("SHORT LONG VERY_LONG ENERGY_PROFILE", file, 1);
  ASSERT_EQ(e.ierr, 0) << slot_text();
  ASSERT_EQ(e.terms.size(), static_cast<size_t>(kGroups));
  EXPECT_NEAR(e.terms[0], 0.5f * 0.5900991f * 100.0f, 0.2f);  // the bond 10 standard deviations off
  for (const char* block : {">> ENERGY; Differences between the model's features and restraints:",
                            "Summary of the restraint violations:", "List of the violated restraints:",
                            "Detailed listing of all violated selected restraints:", "# Energy of each residue",
                            "<< end of ENERGY."})
    EXPECT_TRUE(log.has(block)) << block;
  EXPECT_TRUE(log.has("Feature  1                           : Bond length potential"));
  EXPECT_TRUE(log.has("Feature  2                           : Bond angle potential"));
  EXPECT_TRUE(log.has("Feature  9                           : Distance restraints 1"));
  const std::string profile = read_text(file);
  std::istringstream in(profile);
  std::map<int, float> total;
  for (std::string l; std::getline(in, l);)
    if (l.size() > 13 && l[0] == ' ') total[std::stoi(l.substr(2, 5))] = std::stof(l.substr(l.find_last_of(' ') + 1));
  EXPECT_GE(total.size(), 100u);
  // The residue totals are in the B-factors of its atoms (to the file's precision).
  auto b = bfactors();
  const int n10 = atom("N:10"), cb10 = atom("CB:10"), far = atom("CA:90");
  EXPECT_NEAR(b[n10], total[10], 0.01f + 0.05f * total[10]);
  EXPECT_EQ(b[n10], b[cb10]);
  EXPECT_GT(total[10], 1.0f);
  EXPECT_LT(b[far], 0.1f);
  // GRADIENT: the length of each atom's gradient; atoms of no restraint have none.
  Energy g = energy("GRADIENT NO_REPORT");
  ASSERT_EQ(g.ierr, 0);
  auto bg = bfactors();
  EXPECT_GT(bg[stretched[0]], 10.0f);
  EXPECT_EQ(bg[n10], 0.0f);
  // The objective of the selection is the energy command's value.
  auto atoms = all();
  float v = -1.0f;
  int ierr = 1;
  kor_selection_objfunc(mdl, edat, libs, atoms.data(), static_cast<int>(atoms.size()), span, &v, scale.data(), kGroups,
                        &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(v, e.value);
}

TEST_F(E2eEnergy, ProfileCheckHotAtomsAndLengthErrors) {
  auto atoms = all();
  // The group profile of the bonds: the stretched bond's residues.
  float* prof = nullptr;
  int* counts = nullptr;
  int np = 0, nc = 0, ierr = 1;
  float rms1 = -1.0f, rms2 = -1.0f;
  kor_rms_profile(mdl, edat, libs, atoms.data(), static_cast<int>(atoms.size()), span, 0, 1, 1, scale.data(), kGroups,
                  &prof, &np, &counts, &nc, &rms1, &rms2, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  ASSERT_EQ(np, nc);
  ASSERT_GE(np, 100);
  EXPECT_NEAR(prof[9], 10.0f, 0.01f);  // |relative violation| of the bond 10-11, shared by residues 10 and 11
  EXPECT_NEAR(prof[10], 10.0f, 0.01f);
  EXPECT_EQ(counts[9], 2);
  EXPECT_NEAR(rms1, std::sqrt(0.25f / static_cast<float>(nbonds)), 2e-3);
  g_free(prof);
  g_free(counts);
  // The derivative check of the whole set.
  {
    Log log;
    const float settings[3] = {0.01f, 0.01f, 1.0f};
    int n_dev = -1;
    const int few[] = {atom("CA:9"), atom("CA:10"), atom("CA:11"), atom("CA:21")};
    kor_debug_function(mdl, edat, libs, few, 4, span, settings, 1, scale.data(), kGroups, &n_dev, &ierr);
    EXPECT_EQ(ierr, 0) << slot_text();
    EXPECT_EQ(n_dev, 0) << log.text;
    EXPECT_TRUE(log.has("agree within the cut-offs")) << log.text;
  }
  // Hot atoms: the stretched bond's C-alphas and the selected atoms near them.
  int* out = nullptr;
  int n_out = -1;
  kor_selection_hot_atoms(mdl, edat, libs, atoms.data(), static_cast<int>(atoms.size()), &out, &n_out, span, 0.0f,
                          cut.data(), kGroups, scale.data(), kGroups, &ierr);
  ASSERT_EQ(ierr, 0);
  // Hot restraints: the bond 10-11 (relative violation 10), the angle
  // 20-21-22 (30 degrees / 0.1 rad) and the pair 40 / 60 (4).
  std::vector<int> hot(out, out + n_out);
  g_free(out);
  EXPECT_NE(std::find(hot.begin(), hot.end(), stretched[0]), hot.end());
  EXPECT_NE(std::find(hot.begin(), hot.end(), stretched[1]), hot.end());
  EXPECT_EQ(hot.size(), 2u + 3u + 2u);
  // Per-group arrays of the wrong length: message 683, nothing run.
  Log log;
  float* terms = reinterpret_cast<float*>(1);
  int n_terms = -5;
  float value = 0.0f;
  kor_energy(mdl, edat, libs, atoms.data(), static_cast<int>(atoms.size()), 0, 0, span, "SHORT", "", 0, &value,
             cut.data(), kGroups, cut2.data(), kGroups - 1, scale.data(), kGroups, &terms, &n_terms, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(n_terms, -5);
  EXPECT_NE(slot_text().find("viol_report_cut2 must hold one value per physical restraint type"), std::string::npos);
  EXPECT_FALSE(log.has(">> ENERGY"));
}

TEST_F(E2eEnergy, SymmetryReportAndAssessment) {
  Log log;
  kor_symmetry_report(mdl, 0.5f);
  EXPECT_TRUE(log.has("report__> Symmetry breaking contribution to -Ln[Molec.pdf]:"));
  float score = -1.0f;
  int ierr = 1;
  kor_assess_model(mdl, libs, "PSZ", &score, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  EXPECT_GT(score, 0.0f);
  EXPECT_LE(score, 1.0f);
  EXPECT_TRUE(log.has("% sequence identity      :    45.000000"));
  float again = -1.0f, c, ep, es, ec, zp, zs, zc;
  kor_assess_psz(mdl, libs, &again, &c, &ep, &es, &ec, &zp, &zs, &zc, &ierr);
  EXPECT_EQ(again, score);
  EXPECT_LT(zc, -2.0f);
  kor_assess_model(mdl, libs, "psz", &score, &ierr);
  EXPECT_EQ(ierr, 1);
}

}  // namespace
