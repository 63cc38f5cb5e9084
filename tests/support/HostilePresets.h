#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Files a presets folder may hold that are no preset of ours, with the reason each is refused, and
// a few odd ones that are: for the reader and for the menu alike.
namespace hostile
{
// What stands in the folder under the name: a file holding the content, a named pipe, or a
// symbolic link to the path the content names.
enum class Kind
{
    file,
    pipe,
    link
};

struct File
{
    const char* fileName;
    std::string content;
    const char* reason;  // what the reason says; empty for a file that reads
    Kind kind = Kind::file;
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
        { "Control.tavropreset", preset ("name=\"&#1;\"", ""), "a reference a preset never has (&#1;" },
        { "Named.tavropreset", preset ("name=\"&nbsp;\"", ""), "a reference a preset never has (&nbsp;" },
        // Not files: opening a pipe waits for a writer, and a device may never end.
        { "Pipe.tavropreset", "", "not a file but a named pipe", Kind::pipe },
        { "Null.tavropreset", "/dev/null", "not a file but a character device", Kind::link },
        { "Zero.tavropreset", "/dev/zero", "not a file but a character device", Kind::link },
        { "Nowhere.tavropreset", "/nonexistent/preset.tavropreset", "there is no such file", Kind::link },
        // Not hostile: a name in any script reads, and so does a preset without its name.
        { "Unicode.tavropreset", good ("Caf\xc3\xa9 \xe2\x98\x95 \xce\xa9mega"), "" },
        { "Anonymous.tavropreset", preset ("", "  <PARAM id=\"depth\" value=\"12.5\"/>\n"), "" },
        { "Marked.tavropreset", "\xef\xbb\xbf" + good ("Marked"), "" },  // an editor's byte-order mark
        { "Beyond.tavropreset", preset ("name=\"Beyond\"", "  <PARAM id=\"mix\" value=\"-1e309\"/>\n"), "" },
        { "Linked.tavropreset", "Unicode.tavropreset", "", Kind::link },  // a link to a preset
    };
}

inline void writeAll (const juce::File& folder)
{
    folder.createDirectory();
    for (const auto& f : files())
    {
        const auto file = folder.getChildFile (f.fileName);
        const auto path = file.getFullPathName().toStdString();
        file.deleteFile();
        if (f.kind == Kind::pipe)
            ::mkfifo (path.c_str(), 0644);
        else if (f.kind == Kind::link)
            ::symlink (f.content.c_str(), path.c_str());
        else
        {
            file.appendData (f.content.data(), f.content.size());  // an empty one too
            file.create();
        }
    }
}

// Lets a test that reads a folder holding named pipes end even when a reader blocks on one: after
// the deadline it opens each pipe for writing, again and again until it is destroyed, which lets a
// blocked open go on; fired() then fails the test instead of leaving it hanging.
class PipeWatchdog
{
public:
    explicit PipeWatchdog (const juce::File& folder,
                           std::chrono::seconds deadline = std::chrono::seconds (20))
        : watcher (
              [this, folder, deadline]
              {
                  std::unique_lock<std::mutex> lock (mutex);
                  if (done.wait_for (lock, deadline, [this] { return finished; }))
                      return;
                  fired = true;
                  while (! done.wait_for (lock, std::chrono::milliseconds (50), [this] { return finished; }))
                      for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
                      {
                          const auto path = file.getFullPathName().toStdString();
                          struct stat st = {};
                          if (::lstat (path.c_str(), &st) != 0 || ! S_ISFIFO (st.st_mode))
                              continue;
                          if (const int fd = ::open (path.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0)
                              ::close (fd);
                      }
              })
    {
    }

    ~PipeWatchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        done.notify_all();
        watcher.join();
    }

    std::atomic<bool> fired { false };

private:
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread watcher;
};
}  // namespace hostile
