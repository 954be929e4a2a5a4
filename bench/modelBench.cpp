// One whole-alignment evaluation under the models with parameters against
// the fixed models, on the primate mitochondrial DNA (brown5: 5 taxa, 895
// columns) and the simulated protein alignment (sim12_wag: 12 taxa, 200
// columns) of tests/data/reference, four gamma categories:
// - "branch": a kept state, then a change of one branch length per call (a
//   one-branch move: two matrices per category anew, the path to the root
//   recomputed);
// - "parameter": a change of one model parameter per call (a model move:
//   the decomposition, every matrix and every node anew); for the fixed
//   models, which have none, the shape alpha changes instead (the same
//   matrices and nodes anew, without a decomposition); for GTR+I the
//   proportion of invariable sites (every category's rate anew).
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "likelihood/likelihoodEngine.h"
#include "models/gammaDistribution.h"
#include "models/invariableSites.h"
#include "models/modelSpec.h"
#include "sequences/amino.h"
#include "sequences/molphyFormat.h"
#include "sequences/nucleotide.h"
#include "sequences/phylipFormat.h"
#include "trees/tree.h"

namespace {

struct data {
  sequenceContainer1G sc;
  dendrix_v1_0_0::tree et;
};

const data& primates() {
  static const data d = [] {
    static const nucleotide alphabet;  // the sequences keep a pointer to it
    std::ifstream in(std::string(VANTREL_REFERENCE_DATA) + "/brown5.txt");
    sequenceContainer1G sc = molphyFormat::read(in, &alphabet);
    return data{sc, dendrix_v1_0_0::tree(std::string(VANTREL_REFERENCE_DATA) + "/brown5_gtr.tree")};
  }();
  return d;
}

const data& proteins() {
  static const data d = [] {
    static const amino alphabet;
    std::ifstream in(std::string(VANTREL_REFERENCE_DATA) + "/sim12_wag.phy");
    sequenceContainer1G sc = phylipFormat::read(in, &alphabet);
    return data{sc, dendrix_v1_0_0::tree(std::string(VANTREL_REFERENCE_DATA) + "/t12.tree")};
  }();
  return d;
}

const char* const MODELS[] = {"JC", "HKY", "GTR", "LG", "LG+F", "GTR+I"};

void BM_ModelEvaluation(benchmark::State& state) {
  const std::string name = MODELS[state.range(0)];
  const bool protein = name.rfind("LG", 0) == 0;
  const data& d = protein ? proteins() : primates();
  const modelSpec spec = modelSpecs::parse(name, protein ? modelAlphabet::aminoAcids : modelAlphabet::nucleotides);
  const std::unique_ptr<stochasticProcess> sp = modelSpecs::makeProcess(
      spec, gammaDistribution(0.5, 4), modelSpecs::empiricalFrequencies(d.sc, d.sc.alphabetSize()), 0.3);
  reversibleModel* model = modelSpecs::reversibleOf(*sp);
  const bool parameter = state.range(1) != 0;
  likelihoodEngine engine(d.sc);
  dendrix_v1_0_0::tree et = d.et;
  for (int pass = 0; pass < 2; ++pass) {
    benchmark::DoNotOptimize(engine.treeLogLikelihood(et, *sp));
    engine.keep();
  }
  std::vector<dendrix_v1_0_0::tree::TreeNode*> nodes;
  et.getAllNodes(nodes, et.getRoot());
  dendrix_v1_0_0::tree::TreeNode* leaf = nodes.back();
  for (dendrix_v1_0_0::tree::TreeNode* node : nodes)
    if (node->isLeaf()) leaf = node;
  const double length = leaf->dis2father();
  invariableSites* invariable = modelSpecs::invariableOf(*sp);
  auto* gamma = dynamic_cast<gammaDistribution*>(sp->distr());
  long turn = 0;
  for (auto _ : state) {
    // A new value every call: nothing is found in the memo or the kept buffers.
    const double f = 1.0 + 1e-7 * static_cast<double>(turn % 100000);
    if (!parameter) {
      leaf->setDisToFather(length * f);
    } else if (invariable != nullptr) {
      invariable->setProportion(0.3 * f);
    } else if (model != nullptr && !model->parameters().empty()) {
      if (name == "HKY") model->setKappa(4.0 * f);
      if (name == "GTR") model->setExchangeabilities(std::vector<double>{1.0, 4.0 * f, 1.0, 1.0, 4.0, 1.0});
    } else {
      gamma->setAlpha(0.5 * f);
    }
    benchmark::DoNotOptimize(engine.treeLogLikelihood(et, *sp));
    engine.keep();
    ++turn;
  }
  state.SetLabel(name + "+G4 " + (parameter ? "parameter" : "branch"));
  (void)gamma;
}
BENCHMARK(BM_ModelEvaluation)
    ->ArgNames({"model", "parameter"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
