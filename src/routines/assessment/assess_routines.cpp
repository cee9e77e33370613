/*
 * Scores a protein model with two tabulated potentials, one over pairs of CA and CB atoms and one
 * over the burial of CB atoms, and sets each energy against those of 200 shuffled sequences on the
 * same coordinates. PSZ_Assess drives the work: it reads the tables, lists the atoms, finds the
 * distance and burial bins once, and sums them again for every shuffle. The combined z-score, the
 * compactness and the sequence identity then give one score. Shuffling overwrites the residue
 * letters in the atom list, so native values must be taken before it or from a fresh list.
 */
#include "routines/assessment/assess_routines.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/assess_common.h"
#include "common/io_routines.h"
#include "exported/kor_file.h"
#include "korvanel.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "routines/text/memory_failure.h"

namespace assess_routines {

namespace {

constexpr int kShuffles = 200;
constexpr int kLineMax = 500;  // characters of a data line

const char* skip_blanks(const char* p, const char* end) {
  while (p < end && is_blank(*p)) ++p;
  return p;
}

// nint integers, then a finite value, separated by blanks.
bool parse_line(const char* p, const char* end, int nint, double& value) {
  for (int i = 0; i < nint; ++i) {
    p = skip_blanks(p, end);
    // from_chars accepts no leading plus sign, so one is stepped over here and again before the
    // value.
    if (p < end && *p == '+') ++p;
    long v = 0;
    auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc() || r.ptr == p) return false;
    p = r.ptr;
    // An integer must end at a blank or at the end of the line: in "3.5" the parse stops at the
    // point and the line is refused.
    if (p < end && !is_blank(*p)) return false;
  }
  p = skip_blanks(p, end);
  if (p < end && *p == '+') ++p;
  auto r = std::from_chars(p, end, value);
  // from_chars also reads "inf" and "nan", which would spoil every later sum, hence the test for a
  // finite value.
  if (r.ec != std::errc() || r.ptr == p || !std::isfinite(value)) return false;
  p = skip_blanks(r.ptr, end);
  return p == end;
}

// Through the file layer: a table may ship compressed (the pair table is
// pair.lib.gz, found under the name pair.lib).
int read_table(const char* routine, const char* file, double* table, long n, int nint) {
  // Values go into the table in file order. The integers of a line are checked for form but do not
  // place its value, so the file must list its cells with the last index running fastest, as the
  // sums address them. After a failure the table may be partly filled.
  kor_file* fh = kor_file_open(file, "r");
  if (!fh) {
    kor_logerror(routine, 1, "Cannot open file '%s' for reading", file);
    return 1;
  }
  // The whole file at once, cut into lines as the file layer reads every
  // text file: LF, CRLF and CR end them.
  char* text = nullptr;
  size_t length = 0;
  int err = 0;
  kor_file_read_contents(fh->fp, &text, &length, &err);
  long read = 0, lineno = 0;
  int status = err ? 1 : 0;
  const char* p = text;
  const char* const end = text ? text + length : nullptr;
  // Reading stops once n values are stored; lines after that are not examined.
  while (status == 0 && read < n) {
    if (p == end) {
      kor_logerror(routine, 8, "File '%s' ends after %ld of its %ld values", file, read, n);
      status = 1;
      break;
    }
    const char* e = p;
    while (e < end && *e != '\n' && *e != '\r') ++e;
    const char* line = p;
    const long len = static_cast<long>(e - p);
    // A CR LF pair is stepped over as one line end. Taken as two, it would leave an empty line,
    // which parse_line refuses.
    p = e == end ? end : e + (*e == '\r' && e + 1 < end && e[1] == '\n' ? 2 : 1);
    ++lineno;
    // Comment lines count in the line number of messages but not among the n values. The mark must
    // be the first character, and a blank line is an error.
    if (len > 0 && line[0] == '#') continue;
    double value = 0.0;
    if (len > kLineMax || std::memchr(line, '\0', static_cast<size_t>(len)) != nullptr ||
        !parse_line(line, line + len, nint, value)) {
      kor_logerror(routine, 8, "Line %ld of file '%s' is not a line of %d integers and a finite value", lineno,
                   file, nint);
      status = 1;
      break;
    }
    table[read++] = value;
  }
  g_free(text);
  int ierr = 0;
  kor_file_close(fh, &ierr);
  return status;
}

// The pair-potential type codes of a reduced pair list, the surface codes of
// a C-beta list.
void pair_types(lk_list::atom_list& list) {
  // The type depends on the residue letter and on whether the atom is CB, so it has to be set
  // again whenever thread_cells has changed the letters.
  for (auto& n : list) n.type = lk_list::pair_index(n.letter, n.atom_name == "CB");
}
void surface_types(lk_list::atom_list& list) {
  for (auto& n : list) n.type = lk_list::surface_index(n.res_name);
}

// One cell per residue of the list, from the letter of its first node.
std::vector<Residue_Cell> make_cells(const lk_list::atom_list& list) {
  // Nodes of one residue must be adjacent in the list, as a new cell starts wherever the residue
  // number changes.
  std::vector<Residue_Cell> cells;
  int last = 0;
  for (const auto& n : list)
    if (cells.empty() || n.res_number != last) {
      cells.push_back({n.letter, 0.0f});
      last = n.res_number;
    }
  return cells;
}

// The k-th residue of the list takes the letter of the k-th cell and its name.
void thread_cells(lk_list::atom_list& list, const std::vector<Residue_Cell>& cells) {
  // Walks the residues by the same change of number as make_cells, so cells must come from a list
  // with the same residues. Both letter and name are replaced because the pair types are derived
  // from the one and the surface types from the other.
  size_t k = 0;
  int last = 0;
  bool started = false;
  for (auto& n : list) {
    if (started && n.res_number != last) ++k;
    started = true;
    last = n.res_number;
    n.letter = cells[k].letter;
    n.res_name = lk_list::residue_name(n.letter);
  }
}

// Takes the number on the last node as the count, which relies on residues being numbered from 1
// without gaps in list order.
int count_residues(const lk_list::atom_list& list) { return list.empty() ? 0 : list.back().res_number; }

}  // namespace

