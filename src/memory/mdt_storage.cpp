// Feature registry and feature-table storage.
#include "memory/mdt_storage.h"

#include <glib.h>

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "exported/no_memory.h"
#include "common/io_routines.h"

// The front end reads these records in place (korvanel.h).
static_assert(sizeof(mdt_feature) == 20);
static_assert(sizeof(mdt_bin) == 16 && offsetof(mdt_bin, symbol) == 8);
static_assert(offsetof(mdt_libfeature, iprot) == 8 && offsetof(mdt_libfeature, ndatfil) == 24);
static_assert(offsetof(mdt_libfeature, name) == 32 && offsetof(mdt_libfeature, itsymb) == 40);
static_assert(offsetof(mdt_libfeature, bins) == 48 && sizeof(mdt_libfeature) == 56);

namespace {

enum : int32_t { PROT_A = 1, PROT_B = 2, PROT_AB = 3, PROT_C = 4, PROT_AC = 5 };
enum : int32_t { KIND_PROTEIN = 0, KIND_RESIDUE = 1, KIND_PAIR = 2 };

void clear_entry(mdt_libfeature& f) {
  f.idatfil = nullptr;
  f.iprot = 0;
  f.ikind = 0;
  f.idatfeat = 0;
  f.iflag = 0;
  f.ndatfil = 0;
  f.name = nullptr;
  f.itsymb = 0;
  f.nbins = 0;
  f.bins = nullptr;
}

// Makes room for feature type number (raising the count to it) and fills its
// entry. Growth: the larger of number + 30 and 3/2 of the old capacity.
void register_feature(mdt_library& lib, int32_t number, const char* name, int32_t idatfeat, int32_t iprot,
                      int32_t ikind, int32_t iflag, const int32_t* needed, int32_t nneeded) {
  if (number > lib.nlibfeat) {
    if (number > lib.maxlibfeat) {
      int32_t cap = number + 30;
      if (lib.maxlibfeat * 3 / 2 > cap) cap = lib.maxlibfeat * 3 / 2;
      lib.libfeatures = g_renew(mdt_libfeature, lib.libfeatures, cap);
      lib.maxlibfeat = cap;
    }
    for (int32_t k = lib.nlibfeat; k < number; ++k) clear_entry(lib.libfeatures[k]);
    lib.nlibfeat = number;
  }
  mdt_libfeature& f = lib.libfeatures[number - 1];
  g_free(f.name);
  g_free(f.idatfil);
  f.name = g_strdup(name);
  f.idatfeat = idatfeat;
  f.iprot = iprot;
  f.ikind = ikind;
  f.iflag = iflag ? 1 : 0;
  f.ndatfil = nneeded;
  f.idatfil = nneeded > 0 ? g_new(int32_t, nneeded) : nullptr;
  for (int32_t i = 0; i < nneeded; ++i) f.idatfil[i] = needed[i];
}

}  // namespace

void mdt_libfeatures_init(mdt_library& lib) {
  lib.nlibfeat = 0;
  lib.maxlibfeat = 0;
  lib.libfeatures = nullptr;
}

