#ifndef VANTREL_LIKELIHOOD_SUFFSTATCOMPONENT_H
#define VANTREL_LIKELIHOOD_SUFFSTATCOMPONENT_H

#include <vector>

#include "common/definitions.h"

// Partial likelihoods of one node at one position: entry c is the probability
// of the characters at the leaves below the node given character c at it.
class suffStatSpecHomPos {
public:
  suffStatSpecHomPos() = default;
  virtual ~suffStatSpecHomPos() = default;
  suffStatSpecHomPos(const suffStatSpecHomPos&) = default;
  suffStatSpecHomPos& operator=(const suffStatSpecHomPos&) = default;

  void allocatePlace(int alphabetSize) { _V.resize(static_cast<std::size_t>(alphabetSize), 0.0); }
  double get(int letter) const { return _V[static_cast<std::size_t>(letter)]; }
  void set(int letter, double value) { _V[static_cast<std::size_t>(letter)] = value; }
  int size() const { return static_cast<int>(_V.size()); }

private:
  Vdouble _V;
};

// Partial likelihoods of every node at one position, indexed by node id.
class suffStatGlobalHomPos {
public:
  suffStatGlobalHomPos() = default;
  virtual ~suffStatGlobalHomPos() = default;
  suffStatGlobalHomPos(const suffStatGlobalHomPos&) = default;
  suffStatGlobalHomPos& operator=(const suffStatGlobalHomPos&) = default;

  // numberOfNodes x alphabetSize entries (new entries 0).
  void allocatePlace(int numberOfNodes, int alphabetSize) {
    _V.resize(static_cast<std::size_t>(numberOfNodes));
    for (suffStatSpecHomPos& node : _V) node.allocatePlace(alphabetSize);
  }
  double get(int nodeId, int letter) const { return _V[static_cast<std::size_t>(nodeId)].get(letter); }
  void set(int nodeId, int letter, double value) { _V[static_cast<std::size_t>(nodeId)].set(letter, value); }
  int size() const { return static_cast<int>(_V.size()); }

private:
  std::vector<suffStatSpecHomPos> _V;
};

#endif
