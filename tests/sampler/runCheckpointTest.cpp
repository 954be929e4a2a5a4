// A run saved at a block boundary and loaded into a new run goes on as the
// run that never stopped.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "common/checkpointFile.h"
#include "models/gammaDistribution.h"
#include "models/modelTable.h"
#include "sampler/exponentialPrior.h"
#include "sampler/posteriorRun.h"
#include "sequences/alignmentInput.h"
#include "testSupport.h"
#include "trees/consensusTree.h"
#include "trees/newickText.h"
#include "trees/treeUtil.h"
#include "trees/userTreeReader.h"

namespace {

// Ends the run after `blocks` blocks (never with 0), and keeps every sample.
struct stopper : posteriorRunObserver {
  // Stays 0 for a run that must go to its own end. For any other value the count relies on
  // blockDone being heard before endHere is asked about the same block; picture() checks this
  // through the step count.
  int blocks = 0;
  int heard = 0;
  std::vector<std::vector<posteriorSample>> taken;
  void samples(int chain, const std::vector<posteriorSample>& s) override {
    // Chains are numbered from 0 and may first report in any order, so the list grows to fit the
    // number heard; a chain passed over gets an empty entry.
    if (taken.size() <= static_cast<std::size_t>(chain)) taken.resize(static_cast<std::size_t>(chain) + 1);
    taken[static_cast<std::size_t>(chain)].insert(taken[static_cast<std::size_t>(chain)].end(), s.begin(), s.end());
  }
  void blockDone(const posteriorRunStatus&) override { ++heard; }
  bool endHere(const posteriorRunStatus&) override { return heard == blocks; }
};

std::vector<std::uint64_t> bits(const Vdouble& values) {
  std::vector<std::uint64_t> out;
  for (const double x : values) out.push_back(std::bit_cast<std::uint64_t>(x));
  return out;
}

// Everything a program reads of a run, as bits.
struct runPicture {
  std::vector<std::vector<std::uint64_t>> traces;
  std::vector<std::uint64_t> sites;
  std::vector<std::uint64_t> mapRates;
  std::vector<std::uint64_t> figures;
  std::vector<std::string> trees;
  std::vector<long> counts;
  // Compares member by member, lengths included, so values must be pushed in the same order for
  // both runs, and a missing sample counts as a difference.
  bool operator==(const runPicture&) const = default;

  // `taken` must have an entry for each chain of the run, since it is indexed by chain without a
  // check.
  runPicture(const posteriorRun& r, const std::vector<std::vector<posteriorSample>>& taken) {
    for (int i = 0; i < r.chains(); ++i) {
      traces.push_back(bits(r.logLikelihoodTrace(i)));
      traces.push_back(bits(r.alphaTrace(i)));
      traces.push_back(bits(r.treeLengthTrace(i)));
      trees.push_back(dendrix_v1_0_0::newickText::of(r.chain(i).currentTree()));
      for (const auto& s : taken[static_cast<std::size_t>(i)]) trees.push_back(s.newick);
      for (const auto& m : r.chain(i).moves()) {
        counts.push_back(m.proposed);
        counts.push_back(m.accepted);
        // The step size shows whether the tuning went on from the saved state, even where the
        // counts of proposals agree.
        figures.push_back(std::bit_cast<std::uint64_t>(m.stepSize));
      }
      counts.push_back(r.chain(i).screened());
      counts.push_back(r.chain(i).screenPassed());
      // Two runs may agree on all their samples so far and still stand at different places in the
      // random stream; comparing the state shows this.
      counts.push_back(static_cast<long>(r.chain(i).streamState()));
      const heatedChainGroup& group = r.group(i);
      for (int a = 0; a < group.heated(); ++a) {
        traces.push_back({std::bit_cast<std::uint64_t>(group.chain(a).logLikelihood()),
                          static_cast<std::uint64_t>(group.chain(a).streamState())});
        // Each pair is taken once, lower index first: three heated chains give (0,1), (0,2) and
        // (1,2), a single one gives none.
        for (int b = a + 1; b < group.heated(); ++b) {
          counts.push_back(group.swapsProposed(a, b));
          counts.push_back(group.swapsAccepted(a, b));
        }
      }
    }
    for (const siteRatePosterior& p : r.mergedPatternPosteriors()) {
      for (const double x : {p.mean(), p.sd(), p.median(), p.weight()}) sites.push_back(std::bit_cast<std::uint64_t>(x));
      const auto mass = bits(p.binMass());
      sites.insert(sites.end(), mass.begin(), mass.end());
    }
    mapRates = bits(r.mostProbableCategoryRates());
    for (const quantityDiagnostics& q : r.diagnostics()) {
      figures.push_back(std::bit_cast<std::uint64_t>(q.ess));
      figures.push_back(std::bit_cast<std::uint64_t>(q.psrf));
    }
    // Taken besides diagnostics() above, so that the figures held in the status must survive the
    // resumption too.
    for (const quantityDiagnostics& q : r.status().quantities) {
      figures.push_back(std::bit_cast<std::uint64_t>(q.ess));
      figures.push_back(std::bit_cast<std::uint64_t>(q.psrf));
    }
    const siteAgreement agreement = r.siteRateAgreement();
    figures.push_back(std::bit_cast<std::uint64_t>(agreement.largest));
    figures.push_back(std::bit_cast<std::uint64_t>(r.status().sites.largest));
    trees.push_back(dendrix_v1_0_0::consensusTree::majorityRule(r.mergedSplits()));
    counts.push_back(r.retainedStart());
    counts.push_back(r.status().steps);
    counts.push_back(r.status().samples);
    counts.push_back(r.status().converged);
    counts.push_back(r.batchChecks());
  }
};

// GoogleTest builds a new fixture for each test, so settings changed in one test do not reach the
// other.
class runCheckpointTest : public ::testing::Test {
protected:
  runCheckpointTest()
      : input(alignmentInput::read(vantrelTest::dataPath("reference/stewart6.phy"))),
        process(modelTable::makeProcess(modelTable::modelNamed("JTT"), gammaDistribution(1.0, 4))),
        start(dendrix_v1_0_0::userTreeReader::read(vantrelTest::dataPath("reference/stewart6.tree"))) {
    sc = input.container;
    sc.changeGapsToMissingData();
    dendrix_v1_0_0::rootToUnrootedTree(start);
    chainSettings.categories = 4;
    chainSettings.startInterchanges = 2;
    run.chains = 3;
    run.seed = 11;
    // With blocks of 50 steps the burn-in fills the first 4 blocks; after it, thinning by 10 gives
    // 5 samples of a chain in a block.
    run.burnin = 200;
    run.thin = 10;
    run.blockSteps = 50;
  }

