// Entry routines of the density maps: creation and destruction, reading a
// map, the density term of a model on its own and the grid search.
#include <algorithm>
#include <string>

#include "api/entry_args.h"
#include "api/entry_routines_gen.h"
#include "api/model.h"
#include "commands/density/em_grid_search_module.h"
#include "commands/density/read_density_module.h"
#include "common/restr_common.h"
#include "memory/memory_density.h"
#include "memory/memory_model.h"
#include "routines/density/em_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"

using entry_args::text_of;

// Creates a new object and keeps the front end's value in it.
void* kor_density_new_f(void* const& frontend_ref) {
  memory_density::density* obj = memory_density::new_density();
  obj->frontend_ref = frontend_ref;
  return obj;
}

// The cast back from void* is unchecked, so den must be a handle that kor_density_new_f returned.
void kor_density_free_f(void* den) { memory_density::free_density(static_cast<memory_density::density*>(den)); }

// The text lengths come after ierr in the same order as the texts themselves. text_of pairs each
// pointer with its length, so no terminating null is needed, and a null pointer or a negative
// length reads as an empty text.
void kor_density_read_f(void* den, const char* file, const char* em_density_format, const int& em_map_size,
                        const char* filter_type, const float& voxel_size, const float& resolution,
                        const float* filter_values, const char* density_type, const float& origin_x,
                        const float& origin_y, const float& origin_z, const char* ccf_func_type, int& ierr,
                        int file_len, int em_density_format_len, int filter_type_len, int density_type_len,
                        int ccf_func_type_len) {
  ierr = 0;
  // A null filter_values ends the call with ierr 1 before the map is touched.
  if (!entry_args::given(filter_values, "kor_density_read", "FILTER_VALUES", ierr)) return;
  read_density_module::read_density(*static_cast<memory_density::density*>(den), text_of(file, file_len),
                                    text_of(em_density_format, em_density_format_len), em_map_size,
                                    text_of(filter_type, filter_type_len), voxel_size, resolution, filter_values,
                                    text_of(density_type, density_type_len), origin_x, origin_y, origin_z,
                                    text_of(ccf_func_type, ccf_func_type_len), ierr);
}

// The gradient arrays hold the density term's gradient alone afterwards;
// the term needs the set-up that a preparation of the objective function
// made for this model and map.
void kor_density_forces_f(void* den, void* mdl_, float* value, int& ierr) {
  ierr = 0;
  // This test comes first because *value is written right after it; on a null pointer the model's
  // gradients also keep their old contents.
  if (!entry_args::given(value, "kor_density_forces_f", "places for the correlation", ierr)) return;
  auto& map = *static_cast<memory_density::density*>(den);
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  *value = 0.0f;
  // Clearing comes before the schedule checks, so a return from either of them leaves a zero value
  // and zero gradients, not the results of an earlier evaluation.
  for (auto* g : {&mdl.dvx, &mdl.dvy, &mdl.dvz}) std::fill(g->data(), g->data() + g->size(), 0.0f);
  const float* scale = api_model::schedule_step_scale(mdl, "kor_density_forces_f", ierr);
  if (ierr != 0) return;
  // The term's factor is scale[36], the 37th entry counted from zero, so at least 37 entries are
  // required. With nphycns at 36 the last index would be 35; the call then reports 37 and 36 and
  // returns ierr 1.
  if (restr_common.nphycns < 37) {
    io_routines::wrtmsg(917, "kor_density_forces_f", {.I = {37, restr_common.nphycns}});
    ierr = 1;
    return;
  }
  // The gradient goes straight into the model's own arrays, while the score comes back through the
  // map's weighted_score. That field is copied to *value whatever ierr says, so callers test ierr
  // before using the value.
  em_routines::density_forces(map, &mdl, true, mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl.dvx.data(),
                              mdl.dvy.data(), mdl.dvz.data(), scale[36], mdl.cd.natm, ierr);
  *value = map.weighted_score;
}

void kor_density_grid_search_f(void* den, const char* em_file_format, const int& number_of_structures,
                               const char* dock_order, const char* start_type, const char* translate_type,
                               const int& number_of_steps, const float& angular_step, const float& temperature,
                               const int& number_of_best_models, const char* output_file,
                               const char* structure_files, const int& n_structure_files, const int* run_counts,
                               const int& n_run_counts, int& ierr, int em_file_format_len, int dock_order_len,
                               int start_type_len, int translate_type_len, int output_file_len,
                               int structure_files_len) {
  ierr = 0;
  // The smaller count wins, so that each file name passed on has a run count beside it: 5 names
  // with 3 run counts give 3 files. A null structure_files gives none.
  const int nfiles = structure_files ? std::min(n_structure_files, n_run_counts) : 0;
  file_routines::output_file report;
  const std::string report_name(kor::trim_right(text_of(output_file, output_file_len)));
  // Opening the report before the search means that an unusable output name ends the call before
  // any docking work is done.
  file_routines::openf_replace(report, report_name, ierr);
  if (ierr != 0) return;
  em_grid_search_module::em_grid_search(
      *static_cast<memory_density::density*>(den), text_of(em_file_format, em_file_format_len), number_of_structures,
      text_of(dock_order, dock_order_len), text_of(start_type, start_type_len),
      text_of(translate_type, translate_type_len), number_of_steps, angular_step, temperature,
      number_of_best_models, report, kor::ftext_list(structure_files, nfiles, structure_files_len), run_counts,
      ierr);
  // There is no early return after the search, so the report is closed under its opening name even
  // when the search has set ierr.
  file_routines::closef_replace(report, report_name, ierr);
}
