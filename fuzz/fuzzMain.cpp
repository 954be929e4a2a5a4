// libFuzzer entry of one reader target; VANTREL_FUZZ_TARGET names it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "readerTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const readerTargets::entry run = readerTargets::find(VANTREL_FUZZ_TARGET);
  if (run == nullptr) std::abort();
  run(data, size);
  return 0;
}
