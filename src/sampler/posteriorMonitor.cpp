/*
 * Passes a run's blocks to the attached monitors and, once the run has ended, gathers their
 * finished files for one joint rename.
 */
#include "sampler/posteriorMonitor.h"

#include "common/errorMsg.h"
#include "common/outputSet.h"

void monitorSet::samples(int chain, const std::vector<posteriorSample>& taken) {
  for (const auto& monitor : _monitors) monitor->samples(chain, taken);
}

void monitorSet::blockDone(const posteriorRunStatus& status) {
  for (const auto& monitor : _monitors) monitor->blockDone(status);
}

bool monitorSet::endHere(const posteriorRunStatus& status) {
  bool end = false;
  // The call stands left of the || so that a monitor is still asked after an earlier one has
  // answered true.
  for (const auto& monitor : _monitors) end = monitor->endHere(status) || end;
  return end;
}

void monitorSet::commit(const posteriorRun& run, const std::string& failureNote) {
  std::vector<outputFile*> files;
  try {
    for (const auto& monitor : _monitors)
      for (outputFile* file : monitor->finish(run))
        if (file != nullptr) files.push_back(file);
  } catch (const fatalError& stop) {
    // Trailing newlines go first, so that the note joins the message's last line.
    std::string text = stop.text();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    throw fatalError(text + "; " + failureNote + "\n", stop.exitCode(), stop.outputText());
  }
  outputSet::commitTogether(files, failureNote);
}
