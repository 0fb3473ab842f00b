#pragma once

// Filling an empty point-mode quad tree in one pass over a flat array: the entries are sorted
// by the cell they fall in (or, where the tree's box and depth allow no exact cells, partitioned
// quarter by quarter), and each leaf's items are made one after another, so that a query walks
// neighbouring memory. The tree is the one inserting the entries one by one would build: a node
// splits when more than the capacity of entries reach it, short of the maximum depth, and a
// point outside a node that has children is dropped. A leaf lists its items newest (latest in
// the array) first.

#include <LiveTraffic/TARNQuadTree.h>

struct QuadTreeBulkEntry {
    QuadTreeBox box;
    TARNAnnotation* payload = nullptr;
    QuadTreeItem* item = nullptr; // set by the build; null when the entry was dropped
};

// The entries may be reordered; each one's item is set. The tree must be empty and in point mode.
void quadTreeBulkInsert(_TARNQuadTree* tree, QuadTreeBulkEntry* begin, QuadTreeBulkEntry* end);
