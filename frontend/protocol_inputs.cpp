// The job's start and its inputs: the library and its libraries, the
// alignment file, each template's structure (a problem named with the file
// it comes from), and the outputs refused where they are inputs.
#include "protocol_tools.h"

#include <glib/gstdio.h>
#include <sys/stat.h>

namespace protocol {

namespace {

// Finds the installation when the environment does not name it: the
// directory share/korvanel beside the program's own bin/, else the tree the
// program was built from.
void find_installation() {
  char* version = kor_short_version_get();
  const std::string libs_var = std::string("LIBS_LIB") + version;
  const std::string inst_var = std::string("KORINSTALL") + version;
  g_free(version);
  if (g_getenv(libs_var.c_str()) || g_getenv(inst_var.c_str())) return;
  std::vector<std::string> candidates;
  if (char* exe = g_file_read_link("/proc/self/exe", nullptr)) {
    char* bindir = g_path_get_dirname(exe);
    char* prefix = g_path_get_dirname(bindir);
    candidates.push_back(std::string(prefix) + "/share/korvanel");
    g_free(prefix);
    g_free(bindir);
    g_free(exe);
  }
#ifdef KORM_SOURCE_DIR
  candidates.emplace_back(KORM_SOURCE_DIR);
#endif
  for (const std::string& dir : candidates) {
    const std::string list = dir + "/korlib/libs.lib";
    if (g_file_test(list.c_str(), G_FILE_TEST_IS_REGULAR)) {
      kor_install_dir_set(dir.c_str());
      return;
    }
  }
}

}  // namespace

void job::start() {
  progress("starting the library and reading its libraries");
  find_installation();
  int ierr = 0;
  kor_start(&ierr);
  check(ierr, "starting the library");
  libs = kor_libraries_new(nullptr);
  kor_libraries_read_libs(libs, "${LIB}/restyp.lib", &ierr);
  check(ierr, "reading the residue and atom libraries");
  void* tpl = kor_libraries_topology_get(libs);
  kor_topology_read(tpl, libs, "${LIB}/topology.lib", &ierr);
  check(ierr, "reading the topology library");
  // The model's atoms: the sub-model the library declares (heavy atoms).
  kor_topology_model_make(tpl, &ierr);
  check(ierr, "reducing the topology library to its sub-model");
  // The parameters of models of heavy atoms: the force field's with the mean
  // bond lengths and angles of real structures, which the force field's own
  // values give only with the hydrogens present.
  kor_parameters_read(kor_libraries_parameters_pt(libs), libs, "${LIB}/parameters_heavy.lib", &ierr);
  check(ierr, "reading the parameter library");
  base_seed = opt.seed ? *opt.seed : kor_libraries_rand_seed_get(libs);
  io = static_cast<io_data*>(kor_io_data_new());
  io->hetatm_io = 0;
  io->hydrogen_io = 0;
  io->water_io = 0;
  // The library owns the directory list from here on (it releases it with
  // the io data).
  std::vector<std::string> dirs = opt.atom_dirs;
  if (dirs.empty()) {
    char* d = g_path_get_dirname(opt.alignment.c_str());
    dirs.emplace_back(d);
    g_free(d);
  }
  io->atom_files_directory = g_new0(char*, dirs.size() + 1);
  for (size_t i = 0; i < dirs.size(); ++i) io->atom_files_directory[i] = g_strdup(dirs[i].c_str());

  // The objective function: the stored restraints and the soft-sphere
  // overlap as a dynamic term over a pair list.
  edat = static_cast<energy_data*>(kor_energy_data_new());
  edat->dynamic_pairs = 1;
  edat->dynamic_sphere = 1;
  edat->dynamic_coulomb = 0;
  edat->dynamic_lennard = 0;
  edat->dynamic_korvanel = 0;
  edat->dynamic_solvent = 0;
  edat->contact_shell = 4.0f;
  edat->update_dynamic = 0.39f;
  edat->sphere_stdv = 0.05f;
  edat->radii_factor = kRadiiFactor;
  edat->dielectric_constant = 1.0f;
  edat->lennard_jones_switch[0] = edat->coulomb_switch[0] = 6.5f;
  edat->lennard_jones_switch[1] = edat->coulomb_switch[1] = 7.5f;
  edat->nonbonded_sel_atoms = 1;
  edat->covalent_cys = 0;
  // The overlap term leaves out bonded pairs, angle 1-3 pairs and dihedral
  // 1-4 pairs: the stereochemistry and the dihedral restraints place a 1-4
  // pair, and an overlap term on it bends the angles around it as soon as
  // the radii are large enough to keep the other pairs apart.
  edat->exclude_pairs[0] = edat->exclude_pairs[1] = edat->exclude_pairs[2] = 1;
  edat->exclude_pairs[3] = 1;
  edat->nlogn_use = 15;
}

namespace {

// The whole file, a compressed one through the library's uncompressed copy;
// false with the reason when it cannot be read.
bool whole_file(const std::string& path, std::string& text, std::string& why) {
  char* expanded = kor_file_expand(path.c_str());
  int compressed = 0, ierr = 0;
  char* real = kor_file_prep(expanded, "r", &compressed, &ierr);
  if (ierr != 0 || !real) {
    g_free(real);
    g_free(expanded);
    why = library_error();
    return false;
  }
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  const bool read = g_file_get_contents(real, &contents, &length, &error);
  kor_file_unprep(expanded, real, "r", compressed, &ierr);
  g_free(real);
  g_free(expanded);
  if (!read) {
    why = error->message;
    g_error_free(error);
    return false;
  }
  text.assign(contents, length);
  g_free(contents);
  return true;
}

// Whether a file is in mmCIF form: its first line that is no comment
// starts a data block.
bool is_mmcif(const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line(text.data() + at, end - at);
    const size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string_view::npos && line[first] != '#') return line.substr(first).starts_with("data_");
    at = end + 1;
  }
  return false;
}

}  // namespace

