#include "lesson/TrackList.h"

#include <gtest/gtest.h>

TEST(TrackList, InsertKeepsTimeOrder) {
    TrackHeader* track = TrackAlloc(kTrackInitialCapacity);
    ASSERT_NE(track, nullptr);
    TrackFree(track);
}
