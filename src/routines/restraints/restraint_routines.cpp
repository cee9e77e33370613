// Restraint-set operations, header queries and the excluded-pair table.
#include "routines/restraints/restraint_routines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/restr_common.h"
#include "common/sigma_common.h"
#include "common/special_common.h"
#include "memory/memory_hash_contacts.h"
#include "memory/memory_pseudo_atoms.h"
#include "memory/memory_restraints.h"
#include "routines/numerics/algebra_routines.h"
#include "memory/alloc_routines.h"
#include "exported/assert_routines.h"
#include "routines/records/check_routines.h"
#include "common/io_routines.h"

namespace restraint_routines {

using io_routines::wrtmsg;

namespace {

// Appends one restraint without picking it: header words h[0..nh), atoms and
// parameters copied (none of them may point into the set).
void append_unpicked(restraints& rsr, const int32_t* h, int nh, const int32_t* atoms, int natm, const float* params,
                     int npar) {
  // The set's counters do the bookkeeping: ncsr and ntcsr go up before the space check, which is
  // handed only the new parameter and atom counts. The data pointers below are taken after that
  // check, so they refer to the arrays as it leaves them.
  rsr.ncsr += 1;
  const int s = rsr.ntcsr + 1;
  rsr.ntcsr += nh;
  check_routines::chk_rsr_space(rsr, 1, npar, natm);
  const int i = rsr.ncsr;
  // Positions in the set count from 1. With ntcsr at 14 and seven header words, s is 15, the words
  // fill itcsr 15 to 21 and ntcsr ends at 21.
  rsr.ispec(i) = s;
  int32_t* a = rsr.indatm.data() + rsr.natmcsr;
  for (int k = 0; k < natm; ++k) a[k] = atoms[k];
  rsr.iatm(i) = rsr.natmcsr + 1;
  rsr.natmcsr += natm;
  float* p = rsr.pcsr.data() + rsr.nprmcsr;
  for (int k = 0; k < npar; ++k) p[k] = params[k];
  rsr.ipcsr(i) = rsr.nprmcsr + 1;
  rsr.nprmcsr += npar;
  int32_t* hh = rsr.itcsr.data() + (s - 1);
  for (int k = 0; k < nh; ++k) hh[k] = h[k];
}

}  // namespace

// Appends the restraint, then picks it by putting its index, the newest ncsr, at the end of
// indcsr. f.natm and f.npar are both header words and copy counts, so they must match the lengths
// of the two arrays.
void addone(restraints& rsr, const int32_t* atoms, const float* params, const header_fields& f) {
  const header_words h = make_header(f);
  append_unpicked(rsr, h.w, h.len, atoms, f.natm, params, f.npar);
  rsr.nselcsr += 1;
  rsr.indcsr(rsr.nselcsr) = rsr.ncsr;
}

void addone(restraints& rsr, const int32_t* atoms, int natm, const float* params, int npar, int form, int modality,
            int feature, int group) {
  addone(rsr, atoms, params,
         {.form = form, .modality = modality, .feature = feature, .group = group, .natm = natm, .npar = npar});
}

// Writes 3 * nfeat + 4 words, at least seven, so words must have room for them. The first feature
// comes from f; entry 0 of the three arrays is not read. A second feature lands in words 7, 8 and
// 9, which is where cmpr_binormal finds its modality.
void make_header(const header_fields& f, int nfeat, const int32_t* modalities, const int32_t* features,
                 const int32_t* atom_counts, int32_t* words) {
  const int32_t first[7] = {f.form, f.modality, f.feature, f.group, f.natm, f.npar, nfeat};
  std::copy(first, first + 7, words);
  for (int k = 2; k <= nfeat; ++k) {
    words[3 * k + 1] = modalities[k - 1];
    words[3 * k + 2] = features[k - 1];
    words[3 * k + 3] = atom_counts[k - 1];
  }
}

// Compacts the list in place and keeps its order: 5, 0, 7, -2 becomes 5, 7 with n = 2. The places
// beyond the new n keep their old contents.
void rmrsrs(int32_t* list, int& n) {
  int kept = 0;
  for (int k = 0; k < n; ++k)
    if (list[k] > 0) list[kept++] = list[k];
  n = kept;
}

// Counts list entries, not distinct atoms, so an atom listed twice counts twice. An atom number
// outside 1..natm stops the scan with ierr 1, and the count returned then covers only the atoms
// before it.
int nselat(const int32_t* atoms, int n, const int32_t* selected, int natm, int& ierr) {
  ierr = 0;
  int count = 0;
  for (int k = 0; k < n; ++k) {
    const int a = atoms[k];
    if (a < 1 || a > natm) {
      wrtmsg(596, "nselat", {.I = {a, natm}});
      ierr = 1;
      return count;
    }
    if (selected[a - 1]) ++count;
  }
  return count;
}

void check_nphycns(int n, std::string_view name, std::string_view routine, int& ierr) {
  ierr = 0;
  if (n != restr_common.nphycns) {
    io_routines::wrtmsg(683, routine, {.I = {restr_common.nphycns, n}, .S = {name}});
    ierr = 1;
  }
}

// Returns the first entry in kfirst..klast that matches the types read forwards or backwards, so
// an earlier general entry wins over a later specific one. Returns 0 when none matches, and kfirst
// without looking when n is not positive.
int ifndprms(kor::ftext_list types, int n, const kor::garray<kor::chr, 2>& table, int kfirst, int klast,
             name_match_fn match) {
  if (n <= 0) return kfirst;
  for (int k = kfirst; k <= klast; ++k) {
    bool all = true;
    for (int i = 1; i <= n && all; ++i) all = match(table(i, k), types.at1(i));
    if (all) return k;
    all = true;
    // The same tuple from its other end: A-B-C and C-B-A name one angle, so the library needs only
    // one of them. The match function gets the table's name first here too.
    for (int i = 1; i <= n && all; ++i) all = match(table(n + 1 - i, k), types.at1(i));
    if (all) return k;
  }
  return 0;
}

// Gives the 12th and 6th roots of the Lennard-Jones coefficients: a to the 12th is 4 * e *
// sigma^12 and b to the 6th is 4 * e * sigma^6, each with sigma scaled. The divisor 1.122462 is
// the sixth root of 2, which turns the distance of the minimum into sigma.
void lnrdcrm(float scale, const float* eps, const float* r, kor::garray<float, 2>& a, kor::garray<float, 2>& b,
             int n, int& ierr) {
  ierr = 0;
  for (int i = 1; i <= n; ++i) {
    for (int j = i; j <= n; ++j) {
      // Well depths are expected as zero or negative numbers, so the product of two is not
      // negative and its root is real. A positive one ends the call with ierr 1 and leaves the
      // tables filled only up to the pair before it.
      if (eps[i - 1] > 0.0f) {
        wrtmsg(275, "lnrdcrm", {.R = {eps[i - 1]}});
        ierr = 1;
        return;
      }
      if (eps[j - 1] > 0.0f) {
        wrtmsg(275, "lnrdcrm", {.R = {eps[j - 1]}});
        ierr = 1;
        return;
      }
      const float e = std::sqrt(eps[i - 1] * eps[j - 1]);
      const float sigma = (r[i - 1] + r[j - 1]) / 1.122462f;
      const float fe = 4.0f * e;
      a(i, j) = std::pow(fe, 1.0f / 12.0f) * sigma * scale;
      b(i, j) = std::pow(fe, 1.0f / 6.0f) * sigma * scale;
      a(j, i) = a(i, j);
      b(j, i) = b(i, j);
    }
  }
}

namespace {
constexpr float kForceSd = 0.54318464f;
}

// Standard deviation from force constant, the inverse of st2for over the ordinary range: k = 4
// gives about 0.2716, and st2for turns that back into 4. A k near zero or negative gets a message
// and a huge deviation, which avoids dividing by zero or taking the root of a negative number.
float for2st(float k) {
  if (k < 1.0e-6f) {
    wrtmsg(438, "for2st", {.R = {k}});
    return 1.0e10f;
  }
  return kForceSd / std::sqrt(k);
}

float st2for(float sd) {
  if (sd < 1.0e-6f) {
    wrtmsg(437, "st2for", {.R = {sd}});
    return 1.0e-10f;
  }
  const float q = kForceSd / sd;
  return q * q;
}

// Both limits are inclusive. With is_signed the order matters: i = 5, j = 3 gives 2 and lies
// within 1..2, while i = 3, j = 5 gives -2 and does not.
bool covalent_dist_pept_sign(int i, int j, bool is_signed, int lo, int hi) {
  const int d = is_signed ? i - j : std::abs(i - j);
  return lo <= d && d <= hi;
}

bool covalent_dist_pept(int i, int j, int lo, int hi, const kor::garray<int32_t, 2>& /*ss*/, int /*nss*/) {
  const int d = std::abs(i - j);
  return lo <= d && d <= hi;
}

// Measures the separation along the chain and also through each disulfide, where crossing the
// bridge counts as one step. For residues 10 and 50 with a bridge 12-48 the chain distance is 40,
// but the way through the bridge is 2 + 2 + 1 = 5, which is within an upper limit of 10. Each
// route uses one bridge; paths through two are not tried.
bool covalent_dist_ss(int i, int j, int lo, int hi, const kor::garray<int32_t, 2>& ss, int nss) {
  const int d = std::abs(i - j);
  if (d < lo) return false;
  bool over = d > hi;
  for (int m = 1; m <= nss; ++m) {
    const int b1 = ss(1, m);
    const int b2 = ss(2, m);
    const int d1 = std::abs(i - b1) + std::abs(j - b2) + 1;
    const int d2 = std::abs(j - b1) + std::abs(i - b2) + 1;
    // One route shorter than lo settles the answer, whatever the other bridges give. The upper
    // limit works the other way round: a single route within hi is enough, so that decision waits
    // until the loop ends.
    if (d1 < lo || d2 < lo) return false;
    if (d1 <= hi || d2 <= hi) over = false;
  }
  return !over;
}

namespace {
// Header, parameters and modality of a restraint of the set.
struct mode_view {
  const float* p;
  int m;
};
// The second header word is the modality m. The helpers below read the parameters as blocks of m:
// weights first, then means, then standard deviations, the layout addrsr_distance writes for its
// multi-Gaussian form.
mode_view modes(int irsr, const restraints& rsr) {
  return {rsr.pcsr.data() + (rsr.ipcsr(irsr) - 1), rsr.itcsr(rsr.ispec(irsr) + 1)};
}
}  // namespace

// Finds the mode with the smallest mean and returns its number from 1. The strict comparison keeps
// the lower-numbered mode on a tie.
int iming1(int irsr, const restraints& rsr) {
  const mode_view v = modes(irsr, rsr);
  int best = 1;
  for (int k = 2; k <= v.m; ++k)
    if (v.p[v.m + k - 1] < v.p[v.m + best - 1]) best = k;
  return best;
}

int imaxg1(int irsr, const restraints& rsr) {
  const mode_view v = modes(irsr, rsr);
  int best = 1;
  for (int k = 2; k <= v.m; ++k)
    if (v.p[v.m + k - 1] > v.p[v.m + best - 1]) best = k;
  return best;
}

// Modes count from 1. With three modes, the mean of mode 2 is p[4] and its standard deviation,
// read by rstdv1, is p[7].
float rmean1(int irsr, int mode, const restraints& rsr) {
  const mode_view v = modes(irsr, rsr);
  return v.p[v.m + mode - 1];
}

float rstdv1(int irsr, int mode, const restraints& rsr) {
  const mode_view v = modes(irsr, rsr);
  return v.p[2 * v.m + mode - 1];
}

void append_excluded_pair(restraints& rsr, int a, int b) {
  rsr.nexcl += 1;
  if (rsr.nexcl > rsr.maxexcl) {
    // Grows by half, to at least 20 places: an empty table goes to 20, and the 21st pair takes it
    // to 30.
    rsr.maxexcl = std::max(3 * rsr.maxexcl / 2, std::max(rsr.nexcl, 20));
    alloc_routines::amaxrestraints(rsr);
  }
  // Stored with the smaller atom first. Repeated pairs are not looked for here; mkexcl_anew drops
  // them when it builds the table.
  rsr.iexcl(1, rsr.nexcl) = std::min(a, b);
  rsr.iexcl(2, rsr.nexcl) = std::max(a, b);
}

void append_pseudo_atom(memory_pseudo_atoms::pseudo_atoms& psd, int atom, int type, const int32_t* atoms, int n) {
  const int k = psd.npsd + 1;
  // The pseudo atoms and the list of their defining atoms fill at different rates, so each has its
  // own capacity check. The counts in use go up only after both, so during the growth calls they
  // still describe just what is stored.
  if (k > psd.maxpsd) {
    psd.maxpsd = std::max(k, psd.maxpsd + 20);
    alloc_routines::amaxpseudo_atoms(psd);
  }
  if (psd.nindpsd + n > psd.maxindpsd) {
    psd.maxindpsd = std::max(psd.nindpsd + n, psd.maxindpsd + 20);
    alloc_routines::amaxpseudo_atoms(psd);
  }
  psd.npsd = k;
  psd.iatpsd(k) = atom;
  psd.ipstyp(k) = type;
  psd.npsdef(k) = n;
  // Start of this pseudo atom's entries in the shared indpsd list, counted from 1: with 6 places
  // used and n = 4, ipsd is 7 and the atoms take places 7 to 10.
  psd.ipsd(k) = psd.nindpsd + 1;
  std::copy(atoms, atoms + n, psd.indpsd.data() + psd.nindpsd);
  psd.nindpsd += n;
}

// ---- the excluded-pair table ------------------------------------------

void intsrt(int a, int b, int& lo, int& hi) {
  if (a >= b) {
    lo = b;
    hi = a;
  } else {
    lo = a;
    hi = b;
  }
}

// Buckets a pair by the remainder of j - i on division by 8 and by j. With natm = 100 and 800
// buckets, the pair 3, 14 has remainder 3 and key 314, hence bucket 315. For ordered atoms within
// the model and 8 * natm buckets, two pairs share a bucket only if they have the same j and their
// first atoms differ by a multiple of 8. Lookups must pass the natm the table was built with.
int indhash(int i, int j, int natm, const hash_contacts& table) {
  const int d = j - i;
  // The remainder takes the sign of d, so i must not exceed j; otherwise the key can turn
  // negative. The table builder sorts each pair with intsrt for this reason.
  const int m = d - 8 * (d / 8);
  // 64-bit: m * natm + j stays exact for every model size; the remainder
  // of a key within 32 bits is taken in 32 bits (the same bucket, sooner).
  const int64_t key = int64_t(m) * natm + j;
  if (key >= 0 && key <= int64_t{UINT32_MAX} && table.nbuckets > 0)
    return static_cast<int>(static_cast<uint32_t>(key) % static_cast<uint32_t>(table.nbuckets)) + 1;
  return static_cast<int>(key % table.nbuckets) + 1;
}

// Adds the pair without looking for it first; the caller tests that beforehand through
// gethash_blk.
void puthash(int i, int j, int natm, hash_contacts& table) {
  const int ih = indhash(i, j, natm, table);
  KOR_ASSERT(ih <= table.nbuckets && ih >= 1);
  const int k = table.nentries(ih) + 1;
  table.nentries(ih) = k;
  // One full bucket raises maxentries, the row count shared by all buckets, so the arrays grow for
  // every bucket at once.
  if (k > table.maxentries) {
    table.maxentries = k;
    alloc_routines::amaxhash_contacts(table);
  }
  table.ientry(k, ih) = i;
  table.jentry(k, ih) = j;
  memory_hash_contacts::touch(table);
}

// The sense is inverted: 0 means the pair is in the table, 1 that it is not. The pair must come in
// the order it was stored, smaller atom first, or it will not be found.
int gethash_noblk(int i, int j, const hash_contacts& table, int natm) {
  const int ih = indhash(i, j, natm, table);
  const int n = table.nentries(ih);
  for (int k = 1; k <= n; ++k)
    if (table.ientry(k, ih) == i && table.jentry(k, ih) == j) return 0;
  return 1;
}

int gethash_blk(int i, int j, const kor::garray<int32_t, 1>& iatttyp, const kor::garray<int32_t, 1>& iresatm, int natm,
                const hash_contacts& table) {
  // An atom-type code below 1 names no type: no atom is then of the
  // undefined type.
  const int und = special_common.iatund;
  // Two atoms of the undefined type are judged by residue alone, without the table: 0 in the same
  // residue, 1 otherwise. As the builder asks this function before storing, such a pair within one
  // residue does not enter the table.
  if (und > 0 && iatttyp(i) == und && iatttyp(j) == und) return iresatm(i) == iresatm(j) ? 0 : 1;
  return gethash_noblk(i, j, table, natm);
}

namespace {

// Whether the table's arrays are allocated and hold its buckets: a count
// for each, and maxentries pairs in each.
bool holds(const hash_contacts& t) {
  // Lower bounds must be 1 because the builder and the comparison walk the raw storage from its
  // first element. Larger upper bounds are fine, as capacity may exceed use.
  auto covers = [&](const kor::garray<int32_t, 2>& a) {
    return a.allocated() && a.lb(1) == 1 && a.ub(1) >= t.maxentries && a.lb(2) == 1 && a.ub(2) >= t.nbuckets;
  };
  return t.nentries.allocated() && t.nentries.lb(1) == 1 && t.nentries.ub(1) >= t.nbuckets && covers(t.ientry) &&
         covers(t.jentry);
}

// One source of the table as it stands in memory: the storage of its first
// n columns (every row of them), or of its first n values. An array that is
// not allocated from 1 or holds fewer columns than n has no such block: its
// table is then built again.
struct source_block {
  const int32_t* at = nullptr;
  size_t n = 0;
  bool whole = true;
};

source_block columns_of(const kor::garray<int32_t, 2>& a, int n, int last) {
  // An empty source is a block of length 0 that still counts as whole, so an unallocated array
  // with nothing in use does not force a rebuild.
  if (n <= 0) return {};
  if (!a.allocated() || a.lb(1) != 1 || a.lb(2) != 1 || a.ub(1) < last || a.ub(2) < n) return {nullptr, 0, false};
  // The first index runs fastest, so n whole columns lie next to each other: 500 bonds in an array
  // of two rows make one block of 1000 values.
  return {a.data(), static_cast<size_t>(a.ub(1)) * static_cast<size_t>(n), true};
}

source_block values_of(const kor::garray<int32_t, 1>& a, int n) {
  if (n <= 0) return {};
  if (!a.allocated() || a.lb(1) != 1 || a.ub(1) < n) return {nullptr, 0, false};
  return {a.data(), static_cast<size_t>(n), true};
}

// The table mkexcl made last, with what it was made from: a call with the
// same sources on the same table, which nobody has changed since, would
// make it again entry for entry, so it is left as it is. The sources are
// compared where they stand, block by block with a copy of each (every row
// of the columns in use, so a change to an atom the table does not read
// builds it again, to the same table). The table is compared with what it
// held when it was made where its readers look: its sizes, the count of
// every bucket and the pairs stored in it (not the places beyond the
// counts, which nothing reads), also where it was changed in place without
// a new stamp.
struct excluded_pairs_made {
  const hash_contacts* table = nullptr;
  bool valid = false;
  int natm = 0, nexcl = 0, nbnd = 0, nang = 0, ndih = 0, und = 0;
  bool flags[4] = {};
  std::vector<size_t> source_sizes;  // of each block, in order
  std::vector<int32_t> sources;      // the blocks end to end
  int nbuckets = 0, maxbuckets = 0, maxentries = 0;
  std::vector<int32_t> counts, pairs;  // per bucket its count; its pairs (i, j), bucket by bucket

