// The sampler of vantrel-rates outside the suite: runs posteriorChain on an
// alignment and prints the posterior means of alpha and of the tree length
// with their effective sample sizes and Monte Carlo errors; summarises
// MrBayes's .p files the same way; simulates alignments from the prior; and
// runs the simulation-based calibration.
//
//   bench_sampler run <alignment.phy> <start.tree> <burn-in> <steps> <thinning> <seed> <chains>
//                     [interchanges [SPR weight [NNI weight]]]
//   bench_sampler summarize <burn-in fraction> <run1.p> [<run2.p> ...]
//   bench_sampler simulate <taxa> <positions> <alpha> <seed> <prefix>
//   bench_sampler sbc-dna <model> <replicates> <taxa> <positions> <burn-in> <steps> <thinning> <seed> [first replicate] [exp|gammadir]
//   bench_sampler sbc-dna-labels <model>
//   bench_sampler sbc-protein <model> <replicates> <taxa> <positions> <burn-in> <steps> <thinning> <seed> [first replicate]
//   bench_sampler sbc-protein-labels <model>
//   bench_sampler sbc-mixed <matrix,matrix,...> <replicates> <taxa> <positions> <burn-in> <steps> <thinning> <seed> [first replicate]
//   bench_sampler sbc <replicates> <taxa> <positions> <burn-in> <steps> <thinning> <seed> [first replicate] [screen categories] [eSPR weight, SPR's then 0] [heated chains] [heat]
//
// All protein data under JTT with a discrete gamma of 4 categories (the
// categories' means), the priors of posteriorSettings.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/effectiveSampleSize.h"
#include "common/errorMsg.h"
#include "common/zorRandom.h"
#include "models/gammaDistribution.h"
#include "models/invariableSites.h"
#include "models/modelSpec.h"
#include "models/reversibleModel.h"
#include "models/modelTable.h"
#include "sampler/gammaDirichletPrior.h"
#include "sampler/heatedChainGroup.h"
#include "sampler/posteriorChain.h"
#include "sampler/posteriorPrior.h"
#include "sampler/simplexProposal.h"
#include "sequences/amino.h"
#include "sequences/nucleotide.h"
#include "sequences/phylipFormat.h"
#include "simulation/simulateTree.h"
#include "trees/tree.h"

using dendrix_v1_0_0::tree;

