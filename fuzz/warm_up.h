// The libFuzzer start-up hook of the targets that run their inputs on a client: one client
// started and ended before the first input (see WarmUp). Included by one source per
// target.
#pragma once

#include "session_driver.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pelmark::fuzz::WarmUp();
  return 0;
}