  bool same_sources(const std::vector<source_block>& blocks) const {
    if (blocks.size() != source_sizes.size()) return false;
    size_t at = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
      const source_block& s = blocks[b];
      // The lengths are compared before the contents, which keeps the comparison below inside the
      // stored copy. An empty block skips it, since its pointer may be null.
      if (!s.whole || s.n != source_sizes[b]) return false;
      if (s.n && std::memcmp(sources.data() + at, s.at, sizeof(int32_t) * s.n) != 0) return false;
      at += s.n;
    }
    return true;
  }
  void keep_sources(const std::vector<source_block>& blocks) {
    source_sizes.clear();
    sources.clear();
    for (const source_block& s : blocks) {
      source_sizes.push_back(s.n);
      sources.insert(sources.end(), s.at, s.at + s.n);
    }
  }
  bool table_unchanged(const hash_contacts& t) const {
    // The remembered address is only compared, not followed, so it does no harm if the earlier
    // table no longer exists. The sizes and holds come first because the raw reads below rely on
    // them.
    if (table != &t || nbuckets != t.nbuckets || maxbuckets != t.maxbuckets || maxentries != t.maxentries ||
        !holds(t))
      return false;
    if (nbuckets <= 0) return true;
    if (std::memcmp(counts.data(), t.nentries.data(), sizeof(int32_t) * static_cast<size_t>(nbuckets))) return false;
    // Bucket b's pairs start at (b - 1) rows of each array (both from 1,
    // as holds makes sure); the differences gathered without a branch.
    const int32_t* first = t.ientry.data();
    const int32_t* second = t.jentry.data();
    const size_t rows_i = static_cast<size_t>(t.ientry.ub(1)), rows_j = static_cast<size_t>(t.jentry.ub(1));
    const int32_t* kept = pairs.data();
    int32_t differ = 0;
    for (size_t b = 0; b < static_cast<size_t>(nbuckets); ++b) {
      const int32_t* fi = first + b * rows_i;
      const int32_t* fj = second + b * rows_j;
      // Each exclusive-or is 0 only for equal numbers, and the or collects every bit that differs:
      // 12 against 13 leaves 1, and nothing later can clear it. The stored counts can bound the
      // loop because they were just found equal to the table's own.
      for (int k = 0, n = counts[b]; k < n; ++k, kept += 2) differ |= (fi[k] ^ kept[0]) | (fj[k] ^ kept[1]);
    }
    return differ == 0;
  }
  void keep_table(const hash_contacts& t) {
    table = &t;
    nbuckets = t.nbuckets, maxbuckets = t.maxbuckets, maxentries = t.maxentries;
    counts.clear();
    pairs.clear();
    for (int b = 1; b <= nbuckets; ++b) {
      const int n = t.nentries(b);
      counts.push_back(n);
      for (int k = 1; k <= n; ++k) pairs.push_back(t.ientry(k, b)), pairs.push_back(t.jentry(k, b));
    }
  }
};

void mkexcl_anew(int nexcl, const kor::garray<int32_t, 2>& iexcl, const kor::garray<int32_t, 2>& bonds, int nbnd,
                 const kor::garray<int32_t, 2>& angles, int nang, const kor::garray<int32_t, 2>& dihedrals, int ndih,
                 bool use_bonds, bool use_angles, bool use_dihedrals, bool use_explicit, hash_contacts& table,
                 const kor::garray<int32_t, 1>& iatttyp, const kor::garray<int32_t, 1>& iresatm, int natm);

}  // namespace