void register_mdt_features(mdt_library& lib) {
  auto r = [&lib](int32_t n, const char* name, int32_t dat, int32_t prot, int32_t kind, int32_t flag,
                  std::initializer_list<int32_t> needed) {
    register_feature(lib, n, name, dat, prot, kind, flag, needed.begin(), static_cast<int32_t>(needed.size()));
  };
  const auto S = {1, 13};  // template structures and dihedral angles
  r(1, "RESIDUE TYPE OF A (1)", 9, PROT_A, KIND_RESIDUE, 0, {});
  r(2, "RESIUDE TYPE OF B (2)", 9, PROT_B, KIND_RESIDUE, 0, {});
  r(3, "CHI1 OF A (3)", 1, PROT_A, KIND_RESIDUE, 0, S);
  r(4, "CHI1 OF B (4)", 1, PROT_B, KIND_RESIDUE, 0, S);
  r(5, "CHI2 OF A (5)", 2, PROT_A, KIND_RESIDUE, 0, S);
  r(6, "CHI2 OF B (6)", 2, PROT_B, KIND_RESIDUE, 0, S);
  r(7, "PHI OF A (7)", 3, PROT_A, KIND_RESIDUE, 0, S);
  r(8, "PHI OF B (8)", 3, PROT_B, KIND_RESIDUE, 0, S);
  r(9, "PSI OF A (9)", 4, PROT_A, KIND_RESIDUE, 0, S);
  r(10, "PSI OF B (10)", 4, PROT_B, KIND_RESIDUE, 0, S);
  r(13, "RESIDUE ACCESSIBILITY IN A (13)", 6, PROT_A, KIND_RESIDUE, 0, {1, 3});
  r(14, "RESIDUE NGH DIFF A-B (14)", 9, PROT_AB, KIND_RESIDUE, 0, {1, 4});
  r(15, "OVERALL FRACTIONAL SEQUENCE IDENTITY A-B (15)", 7, PROT_AB, KIND_PROTEIN, 0, {});
  r(16, "DISTANCE IN A (16)", 17, PROT_A, KIND_PAIR, 1, {1});
  r(17, "DISTANCE IN B (17)", 17, PROT_B, KIND_PAIR, 1, {1});
  r(18, "CHI1 CLASS IN A (18)", 18, PROT_A, KIND_RESIDUE, 0, S);
  r(19, "CHI1 CLASS IN B (19)", 18, PROT_B, KIND_RESIDUE, 0, S);
  r(20, "CHI2 CLASS IN A (20)", 19, PROT_A, KIND_RESIDUE, 0, S);
  r(21, "CHI2 CLASS IN B (21)", 19, PROT_B, KIND_RESIDUE, 0, S);
  r(22, "CHI3 CLASS IN A (22)", 20, PROT_A, KIND_RESIDUE, 0, S);
  r(23, "CHI3 CLASS IN B (23)", 20, PROT_B, KIND_RESIDUE, 0, S);
  r(24, "AVERAGE RES NGH DIFF A-B (24)", 9, PROT_AB, KIND_PAIR, 0, {1, 4});
  r(25, "AVERAGE RES NGH DIFF A-C (25)", 9, PROT_AC, KIND_PAIR, 0, {1, 4});
  r(26, "CHI4 CLASS IN A (26)", 21, PROT_A, KIND_RESIDUE, 0, S);
  r(27, "CHI4 CLASS IN B (27)", 21, PROT_B, KIND_RESIDUE, 0, S);
  r(28, "OMEGA IN A (28)", 22, PROT_A, KIND_RESIDUE, 0, S);
  r(29, "OMEGA IN A (29)", 22, PROT_B, KIND_RESIDUE, 0, S);
  r(30, "ALPHA CONTENT OF A (30)", 14, PROT_A, KIND_PROTEIN, 0, S);
  r(31, "RESIDUE NGH DIFF A-C (31)", 9, PROT_AC, KIND_RESIDUE, 0, {1, 4});
  r(32, "RESIDUE ACCESSIBILITY IN B (32)", 6, PROT_B, KIND_RESIDUE, 0, {1, 3});
  r(33, "AVERAGE SIDECHAIN Biso IN A (33)", 10, PROT_A, KIND_RESIDUE, 0, {1});
  r(34, "AVERAGE SIDECHAIN Biso IN B (34)", 10, PROT_B, KIND_RESIDUE, 0, {1});
  r(39, "AVERAGE ACCESSIBILITY OF RES PAIR IN A (39)", 9, PROT_A, KIND_PAIR, 0, {3});
  r(40, "DISTANCE DIFF B-A (40)", 17, PROT_AB, KIND_PAIR, 1, {1});
  r(41, "PHI DIFF B-A (41)", 3, PROT_AB, KIND_RESIDUE, 0, S);
  r(42, "PSI DIFF B-A (42)", 4, PROT_AB, KIND_RESIDUE, 0, S);
  r(43, "MAINCHAIN CONFORMATION (RAMACHANDRAN) IN A (43)", 12, PROT_A, KIND_RESIDUE, 0, S);
  r(44, "MAINCHAIN CONFORMATION (RAMACHANDRAN) IN B (44)", 12, PROT_B, KIND_RESIDUE, 0, S);
  r(47, "DISTANCE FROM A GAP A-B (47)", 9, PROT_AB, KIND_RESIDUE, 0, {});
  r(48, "AVERAGE DISTANCE FROM A GAP A-B (48)", 9, PROT_AB, KIND_PAIR, 0, {});
  r(49, "DISTANCE IN C (49)", 17, PROT_C, KIND_PAIR, 1, {1});
  r(50, "OVERALL FRACTIONAL SEQUENCE IDENTITY A-C (50)", 7, PROT_AC, KIND_PROTEIN, 0, {});
  r(51, "RESIDUE INDEX DIFFERENCE A (51)", 9, PROT_A, KIND_PAIR, 1, {});
  r(52, "RESIDUE INDEX DIFFERENCE B (52)", 9, PROT_B, KIND_PAIR, 1, {});
  r(53, "CHI3 IN A (53)", 15, PROT_A, KIND_RESIDUE, 0, S);
  r(54, "CHI3 IN B (54)", 15, PROT_B, KIND_RESIDUE, 0, S);
  r(55, "CHI4 IN A (55)", 16, PROT_A, KIND_RESIDUE, 0, S);
  r(56, "CHI4 IN B (56)", 16, PROT_B, KIND_RESIDUE, 0, S);
  r(57, "OMEGA DIFFERENCE B-A (57)", 22, PROT_AB, KIND_RESIDUE, 0, S);
  r(58, "PHI CLASS IN A (58)", 23, PROT_A, KIND_RESIDUE, 0, S);
  r(59, "PHI CLASS IN B (59)", 23, PROT_B, KIND_RESIDUE, 0, S);
  r(60, "PSI CLASS IN A (60)", 24, PROT_A, KIND_RESIDUE, 0, S);
  r(61, "PSI CLASS IN B (61)", 24, PROT_B, KIND_RESIDUE, 0, S);
  r(62, "OMEGA CLASS IN A (62)", 25, PROT_A, KIND_RESIDUE, 0, S);
  r(63, "OMEGA CLASS IN B (63)", 25, PROT_B, KIND_RESIDUE, 0, S);
  r(64, "CHI5 CLASS IN A (64)", 27, PROT_A, KIND_RESIDUE, 0, S);
  r(65, "CHI5 CLASS IN B (65)", 27, PROT_B, KIND_RESIDUE, 0, S);
  r(67, "RESIDUE TYPE AT DELTA I IN B (67)", 9, PROT_B, KIND_RESIDUE, 0, {});
  r(68, "RESIDUE TYPE AT POS2 IN A (68)", 9, PROT_A, KIND_PAIR, 1, {});
  r(69, "RESIDUE TYPE AT POS2 IN B (69)", 9, PROT_B, KIND_PAIR, 0, {});
  r(70, "SEQUENCE LENGTH OF A (70)", 9, PROT_A, KIND_PROTEIN, 0, {});
  r(71, "RESIDUE GROUP TYPE IN A (71)", 9, PROT_A, KIND_RESIDUE, 0, {});
  r(72, "RESIDUE GROUP TYPE IN B (72)", 9, PROT_B, KIND_RESIDUE, 0, {});
  r(75, "PRECEDING OMEGA CLASS IN A (75)", 25, PROT_A, KIND_RESIDUE, 0, S);
  r(76, "PRECEDING OMEGA CLASS IN B (76)", 25, PROT_B, KIND_RESIDUE, 0, S);
  r(88, "ALPHA DIHEDRAL IN A (88)", 29, PROT_A, KIND_RESIDUE, 0, S);
}

