// Saves what an X display shows (the whole root window) as a PNG file, so that a
// window running under Xvfb can be looked at without further packages. With
// --count RRGGBB it also prints how many pixels have exactly that colour (a test
// checks a window's colours that way).
// Usage: zarnquill-screenshot FILE.png [--count RRGGBB]   (the display is $DISPLAY)
#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <iostream>

namespace
{
// The position of the lowest set bit and the width of a channel mask.
int shiftOf (unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

juce::uint8 channel (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    const auto value = (pixel & mask) >> shiftOf (mask);
    const auto maximum = mask >> shiftOf (mask);
    return static_cast<juce::uint8> (value * 255 / maximum);
}
} // namespace

int main (int argc, char** argv)
{
    const bool counting = argc == 4 && juce::String (argv[2]) == "--count";
    if (argc != 2 && !counting)
    {
        std::cerr << "usage: zarnquill-screenshot FILE.png [--count RRGGBB]" << std::endl;
        return 2;
    }
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::cerr << "zarnquill-screenshot: cannot open the X display" << std::endl;
        return 1;
    }
    const auto root = DefaultRootWindow (display);
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, root, &attributes);
    XImage* grabbed = XGetImage (display, root, 0, 0, static_cast<unsigned> (attributes.width), static_cast<unsigned> (attributes.height), AllPlanes, ZPixmap);
    if (grabbed == nullptr)
    {
        std::cerr << "zarnquill-screenshot: cannot read the screen" << std::endl;
        XCloseDisplay (display);
        return 1;
    }

    juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false, juce::SoftwareImageType());
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                const auto p = XGetPixel (grabbed, x, y);
                pixels.setPixelColour (x, y, juce::Colour (channel (p, grabbed->red_mask), channel (p, grabbed->green_mask), channel (p, grabbed->blue_mask)));
            }
    }
    XDestroyImage (grabbed);
    XCloseDisplay (display);

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, out))
    {
        std::cerr << "zarnquill-screenshot: cannot write " << file.getFullPathName() << std::endl;
        return 1;
    }
    std::cout << file.getFullPathName() << " (" << attributes.width << " x " << attributes.height << ")" << std::endl;

    if (counting)
    {
        const auto wanted = juce::Colour (static_cast<juce::uint32> (0xFF000000u | juce::String (argv[3]).getHexValue32()));
        long long count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y) == wanted ? 1 : 0;
        std::cout << "pixels of " << argv[3] << ": " << count << std::endl;
    }
    return 0;
}
