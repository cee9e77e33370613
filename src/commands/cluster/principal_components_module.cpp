// Principal coordinates of a labelled distance matrix.
#include "commands/cluster/principal_components_module.h"

#include <glib.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "exported/format_routines.h"
#include "exported/include/ftext.h"
#include "exported/log_routines.h"
#include "common/garray.h"
#include "memory/memory_array.h"
#include "routines/comparison/compare_routines.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/token_routines.h"

namespace principal_components_module {

using format_routines::fformat;
using kor::garray;

namespace {

// Places the entries of a distance matrix in a space of m dimensions and reports how well that
// space keeps the distances. The count is read and checked first because the arrays take their
// sizes from it; the rows are then read and checked, get_metric centres them, meigns splits the
// centred matrix and get_cartes scales the eigenvectors into coordinates. dist must stay as read
// to the end, since the report compares it with what get_dist recreates, while g is free for reuse
// after the decomposition.
constexpr const char* kRoutine = "principal_components";

// Turns a 1-based row and column into an offset: at(2, 3, 4) gives 1 + 4 * 2 = 9. The leading
// dimension is widened before the product, so a large matrix does not overflow int; j must be at
// least 1.
inline size_t at(int i, int j, int ld) { return static_cast<size_t>(i - 1) + static_cast<size_t>(ld) * (j - 1); }

// The n rows: label i (columns 1-10, unchanged) and the first n numbers
// from the eleventh character on into row i of dist.
void rddist(kor_file* fh, GString* line, float* dist, int n, int ld, garray<kor::chr, 1>& labls, int& ierr) {
  // The numbers land here first because the values of one matrix row lie ld apart in dist.
  std::vector<float> row(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    file_routines::dstr_readdataline(fh, line, ierr);
    if (ierr != 0) return;
    const std::string_view text(line->str, line->len);
    labls(i).assign(text.substr(0, std::min<size_t>(text.size(), 10)));
    // Ten characters are skipped however short the label is, so digits inside a label are not read
    // as distances.
    int pos = 10;
    token_routines::dstr_tokens_float(line, row.data(), n, pos, ierr);
    if (ierr != 0) return;
    for (int j = 1; j <= n; ++j) dist[at(i, j, ld)] = row[static_cast<size_t>(j - 1)];
  }
}

// One report line per matrix row: the entry number and the row's values.
void log_matrix(const float* a, int n, const char* title, const std::vector<int>& numbers) {
  log_routines::logout(title);
  log_routines::logout(fformat("(4x,9999i8)", {std::span<const int>(numbers)}));
  std::vector<float> row(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) row[static_cast<size_t>(j - 1)] = a[at(i, j, n)];
    log_routines::logout(fformat("(i4,9999f8.3)", {i, std::span<const float>(row)}));
  }
}

}  // namespace

// For Euclidean distances d(i) is the squared distance of entry i from the centroid and g(i, j)
// the inner product of the two positions seen from there. Two entries 2 apart: s = 4 / 4 = 1, both
// d are 4 / 2 - 1 = 1, and g is 1 on the diagonal and -1 off it. n must be at least 1.
void get_metric(const float* dist, int n, int ld, float* d, float* g) {
  float s = 0.0f;
  for (int i = 2; i <= n; ++i)
    for (int j = 1; j <= i - 1; ++j) s += dist[at(i, j, ld)] * dist[at(i, j, ld)];
  // Pairs were counted once, so this is half the mean over ordered pairs. n * n is an int product;
  // 46340 is the largest n whose square fits.
  s = s / static_cast<float>(n * n);
  for (int i = 1; i <= n; ++i) {
    float r = 0.0f;
    for (int j = 1; j <= n; ++j) r += dist[at(i, j, ld)] * dist[at(i, j, ld)];
    d[i - 1] = r / static_cast<float>(n) - s;
  }
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      const float x = dist[at(i, j, ld)];
      g[at(i, j, ld)] = (d[i - 1] + d[j - 1] - x * x) * 0.5f;
    }
}

