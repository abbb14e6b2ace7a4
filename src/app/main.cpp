#include <malloc.h>

#include "app/Program.h"
#include "app/VectorStateTuning.h"

int main(int argc, char** argv) {
    corvatune::VectorStateTuning::restartIfNeeded(argv);
    // Rendered sounds of 64 KiB and more get pages of their own, handed back to the system when
    // the sound caches evict them: the resident size then follows what the caches hold, instead
    // of keeping the holes that evicted sounds leave in the heap. (A fixed threshold also stops
    // the allocator from raising it by itself after the first such sound is freed.)
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    return corvatune::runProgram(argc, argv);
}