void mdt_libfeatures_free(mdt_library& lib) {
  for (int32_t k = 0; lib.libfeatures && k < lib.nlibfeat; ++k) {
    mdt_libfeature& f = lib.libfeatures[k];
    for (int32_t b = 0; f.bins && b < f.nbins; ++b) g_free(f.bins[b].symbol);
    g_free(f.idatfil);
    g_free(f.name);
    g_free(f.bins);
  }
  g_free(lib.libfeatures);
  lib.libfeatures = nullptr;
}

void kor_mdt_init_c(kor_mdt& mdt) {
  mdt.nelems = 0;
  mdt.maxelems = 0;
  mdt.nfeat = 0;
  mdt.maxfeat = 0;
  mdt.features = nullptr;
  mdt.elems = nullptr;
  mdt.elemtype = 1;
}

void kor_mdt_free_c(kor_mdt& mdt) {
  g_free(mdt.elems);
  g_free(mdt.features);
}

// ---- registry operations ---------------------------------------------------

mdt_libfeature* mdt_libfeature_get(mdt_library& lib, int k) {
  return (lib.libfeatures && k >= 1 && k <= lib.nlibfeat) ? &lib.libfeatures[k - 1] : nullptr;
}

const mdt_libfeature* mdt_libfeature_get(const mdt_library& lib, int k) {
  return (lib.libfeatures && k >= 1 && k <= lib.nlibfeat) ? &lib.libfeatures[k - 1] : nullptr;
}