  // The run to its end; or stopped after `blocks` blocks, saved, loaded
  // into a new run (of `resumeThreads` threads) and run to its end.
  runPicture picture(int blocks, int resumeThreads) {
    stopper first;
    first.blocks = blocks;
    posteriorRun one(sc, *process, {start}, chainSettings, run);
    one.run(first);
    // The reference case: the run was never stopped, so nothing is saved or loaded.
    if (blocks == 0) return runPicture(one, first.taken);
    // Makes sure the observer ended the run at the block asked for. A run that had finished
    // earlier by itself would leave nothing to resume, and the comparison would prove little.
    EXPECT_EQ(one.status().steps, blocks * run.blockSteps);
    checkpointWriter out;
    one.save(out);
    // The bytes come from memory; the name serves for messages, as the refusals in the second test
    // show.
    checkpointReader in("P.ckp", out.fileBytes());
    posteriorRunSettings again = run;
    // The thread count is the one setting changed here, and it must not alter any result.
    again.threads = resumeThreads;
    posteriorRun two(sc, *process, {start}, chainSettings, again);
    two.load(in);
    // load() must have used up all that save() wrote; leftover bytes would mean the two disagree
    // on the layout.
    in.expectEnd();
    // `blocks` is left at 0, so the resumed run goes to its own end.
    stopper second;
    two.run(second);
    // The second observer hears only the samples drawn after the load, so the earlier ones are put
    // in front, chain by chain, to give the order of an unbroken run.
    for (std::size_t i = 0; i < first.taken.size(); ++i)
      second.taken[i].insert(second.taken[i].begin(), first.taken[i].begin(), first.taken[i].end());
    return runPicture(two, second.taken);
  }

  alignmentInput::result input;
  sequenceContainer1G sc;
  std::unique_ptr<stochasticProcess> process;
  dendrix_v1_0_0::tree start;
  posteriorSettings chainSettings;
  posteriorRunSettings run;
};

}  // namespace

