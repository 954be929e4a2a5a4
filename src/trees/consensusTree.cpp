#include "trees/consensusTree.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <vector>

#include "trees/newickText.h"

namespace dendrix_v1_0_0 {

namespace {

struct cluster {
  splitTable::bits side;
  int size = 0;
  int first = 0;  // its smallest leaf
  double support = 1.0;
  double length = 0.0;
  int leaf = -1;  // a single leaf: its number
  std::vector<std::size_t> sons;
};

int firstLeaf(const splitTable::bits& side) {
  for (std::size_t w = 0; w < side.size(); ++w) {
    if (side[w] != 0) return static_cast<int>(w * 64) + std::countr_zero(side[w]);
  }
  return -1;
}

}  // namespace

std::string consensusTree::majorityRule(const splitTable& splits) {
  const long trees = splits.trees();
  const int n = splits.leaves();
  if (trees == 0 || n == 0) return {};
  const std::vector<std::string>& names = splits.names();
  std::ostringstream out;
  out.setf(std::ios::fixed, std::ios::floatfield);
  out.precision(6);
  if (n == 1) {
    out << '(' << newickText::name(names[0]) << ");";
    return out.str();
  }
  const double total = static_cast<double>(trees);
  // The clusters: the sides (without leaf 0) of the splits of more than half
  // the trees. The side of every leaf but 0 against the rest is leaf 0's
  // branch, the root's.
  std::vector<cluster> clusters;
  double rootLeafLength = 0.0;
  for (const splitTable::split& s : splits.splits()) {
    if (2 * s.e.count <= trees) break;  // sorted by count
    const double mean = s.e.lengthSum / static_cast<double>(s.e.count);
    if (s.size == n - 1) {
      rootLeafLength = mean;
      continue;
    }
    cluster c;
    c.side = s.side;
    c.size = s.size;
    c.first = firstLeaf(s.side);
    c.support = static_cast<double>(s.e.count) / total;
    c.length = mean;
    if (s.size == 1) c.leaf = c.first;
    clusters.push_back(std::move(c));
  }
  // Largest first: a cluster's father is the smallest cluster before it that
  // holds its first leaf (the clusters are nested or disjoint).
  std::stable_sort(clusters.begin(), clusters.end(),
                   [](const cluster& a, const cluster& b) { return a.size > b.size; });
  constexpr std::size_t root = static_cast<std::size_t>(-1);
  std::vector<std::size_t> smallest(static_cast<std::size_t>(n), root);
  std::vector<std::size_t> rootSons;
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    const std::size_t father = smallest[static_cast<std::size_t>(clusters[i].first)];
    (father == root ? rootSons : clusters[father].sons).push_back(i);
    const splitTable::bits& side = clusters[i].side;
    for (std::size_t w = 0; w < side.size(); ++w) {
      for (std::uint64_t word = side[w]; word != 0; word &= word - 1)
        smallest[w * 64 + static_cast<std::size_t>(std::countr_zero(word))] = i;
    }
  }
  const auto byFirstLeaf = [&](std::size_t a, std::size_t b) { return clusters[a].first < clusters[b].first; };
  for (cluster& c : clusters) std::sort(c.sons.begin(), c.sons.end(), byFirstLeaf);
  std::sort(rootSons.begin(), rootSons.end(), byFirstLeaf);

  out << '(' << newickText::name(names[0]) << ':' << rootLeafLength;
  // Depth first without recursion: (cluster, next son).
  std::vector<std::pair<std::size_t, std::size_t>> pending;
  for (const std::size_t top : rootSons) {
    out << ',';
    pending.emplace_back(top, 0);
    while (!pending.empty()) {
      cluster& c = clusters[pending.back().first];
      if (c.leaf >= 0) {
        out << newickText::name(names[static_cast<std::size_t>(c.leaf)]) << ':' << c.length;
        pending.pop_back();
        continue;
      }
      const std::size_t next = pending.back().second;
      if (next < c.sons.size()) {
        out << (next == 0 ? '(' : ',');
        pending.back().second = next + 1;
        pending.emplace_back(c.sons[next], 0);
        continue;
      }
      out << ')';
      out.precision(supportDigits);
      out << c.support;
      out.precision(6);
      out << ':' << c.length;
      pending.pop_back();
    }
  }
  out << ");";
  return out.str();
}

}  // namespace dendrix_v1_0_0
