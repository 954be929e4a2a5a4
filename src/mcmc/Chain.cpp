#include "mcmc/Chain.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <iostream>
#include <set>
#include <sstream>
#include <utility>

#include "common/VantrelUtils.h"
#include "common/errorMsg.h"
#include "common/zorRandom.h"
#include "mcmc/DrateDiscrete.h"
#include "mcmc/MRateDiscrete.h"
#include "trees/nj.h"

using dendrix_v1_0_0::tree;

namespace {

// Opens a file for writing (truncating it) or stops the program naming it.
void openOrStop(std::ofstream& stream, const std::string& path) {
  stream.open(path, std::ios::out | std::ios::trunc);
  if (!stream.is_open()) errorMsg::reportError("Could not open the file " + path + " for writing", 1);
}

// Writes out what the stream holds; a failed write (a full disk) stops the
// program naming the file.
void flushOrStop(std::ofstream& stream, const std::string& path) {
  stream.flush();
  if (!stream) errorMsg::reportError("Could not write the file " + path, 1);
}

// Writes a tree in Newick form, without internal names, to its own file.
void writeTreeFile(const tree& et, const std::string& path) {
  std::ofstream out;
  openOrStop(out, path);
  et.output(out, tree::PHYLIP_TREE, false);
  flushOrStop(out, path);
  out.close();
}

}  // namespace

Chain::Chain(const tree& startTree, const sequenceContainer1G& sc, const stochasticProcess* sp,
             std::string fileBase, const RunParameters& options)
    : _sc(sc), _samplingInterval(options.thinning) {
  checkInput();
  initTree(startTree);
  init(sp, fileBase, options);
}

Chain::Chain(const sequenceContainer1G& sc, const stochasticProcess* sp, std::string fileBase,
             const RunParameters& options)
    : _sc(sc), _samplingInterval(options.thinning) {
  checkInput();
  setRandomTree();
  init(sp, fileBase, options);
}

Chain::~Chain() {
  if (_chainTreeFd >= 0) ::close(_chainTreeFd);
  _resFile.close();
  _logFile.close();
  _treesFile.close();
}

void Chain::checkInput() const {
  if (_sc.seqLen() == 0)
    errorMsg::reportError("The alignment has no positions: there are no site rates to estimate", 1);
  std::set<std::string> names;
  for (int id = 0; id < _sc.numberOfSeqs(); ++id) {
    const std::string& name = _sc[id].name();
    if (!names.insert(name).second)
      errorMsg::reportError("The alignment holds more than one sequence named \"" + name +
                                "\": sequence names must be distinct",
                            1);
  }
}

void Chain::setRandomTree() {
  const int n = _sc.numberOfSeqs();
  VVdouble distances(static_cast<std::size_t>(n), Vdouble(static_cast<std::size_t>(n), 0.0));
  for (int j = 0; j < n; ++j) {
    for (int k = j + 1; k < n; ++k) {
      const double x = zorRandom::giveUniformBelow(2.0);
      distances[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] = x;
      distances[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] = x;
    }
  }
  std::vector<std::string> names;
  for (int id = 0; id < n; ++id) names.push_back(_sc[id].name());
  _et = NJalg().computeNJtree(distances, names);
}

void Chain::initTree(const tree& startTree) {
  _et = startTree;
  // Every leaf must name one sequence, and every sequence one leaf.
  std::vector<tree::nodeP> leaves;
  _et.getAllLeaves(leaves, _et.getRoot());
  std::set<std::string> seen;
  for (const tree::nodeP leaf : leaves) {
    _sc.getId(leaf->name(), true);
    if (!seen.insert(leaf->name()).second)
      errorMsg::reportError("The starting tree names the sequence \"" + leaf->name() + "\" at more than one leaf", 1);
  }
  for (int id = 0; id < _sc.numberOfSeqs(); ++id) {
    if (seen.count(_sc[id].name()) == 0)
      errorMsg::reportError("The sequence \"" + _sc[id].name() + "\" is not a leaf of the starting tree", 1);
  }
  if (!_et.WithBranchLength()) {
    std::vector<tree::nodeP> nodes;
    _et.getAllNodes(nodes, _et.getRoot());
    for (const tree::nodeP node : nodes) {
      if (node->father() == nullptr) continue;
      double x = zorRandom::giveUniformBelow(2.0);
      if (x == 0.0) x = 1e-6;
      node->setDisToFather(x);
    }
  }
  writeTreeFile(_et, "initTree.txt");
}

