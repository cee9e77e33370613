// Growable vectors: growth rule, length apart from capacity, slices, texts,
// memory counts, and arrays of vectors, internal coordinates and PSSMs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "exported/no_memory.h"
#include "memory/memory_vector.h"
#include "test_support.h"

using namespace memory_vector;

namespace {

TEST(VectorGrowth, CapacityIsTheLargerOfLengthAndSixFifths) {
  struct Case {
    int cap, len, want;
  };
  // The sixth-fifths product is rounded down: from 10 it gives 12, which beats a length of 11, but
  // from 4 it gives 4, so the length 5 wins. From 100 it gives 120, too little for 500. The last
  // two lengths already fit, so the capacity stays.
  const Case cases[] = {
      {0, 1, 1}, {4, 5, 5}, {10, 11, 12}, {100, 101, 120}, {100, 500, 500}, {5, 5, 5}, {20, 3, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cap << " -> " << c.len);
    intvec v;
    init1intvec(v, "t", c.cap);
    setdim1intvec(v, c.len, "t");
    EXPECT_EQ(v.capacity(), c.want);
    EXPECT_EQ(getdim1intvec(v), c.len);
  }
}

TEST(VectorGrowth, AppendingOneAtATimeFollowsTheSequence) {
  // Up to 10 the product adds at most one element (9 * 6/5 is 10 after rounding down), so capacity
  // rises by one. From 10 on it runs ahead: 10 to 12, 16 to 19, 181 to 217. The 217 appends need
  // just 28 allocations.
  const std::vector<int> want = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,  12,  14,  16,  19,
                                 22, 26, 31, 37, 44, 52, 62, 74, 88, 105, 126, 151, 181, 217};
  realvec v;
  std::vector<int> seen;
  for (int i = 1; i <= 217; ++i) {
    set1realvec(v, i, float(i), "t");
    // A capacity is noted only when it differs from the last one, which leaves one entry per
    // growth step.
    if (seen.empty() || seen.back() != v.capacity()) seen.push_back(v.capacity());
  }
  EXPECT_EQ(seen, want);
  for (int i = 1; i <= 217; ++i) ASSERT_EQ(get1realvec(v, i), float(i));
}

TEST(Vector, LengthApartFromCapacity) {
  intvec v;
  set1intvec(v, 7, 70, "t");  // no storage: length 7, capacity 7, 1..6 zero
  EXPECT_EQ(getdim1intvec(v), 7);
  EXPECT_EQ(v.capacity(), 7);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(get1intvec(v, i), 0);
  setdim1intvec(v, 10, "t");
  set1intvec(v, 3, 30, "t");
  EXPECT_EQ(getdim1intvec(v), 10);
  const int* storage = v.data.data();
  setdim1intvec(v, 2, "t");  // shorter: storage and contents stay
  EXPECT_EQ(v.data.data(), storage);
  EXPECT_EQ(v.capacity(), 10);
  // Reads are bounded by the storage and not by the length: element 7 is still returned although
  // the length is now 2.
  EXPECT_EQ(get1intvec(v, 7), 70);
  EXPECT_EQ(get1intvec(v, 3), 30);
  // Storage filled in place after setdim.
  setdim1intvec(v, 10, "t");
  v.data(10) = 5;
  EXPECT_EQ(get1intvec(v, 10), 5);
}

TEST(Vector, Slices) {
  intvec v;
  const int vals[] = {1, 2, 3, 4};
  // Storing 3..6 in an empty vector makes the length 6 and leaves elements 1 and 2 zero.
  set11intvec(v, 3, 6, vals, "t");
  EXPECT_EQ(getdim1intvec(v), 6);
  EXPECT_EQ(get11intvec(v, 1, 6), (std::vector<int>{0, 0, 1, 2, 3, 4}));
  EXPECT_TRUE(get11intvec(v, 5, 4).empty());
  // i2 < i1: nothing stored, but the length rises to i2.
  set11intvec(v, 9, 8, vals, "t");
  EXPECT_EQ(getdim1intvec(v), 8);
  EXPECT_EQ(get1intvec(v, 8), 0);
  // Here i2 is 1, below the current length of 8; the length is only ever raised by a store, so it
  // stays.
  set11intvec(v, 2, 1, vals, "t");
  EXPECT_EQ(getdim1intvec(v), 8);
  logvec l;
  const bool flags[] = {true, false, true};
  set11logvec(l, 1, 3, flags, "t");
  EXPECT_EQ(get11logvec(l, 1, 3), (std::vector<bool>{true, false, true}));
}

