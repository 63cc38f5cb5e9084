#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "ui/Key.h"

namespace presets
{

// The panel's own dialog for user presets, laid over the whole plate in the rack's look: a name and
// a category to save under, a question (replace? delete?), or a message (what went wrong). Return
// answers it (saves, or says yes), Escape cancels; Tab stays inside it while it is open.
class PresetDialog : public juce::Component
{
public:
    // Asks for a name and a category. onSave gets them trimmed and answers with a message to show
    // (the dialog stays) or nothing (the dialog is done). A name that cannot be a file's never
    // reaches it: the dialog says why instead.
    using SaveFunction = std::function<juce::String (const juce::String& name, const juce::String& category)>;
    static std::unique_ptr<PresetDialog> askName (const juce::String& title, const juce::String& name,
                                                  const juce::String& category,
                                                  const juce::StringArray& categories,
                                                  const juce::String& saveText, SaveFunction onSave);

    // A question with a key that does it and one that cancels.
    static std::unique_ptr<PresetDialog> ask (const juce::String& title, const juce::String& text,
                                              const juce::String& yesText, std::function<void()> onYes);

    // A message with one key to close it.
    static std::unique_ptr<PresetDialog> tell (const juce::String& title, const juce::String& text);

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void parentHierarchyChanged() override;
    void mouseDown (const juce::MouseEvent&) override {}

    // Return and Escape.
    void confirm();
    void cancel();

    // Called once the dialog is done (the bar then removes it).
    std::function<void()> onClose;

    // Shown under the fields, in the compare lamp's red.
    void showProblem (const juce::String& text);

    juce::String title, text, problem;
    juce::String hint;  // under the fields while there is no problem to show
    juce::TextEditor nameField, categoryField;
    ui::Key categoryKey { "Categories", { "..." }, juce::Colours::white };
    ui::Key yesKey, noKey;
    juce::StringArray categories;

    // The panel box within the dialog's bounds.
    juce::Rectangle<int> box() const;

private:
    PresetDialog (const juce::String& title, const juce::String& yesText, const juce::String& noText);
    void close();

    SaveFunction saveFunction;
    std::function<void()> yesFunction;
    bool asksName = false;
    bool focusDue = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDialog)
};

}  // namespace presets
