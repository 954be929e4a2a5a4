#ifndef VANTREL_SEQUENCES_SEQUENCEUTILITY_H
#define VANTREL_SEQUENCES_SEQUENCEUTILITY_H

#include "sequences/sequenceContainer.h"

// Stops the program with "not all seq are the same length..." unless every
// sequence has as many codes as the first. An empty container passes.
void makeSureAllSeqAreSameLength(const sequenceContainer& sc);

#endif
