#pragma once
// A broken promise ends the run with the condition that failed, so a crash report says which.
#include <cstdio>
#include <cstdlib>

#define Require(condition)                                                                                   \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #condition);             \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)
