#ifndef VANTREL_SAMPLER_MOVETABLE_H
#define VANTREL_SAMPLER_MOVETABLE_H

#include <memory>
#include <string>
#include <vector>

#include "sampler/posteriorMove.h"

// The moves of posteriorChain, one row each: its name (posteriorMove::name;
// in options any case, with "-" or "_" for a blank), the parameter it
// changes, its default weight and how it is made. The chain draws a move
// from the cumulative weights in the table's order, so the order is part of
// every result: a new move goes at the end.
struct posteriorSettings;

struct moveRow {
  const char* name;
  const char* parameter;  // moveParameter's names
  double weight;
  std::unique_ptr<posteriorMove> (*make)();
  // Whether a chain of these settings has the move at all (null: always);
  // a move it lacks takes no place in its list, its checkpoint or P.log.
  bool (*present)(const posteriorSettings&) = nullptr;
};

// The parameters the moves change; --fix-tree sets the weights of the
// first two to 0.
namespace moveParameter {
inline constexpr const char* branchLengths = "branch lengths";
inline constexpr const char* topology = "topology";
inline constexpr const char* alpha = "alpha";
inline constexpr const char* matrix = "matrix";
inline constexpr const char* model = "model";
}  // namespace moveParameter

const std::vector<moveRow>& moveTable();

// The indices in moveTable of the moves a chain of these settings has, in
// the table's order.
std::vector<std::size_t> presentMoves(const posteriorSettings& settings);

// The row of a move named in an option (any case, "-" or "_" for a blank);
// null for none.
const moveRow* findMove(const std::string& name);

// The moves' names as options take them, in the table's order: "branch,
// tree-length, NNI, alpha, SPR".
std::string moveNames();

// The weight of every move of the table, in its order: the defaults until
// set. Copyable settings.
class moveWeights {
public:
  moveWeights();
  double of(const std::string& name) const;  // a name of the table; a fatal error for another
  void set(const std::string& name, double weight);
  // Every move of the parameter to 0.
  void fix(const std::string& parameter);
  const std::vector<double>& inTableOrder() const { return _weights; }

private:
  std::size_t indexOf(const std::string& name) const;
  std::vector<double> _weights;
};

// Reads the items of --weights into `weights`: NAME=WEIGHT pairs (names as
// findMove takes them, each at most once), or the five numbers of the first
// five moves in the table's order. A weight is a finite number of 0 or more,
// and at least one of the resulting weights of the moves every chain has
// (present null) is above 0. Empty on success,
// otherwise what is wrong.
std::string readWeights(const std::vector<std::string>& items, moveWeights& weights);

#endif