void Chain::init(const stochasticProcess* sp, const std::string& fileBase, const RunParameters& options) {
  _averageAlpha = 0.0;
  _sampleCount = 0;
  _stateChanged = true;
  _counters.assign(5, Counters());

  const std::size_t positions = static_cast<std::size_t>(_sc.seqLen());
  _rates.assign(positions, 0.0);
  _currentRates.assign(positions, 0.0);
  _current.clear();
  _accumulated.clear();
  for (std::size_t p = 0; p < positions; ++p) {
    _current.push_back(std::make_unique<DrateDiscrete>());
    _accumulated.push_back(std::make_unique<MRateDiscrete>());
  }

  _sp = std::make_unique<stochasticProcess>(*sp);
  _engine = std::make_unique<likelihoodEngine>(_sc);

  const double a0 = zorRandom::giveUniformBelow(2.0);
  processGamma()->setAlpha(a0);
  _rateDistribution = std::make_unique<gammaDistribution>(a0, options.numberOfCategories);

  _logLikelihood = treeLogLikelihood(_et);
  _engine->keep();

  _fileBase = fileBase;
  openOrStop(_resFile, fileBase + "_res.txt");
  openOrStop(_logFile, fileBase + "_Log.txt");
  openOrStop(_treesFile, fileBase + "_trees.txt");
  _resFile << "step" << '\t' << "likelihood" << '\t' << "alpha" << '\n';
  flushOrStop(_resFile, fileBase + "_res.txt");

  initProposalProbs();
}

void Chain::initProposalProbs() {
  const std::vector<std::pair<ProposeName, int>> slots = {
      {LOCAL_BRANCH, 0}, {GLOBAL_BRANCH, 5}, {ALPHA, 2}, {NNI, 3}};
  _moveTable.clear();
  for (const auto& [name, count] : slots) {
    for (int i = 0; i < count; ++i) _moveTable.push_back(name);
  }
  if (_moveTable.size() != 10)
    errorMsg::reportError("total proposals probability is not 1.0 in initProposalProbs()", 1);
}

Chain::ProposeName Chain::getStepType() {
  return _moveTable[static_cast<std::size_t>(zorRandom::giveUniformIndex(10))];
}

gammaDistribution* Chain::processGamma() const { return static_cast<gammaDistribution*>(_sp->distr()); }

double Chain::getCurrentAlpha() const { return processGamma()->getAlpha(); }

double Chain::treeLogLikelihood(const tree& et) const {
  return _engine->treeLogLikelihood(et, *_sp, nullptr);
}

Proposal& Chain::moveOf(ProposeName move) {
  switch (move) {
    case LOCAL_BRANCH: return _proposeLocalBranch;
    case GLOBAL_BRANCH: return _proposeGlobalBranch;
    case ALPHA: return _proposeAlpha;
    case NNI: return _proposeNNI;
  }
  errorMsg::reportError("specified proposed move is not implemented. in Chain::makeSingleStep()", 1);
}

double Chain::getLambda(ProposeName move) const {
  switch (move) {
    case LOCAL_BRANCH: return _proposeLocalBranch.getLambda();
    case GLOBAL_BRANCH: return _proposeGlobalBranch.getLambda();
    case ALPHA: return _proposeAlpha.getLambda();
    case NNI: return _proposeNNI.getLambda();
  }
  return 0.0;
}

