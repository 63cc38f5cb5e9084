/*
 * Shows a panel that takes a name and category, asks a question or gives a message. The three
 * factories share one private constructor and differ in the texts, fields and callbacks they set;
 * asksName then decides the layout, the first focus and what a yes does. Keys, text fields and
 * keyPressed() all lead to confirm() or cancel(), which finish through close() and so through
 * onClose. The owner may delete the dialog in onClose, so no member may be touched once close()
 * has been called.
 */
#include "editor/PresetDialog.h"

#include "TavroArt.h"
#include "editor/Accents.h"
#include "presets/Library.h"
#include "ui/Drawing.h"
#include "ui/ImageHelpers.h"
#include "ui/Palette.h"

namespace presets
{
namespace
{
constexpr int kBoxWidth = 460;

void styleField (juce::TextEditor& field, const juce::String& title)
{
    field.setTitle (title);
    field.setFont (ui::uiFont (15.0f, false));
    field.setIndents (8, 6);
    field.setColour (juce::TextEditor::backgroundColourId, ui::colours::well);
    field.setColour (juce::TextEditor::textColourId, ui::colours::text);
    field.setColour (juce::TextEditor::outlineColourId, juce::Colours::black);
    field.setColour (juce::TextEditor::focusedOutlineColourId, kAccent.withAlpha ((juce::uint8) 0xb0));
    field.setColour (juce::TextEditor::highlightColourId, kAccent.withAlpha ((juce::uint8) 0x50));
    field.setColour (juce::TextEditor::highlightedTextColourId, ui::colours::text);
    field.setColour (juce::CaretComponent::caretColourId, kAccent);
    // Typing may run 20 characters past kMaxNameLength, so the field itself does not hold a name
    // to that length; confirm() puts the text to the library before it is used.
    field.setInputRestrictions (Library::kMaxNameLength + 20);
    field.setSelectAllWhenFocused (true);
}
}  // namespace

PresetDialog::PresetDialog (const juce::String& titleText, const juce::String& yesText,
                            const juce::String& noText)
    : title (titleText)
    , yesKey (yesText, { yesText.toUpperCase() }, kAccent)
    , noKey (noText, { noText.toUpperCase() }, kAccent)
{
    setTitle (titleText);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    // The dialog is no focus stop itself: the keyboard belongs to its fields and keys.
    setWantsKeyboardFocus (false);

    yesKey.onPress = [this] { confirm(); };
    noKey.onPress = [this] { cancel(); };
    // tell() passes an empty text here, which leaves the second key out of the dialog. Escape
    // still closes it through keyPressed().
    if (noText.isNotEmpty())
        addAndMakeVisible (noKey);
    addAndMakeVisible (yesKey);
}

std::unique_ptr<PresetDialog> PresetDialog::askName (const juce::String& titleText, const juce::String& name,
                                                     const juce::String& category,
                                                     const juce::StringArray& categoryList,
                                                     const juce::String& saveText, SaveFunction onSave)
{
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<PresetDialog> d (new PresetDialog (titleText, saveText, "Cancel"));
    d->asksName = true;
    d->saveFunction = std::move (onSave);
    d->categories = categoryList;
    d->yesKey.setTooltip (saveText + " (Return)");
    d->noKey.setTooltip ("Cancel (Escape)");

    styleField (d->nameField, "Name");
    styleField (d->categoryField, "Category");
    // Both texts go in without a change message, since filling the fields is not an edit by the
    // user.
    d->nameField.setText (name, false);
    d->categoryField.setText (category, false);
    d->categoryField.setTooltip (
        "A folder of presets. Leave it empty for none, type a new one or pick one with the key");
    d->categoryKey.setTooltip ("Pick an existing category");

    for (auto* field : { &d->nameField, &d->categoryField })
    {
        // The handlers hold a plain pointer because the field that owns them is a member of the
        // dialog and goes with it. Handing the unique_ptr to the caller does not move the dialog,
        // so the pointer stays good.
        field->onReturnKey = [raw = d.get()] { raw->confirm(); };
        field->onEscapeKey = [raw = d.get()] { raw->cancel(); };
        // Any edit takes the last problem off the screen, as it may no longer apply.
        field->onTextChange = [raw = d.get()] { raw->showProblem ({}); };
        d->addAndMakeVisible (*field);
    }

    d->categoryKey.onPress = [raw = d.get()]
    {
        juce::PopupMenu menu;
        // Item ids start at 1 because the menu reports 0 when it is dismissed. "(none)" is 1 and
        // category i is i + 2, so a result of 2 picks categories[0].
        menu.addItem (1, "(none)");
        for (int i = 0; i < raw->categories.size(); ++i)
            menu.addItem (i + 2, raw->categories[i]);
        // The menu returns at once and answers later, when the dialog may be gone, hence the
        // SafePointer in the callback.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&raw->categoryKey),
                            [safe = juce::Component::SafePointer<PresetDialog> (raw)] (int result)
                            {
                                if (safe != nullptr && result > 0)
                                    safe->categoryField.setText (result == 1 ? juce::String()
                                                                             : safe->categories[result - 2]);
                            });
    };
    d->addAndMakeVisible (d->categoryKey);
    // This must follow addAndMakeVisible(), which would show the key again. With no categories to
    // pick from it stays hidden, though resized() still keeps its place.
    d->categoryKey.setVisible (! categoryList.isEmpty());
    return d;
}