// Flattens an index with the last dimension running fastest. With dimensions 40, 40, 7, 30 the
// index 1, 2, 3, 4 gives ((1 * 40 + 2) * 7 + 3) * 30 + 4 = 8914. A wrong number of dimensions or
// an index out of range is logged and gives -1.
long Get_MFP_Index(int ndim, const int* index, const int* dims) {
  if (ndim < 2 || ndim > 5) {
    kor_logerror("Get_MFP_Index", 6, "An array of %d dimensions is not defined", ndim);
    return -1;
  }
  long flat = 0;
  for (int d = 0; d < ndim; ++d) {
    if (index[d] < 0 || index[d] >= dims[d]) {
      kor_logerror("Get_MFP_Index", 6, "Index %d of dimension %d lies outside 0 to %d", index[d], d + 1,
                   dims[d] - 1);
      return -1;
    }
    flat = flat * dims[d] + index[d];
  }
  return flat;
}

int Read_MFP_Pair(const char* file, double* table, int d1, int d2, int d3, int d4) {
  return read_table("Read_MFP_Pair", file, table, static_cast<long>(d1) * d2 * d3 * d4, 4);
}

int Read_MFP_Surf(const char* file, double* table, int d1, int d2) {
  return read_table("Read_MFP_Surf", file, table, static_cast<long>(d1) * d2, 2);
}

