// The modelling protocol of korvanel-model: the steps from the alignment to
// the optimized models, through the exported interface of libkorvanel.so.3.
//   1. start the library; read the residue types, the per-environment
//      libraries, the topology library and the parameter library;
//   2. read the PIR alignment: the entry TARGET is the target, every other
//      entry with a structure a template (the target is put last); read
//      each template's structure;
//   3. refuse outputs that are inputs, then open the run log;
//   3a. with --align: align the target's sequence to each template by the
//      sequence-structure method (several templates also to each other by
//      structure and the target to them together, the target's alignments
//      made consistent with those), and
//      model from that alignment, which is written to OUT_DIR/TARGET.ali
//      before the models are built;
//   3b. superpose several templates; take the residues beside a gap that
//      the chain cannot span as a template gives it out of its columns;
//   4. generate the target's topology from its entry, with disulfide patches
//      where the templates have bridges between aligned cysteines; name its
//      chains and number its residues as the target's header says;
//   5. copy coordinates from the templates and build the rest from internal
//      coordinates;
//   6. derive the restraints: stereochemistry; phi/psi binormal, omega and
//      side-chain dihedrals; template distances between main-chain and
//      side-chain atom classes (about a hinge of several templates, those
//      across it from the template closest to the target in sequence and
//      the ones that agree with it); bounds that keep chain ends and long
//      loops that no template covers beside the chain; the soft-sphere
//      overlap is a dynamic term;
//   7. each model in a process of its own, from the state of step 6 with a
//      seed made from the run's seed and the model number: coordinates
//      copied and built again (the loop at an insertion whose ends a
//      template places too close for a loop on a circle out of the model
//      between them), moved at random, optimized by the variable-
//      target schedule of the installation's schedule library with
//      conjugate gradients (each step on the restraints of its residue
//      separation, its evaluations by the restraints it adds), refined by molecular dynamics with simulated
//      annealing (not with --fast) and finished with conjugate gradients,
//      which weigh the main chain's statistical dihedral restraints more
//      (a model whose loop tangled at an insertion whose ends a template
//      places too close for a loop has the ends of such insertions taken
//      out of the templates' columns: after the schedule those insertions
//      are built again and optimized by it with the atoms around them,
//      after the final conjugate gradients their ends built again and
//      minimized where they are, and where a fault is left there the model
//      is built again from its seed, or with --fast goes on, the fault left
//      to the repair of the finished model); each segment
//      that no template covers tried in other places and moved where its
//      objective is lower; the main chain checked and
//      repaired; its energy report (the objective, on the run's restraints,
//      read back where the model had its own) and PSZ assessment go into its
//      part of the run log, then the model is written as
//      OUT_DIR/TARGET.NNNN.pdb (as OUT_DIR/TARGET.NNNN.cif, mmCIF, where its
//      coordinates do not fit the PDB columns), which takes its name as soon
//      as the model is complete;
//   8. one line per model on standard output once its file has its name
//      (name, objective, PSZ score, z-score, time, warnings) and, at the end,
//      the models ranked by objective, on standard output and in the run
//      log.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "alignment_check.h"
#include "command_line.h"
#include "korvanel.h"

