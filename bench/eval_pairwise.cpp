// Aligns the target sequence of two-entry PIR files (target first, template
// second, as the pairs of the shared data hold them) to the template, by
// the sequence-structure command (align2d, the template's structure read)
// and by the sequence command (align), and the two structures by the
// structure-structure command (align3d, from the ungapped rows, with the
// extra starts), through the exported interface, and prints per pair and
// command the two aligned rows:
//
//   PAIR<TAB>align2d|align<TAB>TEMPLATE ROW<TAB>TARGET ROW
//   PAIR<TAB>align3d<TAB>TARGET ROW<TAB>TEMPLATE ROW<TAB>ALIGNED<TAB>RMS
//
// (align3d: the aligned residues and the RMS deviation over them, from the
// command's report; it starts from the two ungapped sequences, never from
// the file's alignment).
//   eval_pairwise LIST --atom-dir DIR [--atom-dir DIR ...] [settings]
//
// LIST names one PIR file per line. Settings (defaults those of
// korvanel-model --align, frontend/alignment_settings.h): --rr FILE, --gaps OPEN,EXT (align2d),
// --align-gaps OPEN,EXT (align), --gaps2d W1,...,W9, --maxgap G,
// --diagonal D, --overhang H, --what BLOCK|PROFILE|LAST, --pcount P,
// --gaps3d OPEN,EXT (align3d), --commands align2d,align,align3d,
// --subopt N,OFFSET (align2d: the N-th of its suboptimal alignments, each
// iteration's pairs offset by OFFSET for the next; the command's report file
// goes to the temporary folder the program works in), --weights-dir DIR
// (align2d: the position-position scores of pair NAME read from
// DIR/NAME.mat, template residues by rows, in the layout of the command's
// weights files, in place of the residue-residue matrix's), --weigh 0|1
// (sequence weights in the BLOCK and PROFILE modes). A pair that fails
// prints its error instead.
//
// Alignment through the sequences' homologues, with --database FASTA
// --profiles DIR: the profile of the target (and, for hom1d, of the
// template) is built by iterated search of the database (--prof-iterations
// N, default 3; hits at E-value --prof-evalue E or below, default 0.001;
// --prof-insert 1 lets hits insert columns) and kept in DIR as a text
// profile file (NAME.prf, read again when present; the target's by its
// code, the template's by PAIR.template). The database leaves out the
// target's chain (every sequence equal to it, and its code) and, for the
// template's profile, the template's chain as well. Two more commands:
//   hom2d: align2d of the template to the block of the target and its
//          homologues (the profile's members), with the align2d settings;
//   hom1d: align of the block of the template and its homologues (only the
//          template with --template-profile 0) to that of the target and
//          its homologues, with the align settings (--what PROFILE scores
//          profile against profile).
// For each profile built the program prints
//   PAIR<TAB>profile<TAB>NAME<TAB>SECONDS<TAB>MEMBERS
#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "aligned_fasta.h"
#include "alignment_settings.h"
#include "korvanel.h"

namespace {

namespace as = alignment_settings;

constexpr const library_calls::align2d_settings& k2d = as::kSequenceStructure;
constexpr const library_calls::structure_gap_weights& kWeights = k2d.weights;

struct settings {
  std::string rr = k2d.rr_file;
  float gaps[2] = {k2d.gaps[0], k2d.gaps[1]};
  float align_gaps[2] = {-1000.0f, -100.0f};
  float gaps2d[9] = {kWeights.helix,          kWeights.strand,   kWeights.buried,
                     kWeights.straight,       kWeights.distance, kWeights.distance_offset,
                     kWeights.distance_power, kWeights.diagonal, kWeights.profile};
  int maxgap = k2d.maximal_gap_length, diagonal = k2d.off_diagonal, overhang = k2d.overhang;
  std::string what = k2d.align_what;
  float pcount = k2d.pcount;
  float gaps3d[2] = {as::kStructureStructure.gaps[0], as::kStructureStructure.gaps[1]};
  std::string commands = "align2d,align";
  int n_subopt = 1;
  float subopt_offset = 0.0f;
  std::string weights_dir;
  int weigh = 0;
  std::string database, profiles;
  int prof_iterations = 3, prof_insert = 0, template_profile = 1;
  float prof_evalue = 0.001f;
};

// The run log's text while alive.
struct log_text {
  std::string text;
  log_text() { kor_log_function_set(&log_text::receive, nullptr, this); }
  ~log_text() { kor_log_function_set(nullptr, nullptr, nullptr); }
  static void receive(void* d, const char* t) { static_cast<log_text*>(d)->text += std::string(t) + "\n"; }
  // The k-th number after the last occurrence of the label.
  double value(const std::string& label, int k) const {
    const size_t p = text.rfind(label);
    if (p == std::string::npos) return -1;
    std::istringstream w(text.substr(p + label.size()));
    double v = -1;
    for (int i = 0; i <= k; ++i) w >> v;
    return v;
  }
};

std::vector<float> numbers(const std::string& text) {
  std::vector<float> v;
  std::stringstream s(text);
  for (std::string item; std::getline(s, item, ',');) v.push_back(std::strtof(item.c_str(), nullptr));
  return v;
}

struct entry {
  std::string code, header, row;
};

std::vector<entry> read_pir(const std::string& path) {
  std::ifstream f(path);
  std::vector<entry> out;
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind(">P1;", 0) == 0) {
      out.push_back({line.substr(4), "", ""});
      std::getline(f, out.back().header);
    } else if (!out.empty()) {
      for (char c : line)
        if (c != '*' && c != ' ' && c != '\r') out.back().row += c;
    }
  }
  return out;
}

