// Evaluations per second of one likelihood engine on 1, 2, 4 ... threads:
// the whole-alignment evaluation of a chain's candidate (every node
// computed, matrices from the memo) and a one-branch move's re-evaluation
// (the nodes on the path from the changed branch to the root), on a random
// binary tree and random JTT columns (fixed seed per size, every column its
// own pattern at 10000 columns of 100 taxa). Every evaluation is checked
// against the one-thread engine's value, bit for bit.
//
// usage: bench_threads [taxa] [columns] [categories] [seconds per case] [cases] [threads ...]
// cases: whole, branch or both; default: 100 10000 4 3 both 1 2 4
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "likelihood/likelihoodEngine.h"
#include "models/chebyshevAccelerator.h"
#include "models/datMatrixHolder.h"
#include "models/gammaDistribution.h"
#include "models/stochasticProcess.h"
#include "models/vemAll.h"
#include "sequences/amino.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

#include "randomInput.h"

namespace {

using dendrix_v1_0_0::tree;
using clockType = std::chrono::steady_clock;

struct measured {
  double perSecond;
  std::vector<double> values;
};

// Evaluates candidates[0], [1], ... in turn for at least `seconds`, after a
// kept state; returns the evaluations per second and the values of the first
// round.
measured run(const sequenceContainer1G& sc, const stochasticProcess& sp, const tree& kept,
             const std::vector<tree>& candidates, int threads, double seconds) {
  likelihoodEngine::options o;
  o.threads = threads;
  likelihoodEngine engine(sc, o);
  for (int pass = 0; pass < 2; ++pass) {
    (void)engine.treeLogLikelihood(kept, sp);
    engine.keep();
  }
  measured m;
  for (const tree& et : candidates) m.values.push_back(engine.treeLogLikelihood(et, sp));
  long count = 0;
  const clockType::time_point start = clockType::now();
  double elapsed = 0.0;
  while (elapsed < seconds) {
    for (const tree& et : candidates) (void)engine.treeLogLikelihood(et, sp);
    count += static_cast<long>(candidates.size());
    elapsed = std::chrono::duration<double>(clockType::now() - start).count();
  }
  m.perSecond = static_cast<double>(count) / elapsed;
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const int taxa = argc > 1 ? std::atoi(argv[1]) : 100;
  const int columns = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int categories = argc > 3 ? std::atoi(argv[3]) : 4;
  const double seconds = argc > 4 ? std::atof(argv[4]) : 3.0;
  const std::string cases = argc > 5 ? argv[5] : "both";
  std::vector<int> threadCounts;
  for (int i = 6; i < argc; ++i) threadCounts.push_back(std::atoi(argv[i]));
  if (threadCounts.empty()) threadCounts = {1, 2, 4};

  benchInput::Input input = benchInput::makeInput(taxa, columns);
  tree& et = input.et;
  const sequenceContainer1G& sc = input.sc;
  const stochasticProcess sp = benchInput::jtt(categories);

  // Whole evaluations: three copies whose lengths differ in the last digits,
  // so that no node of one is found again in the next (see bench_engine).
  std::vector<tree> whole(3, et);
  for (std::size_t k = 0; k < whole.size(); ++k)
    whole[k].multipleAllBranchesByFactor(1.0 + 1e-9 * static_cast<double>(k + 1));
  // One-branch moves: 16 branches drawn once (seed 5), each 10 % longer.
  std::vector<tree::nodeP> nodes;
  et.getAllNodes(nodes, et.getRoot());
  std::vector<int> branches;
  for (int i = 0; i < static_cast<int>(nodes.size()); ++i)
    if (!nodes[static_cast<std::size_t>(i)]->isRoot()) branches.push_back(i);
  std::mt19937_64 gen(5);
  std::vector<tree> moves;
  for (int m = 0; m < 16; ++m) {
    moves.push_back(et);
    std::vector<tree::nodeP> own;
    moves.back().getAllNodes(own, moves.back().getRoot());
    const int b = branches[gen() % branches.size()];
    own[static_cast<std::size_t>(b)]->setDisToFather(own[static_cast<std::size_t>(b)]->dis2father() * 1.1);
  }

  const likelihoodEngine probe(sc);
  std::printf("%d taxa x %d columns (%d patterns), JTT+G%d, %.0f s per case\n", taxa, columns,
              probe.patterns().patternCount(), categories, seconds);
  std::printf("%-8s %-7s %14s %9s %s\n", "case", "threads", "evaluations/s", "speed-up", "bits");
  int status = 0;
  for (const auto& [name, candidates] : {std::pair<const char*, const std::vector<tree>*>{"whole", &whole},
                                         std::pair<const char*, const std::vector<tree>*>{"branch", &moves}}) {
    if (cases != "both" && cases != name) continue;
    measured one{};
    for (const int threads : threadCounts) {
      const measured m = run(sc, sp, et, *candidates, threads, seconds);
      if (threads == threadCounts.front()) one = m;
      const bool same = std::memcmp(m.values.data(), one.values.data(), m.values.size() * sizeof(double)) == 0;
      if (!same) status = 1;
      std::printf("%-8s %-7d %14.2f %8.2fx %s\n", name, threads, m.perSecond, m.perSecond / one.perSecond,
                  same ? "identical" : "DIFFERENT");
    }
  }
  return status;
}
