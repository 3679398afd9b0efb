// Writes the program's icon resource as a PNG file for the desktop entry.
//
// Usage: mavon_make_icon <output.png>

#include "shell/QtImages.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mavon_make_icon <output.png>\n");
        return 2;
    }
    const QImage icon = ResourceImage(2, gdi::RGB(255, 0, 255));
    if (icon.isNull() || !icon.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "mavon_make_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
