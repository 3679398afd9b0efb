#pragma once

// Comparison of a drawing with a reviewed reference image in tests/score/reference. A drawing
// that differs (or has no reference yet) is written beside the reference as <name>.actual.png.

#include "ScoreTestCanvas.h"

#include "support/PngFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifndef MAVON_SCORE_REFERENCE_DIR
#error "MAVON_SCORE_REFERENCE_DIR must name the folder of the reference images"
#endif

namespace score_test {

inline ::testing::AssertionResult MatchesReference(const Canvas& canvas, const std::string& name) {
    const std::string dir = MAVON_SCORE_REFERENCE_DIR;
    const std::string reference = dir + "/" + name + ".png";
    const std::string actual = dir + "/" + name + ".actual.png";
    auto expected = testing_support::ReadPng(reference);
    const int w = canvas.bitmap->Width();
    const int h = canvas.bitmap->Height();
    int differing = -1;
    if (expected && expected->Width() == w && expected->Height() == h) {
        differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                differing += expected->GetPixel(x, y) != canvas.At(x, y);
    }
    if (differing == 0) {
        std::remove(actual.c_str());
        return ::testing::AssertionSuccess();
    }
    testing_support::WritePng(*canvas.bitmap, actual);
    return ::testing::AssertionFailure()
           << (differing > 0 ? std::to_string(differing) + " pixels differ"
                             : std::string("no reference image of this size"))
           << "; the drawing is in " << actual;
}

} // namespace score_test