namespace {

constexpr int CATEGORIES = 4;

stochasticProcess jtt(double alpha) {
  return *modelTable::makeProcess(modelTable::modelNamed("JTT"), gammaDistribution(alpha, CATEGORIES));
}

const alphabet* aminoAlphabet() {
  static const amino alph;
  return &alph;
}

struct summary {
  double mean = 0.0, ess = 0.0, mcse = 0.0;
};

// Chains of equal weight: the mean of the chains' means, the summed ESS and
// the error of the mean from each chain's variance / ESS.
summary combine(const VVdouble& traces) {
  summary out;
  double variance = 0.0;
  for (const Vdouble& t : traces) {
    const auto e = effectiveSampleSize::initialMonotone(t);
    double sum = 0.0;
    for (const double x : t) sum += x;
    out.mean += sum / static_cast<double>(t.size());
    out.ess += e.ess;
    variance += e.variance / e.ess;
  }
  const double c = static_cast<double>(traces.size());
  out.mean /= c;
  out.mcse = std::sqrt(variance) / c;
  return out;
}

void print(const char* what, const summary& s) {
  std::printf("%-12s mean %.5f  ESS %8.1f  MCSE %.5f\n", what, s.mean, s.ess, s.mcse);
}

int run(int argc, char** argv) {
  if (argc < 9) return 2;
  std::ifstream in(argv[2]);
  sequenceContainer1G sc = phylipFormat::read(in, aminoAlphabet());
  sc.changeGapsToMissingData();
  const tree start(argv[3]);
  const long burnIn = std::stol(argv[4]), steps = std::stol(argv[5]), thinning = std::stol(argv[6]);
  const std::int64_t seed = std::stoll(argv[7]);
  const int chains = std::stoi(argv[8]);
  posteriorSettings settings;
  settings.categories = CATEGORIES;
  settings.startInterchanges = argc > 9 ? std::stoi(argv[9]) : 0;
  if (argc > 10) settings.weights.set("SPR", std::stod(argv[10]));
  if (argc > 11) settings.weights.set("NNI", std::stod(argv[11]));
  const stochasticProcess process = jtt(1.0);
  VVdouble alphas(static_cast<std::size_t>(chains)), lengths(static_cast<std::size_t>(chains)),
      logLs(static_cast<std::size_t>(chains));
  std::vector<std::string> moves(static_cast<std::size_t>(chains));
  std::vector<double> seconds(static_cast<std::size_t>(chains));
  std::vector<std::thread> threads;
  for (int c = 0; c < chains; ++c) {
    threads.emplace_back([&, c] {
      const auto begin = std::chrono::steady_clock::now();
      posteriorChain chain(sc, process, start, 0.5, zorRandom::streamSeed(seed, static_cast<std::uint64_t>(c)),
                           settings);
      chain.advance(burnIn, true);
      for (long done = 0; done < steps; done += thinning) {
        chain.advance(thinning, false);
        alphas[static_cast<std::size_t>(c)].push_back(chain.alpha());
        lengths[static_cast<std::size_t>(c)].push_back(chain.treeLength());
        logLs[static_cast<std::size_t>(c)].push_back(chain.logLikelihood());
      }
      seconds[static_cast<std::size_t>(c)] =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      std::ostringstream text;
      for (const auto& m : chain.moves())
        text << "  " << m.name << " " << m.accepted << "/" << m.proposed << " (step " << m.stepSize << ")";
      moves[static_cast<std::size_t>(c)] = text.str();
    });
  }
  for (std::thread& t : threads) t.join();
  std::printf("chains %d, burn-in %ld, steps %ld, thinning %ld, seed %lld\n", chains, burnIn, steps, thinning,
              static_cast<long long>(seed));
  for (int c = 0; c < chains; ++c)
    std::printf("chain %d: %.1f s;%s\n", c, seconds[static_cast<std::size_t>(c)],
                moves[static_cast<std::size_t>(c)].c_str());
  print("alpha", combine(alphas));
  print("tree length", combine(lengths));
  print("logL", combine(logLs));
  return 0;
}

// MrBayes's parameter files: a comment line, a header (Gen LnL LnPr TL
// alpha ...), then one line per sample.
int summarize(int argc, char** argv) {
  if (argc < 4) return 2;
  const double burnIn = std::stod(argv[2]);
  VVdouble alphas, lengths;
  for (int f = 3; f < argc; ++f) {
    std::ifstream in(argv[f]);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::istringstream header(line);
    std::vector<std::string> names;
    for (std::string w; header >> w;) names.push_back(w);
    const auto column = [&](const std::string& n) {
      return static_cast<std::size_t>(std::find(names.begin(), names.end(), n) - names.begin());
    };
    const std::size_t a = column("alpha"), t = column("TL");
    Vdouble as, ts;
    while (std::getline(in, line)) {
      std::istringstream row(line);
      std::vector<double> v;
      for (double x; row >> x;) v.push_back(x);
      if (v.size() < names.size()) continue;
      as.push_back(v[a]);
      ts.push_back(v[t]);
    }
    const auto skip = static_cast<std::ptrdiff_t>(burnIn * static_cast<double>(as.size()));
    alphas.emplace_back(as.begin() + skip, as.end());
    lengths.emplace_back(ts.begin() + skip, ts.end());
  }
  std::printf("runs %zu, samples per run %zu after discarding %.0f %%\n", alphas.size(), alphas[0].size(),
              100.0 * burnIn);
  print("alpha", combine(alphas));
  print("tree length", combine(lengths));
  return 0;
}

// A random unrooted binary topology of leaves T1 .. Tn (each leaf added on a
// uniformly drawn branch: every topology equally likely), as Newick text
// with every branch length drawn from the prior (exponential, mean 0.1).
std::string randomTree(int taxa) {
  std::vector<int> father{-1, 0, 0, 0};  // node 0 the root; 1 .. 3 the first leaves
  std::vector<std::string> name{"", "T1", "T2", "T3"};
  for (int leaf = 4; leaf <= taxa; ++leaf) {
    const int below = 1 + zorRandom::giveUniformIndex(static_cast<int>(father.size()) - 1);
    const int inner = static_cast<int>(father.size());
    father.push_back(father[static_cast<std::size_t>(below)]);
    name.emplace_back();
    father[static_cast<std::size_t>(below)] = inner;
    father.push_back(inner);
    name.push_back("T" + std::to_string(leaf));
  }
  std::vector<double> length(father.size());
  for (double& x : length) x = std::max(-0.1 * std::log(1.0 - zorRandom::giveUniformFraction()), 1e-8);
  const auto newick = [&](auto&& self, int node) -> std::string {
    std::string out;
    std::vector<int> sons;
    for (int i = 0; i < static_cast<int>(father.size()); ++i) {
      if (father[static_cast<std::size_t>(i)] == node) sons.push_back(i);
    }
    if (sons.empty()) {
      out = name[static_cast<std::size_t>(node)];
    } else {
      out = "(";
      for (std::size_t k = 0; k < sons.size(); ++k) out += (k ? "," : "") + self(self, sons[k]);
      out += ")";
    }
    if (node != 0) {
      char text[32];
      std::snprintf(text, sizeof text, ":%.10f", length[static_cast<std::size_t>(node)]);
      out += text;
    }
    return out;
  };
  return newick(newick, 0) + ";";
}

tree treeFromText(const std::string& text) {
  std::istringstream in(text);
  tree et;
  et.readPhylipTreeTopology(in);
  return et;
}

// Categories equally likely at every position, then the sequences.
sequenceContainer1G simulate(const tree& et, double alpha, int positions) {
  const stochasticProcess process = jtt(alpha);
  Vdouble rates(static_cast<std::size_t>(positions));
  for (double& r : rates) r = process.rates(zorRandom::giveUniformIndex(CATEGORIES));
  simulateTree sim(et, process, aminoAlphabet());
  sim.generate_seqWithRateVector(rates, positions);
  return sim.toSeqDataWithoutInternalNodes();
}

int simulateFiles(int argc, char** argv) {
  if (argc < 7) return 2;
  const int taxa = std::stoi(argv[2]), positions = std::stoi(argv[3]);
  const double alpha = std::stod(argv[4]);
  zorRandom::r = std::stoll(argv[5]);
  const std::string prefix = argv[6];
  const std::string text = randomTree(taxa);
  const sequenceContainer1G sc = simulate(treeFromText(text), alpha, positions);
  std::ofstream(prefix + ".tree") << text << '\n';
  std::ofstream phy(prefix + ".phy");
  phy << sc.numberOfSeqs() << ' ' << sc.seqLen() << '\n';
  for (const sequence& seq : sc) phy << seq.name() << "  " << seq.toString() << '\n';
  std::ofstream nex(prefix + ".nex");
  nex << "#NEXUS\nbegin data;\n  dimensions ntax=" << sc.numberOfSeqs() << " nchar=" << sc.seqLen()
      << ";\n  format datatype=protein gap=- missing=?;\n  matrix\n";
  for (const sequence& seq : sc) nex << "  " << seq.name() << ' ' << seq.toString() << '\n';
  nex << "  ;\nend;\n";
  return 0;
}

// Simulation-based calibration: per replicate alpha and the branch lengths
// from the prior on a fixed topology, an alignment from them, a chain from
// the true state (a draw of the posterior given the data), and the rank of
// the truth among the thinned samples. Prints one line per replicate.
int sbc(int argc, char** argv) {
  if (argc < 9) return 2;
  const int replicates = std::stoi(argv[2]), taxa = std::stoi(argv[3]), positions = std::stoi(argv[4]);
  const long burnIn = std::stol(argv[5]), steps = std::stol(argv[6]), thinning = std::stol(argv[7]);
  const std::int64_t seed = std::stoll(argv[8]);
  const int first = argc > 9 ? std::stoi(argv[9]) : 0;
  posteriorSettings settings;
  settings.categories = CATEGORIES;
  settings.screenCategories = argc > 10 ? std::stoi(argv[10]) : 0;
  if (argc > 11 && std::stod(argv[11]) > 0.0) {
    settings.weights.set("eSPR", std::stod(argv[11]));
    settings.weights.set("SPR", 0.0);
  }
  // Metropolis-coupled chains: the cold one of `heated` (1: a chain alone).
  const int heated = argc > 12 ? std::stoi(argv[12]) : 1;
  const double heat = argc > 13 ? std::stod(argv[13]) : 0.1;
  // The fixed topology: the first random tree of the seed.
  zorRandom::r = seed;
  const tree topology = treeFromText(randomTree(taxa));
  for (int rep = first; rep < first + replicates; ++rep) {
    zorRandom::r = zorRandom::streamSeed(seed, static_cast<std::uint64_t>(rep));
    // alpha from its prior, restricted to [0.01, 100] as the sampler's is.
    double alpha = 0.0;
    do alpha = -std::log(1.0 - zorRandom::giveUniformFraction());
    while (alpha < 0.01 || alpha > 100.0);
    tree truth = topology;
    std::vector<tree::nodeP> nodes;
    truth.getAllNodes(nodes, truth.getRoot());
    double trueLength = 0.0;
    for (const tree::nodeP node : nodes) {
      if (node->isRoot()) continue;
      double x = 0.0;
      do x = -0.1 * std::log(1.0 - zorRandom::giveUniformFraction());
      while (x < 1e-8 || x > 1e3);
      node->setDisToFather(x);
      trueLength += x;
    }
    const sequenceContainer1G sc = simulate(truth, alpha, positions);
    heatedChainGroup group(sc, jtt(alpha), truth, alpha,
                           zorRandom::streamSeed(seed ^ 0x5bd1e995, static_cast<std::uint64_t>(rep)), heated, heat,
                           settings);
    const posteriorChain& chain = group.cold();
    group.advance(burnIn, true);
    int alphaRank = 0, lengthRank = 0, samples = 0;
    Vdouble alphas;
    for (long done = 0; done < steps; done += thinning) {
      group.advance(thinning, false);
      alphaRank += chain.alpha() < alpha;
      lengthRank += chain.treeLength() < trueLength;
      alphas.push_back(chain.alpha());
      ++samples;
    }
    std::printf("%d %d %d %d %.4f %.4f %.1f\n", rep, samples, alphaRank, lengthRank, alpha, trueLength,
                effectiveSampleSize::ofTrace(alphas));
    std::fflush(stdout);
  }
  return 0;
}

// Simulation-based calibration of a model's parameters: each replicate
// draws alpha, every branch length (exponential, mean 0.1, or the
// gamma-Dirichlet prior with "gammadir") and the model's parameters from
// their priors (frequencies and exchangeabilities flat Dirichlet,
// kappa/(1 + kappa) uniform, the proportion of invariable sites uniform;
// each within the sampler's bounds), simulates the alignment along the fixed
// random topology, runs a chain from the true state, and prints the ranks of
// the true values among the thinned samples: alpha, the tree length, then
// each of the model's parameters (posteriorChain::parameterLabels, in
// order).
//
// A protein matrix with +F has its frequencies fixed to the alignment's own:
// the replicate draws them flat Dirichlet, simulates with them, and the chain
// runs with the simulated alignment's empirical frequencies, as users run
// it (a plug-in, so the calibration of the other parameters is close to,
// not exactly, that of a full posterior).
int sbcModel(int argc, char** argv, modelAlphabet kind) {
  if (argc < 10) return 2;
  const std::string model = argv[2];
  const int replicates = std::stoi(argv[3]), taxa = std::stoi(argv[4]), positions = std::stoi(argv[5]);
  const long burnIn = std::stol(argv[6]), steps = std::stol(argv[7]), thinning = std::stol(argv[8]);
  const std::int64_t seed = std::stoll(argv[9]);
  const int first = argc > 10 ? std::stoi(argv[10]) : 0;
  const bool gammaDirichlet = argc > 11 && std::string(argv[11]) == "gammadir";
  const modelSpec spec = modelSpecs::parse(model, kind);
  posteriorSettings settings;
  settings.categories = CATEGORIES;
  if (gammaDirichlet) settings.branchPrior = priorHolder(readPrior("gammadir:1,0.1,1,1", nullptr, true));
  zorRandom::r = seed;
  const tree topology = treeFromText(randomTree(taxa));
  static const nucleotide dna;
  const alphabet* letters = kind == modelAlphabet::nucleotides ? static_cast<const alphabet*>(&dna) : aminoAlphabet();
  const bool pluggedFrequencies = kind == modelAlphabet::aminoAcids && spec.empiricalFrequencies;
  for (int rep = first; rep < first + replicates; ++rep) {
    zorRandom::r = zorRandom::streamSeed(seed, static_cast<std::uint64_t>(rep));
    double alpha = 0.0;
    do alpha = -std::log(1.0 - zorRandom::giveUniformFraction());
    while (alpha < 0.01 || alpha > 100.0);
    tree truth = topology;
    std::vector<tree::nodeP> nodes;
    truth.getAllNodes(nodes, truth.getRoot());
    std::erase(nodes, truth.getRoot());
    double trueLength = 0.0;
    if (gammaDirichlet) {
      std::vector<bool> inner;
      for (const tree::nodeP node : nodes) inner.push_back(!node->isLeaf());
      std::vector<double> lengths;
      do lengths = gammaDirichletPrior(1, 0.1, 1, 1).draw(inner);
      while (*std::min_element(lengths.begin(), lengths.end()) < 1e-8 ||
             *std::max_element(lengths.begin(), lengths.end()) > 1e3);
      for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i]->setDisToFather(lengths[i]);
    } else {
      for (const tree::nodeP node : nodes) {
        double x = 0.0;
        do x = -0.1 * std::log(1.0 - zorRandom::giveUniformFraction());
        while (x < 1e-8 || x > 1e3);
        node->setDisToFather(x);
      }
    }
    for (const tree::nodeP node : nodes) trueLength += node->dis2father();
    double p = 0.0;
    if (spec.invariableSites) p = zorRandom::giveUniformFraction() * invariableSites::maximumProportion;
    std::vector<double> frequencies;
    if (pluggedFrequencies) {
      do frequencies = simplexProposal::drawDirichlet(std::vector<double>(20, 1.0));
      while (*std::min_element(frequencies.begin(), frequencies.end()) < 2e-6);
    }
    std::unique_ptr<stochasticProcess> process =
        modelSpecs::makeProcess(spec, gammaDistribution(alpha, CATEGORIES), frequencies, p);
    if (reversibleModel* m = modelSpecs::reversibleOf(*process)) {
      for (const modelParameter& parameter : m->parameters()) {
        std::vector<double> values;
        if (parameter.name == "kappa") {
          double k = 0.0;
          do {
            const double u = zorRandom::giveUniformFraction();
            k = u / (1.0 - u);
          } while (k < reversibleModel::kappaLower || k > reversibleModel::kappaUpper);
          values = {k};
        } else {
          do values = simplexProposal::drawDirichlet(std::vector<double>(parameter.values.size(), 1.0));
          while (*std::min_element(values.begin(), values.end()) < 2e-6);
        }
        m->setParameter(parameter.name, values);
      }
    }
    // Rates per position: the invariable class with probability p, else one
    // of the gamma categories.
    Vdouble rates(static_cast<std::size_t>(positions));
    for (double& r : rates) r = process->rates(zorRandom::giveUniformIndex(process->categories()));
    if (spec.invariableSites)
      for (double& r : rates) r = zorRandom::giveUniformFraction() < p ? 0.0 : process->rates(1 + zorRandom::giveUniformIndex(CATEGORIES));
    simulateTree sim(truth, *process, letters, simulateTree::rootDraw::frequencies);
    sim.generate_seqWithRateVector(rates, positions);
    const sequenceContainer1G sc = sim.toSeqDataWithoutInternalNodes();
    if (pluggedFrequencies)
      process = modelSpecs::makeProcess(spec, gammaDistribution(alpha, CATEGORIES),
                                        modelSpecs::empiricalFrequencies(sc, 20), p);
    posteriorChain chain(sc, *process, truth, alpha,
                         zorRandom::streamSeed(seed ^ 0x5bd1e995, static_cast<std::uint64_t>(rep)), settings);
    chain.advance(burnIn, true);
    std::vector<double> truthValues, values;
    chain.parameterValues(truthValues);
    std::vector<int> ranks(2 + truthValues.size(), 0);
    int samples = 0;
    for (long done = 0; done < steps; done += thinning) {
      chain.advance(thinning, false);
      ranks[0] += chain.alpha() < alpha;
      ranks[1] += chain.treeLength() < trueLength;
      chain.parameterValues(values);
      for (std::size_t k = 0; k < values.size(); ++k) ranks[2 + k] += values[k] < truthValues[k];
      ++samples;
    }
    std::printf("%d %d", rep, samples);
    for (const int r : ranks) std::printf(" %d", r);
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}

// The labels sbc-dna and sbc-protein print ranks for after alpha and TL.
int sbcModelLabels(int argc, char** argv, modelAlphabet kind) {
  if (argc < 3) return 2;
  const modelSpec spec = modelSpecs::parse(argv[2], kind);
  const std::vector<double> frequencies =
      kind == modelAlphabet::aminoAcids && spec.empiricalFrequencies ? std::vector<double>(20, 0.05)
                                                                     : std::vector<double>{};
  const std::unique_ptr<stochasticProcess> process =
      modelSpecs::makeProcess(spec, gammaDistribution(1.0, CATEGORIES), frequencies, 0.1);
  std::string line;
  if (const reversibleModel* m = modelSpecs::reversibleOf(*process))
    for (const modelParameter& p : m->parameters())
      for (const std::string& l : p.labels) line += (line.empty() ? "" : " ") + l;
  if (spec.invariableSites) line += (line.empty() ? "" : " ") + std::string("pinv");
  std::printf("%s\n", line.c_str());
  return 0;
}

// Simulation-based calibration of the average over matrices: each replicate
// draws the matrix (each of the list with the same probability), alpha and
// every branch length (exponential, mean 0.1) from the priors, simulates a
// protein alignment along the fixed random topology, runs a chain from the
// true state (its list turned so that the true matrix comes first, as the
// chain starts at the first), and prints the index of the true matrix, the
// share of the thinned samples at each matrix (in the order given), and the
// ranks of the true alpha and tree length.
int sbcMixed(int argc, char** argv) {
  if (argc < 10) return 2;
  std::vector<std::string> matrices;
  {
    std::stringstream list(argv[2]);
    for (std::string name; std::getline(list, name, ',');) matrices.push_back(name);
  }
  const int replicates = std::stoi(argv[3]), taxa = std::stoi(argv[4]), positions = std::stoi(argv[5]);
  const long burnIn = std::stol(argv[6]), steps = std::stol(argv[7]), thinning = std::stol(argv[8]);
  const std::int64_t seed = std::stoll(argv[9]);
  const int first = argc > 10 ? std::stoi(argv[10]) : 0;
  const int n = static_cast<int>(matrices.size());
  zorRandom::r = seed;
  const tree topology = treeFromText(randomTree(taxa));
  for (int rep = first; rep < first + replicates; ++rep) {
    zorRandom::r = zorRandom::streamSeed(seed, static_cast<std::uint64_t>(rep));
    const int trueMatrix = zorRandom::giveUniformIndex(n);
    double alpha = 0.0;
    do alpha = -std::log(1.0 - zorRandom::giveUniformFraction());
    while (alpha < 0.01 || alpha > 100.0);
    tree truth = topology;
    std::vector<tree::nodeP> nodes;
    truth.getAllNodes(nodes, truth.getRoot());
    std::erase(nodes, truth.getRoot());
    double trueLength = 0.0;
    for (const tree::nodeP node : nodes) {
      double x = 0.0;
      do x = -0.1 * std::log(1.0 - zorRandom::giveUniformFraction());
      while (x < 1e-8 || x > 1e3);
      node->setDisToFather(x);
      trueLength += x;
    }
    const std::unique_ptr<stochasticProcess> process = modelTable::makeProcess(
        modelTable::modelNamed(matrices[static_cast<std::size_t>(trueMatrix)]), gammaDistribution(alpha, CATEGORIES));
    Vdouble rates(static_cast<std::size_t>(positions));
    for (double& r : rates) r = process->rates(zorRandom::giveUniformIndex(CATEGORIES));
    simulateTree sim(truth, *process, aminoAlphabet(), simulateTree::rootDraw::frequencies);
    sim.generate_seqWithRateVector(rates, positions);
    const sequenceContainer1G sc = sim.toSeqDataWithoutInternalNodes();
    posteriorSettings settings;
    settings.categories = CATEGORIES;
    for (int k = 0; k < n; ++k) settings.matrices.push_back(matrices[static_cast<std::size_t>((trueMatrix + k) % n)]);
    posteriorChain chain(sc, *process, truth, alpha,
                         zorRandom::streamSeed(seed ^ 0x5bd1e995, static_cast<std::uint64_t>(rep)), settings);
    chain.advance(burnIn, true);
    std::vector<int> at(static_cast<std::size_t>(n), 0);
    int alphaRank = 0, lengthRank = 0, samples = 0;
    for (long done = 0; done < steps; done += thinning) {
      chain.advance(thinning, false);
      ++at[static_cast<std::size_t>((chain.matrix() + trueMatrix) % n)];
      alphaRank += chain.alpha() < alpha;
      lengthRank += chain.treeLength() < trueLength;
      ++samples;
    }
    std::printf("%d %d %d", rep, samples, trueMatrix);
    for (const int count : at) std::printf(" %.6f", static_cast<double>(count) / samples);
    std::printf(" %d %d\n", alphaRank, lengthRank);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    int status = 2;
    if (mode == "run")
      status = run(argc, argv);
    else if (mode == "summarize")
      status = summarize(argc, argv);
    else if (mode == "simulate")
      status = simulateFiles(argc, argv);
    else if (mode == "sbc")
      status = sbc(argc, argv);
    else if (mode == "sbc-dna")
      status = sbcModel(argc, argv, modelAlphabet::nucleotides);
    else if (mode == "sbc-dna-labels")
      status = sbcModelLabels(argc, argv, modelAlphabet::nucleotides);
    else if (mode == "sbc-protein")
      status = sbcModel(argc, argv, modelAlphabet::aminoAcids);
    else if (mode == "sbc-protein-labels")
      status = sbcModelLabels(argc, argv, modelAlphabet::aminoAcids);
    else if (mode == "sbc-mixed")
      status = sbcMixed(argc, argv);
    if (status == 2) std::cerr << "usage: see the head of bench/samplerDriver.cpp\n";
    return status;
  } catch (const fatalError& stop) {
    return errorMsg::report(stop);
  }
}