namespace {

void nbins_set(mdt_libfeature& f, int n) {
  n = std::max(n, 0);
  const int old = f.bins ? f.nbins : 0;
  for (int b = n; b < old; ++b) g_free(f.bins[b].symbol);
  if (n == 0) {
    g_free(f.bins);
    f.bins = nullptr;
  } else if (n != old) {
    auto* grown = g_try_renew(mdt_bin, f.bins, n);
    if (!grown) {
      io_routines::wrtmsg(162, "mdt_libfeature_nbins_set",
                          {.S = {"the bins of a feature", no_memory::product_text({size_t(n), sizeof(mdt_bin)})}});
      if (n < old) f.nbins = n;  // the bins beyond n are gone already
      return;
    }
    f.bins = grown;
    for (int b = old; b < n; ++b) f.bins[b] = {0.0f, 0.0f, nullptr};
  }
  f.nbins = n;
}

}  // namespace

void mdt_libfeature_nbins_set(mdt_library& lib, int k, int n) {
  if (mdt_libfeature* f = mdt_libfeature_get(lib, k)) nbins_set(*f, n);
}

int mdt_libfeature_nbins_get(const mdt_library& lib, int k) {
  const mdt_libfeature* f = mdt_libfeature_get(lib, k);
  return f ? f->nbins : 0;
}

int mdt_libfeature_idatfeat_get(const mdt_library& lib, int k) {
  const mdt_libfeature* f = mdt_libfeature_get(lib, k);
  return f ? f->idatfeat : 0;
}

void mdt_libfeature_name_set(mdt_library& lib, int k, const char* text) {
  if (mdt_libfeature* f = mdt_libfeature_get(lib, k)) {
    g_free(f->name);
    f->name = g_strdup(text);
  }
}

void mdt_libfeature_itsymb_set(mdt_library& lib, int k, int itsymb, int& ierr) {
  mdt_libfeature* f = mdt_libfeature_get(lib, k);
  if (!f || !f->name) {
    kor_logerror("mdt_libfeature_itsymb_set", 6, "Cannot set bins for non-existent MDT feature type %d", k);
    ierr = 1;
    return;
  }
  f->itsymb = itsymb;
  ierr = 0;
}

void mdt_libfeature_idatfil_set(mdt_library& lib, int k, const int32_t* ids) {
  mdt_libfeature* f = mdt_libfeature_get(lib, k);
  if (!f) return;
  for (int i = 0; i < f->ndatfil; ++i) f->idatfil[i] = ids[i];
}

void mdt_symb_set_str(mdt_library& lib, int k, int b, std::string_view text) {
  mdt_bin& bin = mdt_bin_get(lib, k, b);
  g_free(bin.symbol);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bin.symbol = g_strndup(text.data(), text.size());
}

void mdt_symb_set_int(mdt_library& lib, int k, int b, int value) {
  mdt_symb_set_str(lib, k, b, std::to_string(value));
}

void mdt_range_set(mdt_library& lib, int k, int b, float start, float end) {
  mdt_bin& bin = mdt_bin_get(lib, k, b);
  bin.start = start;
  bin.end = end;
}

// ---- table storage -------------------------------------------------------------

