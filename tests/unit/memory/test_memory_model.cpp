// The model object and the records embedded in it: topology, pseudo atoms,
// symmetry, contact hash, rigid bodies, the schedule and the trace file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "api/model.h"
#include "common/dynmem_common.h"
#include "common/restr_common.h"
#include "exported/kor_error.h"
#include "memory/memory_array.h"
#include "memory/memory_model.h"
#include "memory_fixtures.h"
#include "memory/alloc_routines.h"
#include "exported/format_routines.h"

using memory_model::model;
using memory_rigid_body::rigid_body;

namespace {

// The error returned by kor_error_get is freed here, so its message is copied first. An empty slot
// gives the marker text, which keeps it distinct from an error with an empty message.
std::string slot_text() {
  GError* e = kor_error_get();
  if (!e) return "<empty>";
  std::string m = e->message;
  g_error_free(e);
  return m;
}

// The physical restraint types of the feature list, for the schedule.
struct PhysicalTypes {
  // The member initialiser runs before the constructor body, so this captures the old value before
  // it is overwritten. The destructor puts it back, which keeps one test's setting from reaching
  // the next.
  int saved = restr_common.maxphycns;
  explicit PhysicalTypes(int n) { restr_common.maxphycns = n; }
  ~PhysicalTypes() { restr_common.maxphycns = saved; }
};

// Members are built in declaration order and SetUp runs after them, so the library is initialised
// and the type count is 3 when the model is made. TearDown runs before the members are destroyed,
// so the model is also freed under the same settings.
struct ModelTest : ::testing::Test {
  kortest::Initialized init;
  PhysicalTypes types{3};
  model* mdl = nullptr;
  void SetUp() override { mdl = memory_model::new_model(); }
  void TearDown() override {
    // A test that frees the model itself must leave a new one in mdl, or this would free it twice.
    memory_model::free_model(mdl);
    EXPECT_EQ(dynmem_common.first_model, nullptr);
  }
};

// Appends a rigid body as the rigid-body routines do.
rigid_body* append_body(model& m, int natm) {
  // The body and its arrays belong to the model once linked. Both links are set, next on the
  // former last body and prev on the new one, while the first body keeps a null prev.
  rigid_body* b = new rigid_body();
  b->natmbody = natm;
  memory_array::alloc1int(b->indatm, 1, natm, false, "test", "indatm");
  memory_array::alloc2real(b->bodypos, 1, 3, 1, natm, false, "test", "bodypos");
  if (!m.rigid) {
    m.rigid = b;
  } else {
    rigid_body* last = m.rigid;
    while (last->next) last = last->next;
    last->next = b;
    b->prev = last;
  }
  return b;
}

// Collects the models from head to tail and checks on the way that each prev names the model just
// visited, so a removal that mends only the forward links fails here.
std::vector<model*> live() {
  std::vector<model*> v;
  model* prev = nullptr;
  for (model* m = dynmem_common.first_model; m; m = m->next) {
    EXPECT_EQ(m->prev, prev);
    v.push_back(m);
    prev = m;
  }
  return v;
}

}  // namespace

