#ifndef VANTREL_APPS_RATES_CHAINSTREAMS_H
#define VANTREL_APPS_RATES_CHAINSTREAMS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "apps/rates/ratesOutputs.h"
#include "common/checkpointFile.h"
#include "common/outputFile.h"

// The files a run streams while its chains go: each chain's trace
// ("P.chainI.log") and trees (joined into "P.trees" at the end), written
// under their temporary names as the blocks come in.
//
// A checkpoint names every stream's length and FNV-1a sum. A run stopped
// with a checkpoint keeps the streams (keep()); the run that resumes it
// continues each one from the length the checkpoint names, after checking
// that the bytes up to it are the ones the checkpoint summed, in the
// temporary file or, for a trace committed by a stop at a time limit, in the
// file of its final name.
class chainStreams {
public:
  // New streams of the chains that `names` gives, under their names; each
  // trace starts with the header line `logHeader`. Without a trees file (no
  // P.trees) the chains' trees are not streamed.
  chainStreams(const ratesOutputs& names, const std::string& logHeader);
  // The streams of a stopped run, as the checkpoint says (see save).
  chainStreams(const ratesOutputs& names, checkpointReader& in);

  // The text of a block's samples of chain i (0-based): trace lines and tree
  // lines. A write that fails (a full disk) stops the program at once.
  void append(int chain, const std::string& logText, const std::string& treesText);
  // Flushes every stream, syncs it to the disk and writes its length and
  // sum; from then on a second stop signal, which ends the program at once,
  // leaves the streams for the checkpoint.
  void save(checkpointWriter& out);
  // Leaves the streams in place when the object goes.
  void keep();

  // The chains' trees in one file, chain 1's first, complete under its
  // temporary name; each chain's file is read back whole.
  std::unique_ptr<outputFile> joinTrees(const std::string& treesPath);
  // The traces, to be committed with the other files of the run.
  std::vector<outputFile*> logs() const;

private:
  struct stream {
    std::unique_ptr<outputFile> file;
    std::uint64_t bytes = 0;
    fnvHash sum;
    void add(const std::string& text);
  };
  static stream continued(const std::string& path, checkpointReader& in);

  std::vector<stream> _logs;
  std::vector<stream> _trees;
};

#endif