TEST(Vector, MisusedIndicesNeverReachOutsideTheStorage) {
  intvec v;
  EXPECT_EQ(get1intvec(v, 1), 0);  // no storage
  set1intvec(v, 3, 9, "t");
  // Index 0 and index 4, one past the capacity of 3, both read as zero.
  EXPECT_EQ(get1intvec(v, 0), 0);
  EXPECT_EQ(get1intvec(v, 4), 0);
  // A store below index 1 is dropped and leaves the length alone.
  set1intvec(v, 0, 5, "t");
  set1intvec(v, -2, 5, "t");
  EXPECT_EQ(getdim1intvec(v), 3);
  // The slice has all five elements asked for; positions 0 and 4 lie outside the storage and are
  // filled with zero.
  EXPECT_EQ(get11intvec(v, 0, 4), (std::vector<int>{0, 0, 0, 9, 0}));
  // A values array shorter than the slice: only what is given is stored.
  const int two[] = {7, 8};
  set11intvec(v, 1, 3, std::span<const int>(two, 2), "t");
  // Two values were given for three places, so element 3 keeps its earlier 9.
  EXPECT_EQ(get11intvec(v, 1, 3), (std::vector<int>{7, 8, 9}));
  setdim1intvec(v, -4, "t");
  // A negative length is taken as 0.
  EXPECT_EQ(getdim1intvec(v), 0);
}