void mkexcl(int nexcl, const kor::garray<int32_t, 2>& iexcl, const kor::garray<int32_t, 2>& bonds, int nbnd,
            const kor::garray<int32_t, 2>& angles, int nang, const kor::garray<int32_t, 2>& dihedrals, int ndih,
            bool use_bonds, bool use_angles, bool use_dihedrals, bool use_explicit, hash_contacts& table,
            const kor::garray<int32_t, 1>& iatttyp, const kor::garray<int32_t, 1>& iresatm, int natm) {
  // A single record serves all calls, so calls that alternate between two tables rebuild each
  // time.
  static excluded_pairs_made made;
  const int und = special_common.iatund;
  // The sources in use, in the order the table takes them.
  std::vector<source_block> blocks;
  if (use_bonds) blocks.push_back(columns_of(bonds, nbnd, 2));
  if (use_angles) blocks.push_back(columns_of(angles, nang, 3));
  if (use_dihedrals) blocks.push_back(columns_of(dihedrals, ndih, 4));
  if (use_explicit) blocks.push_back(columns_of(iexcl, nexcl, 2));
  // Atom types and residues influence the table only through the undefined-type rule in
  // gethash_blk, so they are compared only when that type is defined.
  if (und > 0 && natm > 0) {
    blocks.push_back(values_of(iatttyp, natm));
    blocks.push_back(values_of(iresatm, natm));
  }
  const bool flags[4] = {use_bonds, use_angles, use_dihedrals, use_explicit};
  // A count matters only if its source is in use: with use_bonds off, a different nbnd does not
  // cause a rebuild.
  if (made.valid && made.natm == natm && made.und == und && (!use_bonds || made.nbnd == nbnd) &&
      (!use_angles || made.nang == nang) && (!use_dihedrals || made.ndih == ndih) &&
      (!use_explicit || made.nexcl == nexcl) && std::equal(flags, flags + 4, made.flags) &&
      made.same_sources(blocks) && made.table_unchanged(table))
    return;
  // Cleared before the work starts, so a rebuild that does not run to its end leaves no record
  // that a later call could match.
  made.valid = false;
  mkexcl_anew(nexcl, iexcl, bonds, nbnd, angles, nang, dihedrals, ndih, use_bonds, use_angles, use_dihedrals,
              use_explicit, table, iatttyp, iresatm, natm);
  made.natm = natm, made.und = und, made.nbnd = nbnd, made.nang = nang, made.ndih = ndih, made.nexcl = nexcl;
  std::copy(flags, flags + 4, made.flags);
  // A source without a block of its own is never taken as unchanged.
  made.keep_sources(blocks);
  made.keep_table(table);
  made.valid = std::all_of(blocks.begin(), blocks.end(), [](const source_block& s) { return s.whole; });
}

