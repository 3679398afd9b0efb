/*
 * Checks movable memory blocks through their handles: contents across a resize, lock counts, an
 * injected allocation failure and null handles.
 */
#include "platform/Memory.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform;

TEST(Memory, ResizeKeepsContentsAndZeroesGrowth) {
    HGLOBAL h = GlobalAlloc(GHND, 4);
    ASSERT_NE(h, nullptr);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    std::memcpy(p, "\1\2\3\4", 4);
    ASSERT_EQ(GlobalReAlloc(h, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    // Locked again because a resize may move the bytes although the handle stays the same; the
    // earlier pointer must not be used any more.
    p = static_cast<unsigned char*>(GlobalLock(h));
    EXPECT_EQ(GlobalSize(h), 4096u);
    EXPECT_EQ(std::memcmp(p, "\1\2\3\4", 4), 0);
    for (int i = 4; i < 4096; ++i)
        ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(Memory, LockCountTracksUnlocks) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    GlobalLock(h);
    GlobalLock(h);
    // Two locks are held, so the first unlock reports one remaining and the second, reaching zero,
    // returns false.
    EXPECT_TRUE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h)); // an extra unlock is harmless
    GlobalFree(h);
}

TEST(Memory, InjectedFailureHitsExactlyOneCall) {
    std::size_t before = GlobalBlockCount();
    // The argument is the number of calls let through first: the GlobalAlloc succeeds, the resize
    // fails and the next GlobalAlloc succeeds again.
    InjectGlobalAllocFailure(1);
    HGLOBAL a = GlobalAlloc(GHND, 8);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GlobalReAlloc(a, 64, GHND), nullptr);
    EXPECT_EQ(GlobalSize(a), 8u); // unchanged by the failed resize
    HGLOBAL b = GlobalAlloc(GHND, 8);
    EXPECT_NE(b, nullptr);
    GlobalFree(a);
    GlobalFree(b);
    EXPECT_EQ(GlobalBlockCount(), before);
}

TEST(Memory, NullHandlesAreHarmless) {
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    EXPECT_EQ(GlobalSize(nullptr), 0u);
    EXPECT_EQ(GlobalReAlloc(nullptr, 8, 0), nullptr);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}