void get_cartes(const float* eval, const float* evec, int n, int ld, float* cartes, int m) {
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= m; ++k) {
      // Distances that no Euclidean space can hold give negative eigenvalues; these put the
      // entries at 0 on that axis instead of reaching sqrt.
      const float f = eval[k - 1] > 1.0e-8f ? std::sqrt(eval[k - 1]) : 0.0f;
      // The indices swap: evec has an axis per column, cartes an entry per column. m must not
      // exceed the number of eigenvalues, which the command's count check sees to.
      cartes[at(k, i, m)] = f * evec[at(i, k, ld)];
    }
}

void get_dist(const float* cartes, float* dcomp, int n, int m, int ld) {
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      float s = 0.0f;
      for (int k = 1; k <= m; ++k) {
        const float e = cartes[at(k, i, m)] - cartes[at(k, j, m)];
        s += e * e;
      }
      dcomp[at(i, j, ld)] = std::sqrt(s);
    }
}

void principal_components(kor_file* in, std::string_view outfile, int m, int& ierr) {
  ierr = 0;
  const std::string name(file_routines::get_filename(in).trimmed());
  if (file_routines::output_is_input(outfile, name, kRoutine, ierr)) return;
  GString* line = g_string_new(nullptr);
  int n = 0;
  token_routines::dstr_readintsline(in, line, &n, 1, ierr);
  g_string_free(line, TRUE);
  if (ierr != 0) return;
  // As many entries as dimensions at least, and no more than the file holds.
  if (!compare_routines::labelled_matrix_count(in, name, n, std::max(m, 1), kRoutine, ierr)) return;

  garray<float, 2> cartes, dcomp, dist, evec, g;
  garray<float, 1> d, cumul, eval;
  garray<kor::chr, 1> labls{10};
  memory_array::alloc2real(cartes, 1, m, 1, n, false, kRoutine, "cartes");
  memory_array::alloc1real(d, 1, n, false, kRoutine, "d");
  memory_array::alloc1real(cumul, 1, n, false, kRoutine, "cumul");
  memory_array::alloc2real(dcomp, 1, n, 1, n, false, kRoutine, "dcomp");
  memory_array::alloc2real(dist, 1, n, 1, n, false, kRoutine, "dist");
  memory_array::alloc1real(eval, 1, n, false, kRoutine, "eval");
  memory_array::alloc2real(evec, 1, n, 1, n, false, kRoutine, "evec");
  memory_array::alloc2real(g, 1, n, 1, n, false, kRoutine, "g");
  memory_array::alloc1chr(labls, 1, n, false, kRoutine, "labls");

  line = g_string_new(nullptr);
  rddist(in, line, dist.data(), n, n, labls, ierr);
  g_string_free(line, TRUE);
  if (ierr != 0) return;
  // Distances are not below 0; a matrix that is not symmetric is used as it
  // stands, with a word.
  int ai = 0, aj = 0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      const float v = dist(i, j);
      // A value that is not a number passes this test and is caught later through the centred
      // matrix.
      if (v < 0.0f) {
        io_routines::wrtmsg(763, kRoutine, {.I = {i, j}, .R = {v}, .S = {name}});
        ierr = 1;
        return;
      }
      // Only the first differing pair is kept; ai doubles as the flag because indices start at 1.
      // Two values that are not numbers count as equal here, although they compare as different.
      if (ai == 0 && j > i && v != dist(j, i) && !(std::isnan(v) && std::isnan(dist(j, i)))) ai = i, aj = j;
    }
  if (ai != 0) io_routines::wrtmsg(764, kRoutine, {.I = {ai, aj}, .S = {name}});

  get_metric(dist.data(), n, n, d.data(), g.data());
  // Infinities, not-a-number values and distances whose squares overflow
  // leave the centred matrix without a decomposition.
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      if (!std::isfinite(g(i, j))) {
        // In float a distance of 2.0e19 is enough to get here: its square, 4.0e38, is beyond the
        // largest finite value.
        io_routines::wrtmsg(96, kRoutine, {.I = {i, j}, .S = {name}});
        ierr = 1;
        return;
      }
  algebra_routines::meigns(g.data(), eval.data(), evec.data(), n, n);
  get_cartes(eval.data(), evec.data(), n, n, cartes.data(), m);

  std::string head = "\\nprinc___> Principal components clustering\\n";
  head += "\\n          Input distance file    : ";
  head += name;
  head += "\\n          Output coordinates file: ";
  head += kor::trim_both(outfile);
  head += "\\n          Reduced number of dimensions         : ";
  head += fformat("(i6)", {m});
  head += "\\n\\n";
  log_routines::logout(head);
  log_routines::logout(fformat("(a4,3a18)", {std::string_view("#"), std::string_view("Eigenvalue"),
                                             std::string_view("Fract.of variance"),
                                             std::string_view("Cumul.fract.var.")}));
  // Negative eigenvalues count too, so the cumulative share can pass 1 on the way: 3, 1 and -1
  // total 3 and give 1, 1.333 and 1.
  float total = 0.0f;
  for (int k = 1; k <= n; ++k) total += eval(k);
  // Every distance zero: the shares are shown as zero.
  float c = 0.0f;
  for (int k = 1; k <= n; ++k) {
    c += eval(k);
    cumul(k) = total != 0.0f ? c / total : 0.0f;
    const float share = total != 0.0f ? eval(k) / total : 0.0f;
    log_routines::logout(fformat("(i4,3f18.6)", {k, eval(k), share, cumul(k)}));
  }
  log_routines::logout("\\n\\nCartesian coords in the lower dimensional space:");

  file_routines::output_file out;
  file_routines::openf_replace(out, outfile, ierr);
  if (ierr != 0) return;
  file_routines::writelinef(out, "#COLUMNS N S N N");
  file_routines::writelinef(out, "#  # LABEL         COORDINATES");
  for (int i = 1; i <= n; ++i) {
    // The m coordinates of an entry are contiguous because the dimension is the first index of
    // cartes.
    const std::span<const float> coords(&cartes(1, i), static_cast<size_t>(m));
    // The same 18 characters lead the report line and the file line.
    const std::string lead =
        fformat("(i4,1x,a1,a10,a1)", {i, std::string_view("'"), labls(i).view(), std::string_view("'")}) + " ";
    log_routines::logout(lead + fformat("(9999f10.4)", {coords}));
    file_routines::writetextf(out, lead);
    file_routines::writefloat_arrayf(out, "%10.4f", coords.data(), m);
    cio_routines::endlinef(out);
  }
  file_routines::closef_replace(out, outfile, ierr);
  if (ierr != 0) return;

  log_routines::logout("\\n\\nEigenvalue, normalized eigenvectors (columns): ");
  std::vector<float> row(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    // Eigenvectors are columns, so the eigenvalue that leads line i belongs to column i of the
    // table, not to the numbers beside it.
    for (int k = 1; k <= n; ++k) row[static_cast<size_t>(k - 1)] = evec(i, k);
    log_routines::logout(fformat("(i4,f15.4,9999f8.4)", {i, eval(i), std::span<const float>(row)}));
  }
  std::vector<int> numbers(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) numbers[static_cast<size_t>(i - 1)] = i;
  log_matrix(dist.data(), n, "\\n\\nOriginal distance matrix: ", numbers);
  get_dist(cartes.data(), dcomp.data(), n, m, n);
  log_matrix(dcomp.data(), n, "\\nDistance matrix recreated from the lower dim.space:", numbers);
  // g, decomposed, now holds the differences.
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) g(i, j) = dcomp(i, j) - dist(i, j);
  // Recreated minus read: a positive entry means the pair lies farther apart in the reduced space
  // than in the file.
  log_matrix(g.data(), n, "\\nDifference between the two matrices:", numbers);
}

}  // namespace principal_components_module