namespace {

void mkexcl_anew(int nexcl, const kor::garray<int32_t, 2>& iexcl, const kor::garray<int32_t, 2>& bonds, int nbnd,
                 const kor::garray<int32_t, 2>& angles, int nang, const kor::garray<int32_t, 2>& dihedrals, int ndih,
                 bool use_bonds, bool use_angles, bool use_dihedrals, bool use_explicit, hash_contacts& table,
                 const kor::garray<int32_t, 1>& iatttyp, const kor::garray<int32_t, 1>& iresatm, int natm) {
  // Eight buckets per atom, one for each remainder that indhash can give an ordered pair.
  table.nbuckets = 8 * natm;
  memory_hash_contacts::touch(table);
  if (table.nbuckets > table.maxbuckets || !holds(table)) alloc_routines::amaxhash_contacts(table);
  // With no atoms there are no buckets, and the hash would divide by zero; the table simply stays
  // empty.
  if (table.nbuckets < 1) return;
  // Zeroing the counts empties the table. Old pairs may remain in the storage, but readers stop at
  // the count.
  int32_t* counts = table.nentries.data();
  for (int b = 0; b < table.nbuckets; ++b) counts[b] = 0;
  // Adds a pair in sorted order unless gethash_blk reports it as already excluded. A pair that is
  // both a bond and an explicit exclusion, or that forms the ends of two dihedrals in a ring, is
  // thus normally stored once.
  auto add = [&](int a1, int a2) {
    int lo, hi;
    intsrt(a1, a2, lo, hi);
    if (gethash_blk(lo, hi, iatttyp, iresatm, natm, table) == 1) puthash(lo, hi, natm, table);
  };
  if (use_bonds)
    for (int k = 1; k <= nbnd; ++k) add(bonds(1, k), bonds(2, k));
  // Only the end atoms of an angle are added, and likewise of a dihedral. The inner pairs come
  // from the bonds and angles, so they are missing if those flags are off.
  if (use_angles)
    for (int k = 1; k <= nang; ++k) add(angles(1, k), angles(3, k));
  if (use_dihedrals)
    for (int k = 1; k <= ndih; ++k) add(dihedrals(1, k), dihedrals(4, k));
  if (use_explicit)
    for (int k = 1; k <= nexcl; ++k) add(iexcl(1, k), iexcl(2, k));
}

}  // namespace

