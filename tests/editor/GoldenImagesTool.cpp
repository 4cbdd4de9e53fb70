// Renders the screenshot test's golden looks into a folder as PNG files.
// Usage: zarnquill-golden-images FOLDER
#include "EditorRig.h"
#include "SessionRig.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: zarnquill-golden-images FOLDER" << std::endl;
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (!folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }
    for (const auto& look : zarnquill::editortest::goldenLooks)
    {
        const auto image = zarnquill::editortest::renderGoldenLook (look);
        const auto file = folder.getChildFile (look.file);
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, out))
        {
            std::cerr << "cannot write " << file.getFullPathName() << std::endl;
            return 1;
        }
        std::cout << file.getFullPathName() << std::endl;
    }
    for (const auto& look : zarnquill::editortest::sessionLooks)
    {
        const auto image = zarnquill::editortest::renderSessionLook (look);
        const auto file = folder.getChildFile (look.file);
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, out))
        {
            std::cerr << "cannot write " << file.getFullPathName() << std::endl;
            return 1;
        }
        std::cout << file.getFullPathName() << std::endl;
    }
    zarnquill::editortest::ThemeFixture::reset();
    return 0;
}
