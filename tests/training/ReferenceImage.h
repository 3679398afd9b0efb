#pragma once

// Comparing a drawing with its reviewed reference image in tests/training/reference. A missing or
// different reference fails the test and leaves the drawing beside it as <name>.actual.png, to be
// looked at and, once judged right, renamed over the reference.

#include "support/PngFile.h"

#include "gdi/Objects.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace training_test {

inline void ExpectReferenceImage(const gdi::Bitmap& drawing, const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path() / "reference";
    const std::string reference = (dir / (name + ".png")).string();
    const std::string actual = (dir / (name + ".actual.png")).string();
    auto expected = testing_support::ReadPng(reference);
    int differing = 0;
    bool same =
        expected && expected->Width() == drawing.Width() && expected->Height() == drawing.Height();
    if (same) {
        for (int y = 0; y < drawing.Height(); ++y)
            for (int x = 0; x < drawing.Width(); ++x)
                differing += expected->GetPixel(x, y) != drawing.GetPixel(x, y);
        same = differing == 0;
    }
    if (same) {
        std::remove(actual.c_str());
        return;
    }
    testing_support::WritePng(drawing, actual);
    ADD_FAILURE() << (expected ? std::to_string(differing) + " pixels differ"
                               : std::string("no readable reference image"))
                  << "; the drawing is in " << actual;
}

} // namespace training_test