void job::read_alignment() {
  progress("reading the alignment %s (target %s)", opt.alignment.c_str(), opt.target.c_str());
  const std::string what = "reading the alignment " + opt.alignment;
  std::string text, error;
  if (!whole_file(opt.alignment, text, error)) fail(what, error);
  std::vector<alignment_check::entry> lines;
  if (!alignment_check::scan(text, opt.target, lines, error)) fail(what, error);
  // A pipe (standard input, a process substitution) gives its text once:
  // the library reads the text read here from a copy.
  std::string source = opt.alignment;
  GStatBuf st;
  if (g_stat(opt.alignment.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    source = outputs::scratch_file(outputs::scratch_directory(), "alignment.pir");
    GError* written = nullptr;
    if (!g_file_set_contents(source.c_str(), text.data(), static_cast<gssize>(text.size()), &written)) {
      const std::string why = written->message;
      g_error_free(written);
      fail(what, "a copy of it cannot be made: " + why);
    }
  }
  // Every entry as the library reads it, in file order, beside the line
  // and the row length the file gives it (the reading of the templates and
  // the target below writes the warnings).
  aln = kor_alignment_new(nullptr);
  int read = 0;
  {
    library_calls::quiet_log quiet;
    read = library_calls::read_pir(aln, io, libs, {"all"}, source, 0);
  }
  check(read, what);
  entries = alignment_check::entries_of(aln);
  for (size_t i = 0; i < entries.size() && i < lines.size(); ++i) {
    entries[i].line = lines[i].line;
    entries[i].length = lines[i].length;
  }
  kor_alignment_free(aln);
  if (std::none_of(target_entry().residues.begin(), target_entry().residues.end(), is_residue))
    fail(what, "the target's entry " + opt.target + " has no residue (its row holds " +
                   (target_entry().length == 0 ? "nothing" : "only gaps") +
                   " before its '*'): write the target's sequence there");
  // With --align the file's gaps do not count.
  if (!opt.align && !alignment_check::rows_of_one_length(entries, opt.target, error)) fail(what, error);
  for (const auto& e : entries)
    if (e.code != opt.target && e.structure()) templates.push_back(e.code);
  if (templates.empty())
    fail(what, "it has no template: no entry but " + opt.target +
                   " has a structure (entry type structureX or structureN)");
  // The templates in file order and the target last, as the coordinate
  // transfer and the restraint derivation expect.
  std::vector<std::string> codes = templates;
  codes.push_back(opt.target);
  aln = kor_alignment_new(nullptr);
  check(library_calls::read_pir(aln, io, libs, codes, source, 0), what);
  int ierr = 0;
  std::string list;
  for (const auto& t : templates) list += (list.empty() ? "" : ", ") + t;
  progress("%zu template%s: %s", templates.size(), templates.size() == 1 ? "" : "s", list.c_str());

  // Each template's structure, read here so that a problem is reported as
  // what it is, with the file it comes from.
  static const char* const kExtensions[] = {"", ".atm", ".pdb", ".ent", ".crd", nullptr};
  for (size_t i = 0; i < templates.size(); ++i) {
    const alignment_check::entry* e = nullptr;
    for (const auto& x : entries)
      if (x.code == templates[i]) e = &x;
    char* found = kor_file_exists_z_path(e->field(1).c_str(), io->atom_files_directory, kExtensions);
    const std::string file = found ? found : "";
    g_free(found);
    template_files.push_back(file);
    const std::string range = e->field(2) + ":" + e->field(3) + " to " + e->field(4) + ":" + e->field(5);
    if (file.empty())
      fail("reading the structure of template " + templates[i], template_not_found(e->field(1)));
    kor_alnstructure_read(aln, static_cast<int>(i), io, libs, &ierr);
    // The name found is that of the uncompressed file; the file read may be
    // a compressed one beside it, which the library's reading rule names.
    std::string shown = file;
    if (!file.empty()) {
      char *open = nullptr, *comp = nullptr;
      if (kor_file_compression(file.c_str(), "r", "", &open, &comp, nullptr) && comp) shown = comp;
      g_free(open);
      g_free(comp);
    }
    const std::string reading = "reading the structure of template " + templates[i] + " (atom file " + e->field(1) +
                                (file.empty() ? "" : ", found as " + shown) + ", residues " + range + " of its header)";
    if (ierr != 0) {
      const std::string why = library_error();
      std::string contents, unread;
      if (!file.empty() && whole_file(file, contents, unread) && is_mmcif(contents))
        fail(reading, "it is an mmCIF file, and template structures are read from PDB files: convert it to PDB "
                      "format first");
      fail(reading, why);
    }
  }
}

std::string job::template_not_found(const std::string& code) const {
  std::string dirs;
  for (char** d = io->atom_files_directory; d && *d; ++d) dirs += std::string(dirs.empty() ? "" : ", ") + *d;
  std::string why = "no file of its atom file code " + code + " was found: tried " + code + " and pdb" + code +
                    ", each bare and ending in .atm, .pdb, .ent or .crd (and each of them compressed: .gz, .bz2, .Z, "
                    ".7z), in " + dirs +
                    (opt.atom_dirs.empty() ? " (the alignment file's directory; --atom-dir DIR names others)"
                                           : " (the directories of --atom-dir)");
  // An mmCIF file of the code is no template file.
  static const char* const kMmcif[] = {".cif", ".mmcif", nullptr};
  if (char* cif = kor_file_exists_z_path(code.c_str(), io->atom_files_directory, kMmcif)) {
    why += "; " + std::string(cif) + " is there, but template structures are read from PDB files, not mmCIF: "
           "convert it to PDB format";
    g_free(cif);
  }
  return why;
}

std::string job::model_name(int k, bool mmcif) const {
  char number[16];
  std::snprintf(number, sizeof number, "%04d", k);
  return opt.target + "." + number + (mmcif ? ".cif" : ".pdb");
}

void job::open_outputs() {
  log_name = in_dir(opt.out_dir, opt.target + ".log");
  std::vector<std::string> outs = {log_name};
  for (int k = 1; k <= opt.models; ++k) outs.push_back(in_dir(opt.out_dir, model_name(k)));
  std::vector<std::string> ins = {opt.alignment};
  for (const std::string& f : template_files) {
    if (f.empty()) continue;
    for (const char* z : {"", ".Z", ".gz", ".bz2", ".7z"}) ins.push_back(f + z);
  }
  if (opt.align) {
    alignment_name = in_dir(opt.out_dir, opt.target + ".ali");
    outs.push_back(alignment_name);
  }
  outputs::refuse_outputs_that_are_inputs(outs, ins);
  outputs::open_run_log(log_name);
}

const alignment_check::entry& job::entry_of(const std::string& code) const {
  for (const auto& e : entries)
    if (e.code == code) return e;
  return entries.front();  // every code asked for is one of the file's
}

const alignment_check::entry& job::target_entry() const {
  for (const auto& e : entries)
    if (e.code == opt.target) return e;
  return entries.front();  // read_alignment made sure it is there
}

}  // namespace protocol
