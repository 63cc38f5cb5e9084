// tavro-artgen OUTPUT_DIR [--sheet FILE.png] [--icons DIR]
// Draws every bitmap the editor uses, and with --icons the application icon the package installs.
// Deterministic: the same build writes byte-identical files.

#include "Art.h"
#include "Png.h"

#include <iostream>

// Parses the arguments, paints each artwork in a fixed order and writes it straight away, then
// optionally writes the icons and a contact sheet built from the artworks kept in memory. It
// returns 2 for bad usage, 1 as soon as a folder or file cannot be written, and 0 otherwise; files
// written before a failure stay on disk.
int main (int argc, char** argv)
{
    using namespace artgen;

    const char* usage = "usage: tavro-artgen OUTPUT_DIR [--sheet FILE.png] [--icons DIR]\n";
    juce::String outDir, sheetPath, iconDir;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // An option given last without its value fails this test and falls through to the usage
        // error, as does a second positional argument.
        if (arg == "--sheet" && i + 1 < argc)
            sheetPath = argv[++i];
        else if (arg == "--icons" && i + 1 < argc)
            iconDir = argv[++i];
        else if (arg.startsWith ("-") || outDir.isNotEmpty())
        {
            std::cerr << usage;
            return 2;
        }
        else
            outDir = arg;
    }
    if (outDir.isEmpty())
    {
        std::cerr << usage;
        return 2;
    }

    // Relative paths resolve against the working directory, while getChildFile keeps absolute ones
    // as they are. Without --icons the second path is the working directory itself, which the loop
    // skips.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const juce::File dir = cwd.getChildFile (outDir);
    const juce::File icons = cwd.getChildFile (iconDir);
    for (const auto& folder : { dir, icons })
        if (folder != cwd && ! folder.createDirectory())
        {
            std::cerr << "cannot create " << folder.getFullPathName() << "\n";
            return 1;
        }

    auto write = [] (const Artwork& art, const juce::File& file)
    {
        if (! writePng (art, file))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return false;
        }
        std::cout << art.name << "  " << art.width << " x " << art.height
                  << (art.channels == 4 ? "  RGBA  " : "  RGB   ") << file.getSize() << " bytes\n";
        return true;
    };

    const std::vector<std::function<Artwork()>> painters {
        drawBezel,
        [] { return drawKey (true); },
        [] { return drawKey (false); },
        drawGlass,
        drawBronzeKnob,
        drawLampGlow,
        drawLampOff,
        drawMeterGlow,
        drawChickenHead,
        drawPowder,
        drawRackKnob,
        drawRackPlate,
        drawRecess,
        drawScrew,
        drawWood,
    };

    std::vector<Artwork> all;
    for (const auto& paint : painters)
    {
        all.push_back (paint());
        if (! write (all.back(), dir.getChildFile (all.back().name)))
            return 1;
    }

    // Icons are written but not added to the list, so they do not appear on the contact sheet.
    if (iconDir.isNotEmpty())
        for (const auto& icon : drawAppIcons())
            if (! write (icon, icons.getChildFile (icon.name)))
                return 1;

    if (sheetPath.isNotEmpty())
    {
        const juce::Image sheet = makeContactSheet (all);
        // Encoding to memory first lets keepCriticalChunks process the bytes before they reach the
        // disk.
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (sheet, png);
        const auto bytes = keepCriticalChunks (png.getMemoryBlock());
        const juce::File file = cwd.getChildFile (sheetPath);
        if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << "contact sheet: " << file.getFullPathName() << "\n";
    }
    return 0;
}
