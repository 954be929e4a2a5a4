#include "control/VantrelOptions.h"

int main(int argc, char** argv) {
  const VantrelOptions options(argc, argv);
  return 0;
}
