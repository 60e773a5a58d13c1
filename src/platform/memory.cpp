#include "platform/memory.h"

#include <cstdlib>  // and with it the C library's own macros, __GLIBC__ among them

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pelmark::platform {

void SetUpHeap() {
#if defined(__GLIBC__)
  // glibc raises its mapping threshold each time a mapped block is freed, up to 32 MiB; past the
  // first hand's pictures every later one would land inside the heap and leave holes there that
  // the system does not get back. A threshold set once stays where it is.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace pelmark::platform
