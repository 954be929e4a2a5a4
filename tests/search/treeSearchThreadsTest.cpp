#include "search/treeSearch.h"

#include <gtest/gtest.h>

#include <string>

#include "modelFixtures.h"
#include "trees/newickText.h"

namespace {

using vantrelTest::makeProcess;
using vantrelTest::readReferenceAlignment;
using vantrelTest::treeFromText;

// t12.tree's leaves shuffled: several interchanges and regrafts away.
const char* const scrambled =
    "(S01:0.1,(S06:0.1,S09:0.1):0.1,((S02:0.1,(S12:0.1,S05:0.1):0.1):0.1,(S10:0.1,((S04:0.1,S11:0.1):0.1,"
    "(S07:0.1,(S03:0.1,S08:0.1):0.1):0.1):0.1):0.1):0.1);";

// The likelihood's pattern blocks on one thread and on four, every
// evaluation on them: the same search, bit for bit.
TEST(treeSearchThreads, theSameTreeOnAnyNumberOfThreads) {
  const sequenceContainer1G sc = readReferenceAlignment("sim12_wag.phy");
  std::string texts[2];
  double values[2];
  for (int i = 0; i < 2; ++i) {
    treeSearchSettings settings;
    settings.engineThreads = i == 0 ? 1 : 4;
    settings.engineThreadedWork = 0.0;  // every evaluation on the threads
    settings.evaluationLimit = 1500;    // a round of every kind and the last pass
    treeSearch search(sc, makeProcess("wag", 1.0, 4), treeFromText(scrambled), settings);
    ASSERT_TRUE(search.run());
    texts[i] = dendrix_v1_0_0::newickText::of(search.currentTree());
    values[i] = search.logLikelihood();
  }
  EXPECT_EQ(texts[0], texts[1]);
  EXPECT_EQ(values[0], values[1]);
}

}  // namespace
