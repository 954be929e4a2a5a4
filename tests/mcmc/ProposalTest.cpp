/*
 * Checks the arithmetic and the random draws of the proposal moves, from a single number up to
 * whole trees and the weighted list that picks a move. Most tests set the generator state, peek at
 * the coming fractions without using them up, and then compute the expected result from those
 * fractions. This ties the tests to the order and number of draws: a move that draws once more, or
 * in another order, breaks them even if its distribution stays the same. Many comparisons are
 * exact, so the expected formulas also follow the order of the floating-point operations.
 */
#include "mcmc/Proposal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "common/zorRandom.h"
#include "mcmc/ProposeAlpha.h"
#include "mcmc/ProposeGlobalBranch.h"
#include "mcmc/ProposeLocalBranch.h"
#include "mcmc/ProposeNNI.h"
#include "mcmc/moveList.h"
#include "mcmcFixtures.h"
#include "testSupport.h"

using ::testing::StrEq;

namespace {

// A move whose lambda a test can set.
class testProposal : public Proposal {
public:
  // Acceptance rates from 0.2 to 0.7, both ends included, leave lambda alone.
  testProposal() : Proposal(0.2, 0.7) {}
  double proposeNewState(dendrix_v1_0_0::tree&, double&, ParamProposal) override { return 1.0; }
  void updateParameters(double rate) override { updateLambda(rate); }
  // Bypasses the update rule, so a test can choose a lambda above the cap of 1.0 that
  // updateParameters keeps.
  void setLambda(double l) { lambda = l; }
};

// The next n fractions of the generator from its current state, leaving the
// state as it was.
std::vector<double> peek(int n) {
  // This one integer is all that is put back, and it makes the code under test draw the very
  // fractions returned here.
  const std::int64_t saved = zorRandom::r;
  std::vector<double> u;
  for (int i = 0; i < n; ++i) u.push_back(zorRandom::giveUniformFraction());
  zorRandom::r = saved;
  return u;
}

// A state from which the next two fractions satisfy both tests.
void seekState(bool (*first)(double), bool (*second)(double)) {
  // The search has no upper limit, so the two tests must be satisfiable together. On return r is
  // the seed found, with neither fraction used up yet. The tests are plain function pointers, so
  // lambdas passed here cannot capture anything.
  for (std::int64_t seed = 1;; ++seed) {
    zorRandom::r = seed;
    const std::vector<double> u = peek(2);
    if (first(u[0]) && second(u[1])) return;
  }
}

// The factor of a SCALING draw u: uniform between 1 and 1 + lambda.
double scalingFactor(double u, double lambda) { return u * ((1.0 + lambda) - 1.0) + 1.0; }

}  // namespace

TEST(ProposalTest, ScalingStaysWithinOneStepAndHasHastingsOne) {
  testProposal p;
  zorRandom::r = 7;
  for (int i = 0; i < 200; ++i) {
    // Starts at a value the move must overwrite, so the check of 1.0 shows that h was written.
    double h = -1.0;
    const double v = 0.8;
    const double x = p.proposeNewDist(v, h, Proposal::SCALING, 0.0, 5.0);
    EXPECT_EQ(h, 1.0);
    EXPECT_GT(x, v / 1.1);
    EXPECT_LT(x, v * 1.1);
  }
}

TEST(ProposalTest, ScalingDrawsTheFactorThenTheDirection) {
  testProposal p;
  zorRandom::r = 2;
  const std::vector<double> u = peek(2);  // 0.0277..., 0.6963... (upward)
  double h = 0.0;
  const double x = p.proposeNewDist(2.0, h, Proposal::SCALING, 0.0, 5.0);
  // The factor is about 1 + 0.0277 * 0.1 = 1.00277, and the second fraction is above 0.5, so 2.0
  // is multiplied and becomes about 2.0055.
  EXPECT_EQ(x, 2.0 * scalingFactor(u[0], 0.1));
  EXPECT_EQ(zorRandom::giveUniformFraction(), 0.31248870911076665);  // exactly two draws were made
}

