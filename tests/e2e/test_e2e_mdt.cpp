// Feature tables through the shared library as the front end calls them:
// the table and bin library records, the installation's bin library, a
// table filled by the front end and its check.
#include <gtest/gtest.h>

#include <glib.h>

#include <cstring>
#include <string>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

using e2e::slot_text;

struct E2eMdt : ::testing::Test {
  void* libs = nullptr;
  mdt_library mlib;
  kor_mdt mdt;
  void SetUp() override {
    kor_mdt_library_init(&mlib);
    kor_mdt_init(&mdt);
    int ierr = 1;
    kor_start(&ierr);
    ASSERT_EQ(ierr, 0);
    libs = kor_libraries_new(nullptr);
    kor_libraries_read_libs(libs, "${LIB}/restyp.lib", &ierr);
    ASSERT_EQ(ierr, 0) << slot_text();
  }
  void TearDown() override {
    kor_mdt_dealloc(&mdt);
    kor_mdt_library_dealloc(&mlib);
    if (libs) kor_libraries_free(libs);
  }
};

}  // namespace

TEST_F(E2eMdt, InstalledBinLibraryAndAFrontEndTable) {
  EXPECT_EQ(mlib.nlibfeat, 88);
  EXPECT_STREQ(mlib.libfeatures[1].name, "RESIUDE TYPE OF B (2)");
  EXPECT_STREQ(mlib.libfeatures[28].name, "OMEGA IN A (29)");
  int ierr = 1;
  kor_mdt_library_readbin(&mlib, libs, "${LIB}/mdt/bins.lib", 1, "SDCHSDCH", 4, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  EXPECT_EQ(mlib.idisttype, 2);
  EXPECT_EQ(std::string(mlib.distatm[0], 4), "SDCH");
  const mdt_libfeature& phi_class = mlib.libfeatures[57];  // 58
  ASSERT_EQ(phi_class.nbins, 3);
  EXPECT_STREQ(phi_class.bins[2].symbol, "U");
  EXPECT_EQ(mlib.libfeatures[1].nbins, 22);
  EXPECT_STREQ(mlib.libfeatures[1].bins[5].symbol, "GLY");

  // The front end fills a table of features 58 and 2 (all bins) and
  // checks it.
  kor_mdt_nfeat_set(&mdt, 2);
  mdt.features[0].ifeat = 58;
  mdt.features[1].ifeat = 2;
  mdt.elemtype = 3;
  EXPECT_EQ(kor_mdt_bin_get_size(&mdt), 4);
  kor_mdt_nelems_set(&mdt, 3 * 22);
  kor_mdt_setup_check(&mdt, &mlib, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  EXPECT_EQ(mdt.features[0].iend, 3);
  EXPECT_EQ(mdt.features[0].stride, 22);
  EXPECT_EQ(mdt.features[1].stride, 1);
  EXPECT_EQ(mdt.nprotscope, 2);
  EXPECT_EQ(mdt.iusedata[0], 1);
  EXPECT_EQ(mdt.iusedata[12], 1);

  // A registered feature of the front end's own gets bins of its own.
  kor_mdt_libfeature_register(&mlib, 89, "MY FEATURE (89)", 9, 1, 1, 0, 0);
  ASSERT_EQ(mlib.nlibfeat, 89);
  kor_mdt_libfeature_nbins_set(&mlib.libfeatures[88], 4);
  EXPECT_EQ(mlib.libfeatures[88].nbins, 4);
}

TEST_F(E2eMdt, RefusedInputsSetTheFlag) {
  int ierr = 0;
  kor_mdt_library_readbin(&mlib, libs, "${LIB}/mdt/bins.lib", 0, "CA  CA  ", 4, &ierr);
  EXPECT_EQ(ierr, 1);
  kor_mdt_setup_check(&mdt, &mlib, &ierr);  // no features
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(slot_text().find("MDT contains no features"), std::string::npos);
  for (int32_t f : mdt.iusedata) EXPECT_EQ(f, 0);
  kor_mdt_library_readbin(&mlib, libs, "${LIB}/mdt/no_such_file.lib", 1, "CA  CA  ", 4, &ierr);
  EXPECT_EQ(ierr, 1);
}
