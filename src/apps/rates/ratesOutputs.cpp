/*
 * Builds the file names of a run from its prefix and guards them before and after the run. The two
 * refuse methods and the clean-up start from the same name builders, so a file added to results()
 * is also checked against the inputs and against earlier runs. refuseInputs comes before the lock
 * is taken, refuseEarlierRun once it is held, and removeEarlierExtras only after the new results
 * are committed.
 */
#include "apps/rates/ratesOutputs.h"

#include <filesystem>
#include <fstream>

#include "common/errorMsg.h"
#include "common/outputFile.h"
#include "common/outputSet.h"

std::vector<std::string> ratesOutputs::results() const {
  std::vector<std::string> names = {rates(), trees(), diagnostics(), log()};
  for (int i = 0; i < _chains; ++i) names.push_back(chainLog(i));
  names.push_back(consensus());
  return names;
}

std::string ratesOutputs::listed(const std::string& last) const {
  return _prefix + ".rates.tsv, .diagnostics.tsv, .chain1.." + std::to_string(_chains) + ".log" +
         (_treesFile ? ", .trees" : "") + ", .con.tree" + last;
}

void ratesOutputs::refuseInputs(const ratesOptions& o) const {
  std::vector<std::string> written = {lock(), checkpoint(), checkpoint() + ".partial"};
  for (const std::string& path : results())
    for (const std::string& name : outputSet::namesWritten(path)) written.push_back(name);
  // Chain trees are not in results(), since they exist only under their temporary names.
  for (int i = 0; i < _chains; ++i) written.push_back(outputFile::temporaryName(chainTrees(i)));
  outputSet::requireNoInputs(written, {{o.alignment, "the alignment (-s)"}, {o.tree, "the tree (-t)"}},
                             "choose another --prefix");
}

void ratesOutputs::refuseEarlierRun(bool redo, bool resume) const {
  const std::vector<std::string> names = results();
  outputSet::requireNoFolders(names, "nothing of this run was written");
  // IQ-TREE, for one, writes its log as ALIGNMENT.log, the default P.log:
  // another program's log is not an earlier run's, and --redo keeps it too.
  {
    // This check comes before the returns for resume and redo, so it holds for both. An empty log
    // gives no first line and passes here.
    std::ifstream earlierLog(log(), std::ios::binary);
    std::string first;
    if (earlierLog && std::getline(earlierLog, first) && first.rfind("vantrel-rates ", 0) != 0)
      errorMsg::reportError(log() +
                            ": exists and is not the log of a vantrel-rates run (IQ-TREE, for one, writes its "
                            "log there); choose another --prefix");
  }
  std::error_code ec;
  if (resume) return;
  if (std::filesystem::exists(checkpoint(), ec)) {
    if (!redo)
      errorMsg::reportError(checkpoint() +
                            ": holds the checkpoint of an earlier run of these files: continue it with --resume, or "
                            "start anew with --redo (or name other files with --prefix)");
    std::filesystem::remove(checkpoint(), ec);
  }
  if (redo) return;
  // P.trees is in the list even under --no-trees, so one left by an earlier run stops this run
  // too.
  for (const std::string& path : names) {
    if (std::filesystem::exists(path))
      errorMsg::reportError(path +
                            ": exists from an earlier run; use --redo to overwrite it or --prefix to name "
                            "other files");
  }
}

void ratesOutputs::removeEarlierExtras() const {
  std::error_code ec;
  if (!_treesFile) std::filesystem::remove(trees(), ec);
  // Chain indices start at 0: with 2 chains the loop begins at P.chain3.log, and it ends at the
  // first missing number.
  for (int i = _chains; std::filesystem::exists(chainLog(i), ec); ++i) std::filesystem::remove(chainLog(i), ec);
}

std::string outputPrefix(const std::string& given, const std::string& alignment) {
  if (given.empty()) return alignment;
  if (given.back() != '/') return given;
  // "out/" with "data/a.fasta" gives "out/a.fasta".
  return given + std::filesystem::path(alignment).filename().string();
}
