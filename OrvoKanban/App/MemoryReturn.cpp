#include "MemoryReturn.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

bool MemoryReturn::configure()
{
#if defined(__GLIBC__)
    // Setting the threshold turns its rise off; 1 is glibc's success.
    return ::mallopt(M_MMAP_THRESHOLD, int(mappedFrom)) == 1;
#else
    return false;
#endif
}
