// Entry routines of the SAXS data: creation and destruction, the set-up, the
// readers of measured profiles and P(r) (which get the file opened and closed
// here), the model's intensity profile, P(r) and chi, and the energy data's
// list of SAXS data in use.
#include <glib.h>

#include "api/entry_args.h"
#include "api/entry_routines_gen.h"
#include "commands/saxs/ini_saxs_module.h"
#include "commands/saxs/saxs_chifun_module.h"
#include "commands/saxs/saxs_intens_module.h"
#include "commands/saxs/saxs_pr_module.h"
#include "commands/saxs/saxs_pr_read_module.h"
#include "commands/saxs/saxs_read_module.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_model.h"
#include "memory/memory_saxsdata.h"
#include "routines/text/file_routines.h"

namespace {

using memory_saxsdata::saxsdata;
using entry_args::text_of;

memory_model::model& model_of(void* mdl) { return *static_cast<memory_model::model*>(mdl); }
saxsdata& saxs_of(void* sd) { return *static_cast<saxsdata*>(sd); }

// Opens the file for reading, runs the reader on it and closes it (keeping
// the reader's flag).
template <class Reader>
void read_file(const char* file, int file_len, int& ierr, Reader&& reader) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, text_of(file, file_len), "r", ierr);
  if (ierr != 0) return;
  reader(fh);
  file_routines::closef(fh, ierr);
}

}  // namespace

void* kor_saxsdata_new_f() { return memory_saxsdata::new_saxsdata(); }

void kor_saxsdata_free_f(void* saxsd) { memory_saxsdata::free_saxsdata(static_cast<saxsdata*>(saxsd)); }

void kor_saxs_ini_f(void* saxsd, void* mdl, const int* atoms, const int& n_atoms, const double& s_min,
                    const double& s_max, const int& maxs, const int& ns, const int& natomtyp, const char* represtyp,
                    const char* formfac_file, const char* wswitch, const double& s_hybrid, const double& s_low,
                    const double& s_hi, const char* spaceflag, const double& rho_solv, const int& use_lookup,
                    const int& nr, const double& dr, const int& nr_exp, const double& dr_exp, const int& use_offset,
                    const int& use_rolloff, const int& use_conv, const int& mixflag, const int& pr_smooth, int& ierr,
                    int represtyp_len, int formfac_file_len, int wswitch_len, int spaceflag_len) {
  ierr = 0;
  if (!entry_args::given(atoms, n_atoms, "kor_saxs_ini_f", "atoms", ierr)) return;
  ini_saxs_module::ini_saxs(saxs_of(saxsd), model_of(mdl), atoms, n_atoms, s_min, s_max, maxs, ns, natomtyp,
                            text_of(represtyp, represtyp_len), text_of(formfac_file, formfac_file_len),
                            text_of(wswitch, wswitch_len), s_hybrid, s_low, s_hi, text_of(spaceflag, spaceflag_len),
                            rho_solv, use_lookup != 0, nr, dr, nr_exp, dr_exp, use_offset != 0, use_rolloff != 0,
                            use_conv != 0, mixflag != 0, pr_smooth != 0, ierr);
}

void kor_saxs_read_f(void* saxsd, const char* file, int& ierr, int file_len) {
  read_file(file, file_len, ierr, [&](kor_file* fh) { saxs_read_module::saxs_read(saxs_of(saxsd), fh, ierr); });
}

void kor_saxs_pr_read_f(void* saxsd, const char* file, int& ierr, int file_len) {
  read_file(file, file_len, ierr,
            [&](kor_file* fh) { saxs_pr_read_module::saxs_pr_read(saxs_of(saxsd), fh, ierr); });
}

void kor_saxs_intens_f(void* mdl, void* saxsd, const char* file, const int& fit, int& ierr, int file_len) {
  ierr = 0;
  saxs_intens_module::saxs_intens(model_of(mdl), saxs_of(saxsd), text_of(file, file_len), fit != 0, ierr);
}

void kor_saxs_pr_f(void* mdl, void* saxsd, const char* file, int& ierr, int file_len) {
  ierr = 0;
  saxs_pr_module::saxs_pr(model_of(mdl), saxs_of(saxsd), text_of(file, file_len), ierr);
}

void kor_saxs_chifun_f(void* edat, void* mdl, const int& transfer_is, int& ierr) {
  ierr = 0;
  saxs_chifun_module::saxs_chifun(*static_cast<energy_data*>(edat), model_of(mdl), transfer_is != 0, ierr);
}

// Attach: the new node takes the 0-based position pos (the head for pos 0
// or below or an empty list; the end for pos at or beyond the list's length).
void kor_saxsdata_pt_new_f(void* edat, const int& pos, void* saxsd) {
  using memory_energy_data::saxsdata_node;
  auto& ed = *static_cast<energy_data*>(edat);
  auto* node = g_new(saxsdata_node, 1);
  node->saxsdata = static_cast<saxsdata*>(saxsd);
  auto* head = static_cast<saxsdata_node*>(ed.saxsdata);
  if (!head || pos <= 0) {
    node->next = head;
    ed.saxsdata = node;
    return;
  }
  saxsdata_node* before = head;
  for (int k = 1; k < pos && before->next; ++k) before = before->next;
  node->next = before->next;
  before->next = node;
}

// Detach: the node at the 0-based position (the last one for a position past
// the end, the head for 0 or below); the SAXS data itself stays.
void kor_saxsdata_pt_del_f(void* edat, const int& pos) {
  using memory_energy_data::saxsdata_node;
  auto& ed = *static_cast<energy_data*>(edat);
  auto* head = static_cast<saxsdata_node*>(ed.saxsdata);
  if (!head) return;
  saxsdata_node* prev = nullptr;
  saxsdata_node* node = head;
  for (int k = 0; k < pos && node->next; ++k) {
    prev = node;
    node = node->next;
  }
  if (prev)
    prev->next = node->next;
  else
    ed.saxsdata = node->next;
  g_free(node);
}
