/*
 * Defines the shared log state: level 3, no stream set.
 */
#include "common/logFile.h"

int myLog::_loglvl = 3;
std::ostream* myLog::_out = nullptr;
