// The library's commands of many arguments as the front end calls them:
// their settings in small structs with named fields, their results in
// structs too. Each function returns the command's error flag (0: done).
// The fields that the protocol never changes hold the values it passes
// everywhere.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "korvanel.h"

namespace library_calls {

// A residue span range: from, to (99999: no upper end).
using span = std::array<int, 2>;
inline constexpr span kEverySpan = {0, 99999};

// The entries with the codes (in that order) read from a PIR file.
int read_pir(void* aln, io_data* io, void* libs, const std::vector<std::string>& codes, const std::string& file,
             int remove_gaps);

// The run log's output, note and warning lines off while it lives (errors
// stay on), for a reading whose lines another reading writes.
class quiet_log {
 public:
  quiet_log();
  ~quiet_log();
  quiet_log(const quiet_log&) = delete;
  quiet_log& operator=(const quiet_log&) = delete;

 private:
  int kept_[3];
};

// The weights of the sequence-structure alignment's gap penalty that
// follows the templates' structure: of the smallest helix and strand
// fractions of the gap's span, its mean buriedness and straightness, the
// C-alpha distance across it (beyond the offset, to the power), the gap
// diagonal penalty, and the profile weights (which are read only when that
// weight is above 0).
struct structure_gap_weights {
  float helix = 0.0f, strand = 0.0f, buried = 0.0f, straight = 0.0f, distance = 0.0f;
  float distance_offset = 0.0f, distance_power = 0.0f, diagonal = 0.0f, profile = 0.0f;
};

// The sequence-structure alignment of the last entry to the block of the
// first align_block entries.
struct align2d_settings {
  int overhang = 0;
  int align_block = 1;
  const char* rr_file = "";
  const char* align_what = "";
  int off_diagonal = 99999;
  int maximal_gap_length = 99999;
  int local_alignment = 0;
  float matrix_offset = 0.0f;
  std::array<float, 2> gaps = {0.0f, 0.0f};  // introduction, extension
  structure_gap_weights weights;
  int surface_type = 1;
  int gap_function = 1;
  std::array<float, 5> fix_offsets = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  int n_subopt = 1;
  float subopt_offset = 0.0f;
  int weigh_sequences = 0;
  float pcount = 0.0f;
  const char* weights_type = "SIMILAR";
};
int align2d(void* aln, io_data* io, void* libs, const align2d_settings& s);

// The structure-structure alignment of the alignment's structures.
struct align3d_settings {
  int off_diagonal = 99999;
  int overhang = 0;
  int local_alignment = 0;
  float matrix_offset = 0.0f;
  std::array<float, 2> gaps = {0.0f, 0.0f};  // introduction, extension (A)
  int fit = 1;
  const char* fit_atoms = "CA";
  int align3d_trf = 0;
  const char* output = "SHORT";
  int extra_starts = 1;
};
int align3d(void* aln, io_data* io, void* libs, const align3d_settings& s);

// Model mdl2 superposed on mdl by the aligned atoms fit (1-based atoms of
// mdl), the fit refined on the pairs within distance_cutoff when
// refine_equivalences is set.
struct superpose_settings {
  const char* swap_residue_types = "";
  const char* cutoff_atom = "";
  float cutoff_atom_distance = 0.0f;
  int refine_equivalences = 0;
  int do_fit = 1;
  int local_refinement = 0;
  float distance_cutoff = 3.5f;
};
int superpose(void* mdl, void* mdl2, void* aln, void* libs, const std::vector<int>& fit,
              const superpose_settings& s);

// One derivation of restraints of a type for the atoms selected (atoms2 and
// atoms3: the first and second atoms of distance restraints).
struct restraints_make_settings {
  const char* restraint_type = "";
  span residue_span_range = kEverySpan;
  int residue_grouping = 1;
  int minsel = 1;  // atoms of a restraint that must be selected
  int distance_group = 0;
  const char* basis_pdf_weight = "LOCAL";
  int width_model = 1;
  float cutoff = 0.0f;  // A
  float mode_threshold = 0.01f;
  int spline_on_site = 0;
  int residue_span_sign = 0;
  int intersegment = 1;
  int ignore_templates = 0;
  int spline_min_points = 5;
  float spline_range = 4.0f;
  float spline_dx = 0.5f;
  int prior_weights = 2;
  int accessibility_kind = 2;
  std::array<float, 2> width_offsets = {0.0f, 1.0f};
  std::array<float, 3> gap_coefficients = {0.0f, 0.0f, 0.0f};
  int accessibility_type = 2;
  std::string distance_atoms = "CA  CA  ";  // the two atom names, four characters each
  float neighbour_distance = 6.0f;
};
int restraints_make(void* mdl, energy_data* edat, void* aln, io_data* io, void* libs, const std::vector<int>& atoms,
                    const std::vector<int>& atoms2, const std::vector<int>& atoms3,
                    const restraints_make_settings& s);

// A restraint of one feature (with its modality) on the atoms, with its
// parameters.
struct restraint_entry {
  int form = 0;
  int group = 0;
  int feature = 0;
  int modality = 1;
  std::vector<int> atoms;  // 1-based
  std::vector<float> params;
};
int restraints_add(void* rsr, const restraint_entry& e);

// Restraint index (0-based) of the set, as read back.
struct restraint_record {
  int group = 0;
  std::vector<int> modalities, atoms, features;
  std::vector<float> params;
};
int restraints_get(void* rsr, int index, restraint_record& r);

// Conjugate gradients on the atoms sel (the rest held); *value the objective
// at the end.
struct cg_settings {
  float min_atom_shift = 0.0f;  // A
  int max_iterations = 0;
  span residue_span_range = kEverySpan;
  const char* output = "NO_REPORT";
};
int cg_optimize(void* cg, void* mdl, energy_data* edat, void* libs, const std::vector<int>& sel,
                const cg_settings& s, float* value);

// Molecular dynamics on the atoms sel; *value the objective at the end.
struct md_settings {
  int init_velocities = 0;
  float temperature = 0.0f;   // K
  float time_step = 0.0f;     // fs
  float cap_atom_shift = 0.0f;  // A per step
  int equilibrate = 10;
  int max_iterations = 0;
  span residue_span_range = kEverySpan;
  const char* md_return = "";
  float guide_factor = 0.0f, guide_time = 0.0f, friction = 0.0f;
  const char* output = "NO_REPORT";
};
int md_optimize(void* md, void* mdl, energy_data* edat, void* libs, const std::vector<int>& sel,
                const md_settings& s, float* value);

// The objective of the atoms sel on the picked restraints, one factor per
// restraint group.
int objective(void* mdl, energy_data* edat, void* libs, const std::vector<int>& sel, const std::vector<float>& scale,
              float* value);

// The energy report of the atoms sel (into the log); *value the objective.
struct energy_settings {
  int dmin_plot = 0;
  int normalize_by_restraints = 0;
  span residue_span_range = kEverySpan;
  const char* output = "SHORT";
  const char* file = "";
  int smoothing_residues = 0;
  std::vector<float> viol_report_cut, viol_report_cut2, schedule_scale;  // one value per restraint group
};
int energy(void* mdl, energy_data* edat, void* libs, const std::vector<int>& sel, const energy_settings& s,
           float* value);

// The PSZ assessment of the model's first chain.
struct psz_assessment {
  float score = 0.0f, compactness = 0.0f;
  float pair_energy = 0.0f, surface_energy = 0.0f, combined_energy = 0.0f;
  float pair_z = 0.0f, surface_z = 0.0f, combined_z = 0.0f;
};
int assess_psz(void* mdl, void* libs, psz_assessment& a);

}  // namespace library_calls
