// Coordinates, sequence, aligned-sequence and structure records and the
// grower of arrays of records.
#include <gtest/gtest.h>

#include <cstring>

#include "exported/dstr.h"
#include "memory/memory_alnsequence.h"
#include "memory/memory_coordinates.h"
#include "memory/memory_sequence.h"
#include "memory/memory_structure.h"
#include "memory/memory_array.h"
#include "memory_fixtures.h"
#include "memory/alloc_routines.h"
#include "exported/format_routines.h"

using memory_alnsequence::alnsequence;
using memory_coordinates::coordinates;
using memory_sequence::sequence;
using memory_structure::structure;

TEST(Coordinates, FirstAllocationAndMeasure) {
  coordinates cd;
  memory_coordinates::init_coordinates(cd);
  EXPECT_EQ(cd.maxatm, 1);
  EXPECT_FALSE(cd.x.allocated());
  EXPECT_EQ(memory_coordinates::mem1coordinates(cd, "", 0), 12);
  memory_coordinates::alloc_coordinates(cd, 1);
  EXPECT_EQ(cd.x.extent(), 1);
  EXPECT_EQ(cd.resnum.extent(), 1);
  EXPECT_EQ(cd.resnum.elen(), 5);
  EXPECT_EQ(cd.atmnam.elen(), 4);
  EXPECT_EQ(cd.element.elen(), 2);
  EXPECT_EQ(memory_coordinates::mem1coordinates(cd, "", 0), 55);
  memory_coordinates::alloc_coordinates(cd, 7);
  EXPECT_EQ(cd.iatmr1.extent(), 7);
  EXPECT_EQ(memory_coordinates::mem1coordinates(cd, "", 0), 55 + 6 * (4 + 5));
  memory_coordinates::dealloc_coordinates(cd);
  memory_coordinates::dealloc_coordinates(cd);  // already released: nothing
  EXPECT_FALSE(cd.resnum.allocated());
  EXPECT_EQ(cd.maxatm, 1);
}

TEST(Coordinates, RaisingTheAtomCapacityKeepsAtoms) {
  coordinates cd;
  memory_coordinates::init_coordinates(cd);
  cd.maxatm = 3;
  memory_coordinates::alloc_coordinates(cd, 2);
  for (int i = 1; i <= 3; ++i) {
    cd.x(i) = 1.5f * i;
    cd.z(i) = -2.0f * i;
    cd.iresatm(i) = i;
    cd.atmnam(i).assign(i == 1 ? "N" : i == 2 ? "CA" : "C");
  }
  cd.resnum(2).assign("12A");
  const float* before = cd.x.data();
  memory_coordinates::alloc_coordinates(cd, 2);  // unchanged capacities: no new storage
  EXPECT_EQ(cd.x.data(), before);
  cd.maxatm = 10;
  memory_coordinates::alloc_coordinates(cd, 4);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(cd.x(i), 1.5f * i);
    EXPECT_EQ(cd.z(i), -2.0f * i);
    EXPECT_EQ(cd.iresatm(i), i);
  }
  EXPECT_EQ(kor::trim_right(cd.atmnam(2)), "CA");
  EXPECT_EQ(kortest::txt(cd.resnum(2)), "12A  ");
  for (int i = 4; i <= 10; ++i) {
    EXPECT_EQ(cd.x(i), 0.0f);
    EXPECT_EQ(cd.iresatm(i), 0);
    EXPECT_EQ(kortest::txt(cd.atmnam(i)), "    ");
  }
  EXPECT_EQ(kortest::txt(cd.resnum(4)), "     ");
}

