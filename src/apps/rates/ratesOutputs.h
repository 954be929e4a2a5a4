#ifndef VANTREL_APPS_RATES_RATESOUTPUTS_H
#define VANTREL_APPS_RATES_RATESOUTPUTS_H

#include <string>
#include <utility>
#include <vector>

#include "apps/rates/ratesOptions.h"

// The names of the files of one vantrel-rates run, all of them here. With P
// the prefix:
//   P.rates.tsv        the site rates
//   P.diagnostics.tsv  the convergence figures
//   P.trees            the trees of every chain, chain 1's first (none
//                      with --no-trees)
//   P.con.tree         the majority-rule consensus of the trees kept
//   P.log              the run's log
//   P.chainI.log       chain I's trace (I from 1)
//   P.chainI.trees     chain I's trees while it runs (under its temporary
//                      name only: joined into P.trees at the end)
//   P.ckp              the checkpoint of a run that can be resumed
//   P.lock             held while the run writes the files of P
class ratesOutputs {
public:
  // treesFile: P.trees is written.
  ratesOutputs(std::string prefix, int chains, bool treesFile = true)
      : _prefix(std::move(prefix)), _chains(chains), _treesFile(treesFile) {}

  const std::string& prefix() const { return _prefix; }
  int chains() const { return _chains; }
  bool treesFile() const { return _treesFile; }
  std::string rates() const { return _prefix + ".rates.tsv"; }
  std::string diagnostics() const { return _prefix + ".diagnostics.tsv"; }
  std::string trees() const { return _prefix + ".trees"; }
  std::string log() const { return _prefix + ".log"; }
  std::string consensus() const { return _prefix + ".con.tree"; }
  std::string lock() const { return _prefix + ".lock"; }
  std::string checkpoint() const { return _prefix + ".ckp"; }
  // Of chain `chain`, from 0.
  std::string chainLog(int chain) const { return _prefix + ".chain" + std::to_string(chain + 1) + ".log"; }
  std::string chainTrees(int chain) const { return _prefix + ".chain" + std::to_string(chain + 1) + ".trees"; }

  // The results, as an earlier run left them: rates, trees, diagnostics,
  // log, then the chain logs and the consensus tree.
  std::vector<std::string> results() const;
  // "P.rates.tsv, .diagnostics.tsv, .chain1..N.log, .trees, .con.tree" (no
  // ".trees" without the trees file) and then `last` (", .log" or " and
  // .log").
  std::string listed(const std::string& last) const;

  // The files of the run must not be its inputs: stops with a message naming
  // both otherwise.
  void refuseInputs(const ratesOptions& o) const;
  // Once the prefix is locked: no result may be a folder, P.log must be a
  // vantrel-rates log (another program's is no earlier run's), and without
  // redo no result of an earlier run may exist. A checkpoint of an earlier
  // run is refused too, or with redo removed; when the run resumes, the
  // checkpoint must exist and the results it replaces are its own.
  void refuseEarlierRun(bool redo, bool resume = false) const;
  // Once this run's results are committed: removes what an earlier run of
  // the prefix left that this one does not write (P.trees under --no-trees,
  // the logs of chains beyond this run's), so that no file of another run
  // stands beside the results as if it were theirs.
  void removeEarlierExtras() const;

private:
  std::string _prefix;
  int _chains;
  bool _treesFile;
};

// The prefix of the outputs: the alignment's path when none is given. A
// prefix that ends in "/" names a folder: the files are written in it under
// the alignment's file name.
std::string outputPrefix(const std::string& given, const std::string& alignment);

#endif
