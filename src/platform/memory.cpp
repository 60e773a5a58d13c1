#include "platform/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pelmark::platform {

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace pelmark::platform
