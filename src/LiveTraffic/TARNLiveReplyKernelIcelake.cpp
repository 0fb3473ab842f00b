// The live-reply kernel for CPUs with AVX-512 with VBMI2 (Ice Lake and later), picked at run time by
// TARNLiveReplyParser. The build compiles this file alone for those instructions; where it
// cannot, the kernel is absent.
#if defined(__AVX512VBMI2__) && defined(__AVX512BW__) && defined(__AVX512VL__)

#define SKYVANE_JSON_KERNEL icelake
#include <LiveTraffic/TARNLiveReplyKernelBody.h>

#else

#include <LiveTraffic/TARNLiveReplyKernel.h>

const TARNLiveReplyKernel* TARNLiveReplyKernels::icelake()
{
    return nullptr;
}

#endif
