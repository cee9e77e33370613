// A small front end over the shared library for the checks of the sequence
// databases on the shared sample (tests/tools/check_seqdb.py) and their
// benchmark (bench/bench_seqdb.py):
//
//   seqdb_tool roundtrip FASTA DIR
//       reads the FASTA file (all entries, cleaned, lengths 30..10000),
//       writes it as PIR with a chain list, reads that back, converts the
//       FASTA file to DIR/converted.h5, reads that, writes DIR/written.h5
//       from memory and reads that; prints "sequences N residues R" and one
//       line "same FORM yes|no" per form read back
//   seqdb_tool dump FORMAT FILE
//       reads the database and prints one line per sequence: code, type,
//       resolution (2 decimals) and its letters
//   seqdb_tool time FORMAT FILE REPEATS
//       reads the database REPEATS times and prints the seconds of one read
//   seqdb_tool filter FASTA DIR ID_CUTOFF MAX_DIFF
//       filters the cleaned database into DIR/groups and DIR/reps (BLOSUM62,
//       gaps -1100/-100, offset 0) and prints "groups N" and the seconds
//   seqdb_tool search FORMAT FILE DIR CODE RANDOMIZATIONS TOP [fast]
//       searches the database (text forms cleaned) for the entry CODE (its
//       own sequence, BLOSUM62, gaps -1100/-100, global with overhang 9999,
//       a fast search randomizing the chains whose SIGNI3, or whose score's
//       z-score among the database's chains of their length, is above 3)
//       and prints
//       the ranked rows of DIR/seqsearch.dat and the seconds of the search
//   seqdb_tool searches FORMAT FILE DIR CODES RANDOMIZATIONS TOP global|local [fast]
//       searches the database once (read once) for each entry named in the
//       file CODES (a code a line) in one process, as search does but
//       globally (overhang 9999) or locally (matrix offset 0), without a
//       band, and
//       prints each search's rows of DIR/seqsearch.dat after a line
//       "query CODE", then the processor seconds of all searches
//
// Status 2 for a usage error, 1 when the library reports an error.
#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "korvanel.h"

