/*
 * Runs the program proper after the descriptors and the interruption handling are set up, turning
 * a fatalError into the status that finishStandardOutput receives.
 */
#include "apps/rates/ratesProgram.h"
#include "common/errorMsg.h"
#include "common/interruption.h"
#include "common/standardDescriptors.h"
#include "common/standardOutput.h"

int main(int argc, char** argv) {
  reserveStandardDescriptors();
  interruption::install();
  int status = 0;
  try {
    status = runRatesProgram(argc, argv);
  } catch (const fatalError& stop) {
    status = errorMsg::report(stop);
  }
  return finishStandardOutput("vantrel-rates", status);
}
