#ifndef VANTREL_FUZZ_READERTARGETS_H
#define VANTREL_FUZZ_READERTARGETS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The fuzz targets: one entry per reader of outside input, each feeding the
// bytes of one input to the reader the way the program does and then using
// the result as the program would. Every entry runs under fuzzStop, so a
// reader that stops with its message ends the input only; a crash, a
// sanitizer report, a leak or a broken invariant (checked with abort) is a
// finding. The same entries serve the libFuzzer drivers and the replay of
// the seed corpora in the test suite.
class readerTargets {
public:
  using entry = std::function<void(const std::uint8_t* data, std::size_t size)>;
  struct target {
    const char* name;  // also the folder of its seed corpus
    entry run;
  };

  readerTargets() = delete;

  // Every target, in a fixed order.
  static const std::vector<target>& all();
  // The target of that name, or null.
  static entry find(const std::string& name);

  // Newick text: read, name the internal nodes, write in every form, unroot.
  static void newick(const std::uint8_t* data, std::size_t size);
  // A user's tree (Newick or NEXUS) through the tolerant reader, its leaves
  // matched to made-up sequence names, then written and unrooted.
  static void userTree(const std::uint8_t* data, std::size_t size);
  // A user's alignment in any format, detected and read as the entry point
  // of users' alignments reads it, and with each format and type given.
  // Does nothing when the build has no NEXUS Class Library.
  static void alignmentInput(const std::uint8_t* data, std::size_t size);
  // And one target per format of formatTable with a reader of vantrel's,
  // named as the format: the text read with the amino-acid and with the
  // nucleotide alphabet; a read alignment has its gaps turned into missing
  // data and is written as mase.
  // A rates-distribution file, loaded with two and with three columns.
  static void ratesDistribution(const std::uint8_t* data, std::size_t size);
  // An amino-acid matrix text, read and turned into a rate matrix.
  static void datMatrix(const std::uint8_t* data, std::size_t size);
  // A command line: the bytes split at NUL characters into the words after
  // the program name, parsed by the option loop.
  static void options(const std::uint8_t* data, std::size_t size);

  // The tree walks (walkTargets.cpp), each on a tree that the reader of
  // model trees accepts. An input without NUL bytes is the Newick text; one
  // with NUL bytes is "count\0head\0open\0middle\0close\0tail", read as
  // head, open repeated count times, middle, close repeated count times and
  // tail (cut to just above the reader's length limit), so that a few bytes
  // describe a tree of 100,000 levels.
  // The simulation of three positions along the tree (missing, negative and
  // absurd lengths replaced), one sequence per leaf.
  static void walkSimulate(const std::uint8_t* data, std::size_t size);
  // Copy, assignment and move: each writes the original's text.
  static void walkCopy(const std::uint8_t* data, std::size_t size);
  // Every writer; the Newick text, read back, writes the same text.
  static void walkWrite(const std::uint8_t* data, std::size_t size);
  // Simulation, likelihood distances and neighbour joining of the leaves
  // (trees of 48 leaves at most): a tree of 2n - 2 nodes over the n leaves.
  static void walkNJ(const std::uint8_t* data, std::size_t size);
};

#endif
