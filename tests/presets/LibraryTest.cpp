/*
 * Exercises the folder of user presets on a real file system: saving, reading, listing, finding,
 * renaming and removing, and what happens when files are hostile, locked, changed or replaced
 * meanwhile. The fixture gives each test a temporary folder of its own and a Library working in
 * it; presets go in through save or as hand-written text and come back as entries that are
 * readable, unread or carry an error. Several tests depend on POSIX behaviour, such as permission
 * bits, links, named pipes and a second process.
 */
#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <thread>

#include "presets/Library.h"
#include "support/Harness.h"
#include "support/HostilePresets.h"

namespace
{
class PresetLibrary : public testing::Test
{
protected:
    // These three are initialised in the order they stand, each from the one before, so the order
    // must be kept. The temporary name is used as a folder here, not as a file.
    juce::TemporaryFile place;
    juce::File folder = place.getFile().getChildFile ("Presets");
    presets::Library library { folder };

    // The place has become a folder with contents, which a plain file deletion would not remove,
    // so it is deleted with everything in it.
    void TearDown() override { place.getFile().deleteRecursively(); }

    // The settings of a processor as the panel and the renderer save them.
    static presets::Preset settingsOf (PhaserProcessor& p, const juce::String& category,
                                       const juce::String& name)
    {
        // Walks the bank's parameters, so the switches exempt from presets are not stored, and
        // turns each 0 to 1 value into the parameter's own units, which is what a preset holds.
        presets::Preset preset { category, name, {} };
        for (auto* parameter : p.bank.parameters())
            preset.values.push_back (
                { parameter->paramID, parameter->convertFrom0to1 (parameter->getValue()) });
        return preset;
    }

    // What mix a preset file in the folder holds; NaN when it cannot be read.
    float mixOf (const juce::String& category, const juce::String& name) const
    {
        // A file without a mix setting gives NaN as well. NaN equals nothing, so a comparison with
        // any expected number then fails.
        const auto entry = library.read (library.fileFor (category, name));
        if (entry.readable())
            for (const auto& v : entry.preset->values)
                if (v.id == "mix")
                    return v.value;
        return NAN;
    }

    // The noise has a fixed seed and the processor is prepared afresh, so two processors get the
    // same 32 blocks of 256 samples and a difference in the output comes from the processors.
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
    // With an empty table the loop would check nothing and the test would pass.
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
        // Seeded by the index, so a failing preset meets the same starting values on the next run.
        juce::Random rng (index);
        for (auto* parameter : loaded.bank.parameters())
            parameter->setValueNotifyingHost (rng.nextFloat());

        const auto entry = library.read (library.fileFor (factory.category, factory.name));
        ASSERT_TRUE (entry.readable()) << entry.error;
        EXPECT_EQ (entry.name, factory.name);
        EXPECT_EQ (entry.category, factory.category);
        loaded.bank.load (*entry.preset);