void Chain::writeChainTree() {
  if (likelihoodEngine::referenceRequested()) {
    writeTreeFile(_et, "chainTree.txt");
    return;
  }
  // The text is written into the previous step's string, whose storage the
  // stream takes over and gives back.
  _chainTreeText.clear();
  _chainTreeStream.str(std::move(_chainTreeText));
  _et.output(_chainTreeStream, tree::PHYLIP_TREE, false);
  _chainTreeText = std::move(_chainTreeStream).str();
  if (_chainTreeFd < 0) {
    _chainTreeFd = ::open("chainTree.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (_chainTreeFd < 0) errorMsg::reportError("Could not open the file chainTree.txt for writing", 1);
  }
  // Another chain of the run may have written the file since: always cut it
  // to this text's length.
  const std::size_t size = _chainTreeText.size();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = ::pwrite(_chainTreeFd, _chainTreeText.data() + done, size - done, static_cast<off_t>(done));
    if (written <= 0) errorMsg::reportError("Could not write the file chainTree.txt", 1);
    done += static_cast<std::size_t>(written);
  }
  if (::ftruncate(_chainTreeFd, static_cast<off_t>(size)) != 0)
    errorMsg::reportError("Could not write the file chainTree.txt", 1);
}

bool Chain::makeSingleStep() {
  writeChainTree();
  const ProposeName move = getStepType();
  const double oldAlpha = getCurrentAlpha();
  bool accepted = false;
  switch (move) {
    case GLOBAL_BRANCH:
    case LOCAL_BRANCH:
    case NNI: {
      _candidate = _et;
      double alpha = oldAlpha;
      const double hastings = moveOf(move).proposeNewState(_candidate, alpha, Proposal::SCALING);
      accepted = IsNewStateAccepted(_candidate, hastings, 1.0, move);
      if (accepted) _et = _candidate;
      break;
    }
    case ALPHA: {
      double newAlpha = oldAlpha;
      const double hastings = _proposeAlpha.proposeNewState(_et, newAlpha, Proposal::SCALING);
      processGamma()->setAlpha(newAlpha);
      accepted = IsNewStateAccepted(_et, hastings, 1.0, ALPHA);
      if (accepted) {
        _rateDistribution->setAlpha(newAlpha);
      } else {
        processGamma()->setAlpha(oldAlpha);
      }
      break;
    }
    default:
      errorMsg::reportError("specified proposed move is not implemented. in Chain::makeSingleStep()", 1);
  }
  if (accepted) _stateChanged = true;
  std::cout << '.';
  return accepted;
}

bool Chain::IsNewStateAccepted(const tree& candidate, double hastings1, double hastings2, ProposeName move) {
  const double newL = treeLogLikelihood(candidate);
  const double ratio = std::exp(newL - _logLikelihood) * hastings2 * hastings1;
  const double u = zorRandom::giveUniformFraction();
  const bool accepted = ratio > u;
  if (accepted) {
    _logLikelihood = newL;
    // The candidate's partial likelihoods are now the current state's.
    _engine->keep();
  }
  _counters[static_cast<std::size_t>(move)].update(accepted);
  _counters[0].update(accepted);
  return accepted;
}

void Chain::calibrate() {
  const struct {
    ProposeName move;
    const char* label;
    const char* before;
  } continuous[] = {{ALPHA, "alpha acc= ", " lambda before = "},
                    {LOCAL_BRANCH, "local acc= ", " lambda before = "},
                    {GLOBAL_BRANCH, "global acc= ", " lambda before= "}};
  for (const auto& c : continuous) {
    Counters& counter = _counters[static_cast<std::size_t>(c.move)];
    if (counter.getRecentProposals() <= 50) continue;
    Proposal& proposal = moveOf(c.move);
    const double a = counter.getLastAccRate();
    _logFile << c.label << a << c.before << proposal.getLambda() << " ";
    proposal.updateParameters(a);
    _logFile << " lambda after = " << proposal.getLambda() << '\n';
    counter.zeroCounters();
  }
  Counters& nni = _counters[static_cast<std::size_t>(NNI)];
  if (nni.getRecentProposals() > 50) {
    _logFile << "NNI acc= " << nni.getLastAccRate() << '\n';
    _proposeNNI.updateParameters(nni.getLastAccRate());
    nni.zeroCounters();
  }
  _counters[0].zeroCounters();
  _logFile << "step= " << _counters[0].getTotalProposals() << '\n';
}