// Stops in the burn-in (its tuning under way), at its end and in the
// sampling; fixed steps and the stopping rule; with and without the screen
// (whose burn-in leaves the full likelihood behind).
TEST_F(runCheckpointTest, aResumedRunIsTheRunThatNeverStopped) {
  struct variant {
    const char* name;
    int screen;
    // A negative value hands the ending to the stopping rule. Otherwise the steps are counted
    // after the burn-in: 200 + 400 = 600 steps, or 12 blocks.
    long fixedSteps;
    double burninFraction = 0.0;
    int lastBlock = 0;  // the last block to stop after: before the rule passes
    int heated = 1;
  };
  for (const variant v : {variant{"fixed steps", 0, 400}, variant{"screen", 2, 400},
                          variant{"stopping rule", 0, -1}, variant{"screened stopping rule", 2, -1},
                          variant{"stopping rule, a first fraction left out", 0, -1, 0.25, 29},
                          variant{"heated chains, screened", 2, 400, 0.0, 0, 3}}) {
    SCOPED_TRACE(v.name);
    // Each setting that differs between variants is assigned on every turn, so nothing carries
    // over from the variant before.
    chainSettings.screenCategories = v.screen;
    run.fixedSteps = v.fixedSteps;
    run.burninFraction = v.burninFraction;
    run.heated = v.heated;
    run.maxSteps = 3000;
    run.essLimit = 30.0;
    run.psrfLimit = 1.2;
    run.threads = 1;
    const runPicture whole = picture(0, 1);
    // in the burn-in (its tuning under way), at a block of samples dropped,
    // late: the stopping rule passes after 43 blocks, the screened one
    // never, the one of a first fraction left out after 30 (the first 16
    // samples are left out after 17 blocks, 32 after 29)
    const int last = v.lastBlock > 0 ? v.lastBlock : v.fixedSteps < 0 ? 42 : 11;
#ifdef VANTREL_SANITIZED_BUILD
    const std::vector<int> stops = {1, last};
#else
    // With fixed steps, block 5 is the first after the burn-in (250 steps against 200) and block
    // 11 leaves one of the 12 to run.
    const std::vector<int> stops = {1, v.fixedSteps < 0 ? 17 : 5, last};
#endif
    for (const int blocks : stops) {
      SCOPED_TRACE(blocks);
      // resumed on one thread or on three, by turns
      EXPECT_TRUE(picture(blocks, blocks % 2 == 1 ? 3 : 1) == whole);
    }
  }
}

TEST_F(runCheckpointTest, aCheckpointOfOtherSettingsIsRefused) {
  run.fixedSteps = 400;
  stopper first;
  first.blocks = 5;
  posteriorRun one(sc, *process, {start}, chainSettings, run);
  one.run(first);
  checkpointWriter out;
  one.save(out);
  // Kept as a string so that each case can read the same checkpoint from its start with a reader
  // of its own.
  const std::string bytes = out.fileBytes();
  const auto refused = [&](const posteriorSettings& chain, const posteriorRunSettings& settings,
                           const std::string& cause) {
    // Built outside the checked call, so that the expected stop can come only from load().
    posteriorRun other(sc, *process, {start}, chain, settings);
    checkpointReader in("P.ckp", bytes);
    vantrelTest::expectStop([&] { other.load(in); }, 1,
                            "\nP.ckp: is not a complete checkpoint (" + cause + ")\n");
  };
  // Each case copies the settings and changes one of them, so the refusal can have no other cause.
  posteriorRunSettings seed = run;
  seed.seed = 12;
  refused(chainSettings, seed, "it holds a run of seed 11, not 12");
  posteriorRunSettings thin = run;
  thin.thin = 5;
  refused(chainSettings, thin, "it holds a run of thinning 10, not 5");
  posteriorRunSettings fraction = run;
  fraction.burninFraction = 0.25;
  refused(chainSettings, fraction, "it holds a run of another burn-in fraction");
  posteriorSettings screened = chainSettings;
  screened.screenCategories = 2;
  refused(screened, run, "a chain's screen is not this run's");
  // a run of heated chains into one of fewer
  {
    // This case needs a checkpoint of its own, as the one above was saved with the default number
    // of heated chains.
    posteriorRunSettings three = run;
    three.heated = 3;
    stopper some;
    some.blocks = 2;
    posteriorRun heated(sc, *process, {start}, chainSettings, three);
    heated.run(some);
    checkpointWriter written;
    heated.save(written);
    posteriorRunSettings two = three;
    two.heated = 2;
    posteriorRun fewer(sc, *process, {start}, chainSettings, two);
    checkpointReader in("P.ckp", written.fileBytes());
    vantrelTest::expectStop([&] { fewer.load(in); }, 1,
                            "\nP.ckp: is not a complete checkpoint (it holds a run of --heated 3, not 2)\n");
  }
  // A changed prior shows through its value: the refusal speaks of a chain's log prior, not of a
  // setting. The message goes on with computed figures, so only its beginning is compared, which
  // `refused` cannot do.
  posteriorSettings prior = chainSettings;
  prior.branchPrior = priorHolder(std::make_unique<exponentialPrior>(0.2));
  posteriorRun other(sc, *process, {start}, prior, run);
  checkpointReader in("P.ckp", bytes);
  vantrelTest::expectStop([&] { other.load(in); }, 1,
                          ::testing::StartsWith("\nP.ckp: is not a complete checkpoint (a chain's log prior is "));
}
