// Restraint-set operations, header queries and the excluded-pair table.
#include "routines/restraint_routines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/restr_common.h"
#include "common/special_common.h"
#include "memory/memory_hash_contacts.h"
#include "memory/memory_pseudo_atoms.h"
#include "memory/memory_restraints.h"
#include "routines/alloc_routines.h"
#include "exported/assert_routines.h"
#include "routines/check_routines.h"
#include "routines/io_routines.h"

namespace restraint_routines {

using io_routines::wrtmsg;

void addone(restraints& rsr, const int32_t* atoms, int natm, const float* params, int npar, int form, int modality,
            int feature, int group) {
  // The counts double as write positions: s is taken before ntcsr is raised, while natmcsr and
  // nprmcsr rise only after their data are copied. With ntcsr 14, a form 9 header starts at word
  // 15 and leaves ntcsr at 24.
  rsr.ncsr += 1;
  rsr.nselcsr += 1;
  const int s = rsr.ntcsr + 1;
  rsr.ntcsr += form == 9 ? 10 : 7;
  check_routines::chk_rsr_space(rsr, 1, npar, natm);
  const int i = rsr.ncsr;
  rsr.ispec(i) = s;
  rsr.indcsr(rsr.nselcsr) = i;
  // Pointers into the set are taken only after chk_rsr_space, since growth may move the arrays.
  // With natmcsr 10 and four atoms, iatm becomes 11 and natmcsr 14.
  int32_t* a = rsr.indatm.data() + rsr.natmcsr;
  for (int k = 0; k < natm; ++k) a[k] = atoms[k];
  rsr.iatm(i) = rsr.natmcsr + 1;
  rsr.natmcsr += natm;
  float* p = rsr.pcsr.data() + rsr.nprmcsr;
  for (int k = 0; k < npar; ++k) p[k] = params[k];
  rsr.ipcsr(i) = rsr.nprmcsr + 1;
  rsr.nprmcsr += npar;
  int32_t* h = rsr.itcsr.data() + (s - 1);
  h[0] = form;
  h[1] = modality;
  h[2] = feature;
  h[3] = group;
  h[4] = natm;
  h[5] = npar;
  h[6] = 1;
  if (form == 9) {
    h[6] = 2;
    h[7] = modality;
    h[8] = feature;
    h[9] = 4;
  }
}

void rmrsrs(int32_t* list, int& n) {
  // Works in place, since kept never passes k: 5, 0, -2, 7 becomes 5, 7 with n 2.
  int kept = 0;
  for (int k = 0; k < n; ++k)
    if (list[k] > 0) list[kept++] = list[k];
  n = kept;
}

int nselat(const int32_t* atoms, int n, const int32_t* selected, int natm, int& ierr) {
  ierr = 0;
  int count = 0;
  for (int k = 0; k < n; ++k) {
    const int a = atoms[k];
    // The range test must precede the use of a as an index. An atom listed twice counts twice.
    if (a < 1 || a > natm) {
      wrtmsg(596, "nselat", {.I = {a, natm}});
      ierr = 1;
      return count;
    }
    if (selected[a - 1]) ++count;
  }
  return count;
}

int get_multi_restraint_natm(const int32_t* header, int /*nheader*/, int k, int nfeat, int natm) {
  if (k >= 2) return header[3 * k + 3];
  int n = natm;
  // Word 3j+4 is element 3j+3 here. With natm 8 and a second feature of 4 atoms, the first gets 8
  // - 4 = 4.
  for (int j = 2; j <= nfeat; ++j) n -= header[3 * j + 3];
  return n;
}

void check_nphycns(int n, std::string_view name, std::string_view routine, int& ierr) {
  ierr = 0;
  if (n != restr_common.nphycns) {
    io_routines::wrtmsg(683, routine, {.I = {restr_common.nphycns, n}, .S = {name}});
    ierr = 1;
  }
}

int ifndprms(kor::ftext_list types, int n, const kor::garray<kor::chr, 2>& table, int kfirst, int klast,
             name_match_fn match) {
  if (n <= 0) return kfirst;
  // Both directions are tried on an entry before the next one, so a low entry that matches
  // backwards wins over a later one that matches forwards.
  for (int k = kfirst; k <= klast; ++k) {
    bool all = true;
    for (int i = 1; i <= n && all; ++i) all = match(table(i, k), types.at1(i));
    if (all) return k;
    all = true;
    for (int i = 1; i <= n && all; ++i) all = match(table(n + 1 - i, k), types.at1(i));
    if (all) return k;
  }
  return 0;
}

void lnrdcrm(float scale, const float* eps, const float* r, kor::garray<float, 2>& a, kor::garray<float, 2>& b,
             int n, int& ierr) {
  ierr = 0;
  for (int i = 1; i <= n; ++i) {
    for (int j = i; j <= n; ++j) {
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
      // The tests above leave a product that is not negative. Dividing the radii sum by the sixth
      // root of 2 turns a minimum distance into sigma. The roots below move 4e inside the powers,
      // so that at scale 1 (A/d)^12 is 4e(sigma/d)^12 and (B/d)^6 is 4e(sigma/d)^6.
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
// The standard deviation of force constant 1. Both conversions must share it to stay inverse: 4
// gives about 0.2716, which gives 4 back.
constexpr float kForceSd = 0.54318464f;
}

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

bool covalent_dist_pept_sign(int i, int j, bool is_signed, int lo, int hi) {
  const int d = is_signed ? i - j : std::abs(i - j);
  return lo <= d && d <= hi;
}

bool covalent_dist_pept(int i, int j, int lo, int hi, const kor::garray<int32_t, 2>& /*ss*/, int /*nss*/) {
  const int d = std::abs(i - j);
  return lo <= d && d <= hi;
}

bool covalent_dist_ss(int i, int j, int lo, int hi, const kor::garray<int32_t, 2>& ss, int nss) {
  const int d = std::abs(i - j);
  // A path shorter than lo rejects the pair at once, whatever the other paths give. For i 10, j
  // 50, lo 2, hi 5 the chain gives 40; a bridge 12-49 gives 2 + 1 + 1 = 4 one way and 78 the
  // other, so over is cleared and the pair accepted.
  if (d < lo) return false;
  bool over = d > hi;
  for (int m = 1; m <= nss; ++m) {
    const int b1 = ss(1, m);
    const int b2 = ss(2, m);
    const int d1 = std::abs(i - b1) + std::abs(j - b2) + 1;
    const int d2 = std::abs(j - b1) + std::abs(i - b2) + 1;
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
mode_view modes(int irsr, const restraints& rsr) {
  // ispec points at header word 1, so the next word is the modality. For m modes p holds m
  // weights, then m means, then m deviations: with m 2 the mean of mode 2 is p[3] and its
  // deviation p[5].
  return {rsr.pcsr.data() + (rsr.ipcsr(irsr) - 1), rsr.itcsr(rsr.ispec(irsr) + 1)};
}
}  // namespace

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
    // Capacity 0 becomes 20, and the 21st pair takes 20 to 30.
    rsr.maxexcl = std::max(3 * rsr.maxexcl / 2, std::max(rsr.nexcl, 20));
    alloc_routines::amaxrestraints(rsr);
  }
  rsr.iexcl(1, rsr.nexcl) = std::min(a, b);
  rsr.iexcl(2, rsr.nexcl) = std::max(a, b);
}

void append_pseudo_atom(memory_pseudo_atoms::pseudo_atoms& psd, int atom, int type, const int32_t* atoms, int n) {
  const int k = psd.npsd + 1;
  if (k > psd.maxpsd) {
    psd.maxpsd = std::max(k, psd.maxpsd + 20);
    alloc_routines::amaxpseudo_atoms(psd);
  }
  if (psd.nindpsd + n > psd.maxindpsd) {
    psd.maxindpsd = std::max(psd.nindpsd + n, psd.maxindpsd + 20);
    alloc_routines::amaxpseudo_atoms(psd);
  }
  // The counts change only after both growths. ipsd is 1-based: with nindpsd 6 and n 3 it is 7,
  // and nindpsd becomes 9.
  psd.npsd = k;
  psd.iatpsd(k) = atom;
  psd.ipstyp(k) = type;
  psd.npsdef(k) = n;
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

int indhash(int i, int j, int natm, const hash_contacts& table) {
  // Needs i <= j, as a negative difference can give a bucket below 1. m is the difference modulo
  // 8, so in a table of 8 natm buckets each holds pairs of one j with equal m. For natm 100 the
  // pair 5, 16 has m 3 and key 316, hence bucket 317; key 800 wraps to bucket 1.
  const int d = j - i;
  const int m = d - 8 * (d / 8);
  // 64-bit: m * natm + j stays exact for every model size.
  const int64_t key = int64_t(m) * natm + j;
  return static_cast<int>(key % table.nbuckets) + 1;
}

void puthash(int i, int j, int natm, hash_contacts& table) {
  const int ih = indhash(i, j, natm, table);
  KOR_ASSERT(ih <= table.nbuckets && ih >= 1);
  // The pair is not looked up first; mkexcl does that. Row k must exist before it is written,
  // hence the growth in between.
  const int k = table.nentries(ih) + 1;
  table.nentries(ih) = k;
  if (k > table.maxentries) {
    table.maxentries = k;
    alloc_routines::amaxhash_contacts(table);
  }
  table.ientry(k, ih) = i;
  table.jentry(k, ih) = j;
}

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
  if (und > 0 && iatttyp(i) == und && iatttyp(j) == und) return iresatm(i) == iresatm(j) ? 0 : 1;
  return gethash_noblk(i, j, table, natm);
}

void mkexcl(int nexcl, const kor::garray<int32_t, 2>& iexcl, const kor::garray<int32_t, 2>& bonds, int nbnd,
            const kor::garray<int32_t, 2>& angles, int nang, const kor::garray<int32_t, 2>& dihedrals, int ndih,
            bool use_bonds, bool use_angles, bool use_dihedrals, bool use_explicit, hash_contacts& table,
            const kor::garray<int32_t, 1>& iatttyp, const kor::garray<int32_t, 1>& iresatm, int natm) {
  table.nbuckets = 8 * natm;
  if (table.nbuckets > table.maxbuckets || !table.nentries.allocated()) alloc_routines::amaxhash_contacts(table);
  if (table.nbuckets < 1) return;
  int32_t* counts = table.nentries.data();
  // Clearing the counts is enough to empty the table, since lookups read only the first nentries
  // rows of a bucket.
  for (int b = 0; b < table.nbuckets; ++b) counts[b] = 0;
  auto add = [&](int a1, int a2) {
    int lo, hi;
    intsrt(a1, a2, lo, hi);
    // One pair can come from several sources, as 1-4 atoms of a five-membered ring are also 1-3
    // atoms; the lookup skips a pair already reported as excluded. Pairs of the undefined type
    // within one residue are not stored, as gethash_blk excludes them without the table.
    if (gethash_blk(lo, hi, iatttyp, iresatm, natm, table) == 1) puthash(lo, hi, natm, table);
  };
  if (use_bonds)
    for (int k = 1; k <= nbnd; ++k) add(bonds(1, k), bonds(2, k));
  if (use_angles)
    for (int k = 1; k <= nang; ++k) add(angles(1, k), angles(3, k));
  if (use_dihedrals)
    for (int k = 1; k <= ndih; ++k) add(dihedrals(1, k), dihedrals(4, k));
  if (use_explicit)
    for (int k = 1; k <= nexcl; ++k) add(iexcl(1, k), iexcl(2, k));
}

}  // namespace restraint_routines
