#pragma once

// The benchmark's baseline: simdjson's On-Demand front end walking a whole reply and reading
// every value at its own type (every key and string unescaped, every number converted, every
// boolean and null read), building nothing. On-Demand runs the kernel its translation unit is
// compiled for, so the walk is compiled once per instruction set, as the live-reply parser is,
// and the benchmark times every one the CPU runs and takes the fastest.

#include <cstddef>
#include <cstdint>

struct BareWalkState;

struct BareWalk {
    const char* name;
    BareWalkState* (*create)();
    void (*destroy)(BareWalkState*);
    // `json` holds `size` bytes and is readable for `capacity` bytes (simdjson's padding).
    // Returns simdjson's error code (0 when the whole reply was read) and a sum over what was
    // read, so that no read can be left out by the compiler.
    int (*walk)(BareWalkState*, const char* json, size_t size, size_t capacity, uint64_t& checksum);
};

// Each walk; null where the build holds none for that instruction set.
namespace BareWalks {
const BareWalk* portable();
const BareWalk* haswell();
const BareWalk* icelake();
} // namespace BareWalks
