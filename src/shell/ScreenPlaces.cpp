/*
 * Reads the attached screens from Qt and fits saved window rectangles onto them.
 */
#include "shell/ScreenPlaces.h"

#include "shell/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

std::vector<gdi::Rect> AvailableScreenAreas() {
    std::vector<gdi::Rect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->availableGeometry();
        // QRect::right() is left + width - 1, so the edges are computed: left 0 and width 1920
        // give 1920, not 1919.
        screens.push_back({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    }
    return screens;
}

gdi::Rect KeepOnScreens(const gdi::Rect& outer) {
    const bool canPlace = !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    return ClampToScreens(outer, AvailableScreenAreas(), canPlace);
}