// Stops at the first atom outside 1..natm and reports the pair's position, the atom and natm. On
// success ierr is left as it was, so the caller must have cleared it.
bool excluded_pairs_in_model(const restraints& rsr, int natm, std::string_view routine, int& ierr) {
  for (int k = 1; k <= rsr.nexcl; ++k) {
    for (int e = 1; e <= 2; ++e) {
      const int a = rsr.iexcl(e, k);
      if (a < 1 || a > natm) {
        wrtmsg(919, routine, {.I = {k, a, natm}});
        ierr = 1;
        return false;
      }
    }
  }
  return true;
}

// ---- restraint derivation ------------------------------------------------

namespace {

// Normalises raw weights r[0..n) into w (messages 395 and 396 as wghts1).
void normalise_raw(float* r, float* w, int n, int& ierr) {
  float sum = 0.0f;
  for (int t = 0; t < n; ++t) {
    if (r[t] < 0.0f) {
      wrtmsg(395, "wghts1", {.R = {r[t]}});
      // Negative weights are reported and count as 0, so 1, -0.5, 3 becomes 0.25, 0, 0.75. If
      // almost nothing is left to divide by, ierr is set and w is not written.
      r[t] = 0.0f;
    }
  }
  for (int t = 0; t < n; ++t) sum += r[t];
  if (sum < 1.0e-5f) {
    wrtmsg(396, "wghts1", {.R = {sum}});
    ierr = 1;
    return;
  }
  for (int t = 0; t < n; ++t) w[t] = r[t] / sum;
}

// Template weights of the k rows of the table: local similarity (column 5)
// or identity (column 3).
void template_weights(bool local, const template_table& tt, int k, std::vector<float>& w, int& ierr) {
  w.assign(static_cast<size_t>(std::max(k, 0)), 0.0f);
  if (local)
    wghts1l(tt.column(5), w.data(), k, ierr);
  else
    wghts1(tt.column(3), w.data(), k, ierr);
}

}  // namespace

