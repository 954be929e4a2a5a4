/*
 * Turns problem dimensions into byte counts by arithmetic alone, with no shared state. The layout
 * sizes come from partialStore and pruningKernel, so the estimate follows their padding. A caller
 * passes storedShare's result into estimate, whose parameter of the same name hides the function
 * there.
 */
#include "likelihood/engineMemory.h"

#include <algorithm>
#include <cmath>

#include "likelihood/partialStore.h"
#include "likelihood/pruningKernel.h"

namespace {

// Negative counts become 0 before the unsigned conversion, which would otherwise wrap to a huge
// size.
std::size_t size(int x) { return static_cast<std::size_t>(std::max(0, x)); }

}  // namespace

std::size_t engineMemory::bufferBytes(int patterns, int n, int categories, bool single) {
  return partialStore::bufferBytes(categories, pruningKernel::bufferSize(patterns, n),
                                   pruningKernel::paddedPatterns(patterns), single);
}

double engineMemory::storedShare(int savingLevels) {
  switch (savingLevels) {
    case 0: return 1.0;
    case 1: return 0.62;
    case 2: return 0.36;
    case 3: return 0.25;
    // Continues the curve from level 3, where 0.75 / 3 is also 0.25; level 4 gives 0.1875.
    default: return 0.75 / static_cast<double>(savingLevels);
  }
}

engineMemory engineMemory::estimate(int taxa, int patterns, int n, int categories, int codes, int threads,
                                    double storedShare, bool single) {
  engineMemory m;
  const std::size_t inner = size(taxa - 2);
  const std::size_t cherries = std::max<std::size_t>(1, size(taxa) / 4);
  // 100 taxa give 98 - 25 = 73; with 3 taxa the fallback of 1 avoids unsigned underflow.
  const std::size_t kept = inner > cherries ? inner - cherries : 1;
  const std::size_t stored =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(static_cast<double>(kept) * storedShare)));
  const std::size_t perBuffer = bufferBytes(patterns, n, categories, single);
  // partialStore's candidate pool: a sixth of the nodes, or as many as fit
  // in its candidate bytes, never more than one per node.
  const std::size_t fitting = perBuffer == 0 ? stored : partialStore::candidateBytes / perBuffer;
  // With 73 stored buffers the sixth rounds up to 13; small buffers can raise that, up to 73.
  const std::size_t candidates = std::min(stored, std::max((stored + 5) / 6, fitting));
  m.partials = (stored + candidates) * perBuffer;

  const std::size_t nn = size(n) * size(n) * sizeof(double);
  // Takes the larger of the row and column layouts, so either one fits.
  const std::size_t table = std::max(size(codes) * size(n), pruningKernel::tipColumnsSize(n, codes)) * sizeof(double);
  const std::size_t padded = pruningKernel::paddedPatterns(patterns);
  m.tipTables = size(taxa) * (3 * size(categories) * table + padded * sizeof(int));

  const std::size_t branches = size(2 * taxa - 3);
  m.matrices = (4 * size(categories) + 1) * branches * nn;

  const std::size_t block = pruningKernel::bufferSize(280, n) * sizeof(double);
  // 100 taxa give 2 * 7 + 4 = 18 slots per thread.
  const std::size_t depthSlots = 2 * static_cast<std::size_t>(std::ceil(std::log2(std::max(2, taxa)))) + 4;
  m.work = size(categories) * size(patterns) * (sizeof(double) + sizeof(int)) +
           size(patterns) * (sizeof(double) + size(taxa) * sizeof(int)) +
           size(std::max(1, threads)) * depthSlots * block;
  return m;
}
