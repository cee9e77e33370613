// Feature registry and feature-table storage.
#include "routines/mdt_storage.h"

#include <glib.h>

#include <initializer_list>

namespace {

// The values combine as bits: AB is A | B = 3 and AC is A | C = 5.
enum : int32_t { PROT_A = 1, PROT_B = 2, PROT_AB = 3, PROT_C = 4, PROT_AC = 5 };
enum : int32_t { KIND_PROTEIN = 0, KIND_RESIDUE = 1, KIND_PAIR = 2 };

// Overwrites the pointers without freeing them, so it is meant for fresh slots only. Memory added
// by g_renew is not initialised, and register_feature frees name and idatfil before setting them,
// so a slot that was not cleared would hand g_free a stray pointer.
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
                      int32_t ikind, int32_t iflag, std::initializer_list<int32_t> needed) {
  if (number > lib.nlibfeat) {
    if (number > lib.maxlibfeat) {
      // Starting from an empty library, number 1 gives a capacity of 31, number 32 gives 62
      // (against 46 from the 3/2 rule) and number 63 gives 93.
      int32_t cap = number + 30;
      if (lib.maxlibfeat * 3 / 2 > cap) cap = lib.maxlibfeat * 3 / 2;
      lib.libfeatures = g_renew(mdt_libfeature, lib.libfeatures, cap);
      lib.maxlibfeat = cap;
    }
    // Clears the skipped numbers too: registering 13 when the count is 10 clears entries 11, 12
    // and 13. The count is therefore the highest number, not how many features were registered.
    for (int32_t k = lib.nlibfeat; k < number; ++k) clear_entry(lib.libfeatures[k]);
    lib.nlibfeat = number;
  }
  // Taken after the growth, since g_renew may move the array and leave earlier references to
  // entries dangling.
  mdt_libfeature& f = lib.libfeatures[number - 1];
  // Registering a number again replaces its strings without a leak; g_free accepts the null
  // pointers of a cleared entry. The fields for bins and itsymb are not touched, so they keep what
  // they held.
  g_free(f.name);
  g_free(f.idatfil);
  f.name = g_strdup(name);
  f.idatfeat = idatfeat;
  f.iprot = iprot;
  f.ikind = ikind;
  f.iflag = iflag ? 1 : 0;
  f.ndatfil = static_cast<int32_t>(needed.size());
  // The entry owns its own copy of the list, so the caller's list may go away after the call. An
  // empty list is stored as null with ndatfil 0.
  f.idatfil = f.ndatfil > 0 ? g_new(int32_t, f.ndatfil) : nullptr;
  int32_t i = 0;
  for (int32_t d : needed) f.idatfil[i++] = d;
}

}  // namespace

// Must run before the first registration, which reads the counts and passes the pointer to
// g_renew. It frees nothing, so a filled library has to go through mdt_libfeatures_free first.
void mdt_libfeatures_init(mdt_library& lib) {
  lib.nlibfeat = 0;
  lib.maxlibfeat = 0;
  lib.libfeatures = nullptr;
}

// On a freshly initialised library the count ends at 88. Numbers that are not listed, such as 11,
// 12, 35 to 38 and 77 to 87, stay cleared with a null name and iprot 0, so code that walks the
// array must expect such entries. A second call refreshes the same entries and adds none.
void register_mdt_features(mdt_library& lib) {
  auto r = [&lib](int32_t n, const char* name, int32_t dat, int32_t prot, int32_t kind, int32_t flag,
                  std::initializer_list<int32_t> needed) { register_feature(lib, n, name, dat, prot, kind, flag, needed); };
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
  // A difference shares its idatfeat with the single-protein features: phi has 3 in features 7, 8
  // and 41, and iprot tells them apart.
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

// Works from the inside out: the symbols go before the bins that point to them, and the entries'
// own memory before the array. Everything here is released with g_free, so symbols and bins set
// elsewhere must come from GLib's allocator.
void mdt_libfeatures_free(mdt_library& lib) {
  for (int32_t k = 0; lib.libfeatures && k < lib.nlibfeat; ++k) {
    mdt_libfeature& f = lib.libfeatures[k];
    for (int32_t b = 0; f.bins && b < f.nbins; ++b) g_free(f.bins[b].symbol);
    g_free(f.idatfil);
    g_free(f.name);
    g_free(f.bins);
  }
  g_free(lib.libfeatures);
  // Makes a second call do nothing. The counts keep their values, so mdt_libfeatures_init must run
  // before features are registered again.
  lib.libfeatures = nullptr;
}

// Gives an empty table whose null pointers kor_mdt_free_c can take. Any arrays the table already
// holds are not freed here.
void kor_mdt_init_c(kor_mdt& mdt) {
  mdt.nelems = 0;
  mdt.maxelems = 0;
  mdt.nfeat = 0;
  mdt.maxfeat = 0;
  mdt.features = nullptr;
  mdt.elems = nullptr;
  mdt.elemtype = 1;
}

// Releases the two arrays themselves and leaves the pointers and counts as they were, so
// kor_mdt_init_c must run before the table is used or freed again.
void kor_mdt_free_c(kor_mdt& mdt) {
  g_free(mdt.elems);
  g_free(mdt.features);
}
