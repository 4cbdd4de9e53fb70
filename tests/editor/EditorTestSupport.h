#pragma once

#include "editor/shell/EditorSizing.h"
#include "editor/theme/ThemeEngine.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>

namespace zarnquill::editortest
{
// The theme engine is shared by the whole process: every editor test starts from
// the default theme with animations off and leaves it that way.
struct ThemeFixture : public ::testing::Test
{
    ThemeFixture() { reset(); }
    ~ThemeFixture() override { reset(); }

    static void reset()
    {
        auto& engine = ThemeEngine::getInstance();
        engine.animation = AnimationConfig();
        engine.setTheme (palettes::defaultTheme);
    }

    static void showTheme (const juce::String& name, AnimationConfig config = {})
    {
        auto& engine = ThemeEngine::getInstance();
        engine.animation = AnimationConfig();
        engine.setTheme (name);
        engine.animation = config;
    }

    static ThemeEngine& engine() { return ThemeEngine::getInstance(); }
    static const ThemePalette& palette (const juce::String& name)
    {
        for (const auto& p : builtInPalettes())
            if (p.name == name)
                return p;
        ADD_FAILURE() << "no palette " << name;
        return builtInPalettes().front();
    }
};

// The remembered editor size goes to a temporary file, never the user's folder.
struct TemporarySizeFile
{
    TemporarySizeFile() { LastEditorSize::setStorageFile (folder.getFile().getChildFile ("Editor.settings")); }
    ~TemporarySizeFile() { LastEditorSize::setStorageFile ({}); }
    juce::TemporaryFile folder;
};

// What a component draws, rendered in software without a window.
inline juce::Image render (juce::Component& component, float scale = 1.0f)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

// The first component of a type (and matching a test) among a component's
// descendants, depth first.
template <typename Type>
Type* findChild (
    juce::Component& parent, std::function<bool (Type&)> matches = [] (Type&) { return true; })
{
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && matches (*typed))
            return typed;
        if (auto* found = findChild<Type> (*child, matches))
            return found;
    }
    return nullptr;
}

// The mean colour of an area, so that the background's noise averages out.
inline juce::Colour meanColour (const juce::Image& image, juce::Rectangle<int> area)
{
    double r = 0, g = 0, b = 0;
    int n = 0;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
            ++n;
        }
    n = std::max (n, 1);
    return juce::Colour (static_cast<juce::uint8> (std::lround (r / n)), static_cast<juce::uint8> (std::lround (g / n)),
        static_cast<juce::uint8> (std::lround (b / n)));
}

// The largest difference of one channel.
inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
}

inline juce::String describe (juce::Colour c)
{
    return c.toDisplayString (true);
}

// Straight per-channel interpolation, as the theme blends.
inline juce::Colour lerp (juce::Colour a, juce::Colour b, float x)
{
    const auto ch = [x] (int p, int q) { return static_cast<juce::uint8> (juce::roundToInt (static_cast<float> (p) + static_cast<float> (q - p) * x)); };
    return juce::Colour::fromRGBA (ch (a.getRed(), b.getRed()), ch (a.getGreen(), b.getGreen()), ch (a.getBlue(), b.getBlue()),
        ch (a.getAlpha(), b.getAlpha()));
}
} // namespace zarnquill::editortest
