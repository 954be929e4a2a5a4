/*
 * Hands every caller the same sink, built on the first call.
 */
#include "common/progressSink.h"

progressSink& silentProgress() {
  static progressSink silent;
  return silent;
}
