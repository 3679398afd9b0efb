/*
 * Keeps each allocation as a small heap record holding the malloc pointer, the requested size and
 * a lock count, so a resize can swap the bytes while the handle stays the same. Allocating and
 * resizing both pass one shared failure countdown first. A shared block counter follows creation
 * and freeing, and a resize leaves it alone.
 */
#include "platform/Memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform {

struct HeapBlock {
    void* bytes;
    std::size_t size;
    std::atomic<int> locks;
};

namespace {

std::atomic<int> g_failAfter{-1};
std::atomic<std::size_t> g_blocks{0};

bool InjectedFailure() {
    // With a count of 2, two calls lower it to 1 and 0 and pass; the third sees 0, leaves -1 and
    // fails. A failed exchange reloads n.
    int n = g_failAfter.load();
    while (n >= 0) {
        if (g_failAfter.compare_exchange_weak(n, n - 1))
            return n == 0;
    }
    return false;
}

} // namespace

HGLOBAL GlobalAlloc(unsigned flags, std::size_t bytes) {
    if (InjectedFailure())
        return nullptr;
    // malloc(0) may return null; keep one byte so a zero-sized block is still a block.
    void* mem = (flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1)
                                        : std::malloc(bytes ? bytes : 1);
    if (!mem)
        return nullptr;
    auto* block = new (std::nothrow) HeapBlock{mem, bytes, {0}};
    if (!block) {
        std::free(mem);
        return nullptr;
    }
    ++g_blocks;
    return block;
}

void* GlobalLock(HGLOBAL block) {
    if (!block)
        return nullptr;
    ++block->locks;
    return block->bytes;
}

bool GlobalUnlock(HGLOBAL block) {
    if (!block)
        return false;
    // The loop stops at 0, so extra unlocks cannot make the count negative. n keeps the value
    // before the decrement: 2 gives true, 1 gives false.
    int n = block->locks.load();
    while (n > 0 && !block->locks.compare_exchange_weak(n, n - 1)) {
    }
    return n > 1;
}

HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, unsigned flags) {
    if (!block || InjectedFailure())
        return nullptr;
    void* mem = std::realloc(block->bytes, bytes ? bytes : 1);
    if (!mem)
        return nullptr;
    // Needs the old size, so size is stored only afterwards; growing from 4 to 10 clears bytes 4
    // to 9.
    if ((flags & GMEM_ZEROINIT) && bytes > block->size)
        std::memset(static_cast<char*>(mem) + block->size, 0, bytes - block->size);
    block->bytes = mem;
    block->size = bytes;
    return block;
}

std::size_t GlobalSize(HGLOBAL block) { return block ? block->size : 0; }

HGLOBAL GlobalFree(HGLOBAL block) {
    if (!block)
        return nullptr;
    // The lock count is not consulted: pointers from GlobalLock end here even while it is above 0.
    std::free(block->bytes);
    delete block;
    --g_blocks;
    return nullptr;
}

void InjectGlobalAllocFailure(int afterCount) { g_failAfter.store(afterCount); }

std::size_t GlobalBlockCount() { return g_blocks.load(); }

} // namespace platform