// The raw weight is x plus a multiple of its square, so a higher x gains more than in proportion:
// 0.5 and 1 give about 1.316 and 4.265, hence weights of 0.24 and 0.76.
void wghts1(const float* x, float* w, int n, int& ierr) {
  ierr = 0;
  if (n <= 0) return;
  std::vector<float> r(static_cast<size_t>(n));
  for (int t = 0; t < n; ++t) r[t] = (1.0f * x[t] + 0.0f) + 3.264654f * x[t] * x[t];
  normalise_raw(r.data(), w, n, ierr);
}

void wghts1l(const float* x, float* w, int n, int& ierr) {
  ierr = 0;
  if (n <= 0) return;
  std::vector<float> r(static_cast<size_t>(n));
  for (int t = 0; t < n; ++t) {
    // A negative similarity counts as 0 (the power of a negative number has
    // no real value).
    const float v = x[t] > 0.0f ? x[t] : 0.0f;
    // The weight falls as the value rises: 0 gives about 1.033 and 1 about 0.040. The added
    // constant is a floor, so a distant template keeps a small share and the sum cannot reach the
    // near-zero error in normalise_raw.
    r[t] = std::exp(-4.983197f * std::pow(v, 1.799637f)) + 0.033123f;
  }
  normalise_raw(r.data(), w, n, ierr);
}

void weights2(float* wmode, int /*nbinx*/, const float* wt, const float* pdf, int nt, int ldpdf, const float* wdef,
              int nclass) {
  if (nt > 0) {
    for (int c = 0; c < nclass; ++c) {
      float sum = 0.0f;
      for (int t = 0; t < nt; ++t) sum += wt[t] * pdf[t + static_cast<size_t>(ldpdf) * c];
      wmode[c] = sum;
    }
  } else {
    for (int c = 0; c < nclass; ++c) wmode[c] = wdef[c];
  }
}

// Evaluates a full polynomial of degree 1 to 4 in nx variables, with the degree inferred from the
// number of coefficients. Three variables allow 4, 10, 20 or 35 coefficients; another count gives
// message 399 and ierr 1.
float stdev(const float* x, int nx, const float* a, int na, int& ierr) {
  ierr = 0;
  // The counts that make a complete polynomial.
  int fits = 1 + nx;
  bool ok = na == fits;
  int c = nx * (nx + 1) / 2;
  if (!ok && na > fits) ok = na == (fits += c);
  c = nx * (nx + 1) * (nx + 2) / 6;
  if (!ok && na > fits) ok = na == (fits += c);
  c = nx * (nx + 1) * (nx + 2) * (nx + 3) / 24;
  if (!ok && na > fits) ok = na == (fits += c);
  if (!ok || na > kor_maxna) {
    wrtmsg(399, "stdev");
    ierr = 1;
    return 0.0f;
  }
  // Coefficients are used strictly in sequence: the constant, the linear terms, then products with
  // non-decreasing indices, so x0*x1 appears once and x1*x0 does not. The sum ends at the degree
  // where the coefficients run out.
  int k = 0;
  float sum = a[k++];
  for (int i = 0; i < nx; ++i) sum += a[k++] * x[i];
  if (k == na) return sum;
  for (int i = 0; i < nx; ++i)
    for (int j = i; j < nx; ++j) sum += a[k++] * x[i] * x[j];
  if (k == na) return sum;
  for (int i = 0; i < nx; ++i)
    for (int j = i; j < nx; ++j)
      for (int l = j; l < nx; ++l) sum += a[k++] * x[i] * x[j] * x[l];
  if (k == na) return sum;
  for (int i = 0; i < nx; ++i)
    for (int j = i; j < nx; ++j)
      for (int l = j; l < nx; ++l)
        for (int o = l; o < nx; ++o) sum += a[k++] * x[i] * x[j] * x[l] * x[o];
  return sum;
}

void stdevs(const float* d, const float* s, const float* f, const float* g, const float* ga, const float* gb,
            float* sd, int n, int m, const float* c1, const float* c2, int& ierr) {
  ierr = 0;
  if (m < 1 || m > 7) {
    wrtmsg(235, "stdevs", {.I = {m}});
    ierr = 1;
    return;
  }
  // The variables live in shared storage that each call overwrites.
  float* v = sigma_common.v;
  for (int i = 0; i < n; ++i) {
    float value = c1[0];
    // Model 7 skips the polynomial and gives the constant c1[0] for every row.
    if (m <= 6) {
      // Variables the model does not set count 0.
      for (int k = 0; k < kor_maxnx; ++k) v[k] = 0.0f;
      if (m <= 2) {
        v[0] = f[i];
        v[1] = 0.01f * s[i];
        v[2] = 0.1f * d[i];
      } else {
        // Capped at 20, so this variable does not exceed 2 however large g is.
        v[0] = 0.1f * std::min(g[i], 20.0f);
        v[1] = f[i];
        v[2] = 0.01f * s[i];
        v[3] = 0.1f * d[i];
      }
      const int nx = m <= sigma_common.nmod ? std::min(sigma_common.nx[m - 1], kor_maxnx) : 0;
      // A model number beyond those loaded gets no coefficients. No polynomial has that count, so
      // stdev reports the error and the loop stops.
      const int na = m <= sigma_common.nmod ? sigma_common.na[m - 1] : 0;
      const float p = stdev(v, nx, sigma_common.a[m - 1], na, ierr);
      if (ierr != 0) return;
      // Values of g below 4 widen the deviation: g = 2.5 adds 0.6 * 1.5 = 0.9 to the polynomial
      // before c1[1] scales it.
      value = c1[0] + c1[1] * (p + 0.6f * std::max(0.0f, 4.0f - g[i]));
      if (m >= 3) {
        value = value + c2[0];
        value = value + c2[1] * std::max(0.0f, c2[2] - ga[i]);
        value = value + c2[0];
        value = value + c2[1] * std::max(0.0f, c2[2] - gb[i]);
      }
    }
    // The floor keeps a zero or negative result from being used as a standard deviation.
    sd[i] = std::max(value, 0.001f);
  }
}

