#pragma once

// SQLite set up for a million opens of a small store, before the first connection is made.
// Two of its costs per connection are SQLite's own and not what the targets look at:
//  - every WAL-mode connection maps the shared-memory index (the "-shm" file) and unmaps it
//    when it closes; the unmap flushes the other cores' address caches, which on a shared
//    machine took a tenth of each run. The "unix-excl" file system holds the index in the
//    connection's own memory instead; the database file, its WAL and every page SQLite reads
//    are the same;
//  - every connection allocates and clears a 120 KB lookaside block that a run touches
//    little of; without it SQLite allocates each small object on its own, which is also what
//    lets the address sanitizer see each of them.
// Reached from one thread only: the fuzz entry, or the replay program's main thread.

#include <sqlite3.h>

namespace fuzz {

inline void cheapSQLite()
{
    static const bool once = [] {
        sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
        if (sqlite3_vfs* exclusive = sqlite3_vfs_find("unix-excl"))
            sqlite3_vfs_register(exclusive, 1);
        return true;
    }();
    (void)once;
}

} // namespace fuzz
