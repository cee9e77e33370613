// The topology library and a model's patches through the shared library,
// as the front end calls them: reading and reducing the installation's
// library, disulfide patches of a real trypsin, a refused patch, and
// clearing the model's topology.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

using e2e::slot_text;

struct coord_counts {
  int natm, natmall, maxatm;
};

}  // namespace

TEST(E2eTopology, LibraryPatchesAndClearing) {
  void* libs = nullptr;
  ASSERT_NO_FATAL_FAILURE(e2e::start_with_libraries(libs));
  int ierr = 1;
  void* tpl = kor_libraries_topology_get(libs);
  void* mdl = kor_model_new(nullptr);
  // Patching before a topology library is read.
  const int pair[] = {1, 2};
  kor_model_patch(mdl, libs, "DISU", pair, 2, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(slot_text().find("No topology library"), std::string::npos);

  kor_topology_read(tpl, libs, "${LIB}/topology.lib", &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  kor_topology_model_make(tpl, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  io_data* io = static_cast<io_data*>(kor_io_data_new());
  ASSERT_EQ(e2e::read_model(mdl, io, libs, e2e::test_data("1KIG_H.pdb.gz")), 0) << slot_text();
  const coord_counts& cd = *static_cast<const coord_counts*>(kor_model_coordinates_pt(mdl));
  const int natm = cd.natm;
  // The four bridges of the heavy-atom model change no atom count; a second
  // run finds them patched already.
  for (int run = 0; run < 2; ++run) {
    kor_model_patch_ss(mdl, libs, &ierr);
    EXPECT_EQ(ierr, 0) << slot_text();
    EXPECT_EQ(cd.natm, natm);
  }
  kor_model_patch(mdl, libs, "XXXX", pair, 1, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(slot_text().find("XXXX"), std::string::npos);
  kor_model_topology_clear(mdl);
  EXPECT_EQ(cd.natm, 0);
  EXPECT_EQ(cd.natmall, 0);
  kor_model_free(mdl);
  kor_io_data_free(io);
  kor_libraries_free(libs);
}
