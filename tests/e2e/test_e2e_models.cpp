// Constructors of alignments, models and optimizers through the shared
// library. Without start-up every constructor refuses: it writes its line to
// standard output and ends the process with status 1, creating nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

struct Case {
  const char* name;
  e2e::constructor make;
};

const Case kCases[] = {
    {"alignment", kor_alignment_new},       {"model", kor_model_new},
    {"md_optimizer", kor_md_optimizer_new}, {"cg_optimizer", kor_cg_optimizer_new},
    {"qn_optimizer", kor_qn_optimizer_new}, {"state_optimizer", kor_state_optimizer_new},
};

using destructor = void (*)(void*);
const destructor kFrees[] = {kor_alignment_free,    kor_model_free,        kor_md_optimizer_free,
                             kor_cg_optimizer_free, kor_qn_optimizer_free, kor_state_optimizer_free};


}  // namespace

TEST(E2eModelsDeathTest, ConstructorsRefuseBeforeStartUp) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(e2e::refused_output(c.make), " FATAL ERROR: Korvanel not initialized\n");
  }
}

TEST(E2eModels, DestructorsIgnoreANullHandle) {
  kor_alignment_free(nullptr);
  kor_model_free(nullptr);
  kor_md_optimizer_free(nullptr);
  kor_cg_optimizer_free(nullptr);
  kor_qn_optimizer_free(nullptr);
  kor_state_optimizer_free(nullptr);
}

TEST(E2eModels, CreateAndFreeOneOfEachKindAfterStartUp) {
  EXPECT_EXIT(
      {
        int ierr = 1;
        kor_start(&ierr);
        if (ierr != 0) std::_Exit(2);
        int tag = 0;
        for (size_t k = 0; k < sizeof kCases / sizeof kCases[0]; ++k) {
          void* obj = kCases[k].make(&tag);
          if (!obj) std::_Exit(3);
          kFrees[k](obj);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
