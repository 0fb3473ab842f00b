#pragma once

// Registers, with the map screen, every screen the shipped application has (see
// TARNScreenFactories.cpp). Called once at launch, before the map screen is made.
void registerScreenFactories();
