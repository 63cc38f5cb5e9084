// Debian's Qtractor, a CLAP host of its own: its plug-in scanner (the helper Qtractor runs on every
// plug-in file before it lists it) loads the built CLAP, makes and initialises the plug-in, and
// lists it with its ports and parameters.

#include <gtest/gtest.h>

#include "host/ClapPlugin.h"
#include "support/Launch.h"

namespace qtractor
{
// Where Debian puts the scanner: /usr/lib/<multiarch>/qtractor/.
juce::File scanner()
{
    for (const auto& dir : juce::File ("/usr/lib").findChildFiles (juce::File::findDirectories, false))
        if (const auto f = dir.getChildFile ("qtractor/qtractor_plugin_scan"); f.existsAsFile())
            return f;
    return {};
}
}  // namespace qtractor

TEST (Qtractor, ItsScannerLoadsTheClapAndListsItsPortsAndParameters)
{
#if TAVRO_PLUGINS_SANITIZED
    GTEST_SKIP() << "a sanitized plug-in cannot load into Qtractor's scanner, which has no sanitizer runtime";
#endif
    const auto scan = qtractor::scanner();
    if (! scan.existsAsFile())
        GTEST_SKIP() << "Qtractor is not installed (scripts/setup installs it)";

    // It reads "TYPE:FILE" lines on its standard input and answers one line per plug-in.
    const auto plugin = clapplugin::file().getFullPathName();
    const auto scanned = launch::checked ({ "sh", "-c", "printf 'CLAP:%s\\n' \"$1\" | \"$0\"",
                                            scan.getFullPathName(), plugin },
                                          { 60000 });
    const auto& output = scanned.output;
    EXPECT_EQ (scanned.exitCode, 0) << output;

    // CLAP|name|audio ins:outs|MIDI ins:outs|parameters:outputs|flags|file|index|id
    juce::StringArray fields;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("CLAP|"))
            fields = juce::StringArray::fromTokens (line, "|", "");
    ASSERT_EQ (fields.size(), 9) << output;
    EXPECT_EQ (fields[1], "TAVRO Phaser");
    EXPECT_EQ (fields[2], "2:2") << "stereo main input and output";
    EXPECT_EQ (fields[3], "0:0") << "no MIDI";
    EXPECT_EQ (fields[4], juce::String (clapplugin::make()->parameters().size()) + ":0");
    const auto flags = juce::StringArray::fromTokens (fields[5], ",", "");
    EXPECT_TRUE (flags.contains ("GUI")) << fields[5];
    EXPECT_TRUE (flags.contains ("EXT")) << "the state: " << fields[5];
    EXPECT_EQ (fields[6], plugin);
    EXPECT_EQ (fields[7], "0");
}
