#pragma once
// An effect's X11 editor (the plug-in's own LV2 UI) embedded through suil
// into a window of the caller's.
#include <cstdint>
#include <memory>

namespace bassvst {

struct Effect;

class Editor {
public:
    // Whether the plug-in has a UI that can be embedded into an X11 window.
    static bool Available(const Effect &effect);
    // Opens the UI inside parent; null when there is none or it fails.
    static std::unique_ptr<Editor> Open(Effect &effect, uintptr_t parent);
    ~Editor();
    // Tells the UI that a parameter changed from outside.
    void PortChanged(uint32_t port, float value);

private:
    struct Impl;
    explicit Editor(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace bassvst