void addrsr_distance(int group, bool local, int model, int a, int b, restraints& rsr, int n, const template_table& tt,
                     const float* c1, const float* c2, int& ierr) {
  ierr = 0;
  std::vector<float> par(static_cast<size_t>(n < 2 ? 2 : 3 * n));
  std::vector<float> sd(static_cast<size_t>(std::max(n, 1)));
  stdevs(tt.column(1), tt.column(2), tt.column(3), tt.column(4), tt.column(6), tt.column(7), sd.data(), n, model, c1,
         c2, ierr);
  if (ierr != 0) return;
  const int32_t atoms[2] = {a, b};
  // A single template needs no weights and becomes a harmonic restraint with just a mean and a
  // deviation. From two up it is a multi-Gaussian with one mode per template, so 4 templates make
  // 12 parameters.
  if (n < 2) {
    par[0] = tt(1, 1);
    par[1] = sd[0];
    const header_words h =
        make_header({.form = code(builtin_form::harmonic),
                     .feature = code(builtin_feature::distance),
                     .group = group,
                     .natm = 2,
                     .npar = 2});
    append_unpicked(rsr, h.w, h.len, atoms, 2, par.data(), 2);
    return;
  }
  std::vector<float> w;
  template_weights(local, tt, n, w, ierr);
  if (ierr != 0) return;
  for (int i = 0; i < n; ++i) {
    par[i] = w[i];
    par[n + i] = tt(i + 1, 1);
    par[2 * n + i] = sd[i];
  }
  const header_words h = make_header({.form = code(builtin_form::multi_gaussian),
                                      .modality = n,
                                      .feature = code(builtin_feature::distance),
                                      .group = group,
                                      .natm = 2,
                                      .npar = 3 * n});
  append_unpicked(rsr, h.w, h.len, atoms, 2, par.data(), 3 * n);
}

namespace {

bool class_bins_suffice(int nbinx, int nclass, int k, int& ierr) {
  // weights2 reads nclass columns of pdf, so pdf must have at least that many bins. Without
  // templates pdf is not read and the check does not apply.
  if (k > 0 && nbinx < nclass) {
    wrtmsg(886, "addrsr", {.I = {nbinx, nclass}});
    ierr = 1;
    return false;
  }
  return true;
}

}  // namespace

void addrsr_dihedral(int group, bool local, const float* wlib, const float* alib, const float* slib, int nclass,
                     restraints& rsr, int nbinx, const int32_t* atoms, const template_table& tt, int k,
                     const float* pdf, int ldpdf, int& ierr) {
  ierr = 0;
  std::vector<float> w;
  template_weights(local, tt, k, w, ierr);
  if (ierr != 0) return;
  if (!class_bins_suffice(nbinx, nclass, k, ierr)) return;
  std::vector<float> par(static_cast<size_t>(std::max(3 * nclass, 1)));
  // Templates change only the mode weights; the means and deviations are the library's in either
  // case.
  weights2(par.data(), nbinx, w.data(), pdf, k, ldpdf, wlib, nclass);
  for (int c = 0; c < nclass; ++c) {
    par[nclass + c] = alib[c];
    par[2 * nclass + c] = slib[c];
  }
  const header_words h = make_header({.form = code(builtin_form::multi_gaussian),
                                      .modality = nclass,
                                      .feature = code(builtin_feature::dihedral),
                                      .group = group,
                                      .natm = 4,
                                      .npar = 3 * nclass});
  append_unpicked(rsr, h.w, h.len, atoms, 4, par.data(), 3 * nclass);
}

void addrsr_binormal(int group, bool local, const float* wprior, const float* amean, const float* asd,
                     const float* rho, int nclass, int ldc, restraints& rsr, int nbinx, const int32_t* atoms,
                     const template_table& tt, int k, const float* pdf, int ldpdf, int& ierr) {
  ierr = 0;
  std::vector<float> w;
  template_weights(local, tt, k, w, ierr);
  if (ierr != 0) return;
  if (!class_bins_suffice(nbinx, nclass, k, ierr)) return;
  const int K = nclass;
  std::vector<float> par(static_cast<size_t>(std::max(6 * K, 1)));
  weights2(par.data(), nbinx, w.data(), pdf, k, ldpdf, wprior, K);
  for (int c = 0; c < K; ++c) {
    // The layout is K weights, K pairs of means, K pairs of deviations and K correlations. For two
    // classes these take places 0-1, 2-5, 6-9 and 10-11. In the inputs the second value of a pair
    // lies ldc places after the first.
    par[K + 2 * c] = amean[c];
    par[K + 2 * c + 1] = amean[c + ldc];
    par[3 * K + 2 * c] = asd[c];
    par[3 * K + 2 * c + 1] = asd[c + ldc];
    par[5 * K + c] = rho[c];
  }
  const header_words h = make_header({.form = code(builtin_form::multi_binormal),
                                      .modality = K,
                                      .feature = code(builtin_feature::binormal_dihedral),
                                      .group = group,
                                      .natm = 8,
                                      .npar = 6 * K});
  append_unpicked(rsr, h.w, h.len, atoms, 8, par.data(), 6 * K);
}