std::unique_ptr<PresetDialog> PresetDialog::ask (const juce::String& titleText, const juce::String& question,
                                                 const juce::String& yesText, std::function<void()> onYes)
{
    std::unique_ptr<PresetDialog> d (new PresetDialog (titleText, yesText, "Cancel"));
    d->text = question;
    d->yesFunction = std::move (onYes);
    d->yesKey.setTooltip (yesText + " (Return)");
    d->noKey.setTooltip ("Cancel (Escape)");
    return d;
}

std::unique_ptr<PresetDialog> PresetDialog::tell (const juce::String& titleText, const juce::String& message)
{
    // With no yesFunction set, confirm() only closes the dialog.
    std::unique_ptr<PresetDialog> d (new PresetDialog (titleText, "OK", {}));
    d->text = message;
    return d;
}

void PresetDialog::showProblem (const juce::String& message)
{
    // The fields call this on every edit, mostly with an empty text while no problem is shown;
    // leaving early saves a repaint of the whole dialog each time.
    if (message == problem)
        return;
    problem = message;
    repaint();
}

void PresetDialog::close()
{
    if (onClose)
        onClose();  // may delete this
}

// When asking for a name, the dialog closes only after the name, the category and the save have
// all passed. Otherwise it closes first and then runs the yes callback.
void PresetDialog::confirm()
{
    if (asksName)
    {
        const auto name = nameField.getText().trim();
        const auto category = categoryField.getText().trim();

        // The category is checked only once the name has passed, so one problem is shown at a
        // time.
        auto why = Library::whyNotAName (name);
        if (why.isEmpty())
            why = Library::whyNotAName (category, true);
        if (why.isNotEmpty())
        {
            showProblem (why);
            nameField.grabKeyboardFocus();
            return;
        }

        // An empty answer means saved, and a missing saveFunction counts as that too. On any other
        // answer the dialog stays open with the typed text, ready for another try.
        const auto answer = saveFunction ? saveFunction (name, category) : juce::String();
        if (answer.isNotEmpty())
        {
            showProblem (answer);
            return;
        }
        close();
        return;
    }

    auto yes = yesFunction;  // closing deletes this
    close();
    if (yes)
        yes();
}

void PresetDialog::cancel()
{
    close();
}

// The text fields answer Return and Escape through their own handlers; this serves presses that
// the focused child left unhandled. Other keys return false and travel on to the parent.
bool PresetDialog::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey))
        cancel();
    else if (key.isKeyCode (juce::KeyPress::returnKey))
        confirm();
    else
        return false;
    return true;
}

void PresetDialog::parentHierarchyChanged()
{
    // The first field (or the answer key) takes the keyboard once the dialog is on screen.
    if (focusDue && isShowing())
    {
        // Cleared before the focus moves, so the keyboard is taken once and later changes of
        // parent do not pull it back from where the user put it.
        focusDue = false;
        if (asksName)
            nameField.grabKeyboardFocus();
        else
            yesKey.grabKeyboardFocus();
    }
}

juce::Rectangle<int> PresetDialog::box() const
{
    // A name needs room for two field rows and a problem below them. In a parent smaller than the
    // box, the box shrinks to fit.
    const int height = asksName ? 238 : 176;
    return getLocalBounds().withSizeKeepingCentre (std::min (kBoxWidth, getWidth()),
                                                   std::min (height, getHeight()));
}

