// The C library's heap. Freed memory stays with the process until the heap's top is free; a
// long game frees much in the middle of it at each hand (the cards' and boards' pictures, the
// animations' frames), which the C library keeps for later use. At a calm moment the program
// gives those pages back to the system.
#pragma once

namespace pelmark::platform {

// Sets the C library's heap up for a long game; called once, first thing in main(). Blocks of
// 128 KiB and more (pictures, canvases, animation frames) are then always mapped on their own
// and go back to the system when freed.
void SetUpHeap();

// Returns the heap's free pages to the system, in the middle of the heap as well as at its top.
// Takes a few milliseconds at most; a no-op where the C library cannot do it.
void ReturnFreedMemory();

}  // namespace pelmark::platform