        // This covers the exempt switches too: the random values went to the bank's parameters
        // alone, so in both instances these switches still stand where a new processor has them.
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
    // The numbers must be in their shortest form: 0.1f is not exactly 0.1, and printed with a
    // double's digits it would read 0.10000000149.
    for (const char* line : { "<PARAM id=\"mix\" value=\"62.5\"/>", "<PARAM id=\"rate\" value=\"0.1\"/>",
                              "<PARAM id=\"stages\" value=\"3\"/>" })
        EXPECT_TRUE (text.contains (line)) << line << " in " << text;
}

// Each hostile file is refused with its reason; the odd but harmless ones read; a refused file
// keeps no other preset from loading, and a named pipe or a device holds no reader up.
TEST_F (PresetLibrary, HostileFilesAreRefusedWithTheirReason)
{
    hostile::writeAll (folder);
    ASSERT_TRUE (library.save ({ "", "Fine", { { "mix", 40 } } }).wasOk());
    ASSERT_TRUE (library.save ({ "Drums", "Also Fine", { { "mix", 60 } } }).wasOk());
    // Opening a named pipe for reading normally blocks until someone opens it for writing. The
    // watchdog lives to the end of the test, so it covers both the single reads and the scan.
    const hostile::PipeWatchdog watchdog (folder);

    for (const auto& f : hostile::files())
    {
        const auto entry = library.read (folder.getChildFile (f.fileName));
        // An empty reason marks a file that is odd but must still be read.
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

    // A scan returns refused files as well, so the entries are split in two: those that read, and
    // those that are merely listed. A refused file appears under its file name without the
    // extension, and in the top folder its category is empty, hence the leading slash.
    juce::StringArray readable, listed;
    for (const auto& entry : library.scan())
        (entry.readable() ? readable : listed).add (entry.category + "/" + entry.name);
    EXPECT_TRUE (readable.contains ("/Fine"));
    EXPECT_TRUE (readable.contains ("Drums/Also Fine"));
    for (const auto& f : hostile::files())
        EXPECT_TRUE ((std::string (f.reason).empty() ? readable : listed)
                         .contains ("/" + juce::File (f.fileName).getFileNameWithoutExtension()))
            << f.fileName;
    // The two extra entries are the good presets saved above. Together with the names checked
    // before, the total shows that no file was dropped or listed twice.
    EXPECT_EQ (readable.size() + listed.size(), (int) hostile::files().size() + 2);
    EXPECT_FALSE (watchdog.fired) << "a reader waited on a pipe";
}

TEST_F (PresetLibrary, ReadsWhatItCanUsesDefaultsForTheRestAndClampsWhatIsOutOfRange)
{
    folder.createDirectory();
    folder.getChildFile ("Odd.tavropreset")
        .replaceWithText (hostile::preset ("name=\"Odd\"", "  <PARAM id=\"mix\" value=\"1e30\"/>\n"
                                                           "  <PARAM id=\"wobble\" value=\"3\"/>\n"
                                                           "  <PARAM id=\"stages\" value=\" -7 \"/>\n"
                                                           "  <PARAM id=\"warmth\" value=\"1e309\"/>\n"
                                                           "  <PARAM id=\"spread\" value=\"-1e309\"/>\n"
                                                           "  <PARAM id=\"tone\" value=\"-0.0000e99999\"/>\n"
                                                           "  <PARAM id=\"center\" value=\"-1e-400\"/>\n"));
    const auto entry = library.read (folder.getChildFile ("Odd.tavropreset"));
    ASSERT_TRUE (entry.readable()) << entry.error;

    PhaserProcessor p;
    // Moved off its default of 70 first; otherwise a load that left unmentioned parameters alone
    // would pass as well.
    harness::set (p, "depth", 12.0f);
    p.bank.load (*entry.preset);
    EXPECT_EQ (harness::get (p, "mix"), 100.0f) << "clamped";
    EXPECT_EQ (harness::get (p, "stages"), 0.0f) << "clamped";
    EXPECT_EQ (harness::get (p, "warmth"), 100.0f) << "beyond a double's range, clamped as 1e308 is";
    EXPECT_EQ (harness::get (p, "spread"), 0.0f) << "clamped";
    EXPECT_EQ (harness::get (p, "tone"), 0.0f) << "a long exponent of zero";
    EXPECT_EQ (harness::get (p, "center"), 0.0f) << "too small for a double: zero";
    EXPECT_EQ (harness::get (p, "depth"), 70.0f) << "not in the file: its default";
    EXPECT_TRUE (p.bank.origin().isUser());
    EXPECT_EQ (p.bank.origin().name, "Odd");
}

TEST_F (PresetLibrary, ASaveThatFailsAtTheRenameLeavesTheOldFileWhole)
{
    ASSERT_TRUE (library.save ({ "Keys", "Organ", { { "mix", 30 } } }).wasOk());
    const auto file = library.fileFor ("Keys", "Organ");
    const auto before = file.loadFileAsString();

    // Takes the place of the last step of a save, the one that puts the new file where the old one
    // is. Returning false without touching either file leaves the library to clean up and report.
    library.replaceFile = [] (const juce::File&, const juce::File&) { return false; };
    const auto result = library.save ({ "Keys", "Organ", { { "mix", 90 } } });
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("the old file is unchanged")) << result.getErrorMessage();

    EXPECT_EQ (file.loadFileAsString(), before);
    // Without the flag that ignores hidden files, the count includes names that begin with a dot,
    // so a hidden leftover would make it 2.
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
    // An empty reason means the name must be accepted. The run of 101 characters is one over the
    // limit, and the last entry shows that characters beyond ASCII are allowed.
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
    // The second argument permits an empty name, which is right for a category but not for a
    // preset.
    EXPECT_TRUE (presets::Library::whyNotAName ("", true).isEmpty()) << "no category is fine";
    EXPECT_TRUE (library.save ({ "", "a/b", {} }).failed());
    // The name has to be checked before the folder is made; the other order would leave an empty
    // folder behind after a refusal.
    EXPECT_FALSE (folder.exists()) << "nothing written for a refused name";
}

TEST_F (PresetLibrary, ScansCategoriesInOrderAndFindsByNameOrCategoryAndName)
{
    for (const auto& [category, name] :
         { std::pair ("", "zeta"), std::pair ("", "Alpha"), std::pair ("Synth", "Pad 10"),
           std::pair ("Synth", "Pad 9"), std::pair ("Bass", "Pad 9") })
        ASSERT_TRUE (library.save ({ category, name, {} }).wasOk());
    // Neither of these may show up in the scan: one name begins with a dot, the other has a
    // different extension.
    folder.getChildFile (".hidden.tavropreset").replaceWithText (hostile::good ("Hidden"));
    folder.getChildFile ("notes.txt").replaceWithText ("not a preset");

    juce::StringArray order;
    for (const auto& entry : library.scan())
        order.add (entry.category + "/" + entry.name);
    // Presets without a category come first, then the categories by name. Numbers within names
    // compare as numbers: letter by letter, "Pad 10" would come before "Pad 9", since 1 sorts
    // before 9.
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
    // Moving the file is not enough: the name and category are also written inside it, and a
    // rename must bring them into line with the new place.
    EXPECT_TRUE (
        library.fileFor ("New", "Second").loadFileAsString().contains ("name=\"Second\" category=\"New\""));

    // Old and new name differ in letter case alone, so a check for a name already taken must not
    // mistake the preset for a rival of itself. One entry in the scan shows that no copy was left.
    ASSERT_TRUE (library.rename (moved, "New", "second").wasOk()) << "a change of letter case";
    EXPECT_EQ (library.scan().size(), 1u);

    ASSERT_TRUE (library.remove (*library.find ("second")).wasOk());
    EXPECT_TRUE (library.scan().empty());
    EXPECT_FALSE (folder.getChildFile ("New").exists());
}

TEST_F (PresetLibrary, AValueWrittenAsTextReadsBackAsTheSameValue)
{
    // Values that are hard to write as text: neighbours of round numbers, which must not collapse
    // into them, the smallest float above zero and the largest of either sign. The neighbour of
    // 0.35 has to keep enough digits to stay apart from 0.35 itself.
    std::vector<float> values { 0.35f,
                                61.3f,
                                30.000002f,
                                -95.0f,
                                1e-7f,
                                1.0e-45f,
                                FLT_MAX,
                                -FLT_MAX,
                                std::nextafter (0.35f, 1.0f),
                                std::nextafter (100.0f, 0.0f),
                                0.1f + 0.2f };
    juce::Random rng (29);
    // The end of the range is exclusive, so the exponents run from -10 to 10 and the values spread
    // over some twenty orders of magnitude, of both signs.
    for (int i = 0; i < 1000; ++i)
        values.push_back ((rng.nextFloat() - 0.5f) * std::pow (10.0f, (float) rng.nextInt ({ -10, 11 })));

    presets::Preset preset { "", "Exact", {} };
    // Invented ids keep parameter ranges out of it: parse must hand back even the largest float as
    // written, since clamping has no place in this step.
    for (size_t i = 0; i < values.size(); ++i)
        preset.values.push_back ({ "p" + juce::String ((int) i), values[i] });
    // Both steps work on text in memory, so this checks the number format without any file.
    const auto text = presets::Library::format (preset).toStdString();
    const auto parsed = presets::Library::parse (text);
    ASSERT_TRUE (parsed.preset.has_value()) << parsed.error;
    ASSERT_EQ (parsed.preset->values.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ (parsed.preset->values[i].value, values[i]) << i;
    EXPECT_NE (text.find ("value=\"0.35\""), std::string::npos) << "the shortest text that reads back";
}

// The listing reads no file; a scan with a limit reads that many of those it does not remember and
// leaves the rest for later, in the same order.
TEST_F (PresetLibrary, AListingReadsNothingAndALimitedScanReadsNoMoreThanAsked)
{
    for (const auto* name : { "a", "b", "c", "d", "e" })
        ASSERT_TRUE (library.save ({ "", name, { { "mix", 10 } } }).wasOk());

    const auto listing = library.list();
    ASSERT_EQ (listing.size(), 5u);
    for (const auto& entry : listing)
        EXPECT_TRUE (entry.unread()) << entry.name;

    // Five entries come back whatever the limit; it bounds the reading, not the listing.
    const auto some = library.scan (2);
    ASSERT_EQ (some.size(), 5u);
    int read = 0;
    for (size_t i = 0; i < some.size(); ++i)
    {
        EXPECT_EQ (some[i].name, listing[i].name);
        read += some[i].readable() ? 1 : 0;
        EXPECT_TRUE (some[i].readable() || some[i].unread()) << some[i].error;
    }
    // Exactly two, although this same library has just saved all five: a save must not make a
    // preset count as read.
    EXPECT_EQ (read, 2);
}

// What the process remembers of a file it read serves only while the file is unchanged.
TEST_F (PresetLibrary, AFileChangedAfterItWasReadIsReadAgain)
{
    ASSERT_TRUE (library.save ({ "", "Kept", { { "mix", 20 } } }).wasOk());
    const auto file = library.fileFor ("", "Kept");

    // Remembered once its status has settled (a change within the timestamps' resolution could hide).
    std::this_thread::sleep_for (std::chrono::milliseconds (3100));
    ASSERT_TRUE (library.scan().front().readable());
    // A limit of 0 forbids reading, so an entry that is readable here can come from memory alone.
    // The same trick shows below that the memory was dropped.
    EXPECT_TRUE (library.scan (0).front().readable()) << "remembered: no read needed";

    // The same size, in place: the same inode, new times.
    auto text = file.loadFileAsString().toStdString();
    const auto at = text.find ("value=\"20\"");
    ASSERT_NE (at, std::string::npos);
    // The text value="20" is 10 characters long and so is its replacement. The file keeps its
    // size, so size alone cannot reveal the change.
    text.replace (at, 10, "value=\"30\"");
    {
        // The stream opens an existing file at its end, so the position goes back to 0 to write
        // over the old bytes without making a new file. The braces close it, and so flush it,
        // before the library looks again.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (0);
        out.write (text.data(), text.size());
    }
    EXPECT_TRUE (library.scan (0).front().unread()) << "changed: not remembered any more";
    EXPECT_EQ (mixOf ("", "Kept"), 30.0f);
    EXPECT_EQ (library.scan().front().preset->values.front().value, 30.0f);
}

TEST_F (PresetLibrary, FindsANameAsTheListShowsItInAnyScriptAndSaysWhyNot)
{
    // The literals are split after the escapes because a hex escape takes in every hex digit that
    // follows; the "be" of the name would otherwise become part of it.
    for (const auto& [category, name, mix] : { std::tuple ("", "Wobble", 1), std::tuple ("Bass", "Wobble", 2),
                                               std::tuple ("Synth", "Pad", 3), std::tuple ("Keys", "Pad", 4),
                                               std::tuple ("",
                                                           "\xc3\x9c"
                                                           "berschall",
                                                           5),
                                               std::tuple ("Bass", "Deep", 6) })
        ASSERT_TRUE (library
                         .save ({ juce::String::fromUTF8 (category),
                                  juce::String::fromUTF8 (name),
                                  { { "mix", (float) mix } } })
                         .wasOk());

    const auto mixFound = [this] (const char* what)
    {
        const auto entry = library.find (juce::String::fromUTF8 (what));
        // A missing or unreadable preset gives NaN, which fails any comparison with a number, so
        // the checks below need no separate test for it.
        return entry.has_value() && entry->readable() ? entry->preset->values.front().value : NAN;
    };
    EXPECT_EQ (mixFound ("Wobble"), 1.0f) << "a bare name: the one without a category, as the list shows it";
    // A leading slash names the empty category outright, while a bare name may also fall back to a
    // category when only one preset has it.
    EXPECT_EQ (mixFound ("/wobble"), 1.0f);
    EXPECT_EQ (mixFound ("bass/WOBBLE"), 2.0f);
    EXPECT_EQ (mixFound ("deep"), 6.0f) << "the only one of that name";
    EXPECT_EQ (mixFound ("\xc3\xbc"
                         "berschall"),
               5.0f)
        << "letter case aside beyond ASCII";
    EXPECT_EQ (mixFound ("\xc3\x9c"
                         "BERSCHALL"),
               5.0f);
    // One slash separates category from name; a second one makes a path that matches nothing,
    // though Bass/Wobble exists.
    EXPECT_TRUE (std::isnan (mixFound ("Bass/Wobble/Extra")));

    juce::String why;
    EXPECT_FALSE (library.find ("pad", &why).has_value());
    // When a name fits several categories, the message lists the full names to choose from. A name
    // that simply does not exist leaves the message empty, which is how a caller can tell the two
    // apart.
    EXPECT_TRUE (why.contains ("Keys/Pad") && why.contains ("Synth/Pad")) << why;
    // Cleared first, or the text of the failed search above would still be there for the next
    // check.
    why = {};
    EXPECT_FALSE (library.find ("Nothing", &why).has_value());
    EXPECT_TRUE (why.isEmpty()) << why;
}

namespace
{
// The calling thread's file-system identity as an ordinary user's while this lives: root passes
// every permission check otherwise. The file-system ids belong to the thread alone.
struct AsOrdinaryUser
{
    const bool root = ::geteuid() == 0;
    AsOrdinaryUser()
    {
        // On Linux, moving the file-system user id away from 0 also takes away the capabilities
        // that override permission bits, and moving it back to 0 returns them. When the tests do
        // not run as root the bits apply anyway, so nothing is changed.
        if (root)
            ::setfsgid (65534), ::setfsuid (65534);
    }
    ~AsOrdinaryUser()
    {
        if (root)
            ::setfsuid (0), ::setfsgid (0);
    }
};
}  // namespace

// A file or a folder that cannot be opened says why (not that it is missing), and a save into a
// folder that cannot be written never writes the old file in place.
TEST_F (PresetLibrary, FilesAndFoldersThatCannotBeOpenedSayWhy)
{
    ASSERT_TRUE (library.save ({ "Open", "Fine", { { "mix", 10 } } }).wasOk());
    ASSERT_TRUE (library.save ({ "Closed", "Inside", { { "mix", 20 } } }).wasOk());
    ASSERT_TRUE (library.save ({ "", "Locked", { { "mix", 30 } } }).wasOk());
    ASSERT_TRUE (library.save ({ "Fixed", "Kept", { { "mix", 40 } } }).wasOk());
    // The pointer belongs to the path string inside the File, so it is good only while that File
    // lives. The temporaries passed below last until their chmod call has returned.
    const auto path = [] (const juce::File& f) { return f.getFullPathName().toRawUTF8(); };
    ::chmod (path (folder.getChildFile ("Closed")), 0);
    ::chmod (path (library.fileFor ("", "Locked")), 0);
    ::chmod (path (folder.getChildFile ("Fixed")), 0555);
    ::chmod (path (library.fileFor ("Fixed", "Kept")), 0666);
    // The folder Fixed now refuses new files, while the file in it may be written by anyone. A
    // save that fell back to writing in place would therefore succeed, and this copy of the text
    // would show it.
    const auto before = library.fileFor ("Fixed", "Kept").loadFileAsString();

    {
        // Confined to this block, because the mode changes before and after it need the real
        // identity again.
        const AsOrdinaryUser user;
        std::vector<presets::Library::FolderProblem> problems;
        const auto entries = library.scan (&problems);
        // A closed folder is reported through the list of problems and does not end the scan: the
        // entries of the other folders still arrive.
        ASSERT_EQ (problems.size(), 1u);
        EXPECT_EQ (problems[0].folder, folder.getChildFile ("Closed"));
        EXPECT_EQ (problems[0].error, "Permission denied");

        juce::StringArray seen;
        for (const auto& entry : entries)
        {
            seen.add (entry.category + "/" + entry.name);
            if (entry.name == "Locked")
            {
                EXPECT_EQ (entry.error, "it cannot be opened (Permission denied)");
            }
        }
        // The locked file is still listed, since listing needs permission on its folder and not on
        // the file. The preset inside Closed is absent, as its folder could not be listed.
        EXPECT_EQ (seen, juce::StringArray ({ "/Locked", "Fixed/Kept", "Open/Fine" }));

        juce::String why;
        EXPECT_FALSE (library.find ("Closed/Inside", &why).has_value());
        // The search must name the closed folder instead of claiming that there is no such preset.
        EXPECT_TRUE (why.contains ("Closed") && why.contains ("Permission denied")) << why;

        const auto saved = library.save ({ "Fixed", "Kept", { { "mix", 99 } } });
        EXPECT_TRUE (saved.failed());
        EXPECT_TRUE (saved.getErrorMessage().contains ("Permission denied")) << saved.getErrorMessage();

    }

    ::chmod (path (folder), 0);
    {
        const AsOrdinaryUser user;
        std::vector<presets::Library::FolderProblem> problems;
        // With the top folder itself closed nothing can be listed, and the one problem names that
        // folder.
        EXPECT_TRUE (library.scan (&problems).empty());
        ASSERT_EQ (problems.size(), 1u);
        EXPECT_EQ (problems[0].folder, folder);
        EXPECT_EQ (problems[0].error, "Permission denied");
    }
    ::chmod (path (folder), 0755);
    ::chmod (path (folder.getChildFile ("Closed")), 0755);
    ::chmod (path (folder.getChildFile ("Fixed")), 0755);
    // The folders are open again by now, which reading this file needs, as does deleting the tree
    // in TearDown when the tests do not run as root.
    EXPECT_EQ (library.fileFor ("Fixed", "Kept").loadFileAsString(), before) << "not written in place";
}

// Only a regular file is replaced: a named pipe, a device (through a link) or a folder is refused
// and stays; a link to a preset stays a link and the preset it points to is replaced, keeping its
// permissions. No temporary file stays behind.
TEST_F (PresetLibrary, OnlyARegularFileIsReplacedAndALinkStaysALink)
{
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto at = [this] (const char* name) { return folder.getChildFile (name); };
    const auto path = [] (const juce::File& f) { return f.getFullPathName().toStdString(); };
    ASSERT_EQ (::mkfifo (path (at ("Pipe.tavropreset")).c_str(), 0644), 0);
    ASSERT_EQ (::symlink ("/dev/null", path (at ("Null.tavropreset")).c_str()), 0);
    ASSERT_EQ (::symlink ("/nonexistent/x.tavropreset", path (at ("Nowhere.tavropreset")).c_str()), 0);
    ASSERT_TRUE (at ("Folder.tavropreset").createDirectory().wasOk());

    // The message names the kind of thing that stands at the path. The link to the null device is
    // judged by what it points to, the dangling link by leading nowhere.
    const std::pair<const char*, const char*> refused[] = {
        { "Pipe.tavropreset", "is not a file but a named pipe" },
        { "Null.tavropreset", "is not a file but a character device" },
        { "Nowhere.tavropreset", "is a symbolic link to nothing" },
        { "Folder.tavropreset", "is not a file but a folder" },
    };
    for (const auto& [name, reason] : refused)
    {
        // lstat describes a link itself, not its target. The mode includes the file type and the
        // inode identifies the object, so a pipe or link swapped for a new file would differ in
        // both.
        struct stat before = {}, after = {};
        ::lstat (path (at (name)).c_str(), &before);
        const auto result = library.write ({ "", "X", { { "mix", 1 } } }, at (name));
        EXPECT_TRUE (result.failed()) << name;
        EXPECT_TRUE (result.getErrorMessage().contains (reason)) << result.getErrorMessage();
        ::lstat (path (at (name)).c_str(), &after);
        EXPECT_EQ (after.st_mode, before.st_mode) << name;
        EXPECT_EQ (after.st_ino, before.st_ino) << name;
    }

    ASSERT_TRUE (library.save ({ "", "Real", { { "mix", 10 } } }).wasOk());
    ::chmod (path (at ("Real.tavropreset")).c_str(), 0600);
    // The target is relative, so it is resolved from the folder the link stands in and not from
    // the working directory of the process.
    ASSERT_EQ (::symlink ("Real.tavropreset", path (at ("Alias.tavropreset")).c_str()), 0);
    ASSERT_TRUE (library.write ({ "", "Alias", { { "mix", 77 } } }, at ("Alias.tavropreset")).wasOk());
    EXPECT_TRUE (at ("Alias.tavropreset").isSymbolicLink());
    // The value written through Alias must be found in Real, which shows that the write followed
    // the link to its target.
    EXPECT_EQ (mixOf ("", "Real"), 77.0f);
    struct stat st = {};
    ::stat (path (at ("Real.tavropreset")).c_str(), &st);
    // The mask drops the file type and leaves the permission bits. Replacing a file by a newly
    // made one would normally give it default permissions, so 0600 has to be carried over on
    // purpose.
    EXPECT_EQ (st.st_mode & 07777, 0600u);

    juce::StringArray hidden;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, ".*"))
        hidden.add (f.getFileName());
    EXPECT_TRUE (hidden.isEmpty()) << hidden.joinIntoString (", ");
}

