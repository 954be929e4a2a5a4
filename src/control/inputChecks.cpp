/*
 * Checks the inputs of a simulation study up front, so that a mismatch stops the program before
 * the chains have spent their time. checkStudyInputs() reads the model tree, tries the rates file,
 * compares tree, alignment, reference sequence and column count, and weighs the memory needed
 * against the machine's. An alignment that the study writes itself is judged by the tree's leaves
 * instead of being read. Errors end the program, while thin but usable input gives a warning on
 * the stream passed in.
 */
#include "control/inputChecks.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

#include "common/errorMsg.h"
#include "common/someUtil.h"
#include "control/Vantrel.h"
#include "simulation/SimulateRates.h"
#include "simulation/simulateTree.h"
#include "trees/tree.h"

using dendrix_v1_0_0::tree;

namespace {

// Measured: about 42 bytes per column and category for each chain (its
// current and accumulated posteriors and the position likelihoods), and less
// for the estimators; 48 leaves a margin.
constexpr double BYTES_PER_COLUMN_CATEGORY = 48.0;
// Columns listed by name in the warning about columns of gaps only.
constexpr std::size_t LISTED_COLUMNS = 10;

// Compares the paths after links, dots and doubled slashes are resolved, so "out//a.fa" and
// "out/./a.fa" match. The weak form also accepts a file that does not exist yet, as the simulated
// alignment may not.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  const std::filesystem::path pa = std::filesystem::weakly_canonical(a, ea);
  const std::filesystem::path pb = std::filesystem::weakly_canonical(b, eb);
  // A path that cannot be resolved counts as different, and the alignment is then read as an
  // ordinary file.
  return !ea && !eb && pa == pb;
}

// Names must be present and unique, because sequences are matched to leaves by name alone. The set
// only finds repeats; the vector returns the names in the order the tree gives its leaves.
std::vector<std::string> leafNames(const tree& t, const std::string& fileName) {
  std::vector<const tree::TreeNode*> leaves;
  t.getAllLeaves(leaves, t.getRoot());
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const tree::TreeNode* leaf : leaves) {
    if (leaf->name().empty()) errorMsg::reportError("The model tree " + fileName + " has a leaf without a name", 1);
    // insert() reports false in second when the name was already in the set.
    if (!seen.insert(leaf->name()).second)
      errorMsg::reportError("The model tree " + fileName + " names the leaf " + leaf->name() + " more than once", 1);
    names.push_back(leaf->name());
  }
  return names;
}

// where: "the alignment a.fa has only 3 sequences" and the like.
void warnFewSequences(int sequences, const std::string& where, std::ostream& warnings) {
  // Four is the smallest number of sequences with more than one unrooted tree: it has three.
  if (sequences >= 4) return;
  warnings << "Warning: " << where << ": with fewer than 4 sequences there is one unrooted tree, and the rates "
           << "rest on very little data" << '\n';
}

void warnNoDataColumns(const sequenceContainer1G& sc, const std::string& fileName, std::ostream& warnings) {
  const alphabet* alph = sc.getAlphabet();
  std::vector<int> empty;
  // One known character is enough for a column to carry data, so the inner loop ends at the first
  // one found. Gaps became missing data when the alignment was read, so they are caught by the
  // test for unknown.
  for (int pos = 0; pos < sc.seqLen(); ++pos) {
    bool data = false;
    for (int id = 0; id < sc.numberOfSeqs() && !data; ++id)
      data = sc[id][pos] != alph->unknown() && sc[id][pos] != alphabet::dotCode;
    // Stored counting from 1, to match the position column of the rate report.
    if (!data) empty.push_back(pos + 1);
  }
  if (empty.empty()) return;
  std::ostringstream listed;
  // With 12 such columns the first 10 are listed, followed by dots; with exactly 10 there are no
  // dots. The count in the message is the full one.
  for (std::size_t i = 0; i < empty.size() && i < LISTED_COLUMNS; ++i) listed << (i ? ", " : "") << empty[i];
  if (empty.size() > LISTED_COLUMNS) listed << ", ...";
  warnings << "Warning: the alignment " << fileName << " has " << empty.size()
           << (empty.size() == 1 ? " column" : " columns") << " of gaps (or unknown characters) only (" << listed.str()
           << "): " << (empty.size() == 1 ? "it carries" : "they carry")
           << " no data, and the rates given there are those of the prior" << '\n';
}

}  // namespace

namespace inputChecks {

// The extra 1 stands for the estimators, counted like one more chain. One chain, 300 columns and
// 16 categories give 2 * 300 * 16 * 48 = 460800 bytes. The product is formed in double because
// large counts would overflow an int.
double posteriorBytes(int chains, int columns, int categories) {
  return (static_cast<double>(chains) + 1.0) * static_cast<double>(columns) * static_cast<double>(categories) *
         BYTES_PER_COLUMN_CATEGORY;
}

// Returns 0.0 when the system does not tell, which the caller takes as unknown and not as no
// memory. With 4194304 pages of 4096 bytes the result is 17179869184.
double machineMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0.0;
  return static_cast<double>(pages) * static_cast<double>(pageSize);
}