TEST(Sequence, InitialValuesGrowthAndRelease) {
  sequence s;
  memory_sequence::init_sequence(s);
  EXPECT_EQ(s.maxres, 1);
  EXPECT_EQ(s.maxseg, 1);
  EXPECT_EQ(s.resol, -1.0f);
  EXPECT_EQ(s.rfactor, -1.0f);
  EXPECT_EQ(s.name, nullptr);
  EXPECT_EQ(kortest::txt(s.resrng[1]), "     ");
  EXPECT_FALSE(s.segid.allocated());
  EXPECT_EQ(memory_sequence::mem1sequence(s, "seq", 0), 48);
  memory_sequence::alloc_sequence(s);
  EXPECT_EQ(s.segid.extent(), 1);
  EXPECT_EQ(s.segid.elen(), 20);
  EXPECT_EQ(s.irestyp.extent(), 1);
  EXPECT_EQ(memory_sequence::mem1sequence(s, "seq", 0), 80);

  // Raising the capacities keeps the residues and segments.
  s.maxres = 2;
  memory_sequence::alloc_sequence(s);
  s.irestyp(1) = 5;
  s.irestyp(2) = 9;
  s.segid(1).assign("A");
  s.nres = 30;
  s.nseg = 2;
  alloc_routines::amaxsequence(s);
  EXPECT_EQ(s.maxres, 30);
  EXPECT_EQ(s.maxseg, 2);
  EXPECT_EQ(s.irestyp(1), 5);
  EXPECT_EQ(s.irestyp(2), 9);
  EXPECT_EQ(s.irestyp(30), 0);
  EXPECT_EQ(kor::trim_right(s.segid(1)), "A");
  EXPECT_EQ(kor::trim_right(s.segid(2)), "");
  EXPECT_EQ(memory_sequence::mem1sequence(s, "", 0), 48 + 2 * 20 + 30 * 4 + 2 * 4 + 2 * 4);

  cstring_assign(s.name, "lysozyme");
  s.resol = 1.8f;
  memory_sequence::dealloc_sequence(s);
  EXPECT_EQ(s.name, nullptr);
  EXPECT_EQ(s.maxres, 0);
  EXPECT_EQ(s.maxseg, 0);
  EXPECT_EQ(s.nres, 30);
  EXPECT_EQ(s.resol, 1.8f);
  EXPECT_FALSE(s.irestyp.allocated());

  sequence fresh;
  memory_sequence::init_sequence(fresh);
  memory_sequence::dealloc_sequence(fresh);  // never grown
  EXPECT_EQ(fresh.maxres, 0);
  EXPECT_EQ(fresh.prottyp, nullptr);
}

TEST(Sequence, RowsOnlyAboveDetailOne) {
  sequence s;
  memory_sequence::init_sequence(s);
  kortest::MemoryLog mem(5);
  memory_sequence::mem1sequence(s, "seq", 0);
  memory_sequence::mem1sequence(s, "seq", 1);
  EXPECT_TRUE(mem.lines().empty());
  memory_sequence::mem1sequence(s, "seq", 2);
  ASSERT_EQ(mem.lines().size(), 1u);
  EXPECT_EQ(mem.lines()[0], "            seq s    1       1                                  48         48");
}

TEST(RecordArrays, GrowKeepsRecordsWholeAndInitialisesNewOnes) {
  kor::garray<sequence, 1> a;
  memory_sequence::alloc1sequence(a, 1, 2, true, "alloc_alignment", "seq");
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(a(i).maxres, 1);
    EXPECT_EQ(a(i).resol, -1.0f);
    memory_sequence::alloc_sequence(a(i));
    a(i).irestyp(1) = 10 + i;
    a(i).resol = 2.5f;
  }
  cstring_assign(a(2).name, "second");
  const int32_t* storage1 = a(1).irestyp.data();
  const char* name2 = a(2).name;

  memory_sequence::alloc1sequence(a, 1, 4, true, "alloc_alignment", "seq");
  EXPECT_EQ(a.ub(1), 4);
  EXPECT_EQ(a(1).irestyp.data(), storage1);  // moved, not copied
  EXPECT_EQ(a(2).name, name2);
  EXPECT_EQ(a(1).irestyp(1), 11);
  EXPECT_EQ(a(2).resol, 2.5f);
  for (int i = 3; i <= 4; ++i) {
    EXPECT_EQ(a(i).maxres, 1);
    EXPECT_EQ(a(i).resol, -1.0f);
    EXPECT_EQ(a(i).name, nullptr);
    EXPECT_FALSE(a(i).irestyp.allocated());
    EXPECT_EQ(kortest::txt(a(i).chnrng[0]), " ");
  }

  // The same bounds, even without keep: nothing changes.
  memory_sequence::alloc1sequence(a, 1, 4, false, "alloc_alignment", "seq");
  EXPECT_EQ(a(1).irestyp.data(), storage1);
  EXPECT_EQ(a(2).name, name2);

  // Shrinking keeps the records inside the new bounds.
  memory_sequence::alloc1sequence(a, 1, 2, true, "alloc_alignment", "seq");
  EXPECT_EQ(a.ub(1), 2);
  EXPECT_EQ(a(1).irestyp.data(), storage1);
  EXPECT_EQ(a(2).name, name2);
  for (int i = 1; i <= 2; ++i) memory_sequence::dealloc_sequence(a(i));
}

