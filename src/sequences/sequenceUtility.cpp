/*
 * Holds two checks for alignment readers, one on the lengths in a finished container and one on a
 * single name. Both return silently when the data pass and otherwise report an error.
 */
#include "sequences/sequenceUtility.h"

#include "common/errorMsg.h"
#include "common/inputText.h"

void makeSureAllSeqAreSameLength(const sequenceContainer& sc) {
  const int length = sc.seqLen();
  for (const sequence& seq : sc) {
    if (seq.seqLen() != length) errorMsg::reportError("not all seq are the same length...", 1);
  }
}

void refuseControlInName(const std::string& name, std::size_t lineIndex, const std::string& source) {
  const std::size_t at = inputText::firstControl(name);
  if (at == std::string::npos) return;
  // The reporter shows the name's bytes escaped.
  errorMsg::reportError((source.empty() ? std::string("the alignment file") : source) + ", line " +
                            std::to_string(lineIndex + 1) + ": the sequence name \"" + name +
                            "\" holds the control character " + inputText::escaped(name.substr(at, 1)) +
                            "; a name must not hold control characters",
                        1);
}
