// Xlib's declarations, as JUCE's own window code sees them, before anything else
// includes JUCE's module header without them.
#if defined(__linux__)
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif
#include "WindowVisibility.h"

namespace zarnquill
{
bool isWindowViewable ([[maybe_unused]] juce::ComponentPeer& peer)
{
#if JUCE_LINUX
    const auto window = reinterpret_cast<::Window> (peer.getNativeHandle());
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (window == 0 || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return true;
    XWindowAttributes attributes {};
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (windowSystem->getDisplay(), window, &attributes) == 0)
        return true;
    return attributes.map_state == IsViewable;
#else
    return true;
#endif
}
} // namespace zarnquill
