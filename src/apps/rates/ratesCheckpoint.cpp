/*
 * Writes the state of a run to its checkpoint file, decides at block boundaries when to write and
 * when to stop, and on resuming compares the saved settings with the present ones. The fingerprint
 * is a list of names and texts, so settings of different kinds are compared as strings. After each
 * block afterBlock comes first, since it measures the block time that endHere uses. openForResume
 * reads just the fingerprint and hands the reader on for the streams and the chains, in the order
 * in which write stored them.
 */
#include "apps/rates/ratesCheckpoint.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <optional>
#include <sstream>

#include "common/errorMsg.h"
#include "common/interruption.h"
#include "trees/treeCheckpoint.h"

#ifndef VANTREL_VERSION
// This text is part of the fingerprint, so a build with another version refuses the checkpoint.
#define VANTREL_VERSION "unknown"
#endif

namespace {

std::string exact(double x) {
  std::ostringstream out;
  out << std::setprecision(17) << x;
  return out.str();
}

// Padded to 16 digits, so that 255 reads 00000000000000ff.
std::string hex(std::uint64_t sum) {
  std::ostringstream out;
  out << std::hex << std::setw(16) << std::setfill('0') << sum;
  return out.str();
}

// The weights of every move of the table, in its order.
std::string weightsText(const moveWeights& weights) {
  std::string text;
  for (const double w : weights.inTableOrder()) text += (text.empty() ? "" : ",") + exact(w);
  return text;
}

// A word the shell reads back as itself: quoted unless it is made of
// characters the shell leaves alone.
std::string shellWord(const std::string& word) {
  // An empty word is not plain: it must come out as '' or the shell would drop it.
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-_./:=,+@%").find(c) != std::string_view::npos;
  });
  if (plain) return word;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::vector<fingerprintItem> runFingerprint(const ratesOptions& o, const ratesInput& input,
                                            const ratesStartTree& start, const ratesSettings& settings) {
  fnvHash alignment;
  // The kind is summed first, so the same letters read as DNA and as protein give different sums.
  // The line ends below keep a name "ab" with characters "c" apart from "a" with "bc".
  alignment.add(input.nucleotides ? "nucleotides\n" : "amino acids\n");
  for (const sequence& s : input.sc) {
    alignment.add(s.name());
    alignment.add("\n");
    alignment.add(s.toString());
    alignment.add("\n");
  }
  // A writer in memory gives the tree the bytes a checkpoint would hold; with alpha added, a
  // change of either changes the sum.
  checkpointWriter tree;
  dendrix_v1_0_0::treeCheckpoint::save(tree, start.et);
  tree.putDouble(start.alpha);
  fnvHash startTree;
  startTree.add(tree.fileBytes());
  const posteriorSettings& c = settings.chain;
  // Settings that do not apply get a fixed text: with one heated chain --heat reads "(none)", so a
  // different heat does not stop a resume. A third value is what an older checkpoint is taken to
  // say when it lacks the setting.
  return {
      {"vantrel-rates", VANTREL_VERSION},
      {"alignment", hex(alignment.value())},
      {"-m", input.modelText},
      {"--categories", std::to_string(o.categories)},
      {"--screen-categories", std::to_string(o.screenCategories)},
      {"--seed", std::to_string(o.seed)},
      {"--chains", std::to_string(o.chains)},
      {"--burnin", std::to_string(o.burnin)},
      {"--thin", std::to_string(o.thin)},
      {"--max-steps", std::to_string(o.maxSteps)},
      {"--steps", o.steps >= 0 ? std::to_string(o.steps) : std::string("(none)")},
      {"--branch-prior", c.branchPrior->option()},
      {"--alpha-prior", c.alphaPrior->option()},
      {"--weights", weightsText(c.weights)},
      {"--fix-tree", std::string(o.fixTree ? "yes" : "no")},
      {"--heated", std::to_string(o.heated), "1"},
      {"--heat", o.heated > 1 ? exact(o.heat) : std::string("(none)"), "(none)"},
      {"--burnin-fraction", exact(o.burninFraction)},
      {"--tree-thin", std::to_string(settings.run.treeThin)},
      {"--no-trees", std::string(o.noTrees ? "yes" : "no")},
      {"--precision", o.precision, "double"},
      {"starting tree", hex(startTree.value())},
  };
}

std::string resumeCommand(int argc, const char* const* argv) {
  std::string command;
  bool resumed = false;
  for (int i = 0; i < argc; ++i) {
    const std::string word = argv[i];
    resumed = resumed || word == "--resume";
    command += (i > 0 ? " " : "") + shellWord(word);
  }
  return resumed ? command : command + " --resume";
}

// The options are held by reference and must outlive this object. The first interval between
// checkpoints counts from here, while the time limit counts from programStart.
ratesCheckpoint::ratesCheckpoint(const ratesOptions& o, const ratesOutputs& names,
                                 std::vector<fingerprintItem> fingerprint, ratesClock::time_point programStart)
    : _o(o),
      _path(names.checkpoint()),
      _fingerprint(std::move(fingerprint)),
      _programStart(programStart),
      _minutesBetween(o.checkpointMinutes),
      _lastWritten(ratesClock::now()),
      _lastBlock(_lastWritten) {}

