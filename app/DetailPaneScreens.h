#pragma once

// Hands the map screen its detail pane: a selected marker opens the pane, a cleared selection
// closes it. The pane's content screens register their own factories with the pane.
void registerDetailPaneScreens();
