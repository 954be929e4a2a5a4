#ifndef VANTREL_SEQUENCES_SEQUENCEUTILITY_H
#define VANTREL_SEQUENCES_SEQUENCEUTILITY_H

#include <cstddef>
#include <string>

#include "sequences/sequenceContainer.h"

// Stops the program with "not all seq are the same length..." unless every
// sequence has as many codes as the first. An empty container passes.
void makeSureAllSeqAreSameLength(const sequenceContainer& sc);

// Stops the program when name holds a control character (a NUL byte, a tab,
// an escape, ...: inputText::isControl), with a message naming the file
// (source; "the alignment file" when empty), the line (lineIndex counted from
// 0) and the character.
void refuseControlInName(const std::string& name, std::size_t lineIndex, const std::string& source);

#endif
