#pragma once

// The fuzz targets' one way to report a broken promise: the sentence goes to
// stderr and the process aborts, which libFuzzer records as a crash and
// keeps the input that caused it.

#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline void Require(bool condition, const char* broken)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", broken);
    std::abort();
}

}