void mdt_nfeat_set(kor_mdt& mdt, int n) {
  n = std::max(n, 0);
  if (n > mdt.maxfeat) {
    const int cap = std::max({n, mdt.maxfeat * 3 / 2, 6});
    mdt.features = g_renew(mdt_feature, mdt.features, cap);
    mdt.maxfeat = cap;
  }
  for (int i = mdt.nfeat; i < n; ++i) mdt.features[i] = {0, 0, 0, 0, 0};
  mdt.nfeat = n;
}

int mdt_element_size(int elemtype) {
  static constexpr int size[] = {4, 8, 4, 4, 2, 2, 1, 1};
  return (elemtype >= 1 && elemtype <= 8) ? size[elemtype - 1] : 0;
}

void mdt_nelems_set(kor_mdt& mdt, int n) {
  n = std::max(n, 0);
  if (n > mdt.maxelems) {
    const int64_t cap = std::max<int64_t>(static_cast<int64_t>(mdt.maxelems) * 3 / 2, n);
    const int cap32 = static_cast<int>(std::min<int64_t>(cap, std::numeric_limits<int32_t>::max()));
    const size_t size = static_cast<size_t>(std::max(mdt_element_size(mdt.elemtype), 1));
    void* grown = g_try_realloc_n(mdt.elems, static_cast<size_t>(cap32), size);
    if (!grown) {
      kor_logerror("mdt_nelems_set", 2, "Cannot allocate %d table elements of %d bytes", cap32,
                   static_cast<int>(size));
      return;
    }
    std::memset(static_cast<char*>(grown) + static_cast<size_t>(mdt.maxelems) * size, 0,
                (static_cast<size_t>(cap32) - static_cast<size_t>(mdt.maxelems)) * size);
    mdt.elems = grown;
    mdt.maxelems = cap32;
  }
  mdt.nelems = n;
}

double mdt_element_get(const kor_mdt& mdt, int64_t offset) {
  const void* p = mdt.elems;
  switch (mdt.elemtype) {
    case 1: return static_cast<const float*>(p)[offset];
    case 2: return static_cast<const double*>(p)[offset];
    case 3: return static_cast<const int32_t*>(p)[offset];
    case 4: return static_cast<const uint32_t*>(p)[offset];
    case 5: return static_cast<const int16_t*>(p)[offset];
    case 6: return static_cast<const uint16_t*>(p)[offset];
    case 7: return static_cast<const int8_t*>(p)[offset];
    case 8: return static_cast<const uint8_t*>(p)[offset];
    default: return 0.0;
  }
}

