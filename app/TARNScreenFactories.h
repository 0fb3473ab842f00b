#pragma once

// Registers every screen the shipped application has, with the map screen, the detail pane and
// the screens that open one another (see TARNScreenFactories.cpp). Called once at launch, once
// the store exists and before the map screen is made.
void registerScreenFactories();