TEST_F(ModelTest, NewModel) {
  EXPECT_EQ(mdl->ndisu, 0);
  EXPECT_EQ(mdl->maxdisu, 1);
  EXPECT_EQ(mdl->seq_id, -999.0f);
  EXPECT_EQ(mdl->obj_value, -999.0f);
  EXPECT_EQ(mdl->trace_file, nullptr);
  ASSERT_NE(mdl->remark, nullptr);
  ASSERT_NE(mdl->header, nullptr);
  EXPECT_EQ(mdl->remark->len, 0u);
  EXPECT_EQ(mdl->sched.nsch, 1);
  EXPECT_EQ(mdl->sched.isch, 1);
  EXPECT_EQ(mdl->sched.mth[0], 1);
  EXPECT_EQ(mdl->sched.nrng[0][0], 0);
  EXPECT_EQ(mdl->sched.nrng[0][1], 1000000);
  // The first extent follows the physical type count of 3 set by the fixture; the second is 50.
  ASSERT_EQ(mdl->sched.scaln.extent(1), 3);
  ASSERT_EQ(mdl->sched.scaln.extent(2), 50);
  for (int j = 1; j <= 50; ++j)
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(mdl->sched.scaln(i, j), 1.0f);
  EXPECT_EQ(mdl->intcoor.n, 0);
  EXPECT_FALSE(mdl->intcoor.data.allocated());
  EXPECT_EQ(mdl->rigid, nullptr);
  EXPECT_EQ(mdl->gprsr, nullptr);
  EXPECT_EQ(mdl->frontend_ref, nullptr);
  // Every atom and residue array has one element.
  for (auto* a : {&mdl->charge, &mdl->vx, &mdl->dvz, &mdl->cd.x, &mdl->cd.occ}) EXPECT_EQ(a->extent(), 1);
  EXPECT_EQ(mdl->idihres.extent(1), 4);
  EXPECT_EQ(mdl->idihres.extent(2), 9);
  EXPECT_EQ(mdl->idihres.extent(3), 1);
  EXPECT_EQ(mdl->iss.extent(2), 1);
  EXPECT_EQ(mdl->cd.iatmr1.extent(), 1);
  EXPECT_EQ(mdl->seq.irestyp.extent(), 1);
  // Embedded records after the model's first allocation.
  EXPECT_EQ(mdl->psd.iatpsd.extent(), 1);
  EXPECT_EQ(mdl->sym.iatsym1.extent(), 1);
  EXPECT_EQ(mdl->hash.nentries.extent(), 1);
  EXPECT_EQ(mdl->hash.ientry.extent(1), 4);
  EXPECT_EQ(mdl->hash.maxentries, 4);
  EXPECT_EQ(mdl->mtop.iatb.extent(2), 1);
  EXPECT_EQ(mdl->mtop.natc.extent(), 1);
  EXPECT_EQ(mdl->mtop.iatc.extent(1), 5);
}

TEST(Model, FrontEndValueThroughTheEntryRoutine) {
  kortest::Initialized init;
  PhysicalTypes types(2);
  int tag = 0;
  void* v = &tag;
  // The entry routine hands out an untyped pointer, hence the cast. The value passed in is stored
  // as it is, so the address of tag must come back.
  model* m = static_cast<model*>(kor_model_new_f(v));
  EXPECT_EQ(m->frontend_ref, &tag);
  kor_model_free_f(m);
  EXPECT_EQ(dynmem_common.first_model, nullptr);
}

TEST(Model, LiveModelsAtHeadMiddleAndTail) {
  kortest::Initialized init;
  PhysicalTypes types(2);
  model* m[3];
  for (auto& p : m) p = memory_model::new_model();
  // New models are put at the head, so the list is the reverse of the order of creation.
  EXPECT_EQ(live(), (std::vector<model*>{m[2], m[1], m[0]}));
  // Takes out the middle model; the later calls remove the tail, then the head, then the only one
  // left, so each unlinking case is run.
  memory_model::free_model(m[1]);
  EXPECT_EQ(live(), (std::vector<model*>{m[2], m[0]}));
  model* n = memory_model::new_model();
  EXPECT_EQ(live(), (std::vector<model*>{n, m[2], m[0]}));
  memory_model::free_model(m[0]);
  EXPECT_EQ(live(), (std::vector<model*>{n, m[2]}));
  memory_model::free_model(n);
  EXPECT_EQ(live(), (std::vector<model*>{m[2]}));
  memory_model::free_model(m[2]);
  EXPECT_EQ(dynmem_common.first_model, nullptr);
}

TEST_F(ModelTest, AllocTwiceChangesNothing) {
  mdl->cd.x(1) = 3.0f;
  // Equal data addresses afterwards show that no array was reallocated, which a comparison of
  // values alone would not reveal.
  const float* x = mdl->cd.x.data();
  const float* charge = mdl->charge.data();
  const int32_t* idih = mdl->idihres.data();
  memory_model::alloc_model(*mdl);
  memory_model::alloc_model(*mdl);
  EXPECT_EQ(mdl->cd.x.data(), x);
  EXPECT_EQ(mdl->charge.data(), charge);
  EXPECT_EQ(mdl->idihres.data(), idih);
  EXPECT_EQ(mdl->cd.x(1), 3.0f);
}

