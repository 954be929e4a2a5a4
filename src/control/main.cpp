#include "common/errorMsg.h"
#include "common/interruption.h"
#include "common/memoryFailure.h"
#include "common/standardDescriptors.h"
#include "common/standardOutput.h"
#include "control/simulationStudy.h"

int main(int argc, char** argv) {
  reserveStandardDescriptors();
  interruption::install();
  int status = 0;
  try {
    status = runSimulationStudy(argc, argv);
  } catch (const fatalError& stop) {
    status = errorMsg::report(stop);
  } catch (...) {
    // Memory, threads or another library error: a message and status 1,
    // after the unwinding that removes the temporary files and locks.
    status = memoryFailure::reportCurrentException("vantrel", std::string());
  }
  return finishStandardOutput("vantrel", status);
}