// Collects the atom pairs that count and, for each, the part of the table index that depends on
// geometry alone. Shuffling changes types but not coordinates, so one result serves the native
// sequence and every shuffle.
std::vector<pair_term> pair_terms(const lk_list::atom_list& list, double cutoff, double width, int nbins) {
  std::vector<pair_term> terms;
  const int n = static_cast<int>(list.size());
  for (int a = 0; a < n; ++a) {
    for (int b = a + 1; b < n; ++b) {
      const auto& na = list[static_cast<size_t>(a)];
      const auto& nb = list[static_cast<size_t>(b)];
      // Pairs from different chains get a separation of 100 and so fall into the long-range class.
      // Within a chain separations 3 to 8 give classes 0 to 5, larger ones class 6, and closer
      // residues are left out.
      int sep = na.chain != nb.chain ? 100 : std::abs(na.res_number - nb.res_number);
      if (sep < 3) continue;
      int cls = sep <= 8 ? sep - 3 : 6;
      float d = lk_list::node_distance(na, nb);
      // Written with negations so that a distance that is not a number is dropped too; coincident
      // atoms, at distance 0, are also left out.
      if (!(d <= cutoff) || !(d > 0.0f)) continue;
      // Bins are closed at their upper edge: with width 0.5 a distance of 0.5 falls in bin 0 and
      // 7.3 in bin 14. For a separation of 5 and 30 bins the stored offset is then 2 * 30 + 14 =
      // 74.
      int k = static_cast<int>(std::ceil(static_cast<double>(d) / width)) - 1;
      if (k < 0) k = 0;
      if (k >= nbins) k = nbins - 1;
      terms.push_back({a, b, cls * nbins + k});
    }
  }
  return terms;
}

double sum_pair_terms(const lk_list::atom_list& list, const std::vector<pair_term>& terms, const double* table) {
  double e = 0.0;
  constexpr int stride = kPairDims[2] * kPairDims[3];
  for (const auto& t : terms) {
    int ta = list[static_cast<size_t>(t.a)].type, tb = list[static_cast<size_t>(t.b)].type;
    // The two types select a block of stride values and the stored offset the cell within it, the
    // same layout as in Get_MFP_Index. The type of the earlier atom comes first, so the table need
    // not be symmetric.
    e += table[static_cast<long>(ta * kPairDims[1] + tb) * stride + t.offset];
  }
  return e;
}

// Counts for each node the others within 10.0 and turns the count into a bin. The counts are
// cleared first because they are kept in the nodes and would otherwise add up over calls.
std::vector<int> surface_bins(lk_list::atom_list& list, double largest, double width, int nbins) {
  for (auto& n : list) n.neighbours = 0;
  const size_t n = list.size();
  for (size_t a = 0; a < n; ++a)
    for (size_t b = a + 1; b < n; ++b)
      if (lk_list::node_distance(list[a], list[b]) <= 10.0f) ++list[a].neighbours, ++list[b].neighbours;
  // A node without neighbours keeps -1, which sum_surface_terms skips. With width 2, counts 1 and
  // 2 give bin 0 and 7 gives bin 3; a count above largest goes to the last bin.
  std::vector<int> bins(n, -1);
  for (size_t a = 0; a < n; ++a) {
    double c = list[a].neighbours;
    if (c > largest)
      bins[a] = nbins - 1;
    else if (c > 0.0)
      bins[a] = std::min(nbins - 1, static_cast<int>(std::ceil(c / width)) - 1);
  }
  return bins;
}

double sum_surface_terms(const lk_list::atom_list& list, const std::vector<int>& bins, const double* table,
                         int nbins) {
  double e = 0.0;
  for (size_t a = 0; a < list.size(); ++a)
    if (bins[a] >= 0) e += table[list[a].type * nbins + bins[a]];
  return e;
}

double Calc_Pair_Energy(const lk_list::atom_list& list, const double* table, int ndim, const int* dims,
                        double cutoff, double width, double& energy) {
  energy = 0.0;
  if (ndim != 4) {
    kor_logerror("Calc_Pair_Energy", 6, "The pair table has 4 dimensions, not %d", ndim);
    // The impossible energy -1.0e30 goes to both the return value and the argument, so either one
    // shows the failure.
    return energy = -1.0e30;
  }
  energy = sum_pair_terms(list, pair_terms(list, cutoff, width, dims[3]), table);
  return energy;
}