TEST_F(ModelTest, AmaxmodelRaisesCapacitiesAndKeepsContents) {
  mdl->cd.natm = 100;
  mdl->psd.npsd = 4;
  mdl->cd.natmall = 0;
  // Raises only the number; the arrays still have one element. The raiser must bring them to the
  // computed capacity and not rely on the recorded one.
  mdl->cd.maxatm = 50;
  mdl->seq.nres = 12;
  mdl->seq.nseg = 2;
  mdl->ndisu = 3;
  mdl->mtop.nbnd = 7;
  mdl->mtop.nang = 9;
  alloc_routines::amaxmodel(*mdl);
  // Atoms and pseudo atoms share the coordinate arrays, so the need is 100 + 4 = 104, which
  // exceeds both natmall at 0 and the recorded 50.
  EXPECT_EQ(mdl->cd.maxatm, 104);
  EXPECT_EQ(mdl->seq.maxres, 12);
  EXPECT_EQ(mdl->seq.maxseg, 2);
  EXPECT_EQ(mdl->maxdisu, 3);
  EXPECT_EQ(mdl->mtop.maxbnd, 7);
  EXPECT_EQ(mdl->mtop.maxang, 9);
  // No dihedral count was set, so this capacity stays at its initial 1 while bonds and angles
  // grow.
  EXPECT_EQ(mdl->mtop.maxdih, 1);
  EXPECT_EQ(mdl->charge.extent(), 104);
  EXPECT_EQ(mdl->mtop.natc.extent(), 104);
  EXPECT_EQ(mdl->mtop.iatc.extent(2), 104);
  EXPECT_EQ(mdl->idihres.extent(3), 12);
  EXPECT_EQ(mdl->cd.resnum.extent(), 12);
  EXPECT_EQ(mdl->iss.extent(2), 3);

  // Values depend on the index, so an element copied to the wrong place by the next growth is
  // noticed.
  for (int i = 1; i <= 104; ++i) {
    mdl->cd.x(i) = float(i);
    mdl->charge(i) = -0.5f * i;
  }
  for (int k = 1; k <= 7; ++k) {
    mdl->mtop.iatb(1, k) = k;
    mdl->mtop.iatb(2, k) = k + 1;
  }
  for (int k = 1; k <= 9; ++k) mdl->mtop.iata(2, k) = 10 * k;
  mdl->idihres(4, 9, 12) = 77;

  // natmall wins when it is the largest; the capacity never shrinks.
  mdl->cd.natmall = 130;
  mdl->mtop.nbnd = 20;
  mdl->seq.nres = 5;
  alloc_routines::amaxmodel(*mdl);
  // The need is now the larger of 100 + 4 and 130. The residue count has dropped to 5, yet the
  // capacity stays at 12.
  EXPECT_EQ(mdl->cd.maxatm, 130);
  EXPECT_EQ(mdl->seq.maxres, 12);
  EXPECT_EQ(mdl->mtop.maxbnd, 20);
  for (int i = 1; i <= 104; ++i) {
    EXPECT_EQ(mdl->cd.x(i), float(i));
    EXPECT_EQ(mdl->charge(i), -0.5f * i);
  }
  // Elements added by growth must read as zero, here 105 to 130, since the old contents end at
  // 104.
  for (int i = 105; i <= 130; ++i) EXPECT_EQ(mdl->cd.x(i), 0.0f);
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(mdl->mtop.iatb(2, k), k + 1);
  EXPECT_EQ(mdl->mtop.iatb(1, 20), 0);
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(mdl->mtop.iata(2, k), 10 * k);
  // The last element of the three-dimensional array, and so the first to be lost if any extent
  // were cut.
  EXPECT_EQ(mdl->idihres(4, 9, 12), 77);
}

TEST_F(ModelTest, MemoryMeasure) {
  // 16 + scaln 3 x 50 x 4 + 200 + 400 + 8; psd 24 + 7 x 4; cd 55; the seven
  // real atom arrays 28; iatta, iatttyp 8; idihres 144; seq 80; natngh 4;
  // hash 12 + 4 + 16 + 16; iss 8; sym 16 + 16; mtop 108; and the restraints.
  const int64_t rsr = memory_restraints::mem1restraints(mdl->rsr, "", 0);
  // The fixed parts add up to 1791 bytes. The restraints are measured on their own and added, so
  // this test does not depend on their layout.
  const int64_t fresh = 16 + 600 + 200 + 400 + 8 + 52 + 55 + 28 + 8 + 144 + 80 + 4 + 48 + 8 + 32 + 108 + rsr;
  EXPECT_EQ(memory_model::mem1model(mdl, "models", 0), fresh);
  EXPECT_EQ(memory_model_topology::mem1model_topology(mdl->mtop, "", 0), 108);
  EXPECT_EQ(memory_pseudo_atoms::mem1pseudo_atoms(mdl->psd, "", 0), 52);
  EXPECT_EQ(memory_symmetry::mem1symmetry(mdl->sym, "", 0), 32);
  EXPECT_EQ(memory_hash_contacts::mem1hash_contacts(mdl->hash, "", 0), 48);

  // Internal coordinates and rigid bodies count once they exist.
  memory_vector::setdim1intcoor(mdl->intcoor, 3, "test");
  // Five atoms need 5 x 4 = 20 bytes of indices and 3 x 5 x 4 = 60 of positions. With the 124 of
  // the body and 3 x 40 for the internal coordinates, the model grows by 324.
  append_body(*mdl, 5);
  // body: 124 + indatm 20 + bodypos 60
  EXPECT_EQ(memory_model::mem1model(mdl, "models", 0), fresh + 3 * 40 + 124 + 20 + 60);
}

