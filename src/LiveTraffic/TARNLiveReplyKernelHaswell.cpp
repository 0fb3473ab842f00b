// The live-reply kernel for CPUs with AVX2 (Haswell and later), picked at run time by
// TARNLiveReplyParser. The build compiles this file alone for those instructions; where it
// cannot, the kernel is absent.
#if defined(__AVX2__) && defined(__BMI__) && defined(__PCLMUL__) && defined(__LZCNT__)

#define SKYVANE_JSON_KERNEL haswell
#include <LiveTraffic/TARNLiveReplyKernelBody.h>

#else

#include <LiveTraffic/TARNLiveReplyKernel.h>

const TARNLiveReplyKernel* TARNLiveReplyKernels::haswell()
{
    return nullptr;
}

#endif
