#include <gtest/gtest.h>

#include "presets/Library.h"
#include "support/Harness.h"
#include "support/HostilePresets.h"

namespace
{
class PresetLibrary : public testing::Test
{
protected:
    juce::TemporaryFile place;
    juce::File folder = place.getFile().getChildFile ("Presets");
    presets::Library library { folder };

    void TearDown() override { place.getFile().deleteRecursively(); }

    // The settings of a processor as the panel and the renderer save them.
    static presets::Preset settingsOf (PhaserProcessor& p, const juce::String& category,
                                       const juce::String& name)
    {
        presets::Preset preset { category, name, {} };
        for (auto* parameter : p.bank.parameters())
            preset.values.push_back (
                { parameter->paramID, parameter->convertFrom0to1 (parameter->getValue()) });
        return preset;
    }

    static juce::AudioBuffer<float> play (PhaserProcessor& p)
    {
        p.prepareToPlay (48000.0, 256);
        auto audio = harness::noise (2, 8192, 0.5f, 3);
        harness::process (p, audio, 256);
        return audio;
    }
};
}  // namespace

TEST_F (PresetLibrary, EveryFactoryPresetSavedAsAFileLoadsBackToTheSameSound)
{
    const int factoryCount = (int) presets::factoryPresets().size();
    ASSERT_GT (factoryCount, 0);
    for (int index = 0; index < factoryCount; ++index)
    {
        PhaserProcessor original;
        original.setCurrentProgram (index);
        const auto& factory = original.bank.presetList[(size_t) index];
        ASSERT_TRUE (library.save (settingsOf (original, factory.category, factory.name)).wasOk());

        // Into an instance left anywhere by a host: every value the file sets, and the defaults
        // it stands for, come back exactly.
        PhaserProcessor loaded;
        juce::Random rng (index);
        for (auto* parameter : loaded.bank.parameters())
            parameter->setValueNotifyingHost (rng.nextFloat());

        const auto entry = library.read (library.fileFor (factory.category, factory.name));
        ASSERT_TRUE (entry.readable()) << entry.error;
        EXPECT_EQ (entry.name, factory.name);
        EXPECT_EQ (entry.category, factory.category);
        loaded.bank.load (*entry.preset);

        for (const auto* id : params::kIds)
            EXPECT_EQ (harness::get (loaded, id), harness::get (original, id)) << factory.name << ": " << id;
        EXPECT_EQ (harness::maxAbsDifference (play (loaded), play (original)), 0.0) << factory.name;
    }
}

TEST_F (PresetLibrary, TheFileIsReadableXmlWithItsVersionNameCategoryAndValues)
{
    ASSERT_TRUE (
        library.save ({ "Pads", "Slow Bloom", { { "mix", 62.5f }, { "rate", 0.1f }, { "stages", 3 } } })
            .wasOk());
    const auto text = library.fileFor ("Pads", "Slow Bloom").loadFileAsString();

    EXPECT_TRUE (folder.getChildFile ("Pads").getChildFile ("Slow Bloom.tavropreset").existsAsFile());
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (text.contains ("<TAVROPhaserPreset version=\"1\" name=\"Slow Bloom\" category=\"Pads\">"))
        << text;
    for (const char* line : { "<PARAM id=\"mix\" value=\"62.5\"/>", "<PARAM id=\"rate\" value=\"0.1\"/>",
                              "<PARAM id=\"stages\" value=\"3\"/>" })
        EXPECT_TRUE (text.contains (line)) << line << " in " << text;
}