std::string error_text() {
  GError* e = kor_error_get();
  std::string m = e ? e->message : "unknown error";
  if (e) g_error_free(e);
  kor_error_clear();
  return m;
}

// The aligned rows of the alignment's entries ia and ib (0-based).
bool rows_of(void* aln, void* libs, const std::string& tmp, std::string& a, std::string& b, size_t ia = 0,
             size_t ib = 1) {
  int ierr = 0;
  kor_file* fh = kor_file_open(tmp.c_str(), "w");
  if (!fh) return false;
  kor_alignment_write(aln, libs, fh, "PIR", "", 0, 0, &ierr);
  kor_file_close(fh, &ierr);
  if (ierr != 0) return false;
  const auto e = read_pir(tmp);
  if (e.size() <= std::max(ia, ib)) return false;
  a = e[ia].row;
  b = e[ib].row;
  return true;
}

// The number of the alignment's entries.
size_t entries(void* aln) {
  size_t n = 0;
  for (char* c; (c = kor_alignment_codes_get(aln, static_cast<int>(n))) != nullptr; ++n) g_free(c);
  return n;
}

// Profiles built by iterated search of the database and kept in a folder.
class profile_maker {
 public:
  profile_maker(const settings& s, void* libs, const std::string& tmpdir)
      : s_(s), libs_(libs), tmp_(tmpdir + "/db.fasta") {
    read_fasta_sequences(s.database, codes_, seqs_);
  }
  bool ready() const { return !seqs_.empty(); }

  // The profile of the sequence (new, free it), read from the folder when
  // there, else built against the database without the sequence itself and
  // the chains left out, and kept; nullptr on failure. Prints the time of a
  // build.
  void* profile(const std::string& pair, const std::string& name, const std::string& code, const std::string& seq,
                const std::vector<std::string>& left_out) {
    const std::string file = s_.profiles + "/" + name + ".prf";
    void* prf = kor_profile_new(nullptr);
    int ierr = 0;
    if (g_file_test(file.c_str(), G_FILE_TEST_EXISTS)) {
      kor_profile_read(prf, libs_, file.c_str(), "TEXT", &ierr);
      if (ierr == 0) return prf;
      ierr = 0;  // a kept file that does not read is built again
    }
    const auto t0 = std::chrono::steady_clock::now();
    {
      std::ofstream f(tmp_);
      for (size_t k = 0; k < seqs_.size(); ++k) {
        const std::string &c = codes_[k], &q = seqs_[k];
        bool out = q == seq || c == code;
        for (const std::string& l : left_out) out = out || c == l;
        if (!out) f << ">" << c << "\n" << q << "\n";
      }
    }
    void* sdb = kor_sequence_db_new(nullptr);
    const int window[2] = {1, 100000};
    kor_sequence_db_read(sdb, libs_, "all", tmp_.c_str(), "FASTA", 1, window, &ierr);
    void* aln = kor_alignment_new(nullptr);
    if (ierr == 0) kor_alignment_append_sequence(aln, seq.c_str(), libs_, &ierr);
    if (ierr == 0) kor_profile_from_aln(aln, prf, libs_, &ierr);
    kor_alignment_free(aln);
    if (ierr == 0) {
      kor_profile_code_set(prf, 0, code.c_str());
      const float gaps[2] = {-1000.0f, -100.0f};
      kor_profile_build(prf, sdb, libs_, gaps, 0.0f, "${LIB}/rq1.sim.mat", s_.prof_iterations, s_.prof_evalue,
                        std::log(2.0f) / 200.0f, 0, 0, "", s_.prof_insert, 1, "HH1", 0, "", &ierr);
    }
    kor_sequence_db_free(sdb);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (ierr == 0) kor_profile_write(prf, libs_, file.c_str(), "TEXT", &ierr);
    if (ierr != 0) {
      kor_profile_free(prf);
      return nullptr;
    }
    std::printf("%s\tprofile\t%s\t%.3f\t%d\n", pair.c_str(), name.c_str(), seconds, members(file));
    return prf;
  }

