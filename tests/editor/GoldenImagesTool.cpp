// Renders the screenshot test's golden looks into a folder as PNG files.
// Usage: zarnquill-golden-images FOLDER
#include "EditorRig.h"
#include "SessionRig.h"

#include <iostream>

namespace
{
bool write (const juce::Image& image, const juce::File& file)
{
    // A FileOutputStream appends to a file that exists, so the old image has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, out))
    {
        std::cerr << "cannot write " << file.getFullPathName() << std::endl;
        return false;
    }
    std::cout << file.getFullPathName() << std::endl;
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: zarnquill-golden-images FOLDER" << std::endl;
        return 2;
    }
    // JUCE's components need this set up before the first look is rendered and until the last is
    // done.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // An absolute argument is taken as it is; a relative one starts at the current folder.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (!folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }
    // The first image that cannot be written ends the run with 1, leaving those written before it
    // in place.
    for (const auto& look : zarnquill::editortest::goldenLooks)
        if (!write (zarnquill::editortest::renderGoldenLook (look), folder.getChildFile (look.file)))
            return 1;
    for (const auto& look : zarnquill::editortest::sessionLooks)
        if (!write (zarnquill::editortest::renderSessionLook (look), folder.getChildFile (look.file)))
            return 1;
    zarnquill::editortest::ThemeFixture::reset();
    return 0;
}