TEST(Vector, InitialCapacity) {
  struct Case {
    const char* what;
    int m;  // -100: no capacity argument
    int cap;
  };
  const Case cases[] = {{"capacity 5", 5, 5}, {"none", -100, 0}, {"zero", 0, 0}, {"negative", -3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    realvec v;
    set1realvec(v, 4, 1.f, "t");  // storage from before is forgotten
    if (c.m == -100)
      init1realvec(v, "t");
    else
      init1realvec(v, "t", c.m);
    EXPECT_EQ(v.capacity(), c.cap);
    EXPECT_EQ(getdim1realvec(v), 0);
    // A missing, zero or negative capacity leaves the vector without storage; the first store or
    // setdim then allocates it.
    EXPECT_EQ(v.data.allocated(), c.cap > 0);
    if (c.cap > 0) {
      // Element 4 held 1 before the init call, so a zero shows that new, cleared storage took the
      // place of the old.
      EXPECT_EQ(get1realvec(v, 4), 0.f);
    }
  }
}

TEST(Vector, TextsAreCutOrPaddedTo150) {
  strvec v;
  const std::string longer(200, 'x');
  set1strvec(v, 1, longer, "t");
  set1strvec(v, 2, "ten chars!", "t");
  EXPECT_EQ(v.data.elen(), 150);
  EXPECT_EQ(get1strvec(v, 1).view(), std::string(150, 'x'));
  EXPECT_EQ(get1strvec(v, 2).view(), "ten chars!" + std::string(140, ' '));
  const std::string_view codes[] = {"1abc", "2def"};
  set11strvec(v, 4, 5, codes, "t");
  auto got = get11strvec(v, 3, 5);
  ASSERT_EQ(got.size(), 3u);
  // Element 3 was skipped by the store to 4..5 and comes back as 150 blanks, not as an empty text.
  EXPECT_EQ(got[0].view(), std::string(150, ' '));
  // str() drops the padding that view() keeps.
  EXPECT_EQ(got[1].str(), "1abc");
  EXPECT_EQ(got[2].str(), "2def");
}

TEST(Vector, MemoryCounts) {
  intvec i;
  // A vector counts 4 bytes even without storage. The elements are added to that: 4 + 10 * 4 = 44
  // here, 4 + 2 * 150 = 304 for texts, and 4 + 3 * 4 = 16 for logicals, which count 4 bytes each.
  EXPECT_EQ(mem1intvec(i, "", 0), 4);
  init1intvec(i, "t", 10);
  EXPECT_EQ(mem1intvec(i, "", 0), 44);
  strvec s;
  init1strvec(s, "t", 2);
  EXPECT_EQ(mem1strvec(s, "", 0), 304);
  logvec l;
  setdim1logvec(l, 3, "t");
  EXPECT_EQ(mem1logvec(l, "", 0), 16);
  realvec r;
  EXPECT_EQ(mem1realvec(r, "", 0), 4);
  kor::garray<intcoor, 1> ic;
  EXPECT_EQ(mem1intcoor(ic, "", 0), 0);
  alloc1intcoor(ic, 1, 25, false, "t", "ic");
  // A plain array has no such 4 bytes: 25 records of 40 bytes make 1000.
  EXPECT_EQ(mem1intcoor(ic, "", 0), 1000);
}

TEST(Vector, InternalCoordinatesGrowKeepingEntries) {
  intcoorvec v;
  init1intcoor(v, "init_model");
  EXPECT_FALSE(v.data.allocated());
  for (int k = 1; k <= 12; ++k) {
    // The append idiom for records: raise the length by one, then fill the new last element in
    // place. The element must arrive cleared, since a caller may set only some of its fields.
    setdim1intcoor(v, getdim1intcoor(v) + 1, "mkint");
    intcoor& e = v.data(getdim1intcoor(v));
    EXPECT_EQ(e.bnd1, 0.f);
    EXPECT_EQ(e.iatic[3], 0);
    EXPECT_FALSE(e.impr);
    e.bnd1 = 1.5f * k;
    e.iatic[0] = k;
    e.impr = k % 2 == 0;
  }
  // Capacity went from 1 to 10 in single steps and then to 12, so the twelfth entry needed no
  // growth.
  EXPECT_EQ(v.capacity(), 12);
  for (int k = 1; k <= 12; ++k) {
    EXPECT_EQ(v.data(k).bnd1, 1.5f * k);
    EXPECT_EQ(v.data(k).iatic[0], k);
    EXPECT_EQ(v.data(k).impr, k % 2 == 0);
  }
  setdim1intcoor(v, 0, "clear");  // storage and entries remain
  EXPECT_EQ(v.data(5).iatic[0], 5);
}

TEST(VectorArrays, ArraysOfVectorsMoveTheirStorage) {
  kor::garray<realvec, 1> arrays;
  alloc1realvec(arrays, 1, 2, false, "alloc_restraints", "arrays");
  set1realvec(arrays(1), 3, 1.f, "t");
  set1realvec(arrays(2), 1, 2.f, "t");
  // The addresses of the elements are kept to show that growing the outer array hands each
  // vector's storage over instead of copying it.
  const float* s1 = arrays(1).data.data();
  const float* s2 = arrays(2).data.data();
  alloc1realvec(arrays, 1, 4, true, "alloc_restraints", "arrays");
  EXPECT_EQ(arrays(1).data.data(), s1);
  EXPECT_EQ(arrays(2).data.data(), s2);
  EXPECT_EQ(getdim1realvec(arrays(1)), 3);
  EXPECT_EQ(get1realvec(arrays(2), 1), 2.f);
  for (int i = 3; i <= 4; ++i) {
    EXPECT_FALSE(arrays(i).data.allocated());
    EXPECT_EQ(getdim1realvec(arrays(i)), 0);
  }
  kor::garray<strvec, 1> texts;
  alloc1strvec(texts, 1, 2, true, "t", "codes");
  EXPECT_EQ(texts(2).data.elen(), 150);  // new string vectors keep their width
  // Starts at -1 so that the 0 checked below must have been written by the call.
  int status = -1;
  kor::garray<intvec, 1> ints;
  alloc1intvec(ints, 0, 3, true, "t", "ints", status);
  EXPECT_EQ(status, 0);
  kor::garray<logvec, 1> logs;
  alloc1logvec(logs, 1, 1, true, "t", "logs");
  EXPECT_EQ(logs(1).n, 0);
}

TEST(VectorArrays, PssmRecordsArriveWholeAndZeroEntriesAreValid) {
  kor::garray<pssmobj, 1> ipssm;
  alloc1pssmobj(ipssm, 1, 3, true, "alloc_pssmdbobj", "ipssm");
  // Slot 0 is unused; matrices are numbered from 1.
  const int16_t* wmat[4] = {};
  for (int m = 1; m <= 3; ++m) {
    ipssm(m).pssm_len = 10 * m;
    ipssm(m).pssm_code = "matrix " + std::to_string(m);
    memory_array::alloc2int2(ipssm(m).wmat, 1, 10 * m, 1, 20, false, "read_pssmdb", "pssmdb%ipssm%wmat");
    // The last element is set, with a different value per matrix, so a truncated or swapped matrix
    // would be noticed.
    ipssm(m).wmat(10 * m, 20) = int16_t(-m);
    wmat[m] = ipssm(m).wmat.data();
  }
  alloc1pssmobj(ipssm, 1, 5, true, "alloc_pssmdbobj", "ipssm");
  for (int m = 1; m <= 3; ++m) {
    EXPECT_EQ(ipssm(m).pssm_len, 10 * m);
    EXPECT_EQ(ipssm(m).pssm_code.str(), "matrix " + std::to_string(m));
    EXPECT_EQ(ipssm(m).wmat.data(), wmat[m]);
    EXPECT_EQ(ipssm(m).wmat(10 * m, 20), -m);
  }
  for (int m = 4; m <= 5; ++m) {
    EXPECT_EQ(ipssm(m).pssm_len, 0);
    EXPECT_FALSE(ipssm(m).wmat.allocated());
    EXPECT_EQ(ipssm(m).pssm_code.str(), "");
  }
  alloc1pssmobj(ipssm, 1, 5, false, "alloc_pssmdbobj", "ipssm");  // same bounds: nothing changes
  EXPECT_EQ(ipssm(2).wmat.data(), wmat[2]);
  // A database without matrices.
  alloc1pssmobj(ipssm, 1, 0, true, "alloc_pssmdbobj", "ipssm");
  // Bounds 1..0 give an array that counts as allocated but has no elements. Asking for them again,
  // or on an array never allocated before, is valid, and the array can grow from there.
  EXPECT_TRUE(ipssm.allocated());
  EXPECT_EQ(ipssm.size(), 0);
  alloc1pssmobj(ipssm, 1, 0, true, "alloc_pssmdbobj", "ipssm");
  kor::garray<pssmobj, 1> fresh;
  alloc1pssmobj(fresh, 1, 0, true, "alloc_pssmdbobj", "ipssm");
  EXPECT_EQ(fresh.size(), 0);
  alloc1pssmobj(ipssm, 1, 2, true, "alloc_pssmdbobj", "ipssm");
  EXPECT_EQ(ipssm(2).pssm_len, 0);
}

void* failing_alloc(size_t) { return nullptr; }

// A vector that cannot grow throws the failure for the exported function to
// report, and keeps its elements.
TEST(VectorGrowth, FailedGrowthThrowsAndKeepsTheVector) {
  intvec v;
  set1intvec(v, 1, 1, "t");
  // Installed only after the first element is stored, so the allocation that fails is the growth.
  kor::detail::set_storage_alloc(failing_alloc);
  bool thrown = false;
  try {
    set1intvec(v, 100000, 5, "t");
  } catch (const no_memory::failure&) {
    thrown = true;
  }
  // The hook is global and would make later allocations fail as well, so it is cleared before the
  // checks run.
  kor::detail::set_storage_alloc(nullptr);
  EXPECT_TRUE(thrown);
  // The length is still 1 and not 100000: a failed growth must not leave a length that the storage
  // cannot back.
  EXPECT_EQ(getdim1intvec(v), 1);
  EXPECT_EQ(get1intvec(v, 1), 1);
}

}  // namespace
