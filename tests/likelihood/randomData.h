#ifndef VANTREL_TESTS_LIKELIHOOD_RANDOMDATA_H
#define VANTREL_TESTS_LIKELIHOOD_RANDOMDATA_H

#include <random>
#include <string>
#include <vector>

#include "sequences/sequenceContainer1G.h"

// Random trees and alignments of the engine tests, from a caller's seeded
// generator.
namespace likelihoodFixtures {

// A random topology on `taxa` leaves named s0, s1, ...: subtrees are joined
// two at a time in random order, the last three at a trifurcating root.
// Branch lengths are uniform in (0.001, maxBranch).
inline std::string randomNewick(int taxa, double maxBranch, std::mt19937_64& gen) {
  std::uniform_real_distribution<double> length(0.001, maxBranch);
  std::vector<std::string> parts;
  for (int i = 0; i < taxa; ++i) parts.push_back("s" + std::to_string(i));
  const auto branch = [&](const std::string& s) { return s + ":" + std::to_string(length(gen)); };
  while (parts.size() > 3) {
    std::uniform_int_distribution<std::size_t> pick(0, parts.size() - 1);
    const std::size_t a = pick(gen);
    std::string first = parts[a];
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(a));
    std::uniform_int_distribution<std::size_t> pick2(0, parts.size() - 1);
    const std::size_t b = pick2(gen);
    parts[b] = "(" + branch(first) + "," + branch(parts[b]) + ")";
  }
  std::string text = "(";
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? "," : "") + branch(parts[i]);
  return text + ");";
}

// Random columns over `letters`; a column is repeated now and then so that
// patterns are shared between positions.
inline sequenceContainer1G randomAlignment(int taxa, int length, const std::string& letters, const alphabet* alph,
                                           std::mt19937_64& gen) {
  std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
  std::uniform_int_distribution<int> coin(0, 3);
  std::vector<std::string> rows(static_cast<std::size_t>(taxa));
  for (int pos = 0; pos < length; ++pos) {
    const bool repeat = pos > 0 && coin(gen) == 0;
    std::uniform_int_distribution<int> earlier(0, pos > 0 ? pos - 1 : 0);
    const int from = repeat ? earlier(gen) : 0;
    for (std::string& row : rows) row += repeat ? row[static_cast<std::size_t>(from)] : letters[letter(gen)];
  }
  sequenceContainer1G sc;
  for (int i = 0; i < taxa; ++i)
    sc.add(sequence(rows[static_cast<std::size_t>(i)], "s" + std::to_string(i), "", i, alph));
  return sc;
}

}  // namespace likelihoodFixtures

#endif