// Prunes weak modes from the newest restraint, the only one whose storage can shrink without
// moving others. If no mode is left, the restraint is removed and kept is 0. It should run before
// the restraint is picked, since indcsr is not adjusted.
void rmbasis(float threshold, int& kept, restraints& rsr, int& ierr) {
  ierr = 0;
  kept = 1;
  const int r = rsr.ncsr;
  if (r < 1) return;
  const int p = rsr.ispec(r);
  int32_t* h = &rsr.itcsr(p);
  // Read before the compression, which overwrites this header word. Both sizes are needed to give
  // the space back: a restraint cut from 12 parameters to 6 lowers nprmcsr by 6.
  const int q = h[5];
  const int a = h[4];
  float* params = &rsr.pcsr(rsr.ipcsr(r));
  if (h[0] == code(builtin_form::multi_gaussian))
    cmpr_multigauss(h, params, q, threshold, rsr.ntcsr - p + 1, ierr);
  else if (h[0] == code(builtin_form::multi_binormal))
    cmpr_binormal(h, params, q, threshold, rsr.ntcsr - p + 1, ierr);
  if (h[1] > 0) {
    rsr.nprmcsr = rsr.nprmcsr - q + h[5];
    kept = 1;
    return;
  }
  // Takes back the append by lowering the counters; the old contents stay in storage until the
  // next restraint overwrites them.
  rsr.natmcsr -= a;
  rsr.nprmcsr -= q;
  rsr.ncsr -= 1;
  rsr.ntcsr = p - 1;
  kept = 0;
}

namespace {

// Divides w[0..n) by their sum when it is positive and not already 1.
void normalise(float* w, int n) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += w[i];
  if (sum > 0.0f && sum != 1.0f)
    for (int i = 0; i < n; ++i) w[i] /= sum;
}

}  // namespace

void cmpr_multigauss(int32_t* header, float* params, int /*nparam*/, float threshold, int /*hlen*/, int& ierr) {
  ierr = 0;
  const int n = header[1];
  if (n < 1) return;
  float* w = params;
  float* m = params + n;
  float* s = params + 2 * n;
  // The largest weight is taken before equal modes are merged, so the relative threshold refers to
  // the weights as they came in.
  float wmax = w[0];
  for (int i = 1; i < n; ++i) wmax = std::max(wmax, w[i]);
  // Modes with practically the same mean and deviation are merged into the earlier one. The later
  // gets weight 0, which the absolute test below drops even when threshold is 0.
  for (int i = 0; i < n - 1; ++i)
    for (int j = i + 1; j < n; ++j)
      if (std::fabs(m[i] - m[j]) < 0.0001f && std::fabs(s[i] - s[j]) < 0.0001f) {
        w[i] += w[j];
        w[j] = 0.0f;
      }
  std::vector<int> keep;
  keep.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    if (w[i] > 0.0001f && w[i] / wmax >= threshold && algebra_routines::defined_r(m[i])) keep.push_back(i);
  const int ns = static_cast<int>(keep.size());
  // Weights 0.6, 0.35 and 0.05 with threshold 0.1 lose the last mode, as 0.05 / 0.6 is about
  // 0.083; the rest become about 0.632 and 0.368.
  if (ns == n) {
    // Every restraint's weights sum to 1, also when all modes survive.
    normalise(w, n);
    return;
  }
  header[1] = ns;
  header[5] = 3 * ns;
  if (ns == 0) return;
  // The blocks move closer together as modes go, so a copy is needed. Going from 4 modes to 3, the
  // first round already writes params[6], the old mean of the third mode, which may still have to
  // be read.
  std::vector<float> old(params, params + 3 * n);
  for (int i = 0; i < ns; ++i) {
    params[i] = old[keep[i]];
    params[ns + i] = old[n + keep[i]];
    params[2 * ns + i] = old[2 * n + keep[i]];
  }
  normalise(params, ns);
  // A lone mode has weight 1, so the weight is dropped and the restraint becomes harmonic: weight,
  // mean, deviation turns into mean, deviation.
  if (ns == 1) {
    header[0] = code(builtin_form::harmonic);
    header[5] = 2;
    params[0] = params[1];
    params[1] = params[2];
  }
}

// Prunes like cmpr_multigauss, but equal modes are not merged and a single survivor keeps the
// binormal form. Only the first mean of each pair is tested for being defined.
void cmpr_binormal(int32_t* header, float* params, int /*nparam*/, float threshold, int /*hlen*/, int& ierr) {
  ierr = 0;
  const int n = header[1];
  if (n < 1) return;
  float* w = params;
  float wmax = w[0];
  for (int i = 1; i < n; ++i) wmax = std::max(wmax, w[i]);
  std::vector<int> keep;
  keep.reserve(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k)
    if (w[k] > 0.0001f && w[k] / wmax >= threshold && algebra_routines::defined_r(params[n + 2 * k]))
      keep.push_back(k);
  const int ns = static_cast<int>(keep.size());
  if (ns == n) {
    normalise(w, n);
    return;
  }
  header[5] = 6 * ns;
  header[1] = ns;
  // The second feature has its own modality word in the header, which must stay equal to the
  // first.
  header[7] = ns;
  if (ns == 0) return;
  std::vector<float> old(params, params + 6 * n);
  for (int i = 0; i < ns; ++i) {
    const int k = keep[i];
    params[i] = old[k];
    params[ns + 2 * i] = old[n + 2 * k];
    params[ns + 2 * i + 1] = old[n + 2 * k + 1];
    params[3 * ns + 2 * i] = old[3 * n + 2 * k];
    params[3 * ns + 2 * i + 1] = old[3 * n + 2 * k + 1];
    params[5 * ns + i] = old[5 * n + k];
  }
  normalise(params, ns);
}

void set_rsr_range(restraints& rsr, const int range[2]) {
  rsr.residue_span_range[0] = range[0];
  rsr.residue_span_range[1] = range[1];
}

}  // namespace restraint_routines