void PresetDialog::resized()
{
    // The 24 pixel margins and the 52 pixel title strip are repeated in paint() and must change
    // together with it.
    auto r = box().reduced (24, 0);
    r.removeFromTop (52);  // title

    if (asksName)
    {
        auto row = r.removeFromTop (30);
        nameField.setBounds (row.withTrimmedLeft (96));
        r.removeFromTop (10);
        row = r.removeFromTop (30);
        // The key and its gap come off the right first, and the field takes the rest. At full
        // width the row is 412 pixels: 36 for the key, 6 for the gap, 96 for the label, which
        // leaves 274.
        categoryKey.setBounds (row.removeFromRight (36));
        row.removeFromRight (6);
        categoryField.setBounds (row.withTrimmedLeft (96));
    }

    // The keys hang from the bottom edge, whatever stands above: a 54 pixel strip less 18 below
    // makes them 36 high.
    auto keys = box().reduced (24, 0).removeFromBottom (54).withTrimmedBottom (18);
    yesKey.setBounds (keys.removeFromRight (110));
    keys.removeFromRight (8);
    noKey.setBounds (keys.removeFromRight (110));
}

void PresetDialog::paint (juce::Graphics& g)
{
    using juce::uint8;

    // The plate dims behind the dialog; the box sits on it as a recessed panel.
    g.fillAll (juce::Colours::black.withAlpha ((uint8) 0x8c));

    const auto b = box().toFloat();
    g.setColour (juce::Colours::black.withAlpha ((uint8) 0x66));
    g.fillRoundedRectangle (b.translated (0.0f, 4.0f).expanded (2.0f), 10.0f);
    g.setColour (juce::Colour (0xFF141216u));
    g.fillRoundedRectangle (b, 9.0f);
    art::nine (g, juce::ImageCache::getFromMemory (TavroArt::recess2_png, TavroArt::recess2_pngSize), b, 28);
    g.setColour (juce::Colours::white.withAlpha ((uint8) 0x14));
    // Half a pixel inwards, the one pixel outline lies within the box instead of straddling its
    // edge.
    g.drawRoundedRectangle (b.reduced (0.5f), 9.0f, 1.0f);

    auto inner = b.reduced (24.0f, 0.0f);
    auto titleRow = inner.removeFromTop (52.0f).withTrimmedTop (18.0f);
    g.setColour (kAccent);
    g.fillRoundedRectangle (titleRow.getX(), titleRow.getY() + 1.5f, 4.0f, 13.0f, 1.5f);
    ui::plateText (g, title.toUpperCase(), titleRow.withTrimmedLeft (14.0f).withHeight (16.0f),
                   juce::Justification::centredLeft, ui::engraved (13.0f, true, 0.25f), ui::colours::text);

    const auto labelFont = ui::engraved (10.0f, true, 0.2f);
    if (asksName)
    {
        for (auto* field : { &nameField, &categoryField })
        {
            // Labels take their height from the fields' bounds, so they follow resized(). They are
            // 90 wide in the 96 pixels left free there.
            const auto fb = field->getBounds().toFloat();
            ui::plateText (g, field == &nameField ? "NAME" : "CATEGORY",
                           { inner.getX(), fb.getY(), 90.0f, fb.getHeight() },
                           juce::Justification::centredLeft, labelFont, ui::colours::dim);
        }
    }
    else
    {
        g.setColour (ui::colours::text);
        g.setFont (ui::uiFont (14.0f, false));
        g.drawFittedText (text, inner.removeFromTop (64.0f).toNearestInt(), juce::Justification::topLeft, 4,
                          0.9f);
    }

    if (problem.isNotEmpty() || hint.isNotEmpty())
    {
        // With fields, the text starts 10 pixels under the category. That is 132 from the top of a
        // full box, so its 34 pixels end at 166, clear of the keys at 184.
        const auto y = asksName ? categoryField.getBottom() + 10.0f : b.getBottom() - 80.0f;
        g.setColour (problem.isNotEmpty() ? ui::colours::compare : ui::colours::dim);
        g.setFont (ui::uiFont (problem.isNotEmpty() ? 13.0f : 12.0f, false));
        g.drawFittedText (problem.isNotEmpty() ? problem : hint,
                          juce::Rectangle<float> (inner.getX(), y, inner.getWidth(), 34.0f).toNearestInt(),
                          juce::Justification::topLeft, 2, 0.9f);
    }
}

}  // namespace presets
