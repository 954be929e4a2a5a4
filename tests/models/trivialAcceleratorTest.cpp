/*
 * Checks that an accelerator answers with exactly the values of the model it was built from while
 * holding a clone instead of that model. Copying, by clone or by assignment, must give each
 * accelerator a model object of its own.
 */
#include "models/trivialAccelerator.h"

#include <gtest/gtest.h>

#include <memory>

#include "models/aaJC.h"
#include "models/nucJC.h"

TEST(trivialAcceleratorTest, ForwardsEveryQuestionToItsOwnClone) {
  const nucJC model;
  const trivialAccelerator accelerator(&model);
  // The address must differ from the model passed in, yet stay the same between calls, so asking
  // does not make a new clone each time.
  EXPECT_NE(accelerator.getReplacementModel(), &model);
  EXPECT_EQ(accelerator.getReplacementModel(), accelerator.getReplacementModel());
  EXPECT_EQ(accelerator.alphabetSize(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(accelerator.freq(i), model.freq(i));
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(accelerator.Pij_t(i, j, 0.3), model.Pij_t(i, j, 0.3));
      EXPECT_EQ(accelerator.dPij_dt(i, j, 3.3), model.dPij_dt(i, j, 3.3));
      EXPECT_EQ(accelerator.d2Pij_dt2(i, j, 0.0), model.d2Pij_dt2(i, j, 0.0));
    }
  }
}

TEST(trivialAcceleratorTest, CopiesCloneTheModel) {
  const aaJC model;
  const trivialAccelerator accelerator(&model);
  const std::unique_ptr<trivialAccelerator> copy(accelerator.clone());
  trivialAccelerator assigned(nullptr);
  EXPECT_EQ(assigned.getReplacementModel(), nullptr);
  assigned = accelerator;
  EXPECT_NE(copy->getReplacementModel(), accelerator.getReplacementModel());
  EXPECT_NE(assigned.getReplacementModel(), accelerator.getReplacementModel());
  EXPECT_EQ(copy->alphabetSize(), 20);
  EXPECT_EQ(assigned.Pij_t(1, 2, 0.4), model.Pij_t(1, 2, 0.4));

  // Without a model there is nothing to clone, and the null pointer must carry over to the copy.
  const trivialAccelerator empty(nullptr);
  const std::unique_ptr<trivialAccelerator> emptyCopy(empty.clone());
  EXPECT_EQ(emptyCopy->getReplacementModel(), nullptr);
}