void Chain::makeBurnInSteps(int steps, int calibrationCycle) {
  for (int i = 0; i < steps; ++i) {
    makeSingleStep();
    const int s = _counters[0].getTotalProposals();
    if (s % calibrationCycle == 0) calibrate();
    if (s % _samplingInterval == 0) printCurrentState();
  }
  _logFile << "------------------------------------------" << '\n' << '\n';
  _logFile << "alpha acc= " << _counters[ALPHA].getTotalAccRate() << '\n';
  _logFile << "local acc= " << _counters[LOCAL_BRANCH].getTotalAccRate() << '\n';
  _logFile << "global acc= " << _counters[GLOBAL_BRANCH].getTotalAccRate() << '\n';
  _logFile << "NNI acc= " << _counters[NNI].getTotalAccRate() << '\n';
  flushOrStop(_resFile, _fileBase + "_res.txt");
  flushOrStop(_logFile, _fileBase + "_Log.txt");
}

void Chain::resetCounters() {
  for (Counters& counter : _counters) counter.resetCounters();
}

void Chain::makeInferenceSteps(int steps, bool collectRates, bool normalizeRates) {
  for (int i = 0; i < steps; ++i) {
    makeSingleStep();
    if (_counters[0].getTotalProposals() % _samplingInterval != 0) continue;
    ++_sampleCount;
    if (collectRates) {
      if (_stateChanged) findRates(normalizeRates);
      std::cout << "alpha = " << getCurrentAlpha() << '\n';
      for (std::size_t p = 0; p < _accumulated.size(); ++p) _accumulated[p]->addDRate(_current[p].get());
      const double w = static_cast<double>(_accumulated[0]->getWeight());
      for (std::size_t p = 0; p < _rates.size(); ++p) _rates[p] = ((w - 1.0) * _rates[p] + _currentRates[p]) / w;
    }
    const double n = static_cast<double>(_sampleCount);
    _averageAlpha = ((n - 1.0) * _averageAlpha + getCurrentAlpha()) / n;
    printCurrentState();
    _stateChanged = false;
  }
  flushOrStop(_resFile, _fileBase + "_res.txt");
}

void Chain::findRates(bool normalize) {
  computeKorlin();
  for (std::size_t p = 0; p < _current.size(); ++p) _currentRates[p] = _current[p]->getExpectation();
  if (normalize) {
    const double factor = VantrelUtils::scaleVec(_currentRates, 1.0);
    for (const auto& posterior : _current) posterior->scale(factor);
  }
}

void Chain::computeKorlin() {
  const int k = _rateDistribution->categories();
  _categoryRates.resize(static_cast<std::size_t>(k));
  for (int j = 0; j < k; ++j) {
    double r = _rateDistribution->rates(j);
    if (r == 0.0) r = 1e-6;
    _categoryRates[static_cast<std::size_t>(j)] = r;
  }
  _engine->positionLikelihoods(_et, *_sp, _categoryRates, _positionL);
  Vdouble probs(static_cast<std::size_t>(k));
  for (std::size_t p = 0; p < _current.size(); ++p) {
    for (int j = 0; j < k; ++j) {
      const double r = _categoryRates[static_cast<std::size_t>(j)];
      if (r < 0.0) {
        std::cout << "negative rate!!!!  r = " << r << '\n';
        std::cout << "alpha = " << getCurrentAlpha() << '\n';
      }
      // Position likelihoods may carry a power of two common to the
      // position; it cancels in the normalisation below.
      probs[static_cast<std::size_t>(j)] = _positionL[p][static_cast<std::size_t>(j)] * _rateDistribution->ratesProb(j);
    }
    double sum = 0.0;
    for (const double prob : probs) sum += prob;
    for (double& prob : probs) prob /= sum;
    _current[p]->setProb(probs, _rateDistribution.get());
  }
}

void Chain::printCurrentState() {
  _resFile << _counters[0].getTotalProposals() << '\t' << _logLikelihood << '\t' << getCurrentAlpha() << '\n';
}

int Chain::getSampleCount() const { return _accumulated[0]->getWeight(); }
