/*
 * Turns a set of atoms into averaged brick counts and logs them as volumes. The radii are worked
 * out once, then each trial takes a freshly placed copy of the coordinates through one fixed
 * sequence: place, allocate, occupy, outside fill, optional picture, count. Trials share the grid,
 * its stack and the running sums of counts and their squares, from which the means and standard
 * errors come. The order within a trial matters, since a brick counts as cavity only because the
 * fill has already recoded the free bricks it could reach. Failures travel through ierr, which
 * stops all three loops before the results are logged.
 */
#include "commands/volume/volume_module.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "commands/building/orient_model_module.h"
#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "exported/no_memory.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"
#include "routines/volume/brick_grid.h"

namespace volume_module {

namespace {

using brick_grid::grid;
using format_routines::fformat;

// The largest grid of one trial: the stack indices are 32-bit.
constexpr int64_t kMaxBricks = std::numeric_limits<int32_t>::max();

// The pictures of one trial: per layer a heading and one line of nx
// characters per row.
void write_cross_sections(kor_file* fh, int sx, int sy, int sz, const grid& g) {
  file_routines::writelinef(fh, kor::trim_right(fformat("(a,3i5)", {std::string_view("New cross-section: "), sx, sy, sz})));
  std::string row(static_cast<size_t>(g.nx), ' ');
  for (int k = 1; k <= g.nz; ++k) {
    file_routines::writelinef(fh, kor::trim_right(fformat("(a,i5)", {std::string_view("Cross-section: "), k})));
    for (int j = 1; j <= g.ny; ++j) {
      // The code is raised by one to index kPicture, so a code of -1 picks its first character and
      // the 0 of a reached brick its second. Every position of the row is overwritten, so one
      // buffer serves the whole grid.
      for (int i = 1; i <= g.nx; ++i) row[static_cast<size_t>(i - 1)] = brick_grid::kPicture[g(i, j, k) + 1];
      file_routines::writetextf(fh, row);
      cio_routines::endlinef(fh);
    }
  }
}

void log_line(std::string_view format, std::initializer_list<format_routines::farg> values) {
  log_routines::logout(fformat(format, values));
}

}  // namespace

void volume(std::string_view file, std::string_view output, float grid_unit, int nsteps, float radii_factor,
            const float* x, const float* y, const float* z, int natm, const int* atom_type, const float* radius_table,
            int ntypes, bool orient, int& ierr) {
  ierr = 0;
  std::vector<float> r;
  brick_grid::atom_radii("volume", grid_unit, nsteps, radii_factor, x, y, z, natm, atom_type, radius_table, ntypes, r,
                         ierr);
  // This return must come before the maximum is taken: with no atoms r has no element for
  // max_element to point at.
  if (ierr != 0) return;
  const float maxrad = std::max(0.0f, *std::max_element(r.begin(), r.end()));

  const bool pictures = string_routines::strgin(output, "CROSS-SECTIONS");
  file_routines::output_file fh;
  if (pictures) {
    // Opened before the first trial, so a file that cannot be written ends the call before any
    // grid is built.
    file_routines::openf_replace(fh, file, ierr);
    if (ierr != 0) return;
  }

  // The model's own coordinates are never changed: the copy is oriented and
  // each trial places its own working coordinates.
  std::vector<float> x0(x, x + natm), y0(y, y + natm), z0(z, z + natm);
  if (orient) {
    float rotation[9], translation[3];
    orient_model_module::orient_model(x0.data(), y0.data(), z0.data(), natm, rotation, translation);
  }
  std::vector<float> wx(static_cast<size_t>(natm)), wy(wx), wz(wx);

  // The first factor is widened so that the product is formed in 64 bits; 2000 steps already give
  // 8,000,000,000 trials, beyond a 32-bit int.
  const int64_t ntrials = int64_t{nsteps} * nsteps * nsteps;
  double sum_cav = 0.0, sum_occ = 0.0, sum_cav2 = 0.0, sum_occ2 = 0.0;
  // Declared outside the loops because the log reports its grid dimensions after the last trial.
  brick_grid::placement p;
  grid g;
  brick_grid::stack st;
  // A break below leaves only the innermost loop, so each loop tests ierr as well.
  for (int sx = 1; sx <= nsteps && ierr == 0; ++sx) {
    for (int sy = 1; sy <= nsteps && ierr == 0; ++sy) {
      for (int sz = 1; sz <= nsteps && ierr == 0; ++sz) {
        const float shift[3] = {brick_grid::trial_shift(sx, nsteps, grid_unit), brick_grid::trial_shift(sy, nsteps, grid_unit),
                                brick_grid::trial_shift(sz, nsteps, grid_unit)};
        // Placement starts from x0, y0 and z0 each time and writes to wx, wy and wz, so shifts do
        // not add up from trial to trial.
        if (!brick_grid::place("volume", x0.data(), y0.data(), z0.data(), natm, maxrad, shift, grid_unit, kMaxBricks,
                               wx.data(), wy.data(), wz.data(), p)) {
          ierr = 1;
          break;
        }
        if (!brick_grid::allocate(g, st, p.n[0], p.n[1], p.n[2], brick_grid::kFree)) {
          const auto n = static_cast<size_t>(int64_t{p.n[0]} * p.n[1] * p.n[2]);
          io_routines::wrtmsg(162, "volume", {.S = {"the brick grid", no_memory::product_text({n, 13})}});
          ierr = 1;
          break;
        }
        // Occupation: the bricks of each atom's box whose centres lie
        // strictly inside its sphere; the margins keep every box inside
        // the grid.
        for (int a = 0; a < natm; ++a) {
          const float ra = r[static_cast<size_t>(a)];
          int ilo, jlo, klo, ihi, jhi, khi;
          brick_grid::brick_inds(wx[a] - ra, wy[a] - ra, wz[a] - ra, grid_unit, ilo, jlo, klo);
          brick_grid::brick_inds(wx[a] + ra, wy[a] + ra, wz[a] + ra, grid_unit, ihi, jhi, khi);
          for (int i = ilo; i <= ihi; ++i)
            for (int j = jlo; j <= jhi; ++j)
              for (int k = klo; k <= khi; ++k) {
                float bx, by, bz;
                brick_grid::brick_position(i, j, k, grid_unit, bx, by, bz);
                // The comparison is strict, so an atom of radius 0 occupies nothing. A brick
                // inside two overlapping atoms is still one brick in the count, because counting
                // goes over the grid and not over the atoms.
                if (algebra_routines::dist1(wx[a], wy[a], wz[a], bx, by, bz) < ra) brick_grid::occupy(g(i, j, k));
              }
        }
        // Runs only after all atoms are in, since a missing atom could leave a gap through which
        // the fill enters a cavity. Reached bricks become 0; those still kFree are enclosed.
        brick_grid::outside_fill(g, st);
        if (pictures) write_cross_sections(fh, sx, sy, sz, g);
        int64_t ncav = 0, nocc = 0, nempty = 0;
        // Each comparison adds 0 or 1, so a brick with any other code enters none of the three
        // counts and shows up in the sum check below.
        for (const int8_t c : g.code) {
          ncav += c == brick_grid::kFree;
          nempty += c == 0;
          nocc += c == brick_grid::kOccupied;
        }
        if (ncav + nocc + nempty != g.size())
          log_routines::logerror(fformat(
              "(a,a,4i10)",
              {std::string_view("volume___E> Internal error. Sum of cavity, occupied and empty bricks is not\\n"),
               std::string_view("            equal to the number of all bricks: "), static_cast<long long>(ncav),
               static_cast<long long>(nocc), static_cast<long long>(nempty), static_cast<long long>(g.size())}));
        const double cav = static_cast<double>(ncav), occ = static_cast<double>(nocc);
        sum_cav += cav;
        sum_occ += occ;
        sum_cav2 += cav * cav;
        sum_occ2 += occ * occ;
        brick_grid::release(g, st);
      }
    }
  }
  // Also reached when a trial has failed, so the picture file is closed on that path too.
  if (pictures) file_routines::closef_replace(fh, file, ierr);
  if (ierr != 0) return;

  const double n = static_cast<double>(ntrials);
  // The standard error is the root of the variance over n, itself divided by n. With 2 steps there
  // are 8 trials; if four count 10 bricks and four count 12, the mean is 11, the mean square 122,
  // the variance 1 and the error sqrt(1/8), about 0.354. A single trial gives 0.
  const double avgcav = sum_cav / n, avgocc = sum_occ / n;
  // The variance of counts that hardly vary can round below 0.
  const double secav = std::sqrt(std::max(0.0, (sum_cav2 / n - avgcav * avgcav) / n));
  const double seocc = std::sqrt(std::max(0.0, (sum_occ2 / n - avgocc * avgocc) / n));
  // Volume of one brick, which converts counts to A^3: an edge of 0.5 gives 0.125, so an average
  // of 800 bricks is 100 A^3.
  const double v = static_cast<double>(grid_unit * grid_unit * grid_unit);
  log_line("(a,f10.3)", {std::string_view("\\nvolume____> RADII_FACTOR                   : "), radii_factor});
  log_line("(a,f10.3)", {std::string_view("volume____> GRID_UNIT (ie, brick size) [A] : "), grid_unit});
  log_line("(a,i10)", {std::string_view("volume____> NUMBER_OF_STEPS                : "), nsteps});
  // These dimensions are those of the last trial, not an average.
  log_line("(a,3i10)", {std::string_view("volume____> Number of grid units           : "), p.n[0], p.n[1], p.n[2]});
  log_line("(a,3f10.2)", {std::string_view("volume____> Entire grid size               : "), p.size[0], p.size[1], p.size[2]});
  log_line("(a,i10)", {std::string_view("volume____> Number of trials               : "), static_cast<long long>(ntrials)});
  log_line("(a,f10.2)", {std::string_view("volume____> Average num. of cavity bricks  : "), avgcav});
  log_line("(a,2f10.4)", {std::string_view("volume____> Cavity volume, std.err. [A^3]  : "), avgcav * v, secav * v});
  // The divisor is held at 1 or more, so a grid without occupied bricks does not divide by zero.
  log_line("(a,f10.4)", {std::string_view("volume____> Relative cavity volume         : "), avgcav / std::max(avgocc, 1.0)});
  log_line("(a,f10.2)", {std::string_view("volume____> Average num. of protein bricks : "), avgocc});
  log_line("(a,2f10.4)", {std::string_view("volume____> Protein volume, std.err. [A^3] : "), avgocc * v, seocc * v});
}

}  // namespace volume_module
