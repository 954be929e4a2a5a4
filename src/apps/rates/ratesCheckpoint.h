#ifndef VANTREL_APPS_RATES_RATESCHECKPOINT_H
#define VANTREL_APPS_RATES_RATESCHECKPOINT_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apps/rates/chainStreams.h"
#include "apps/rates/ratesOptions.h"
#include "apps/rates/ratesOutputs.h"
#include "apps/rates/ratesProgress.h"
#include "apps/rates/ratesRun.h"
#include "common/checkpointFile.h"
#include "common/errorMsg.h"
#include "sampler/posteriorRun.h"

// The checkpoint of a vantrel-rates run, P.ckp, and the stops it allows.
//
// P.ckp holds, in this order: the settings that change the results (the
// run's fingerprint: the program's version, a sum of the alignment, the
// model, the seed, the chains, the sampler's options and a sum of the
// starting tree), the lengths and sums of the chains' streamed files
// (chainStreams) and the run itself (posteriorRun::save). It is written at a
// block boundary, where every chain has made the same steps, so that what
// it holds depends on the seed and options alone; the clock only chooses the
// boundary: every --checkpoint-minutes, and when the run is stopped by
// SIGINT or SIGTERM or ends at its time limit. A run that ends otherwise
// removes it.

// One setting of the fingerprint: how the refusal names it, and its value.
struct fingerprintItem {
  std::string name;   // "--seed", "the alignment"
  std::string value;  // "7", or a sum for the alignment and the tree
  // The value of a checkpoint that does not name the setting (one written
  // before it existed); empty: a checkpoint must name it.
  std::string absent = {};
};

std::vector<fingerprintItem> runFingerprint(const ratesOptions& o, const ratesInput& input,
                                            const ratesStartTree& start, const ratesSettings& settings);

// The command that continues a run: argv as the shell reads it back (words
// quoted where needed), with --resume added unless it is there.
std::string resumeCommand(int argc, const char* const* argv);

class ratesCheckpoint {
public:
  enum class stopKind { none, signal, timeLimit };

  ratesCheckpoint(const ratesOptions& o, const ratesOutputs& names, std::vector<fingerprintItem> fingerprint,
                  ratesClock::time_point programStart);

  // Checkpoints are written (--checkpoint-minutes above 0).
  bool enabled() const { return _minutesBetween > 0.0; }
  // Reads P.ckp for --resume, checks its fingerprint against this run's and
  // gives the reader at the streams (then the run). A missing, damaged or
  // other run's checkpoint stops the program with a message naming it.
  checkpointReader openForResume() const;

  // After every block: writes P.ckp when it is due.
  void afterBlock(chainStreams& streams, const posteriorRun& chains);
  // After afterBlock: whether the run ends at this boundary (a stop signal,
  // when checkpoints are written; the time limit near), and why.
  bool endHere();
  stopKind stoppedBy() const { return _stop; }
  // Writes P.ckp now.
  void write(chainStreams& streams, const posteriorRun& chains);
  // Removes P.ckp: the run it would continue is complete.
  void remove() const;
  // A stop met while a checkpoint is loaded, thrown again: a damaged or
  // foreign checkpoint's message with what to do instead.
  [[noreturn]] static void refuseResume(const fatalError& stop);

private:
  const ratesOptions& _o;
  std::string _path;
  std::vector<fingerprintItem> _fingerprint;
  ratesClock::time_point _programStart;
  double _minutesBetween;
  ratesClock::time_point _lastWritten;
  ratesClock::time_point _lastBlock;
  double _blockSeconds = 0.0;
  double _writeSeconds = 0.2;  // the last checkpoint's, before any a guess
  stopKind _stop = stopKind::none;
};

#endif