TEST(RecordArraysDeathTest, EmptyRangeIsRefused) {
  kor::garray<sequence, 1> a;
  EXPECT_EXIT(memory_sequence::alloc1sequence(a, 1, 0, true, "alloc_alignment", "seq"),
              ::testing::ExitedWithCode(1), "");
  kor::garray<structure, 1> s;
  EXPECT_EXIT(memory_structure::alloc1struc(s, 3, 1, true, "alloc_alignment", "struc"),
              ::testing::ExitedWithCode(1), "");
}

TEST(AlnSequence, InitialValuesReleaseAndMeasure) {
  kor::garray<alnsequence, 1> a;
  memory_alnsequence::alloc1alnsequence(a, 1, 3, true, "alloc_alignment", "alnseq");
  alnsequence& r = a(1);
  EXPECT_FALSE(r.isread);
  EXPECT_EQ(r.code.view(), std::string(40, ' '));
  for (int k = 0; k < memory_alnsequence::nkinds; ++k) {
    EXPECT_EQ(kortest::txt(r.mem_chain[k][0]), "#");
    EXPECT_EQ(kortest::txt(r.mem_chain[k][1]), "#");
    EXPECT_EQ(kortest::txt(r.mem_resnum[k][1]), "12@  ");
    EXPECT_EQ(r.mem_path[k], nullptr);
  }
  EXPECT_EQ(memory_alnsequence::mem1alnsequence(r, "", 0), 76);
  cstring_assign(r.atom_file, "1abc");
  cstring_assign(r.mem_path[3], "/data/1abc.pdb");
  EXPECT_EQ(memory_alnsequence::mem1alnsequence(r, "", 0), 76);

  // Growing 3 to 5 keeps the strings and flags of 1..3.
  a(2).isread = true;
  a(3).code = "third";
  const char* file1 = a(1).atom_file;
  memory_alnsequence::alloc1alnsequence(a, 1, 5, true, "alloc_alignment", "alnseq");
  EXPECT_EQ(a(1).atom_file, file1);
  EXPECT_STREQ(a(1).mem_path[3], "/data/1abc.pdb");
  EXPECT_TRUE(a(2).isread);
  EXPECT_EQ(a(3).code.trimmed(), "third");
  for (int i = 4; i <= 5; ++i) {
    EXPECT_FALSE(a(i).isread);
    EXPECT_EQ(a(i).atom_file, nullptr);
    EXPECT_EQ(a(i).code.trimmed(), "");
    EXPECT_EQ(kortest::txt(a(i).mem_resnum[5][0]), "12@  ");
  }

  memory_alnsequence::dealloc_alnsequence(a(1));
  EXPECT_EQ(a(1).atom_file, nullptr);
  EXPECT_EQ(a(1).mem_path[3], nullptr);
  EXPECT_EQ(kortest::txt(a(1).mem_chain[0][0]), "#");
  memory_alnsequence::dealloc_alnsequence(a(4));  // fresh: nothing to free
  EXPECT_EQ(a(4).atom_path, nullptr);
}