// A process saves the same preset again and again (two versions in turn) while this one lists and
// reads it from two threads: every reader finds it, whole, in one version or the other.
TEST_F (PresetLibrary, EveryReaderFindsTheWholeOldOrNewPresetWhileItIsSaved)
{
    // Both versions have 17 values with mix at the end, so a preset cut short fails the readers'
    // count, and the last value tells which version was read.
    const auto version = [] (float mix)
    {
        presets::Preset preset { "Race", "Both", {} };
        for (int i = 0; i < 16; ++i)
            preset.values.push_back ({ "p" + juce::String (i), (float) i });
        preset.values.push_back ({ "mix", mix });
        return preset;
    };
    const auto a = version (10.0f), b = version (90.0f);
    ASSERT_TRUE (library.save (a).wasOk());

    // The saver is a process of its own, forked before any thread of this test starts.
    const pid_t saver = ::fork();
    // fork returns 0 in the child and the child's id in the parent. A negative result means that
    // there is no saver, and the test cannot go on.
    ASSERT_GE (saver, 0);
    if (saver == 0)
    {
        // The child reports through its exit status, since its test results would never reach the
        // parent. It leaves with _exit, which skips exit handlers and destructors, so it neither
        // runs the rest of the tests nor deletes the shared folder.
        int failures = 0, saves = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (2);
        // Runs for two seconds, and beyond that until 20 saves are done on a slow machine. The
        // count is raised before the test, so save 1 writes b over the a already there, save 2
        // writes a, and so on.
        while (std::chrono::steady_clock::now() < end || saves < 20)
            failures += library.save (++saves % 2 == 0 ? a : b).failed() ? 1 : 0;
        ::_exit (failures == 0 ? 0 : 1);
    }

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 }, missing { 0 }, broken { 0 };
    const auto reader = [&]
    {
        while (! stop)
        {
            // Listing and reading are judged separately: a replacement that removed the old file
            // first could leave a gap in the listing, while writing in place could give a reader
            // half a preset.
            const auto listing = library.list();
            const bool listed =
                std::any_of (listing.begin(), listing.end(),
                             [] (const auto& e) { return e.category == "Race" && e.name == "Both"; });
            const auto entry = library.read (library.fileFor ("Race", "Both"));
            const bool whole = entry.readable() && entry.preset->values.size() == 17 &&
                               (juce::exactlyEqual (entry.preset->values.back().value, 10.0f) ||
                                juce::exactlyEqual (entry.preset->values.back().value, 90.0f));
            missing += listed ? 0 : 1;
            broken += whole ? 0 : 1;
            ++reads;
        }
    };
    std::thread first (reader), second (reader);
    // Waiting for the saver before stopping the readers keeps them at work for as long as it
    // saves.
    int status = 0;
    ::waitpid (saver, &status, 0);
    stop = true;
    first.join();
    second.join();

    // A child ended by a signal has no exit code, so WIFEXITED has to hold before the code means
    // anything.
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the saver failed or died: " << status;
    // Guards against an empty success: without enough reads, the zero counts below would say
    // little about the moments of replacement.
    EXPECT_GT (reads.load(), 1000);
    EXPECT_EQ (missing.load(), 0) << "of " << reads.load() << " listings";
    EXPECT_EQ (broken.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_EQ (folder.getChildFile ("Race").getNumberOfChildFiles (juce::File::findFiles, "*"), 1)
        << "no temporary file left";
}

TEST (PresetLibraryFolder, FollowsXdgDataHome)
{
    // The environment belongs to the whole process, so whatever is set here is also seen by tests
    // that run after this one.
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    setenv ("XDG_DATA_HOME", "/somewhere/data", 1);
    // The folder need not exist, as only paths are compared. The variable must be looked up at
    // each call: an answer kept from this first one would fail the next two checks.
    EXPECT_EQ (presets::Library::defaultFolder(), juce::File ("/somewhere/data/TAVRO Phaser/Presets"));
    setenv ("XDG_DATA_HOME", "relative/data", 1);  // not absolute: ignored, as the XDG rules say
    EXPECT_EQ (presets::Library::defaultFolder(), home.getChildFile (".local/share/TAVRO Phaser/Presets"));
    unsetenv ("XDG_DATA_HOME");
    EXPECT_EQ (presets::Library::defaultFolder(), home.getChildFile (".local/share/TAVRO Phaser/Presets"));

    setenv ("XDG_DATA_HOME", saved.toRawUTF8(), 1);
}
