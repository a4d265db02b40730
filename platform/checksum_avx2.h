// The checksum taken with 256-bit vectors (checksum_avx2.cpp, compiled for
// processors that have them; call it only on one). A plain C interface: no
// inline function is shared with the rest of the program, whose copy could
// otherwise be the one compiled for those processors.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" uint64_t platform_checksum_avx2(const char* const* data, const size_t* sizes,
                                           size_t count);
