/*
 * Checks that makeSureAllSeqAreSameLength returns quietly when the sequences agree in length, and
 * stops otherwise.
 */
#include "sequences/sequenceUtility.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sequences/amino.h"
#include "sequences/sequenceContainer1G.h"
#include "testSupport.h"

using ::testing::StrEq;

TEST(sequenceUtilityTest, EqualLengthsAndAnEmptyContainerPass) {
  const amino alph;
  sequenceContainer1G sc;
  // An empty container has no first length to compare with and must pass too.
  makeSureAllSeqAreSameLength(sc);
  sc.add(sequence("ACDEFGHIKL", "a", "", 0, &alph));
  sc.add(sequence("ACDEFGHIKL", "b", "", 1, &alph));
  makeSureAllSeqAreSameLength(sc);
  SUCCEED();
}

TEST(sequenceUtilityTest, ADifferentLengthStops) {
  const amino alph;
  // The first two sequences have 10 residues; the third has 9 or 11, so both a shorter and a
  // longer one must be caught.
  for (const char* const third : {"ACDEFGHIK", "ACDEFGHIKLM"}) {
    sequenceContainer1G sc;
    sc.add(sequence("ACDEFGHIKL", "a", "", 0, &alph));
    sc.add(sequence("ACDEFGHIKL", "b", "", 1, &alph));
    sc.add(sequence(third, "c", "", 2, &alph));
    vantrelTest::expectStop([&] { makeSureAllSeqAreSameLength(sc); }, 1,
                            StrEq("\nnot all seq are the same length...\n"));
  }
}