namespace {

// The value converted to a 32-bit integer toward zero; values beyond the
// range (and values that are not numbers) saturate, or give 0, instead of
// being undefined.
int32_t to_int32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

uint32_t to_uint32(double v) {
  if (!(v == v) || v <= -1.0) return static_cast<uint32_t>(to_int32(v));
  if (v >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

}  // namespace

void mdt_element_set(kor_mdt& mdt, int64_t offset, double value) {
  void* p = mdt.elems;
  switch (mdt.elemtype) {
    case 1: static_cast<float*>(p)[offset] = static_cast<float>(value); break;
    case 2: static_cast<double*>(p)[offset] = value; break;
    case 3: static_cast<int32_t*>(p)[offset] = to_int32(value); break;
    case 4: static_cast<uint32_t*>(p)[offset] = to_uint32(value); break;
    case 5: static_cast<int16_t*>(p)[offset] = static_cast<int16_t>(to_int32(value) & 0xffff); break;
    case 6: static_cast<uint16_t*>(p)[offset] = static_cast<uint16_t>(to_int32(value) & 0xffff); break;
    case 7: static_cast<int8_t*>(p)[offset] = static_cast<int8_t>(to_int32(value) & 0xff); break;
    case 8: static_cast<uint8_t*>(p)[offset] = static_cast<uint8_t>(to_int32(value) & 0xff); break;
    default: break;
  }
}

void kor_mdt_bin_set(kor_mdt& mdt, int64_t index, double value) { mdt_element_set(mdt, index - 1, value); }

void mdt_feature_ifeat_set(kor_mdt& mdt, int i, int number) { mdt_feature_get(mdt, i).ifeat = number; }
int mdt_feature_ifeat_get(const kor_mdt& mdt, int i) { return mdt_feature_get(mdt, i).ifeat; }
int mdt_feature_nbins_get(const kor_mdt& mdt, int i) { return mdt_feature_get(mdt, i).nbins; }

void mdt_feature_range_set(kor_mdt& mdt, int i, int first, int last) {
  mdt_feature& f = mdt_feature_get(mdt, i);
  f.istart = first;
  f.iend = last;
}

void mdt_feature_range_get(const kor_mdt& mdt, int i, int& first, int& last) {
  const mdt_feature& f = mdt_feature_get(mdt, i);
  first = f.istart;
  last = f.iend;
}

void pdf_weights_from_mdt(kor_mdt& mdt, float* weights, int32_t* bins, int& count, int& ierr) {
  ierr = 0;
  const mdt_feature& last = mdt_feature_get(mdt, mdt.nfeat);
  const int n = last.iend - last.istart + 1;
  count = n;
  if (mdt.nbinslast != n) {
    kor_logerror("pdf_weights_from_mdt", 10, "nbinx <> ix1: %d %d", mdt.nbinslast, n);
    ierr = 1;
    return;
  }
  int64_t base = 0;
  for (int k = 1; k < mdt.nfeat; ++k) {
    const mdt_feature& f = mdt_feature_get(mdt, k);
    base += static_cast<int64_t>(bins[k - 1] - f.istart) * f.stride;
  }
  for (int b = last.istart; b <= last.iend; ++b) {
    bins[mdt.nfeat - 1] = b;
    const int64_t offset = base + static_cast<int64_t>(b - last.istart) * last.stride;
    if (offset < 0 || offset >= mdt.nelems) {
      kor_logerror("pdf_weights_from_mdt", 6, "MDT index is out of range: %d %d",
                   static_cast<int>(std::clamp<int64_t>(offset, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max())),
                   mdt.nelems);
      ierr = 1;
      return;
    }
    weights[b - last.istart] = static_cast<float>(mdt_element_get(mdt, offset));
  }
}

// ---- the front end's registry functions -------------------------------------------

extern "C" {

KOR_API void kor_mdt_libfeature_register(mdt_library* mlib, int ifeat, const char* name, int idatfeat, int iprot,
                                         int ikind, int iflag, ...) {
  std::vector<int32_t> needed;
  va_list ap;
  va_start(ap, iflag);
  for (int d = va_arg(ap, int); d > 0; d = va_arg(ap, int)) needed.push_back(d);
  va_end(ap);
  if (!io_routines::handle_given(mlib, "kor_mdt_libfeature_register", "mlib", nullptr)) return;
  if (ifeat < 1) {
    kor_logerror("kor_mdt_libfeature_register", 6, "Cannot register MDT feature type %d", ifeat);
    return;
  }
  register_feature(*mlib, ifeat, name, idatfeat, iprot, ikind, iflag, needed.data(),
                   static_cast<int32_t>(needed.size()));
}

KOR_API int kor_mdt_bin_get_size(const kor_mdt* mdt) {
  if (!io_routines::handle_given(mdt, "kor_mdt_bin_get_size", "mdt", nullptr)) return 0;
  return mdt_element_size(mdt->elemtype);
}

KOR_API void kor_mdt_nfeat_set(kor_mdt* mdt, int nfeat) {
  if (!io_routines::handle_given(mdt, "kor_mdt_nfeat_set", "mdt", nullptr)) return;
  mdt_nfeat_set(*mdt, nfeat);
}

KOR_API void kor_mdt_nelems_set(kor_mdt* mdt, int nelems) {
  if (!io_routines::handle_given(mdt, "kor_mdt_nelems_set", "mdt", nullptr)) return;
  mdt_nelems_set(*mdt, nelems);
}

KOR_API void kor_mdt_libfeature_nbins_set(mdt_libfeature* feat, int nbins) {
  if (!io_routines::handle_given(feat, "kor_mdt_libfeature_nbins_set", "feat", nullptr)) return;
  nbins_set(*feat, nbins);
}

}  // extern "C"
