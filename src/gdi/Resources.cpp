#include "gdi/Resources.h"

#include "res/BitmapResource.h"

namespace gdi {

std::unique_ptr<Bitmap> LoadBitmap(int resourceId) {
    const res::BitmapResource* resource = res::FindBitmap(resourceId);
    if (!resource) {
        detail::CreationAllowed(); // a failed load still counts as an attempt
        return nullptr;
    }
    return CreateBitmapFromWords(resource->width, resource->height, resource->pixels);
}

} // namespace gdi
