#include "control/simulationStudy.h"

int main(int argc, char** argv) { return runSimulationStudy(argc, argv); }