TEST(ProposalTest, ReflectionAtBothBounds) {
  testProposal p;
  double h = 0.0;
  // 9.5 scaled up by f = 1.1 lies above 10 and comes back to 9.55.
  p.setLambda(0.1);
  seekState([](double u) { return u > 0.999; }, [](double u) { return u > 0.5; });
  const double f = scalingFactor(peek(1)[0], 0.1);
  EXPECT_EQ(p.proposeNewDist(9.5, h, Proposal::SCALING, 0.01, 10.0), 10.0 - (9.5 * f - 10.0));
  // With u above 0.999 the product 9.5 * f is less than 0.00095 short of 10.45, which the
  // tolerance of 0.001 covers.
  EXPECT_NEAR(10.0 - (9.5 * f - 10.0), 9.55, 0.001);
  // Just above 0.01 divided by f falls below 0.01 and is reflected above it.
  seekState([](double u) { return u > 0.99; }, [](double u) { return u <= 0.5; });
  const double g = scalingFactor(peek(1)[0], 0.1);
  const double x = p.proposeNewDist(0.0105, h, Proposal::SCALING, 0.01, 10.0);
  // About 0.0105 / 1.1 = 0.00955 lies 0.00045 below the bound and comes back as 0.01045.
  EXPECT_NEAR(x - 0.01, 0.01 - 0.0105 / g, 1e-15);

  // Sliding window from 0.02, d = 0.05 downward: -0.03 becomes 0.03.
  seekState([](double u) { return u > 0.5; }, [](double u) { return u <= 0.5; });
  // The window step is u * lambda, so dividing by the coming fraction fixes it at 0.05. The
  // condition u > 0.5 keeps the divisor well away from zero.
  p.setLambda(0.05 / peek(1)[0]);
  EXPECT_NEAR(p.proposeNewDist(0.02, h, Proposal::SLIDING_WINDOW, 0.0, 5.0), 0.03, 1e-12);
  EXPECT_EQ(h, 1.0);
  // From 4.9, d = 11 upward: 15.9, down to -5.9, up to 5.9, returned unchecked.
  seekState([](double u) { return u > 0.5; }, [](double u) { return u > 0.5; });
  p.setLambda(11.0 / peek(1)[0]);
  EXPECT_NEAR(p.proposeNewDist(4.9, h, Proposal::SLIDING_WINDOW, 0.0, 5.0), 5.9, 1e-12);
}

TEST(ProposalTest, ZeroBecomesOneMillionthAndMultiplierHastings) {
  testProposal p;
  double h = 0.0;
  zorRandom::r = 3;
  // Multiplying or dividing zero gives zero again, so scaling alone could never leave it. The
  // replacement is returned exactly, with no factor applied.
  EXPECT_EQ(p.proposeNewDist(0.0, h, Proposal::SCALING, 0.0, 5.0), 1e-6);
  zorRandom::r = 3;
  const double u = peek(1)[0];
  const double x = p.proposeNewDist(0.4, h, Proposal::MULTIPLIER, 0.0, 5.0);
  // A single draw sets both size and direction: u = 0.5 leaves the value as it is, and the factor
  // stays between exp(-0.05) and exp(0.05).
  EXPECT_EQ(x, 0.4 * std::exp((u - 0.5) * 0.1));
  // Here the Hastings ratio is new value over old, whereas scaling and the sliding window report
  // 1.0.
  EXPECT_EQ(h, x / 0.4);
}

