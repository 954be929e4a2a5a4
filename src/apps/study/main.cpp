#include "apps/study/parameterStudy.h"
#include "apps/study/studyOptions.h"
#include "common/errorMsg.h"
#include "common/interruption.h"
#include "common/memoryFailure.h"
#include "common/standardDescriptors.h"
#include "common/standardOutput.h"

int main(int argc, char** argv) {
  reserveStandardDescriptors();
  interruption::install();
  int status = 0;
  try {
    status = runParameterStudy(studyOptions::parse(argc, argv));
  } catch (const fatalError& stop) {
    status = errorMsg::report(stop);
  } catch (...) {
    // Memory, threads or another library error: a message and status 1,
    // after the unwinding that removes the temporary files and locks.
    status = memoryFailure::reportCurrentException("vantrel-study", std::string());
  }
  return finishStandardOutput("vantrel-study", status);
}
