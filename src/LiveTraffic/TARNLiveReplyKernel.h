#pragma once

// The live reply's hot loop, built once per instruction set. simdjson's On-Demand front end
// runs the kernel its translation unit is compiled for, so each kernel is a translation unit
// of its own and TARNLiveReplyParser picks the best one the CPU runs.
//
// A kernel holds nothing but simdjson and plain data: no container, no shared pointer, no Qt
// type is built in it, so that no inline function it compiles for wider instructions can be
// shared with (and picked by the linker for) the rest of the program.

#include <LiveTraffic/TARNPlane.h>

#include <cstddef>
#include <string_view>

// Receives what a kernel reads from {"planes": {flag: {hex: row}}}, in the reply's order.
class TARNLiveReplySink {
public:
    // The reply's "planes" object was found (even if empty).
    virtual void planesFound() = 0;
    virtual void beginGroup(std::string_view flag) = 0;
    virtual void endGroup() = 0;
    // A flag whose aircraft are not an object.
    virtual void skipGroup(std::string_view flag) = 0;
    virtual void entry(std::string_view hex, const TARNPlaneRow& row) = 0;
    // A row too short or with a field of the wrong type.
    virtual void skipRow(std::string_view hex) = 0;

protected:
    ~TARNLiveReplySink() = default;
};

// One reply's own block, into which a kernel unescapes every text, so that rows outlive the
// parse. It holds at least the reply's size plus simdjson's padding (SIMDJSON_PADDING): the
// unescaped texts never add up to more than the reply, and each is written in whole blocks.
struct TARNLiveReplyArena {
    char* data = nullptr;
    size_t capacity = 0;
    size_t used = 0;
};

struct TARNLiveReplyKernelState;

// One kernel: its parser state and its parse of a live reply. `json` holds `size` bytes and
// is readable for `capacity` bytes (simdjson's padding). Returns simdjson's error code, 0 when
// the reply was read.
struct TARNLiveReplyKernel {
    const char* name;
    TARNLiveReplyKernelState* (*create)();
    void (*destroy)(TARNLiveReplyKernelState*);
    int (*parseLiveReply)(TARNLiveReplyKernelState*, const char* json, size_t size, size_t capacity,
        TARNLiveReplyArena& arena, TARNLiveReplySink& sink);
};

// Each kernel; null where the build holds no such kernel.
namespace TARNLiveReplyKernels {
const TARNLiveReplyKernel* portable();
const TARNLiveReplyKernel* haswell();
const TARNLiveReplyKernel* icelake();
} // namespace TARNLiveReplyKernels
