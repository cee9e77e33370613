// The topology commands on whole models: generation from an alignment
// entry (real structures' sequences included), disulfide bridges from the
// model's own geometry and from aligned templates, and the entry routines
// of patching and of clearing a model's topology.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "api/entry_routines_gen.h"
#include "commands/topology/generate_topology_module.h"
#include "commands/topology/patch_ss_model_module.h"
#include "commands/topology/patch_ss_templates_module.h"
#include "common/residues_common.h"
#include "exported/dstr.h"
#include "memory/memory_alignment.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/topology/pseudo_atoms_routines.h"
#include "routines/topology/topology_routines.h"
#include "test_support.h"
#include "topology_fixtures.h"

using kortest::LogCapture;
using kortest::TopologyModel;
using memory_alignment::alignment;
using memory_model::model;

namespace {

// The shared structure data beside the project (or its worktree); "" when
// absent, and the tests then take the project's own data alone.
std::string shared_data() { return kortest::shared_data_dir(); }

// An alignment that frees itself.
struct Aln {
  alignment* a = memory_alignment::new_alignment();
  ~Aln() { memory_alignment::free_alignment(a); }
  Aln() = default;
  Aln(const Aln&) = delete;
  Aln& operator=(const Aln&) = delete;
};

// The io data of every read: hetero atoms and waters, no hydrogens.
io_data reading() {
  io_data io{};
  io.hetatm_io = io.water_io = 1;
  return io;
}

// Entry j of the alignment takes its template structure from the file.
void template_entry(alignment& aln, int j, const std::string& file) {
  memory_sequence::sequence& e = aln.seq(j);
  cstring_assign(e.prottyp, "structureX");
  e.resrng[0] = "FIRST";
  e.resrng[1] = "LAST";
  e.chnrng[0] = "@";
  e.chnrng[1] = " ";
  cstring_assign(aln.alnseq(j).atom_file, file.c_str());
}

// Reads a coordinate file (every chain, hetero atoms and waters) into m.
int read_model(model& m, const std::string& file, memory_libraries::libraries& libs) {
  io_data io = reading();
  const std::string range = "FIRST:@LAST:  ";  // two texts of 7 characters
  LogCapture quiet;
  int ierr = -1;
  kor_model_read_f(&m, &io, &libs, file.c_str(), "PDB", range.c_str(), ierr, static_cast<int>(file.size()), 3, 7);
  return ierr;
}

// A two-entry alignment, residue by residue, of a model read from a file:
// entry 1 is that file as template structure (read when a command needs
// it), entry 2 the model's sequence to generate from.
void alignment_of(const model& m, const std::string& file, alignment& aln) {
  const memory_sequence::sequence& s = m.seq;
  std::vector<int32_t> types;
  for (int r = 1; r <= s.nres; ++r) types.push_back(s.irestyp(r));
  kortest::fill_alignment(aln, {types, types});
  for (int j = 1; j <= 2; ++j) {
    memory_sequence::sequence& e = aln.seq(j);
    e.nseg = e.maxseg = s.nseg;
    memory_sequence::alloc_sequence(e);
    for (int c = 1; c <= s.nseg; ++c) {
      e.iress1(c) = s.iress1(c);
      e.iress2(c) = s.iress2(c);
    }
  }
  template_entry(aln, 1, file);
}

int generate(alignment& aln, int entry, model& m, memory_libraries::libraries& libs, bool patches = true) {
  const io_data io = reading();
  LogCapture quiet;
  int ierr = -1;
  generate_topology_module::generate_topology(entry, patches, aln, m, libs.tpl, io, libs, ierr);
  return ierr;
}

std::string segid(const model& m, int k) { return std::string(kor::trim_right(m.seq.segid(k))); }

// Places atom a at (x, y, z).
void place(model& m, int a, float x, float y, float z) {
  m.cd.x(a) = x;
  m.cd.y(a) = y;
  m.cd.z(a) = z;
}

int atom_named(const model& m, int ires, const char* name) {
  return atom_residue_routines::find_atom_name(m.cd, m.seq.nres, ires, name);
}

}  // namespace