// Each hostile file is refused with its reason; the odd but harmless ones read; a refused file
// keeps no other preset from loading.
TEST_F (PresetLibrary, HostileFilesAreRefusedWithTheirReason)
{
    hostile::writeAll (folder);
    ASSERT_TRUE (library.save ({ "", "Fine", { { "mix", 40 } } }).wasOk());
    ASSERT_TRUE (library.save ({ "Drums", "Also Fine", { { "mix", 60 } } }).wasOk());

    for (const auto& f : hostile::files())
    {
        const auto entry = library.read (folder.getChildFile (f.fileName));
        if (std::string (f.reason).empty())
        {
            EXPECT_TRUE (entry.readable()) << f.fileName << ": " << entry.error;
        }
        else
        {
            EXPECT_FALSE (entry.readable()) << f.fileName;
            EXPECT_TRUE (entry.error.contains (f.reason)) << f.fileName << ": " << entry.error;
        }
    }

    juce::StringArray readable;
    for (const auto& entry : library.scan())
        if (entry.readable())
            readable.add (entry.category + "/" + entry.name);
    EXPECT_TRUE (readable.contains ("/Fine"));
    EXPECT_TRUE (readable.contains ("Drums/Also Fine"));
    EXPECT_EQ (readable.size(), 4) << readable.joinIntoString (", ");
}

TEST_F (PresetLibrary, ReadsWhatItCanUsesDefaultsForTheRestAndClampsWhatIsOutOfRange)
{
    folder.createDirectory();
    folder.getChildFile ("Odd.tavropreset")
        .replaceWithText (hostile::preset ("name=\"Odd\"", "  <PARAM id=\"mix\" value=\"1e30\"/>\n"
                                                           "  <PARAM id=\"wobble\" value=\"3\"/>\n"
                                                           "  <PARAM id=\"stages\" value=\" -7 \"/>\n"));
    const auto entry = library.read (folder.getChildFile ("Odd.tavropreset"));
    ASSERT_TRUE (entry.readable()) << entry.error;

    PhaserProcessor p;
    harness::set (p, "depth", 12.0f);
    p.bank.load (*entry.preset);
    EXPECT_EQ (harness::get (p, "mix"), 100.0f) << "clamped";
    EXPECT_EQ (harness::get (p, "stages"), 0.0f) << "clamped";
    EXPECT_EQ (harness::get (p, "depth"), 70.0f) << "not in the file: its default";
    EXPECT_TRUE (p.bank.origin().isUser());
    EXPECT_EQ (p.bank.origin().name, "Odd");
}

TEST_F (PresetLibrary, ASaveThatFailsAtTheRenameLeavesTheOldFileWhole)
{
    ASSERT_TRUE (library.save ({ "Keys", "Organ", { { "mix", 30 } } }).wasOk());
    const auto file = library.fileFor ("Keys", "Organ");
    const auto before = file.loadFileAsString();

    library.replaceFile = [] (const juce::File&, const juce::File&) { return false; };
    const auto result = library.save ({ "Keys", "Organ", { { "mix", 90 } } });
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("the old file is unchanged")) << result.getErrorMessage();

    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 1)
        << "no temporary file is left behind";
}

TEST_F (PresetLibrary, AFolderThatCannotBeMadeGivesAMessage)
{
    // Where the folder should be, a file stands in the way (no permission bit stops the root user).
    place.getFile().createDirectory();
    const auto blocked = place.getFile().getChildFile ("data");
    blocked.replaceWithText ("in the way");
    presets::Library unwritable (blocked.getChildFile ("Presets"));

    const auto result = unwritable.save ({ "", "Anything", {} });
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().startsWith ("Cannot make the folder")) << result.getErrorMessage();
    EXPECT_EQ (blocked.loadFileAsString(), "in the way");
}

