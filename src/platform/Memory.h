#pragma once

// Heap blocks in place of the platform's global memory. A block is addressed by a handle; its
// bytes are reached through Lock. Blocks never move while the handle lives unless resized, and
// Lock/Unlock keep a lock count only so callers can keep the platform's discipline; the memory
// itself is always reachable. Safe to call from any thread.

#include "platform/Export.h"

#include <cstddef>
#include <cstdint>

namespace platform {

struct HeapBlock;
using HGLOBAL = HeapBlock*;

// Allocation flags; the values are those the original platform used, so records that store
// them keep their meaning.
enum : unsigned {
    GMEM_FIXED = 0x0000,
    GMEM_MOVEABLE = 0x0002,
    GMEM_ZEROINIT = 0x0040,
    GMEM_SHARE = 0x2000,
    GHND = GMEM_MOVEABLE | GMEM_ZEROINIT,
    GPTR = GMEM_FIXED | GMEM_ZEROINIT,
};

// Allocates a block of `bytes` (0 allowed). Returns null when memory is exhausted or a failure
// was injected. GMEM_ZEROINIT clears the bytes.
PLATFORM_API HGLOBAL GlobalAlloc(unsigned flags, std::size_t bytes);

// Returns the block's bytes (null for a null handle) and raises its lock count.
PLATFORM_API void* GlobalLock(HGLOBAL block);

// Lowers the lock count; returns true while the block is still locked.
PLATFORM_API bool GlobalUnlock(HGLOBAL block);

// Resizes the block, keeping its contents up to the smaller size; GMEM_ZEROINIT clears the grown
// part. The bytes may move: callers lock again afterwards. Returns the handle (the same one), or
// null on failure, in which case the block is unchanged.
PLATFORM_API HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, unsigned flags);

// The block's size in bytes; 0 for a null handle.
PLATFORM_API std::size_t GlobalSize(HGLOBAL block);

// Frees the block. Returns null on success (as the platform did), the handle on failure.
PLATFORM_API HGLOBAL GlobalFree(HGLOBAL block);

// Test support: the next `afterCount` allocations and resizes succeed, the one after fails once.
// A negative count disables injection.
PLATFORM_API void InjectGlobalAllocFailure(int afterCount);

// Blocks currently allocated, for leak checks in tests.
PLATFORM_API std::size_t GlobalBlockCount();

} // namespace platform
