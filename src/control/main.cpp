/*
 * Runs the study and turns a fatalError into an exit status.
 */
#include "common/errorMsg.h"
#include "control/simulationStudy.h"

int main(int argc, char** argv) {
  try {
    return runSimulationStudy(argc, argv);
  } catch (const fatalError& stop) {
    return errorMsg::report(stop);
  }
}