double Calc_Surface_Energy(lk_list::atom_list& list, const double* table, int ndim, const int* dims,
                           double largest, double width, double& energy) {
  energy = 0.0;
  if (ndim != 2) {
    kor_logerror("Calc_Surface_Energy", 6, "The surface table has 2 dimensions, not %d", ndim);
    return energy = -1.0e30;
  }
  energy = sum_surface_terms(list, surface_bins(list, largest, width, dims[1]), table, dims[1]);
  return energy;
}

// Divides the summed residue volumes by the volume of a sphere whose diameter is the largest CA to
// CA distance. Only CA nodes count, so each residue enters once even when CB nodes are in the
// list. The volumes follow the residue letters, so the list must still carry the native sequence.
double Calc_Compactness(const lk_list::atom_list& list) {
  double volume = 0.0, dmax = -99999.0;
  for (size_t a = 0; a < list.size(); ++a) {
    if (list[a].atom_name != "CA") continue;
    volume += lk_list::residue_volume(list[a].letter);
    for (size_t b = a + 1; b < list.size(); ++b) {
      if (list[b].atom_name != "CA") continue;
      double d = lk_list::node_distance(list[a], list[b]);
      if (d > dmax) dmax = d;
    }
  }
  double r = dmax / 2.0;
  double pi = 4.0 * std::atan(1.0);
  return volume / (std::pow(r, 3.0) * 4.0 / 3.0 * pi);
}

double Obtain_Average(const double* values, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += values[i];
  return n > 0 ? sum / n : 0.0;
}

// Sample deviation with n - 1; fewer than two values give 0. The sum e of the deviations would be
// zero in exact arithmetic, and subtracting e * e / n removes its rounding error. For 1, 2, 3 the
// mean is 2, q is 2 and the result 1.
double Obtain_St_Dev(const double* values, int n) {
  if (n < 2) return 0.0;
  double m = Obtain_Average(values, n), e = 0.0, q = 0.0;
  for (int i = 0; i < n; ++i) {
    double d = values[i] - m;
    e += d;
    q += d * d;
  }
  double var = (q - e * e / n) / (n - 1);
  return std::sqrt(var > 0.0 ? var : 0.0);
}

double Obtain_Z_Score(double value, const double* values, int n) {
  double sd = Obtain_St_Dev(values, n);
  // Without any spread the score is undefined; 9999.0 stands for it and avoids the division by
  // zero.
  if (sd == 0.0) return 9999.0;
  return (value - Obtain_Average(values, n)) / sd;
}

// Subtractive generator over a table of 55 integers, used from index 1 to 55. A negative seed, or
// a state not yet initialized, rebuilds the table from the seed's magnitude; seed is then set to
// 1, so later calls continue the same stream. The result is the new integer scaled to the range 0
// to 1.
float Get_Random_Number(random_state& s, int& seed) {
  constexpr int32_t MBIG = 1000000000, MSEED = 161803398, MZ = 0;
  if (seed < 0 || !s.initialized) {
    s.initialized = true;
    int32_t mj = std::abs(MSEED - std::abs(seed)) % MBIG;
    s.table[55] = mj;
    int32_t mk = 1;
    for (int i = 1; i <= 54; ++i) {
      // 21 and 55 share no factor, so i from 1 to 54 reaches each of the slots 1 to 54 once; slot
      // 55 was filled before the loop.
      int ii = (21 * i) % 55;
      s.table[ii] = mk;
      mk = mj - mk;
      if (mk < MZ) mk += MBIG;
      mj = s.table[ii];
    }
    // Four passes mix the table by subtracting the entry 31 places further on, wrapping within 1
    // to 55; a negative difference is brought back by adding MBIG.
    for (int k = 1; k <= 4; ++k)
      for (int i = 1; i <= 55; ++i) {
        s.table[i] -= s.table[1 + (i + 30) % 55];
        if (s.table[i] < MZ) s.table[i] += MBIG;
      }
    // Both positions are advanced before use, so the first draw subtracts entry 32 from entry 1.
    // They stay 31 places apart, wrapping from 55 to 1.
    s.first = 0;
    s.second = 31;
    seed = 1;
  }
  if (++s.first == 56) s.first = 1;
  if (++s.second == 56) s.second = 1;
  int32_t mj = s.table[s.first] - s.table[s.second];
  if (mj < MZ) mj += MBIG;
  s.table[s.first] = mj;
  return static_cast<float>(mj * (1.0 / MBIG));
}

