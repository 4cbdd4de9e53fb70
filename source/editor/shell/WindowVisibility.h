#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zarnquill
{
// Whether the window system shows a window at all: on X11, whether it is mapped
// together with every window it sits in. A host hides or minimises its own window
// around an embedded editor without telling it (the editor's window is then not
// minimised, only unmapped), and JUCE keeps painting an unmapped window. Elsewhere
// JUCE's own isShowing() knows. (A window covered by others cannot be told apart.)
bool isWindowViewable (juce::ComponentPeer& peer);
} // namespace zarnquill