TEST(Structure, GrowthReleaseAndMeasure) {
  kor::garray<structure, 1> a;
  memory_structure::alloc1struc(a, 1, 2, true, "alloc_alignment", "struc");
  EXPECT_FALSE(a(1).present);
  EXPECT_TRUE(a(1).resolve);
  EXPECT_EQ(a(1).cd.maxatm, 1);
  EXPECT_EQ(memory_structure::mem1struc(a, "", 0), 16);

  // A record without iacc and ibiso keeps them absent.
  a(1).cd.maxatm = 2;
  memory_structure::alloc_structure(a(1), 3);
  EXPECT_FALSE(a(1).iacc.allocated());
  EXPECT_FALSE(a(1).ibiso.allocated());
  EXPECT_EQ(a(1).ineigh.extent(1), 50);
  EXPECT_EQ(a(1).ineigh.extent(2), 3);
  EXPECT_EQ(a(1).dih.extent(2), 9);
  a(1).present = true;
  a(1).acc(3) = 42.0f;
  a(1).cd.x(2) = 7.0f;
  // coordinates 12 + 2 x (6 reals + 1 int + 4 + 2 chars) + 3 x (1 int + 5 chars)
  const int64_t cd = 12 + 2 * 34 + 3 * 9;
  // idih, idihc, dih 27 each; imnchw, idsta1, idsta2, neigh, isstruc, acc, curvn 3 each; ineigh 150.
  const int64_t grown = 8 + cd + 4 * (27 * 3 + 3 * 7 + 150);
  EXPECT_EQ(memory_structure::mem1struc(a, "", 0), grown + 8);

  // A record with iacc grows it with the others, keeping contents.
  memory_array::alloc1int(a(1).iacc, 1, 3, true, "test", "iacc");
  a(1).iacc(2) = 17;
  EXPECT_EQ(memory_structure::mem1struc(a, "", 0), grown + 12 + 8);
  memory_structure::alloc_structure(a(1), 5);
  EXPECT_EQ(a(1).iacc.extent(), 5);
  EXPECT_EQ(a(1).iacc(2), 17);
  EXPECT_EQ(a(1).acc(3), 42.0f);
  EXPECT_EQ(a(1).cd.x(2), 7.0f);
  EXPECT_FALSE(a(1).ibiso.allocated());

  // Growing 2 to 3 keeps the first two records.
  const float* acc1 = a(1).acc.data();
  memory_structure::alloc1struc(a, 1, 3, true, "alloc_alignment", "struc");
  EXPECT_EQ(a(1).acc.data(), acc1);
  EXPECT_TRUE(a(1).present);
  EXPECT_FALSE(a(3).present);
  EXPECT_TRUE(a(3).resolve);
  EXPECT_FALSE(a(3).acc.allocated());

  memory_structure::dealloc_structure(a(3));  // new element: nothing to release
  EXPECT_TRUE(a(3).resolve);
  a(1).resolve = false;
  memory_structure::dealloc_structure(a(1));
  EXPECT_FALSE(a(1).present);
  EXPECT_FALSE(a(1).resolve);
  EXPECT_FALSE(a(1).acc.allocated());
  EXPECT_FALSE(a(1).iacc.allocated());
  EXPECT_FALSE(a(1).cd.x.allocated());
  EXPECT_EQ(memory_structure::mem1struc(a, "", 0), 24);
}

TEST(Structure, AmaxstructureRaisesAtomsAndSequence) {
  structure s;
  memory_coordinates::init_coordinates(s.cd);
  sequence seq;
  memory_sequence::init_sequence(seq);
  s.cd.natm = 12;
  s.cd.natmall = 40;  // pseudo atoms do not count for a structure
  seq.nres = 4;
  seq.nseg = 2;
  alloc_routines::amaxstructure(s, seq);
  EXPECT_EQ(s.cd.maxatm, 12);
  EXPECT_EQ(seq.maxres, 4);
  EXPECT_EQ(seq.maxseg, 2);
  EXPECT_EQ(s.cd.x.extent(), 12);
  EXPECT_EQ(s.acc.extent(), 4);
  EXPECT_EQ(seq.irestyp.extent(), 4);
  memory_structure::dealloc_structure(s);
  memory_sequence::dealloc_sequence(seq);
}