void Order_By_Key(std::vector<Residue_Cell>& cells) {
  // Keys all different (and numbers) leave the exchanges nothing to choose:
  // the cells end in ascending order of key, which a sort gives at once.
  // Equal keys end in the order the exchanges give them.
  const size_t n = cells.size();
  bool numbers = true;
  for (const auto& c : cells) numbers = numbers && !std::isnan(c.key);
  // std::sort needs a consistent order, which a key that is not a number would break; such input
  // goes to the exchanges below.
  if (numbers) {
    static std::vector<Residue_Cell> sorted;
    sorted = cells;
    std::sort(sorted.begin(), sorted.end(), [](const Residue_Cell& a, const Residue_Cell& b) { return a.key < b.key; });
    bool distinct = true;
    for (size_t p = 0; p + 1 < n && distinct; ++p) distinct = sorted[p].key < sorted[p + 1].key;
    if (distinct) {
      cells.swap(sorted);
      return;
    }
  }
  // Equal keys are exchanged as well, since the test is "not less": two cells A, B with the same
  // key end as B, A. Replacing this by a stable sort would change which sequence a shuffle yields.
  for (size_t p = 0; p + 1 < n; ++p)
    for (size_t q = p + 1; q < n; ++q)
      if (!(cells[p].key < cells[q].key)) std::swap(cells[p], cells[q]);
}

// Gives every cell a random key and orders the cells by it. For i above 0 the first draw gets seed
// -i and restarts the generator, so the keys depend on i alone; for i = 0 an initialized generator
// simply continues. The cells are permuted from their present order, so successive shuffles build
// on each other.
void Shuffle_Sequence(std::vector<Residue_Cell>& cells, int i, random_state& state) {
  int seed = -i;
  for (auto& c : cells) c.key = Get_Random_Number(state, seed);
  Order_By_Key(cells);
}

int Read_PSZ_Calibration(const char* file, psz_calibration& cal) {
  // Starting from the defaults means that a key absent from the file keeps its default. Keys may
  // come in any order, and a repeated one takes its last value.
  cal = psz_calibration();
  // Through the file layer, as the tables the calibration belongs to.
  kor_file* fh = file ? kor_file_open(file, "r") : nullptr;
  if (!fh) {
    kor_logerror("Read_PSZ_Calibration", 1, "Cannot open the PSZ calibration %s", file ? file : "");
    return 1;
  }
  char* line = nullptr;
  size_t cap = 0;
  int status = 0;
  ssize_t len = 0;
  while (status == 0 && (len = getline(&line, &cap, fh->fp)) >= 0) {
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = '\0';
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '#' || *p == '\0') continue;
    char key[32];
    double v = 0.0;
    int used = 0;
    // sscanf does not count %n in its result, so 2 means that key and number were both read. used
    // then lies past any trailing blanks, and anything left there makes the line invalid; it is
    // looked at only after the count has passed.
    if (len > kLineMax || std::memchr(line, '\0', static_cast<size_t>(len)) != nullptr ||
        std::sscanf(p, "%31s %lf %n", key, &v, &used) != 2 || p[used] != '\0' || !std::isfinite(v)) {
      status = 1;
    } else if (std::strcmp(key, "SCALE") == 0) {
      cal.scale = v;
    } else if (std::strcmp(key, "LENGTH_POWER") == 0) {
      cal.length_power = v;
    } else if (std::strcmp(key, "SHIFT") == 0) {
      cal.shift = v;
    } else {
      status = 1;
    }
    if (status != 0) kor_logerror("Read_PSZ_Calibration", 8, "Unreadable line in the PSZ calibration %s: %s", file, p);
  }
  // getline allocates with malloc, so the buffer goes back through free and not g_free.
  std::free(line);
  int ierr = 0;
  kor_file_close(fh, &ierr);
  return status;
}

