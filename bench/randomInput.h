/*
 * Assembles a benchmark's whole input in memory: makeInput joins leaf names at random into Newick
 * text, parses that text with the tree's own reader, then draws the alignment and adds a process
 * from jtt. One generator supplies the joins, the branch lengths and the letters in turn, so an
 * added or removed draw changes all that follow it.
 */
#ifndef VANTREL_BENCH_RANDOMINPUT_H
#define VANTREL_BENCH_RANDOMINPUT_H

// The random inputs of the engine benchmarks: a JTT+G process and random
// amino-acid columns on a random binary tree, the same for the same size.

#include <cstddef>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "models/chebyshevAccelerator.h"
#include "models/datMatrixHolder.h"
#include "models/gammaDistribution.h"
#include "models/stochasticProcess.h"
#include "models/vemAll.h"
#include "sequences/amino.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

namespace benchInput {

struct Input {
  dendrix_v1_0_0::tree et;
  sequenceContainer1G sc;
  stochasticProcess sp;
};

// Sequences are handed the address of this object, so it is a static that outlives makeInput.
inline const amino& aminoAlphabet() {
  static const amino alph;
  return alph;
}

inline stochasticProcess jtt(int categories) {
  const gammaDistribution distribution(0.8, categories);
  const vemAll m(datMatrixHolder::jones);
  const chebyshevAccelerator accelerator(&m, 20, 60, 13, 0.0, 2.0);
  return stochasticProcess(&distribution, &accelerator);
}

// A random binary topology (trifurcating root), branch lengths in (0.02, 0.3),
// and random amino-acid columns; seed fixed per size.
inline Input makeInput(int taxa, int length) {
  // For 100 taxa and 10000 columns the seed is 100 * 100003 + 10000 = 10010300. The product is
  // computed in int, which limits taxa to 21474.
  std::mt19937_64 gen(static_cast<unsigned>(taxa * 100003 + length));
  std::uniform_real_distribution<double> branch(0.02, 0.3);
  std::vector<std::string> parts;
  for (int i = 0; i < taxa; ++i) parts.push_back("s" + std::to_string(i));
  const auto withLength = [&](const std::string& s) { return s + ":" + std::to_string(branch(gen)); };
  // Each pass replaces two parts by their join, so 5 taxa need two passes. The root takes the last
  // three, hence taxa must be at least 3.
  while (parts.size() > 3) {
    std::uniform_int_distribution<std::size_t> pick(0, parts.size() - 1);
    const std::size_t a = pick(gen);
    // Copied, because the erase below destroys or overwrites this element.
    const std::string first = parts[a];
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(a));
    std::uniform_int_distribution<std::size_t> pick2(0, parts.size() - 1);
    std::string& second = parts[pick2(gen)];
    second = "(" + withLength(first) + "," + withLength(second) + ")";
  }
  std::string text = "(" + withLength(parts[0]) + "," + withLength(parts[1]) + "," + withLength(parts[2]) + ");";
  std::istringstream in(text);
  dendrix_v1_0_0::tree et;
  et.readPhylipTreeTopology(in);
  const std::string letters = "ARNDCQEGHILKMFPSTWYV";
  std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
  sequenceContainer1G sc;
  for (int i = 0; i < taxa; ++i) {
    std::string row;
    for (int pos = 0; pos < length; ++pos) row += letters[letter(gen)];
    // The names s0, s1 and so on must equal the leaf names put into the tree text.
    sc.add(sequence(row, "s" + std::to_string(i), "", i, &aminoAlphabet()));
  }
  return {et, sc, jtt(4)};
}

}  // namespace benchInput

#endif