TEST(ProposalTest, NegativeValueIsReportedAndReturned) {
  testProposal p;
  double h = 0.0;
  zorRandom::r = 2;  // upward scaling of a negative value
  // Silent until a sink is given; then the note goes to it.
  testing::internal::CaptureStdout();
  // The lower bound of -10 lets the result of about -1.0028 stand; a bound of 0 would reflect it
  // to a positive number.
  const double silent = p.proposeNewDist(-1.0, h, Proposal::SCALING, -10.0, 5.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  std::ostringstream told;
  streamSink sink(told);
  p.setNotes(sink);
  zorRandom::r = 2;
  const double x = p.proposeNewDist(-1.0, h, Proposal::SCALING, -10.0, 5.0);
  // Built by streaming x, so that the number is rounded to the stream's default precision just as
  // in the note.
  std::ostringstream expected;
  expected << "negative distance!!!!! = " << x << '\n';
  EXPECT_EQ(told.str(), expected.str());
  EXPECT_EQ(x, silent);
  EXPECT_LT(x, 0.0);
}

TEST(ProposalTest, LambdaUpdates) {
  testProposal p;
  zorRandom::r = 5;
  const std::int64_t before = zorRandom::r;
  p.updateParameters(0.2);
  p.updateParameters(0.7);
  p.updateParameters(0.45);
  EXPECT_EQ(p.getLambda(), 0.1);
  EXPECT_EQ(zorRandom::r, before);  // nothing drawn inside the window

  double u = peek(1)[0];
  p.updateParameters(0.1);
  // Too few acceptances shrink lambda by a factor between 0.5 and 1; u = 0.5 would turn 0.1 into
  // 0.075.
  EXPECT_EQ(p.getLambda(), (1.0 - u * 0.5) * 0.1);

  p.setLambda(0.3);
  u = peek(1)[0];
  p.updateParameters(0.9);
  // Too many acceptances enlarge lambda by 1 + u. Starting from 0.3 it stays below 0.6, so the cap
  // cannot interfere.
  EXPECT_EQ(p.getLambda(), (u + 1.0) * 0.3);

  p.setLambda(0.8);
  // From 0.8, any u of at least 0.25 reaches 0.8 * 1.25 = 1.0 or more, so the cap decides the
  // result. Only the first fraction matters.
  seekState([](double v) { return v >= 0.25; }, [](double) { return true; });
  p.updateParameters(0.9);
  EXPECT_EQ(p.getLambda(), 1.0);
}

TEST(ProposalTest, BadArguments) {
  testProposal p;
  double h = 0.0;
  // The message is compared whole, spelling and newlines included, so its text must change here
  // and in Proposal together.
  vantrelTest::expectStop([&] { p.proposeNewDist(1.0, h, static_cast<Proposal::ParamProposal>(7), 0.0, 5.0); }, 1,
                          StrEq("\numknown proposal type in Proposal::proposeNewState()\n"));
  class inverted : public Proposal {
  public:
    inverted() : Proposal(0.7, 0.2) {}
    double proposeNewState(dendrix_v1_0_0::tree&, double&, ParamProposal) override { return 1.0; }
    void updateParameters(double) override {}
  };
  vantrelTest::expectStop([&] { inverted(); }, 1,
                          StrEq("\nlowerAcceptance is bigger than upperAcceptance in function Propsal::Propsal\n"));
}

TEST(ProposeMovesTest, AlphaMoveChangesOnlyAlpha) {
  ProposeAlpha move;
  EXPECT_EQ(move.getLambda(), 0.1);
  dendrix_v1_0_0::tree et = mcmcFixtures::treeFromText("(A:0.1,B:0.2,C:0.3);");
  double alpha = 1.0;
  zorRandom::r = 11;
  const std::vector<double> u = peek(2);
  EXPECT_EQ(move.proposeNewState(et, alpha, Proposal::SCALING), 1.0);
  const double f = scalingFactor(u[0], 0.1);
  EXPECT_EQ(alpha, u[1] - 0.5 > 0 ? 1.0 * f : 1.0 / f);
}

TEST(ProposeMovesTest, GlobalMoveChangesEveryBranchByItsOwnDraws) {
  ProposeGlobalBranch move;
  dendrix_v1_0_0::tree et = mcmcFixtures::treeFromText("((A:0.1,B:0.2):0.05,C:0.3,D:0.4);");
  // The move edits the tree in place, so the old lengths have to be copied first.
  const dendrix_v1_0_0::tree before(et);
  double alpha = 1.0;
  zorRandom::r = 17;
  const std::vector<double> u = peek(10);
  EXPECT_EQ(move.proposeNewState(et, alpha, Proposal::SCALING), 1.0);
  std::vector<const dendrix_v1_0_0::tree::TreeNode*> oldNodes, newNodes;
  before.getAllNodes(oldNodes, before.getRoot());
  et.getAllNodes(newNodes, et.getRoot());
  // The root has no branch and keeps -1.0. It uses no draws, so the ten fractions serve the five
  // other nodes in pairs: node 3 takes u[4] and u[5].
  EXPECT_EQ(newNodes[0]->dis2father(), -1.0);
  for (std::size_t i = 1; i < newNodes.size(); ++i) {
    const double f = scalingFactor(u[2 * (i - 1)], 0.1);
    const double expected = u[2 * (i - 1) + 1] - 0.5 > 0 ? oldNodes[i]->dis2father() * f : oldNodes[i]->dis2father() / f;
    EXPECT_EQ(newNodes[i]->dis2father(), expected) << newNodes[i]->name();
  }
}

TEST(ProposeMovesTest, LocalMoveRedrawsTheRoot) {
  ProposeLocalBranch move;
  dendrix_v1_0_0::tree et = mcmcFixtures::treeFromText("(A:0.1,B:0.2,C:0.3);");
  double alpha = 1.0;
  // A state whose first index is 0 (the root) must draw again.
  seekState([](double u) { return static_cast<int>(u * 4) == 0; }, [](double u) { return static_cast<int>(u * 4) == 2; });
  // Four nodes give the index floor(4u). The first fraction hits the root, the second gives index
  // 2, which is B, and the last two are its factor and direction.
  const std::vector<double> u = peek(4);
  move.proposeNewState(et, alpha, Proposal::SCALING);
  const double f = scalingFactor(u[2], 0.1);
  EXPECT_EQ(et.getRoot()->getSon(1)->dis2father(), u[3] - 0.5 > 0 ? 0.2 * f : 0.2 / f);
  EXPECT_EQ(et.getRoot()->getSon(0)->dis2father(), 0.1);
  EXPECT_EQ(et.getRoot()->getSon(2)->dis2father(), 0.3);
}

TEST(ProposeMovesTest, CalibrationLinesOfEachMove) {
  // 60 proposals since the last calibration, 30 accepted: a rate of 0.5,
  // inside the window, so lambda stays and nothing is drawn.
  const auto counted = [](Proposal& move) {
    for (int i = 0; i < 60; ++i) move.counters().update(i % 2 == 0);
    return &move;
  };
  ProposeAlpha alpha;
  ProposeLocalBranch local;
  ProposeGlobalBranch global;
  ProposeNNI nni;
  // The lines are compared exactly, and they differ: the global one has no space after "before",
  // and NNI reports no lambda.
  const struct {
    Proposal* move;
    std::string line;
  } cases[] = {{counted(alpha), "alpha acc= 0.5 lambda before = 0.1  lambda after = 0.1\n"},
               {counted(local), "local acc= 0.5 lambda before = 0.1  lambda after = 0.1\n"},
               {counted(global), "global acc= 0.5 lambda before= 0.1  lambda after = 0.1\n"},
               {counted(nni), "NNI acc= 0.5\n"}};
  for (const auto& c : cases) {
    std::ostringstream log;
    const std::int64_t state = zorRandom::r;
    c.move->calibrate(log);
    EXPECT_EQ(log.str(), c.line);
    EXPECT_EQ(zorRandom::r, state);
    // Calibrating restarts the recent count but keeps the totals, which the summary uses.
    EXPECT_EQ(c.move->counters().getRecentProposals(), 0);
    EXPECT_EQ(c.move->counters().getTotalProposals(), 60);
    // Fewer than 51 recent proposals: no line and no tuning.
    for (int i = 0; i < 50; ++i) c.move->counters().update(false);
    std::ostringstream quiet;
    c.move->calibrate(quiet);
    EXPECT_EQ(quiet.str(), "");
    EXPECT_EQ(c.move->counters().getRecentProposals(), 50);
    std::ostringstream summary;
    c.move->writeSummary(summary);
    EXPECT_EQ(summary.str(), c.move->getLogName() + " acc= 0.272727\n");  // 30 of 110
  }
}

TEST(ProposeMovesTest, MoveListLaysOutSlotsByDrawRankAndDrawsOneIndex) {
  moveList moves = moveList::standard();
  // Four moves are listed, yet the slots below carry only three names: being in the list does not
  // by itself give a move a slot.
  ASSERT_EQ(moves.size(), 4u);
  EXPECT_EQ(moves.slotNames(), (std::vector<std::string>{"global", "global", "global", "global", "global", "alpha",
                                                         "alpha", "NNI", "NNI", "NNI"}));
  // Each draw is one fraction u and picks slot floor(10 u).
  zorRandom::r = 11;
  const std::vector<std::string> slots = moves.slotNames();
  for (int i = 0; i < 40; ++i) {
    const std::vector<double> u = peek(1);
    const Proposal& drawn = moves.draw();
    // For example u = 0.62 gives slot 6, an alpha slot: 0 to 4 are global, 5 and 6 alpha, 7 to 9
    // NNI.
    EXPECT_EQ(drawn.getLogName(), slots[static_cast<std::size_t>(u[0] * 10.0)]);
  }
  // A list of its own: list order and draw layout are independent.
  std::vector<moveList::entry> entries;
  // An entry holds the move, its number of slots and its draw rank. Rank 1 puts the two alpha
  // slots before the NNI slot of rank 5, though NNI comes first in the list. Entries are pushed
  // singly because an initializer list would have to copy the unique_ptr.
  entries.push_back({std::make_unique<ProposeNNI>(), 1, 5});
  entries.push_back({std::make_unique<ProposeAlpha>(), 2, 1});
  const moveList own(std::move(entries));
  EXPECT_EQ(own[0].getLogName(), "NNI");
  EXPECT_EQ(own.slotNames(), (std::vector<std::string>{"alpha", "alpha", "NNI"}));
  EXPECT_EQ(own.find("alpha"), &own[1]);
  EXPECT_EQ(own.find("global"), nullptr);
}
