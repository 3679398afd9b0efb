#pragma once

// Lists that own their items: the documents of a template, the child windows a window adopted.

#include <memory>
#include <vector>

namespace fw {

// Takes `item` out of `list` and hands its ownership to the caller; null when the list does not
// hold it.
template <typename T>
std::unique_ptr<T> TakeOwned(std::vector<std::unique_ptr<T>>& list, const T* item) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == item) {
            auto owned = std::move(*it);
            list.erase(it);
            return owned;
        }
    }
    return nullptr;
}

} // namespace fw