namespace protocol {

// What a model's process hands back.
struct model_result {
  int k = 0;
  std::string name;
  double objective = 0.0;
  bool assessed = false;      // PSZ and z-score are set
  double psz = 0.0, z = 0.0;  // PSZ score, combined z-score
  double seconds = 0.0;
  bool mmcif = false;         // written as mmCIF (its coordinates do not fit PDB columns)
  // Where the model is unsound, what its line starts with: "torn: ..." (a
  // main-chain bond over kBrokenBond), else "decoy: ..." (PSZ score in the
  // range of decoys); empty for a sound model.
  std::string verdict;
  bool torn = false, decoy = false;
  std::string uncovered;      // the segments of more than kNamedSegment residues that no template covers
  std::string warning;        // why the assessment failed, the first faults left
  // The model's part of the run log besides the library's: every fault
  // left and every one repaired (kept in the model's process).
  std::vector<std::string> log_lines;
  // The assessment gives 9999 for a z-score it cannot define (the scores of
  // its shuffled sequences do not vary).
  bool has_z() const { return assessed && z != 9999.0; }
};

// A bond angle of the model: its three atoms (1-based), the residue of the
// middle one (0-based), its name (C-N-CA) and the mean of its restraint
// (degrees).
struct bond_angle {
  int a = 0, b = 0, c = 0;
  int r = 0;
  std::string name;
  float ideal = 0.0f;
};

// A peptide bond of the model: residue r (0-based) and the next one, the
// atoms of its omega dihedral (CA C +N +CA, 1-based).
struct peptide {
  int r = 0;
  int atoms[4] = {0, 0, 0, 0};
  bool next_proline = false;   // the residue after the bond is a proline
  bool template_cis = false;   // a template has a cis bond here between two non-prolines
  bool made_trans = false;     // held trans, and every template that gives the bond has it cis
};

// A fault of a model's main chain: the residue to build again and what is
// wrong ("twisted peptide ...", "inverted C-alpha ...").
struct geometry_fault {
  int r = 0;
  int kind = 0;  // 0 twisted, 1 cis where trans is wanted, 2 inverted C-alpha, 3 atoms of a residue overlap,
                 // 4 N-CA-C angle folded
  std::string what;
  std::string residue;  // the residue built again, as NUMBER:CHAIN
  float excess = 0.0f;  // how far past its limit (A or degrees; the more, the worse)
};

// A main-chain bond of residue r (0-based): N-CA, CA-C, or C to the N of
// the next residue of its chain; its atoms (1-based) and the mean length of
// its bond restraint (A).
struct main_chain_bond {
  int r = 0;
  int a = 0, b = 0;
  float ideal = 0.0f;
  const char* name = "";
};

// An insertion whose two ends a template places nearer than a loop's ends
// come: the target residues first..last (0-based) from its first marked
// end to its last (a single residue where only one end is marked), the
// covered residues beside it whose distances in that template hold them
// there (ends) and the template (its index).
struct tight_insertion {
  int first = 0, last = 0;
  std::vector<int> ends;
  size_t t = 0;
};

// Objects of the job. The library frees nothing on its own.
struct job {
  command_line::options opt;
  void* libs = nullptr;
  io_data* io = nullptr;
  energy_data* edat = nullptr;
  void* aln = nullptr;
  void* mdl = nullptr;
  void* cross_aln = nullptr;  // about a hinge: the templates whose distances across it hold, and the target
  int hinge_cut = 0;          // about a hinge: the first residue (0-based) of the part after it
  std::vector<alignment_check::entry> entries;  // of the alignment file, in file order
  std::vector<std::string> templates;           // codes, in alignment order
  std::vector<std::string> template_files;      // the files found for them
  std::vector<int> atoms;                       // every atom of the model, 1-based
  std::vector<peptide> peptides;                // of the model, in residue order
  std::vector<std::pair<int, int>> bonded_pairs; // atoms a bond or an angle joins (note_bonded_pairs)
  std::vector<main_chain_bond> main_chain_bonds; // N-CA, CA-C and C-N of every residue (note_bonded_pairs)
  std::vector<bond_angle> bond_angles;          // of the angle restraints (note_bonded_pairs)
  std::vector<int> untwisted;                   // residues built again after a copied cis bond (0-based)
  std::vector<std::vector<int>> template_residues;  // per template: its residue (0-based) at each target residue, -1 none
  std::vector<std::string> template_letters;        // per template: its residues' one-letter codes
  std::string target_letters;                       // the model's residues' one-letter codes
  std::vector<tight_insertion> tight_insertions;     // of every template, in target order of each
  std::vector<int> untangled_ends;                   // the ends untangle_insertions took out (0-based)
  // In a model's process whose restraints untangle_insertions derived
  // again: the run's restraints as they were (a restraint file of a scratch
  // directory) and what their derivation left in the job besides, so that
  // the run's restraints come back without being derived again
  // (keep_run_restraints, derive_restraints with kept).
  struct kept_restraints {
    std::string dir, file;
    std::vector<peptide> peptides;
    int terminal_residues = 0;
  };
  kept_restraints run_restraints;
  // With several models and tight insertions: a scratch file of the run
  // where the first model's process to derive the restraints without the
  // ends of those insertions (untangle_insertions, the same for every model)
  // leaves them for the others, with the number of terminal residues beside
  // it (shared_untangled + ".count"); empty: none.
  std::string shared_untangled;
  // The repairs of this model that failed, by residue (0-based) and fault
  // kind (kFlipRepair: a peptide flip), each with the atoms about its
  // residue and their places each time it failed (surroundings; the last
  // kFailedStates): one is tried again only where something there has moved
  // since.
  struct surroundings_xyz {
    std::vector<int> atoms;
    std::vector<std::array<float, 3>> xyz;
    bool operator==(const surroundings_xyz&) const = default;
  };
  std::map<std::pair<int, int>, std::vector<surroundings_xyz>> failed_repairs;
  // The alignment's entries (the templates', the target's last) as read,
  // their rows and the target residues taken out of each template's columns.
  std::vector<std::string> column_codes, column_rows;
  std::vector<std::vector<char>> columns_taken_out;
  int terminal_residues = 0;                    // residues at chain ends that no template covers
  std::string log_name;
  std::string alignment_name;       // OUT_DIR/TARGET.ali (with --align)
  std::vector<std::string> model_temporaries;  // where the models are written until complete, model k at k - 1
  int base_seed = 0;
  std::vector<model_result> results;

