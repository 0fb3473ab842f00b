#include "TARNLaunchServices.h"

namespace {
TARNLaunchServices g_base;
TARNLaunchServices* g_installed = nullptr;
} // namespace

void TARNLaunchServices::install(TARNLaunchServices* services)
{
    g_installed = services;
}
TARNLaunchServices& TARNLaunchServices::shared()
{
    return g_installed ? *g_installed : g_base;
}
