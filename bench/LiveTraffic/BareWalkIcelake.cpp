// The baseline walk for CPUs with AVX-512 with VBMI2 (Ice Lake and later). The build compiles
// this file alone for those instructions; where it cannot, the walk is absent.
#if defined(__AVX512VBMI2__) && defined(__AVX512BW__) && defined(__AVX512VL__)

#define SKYVANE_BARE_WALK icelake
#include "BareWalkBody.h"

#else

#include "BareWalk.h"

const BareWalk* BareWalks::icelake()
{
    return nullptr;
}

#endif
