// tavro-artgen OUTPUT_DIR [--sheet FILE.png]
// Draws every bitmap the editor uses. Deterministic: the same build writes byte-identical files.

#include "Art.h"
#include "Png.h"

#include <iostream>

int main (int argc, char** argv)
{
    using namespace artgen;

    juce::String outDir, sheetPath;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--sheet" && i + 1 < argc)
            sheetPath = argv[++i];
        else if (arg.startsWith ("-") || outDir.isNotEmpty())
        {
            std::cerr << "usage: tavro-artgen OUTPUT_DIR [--sheet FILE.png]\n";
            return 2;
        }
        else
            outDir = arg;
    }
    if (outDir.isEmpty())
    {
        std::cerr << "usage: tavro-artgen OUTPUT_DIR [--sheet FILE.png]\n";
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const juce::File dir = cwd.getChildFile (outDir);
    if (! dir.createDirectory())
    {
        std::cerr << "cannot create " << dir.getFullPathName() << "\n";
        return 1;
    }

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
        const Artwork& art = all.back();
        const juce::File file = dir.getChildFile (art.name);
        if (! writePng (art, file))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << art.name << "  " << art.width << " x " << art.height << (art.channels == 4 ? "  RGBA  " : "  RGB   ")
                  << file.getSize() << " bytes\n";
    }

    if (sheetPath.isNotEmpty())
    {
        const juce::Image sheet = makeContactSheet (all);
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