checkpointReader ratesCheckpoint::openForResume() const {
  std::error_code ec;
  if (!std::filesystem::exists(_path, ec))
    errorMsg::reportError(_path + ": does not exist, so there is no run of these files to resume (a run writes it "
                                  "every --checkpoint-minutes and when it is stopped); run without --resume to start one");
  // Optional because the reader is made inside the try block and returned after it.
  std::optional<checkpointReader> in;
  try {
    in.emplace(_path);
    in->section("vantrel-rates run");
    // The count is read with the range 0 to 1000, as it sizes the vector below.
    const std::int64_t count = in->getInt(0, 1000, "the settings of the run");
    std::vector<fingerprintItem> saved(static_cast<std::size_t>(count));
    for (fingerprintItem& item : saved) {
      item.name = in->getText();
      item.value = in->getText();
    }
    for (const fingerprintItem& own : _fingerprint) {
      auto found = std::find_if(saved.begin(), saved.end(), [&](const fingerprintItem& s) { return s.name == own.name; });
      if (found == saved.end()) {
        if (own.absent.empty()) in->damaged("it does not say the run's " + own.name);
        // The default is added as if it had been saved, so the comparison below serves both cases.
        // push_back may move the elements, so found is taken anew.
        saved.push_back({own.name, own.absent});
        found = saved.end() - 1;
      }
      if (found->value == own.value) continue;
      // Options are named with both values, as in "--seed 7" against "--seed 8"; the alignment and
      // the starting tree by name alone, since their values are sums that tell a reader nothing.
      std::string which;
      if (own.name == "vantrel-rates")
        which = "was written by vantrel-rates " + found->value + ", and this is vantrel-rates " + own.value;
      else if (own.name[0] == '-')
        which = "was written by a run with " + own.name + " " + found->value + ", and this run has " + own.name +
                " " + own.value;
      else
        which = "was written by a run of another " + own.name;
      errorMsg::reportError(_path + ": " + which +
                            "; a run resumes with the options that change its results as they were (--threads, "
                            "--time-limit, --checkpoint-minutes, --quiet and --plot may change): give them as "
                            "before, or start anew with --redo");
    }
  } catch (const fatalError& stop) {
    refuseResume(stop);
  }
  return std::move(*in);
}

void ratesCheckpoint::afterBlock(chainStreams& streams, const posteriorRun& chains) {
  const ratesClock::time_point now = ratesClock::now();
  // The time since the previous call, including a checkpoint written in it. It is kept even
  // without checkpoints, because the time limit needs it.
  _blockSeconds = std::chrono::duration<double>(now - _lastBlock).count();
  _lastBlock = now;
  if (!enabled()) return;
  if (std::chrono::duration<double>(now - _lastWritten).count() >= 60.0 * _minutesBetween) write(streams, chains);
}

bool ratesCheckpoint::endHere() {
  // The signal is tested first, so it is the reason recorded when the time is up as well. Writing
  // the checkpoint is left to the caller.
  if (enabled() && interruption::requested()) {
    _stop = stopKind::signal;
    return true;
  }
  if (_o.timeLimitSeconds > 0) {
    // Time for one more block at the last block's pace, for the checkpoint
    // and the results (three times the last checkpoint's time), and a margin
    // of 1 % of the limit, at most a minute.
    const double limit = static_cast<double>(_o.timeLimitSeconds);
    // With a limit of 3600 s, blocks of 10 s and checkpoints of 0.2 s this is 20 + 0.6 + 36 = 56.6
    // s, so the run ends at the first boundary from 3543.4 s on. The margin reaches its 60 s at a
    // limit of 6000 s.
    const double needed = 2.0 * _blockSeconds + 3.0 * _writeSeconds + std::min(60.0, 0.01 * limit);
    if (secondsSince(_programStart) + needed >= limit) {
      _stop = stopKind::timeLimit;
      return true;
    }
  }
  return false;
}

void ratesCheckpoint::write(chainStreams& streams, const posteriorRun& chains) {
  const ratesClock::time_point begin = ratesClock::now();
  // streamed into its file: no copy of the run's sums in memory
  checkpointWriter out(_path);
  out.section("vantrel-rates run");
  out.putInt(static_cast<std::int64_t>(_fingerprint.size()));
  for (const fingerprintItem& item : _fingerprint) {
    out.putText(item.name);
    out.putText(item.value);
  }
  // The streams are synced here, before commit, so a checkpoint in place does not name trace or
  // tree text that is still unwritten.
  streams.save(out);
  chains.save(out);
  out.commit(_path);
  // Taken after the commit: a slow write does not shorten the next interval, and its full time
  // enters the estimate in endHere.
  _lastWritten = ratesClock::now();
  _writeSeconds = std::chrono::duration<double>(_lastWritten - begin).count();
}

void ratesCheckpoint::remove() const { std::remove(_path.c_str()); }

void ratesCheckpoint::refuseResume(const fatalError& stop) {
  const std::string& text = stop.text();
  // The cases are told by their message text, so these phrases must match the reader's wording; a
  // message without them, such as that of a changed option, is thrown on as it is.
  const bool unreadable = text.find(": is not a complete checkpoint (") != std::string::npos ||
                          text.find(": is not a checkpoint of ") != std::string::npos ||
                          text.find(": is a checkpoint of format version ") != std::string::npos;
  if (!unreadable) throw stop;
  // The line ends go first, so that the advice continues the same line.
  std::string shown = text;
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  throw fatalError(shown + "; the run cannot be resumed from it: start anew with --redo\n", stop.exitCode(),
                   stop.outputText());
}
