// libFuzzer's entry point for one target, chosen at build time (ORBEL_FUZZ_TARGET).
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return ORBEL_FUZZ_TARGET(data, size);
}