// Returns 0 with result filled, when one is given, or 1 with result untouched. seq_id is a
// fraction from 0 to 1; a negative value means the identity stored in the model, which is a
// percentage.
int PSZ_Assess(const memory_model::model& mdl, const memory_libraries::libraries& libs, const char* surface_file,
               const char* pair_file, const char* chain, double seq_id, psz_result* result,
               const psz_calibration& cal) {
  const char* chain_text = chain ? chain : "_";
  kor_logout(">> Model assessment by PSZ potential\n");
  kor_logout("%-25s: %s", "Surface library", surface_file);
  kor_logout("%-25s: %s", "Pair library", pair_file);
  kor_logout("%-25s: %s", "Chain identifier", chain_text);

  std::vector<double> pair_table(kPairSize), surf_table(kSurfSize);
  if (Read_MFP_Pair(pair_file, pair_table.data(), 40, 40, 7, 30) != 0) return 1;
  if (Read_MFP_Surf(surface_file, surf_table.data(), 20, 20) != 0) return 1;

  char ch = chain_text[0] ? chain_text[0] : '_';
  lk_list::atom_list list;
  if (!lk_list::Read_PDB_File_1(mdl, libs, ch, list)) return 1;

  double s = seq_id < 0.0 ? static_cast<double>(mdl.seq_id) / 100.0 : seq_id;
  // Negated so that a value that is not a number is refused too. A stored identity of 35 becomes
  // 0.35 and passes; a negative stored one fails here.
  if (!(s >= 0.0 && s <= 1.0)) {
    kor_logerror("PSZ", 7,
                 "Sequence identity %.3f out of range - must be between\n0 and 100.\nSeq. ID is read from the "
                 "model.seq_id variable, which\nis obtained automatically from the REMARK lines of\n"
                 "KORVANEL-produced PDB files",
                 100.0 * s);
    return 1;
  }
  kor_logout("%-25s: %12.6f", "% sequence identity", 100.0 * s);

  if (!lk_list::Insert_CB_GLY(list)) return 1;
  lk_list::Remove_Atom(list, {"CA", "CB"});
  int nres = count_residues(list);
  if (nres < 2) {
    kor_logerror("PSZ", 10, "The chain has %d residues with C-alpha or C-beta atoms; at least 2 are needed", nres);
    return 1;
  }
  pair_types(list);
  // Compactness and native pair energy come before the first shuffle, because thread_cells
  // replaces the letters that they depend on.
  double compactness = Calc_Compactness(list);
  const auto pterms = pair_terms(list, 15.0, 0.5, kPairDims[3]);
  double e_pair = sum_pair_terms(list, pterms, pair_table.data());

  random_state rng;  // a fixed start for every assessment
  std::vector<double> shuffled_pair(kShuffles), shuffled_surf(kShuffles), shuffled_comb(kShuffles);
  auto cells = make_cells(list);
  // Each round moves letters between residues while the coordinates stay, so only the types and
  // the sum over pterms are worked out again.
  for (int i = 0; i < kShuffles; ++i) {
    Shuffle_Sequence(cells, i, rng);
    thread_cells(list, cells);
    pair_types(list);
    shuffled_pair[static_cast<size_t>(i)] = sum_pair_terms(list, pterms, pair_table.data());
  }

  // The list now carries the last shuffled sequence, so it is read afresh to get the native
  // residues and the atoms that were dropped back.
  if (!lk_list::Read_PDB_File_1(mdl, libs, ch, list) || !lk_list::Insert_CB_GLY(list)) return 1;
  lk_list::Remove_Atom(list, {"CB"});
  int ncb = count_residues(list);
  if (ncb < 2) {
    kor_logerror("PSZ", 10, "The chain has %d residues with C-beta atoms (real or virtual); at least 2 are needed",
                 ncb);
    return 1;
  }
  surface_types(list);
  const auto bins = surface_bins(list, 40.0, 2.0, kSurfDims[1]);
  double e_surf = sum_surface_terms(list, bins, surf_table.data(), kSurfDims[1]);
  // The cells are made again as well: residues may differ between the two lists, and thread_cells
  // needs one cell for each residue of the list it fills.
  cells = make_cells(list);
  for (int i = 0; i < kShuffles; ++i) {
    Shuffle_Sequence(cells, i, rng);
    thread_cells(list, cells);
    surface_types(list);
    shuffled_surf[static_cast<size_t>(i)] = sum_surface_terms(list, bins, surf_table.data(), kSurfDims[1]);
  }
  int length = ncb;

  double sd_pair = Obtain_St_Dev(shuffled_pair.data(), kShuffles);
  double sd_surf = Obtain_St_Dev(shuffled_surf.data(), kShuffles);
  // The floor keeps the divisions below finite when all shuffles give the same energy, as for a
  // chain of a single residue type; the negated test also catches a deviation that is not a
  // number.
  if (!(sd_pair > 1.0e-6)) sd_pair = 1.0e-6;
  if (!(sd_surf > 1.0e-6)) sd_surf = 1.0e-6;
  // Dividing by its own deviation puts each energy on a common scale, so neither potential
  // outweighs the other through its units.
  double e_comb = e_pair / sd_pair + e_surf / sd_surf;
  for (int i = 0; i < kShuffles; ++i) {
    size_t k = static_cast<size_t>(i);
    // The shuffled energies are combined with the same two deviations as the native one; otherwise
    // the z-score would compare unlike quantities.
    shuffled_comb[k] = shuffled_pair[k] / sd_pair + shuffled_surf[k] / sd_surf;
  }
  double z_pair = Obtain_Z_Score(e_pair, shuffled_pair.data(), kShuffles);
  double z_surf = Obtain_Z_Score(e_surf, shuffled_surf.data(), kShuffles);
  double z_comb = Obtain_Z_Score(e_comb, shuffled_comb.data(), kShuffles);
  // The sigmoid expects z-scores of the size its potentials give; ours are
  // brought to that size by the installation's calibration.
  const double z_sigmoid = cal.scale * z_comb * std::pow(100.0 / length, cal.length_power) + cal.shift;
  // The score nears 1 as the z-score falls, because the exponent then grows and the cosine is
  // below 1 for any identity above 0. With s = 0.3 and compactness 0.2, z = -2 gives about 0.16
  // and z = -4 about 0.71. An identity of 0 gives a score of 0.
  double score = 1.0 - std::pow(std::cos(s), (compactness + s) / std::exp(z_sigmoid));

  kor_logout("%-25s: %12d", "Sequence length", length);
  kor_logout("%-25s: %12.6f", "Compactness", compactness);
  kor_logout("%-25s: %12.6f", "Native energy (pair)", e_pair);
  kor_logout("%-25s: %12.6f", "Native energy (surface)", e_surf);
  kor_logout("%-25s: %12.6f", "Native energy (combined)", e_comb);
  kor_logout("%-25s: %12.6f", "Z score (pair)", z_pair);
  kor_logout("%-25s: %12.6f", "Z score (surface)", z_surf);
  kor_logout("%-25s: %12.6f", "Z score (combined)", z_comb);
  // Scale 1, power 0 and shift 0 leave the z-score unchanged, so the extra line is printed only
  // when the calibration alters something.
  if (cal.scale != 1.0 || cal.length_power != 0.0 || cal.shift != 0.0)
    kor_logout("%-25s: %12.6f", "Z score (calibrated)", z_sigmoid);
  kor_logout("%-25s: %12.6f\n", "PSZ score", score);

  if (result) {
    result->score = static_cast<float>(score);
    result->compactness = static_cast<float>(compactness);
    result->pair_energy = static_cast<float>(e_pair);
    result->surface_energy = static_cast<float>(e_surf);
    result->combined_energy = static_cast<float>(e_comb);
    result->pair_z = static_cast<float>(z_pair);
    result->surface_z = static_cast<float>(z_surf);
    result->combined_z = static_cast<float>(z_comb);
  }
  return 0;
}

}  // namespace assess_routines