 private:
  // The members of a text profile file: its lines that are neither
  // comments nor empty.
  static int members(const std::string& file) {
    std::ifstream f(file);
    int n = 0;
    for (std::string line; std::getline(f, line);)
      if (!line.empty() && line[0] != '#') ++n;
    return n;
  }
  const settings& s_;
  void* libs_;
  std::vector<std::string> codes_, seqs_;  // the database's chains
  std::string tmp_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: eval_pairwise LIST --atom-dir DIR ... [settings]\n");
    return 2;
  }
  settings s;
  std::vector<std::string> dirs;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--atom-dir") dirs.push_back(v);
    else if (k == "--rr") s.rr = v;
    else if (k == "--gaps") { auto n = numbers(v); s.gaps[0] = n.at(0); s.gaps[1] = n.at(1); }
    else if (k == "--align-gaps") { auto n = numbers(v); s.align_gaps[0] = n.at(0); s.align_gaps[1] = n.at(1); }
    else if (k == "--gaps2d") { auto n = numbers(v); for (int j = 0; j < 9; ++j) s.gaps2d[j] = n.at(j); }
    else if (k == "--maxgap") s.maxgap = std::atoi(v.c_str());
    else if (k == "--diagonal") s.diagonal = std::atoi(v.c_str());
    else if (k == "--overhang") s.overhang = std::atoi(v.c_str());
    else if (k == "--what") s.what = v;
    else if (k == "--pcount") s.pcount = std::strtof(v.c_str(), nullptr);
    else if (k == "--commands") s.commands = v;
    else if (k == "--weights-dir") s.weights_dir = v;
    else if (k == "--subopt") { auto n = numbers(v); s.n_subopt = static_cast<int>(n.at(0)); s.subopt_offset = n.at(1); }
    else if (k == "--gaps3d") { auto n = numbers(v); s.gaps3d[0] = n.at(0); s.gaps3d[1] = n.at(1); }
    else if (k == "--weigh") s.weigh = std::atoi(v.c_str());
    else if (k == "--database") s.database = v;
    else if (k == "--profiles") s.profiles = v;
    else if (k == "--prof-iterations") s.prof_iterations = std::atoi(v.c_str());
    else if (k == "--prof-evalue") s.prof_evalue = std::strtof(v.c_str(), nullptr);
    else if (k == "--prof-insert") s.prof_insert = std::atoi(v.c_str());
    else if (k == "--template-profile") s.template_profile = std::atoi(v.c_str());
    else { std::fprintf(stderr, "unknown option %s\n", k.c_str()); return 2; }
  }
  int ierr = 0;
  kor_start(&ierr);
  for (int level = 0; level < 5; ++level) kor_log_set(level, 0);
  void* libs = kor_libraries_new(nullptr);
  kor_libraries_read_libs(libs, "${LIB}/restyp.lib", &ierr);
  if (ierr != 0) {
    std::fprintf(stderr, "libraries: %s\n", error_text().c_str());
    return 1;
  }
  io_data* io = static_cast<io_data*>(kor_io_data_new());
  io->hetatm_io = 0;
  io->water_io = 0;
  io->hydrogen_io = 0;
  // Every name taken as it stands from where the program started: the
  // suboptimal alignments' report file is written in the current folder,
  // which becomes the temporary folder.
  char* here = g_get_current_dir();
  auto absolute = [here](const std::string& name) {
    char* c = g_canonicalize_filename(name.c_str(), here);
    std::string out = c;
    g_free(c);
    return out;
  };
  io->atom_files_directory = g_new0(char*, dirs.size() + 1);
  for (size_t i = 0; i < dirs.size(); ++i) io->atom_files_directory[i] = g_strdup(absolute(dirs[i]).c_str());
  if (!s.weights_dir.empty()) s.weights_dir = absolute(s.weights_dir);
  if (!s.database.empty()) s.database = absolute(s.database);
  if (!s.profiles.empty()) s.profiles = absolute(s.profiles);
  char* tmpdir = g_dir_make_tmp("eval_pairwise_XXXXXX", nullptr);
  if (!tmpdir || g_chdir(tmpdir) != 0) {
    std::fprintf(stderr, "no temporary folder\n");
    return 1;
  }
  const std::string tmp = std::string(tmpdir) + "/out.ali";
  auto wanted = [&s](const std::string& c) { return ("," + s.commands + ",").find("," + c + ",") != std::string::npos; };
  const bool do2d = wanted("align2d"), do1d = wanted("align"), do3d = wanted("align3d");
  const bool hom2d = wanted("hom2d"), hom1d = wanted("hom1d");
  std::unique_ptr<profile_maker> maker;
  if (hom2d || hom1d) {
    if (s.database.empty() || s.profiles.empty()) {
      std::fprintf(stderr, "hom2d and hom1d need --database and --profiles\n");
      return 2;
    }
    maker = std::make_unique<profile_maker>(s, libs, tmpdir);
    if (!maker->ready()) {
      std::fprintf(stderr, "no sequences in %s\n", s.database.c_str());
      return 1;
    }
  }
  std::ifstream list(absolute(argv[1]));
  for (std::string line; std::getline(list, line);) {
    if (line.empty()) continue;
    const std::string pir = absolute(line);
    const auto e = read_pir(pir);
    std::string name = pir.substr(pir.find_last_of('/') + 1);
    name = name.substr(0, name.rfind('.'));
    if (e.size() != 2) {
      std::printf("%s\terror\tnot a two-entry PIR file\n", name.c_str());
      continue;
    }
    std::string target;
    for (char c : e[0].row)
      if (c != '-' && c != '/') target += c;
    for (int cmd = 0; cmd < 2; ++cmd) {
      if ((cmd == 0 && !do2d) || (cmd == 1 && !do1d)) continue;
      void* aln = kor_alignment_new(nullptr);
      int eof = 0;
      ierr = 0;
      kor_alignment_read(aln, io, libs, e[1].code.c_str(), static_cast<int>(e[1].code.size()), 1, nullptr, 0, 0,
                         pir.c_str(), 1, "PIR", &eof, &ierr);
      if (ierr == 0) kor_alignment_append_sequence(aln, target.c_str(), libs, &ierr);
      if (ierr == 0) {
        if (cmd == 0) {
          const float fix[5] = {0, 0, 0, 0, 0};
          const std::string weights = s.weights_dir.empty() ? "" : s.weights_dir + "/" + name + ".mat";
          kor_align2d(aln, io, libs, s.overhang, 1, s.rr.c_str(), s.what.c_str(), s.diagonal, s.maxgap, 0, 0.0f,
                      s.gaps, s.gaps2d, 1, 1, fix, weights.empty() ? 0 : 1, 0, weights.c_str(), nullptr, s.n_subopt,
                      s.subopt_offset, 0, nullptr, 0, nullptr, 0,
                      s.pcount, "SIMILAR", &ierr);
        } else {
          kor_align(aln, libs, s.diagonal, 0, 0.0f, s.align_gaps, 0, 0, 1, 0.0f, 0, s.pcount, s.what.c_str(),
                    "SIMILAR", nullptr, nullptr, s.rr.c_str(), s.overhang, 1, &ierr);
        }
      }
      std::string a, b;
      if (ierr == 0 && rows_of(aln, libs, tmp, a, b))
        std::printf("%s\t%s\t%s\t%s\n", name.c_str(), cmd == 0 ? "align2d" : "align", a.c_str(), b.c_str());
      else
        std::printf("%s\t%s\terror\t%s\n", name.c_str(), cmd == 0 ? "align2d" : "align", error_text().c_str());
      std::fflush(stdout);
      kor_alignment_free(aln);
    }
    if (hom2d || hom1d) {
      std::string tmpl;
      for (char c : e[1].row)
        if (c != '-' && c != '/') tmpl += c;
      void* tprf = maker->profile(name, e[0].code, e[0].code, target, {});
      void* mprf = hom1d && s.template_profile
                       ? maker->profile(name, name + ".template", e[1].code, tmpl, {e[0].code})
                       : nullptr;
      for (int cmd = 0; cmd < 2; ++cmd) {
        if ((cmd == 0 && !hom2d) || (cmd == 1 && !hom1d)) continue;
        const char* what = cmd == 0 ? "hom2d" : "hom1d";
        void* aln = kor_alignment_new(nullptr);
        int eof = 0;
        ierr = tprf && (cmd == 0 || !s.template_profile || mprf) ? 0 : 1;
        size_t block = 1;
        if (ierr == 0 && cmd == 1 && mprf) {
          kor_profile_to_aln(mprf, aln, libs, &ierr);
          block = entries(aln);
        } else if (ierr == 0) {
          kor_alignment_read(aln, io, libs, e[1].code.c_str(), static_cast<int>(e[1].code.size()), 1, nullptr, 0, 0,
                             pir.c_str(), 1, "PIR", &eof, &ierr);
        }
        if (ierr == 0) kor_profile_to_aln(tprf, aln, libs, &ierr);
        if (ierr == 0) {
          if (cmd == 0) {
            const float fix[5] = {0, 0, 0, 0, 0};
            kor_align2d(aln, io, libs, s.overhang, 1, s.rr.c_str(), s.what.c_str(), s.diagonal, s.maxgap, 0, 0.0f,
                        s.gaps, s.gaps2d, 1, 1, fix, 0, 0, "", nullptr, 1, 0.0f, 0, nullptr, 0, nullptr, s.weigh,
                        s.pcount, "SIMILAR", &ierr);
          } else {
            kor_align(aln, libs, s.diagonal, 0, 0.0f, s.align_gaps, 0, 0, 1, 0.0f, s.weigh, s.pcount,
                      s.what.c_str(), "SIMILAR", nullptr, nullptr, s.rr.c_str(), s.overhang,
                      static_cast<int>(block), &ierr);
          }
        }
        std::string a, b;
        if (ierr == 0 && rows_of(aln, libs, tmp, a, b, 0, block))
          std::printf("%s\t%s\t%s\t%s\n", name.c_str(), what, a.c_str(), b.c_str());
        else
          std::printf("%s\t%s\terror\t%s\n", name.c_str(), what, error_text().c_str());
        std::fflush(stdout);
        kor_alignment_free(aln);
      }
      if (tprf) kor_profile_free(tprf);
      if (mprf) kor_profile_free(mprf);
    }
    if (do3d) {
      // Both entries ungapped.
      const std::string ungapped = std::string(tmpdir) + "/ungapped.pir";
      {
        std::ofstream u(ungapped);
        for (const entry& x : e) {
          std::string seq;
          for (char c : x.row)
            if (c != '-') seq += c;
          u << ">P1;" << x.code << "\n" << x.header << "\n" << seq << "*\n\n";
        }
      }
      void* aln = kor_alignment_new(nullptr);
      int eof = 0;
      ierr = 0;
      kor_alignment_read(aln, io, libs, "all", 3, 1, nullptr, 0, 0, ungapped.c_str(), 1, "PIR", &eof, &ierr);
      g_remove(ungapped.c_str());
      log_text log;
      kor_log_set(0, 1);
      if (ierr == 0)
        kor_align3d(aln, io, libs, 99999, 0, 0, 0.0f, s.gaps3d, 1, as::kStructureStructure.fit_atoms, 0, "SHORT", 1,
                    &ierr);
      kor_log_set(0, 0);
      std::string a, b;
      if (ierr == 0 && rows_of(aln, libs, tmp, a, b))
        std::printf("%s\talign3d\t%s\t%s\t%.0f\t%.4f\n", name.c_str(), a.c_str(), b.c_str(),
                    log.value("Numb of aligned residues         :", 0), log.value("RMS after superposition          :", 1));
      else
        std::printf("%s\talign3d\terror\t%s\n", name.c_str(), error_text().c_str());
      std::fflush(stdout);
      kor_alignment_free(aln);
    }
  }
  maker.reset();
  g_remove(tmp.c_str());
  g_remove((std::string(tmpdir) + "/db.fasta").c_str());
  g_remove((std::string(tmpdir) + "/suboptimal_alignments2d.out").c_str());
  g_chdir(here);
  g_free(here);
  g_rmdir(tmpdir);
  g_free(tmpdir);
  return 0;
}
