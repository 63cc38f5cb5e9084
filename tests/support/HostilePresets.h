#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Files a presets folder may hold that are no preset of ours, with the reason each is refused, and
// a few odd ones that are: for the reader and for the menu alike.
namespace hostile
{
struct File
{
    const char* fileName;
    std::string content;
    const char* reason;  // what the reason says; empty for a file that reads
};

inline std::string preset (const std::string& attributes, const std::string& params)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TAVROPhaserPreset version=\"1\" " + attributes +
           ">\n" + params + "</TAVROPhaserPreset>\n";
}

inline std::string good (const std::string& name)
{
    return preset ("name=\"" + name + "\"", "  <PARAM id=\"mix\" value=\"25\"/>\n");
}

inline std::vector<File> files()
{
    std::string binary;
    juce::Random rng (5);
    for (int i = 0; i < 4096; ++i)
        binary += (char) rng.nextInt (256);

    std::string nested;  // small, but deeper than any preset
    for (int i = 0; i < 100; ++i)
        nested += "<a>";
    for (int i = 0; i < 100; ++i)
        nested += "</a>";

    const auto whole = good ("Cut");
    const std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [<!ENTITY lol \"lol\">"
                               "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]>\n"
                               "<TAVROPhaserPreset version=\"1\" name=\"&lol2;\"/>\n";

    return {
        { "Empty.tavropreset", "", "empty" },
        { "Cut.tavropreset", whole.substr (0, whole.size() / 2), "not well-formed XML" },
        { "Binary.tavropreset", binary, "binary data" },
        { "Huge.tavropreset", good ("Huge") + std::string ((size_t) (1 << 20), ' '), "larger than 64 KB" },
        { "Laughs.tavropreset", laughs, "DTD or entity" },
        { "Deep.tavropreset", nested, "nested too deeply" },
        { "Page.tavropreset", "<html><body>not a preset</body></html>", "not a TAVRO Phaser preset" },
        { "Words.tavropreset", "just some words", "not well-formed XML" },
        { "Latin1.tavropreset", preset ("name=\"Caf\xe9\"", ""), "not UTF-8" },
        { "Lots.tavropreset", preset ("name=\"Lots\"", "  <PARAM id=\"mix\" value=\"lots\"/>\n"),
          "not a number" },
        { "Infinite.tavropreset", preset ("name=\"Infinite\"", "  <PARAM id=\"mix\" value=\"inf\"/>\n"),
          "not a number" },
        { "Unversioned.tavropreset", "<TAVROPhaserPreset name=\"Unversioned\"/>", "no format version" },
        { "Slash.tavropreset", preset ("name=\"a/b\"", ""), "not allowed in file names" },
        { "Dots.tavropreset", preset ("name=\"..\"", ""), "cannot begin with a dot" },
        { "Long.tavropreset", preset ("name=\"" + std::string (300, 'x') + "\"", ""),
          "at most 100 characters" },
        { "Escape.tavropreset", preset ("name=\"x\" category=\"up/../../x\"", ""),
          "not allowed in file names" },
        // Not hostile: a name in any script reads, and so does a preset without its name.
        { "Unicode.tavropreset", good ("Caf\xc3\xa9 \xe2\x98\x95 \xce\xa9mega"), "" },
        { "Anonymous.tavropreset", preset ("", "  <PARAM id=\"depth\" value=\"12.5\"/>\n"), "" },
    };
}

inline void writeAll (const juce::File& folder)
{
    folder.createDirectory();
    for (const auto& f : files())
    {
        const auto file = folder.getChildFile (f.fileName);
        file.deleteFile();
        file.appendData (f.content.data(), f.content.size());  // an empty one too
        file.create();
    }
}
}  // namespace hostile
