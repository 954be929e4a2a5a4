#include "fuzzStop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "common/errorMsg.h"
#include "control/VantrelOptions.h"
#include "testSupport.h"

using ::testing::StrEq;

TEST(fuzzStopTest, AStopEndsTheBodyWithItsStatusAndNothingAfterItRuns) {
  bool after = false;
  EXPECT_FALSE(fuzzStop::run([&] {
    errorMsg::reportError("stop here", 7);
    after = true;
  }));
  EXPECT_FALSE(after);
  EXPECT_EQ(fuzzStop::lastExitCode(), 7);

  EXPECT_FALSE(fuzzStop::run([] { errorMsg::reportError(std::vector<std::string>{"a", "b"}, 1); }));
  EXPECT_EQ(fuzzStop::lastExitCode(), 1);

  EXPECT_TRUE(fuzzStop::run([] {}));
}

TEST(fuzzStopTest, OtherExceptionsPassThrough) {
  EXPECT_THROW(fuzzStop::run([] { throw std::runtime_error("not a stop"); }), std::runtime_error);
}

TEST(fuzzStopTest, StandardStreamsAreRestoredAfterTheBody) {
  std::streambuf* const out = std::cout.rdbuf();
  std::streambuf* const err = std::cerr.rdbuf();
  std::streambuf* const in = std::cin.rdbuf();
  fuzzStop::run([] {
    std::cout << "discarded";
    errorMsg::reportError("discarded too", 1);
  });
  EXPECT_EQ(std::cout.rdbuf(), out);
  EXPECT_EQ(std::cerr.rdbuf(), err);
  EXPECT_EQ(std::cin.rdbuf(), in);
  EXPECT_TRUE(std::cout.good());
}

// Outside a harness a stop is the typed error with its exact text and
// status, which the program's main writes out and ends with.
TEST(fuzzStopTest, OutsideAHarnessAStopReachesTheCaller) {
  fuzzStop::run([] { errorMsg::reportError("ends one input", 1); });
  try {
    errorMsg::reportError(" ends the process ", 2);
  } catch (const fatalError& stop) {
    EXPECT_EQ(stop.text(), "\n ends the process \n");
    EXPECT_EQ(stop.exitCode(), 2);
  }
  vantrelTest::expectStop([] { errorMsg::endProcess(0); }, 0, StrEq(""));
}

// The help ends the program through the same seam: a harness sees status 0
// for a request for help and 1 for a usage error, and the process goes on.
TEST(fuzzStopTest, TheHelpOfTheCommandLineStopsThroughTheSeam) {
  const vantrelTest::ScratchDir scratch(true);
  vantrelTest::CommandLine bare{"vantrel"};
  VantrelOptions opts(bare.argc(), bare.argv());
  struct expectation {
    std::vector<std::string> words;
    int status;
  };
  for (const expectation& e : std::vector<expectation>{{{"vantrel", "-h"}, 0}, {{"vantrel", "-?"}, 0},
                                                       {{"vantrel", "-x"}, 1}, {{"vantrel", "-t"}, 1}}) {
    vantrelTest::CommandLine line(e.words);
    EXPECT_FALSE(fuzzStop::run([&] { opts.readOptions(line.argc(), line.argv()); })) << e.words[1];
    EXPECT_EQ(fuzzStop::lastExitCode(), e.status) << e.words[1];
  }
}