TEST_F (PresetLibrary, NamesThatCannotBeFileNamesAreRefusedWithAReason)
{
    const std::pair<juce::String, const char*> names[] = {
        { "", "cannot be empty" },
        { " Padded", "begin or end with a space" },
        { "a/b", "not allowed in file names" },
        { "..", "cannot begin with a dot" },
        { ".hidden", "cannot begin with a dot" },
        { "tab\there", "control characters" },
        { juce::String::repeatedString ("x", 101), "at most 100 characters" },
        { "Fine Name 2", "" },
        { juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x98\x95"), "" },
    };
    for (const auto& [name, reason] : names)
    {
        const auto why = presets::Library::whyNotAName (name);
        EXPECT_TRUE (std::string (reason).empty() ? why.isEmpty() : why.contains (reason))
            << name << ": " << why;
    }
    EXPECT_TRUE (presets::Library::whyNotAName ("", true).isEmpty()) << "no category is fine";
    EXPECT_TRUE (library.save ({ "", "a/b", {} }).failed());
    EXPECT_FALSE (folder.exists()) << "nothing written for a refused name";
}

TEST_F (PresetLibrary, ScansCategoriesInOrderAndFindsByNameOrCategoryAndName)
{
    for (const auto& [category, name] :
         { std::pair ("", "zeta"), std::pair ("", "Alpha"), std::pair ("Synth", "Pad 10"),
           std::pair ("Synth", "Pad 9"), std::pair ("Bass", "Pad 9") })
        ASSERT_TRUE (library.save ({ category, name, {} }).wasOk());
    folder.getChildFile (".hidden.tavropreset").replaceWithText (hostile::good ("Hidden"));
    folder.getChildFile ("notes.txt").replaceWithText ("not a preset");

    juce::StringArray order;
    for (const auto& entry : library.scan())
        order.add (entry.category + "/" + entry.name);
    EXPECT_EQ (order, juce::StringArray ({ "/Alpha", "/zeta", "Bass/Pad 9", "Synth/Pad 9", "Synth/Pad 10" }));

    EXPECT_EQ (library.find ("alpha")->file, library.fileFor ("", "Alpha")) << "letter case aside";
    EXPECT_EQ (library.find ("Synth/Pad 9")->file, library.fileFor ("Synth", "Pad 9"));
    EXPECT_FALSE (library.find ("Pad 9").has_value()) << "in two categories: which?";
    EXPECT_FALSE (library.find ("Nothing").has_value());
}

TEST_F (PresetLibrary, RenameMovesTheFileAndDeleteRemovesItWithItsEmptyCategory)
{
    ASSERT_TRUE (library.save ({ "Old", "First", { { "mix", 33 } } }).wasOk());
    auto entry = *library.find ("Old/First");

    ASSERT_TRUE (library.rename (entry, "New", "Second").wasOk());
    EXPECT_FALSE (library.fileFor ("Old", "First").exists());
    const auto moved = library.read (library.fileFor ("New", "Second"));
    ASSERT_TRUE (moved.readable());
    EXPECT_EQ (moved.preset->values.size(), 1u);
    EXPECT_TRUE (
        library.fileFor ("New", "Second").loadFileAsString().contains ("name=\"Second\" category=\"New\""));

    ASSERT_TRUE (library.rename (moved, "New", "second").wasOk()) << "a change of letter case";
    EXPECT_EQ (library.scan().size(), 1u);

    ASSERT_TRUE (library.remove (*library.find ("second")).wasOk());
    EXPECT_TRUE (library.scan().empty());
    EXPECT_FALSE (folder.getChildFile ("New").exists());
}

TEST (PresetLibraryFolder, FollowsXdgDataHome)
{
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    setenv ("XDG_DATA_HOME", "/somewhere/data", 1);
    EXPECT_EQ (presets::Library::defaultFolder(), juce::File ("/somewhere/data/TAVRO Phaser/Presets"));
    setenv ("XDG_DATA_HOME", "relative/data", 1);  // not absolute: ignored, as the XDG rules say
    EXPECT_EQ (presets::Library::defaultFolder(), home.getChildFile (".local/share/TAVRO Phaser/Presets"));
    unsetenv ("XDG_DATA_HOME");
    EXPECT_EQ (presets::Library::defaultFolder(), home.getChildFile (".local/share/TAVRO Phaser/Presets"));

    setenv ("XDG_DATA_HOME", saved.toRawUTF8(), 1);
}
