#include "sequences/sequenceUtility.h"

#include "common/errorMsg.h"

void makeSureAllSeqAreSameLength(const sequenceContainer& sc) {
  const int length = sc.seqLen();
  for (const sequence& seq : sc) {
    if (seq.seqLen() != length) errorMsg::reportError("not all seq are the same length...", 1);
  }
}
