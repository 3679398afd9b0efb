#pragma once

// The root of the framework's class tree and its run-time class records.
//
// Kind tests are plain dynamic_cast; a RuntimeClass adds what the document templates need on top:
// a factory for the class and a kind test against it, so a template can create "a view of this
// class" and a frame can ask "is this view of the class the template names".

#include <memory>

namespace fw {

class Object {
public:
    virtual ~Object();
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
};

// Creation and kind test for classes derived from `Base` (Document, Frame, View).
template <class Base> struct RuntimeClass {
    const char* name = "";
    std::unique_ptr<Base> (*create)() = nullptr;
    bool (*isKindOf)(const Base&) = nullptr;

    std::unique_ptr<Base> CreateObject() const { return create ? create() : nullptr; }
    bool IsKindOf(const Base* object) const { return object && isKindOf && isKindOf(*object); }
};

// The record of `T` (default-constructible, derived from `Base`), e.g.
// `fw::ClassOf<CChordVw, fw::View>("CChordVw")`.
template <class T, class Base> RuntimeClass<Base> ClassOf(const char* name) {
    return RuntimeClass<Base>{
        name, []() -> std::unique_ptr<Base> { return std::make_unique<T>(); },
        [](const Base& object) { return dynamic_cast<const T*>(&object) != nullptr; }};
}

} // namespace fw