TEST(Model, MemoryReportOfTwoModels) {
  kortest::Initialized init;
  PhysicalTypes types(3);
  model* a = memory_model::new_model();
  model* b = memory_model::new_model();
  // Raising the recorded capacity and allocating again gives b larger arrays than a, so the two
  // sizes can be told apart.
  b->cd.maxatm = 40;
  memory_model::alloc_model(*b);
  // The measure runs from the given model to the end of the list. The list is b, a, so subtracting
  // what follows a leaves a alone, and taking ta from the whole leaves b.
  const int64_t ta = memory_model::mem1model(a, "", 0) - memory_model::mem1model(a->next, "", 0);
  const int64_t tb = memory_model::mem1model(dynmem_common.first_model, "", 0) - ta;
  EXPECT_GT(tb, ta);
  {
    kortest::MemoryLog mem(5);
    EXPECT_EQ(memory_model::mem1model(dynmem_common.first_model, "models", 2), ta + tb);
    ASSERT_EQ(mem.lines().size(), 1u);
    // The row is built with the same kind of format description and compared as a whole, so column
    // widths count too. Its last two numbers are the size of b and the sum of both models.
    const std::string want = format_routines::fformat("(a15,1x,a1,1x,(i4,1x,i7,1x),26x,i9,1x,i10)",
                                                      {std::string_view("models"), std::string_view("s"), 1, 2,
                                                       static_cast<long long>(tb), static_cast<long long>(ta + tb)});
    EXPECT_EQ(mem.lines()[0], want);
  }
  memory_model::free_model(a);
  memory_model::free_model(b);
}

TEST_F(ModelTest, ThreeRigidBodiesAreReleased) {
  rigid_body* b1 = append_body(*mdl, 2);
  rigid_body* b2 = append_body(*mdl, 3);
  append_body(*mdl, 4);
  EXPECT_EQ(b1->scale, 1.0f);
  EXPECT_EQ(b1->invscale, 1.0f);
  // Each atom takes 4 bytes of index and 12 of position, so nine atoms and three bodies give 372 +
  // 144 = 516.
  EXPECT_EQ(memory_rigid_body::mem1rigid_body(mdl->rigid, "", 0), 3 * 124 + (2 + 3 + 4) * 16);
  // Cutting after the second body releases the third only.
  memory_rigid_body::dealloc_rigid_body(b2->next);
  EXPECT_EQ(b2->next, nullptr);
  // Two bodies with five atoms remain, which is 248 + 80 = 328 bytes. The link was passed by
  // reference, so the second body now ends the list and can be appended to again.
  EXPECT_EQ(memory_rigid_body::mem1rigid_body(mdl->rigid, "", 0), 2 * 124 + (2 + 3) * 16);
  append_body(*mdl, 4);
  memory_rigid_body::dealloc_rigid_body(mdl->rigid);
  EXPECT_EQ(mdl->rigid, nullptr);
  EXPECT_EQ(memory_rigid_body::mem1rigid_body(nullptr, "", 0), 0);
  // An empty list is valid input for the release and stays null.
  rigid_body* none = nullptr;
  memory_rigid_body::dealloc_rigid_body(none);
  EXPECT_EQ(none, nullptr);
  // A model freed with its bodies releases them (checked by the sanitizer).
  append_body(*mdl, 1);
  append_body(*mdl, 1);
}

