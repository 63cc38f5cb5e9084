#pragma once

#include <juce_data_structures/juce_data_structures.h>

// What a user chooses once for every new instance: for now the editor's zoom. Kept in a small XML
// file in the user's settings folder ($XDG_CONFIG_HOME or ~/.config, then "TAVRO Phaser"). A file
// that is missing, unreadable, corrupt or unwritable gives the defaults and never an error.
class UserSettings
{
public:
    static constexpr float minZoom = 0.75f, maxZoom = 2.0f;

    // The settings file for this user.
    static juce::File defaultFile();

    explicit UserSettings (juce::File file = defaultFile());

    // The zoom new editors open at: 1 unless the file holds a usable one.
    float zoom() const;

    // Remembers the zoom; false when the file could not be written.
    bool setZoom (float zoom);

    // A zoom from anywhere (a file, a saved state, a window size) made usable: 1 when it is not a
    // positive number, else kept within 75 % and 200 %.
    static float clampZoom (double zoom);
    static float parseZoom (const juce::String& text);

    const juce::File file;

private:
    juce::PropertiesFile::Options options() const;
};
