// The baseline walk for every x86-64 (and any other) CPU: the kernel the plain build flags give.
#define SKYVANE_BARE_WALK portable
#include "BareWalkBody.h"