extern "C" {

// Assesses with the configured library files, chain "_" and the identity stored in the model,
// which the negative seq_id selects. A calibration that cannot be read ends the call with a status
// of 1 before any assessment.
void kor_assess_psz(void* mdl, void* libs, float* score, float* compactness, float* pair_energy,
                    float* surface_energy, float* combined_energy, float* pair_z, float* surface_z,
                    float* combined_z, int* ierr) {
  if (!io_routines::handle_given(mdl, "kor_assess_psz", "mdl", ierr) ||
      !io_routines::handle_given(libs, "kor_assess_psz", "libs", ierr))
    return;
  const char* surf = nullptr;
  const char* pair = nullptr;
  kor_pszlibs_get(&surf, &pair);
  char* surf_name = kor_file_expand(surf ? surf : "");
  char* pair_name = kor_file_expand(pair ? pair : "");
  assess_routines::psz_result r{};
  // The installation's calibration, when it names one.
  assess_routines::psz_calibration cal;
  int status = 0;
  const std::string calibration(assess_common.pszlib.trimmed());
  if (!calibration.empty()) {
    char* name = kor_file_expand(calibration.c_str());
    status = assess_routines::Read_PSZ_Calibration(name, cal);
    g_free(name);
  }
  if (status == 0)
    status = memory_failure::guarded("kor_assess_psz", nullptr, 1, [&] {
      return assess_routines::PSZ_Assess(*static_cast<const memory_model::model*>(mdl),
                                         *static_cast<const memory_libraries::libraries*>(libs), surf_name,
                                         pair_name, "_", -999.0, &r, cal);
    });
  // Outputs are written only on success and only when score is given; each of the others may be
  // null on its own. After a failure the caller's variables keep their values.
  if (status == 0 && score) {
    *score = r.score;
    if (compactness) *compactness = r.compactness;
    if (pair_energy) *pair_energy = r.pair_energy;
    if (surface_energy) *surface_energy = r.surface_energy;
    if (combined_energy) *combined_energy = r.combined_energy;
    if (pair_z) *pair_z = r.pair_z;
    if (surface_z) *surface_z = r.surface_z;
    if (combined_z) *combined_z = r.combined_z;
  }
  if (ierr) *ierr = status;
  g_free(surf_name);
  g_free(pair_name);
}

void kor_assess_model(void* mdl, void* libs, const char* method, float* score, int* ierr) {
  int scratch_flag = 0;
  // A local flag replaces a null ierr, so the code below can write the status without testing the
  // pointer.
  if (!ierr) ierr = &scratch_flag;
  *ierr = 0;
  if (!io_routines::handle_given(mdl, "kor_assess_model", "mdl", ierr) ||
      !io_routines::handle_given(libs, "kor_assess_model", "libs", ierr))
    return;
  if (method && std::strcmp(method, "PSZ") == 0) {
    // Receives the seven values besides the score, which this call does not pass on.
    float scratch[7];
    kor_assess_psz(mdl, libs, score, &scratch[0], &scratch[1], &scratch[2], &scratch[3], &scratch[4], &scratch[5],
                   &scratch[6], ierr);
    return;
  }
  // No method means no assessment: score is left unchanged and ierr stays 0. The comparison above
  // is exact, so "psz" in lower case is refused below.
  if (!method || method[0] == '\0') return;
  kor_logerror("assess_model", 7, "Only \"PSZ\" is acceptable for assess_method");
  *ierr = 1;
}

}  // extern "C"
