/*
 * Hands the parsed command line to the study and turns a fatalError into the exit status.
 */
#include "apps/study/parameterStudy.h"
#include "apps/study/studyOptions.h"
#include "common/errorMsg.h"

int main(int argc, char** argv) {
  try {
    return runParameterStudy(studyOptions::parse(argc, argv));
  } catch (const fatalError& stop) {
    return errorMsg::report(stop);
  }
}