namespace {

void quiet(void*, const char*) {}

void* start() {
  int ierr = 0;
  kor_start(&ierr);
  if (ierr != 0) std::exit(2);
  kor_log_function_set(quiet, nullptr, nullptr);
  void* libs = kor_libraries_new(nullptr);
  kor_libraries_read_libs(libs, "${LIB}/restyp.lib", &ierr);
  if (ierr != 0) std::exit(2);
  return libs;
}

const int kWindow[2] = {30, 10000};

void* read(void* libs, const std::string& list, const std::string& file, const std::string& format, bool clean) {
  void* sdb = kor_sequence_db_new(nullptr);
  int ierr = 0;
  const int all[2] = {0, 1 << 30};
  kor_sequence_db_read(sdb, libs, list.c_str(), file.c_str(), format.c_str(), clean ? 1 : 0,
                       clean ? kWindow : all, &ierr);
  if (ierr != 0) {
    std::fprintf(stderr, "reading %s (%s) failed\n", file.c_str(), format.c_str());
    std::exit(1);
  }
  return sdb;
}

// The database as text: a line per sequence.
std::string text_of(void* sdb, void* libs_unused) {
  (void)libs_unused;
  std::string out;
  const int n = kor_sequence_db_nseq_get(sdb);
  for (int i = 0; i < n; ++i) {
    char* c = kor_sequence_db_code_get(sdb, i);
    char* t = kor_sequence_db_prottyp_get(sdb, i);
    out += c;
    out += ' ';
    out += t;
    out += ' ';
    g_free(c);
    g_free(t);
    for (int j = 0;; ++j) {
      // The residue codes up to the end of the sequence (the accessor
      // refuses the index past it with message 214 and returns 0).
      const int r = kor_sequence_db_restype_get(sdb, i, j);
      if (r == 0) break;
      out += std::to_string(r);
      out += ',';
    }
    out += '\n';
  }
  return out;
}

int count(void* sdb) { return kor_sequence_db_nseq_get(sdb); }

// The letters of the database's entry of the code, up to its first residue
// that is not one of the 20 standard types ("" without the entry).
std::string sequence_of(void* db, const std::string& code) {
  static const char standard[] = "ACDEFGHIKLMNPQRSTVWY";
  std::string seq;
  for (int i = 0; i < count(db) && seq.empty(); ++i) {
    char* c = kor_sequence_db_code_get(db, i);
    if (code == c)
      for (int j = 0;; ++j) {
        const int r = kor_sequence_db_restype_get(db, i, j);
        if (r < 1 || r > 20) break;
        seq += standard[r - 1];
      }
    g_free(c);
  }
  return seq;
}
int residues(void* sdb) { return *static_cast<int*>(sdb); }

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  if (a.empty()) return 2;
  void* libs = start();
  int ierr = 0;
  if (a[0] == "roundtrip" && a.size() == 3) {
    const std::string& dir = a[2];
    void* db = read(libs, "all", a[1], "FASTA", true);
    const std::string ref = text_of(db, libs);
    std::printf("sequences %d residues %d\n", count(db), residues(db));
    kor_sequence_db_write(db, libs, (dir + "/codes.list").c_str(), (dir + "/db.pir").c_str(), "PIR", &ierr);
    if (ierr) return 1;
    kor_sequence_db_write(db, libs, "all", (dir + "/written.h5").c_str(), "BINARY", &ierr);
    if (ierr) return 1;
    void* conv = kor_sequence_db_new(nullptr);
    kor_sequence_db_convert(conv, libs, "all", a[1].c_str(), "FASTA", (dir + "/converted.h5").c_str(), 1, kWindow,
                            &ierr);
    if (ierr) return 1;
    const struct {
      const char* form;
      std::string list, file, format;
    } back[] = {{"pir", dir + "/codes.list", dir + "/db.pir", "PIR"},
                {"converted", "all", dir + "/converted.h5", "BINARY"},
                {"written", "all", dir + "/written.h5", "BINARY"}};
    for (const auto& b : back) {
      void* d = read(libs, b.list, b.file, b.format, false);
      std::printf("same %s %s\n", b.form, text_of(d, libs) == ref ? "yes" : "no");
      kor_sequence_db_free(d);
    }
    return 0;
  }
  if (a[0] == "dump" && a.size() == 3) {
    void* db = read(libs, "all", a[2], a[1], false);
    std::fputs(text_of(db, libs).c_str(), stdout);
    return 0;
  }
  if (a[0] == "time" && a.size() == 4) {
    const int repeats = std::atoi(a[3].c_str());
    const bool text = a[1] != "BINARY";
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) kor_sequence_db_free(read(libs, "all", a[2], a[1], text));
    std::printf("%.6f\n", seconds_since(t0) / repeats);
    return 0;
  }
  if (a[0] == "filter" && a.size() == 5) {
    void* db = read(libs, "all", a[1], "FASTA", true);
    const float gaps[2] = {-1100.0f, -100.0f};
    const auto t0 = std::chrono::steady_clock::now();
    kor_sequence_db_filter(db, libs, gaps, 0.0f, "${LIB}/rq1.sim.mat", std::atoi(a[3].c_str()),
                           std::atoi(a[4].c_str()), (a[2] + "/groups").c_str(), (a[2] + "/reps").c_str(), &ierr);
    if (ierr) return 1;
    std::ifstream f(a[2] + "/reps");
    int n = 0;
    for (std::string l; std::getline(f, l);) ++n;
    std::printf("groups %d\nseconds %.3f\n", n, seconds_since(t0));
    return 0;
  }
  if (a[0] == "searches" && (a.size() == 8 || a.size() == 9)) {
    void* db = read(libs, "all", a[2], a[1], a[1] != "BINARY");
    std::vector<std::string> codes;
    {
      std::ifstream f(a[4]);
      for (std::string l; std::getline(f, l);)
        if (!l.empty()) codes.push_back(l);
    }
    const bool local = a[7] == "local";
    if (chdir(a[3].c_str()) != 0) return 2;
    double cpu = 0.0;
    for (const std::string& code : codes) {
      const std::string seq = sequence_of(db, code);
      if (seq.empty()) return 2;
      void* aln = kor_alignment_new(nullptr);
      kor_alignment_append_sequence(aln, seq.c_str(), libs, &ierr);
      if (ierr) return 1;
      kor_alignment_codes_set(aln, 0, code.c_str());
      void* io = kor_io_data_new();
      const float gaps[2] = {-1100.0f, -100.0f}, cut[2] = {999.0f, 0.0f};
      timespec t0{}, t1{};
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
      kor_sequence_db_search(db, aln, io, libs, std::atoi(a[5].c_str()), std::atoi(a[6].c_str()),
                             99999, local ? 0 : 9999, gaps, cut, "${LIB}/rq1.sim.mat", 0.0f, 3.0f, 1, "",
                             "SHORTER", "", "", "", local ? 1 : 0, a.size() == 9, &ierr);
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
      cpu += static_cast<double>(t1.tv_sec - t0.tv_sec) + 1e-9 * static_cast<double>(t1.tv_nsec - t0.tv_nsec);
      if (ierr) return 1;
      std::printf("query %s\n", code.c_str());
      std::ifstream f("seqsearch.dat");
      for (std::string l; std::getline(f, l);) std::printf("%s\n", l.c_str());
      kor_io_data_free(io);
      kor_alignment_free(aln);
    }
    std::printf("processor seconds %.3f\n", cpu);
    return 0;
  }
  if (a[0] == "search" && (a.size() == 7 || a.size() == 8)) {
    // The text forms are read cleaned, as by the other commands here.
    void* db = read(libs, "all", a[2], a[1], a[1] != "BINARY");
    // The target is the database's entry of the code, in standard letters.
    const std::string seq = sequence_of(db, a[4]);
    if (seq.empty()) return 2;
    void* aln = kor_alignment_new(nullptr);
    kor_alignment_append_sequence(aln, seq.c_str(), libs, &ierr);
    if (ierr) return 1;
    kor_alignment_codes_set(aln, 0, a[4].c_str());
    void* io = kor_io_data_new();
    const float gaps[2] = {-1100.0f, -100.0f}, cut[2] = {999.0f, 0.0f};
    if (chdir(a[3].c_str()) != 0) return 2;
    const auto t0 = std::chrono::steady_clock::now();
    kor_sequence_db_search(db, aln, io, libs, std::atoi(a[5].c_str()), std::atoi(a[6].c_str()), 99999, 9999, gaps,
                           cut, "${LIB}/rq1.sim.mat", 0.0f, 3.0f, 1, "", "SHORTER", "", "", "", 0, a.size() == 8,
                           &ierr);
    const double s = seconds_since(t0);
    if (ierr) return 1;
    std::ifstream f("seqsearch.dat");
    for (std::string l; std::getline(f, l);) std::printf("%s\n", l.c_str());
    std::printf("seconds %.3f\n", s);
    return 0;
  }
  return 2;
}
