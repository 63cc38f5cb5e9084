#include "editor/UserSettings.h"

#include <cmath>

namespace
{
const char* const kZoomKey = "zoom";
}

juce::File UserSettings::defaultFile()
{
    // JUCE's own folder lookup ignores XDG_CONFIG_HOME; a user (or a test) who sets it means it.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto base = juce::File::isAbsolutePath (xdg)
                          ? juce::File (xdg)
                          : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return base.getChildFile ("TAVRO Phaser").getChildFile ("settings.xml");
}

UserSettings::UserSettings (juce::File f)
    : file (std::move (f))
{
}

juce::PropertiesFile::Options UserSettings::options() const
{
    juce::PropertiesFile::Options o;
    o.applicationName = "TAVRO Phaser";
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.millisecondsBeforeSaving = -1;  // written only when asked, never from a timer
    o.ignoreCaseOfKeyNames = true;
    return o;
}

float UserSettings::clampZoom (double zoom)
{
    return std::isfinite (zoom) && zoom > 0.0 ? juce::jlimit (minZoom, maxZoom, (float) zoom) : 1.0f;
}

float UserSettings::parseZoom (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.eE+-"))
        return 1.0f;
    return clampZoom (t.getDoubleValue());
}

float UserSettings::zoom() const
{
    if (! file.existsAsFile())
        return 1.0f;

    juce::PropertiesFile properties (file, options());
    if (! properties.isValidFile() || ! properties.containsKey (kZoomKey))
        return 1.0f;

    return parseZoom (properties.getValue (kZoomKey));
}

bool UserSettings::setZoom (float zoom)
{
    if (file == juce::File() || file.isDirectory())
        return false;

    // A corrupt file is replaced rather than kept: it held nothing we could read.
    juce::PropertiesFile properties (file, options());
    properties.setValue (kZoomKey, juce::String (clampZoom (zoom), 4));
    return properties.save();
}