void checkStudyInputs(VantrelOptions& options, int numPositions, const std::string& simulatedAlignment,
                      const std::string& ratesDistributionFile, const stochasticProcess& studyProcess,
                      const alphabet* studyAlphabet, std::ostream& warnings) {
  // The model tree, as the simulation reads and checks it.
  if (!options.treeFile.empty()) refuseDirectory(options.treeFile, "tree file");
  const tree modelTree(options.treeFile);
  simulateTree::checkBranchLengths(modelTree);
  // Taken before the alignment is looked at, because both branches below compare names with these
  // leaves.
  const std::vector<std::string> leaves = leafNames(modelTree, options.treeFile);

  // The rates-distribution file, as the simulation loads it.
  { const SimulateRates loader(modelTree, ratesDistributionFile, 2, studyProcess, studyAlphabet); }

  // Stricter than checkCounts(), which accepts a single category.
  if (options.numberOfCategories < 2)
    errorMsg::reportError(
        "The number of discrete gamma categories (option -K) must be at least 2 for the "
        "empirical-Bayes estimates of the study, but it is " +
            int2string(options.numberOfCategories),
        1);

  // The alignment of the chains and its reference sequence.
  const bool simulated = !options.seqFile.empty() && sameFile(options.seqFile, simulatedAlignment);
  // Holds for a simulated alignment, which is not opened here; in the other branch the length read
  // from the file takes its place.
  int columns = numPositions;
  if (simulated) {
    // Written by the study: its sequences are the tree's leaves.
    if (options.referenceSeq != "none" && std::find(leaves.begin(), leaves.end(), options.referenceSeq) == leaves.end())
      errorMsg::reportError("The reference sequence (option -A) " + options.referenceSeq +
                                " is not a leaf of the model tree " + options.treeFile +
                                ", whose leaves name the sequences of the simulated alignment " + options.seqFile,
                            1);
    warnFewSequences(static_cast<int>(leaves.size()),
                     "the model tree " + options.treeFile + " has only " + std::to_string(leaves.size()) +
                         " leaves, the sequences of the simulated alignment",
                     warnings);
  } else {
    // Used only to read: its constructor just keeps the options, and no chains are made. The
    // alignment thus passes the same checks and gap handling as in the inference itself. sc refers
    // into reader, so it must not be used outside this block.
    Vantrel reader(options);
    reader.getStartingSequenceData();
    const sequenceContainer1G& sc = reader.getSequenceData();
    // Every leaf names a sequence: the chains start from the tree.
    for (const std::string& name : leaves) (void)sc.getId(name, true);
    // And every sequence is a leaf, as the chains require.
    for (int id = 0; id < sc.numberOfSeqs(); ++id) {
      // Together with the loop before it, this makes leaves and sequences the same set of names: a
      // tree of 5 leaves does not pass with an alignment of 6 sequences.
      if (std::find(leaves.begin(), leaves.end(), sc[id].name()) == leaves.end())
        errorMsg::reportError("The sequence \"" + sc[id].name() + "\" is not a leaf of the starting tree", 1);
    }
    // Called with false, getId() is tested for a negative id, which lets the message name the
    // option at fault.
    if (options.referenceSeq != "none" && sc.getId(options.referenceSeq, false) < 0)
      errorMsg::reportError("The reference sequence (option -A) " + options.referenceSeq +
                                " is not a sequence of the alignment " + options.seqFile,
                            1);
    if (sc.seqLen() != numPositions)
      errorMsg::reportError("The alignment " + options.seqFile + " has " + int2string(sc.seqLen()) +
                                " columns, but the study compares the rates of its " + int2string(numPositions) +
                                " simulated positions with the alignment's column by column, so it needs " +
                                int2string(numPositions) + " columns",
                            1);
    columns = sc.seqLen();
    warnFewSequences(sc.numberOfSeqs(),
                     "the alignment " + options.seqFile + " has only " + int2string(sc.numberOfSeqs()) + " sequences",
                     warnings);
    warnNoDataColumns(sc, options.seqFile, warnings);
  }

  // The site posteriors of every chain, in memory for the whole run.
  const double needed = posteriorBytes(options.numberOfChains, columns, options.numberOfCategories);
  const double memory = machineMemory();
  // The check is skipped when the memory size is unknown.
  if (memory > 0.0 && needed > memory) {
    std::ostringstream text;
    // The default of 6 digits would print 17179869184 as 1.71799e+10; 15 digits keep byte counts
    // like this whole.
    text.precision(15);
    text << "-K " << options.numberOfCategories << " with -N " << options.numberOfChains
         << " needs too much memory: the site posteriors of " << columns << " columns take about "
         << BYTES_PER_COLUMN_CATEGORY << " bytes per column, category and chain (and as much again for the "
         << "estimators), " << needed << " bytes in all, and this machine has " << memory
         << " bytes (sysconf _SC_PHYS_PAGES)";
    errorMsg::reportError(text.str(), 1);
  }

  // Integer division: 100 steps with thinning 10 give 10 samples, while 5 steps give 0. The
  // options refuse a thinning below 1 when they are built; the test here keeps the division
  // defined if the field was changed since.
  const int samples = options.thinning > 0 ? options.inferenceSteps / options.thinning : 0;
  // Only a warning, so the study goes on without samples.
  if (samples == 0)
    warnings << "Warning: the chains take no sample (" << options.inferenceSteps
             << " inference steps, option -I, and a sample every " << options.thinning
             << " steps, option -E): the MCMC rates in " << options.outDir
             << "quenby.txt and the mcmc row of comparison.txt are meaningless" << '\n';
}

}  // namespace inputChecks
