// SAXS data: the new object's settings and sizes, growth of the s arrays and
// the form factors, and the measure.
#include <gtest/gtest.h>

#include <string>

#include "common/dynmem_common.h"
#include "memory/memory_array.h"
#include "memory/memory_saxsdata.h"
#include "memory_fixtures.h"

using namespace memory_saxsdata;

namespace {
std::string padded(const char* t) {
  std::string s(t);
  s.resize(SAXS_TEXT, ' ');
  return s;
}
}  // namespace

TEST(Saxsdata, NewObject) {
  kortest::Initialized init;
  saxsdata* d = new_saxsdata();
  EXPECT_EQ(dynmem_common.first_saxsdata, d);
  EXPECT_EQ(d->ns, 0);
  EXPECT_EQ(d->maxs, 1);
  EXPECT_EQ(d->nr, 5000);
  EXPECT_EQ(d->nr_exp, 300);
  EXPECT_EQ(d->nlookup, 100);
  EXPECT_TRUE(d->use_lookup);
  EXPECT_FALSE(d->use_offset || d->use_rolloff || d->use_conv || d->mixflag || d->pr_smooth);
  EXPECT_EQ(d->rho_solv, 0.33399999141693115);
  EXPECT_EQ(d->dr, 0.10000000149011612);
  EXPECT_EQ(d->dlookup, 0.10000000149011612);
  EXPECT_EQ(d->s_max, 1.0);
  EXPECT_EQ(std::string(d->spaceflag, SAXS_TEXT), padded("reciprocal"));
  EXPECT_EQ(std::string(d->spaceflag2, SAXS_TEXT), padded("reciprocal"));
  EXPECT_EQ(std::string(d->wswitch, SAXS_TEXT), padded("unity"));
  EXPECT_EQ(std::string(d->formfactor_file, SAXS_TEXT), padded(""));
  EXPECT_EQ(d->p_r.ub(), 5000);
  for (auto* a : {&d->p_r_exp, &d->r_exp, &d->p_r_sig, &d->p_r_resamp}) EXPECT_EQ(a->ub(), 300);
  EXPECT_EQ(d->sinc_lookup.ub(), 100);
  EXPECT_EQ(d->cos_lookup.ub(), 100);
  for (auto* a : {&d->s, &d->w_s, &d->intensity, &d->int_exp, &d->sigma_exp}) EXPECT_EQ(a->ub(), 1);
  EXPECT_EQ(d->isaxsatm.ub(), 1);
  EXPECT_FALSE(d->atmindx.allocated());
  // 164 + isaxsatm 4 + five s arrays and the 1 x 1 form factors at 8 bytes,
  // the two lookup tables, p(r) and the four experimental p(r) arrays.
  EXPECT_EQ(mem1saxsdata(d, "", 0), 164 + 4 + 6 * 8 + 200 * 8 + 5000 * 8 + 4 * 300 * 8);
  free_saxsdata(d);
  EXPECT_EQ(dynmem_common.first_saxsdata, nullptr);
}

TEST(Saxsdata, GrowingTheSampling) {
  kortest::Initialized init;
  saxsdata* d = new_saxsdata();
  d->s(1) = 0.25;
  d->formfactor(1, 1) = 6.0;
  d->natomtyp = 3;
  d->maxs = 200;
  alloc_saxsdata(*d);
  EXPECT_EQ(d->s.ub(), 200);
  EXPECT_EQ(d->s(1), 0.25);
  EXPECT_EQ(d->formfactor.ub(1), 3);
  EXPECT_EQ(d->formfactor.ub(2), 200);
  EXPECT_EQ(d->formfactor(1, 1), 6.0);
  EXPECT_EQ(d->formfactor(3, 200), 0.0);
  EXPECT_EQ(d->p_r.ub(), 5000);
  // The atom list that the SAXS set-up allocates counts once it exists.
  const int64_t before = mem1saxsdata(d, "", 0);
  memory_array::alloc1int(d->atmindx, 1, 10, false, "test", "atmindx");
  EXPECT_EQ(mem1saxsdata(d, "", 0), before + 40);
  dealloc_saxsdata(*d);
  EXPECT_EQ(mem1saxsdata(d, "", 0), 164);
  free_saxsdata(d);
}