// Generation from an entry: chains become segments named A, B, ...; the
// counts are those of the chains built one by one; bad calls are refused.
TEST(TopologyCommands, GenerateFromAnAlignmentEntry) {
  TopologyModel t;
  memory_libraries::libraries& libs = t.libs;
  Aln aln;
  kortest::fill_alignment(*aln.a, {kortest::types_of("GAPS", libs), kortest::types_of("ACGS", libs)});
  memory_sequence::sequence& e1 = aln.a->seq(1);
  e1.nseg = e1.maxseg = 2;
  memory_sequence::alloc_sequence(e1);
  e1.iress1(1) = 1, e1.iress2(1) = 2, e1.iress1(2) = 3, e1.iress2(2) = 4;
  ASSERT_EQ(generate(*aln.a, 0, *t.mdl, libs), 0);
  TopologyModel chains;
  ASSERT_EQ(chains.chain("GA"), 0);
  ASSERT_EQ(chains.chain("PS"), 0);
  const model& m = *t.mdl;
  EXPECT_EQ(m.seq.nseg, 2);
  EXPECT_EQ(segid(m, 1), "A");
  EXPECT_EQ(segid(m, 2), "B");
  EXPECT_EQ(m.cd.natm, chains.mdl->cd.natm);
  EXPECT_EQ(m.mtop.nbnd, chains.mdl->mtop.nbnd);
  EXPECT_EQ(m.mtop.nang, chains.mdl->mtop.nang);
  EXPECT_EQ(m.mtop.ndih, chains.mdl->mtop.ndih);
  EXPECT_EQ(m.mtop.nimp, chains.mdl->mtop.nimp);
  // One chain keeps its blank identifier.
  TopologyModel one;
  ASSERT_EQ(generate(*aln.a, 1, *one.mdl, one.libs), 0);
  EXPECT_EQ(one.mdl->seq.nseg, 1);
  EXPECT_EQ(segid(*one.mdl, 1), "");

  struct Case {
    int entry;
    int msg;
  } cases[] = {{-1, 214}, {2, 214}};
  for (const Case& c : cases) {
    LogCapture cap;
    int ierr = -1;
    io_data io{};
    generate_topology_module::generate_topology(c.entry, true, *aln.a, *one.mdl, one.libs.tpl, io, one.libs, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(kortest::message_numbers(cap, "generate_topology"), std::vector<int>{c.msg});
  }
  // No alignment; a residue without topology and no template entry.
  Aln empty;
  Aln single;
  kortest::fill_alignment(*single.a, {{atom_residue_routines::ichr2int('A', libs), libs.iblktyp}});
  for (alignment* a : {empty.a, single.a}) {
    LogCapture cap;
    int ierr = -1;
    io_data io{};
    const int natm = one.mdl->cd.natm;
    generate_topology_module::generate_topology(0, true, *a, *one.mdl, one.libs.tpl, io, one.libs, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(kortest::message_numbers(cap, "generate_topology"), std::vector<int>{a == empty.a ? 587 : 477});
    EXPECT_EQ(one.mdl->cd.natm, natm);
  }
}

// The entry routine: no topology library (589), a generation that makes no
// chain (590), and clearing, after which only pseudo atoms are left.
TEST(TopologyCommands, GenerateAndClearEntryRoutines) {
  TopologyModel t;
  Aln aln;
  kortest::fill_alignment(*aln.a, {kortest::types_of("ACG", t.libs)});
  io_data io{};
  int ierr = -1;
  {
    LogCapture cap;
    kor_model_topology_generate_f(t.mdl, aln.a, &io, &t.libs, 0, 1, ierr);
    ASSERT_EQ(ierr, 0) << cap.joined();
  }
  EXPECT_EQ(t.mdl->cd.natm, 16);
  EXPECT_EQ(t.mdl->cd.natmall, 16);
  EXPECT_GT(t.mdl->intcoor.n, 0);
  // Pseudo atoms placed from atoms that are gone go with them; the others
  // keep their order and definitions.
  const int defs[3][2] = {{1, 2}, {15, 16}, {3, 4}};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(kor_pseudo_atom_append_f(t.mdl, 6, defs[k], 2), 17 + k);
  t.mdl->cd.natm = 10;
  pseudo_atoms_routines::drop_orphan_pseudo_atoms(*t.mdl);
  ASSERT_EQ(t.mdl->psd.npsd, 2);
  EXPECT_EQ(t.mdl->psd.nindpsd, 4);
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(t.mdl->psd.indpsd(j), j);
  EXPECT_EQ(t.mdl->psd.ipsd(2), 3);
  EXPECT_EQ(t.mdl->psd.iatpsd(2), 12);
  t.mdl->cd.natm = 16;
  kor_model_topology_clear_f(t.mdl);
  EXPECT_EQ(t.mdl->psd.npsd, 0);
  EXPECT_EQ(t.mdl->psd.nindpsd, 0);
  EXPECT_EQ(t.mdl->cd.natm, 0);
  EXPECT_EQ(t.mdl->seq.nres, 0);
  EXPECT_EQ(t.mdl->seq.nseg, 0);
  EXPECT_EQ(t.mdl->mtop.nbnd + t.mdl->mtop.nang + t.mdl->mtop.ndih + t.mdl->mtop.nimp, 0);
  EXPECT_EQ(t.mdl->intcoor.n, 0);
  EXPECT_EQ(t.mdl->cd.natmall, 0);
  // An entry without residues builds no chain.
  Aln blank;
  kortest::fill_alignment(*blank.a, {kortest::types_of("A", t.libs)});
  blank.a->seq(1).nseg = 0;
  {
    LogCapture cap;
    kor_model_topology_generate_f(t.mdl, blank.a, &io, &t.libs, 0, 1, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(kortest::message_numbers(cap, "generate_topology_f"), std::vector<int>{590});
  }
  // A libraries object without a topology library.
  kortest::InstalledLibraries bare;
  for (int k = 0; k < 4; ++k) {
    LogCapture cap;
    const int32_t pair[2] = {1, 3};
    switch (k) {
      case 0: kor_model_topology_generate_f(t.mdl, aln.a, &io, bare.libs, 0, 1, ierr); break;
      case 1: kor_model_patch_f(t.mdl, bare.libs, "DISU", pair, 2, ierr, 4); break;
      case 2: kor_model_patch_ss_f(t.mdl, bare.libs, ierr); break;
      default: kor_model_patch_ss_templates_f(t.mdl, aln.a, &io, bare.libs, ierr); break;
    }
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(kortest::message_numbers(cap, k == 0 ? "generate_topology_f" : "kor_model_patch_f"),
              std::vector<int>{k == 0 ? 589 : 583})
        << k;
  }
}

// Bridges from the model's coordinates: the 2.5 A cut-off, SG atoms
// without coordinates, a sulfur near two others, a second run.
TEST(TopologyCommands, DisulfidesFromTheModelsGeometry) {
  auto cysteines = [](TopologyModel& t) {
    EXPECT_EQ(t.chain("CGCGCGC"), 0);
    for (int a = 1; a <= t.mdl->cd.natm; ++a) place(*t.mdl, a, 100.0f + a, 0.0f, 0.0f);
  };
  // The messages of the command, then those of its patches.
  auto run = [](TopologyModel& t, std::vector<int>* msgs, std::vector<int>* patch_msgs = nullptr) {
    kortest::NotesOn notes;
    LogCapture cap;
    int ierr = -1;
    patch_ss_model_module::patch_ss_model(*t.mdl, t.libs.tpl, t.libs, ierr);
    *msgs = kortest::message_numbers(cap, "patch_ss_model");
    if (patch_msgs) *patch_msgs = kortest::message_numbers(cap, "patch");
    return ierr;
  };
  {
    TopologyModel t;
    cysteines(t);
    place(*t.mdl, atom_named(*t.mdl, 1, "SG"), 0.0f, 0.0f, 0.0f);
    place(*t.mdl, atom_named(*t.mdl, 3, "SG"), 2.49f, 0.0f, 0.0f);
    place(*t.mdl, atom_named(*t.mdl, 5, "SG"), 10.0f, 0.0f, 0.0f);
    place(*t.mdl, atom_named(*t.mdl, 7, "SG"), 12.5f, 0.0f, 0.0f);  // exactly 2.5: not bridged
    std::vector<int> msgs;
    ASSERT_EQ(run(t, &msgs), 0);
    EXPECT_EQ(t.mdl->ndisu, 1);
    EXPECT_EQ(t.mdl->iss(1, 1), 1);
    EXPECT_EQ(t.mdl->iss(2, 1), 3);
    EXPECT_EQ(msgs, std::vector<int>{522});
    // Again: the patch skips the bridge it has.
    std::vector<int> patch_msgs;
    ASSERT_EQ(run(t, &msgs, &patch_msgs), 0);
    EXPECT_EQ(t.mdl->ndisu, 1);
    EXPECT_EQ(msgs, std::vector<int>{522});
    EXPECT_EQ(patch_msgs, std::vector<int>{481});
  }
  {
    // One sulfur within reach of two others: refused before any patch.
    TopologyModel t;
    cysteines(t);
    place(*t.mdl, atom_named(*t.mdl, 1, "SG"), 0.0f, 0.0f, 0.0f);
    place(*t.mdl, atom_named(*t.mdl, 3, "SG"), 2.0f, 0.0f, 0.0f);
    place(*t.mdl, atom_named(*t.mdl, 5, "SG"), -2.0f, 0.0f, 0.0f);
    const int natm = t.mdl->cd.natm;
    std::vector<int> msgs;
    EXPECT_EQ(run(t, &msgs), 1);
    EXPECT_EQ(msgs, std::vector<int>{523});
    EXPECT_EQ(t.mdl->ndisu, 0);
    EXPECT_EQ(t.mdl->cd.natm, natm);
  }
  {
    // Sulfurs not placed yet are no bridge, however close their markers.
    TopologyModel t;
    cysteines(t);
    for (int r : {1, 3}) place(*t.mdl, atom_named(*t.mdl, r, "SG"), -999.0f, -999.0f, -999.0f);
    std::vector<int> msgs;
    ASSERT_EQ(run(t, &msgs), 0);
    EXPECT_EQ(t.mdl->ndisu, 0);
    EXPECT_TRUE(msgs.empty());
  }
}

// The disulfides of real trypsins, from their own coordinates and carried
// from the structure as a template onto a model generated from its
// sequence. The expected counts come from a separate scan of the files'
// SG atoms (first SG record of each residue, pairs closer than 2.5 A).
TEST(TopologyCommands, DisulfidesOfRealStructures) {
  struct Case {
    std::string file;
    int bridges;
  };
  std::vector<Case> cases = {{std::string(KOR_TEST_DATA) + "/1KIG_H.pdb.gz", 4}};
  const std::string dir = shared_data() + "/structures/trypsins/";
  if (!shared_data().empty() && std::filesystem::exists(dir)) {
    const std::vector<std::pair<const char*, int>> more = {
        {"1A0J_A", 6}, {"1BDA_A", 6}, {"1CHO_E", 5}, {"1EJN_A", 5}, {"1FIW_A", 4}, {"1GHW_H", 3}, {"1HCG_A", 4},
        {"1NM6_A", 4}, {"1OWD_A", 5}, {"1RD3_B", 3}, {"1TAB_E", 6}, {"1V2O_T", 6}, {"1YBW_A", 2}};
    for (const auto& [code, n] : more) cases.push_back({dir + code + ".pdb.gz", n});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TopologyModel t;
    ASSERT_EQ(read_model(*t.mdl, c.file, t.libs), 0);
    {
      LogCapture quiet;
      int ierr = -1;
      patch_ss_model_module::patch_ss_model(*t.mdl, t.libs.tpl, t.libs, ierr);
      ASSERT_EQ(ierr, 0) << quiet.joined();
      EXPECT_EQ(t.mdl->ndisu, c.bridges);
    }
    Aln aln;
    alignment_of(*t.mdl, c.file, *aln.a);
    TopologyModel built;
    ASSERT_EQ(generate(*aln.a, 1, *built.mdl, built.libs), 0);
    const io_data io = reading();
    LogCapture quiet;
    int ierr = -1;
    patch_ss_templates_module::patch_ss_templates(*aln.a, *built.mdl, io, built.libs.tpl, residues_common.icystyp,
                                                  built.libs, ierr);
    ASSERT_EQ(ierr, 0) << quiet.joined();
    EXPECT_EQ(built.mdl->ndisu, c.bridges);
    for (int k = 1; k <= built.mdl->ndisu; ++k) {
      EXPECT_EQ(built.mdl->iss(1, k), t.mdl->iss(1, k));
      EXPECT_EQ(built.mdl->iss(2, k), t.mdl->iss(2, k));
    }
  }
}

// A coordinate file of cysteines, residue r's atoms about (3.8 r, 0, 0) and
// its SG atom where sg[r - 1] says (x only).
std::string cysteine_file(const std::vector<float>& sg) {
  std::string text;
  int serial = 0;
  for (size_t r = 0; r < sg.size(); ++r) {
    for (const char* name : {"N", "CA", "C", "O", "CB", "SG"}) {
      const float x = std::string(name) == "SG" ? sg[r] : 3.8f * static_cast<float>(r + 1) + 0.1f * (serial % 6);
      char line[90];
      std::snprintf(line, sizeof line, "ATOM  %5d  %-3s CYS A%4d    %8.3f%8.3f%8.3f  1.00 10.00           %c\n",
                    ++serial, name, static_cast<int>(r + 1), x, 0.0, 0.0, name[0]);
      text += line;
    }
  }
  return text + "END\n";
}

// Bridges carried from templates: a gap or a non-cysteine in the model
// stops a bridge; an earlier template's pair wins over a later one sharing
// a residue; an alignment without templates is refused.
TEST(TopologyCommands, DisulfidesFromTemplates) {
  TopologyModel t;
  memory_libraries::libraries& libs = t.libs;
  // Template 1 bridges residues 1-2 and 3-4; template 2 bridges 1-4.
  kortest::TempFile first(cysteine_file({0.0f, 2.0f, 1000.0f, 1002.0f}));
  kortest::TempFile second(cysteine_file({3000.0f, 500.0f, 700.0f, 3002.0f}));
  Aln aln;
  kortest::fill_alignment(*aln.a, {kortest::types_of("CCCC", libs), kortest::types_of("CCCC", libs),
                                   kortest::types_of("CCSC", libs)});
  template_entry(*aln.a, 1, first.path());
  template_entry(*aln.a, 2, second.path());
  ASSERT_EQ(generate(*aln.a, 2, *t.mdl, libs), 0);
  const io_data io = reading();
  int ierr = -1;
  {
    kortest::NotesOn notes;
    LogCapture cap;
    patch_ss_templates_module::patch_ss_templates(*aln.a, *t.mdl, io, libs.tpl, residues_common.icystyp, libs,
                                                  ierr);
    ASSERT_EQ(ierr, 0) << cap.joined();
    EXPECT_EQ(kortest::message_numbers(cap, "patch_ss_templates"), std::vector<int>{522});
  }
  // 3-4 meets a serine of the model; 1-4 loses to the earlier 1-2.
  ASSERT_EQ(t.mdl->ndisu, 1);
  EXPECT_EQ(t.mdl->iss(1, 1), 1);
  EXPECT_EQ(t.mdl->iss(2, 1), 2);
  EXPECT_EQ(aln.a->struc(1).idsta1(2), 8);  // the CA and SG atoms of the templates' residues
  EXPECT_EQ(aln.a->struc(1).idsta2(2), 12);
  // A model residue aligned to a gap takes no bridge.
  Aln gapped;
  kortest::fill_alignment(*gapped.a, {kortest::types_of("CC", libs), kortest::types_of("CC", libs)});
  kortest::TempFile pair(cysteine_file({0.0f, 2.0f}));
  template_entry(*gapped.a, 1, pair.path());
  gapped.a->ialn(2, 2) = 0;
  TopologyModel g;
  ASSERT_EQ(g.chain("CC"), 0);
  {
    LogCapture cap;
    patch_ss_templates_module::patch_ss_templates(*gapped.a, *g.mdl, io, g.libs.tpl, residues_common.icystyp,
                                                  g.libs, ierr);
    EXPECT_EQ(ierr, 0) << cap.joined();
    EXPECT_EQ(g.mdl->ndisu, 0);
    // Without the gap the bridge is carried over.
    gapped.a->ialn(2, 2) = 2;
    patch_ss_templates_module::patch_ss_templates(*gapped.a, *g.mdl, io, g.libs.tpl, residues_common.icystyp,
                                                  g.libs, ierr);
    EXPECT_EQ(ierr, 0) << cap.joined();
    EXPECT_EQ(g.mdl->ndisu, 1);
  }
  // Only the model entry: message 336.
  Aln alone;
  kortest::fill_alignment(*alone.a, {kortest::types_of("CC", libs)});
  LogCapture cap;
  patch_ss_templates_module::patch_ss_templates(*alone.a, *g.mdl, io, g.libs.tpl, residues_common.icystyp, g.libs,
                                                ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "patch_ss_templates"), std::vector<int>{336});
}

// The topology of every chain of the shared real structures, and of 100
// files of the non-redundant sample, generates from their sequences (the
// structure as template for residues the library lacks); every residue
// that the library defines gets all its atoms.
TEST(TopologyCommands, RealStructuresGenerate) {
  std::vector<std::string> files;
  for (const char* f : {"1KIG_H.pdb.gz", "1o6z_A.pdb.gz", "2oei.pdb.gz", "3c0c.pdb.gz", "1znf.pdb"})
    files.push_back(std::string(KOR_TEST_DATA) + "/" + f);
  const std::filesystem::path shared(shared_data());
  if (!shared.empty() && std::filesystem::exists(shared / "structures")) {
    std::vector<std::string> more;
    for (const auto& e : std::filesystem::recursive_directory_iterator(shared / "structures"))
      if (e.path().string().ends_with(".pdb.gz") || e.path().string().ends_with(".pdb")) more.push_back(e.path());
    std::sort(more.begin(), more.end());
    files.insert(files.end(), more.begin(), more.end());
  }
  if (!shared.empty() && std::filesystem::exists(shared / "pdb-nr70")) {
    std::vector<std::string> nr;
    for (const auto& e : std::filesystem::directory_iterator(shared / "pdb-nr70")) nr.push_back(e.path());
    std::sort(nr.begin(), nr.end());
    nr.resize(std::min<size_t>(nr.size(), 100));
    files.insert(files.end(), nr.begin(), nr.end());
  }
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    TopologyModel t;
    ASSERT_EQ(read_model(*t.mdl, f, t.libs), 0);
    Aln aln;
    alignment_of(*t.mdl, f, *aln.a);
    TopologyModel built;
    ASSERT_EQ(generate(*aln.a, 1, *built.mdl, built.libs), 0);
    const model& m = *built.mdl;
    EXPECT_EQ(m.seq.nres, t.mdl->seq.nres);
    for (int r = 1; r <= m.seq.nres; ++r) {
      const int type = m.seq.irestyp(r);
      if (!topology_routines::topology_available(type, built.libs.tpl)) continue;
      const int n = atom_residue_routines::iatmr2(m.cd.iatmr1, m.seq.nres, m.cd.natm, r) - m.cd.iatmr1(r) + 1;
      EXPECT_GE(n, built.libs.tpl.restyp(type).natm - 1) << "residue " << r;  // a patch may replace one atom
    }
  }
}