  void start();
  void read_alignment();
  void open_outputs();
  void make_alignment();
  void type_unknown_residues();
  void superpose_templates();
  void make_topology();
  void build_coordinates();
  void unbuild_crossed_rings();
  void make_restraints();
  void derive_restraints(const std::vector<std::vector<char>>& out, bool kept = false);
  void keep_run_restraints();
  void read_kept_restraints();
  bool read_shared_untangled();
  void share_untangled();
  void build_models();
  void report();
  // Whether a model of the run holds its main chain together (is not torn).
  bool any_sound() const;
  void finish();

 private:
  const alignment_check::entry& target_entry() const;
  const alignment_check::entry& entry_of(const std::string& code) const;
  std::string target_consistent_with_templates();
  std::vector<std::string> rows_as_written(const std::vector<std::string>& codes);
  void read_pir_text(const std::string& text, const std::vector<std::string>& codes, int remove_gaps);
  void* alignment_from_pir(const std::string& text, const std::vector<std::string>& codes, int remove_gaps);
  std::string write_alignment(void* alignment, const std::string& path);
  void read_template_structures();
  void* read_template_model(size_t t, const std::string& why);
  void move_insertions_onto_breaks();
  // Why no file was found for a template's atom file code.
  std::string template_not_found(const std::string& code) const;
  std::vector<std::string> read_columns(const std::vector<std::vector<char>>& out);
  // TARGET.NNNN.pdb, or .cif for a model written as mmCIF.
  std::string model_name(int k, bool mmcif = false) const;
  void map_templates();
  void plan_peptides();
  // A run of residues that no template covers (0-based) and the covered
  // residues on either side of it (-1 at a chain end).
  struct uncovered_segment {
    int first, last, before, after;
    // The segment with the covered residue on either side of it, where it
    // has one (residues from() .. to()).
    int from() const { return before >= 0 ? before : first; }
    int to() const { return after >= 0 ? after : last; }
  };
  std::vector<char> covered_residues() const;
  std::vector<uncovered_segment> uncovered_segments() const;
  static std::vector<int> residues_beside(const std::vector<uncovered_segment>& segments);
  void fold_long_segments(int k);
  void make_termini_restraints();
  void make_omega_restraints();
  void drop_cis_phi_psi_restraints();
  void note_bonded_pairs();
  std::vector<int> residue_atoms(int r) const;
  std::vector<std::vector<int>> atoms_of_residues() const;
  void pick_restraints(const std::vector<int>& sel, bool touching, const std::string& what,
                       const int* span = nullptr, const float* thresholds = nullptr);
  float minimize_atoms(const std::vector<int>& sel, int cap, const std::string& what, int* status = nullptr);
  void pick_relaxed_restraints(const std::vector<int>& relaxed, const std::string& picking);
  float relax_and_minimize(const std::vector<int>& relaxed, const std::vector<int>& sel, const std::string& picking,
                           const std::string& what, int cap);
  void pick_every_restraint(const std::vector<int>& sel, const std::string& picking);
  float minimize_with_every_restraint(const std::vector<int>& sel, const std::string& picking,
                                      const std::string& what);
  bool rebuild_uncovered_segment(int k, const uncovered_segment& s, const std::vector<std::vector<int>>& own);
  void rebuild_residues(const std::vector<int>& rs);
  std::vector<uncovered_segment> tight_segments() const;
  void shape_insertions();
  void place_on_trace(int first, const std::vector<std::array<double, 3>>& trace);
  bool laid_compact(const uncovered_segment& s) const;
  void lay_long_segments(int k, const std::vector<uncovered_segment>* only = nullptr);
  std::vector<int> repair_region(const std::vector<int>& rs, const std::vector<std::vector<int>>& own,
                                 float shell, const std::vector<std::array<float, 3>>* at = nullptr) const;
  void untwist_copied_peptides();
  std::vector<geometry_fault> geometry_faults(const std::vector<char>* only = nullptr) const;
  int broken_main_chain() const;
  std::vector<int> residues_about(const std::vector<geometry_fault>& faults, int reach) const;
  std::vector<main_chain_bond> main_chain_pairs() const;
  std::vector<std::pair<main_chain_bond, float>> stretched_bonds(const std::vector<char>* only = nullptr) const;
  std::vector<char> residues_touched(const std::vector<int>& sel, const std::vector<std::vector<int>>& own) const;
  std::vector<int> residues_moved(const std::vector<std::array<float, 3>>& start,
                                  const std::vector<std::vector<int>>& own) const;
  std::vector<char> residues_near(const std::vector<int>& rs, const std::vector<std::vector<int>>& own, int reach,
                                  float shell, const std::vector<std::array<float, 3>>* start = nullptr) const;
  std::vector<std::pair<bond_angle, float>> bent_angles() const;
  bool fits_pdb_columns() const;
  std::string torn_text() const;
  std::string named_uncovered_segments() const;
  std::vector<std::array<int, 3>> swapped_branches() const;
  std::vector<int> name_branches();
  void rename_swapped_branches(int k);
  // What repair_geometry did: the faults it mended and those it left, each
  // with the step tried, and what the model then kept (notes).
  struct repair_report {
    std::vector<std::string> repaired, left, notes;
  };
  repair_report repair_geometry(int k, bool converged, const std::vector<char>* only = nullptr);
  surroundings_xyz surroundings(int r, const std::vector<std::vector<int>>& own, int reach, float shell) const;
  surroundings_xyz repair_surroundings(int r, int kind, const std::vector<std::vector<int>>& own) const;
  bool failed_unmoved(int r, int kind, const std::vector<std::vector<int>>& own) const;
  void note_failed(int r, int kind, const std::vector<std::vector<int>>& own);
  bool untangle_insertions(int k);
  std::vector<uncovered_segment> untangled_segments() const;
  bool refold_insertions(int k);
  bool mend_insertions(int k);
  float objective() const;
  void settle_untangled_ends(int k, const std::vector<uncovered_segment>& segments);
  std::string residue_label(int r) const;
  float dihedral(int type, int r) const;
  bool phi_psi_allowed(int r) const;
  int outliers_around(int r) const;
  std::vector<int> main_chain_outliers() const;
  bool template_phi_psi(size_t t, int j, float& phi, float& psi) const;
  std::vector<int> glycine_only_residues() const;
  bool covered_without_gap(int r) const;
  bool peptide_plane(int r, std::array<int, 5>& a) const;
  void flip_peptide(const std::array<int, 5>& a);
  void flip_glycine_only_starts(int k);
  void flip_outlier_peptides(int k, const std::vector<char>* only = nullptr);
  void sample_uncovered_segments(int k);
  void optimize_by_schedule(int k, const std::vector<int>* region = nullptr);
  int final_minimization(int k, bool fast);
  int refine_and_minimize(int k);
  void weigh_final_minimization(bool template_distances = true);
  void refine_by_dynamics(int k);
  int build_and_optimize(int k, int seed, bool& restarted);
  model_result one_model(int k);
  std::string remarks(const model_result& r, int seed) const;
  // Writes the model to the temporary of the file path (as mmCIF or PDB).
  void write_model(const std::string& temporary, const std::string& path, const std::string& remark_text,
                   bool mmcif);
};

// The seed of model k of a run with the given seed.
int model_seed(int seed, int k);

}  // namespace protocol