TEST_F(ModelTest, ReleaseEmptiesEverything) {
  memory_vector::setdim1intcoor(mdl->intcoor, 4, "test");
  append_body(*mdl, 2);
  // Releases the contents but not the model object, which remains valid to inspect and is freed by
  // the fixture.
  memory_model::dealloc_model(*mdl);
  EXPECT_FALSE(mdl->charge.allocated());
  EXPECT_FALSE(mdl->cd.x.allocated());
  EXPECT_FALSE(mdl->seq.irestyp.allocated());
  EXPECT_FALSE(mdl->sched.scaln.allocated());
  EXPECT_FALSE(mdl->intcoor.data.allocated());
  // The count survives the release of its data, so it cannot be used to tell whether the
  // coordinates are present.
  EXPECT_EQ(mdl->intcoor.n, 4);
  EXPECT_FALSE(mdl->psd.iatpsd.allocated());
  EXPECT_FALSE(mdl->hash.ientry.allocated());
  EXPECT_FALSE(mdl->sym.wghsym.allocated());
  EXPECT_FALSE(mdl->mtop.iatc.allocated());
  EXPECT_EQ(mdl->rigid, nullptr);
  EXPECT_EQ(mdl->remark, nullptr);
  EXPECT_EQ(mdl->header, nullptr);
  memory_model::dealloc_model(*mdl);  // nothing more to release
  memory_model::init_model(*mdl);     // usable again for the fixture's free
}

TEST(Model, ScheduleWithoutFeatureListStillHasOneRow) {
  kortest::Initialized init;
  // With zero physical types the first extent would be zero; the schedule is expected to keep at
  // least one row, and its last column must hold the default scale.
  PhysicalTypes types(0);
  model* m = memory_model::new_model();
  EXPECT_EQ(m->sched.scaln.extent(1), 1);
  EXPECT_EQ(m->sched.scaln(1, 50), 1.0f);
  memory_model::free_model(m);
}

// A trace file whose buffered output cannot be written when it is closed.
kor_file* failing_trace_file() {
  // On Linux this device opens normally but refuses data with a "no space" error. The short line
  // stays in the stdio buffer, so the failure appears only when closing flushes it. The result is
  // null where the file cannot be opened, which the callers check.
  kor_file* fh = kor_file_open("/dev/full", "w");
  if (fh) std::fputs("trace line that cannot be written\n", fh->fp);
  return fh;
}

TEST_F(ModelTest, ClosingTheTraceFile) {
  // A trace file that closes cleanly.
  std::string tmpl = std::string(g_get_tmp_dir()) + "/kor_trace_XXXXXX";
  // mkstemp writes the chosen name over the six X characters, so it needs the string's own
  // writable buffer.
  char* path = tmpl.data();
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Only the unique name is needed; the file is reopened through the library, so this descriptor
  // would otherwise leak.
  close(fd);
  mdl->trace_file = kor_file_open(path, "w");
  ASSERT_NE(mdl->trace_file, nullptr);
  // Empties the slot first, so that anything found in it afterwards comes from freeing the model.
  kor_error_clear();
  memory_model::free_model(mdl);
  mdl = memory_model::new_model();
  EXPECT_EQ(slot_text(), "<empty>");
  std::remove(path);
}

TEST_F(ModelTest, TraceFileThatCannotBeClosedLeavesTheSlot) {
  kortest::LogCapture cap;
  // No earlier error: the slot stays empty.
  mdl->trace_file = failing_trace_file();
  ASSERT_NE(mdl->trace_file, nullptr);
  kor_error_clear();
  memory_model::free_model(mdl);
  EXPECT_EQ(slot_text(), "<empty>");
  // The failure is reported as a warning.
  bool warned = false;
  // A search limited to position 0 acts as a prefix test; the system's reason that follows is left
  // unchecked because its wording can vary.
  for (const std::string& l : cap.lines())
    if (l.rfind("free_model_W> Trace file could not be closed: ", 0) == 0) warned = true;
  EXPECT_TRUE(warned) << cap.joined();
  // An earlier error the front end has not read yet survives.
  mdl = memory_model::new_model();
  mdl->trace_file = failing_trace_file();
  // Set after the file has been opened and before the model is freed, so the failed close is the
  // only step that could replace it.
  set_kor_error(4, "earlier error");
  memory_model::free_model(mdl);
  EXPECT_EQ(slot_text(), "earlier error");
  mdl = memory_model::new_model();
  // Leaves the slot empty for whichever test runs next, and the new model above gives TearDown one
  // to free.
  kor_error_clear();
}
