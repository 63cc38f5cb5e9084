// The user's settings file: what a fresh, a broken and an unwritable file give.

#include <gtest/gtest.h>

#include "editor/UserSettings.h"

namespace
{
class UserSettingsTest : public testing::Test
{
protected:
    // TemporaryFile only picks an unused path; nothing exists there until SetUp makes a folder of
    // it, and the settings file itself is left for the tests to create.
    juce::TemporaryFile folder;
    juce::File file() const { return folder.getFile().getChildFile ("settings.xml"); }
    void SetUp() override { ASSERT_TRUE (folder.getFile().createDirectory()); }
    // The folder has to be emptied with it: a plain delete, such as TemporaryFile does at the end,
    // fails on a directory that still holds files.
    void TearDown() override { folder.getFile().deleteRecursively(); }
};
}  // namespace

TEST_F (UserSettingsTest, RemembersTheZoomAcrossInstances)
{
    EXPECT_EQ (UserSettings (file()).zoom(), 1.0f) << "no file yet";
    // Each expression builds a UserSettings of its own, so a value kept only in the object would
    // be lost between the write and the read. The steps go down as well as up, so an older, larger
    // value must not survive.
    for (const float zoom : { 1.5f, 0.75f, 2.0f, 1.25f })
    {
        ASSERT_TRUE (UserSettings (file()).setZoom (zoom));
        EXPECT_FLOAT_EQ (UserSettings (file()).zoom(), zoom);
    }
    // An out-of-range zoom is not a failure: the call still returns true, and 9.0 reads back as
    // 2.0.
    ASSERT_TRUE (UserSettings (file()).setZoom (9.0f));
    EXPECT_FLOAT_EQ (UserSettings (file()).zoom(), 2.0f) << "kept within 75 % and 200 %";
}

TEST_F (UserSettingsTest, ABrokenFileMeans100PercentAndIsReplacedOnTheNextChoice)
{
    // The texts are std::string because one holds a zero byte; its length of 9 is given so that it
    // does not end there.
    const std::pair<const char*, std::string> cases[] = {
        { "empty", "" },
        { "not XML", "zoom=1.5" },
        { "cut short", R"(<?xml version="1.0"?><PROPERTIES><VALUE name="zoom" val="1.5")" },
        { "binary junk", std::string ("\x00\x01\xff\xfe\x80zoom", 9) },
        { "not a number", R"(<PROPERTIES><VALUE name="zoom" val="large"/></PROPERTIES>)" },
        { "nan", R"(<PROPERTIES><VALUE name="zoom" val="nan"/></PROPERTIES>)" },
        { "negative", R"(<PROPERTIES><VALUE name="zoom" val="-2"/></PROPERTIES>)" },
        { "another root", R"(<STATE zoom="1.5"/>)" },
    };
    for (const auto& [what, text] : cases)
    {
        ASSERT_TRUE (file().replaceWithData (text.data(), text.size())) << what;
        EXPECT_EQ (UserSettings (file()).zoom(), 1.0f) << what;
        // The broken content is still on disk here, as reading it has to leave the next write
        // possible.
        EXPECT_TRUE (UserSettings (file()).setZoom (1.5f)) << what;
        EXPECT_FLOAT_EQ (UserSettings (file()).zoom(), 1.5f) << what;
    }
}

TEST_F (UserSettingsTest, AFolderThatCannotBeWrittenGivesTheDefaultAndNoError)
{
    // A directory where the file should be, and a plain file where the folder should be.
    ASSERT_TRUE (file().createDirectory());
    EXPECT_EQ (UserSettings (file()).zoom(), 1.0f);
    EXPECT_FALSE (UserSettings (file()).setZoom (1.5f));

    const auto blocked = folder.getFile().getChildFile ("blocked");
    ASSERT_TRUE (blocked.replaceWithText ("a file, not a folder"));
    const UserSettings underAFile (blocked.getChildFile ("settings.xml"));
    EXPECT_EQ (underAFile.zoom(), 1.0f);
    EXPECT_FALSE (UserSettings (blocked.getChildFile ("settings.xml")).setZoom (1.5f));
}

TEST (UserSettingsFolder, FollowsXdgConfigHome)
{
    // An unset variable gives an empty string, and the assertion below then stops the test before
    // a File is built from it.
    const auto config = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    ASSERT_TRUE (config.isNotEmpty()) << "the test run points it at a folder of its own";
    EXPECT_EQ (UserSettings::defaultFile(), juce::File (config).getChildFile ("TAVRO Phaser/settings.xml"));
}
