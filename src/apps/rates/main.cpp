#include "apps/rates/ratesProgram.h"
#include "common/errorMsg.h"

int main(int argc, char** argv) {
  try {
    return runRatesProgram(argc, argv);
  } catch (const fatalError& stop) {
    return errorMsg::report(stop);
  }
}
