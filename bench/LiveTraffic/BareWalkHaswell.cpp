// The baseline walk for CPUs with AVX2. The build compiles this file alone for those
// instructions; where it cannot, the walk is absent.
#if defined(__AVX2__) && defined(__BMI__) && defined(__PCLMUL__) && defined(__LZCNT__)

#define SKYVANE_BARE_WALK haswell
#include "BareWalkBody.h"

#else

#include "BareWalk.h"

const BareWalk* BareWalks::haswell()
{
    return nullptr;
}

#endif
