// The SAXS set-up of a data set for one model and a set of its atoms: the s
// grid, the band of the fits, the weights, the form factors and the
// form-factor type of every chosen atom, the space of the model profile, the
// lookup tables and the switches of the fits, with a log block that states
// every choice.
#pragma once

#include <string_view>

namespace memory_model {
struct model;
}
namespace memory_saxsdata {
struct saxsdata;
}

namespace ini_saxs_module {

// atoms(1..n): model atom indices. A switch given as false clears the
// record's switch. Refused with nothing changed: ns below 2, n below 0,
// natomtyp, nr or nr_exp below 1, dr or dr_exp not above 0 (messages 125,
// 126), lookup tables too large (137). Refused after the first steps: mixflag
// with use_offset, an unknown representation, a form-factor file that cannot
// be read (ierr 1; the record is then to be set up again).
void ini_saxs(memory_saxsdata::saxsdata& sd, const memory_model::model& mdl, const int* atoms, int n, double s_min,
              double s_max, int maxs, int ns, int natomtyp, std::string_view represtyp, std::string_view formfac_file,
              std::string_view wswitch, double s_hybrid, double s_low, double s_hi, std::string_view spaceflag,
              double rho_solv, bool use_lookup, int nr, double dr, int nr_exp, double dr_exp, bool use_offset,
              bool use_rolloff, bool use_conv, bool mixflag, bool pr_smooth, int& ierr);

}  // namespace ini_saxs_module
