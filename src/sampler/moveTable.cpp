#include "sampler/moveTable.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "common/errorMsg.h"
#include "sampler/alphaMultiplier.h"
#include "sampler/branchMultiplier.h"
#include "sampler/extendingRegraftMove.h"
#include "sampler/interchangeMove.h"
#include "sampler/matrixMove.h"
#include "sampler/modelParameterMoves.h"
#include "sampler/posteriorSettings.h"
#include "sampler/pruneRegraftMove.h"
#include "sampler/treeLengthMultiplier.h"

namespace {

template <class Move>
std::unique_ptr<posteriorMove> make() {
  return std::make_unique<Move>();
}

// A name as options compare it: lower case, blanks, "-" and "_" alike.
std::string comparable(const std::string& name) {
  std::string out;
  for (const unsigned char c : name) out += (c == ' ' || c == '_') ? '-' : static_cast<char>(std::tolower(c));
  return out;
}

std::string optionName(const char* name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), ' ', '-');
  return out;
}

// A finite number of 0 or more, all of the text.
bool readWeight(const std::string& text, double& weight) {
  try {
    std::size_t used = 0;
    const double value = std::stod(text, &used);
    if (used != text.size() || !std::isfinite(value) || !(value >= 0.0)) return false;
    weight = value;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The matrix move exists only when the chain averages over matrices.
bool averagesMatrices(const posteriorSettings& settings) { return !settings.matrices.empty(); }

// eSPR, off by default, takes a place in a chain only when weighted, so that
// the chains without it are what they were.
bool weighted(const posteriorSettings& settings) { return settings.weights.of("eSPR") > 0.0; }
// The moves of the model's own parameters exist when the model has them.
bool hasParameter(const posteriorSettings& settings, const char* name) {
  return std::find(settings.modelParameters.begin(), settings.modelParameters.end(), name) !=
         settings.modelParameters.end();
}
bool hasRates(const posteriorSettings& settings) { return hasParameter(settings, "rates"); }
bool hasFreqs(const posteriorSettings& settings) { return hasParameter(settings, "freqs"); }
bool hasKappa(const posteriorSettings& settings) { return hasParameter(settings, "kappa"); }
bool hasPinv(const posteriorSettings& settings) { return hasParameter(settings, "pinv"); }
std::unique_ptr<posteriorMove> makeRates() { return std::make_unique<simplexMove>("rates"); }
std::unique_ptr<posteriorMove> makeFreqs() { return std::make_unique<simplexMove>("freqs"); }
std::unique_ptr<posteriorMove> makeRateRatio() {
  return std::make_unique<simplexPairMultiplier>("rate ratio", "rates");
}

}  // namespace

// The default weights give the one-branch multiplier about half of the
// steps (a tree of n leaves has 2n - 3 branches, each needs its own moves),
// the topology (NNI and SPR) a third, and alpha and the tree length the
// rest: both are a single value each, and the tree-length move mixes the
// total length that one-branch moves change only slowly. SPR has a third of
// the topology's share: on the bundled lysozyme alignment one SPR joins the
// posterior's main topology to a second mode three interchanges away, and
// with it the median steps to the stopping rule over 20 seeds fell from
// 25 000 to 22 000 per chain; on 50 simulated taxa its proposals are seldom
// accepted (0.14 %) and cost little (see bench/README.md).
//
// GTR's exchangeabilities and the frequencies mix more slowly than the
// tree: the default GTR run on the primate DNA needed a median 147 000 steps
// per chain to the stopping rule with the Dirichlet proposals at weight 1
// each, 71 000 with 3 and 2, and 59 000 with the rate-ratio move beside
// them (seeds 1 to 5; docs/model.md).
const std::vector<moveRow>& moveTable() {
  static const std::vector<moveRow> table = {
      {"branch", moveParameter::branchLengths, 8.0, make<branchMultiplier>},
      {"tree length", moveParameter::branchLengths, 1.0, make<treeLengthMultiplier>},
      {"NNI", moveParameter::topology, 4.0, make<interchangeMove>},
      {"alpha", moveParameter::alpha, 2.0, make<alphaMultiplier>},
      {"SPR", moveParameter::topology, 2.0, make<pruneRegraftMove>},
      {"matrix", moveParameter::matrix, 1.0, make<matrixMove>, averagesMatrices},
      {"eSPR", moveParameter::topology, 0.0, make<extendingRegraftMove>, weighted},
      {"rates", moveParameter::model, 3.0, makeRates, hasRates},
      {"freqs", moveParameter::model, 2.0, makeFreqs, hasFreqs},
      {"kappa", moveParameter::model, 1.0, make<kappaMultiplier>, hasKappa},
      {"pinv", moveParameter::model, 1.0, make<pinvSlider>, hasPinv},
      {"rate ratio", moveParameter::model, 2.0, makeRateRatio, hasRates},
  };
  return table;
}

std::vector<std::size_t> presentMoves(const posteriorSettings& settings) {
  std::vector<std::size_t> present;
  for (std::size_t i = 0; i < moveTable().size(); ++i)
    if (moveTable()[i].present == nullptr || moveTable()[i].present(settings)) present.push_back(i);
  return present;
}

const moveRow* findMove(const std::string& name) {
  const std::string wanted = comparable(name);
  for (const moveRow& row : moveTable())
    if (comparable(row.name) == wanted) return &row;
  return nullptr;
}

std::string moveNames() {
  std::string names;
  for (const moveRow& row : moveTable()) names += (names.empty() ? "" : ", ") + optionName(row.name);
  return names;
}

moveWeights::moveWeights() {
  for (const moveRow& row : moveTable()) _weights.push_back(row.weight);
}

std::size_t moveWeights::indexOf(const std::string& name) const {
  const moveRow* row = findMove(name);
  if (row == nullptr) errorMsg::reportError("There is no move \"" + name + "\"; the moves are " + moveNames(), 1);
  return static_cast<std::size_t>(row - moveTable().data());
}

double moveWeights::of(const std::string& name) const { return _weights[indexOf(name)]; }

void moveWeights::set(const std::string& name, double weight) { _weights[indexOf(name)] = weight; }

void moveWeights::fix(const std::string& parameter) {
  for (std::size_t i = 0; i < moveTable().size(); ++i)
    if (moveTable()[i].parameter == parameter) _weights[i] = 0.0;
}

std::string readWeights(const std::vector<std::string>& items, moveWeights& weights) {
  const bool pairs = std::any_of(items.begin(), items.end(),
                                 [](const std::string& item) { return item.find('=') != std::string::npos; });
  moveWeights read = weights;
  if (!pairs) {
    const std::size_t count = std::min<std::size_t>(5, moveTable().size());
    std::string numbers;
    for (std::size_t i = 0; i < count; ++i) numbers += (i == 0 ? "" : ",") + optionName(moveTable()[i].name);
    if (items.size() != count)
      return "needs NAME=WEIGHT pairs (the moves are " + moveNames() + ") or five numbers (" + numbers + ")";
    for (std::size_t i = 0; i < count; ++i) {
      double weight = 0.0;
      if (!readWeight(items[i], weight)) return "must be a number of 0 or more, not " + items[i];
      read.set(moveTable()[i].name, weight);
    }
  } else {
    std::set<const moveRow*> named;
    for (const std::string& item : items) {
      const std::size_t equals = item.find('=');
      if (equals == std::string::npos) return "give NAME=WEIGHT pairs or five numbers, not both (" + item + ")";
      const std::string name = item.substr(0, equals);
      const moveRow* row = findMove(name);
      if (row == nullptr) return "there is no move \"" + name + "\"; the moves are " + moveNames();
      if (!named.insert(row).second) return "names the move " + optionName(row->name) + " twice";
      double weight = 0.0;
      if (!readWeight(item.substr(equals + 1), weight))
        return "the weight of " + optionName(row->name) + " must be a number of 0 or more, not " +
               item.substr(equals + 1);
      read.set(row->name, weight);
    }
  }
  // Of the moves every chain has: a chain without the others would have
  // no move.
  bool some = false;
  for (std::size_t i = 0; i < moveTable().size(); ++i)
    some = some || (moveTable()[i].present == nullptr && read.inTableOrder()[i] > 0.0);
  if (!some) return "at least one weight must be above 0";
  weights = read;
  return {};
}
