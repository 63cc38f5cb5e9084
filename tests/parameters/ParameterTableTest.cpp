/*
 * Walks the parameter table and checks what must hold between the fields of a row, between
 * neighbouring rows, and between the table and the functions that read it. Each test loops up to
 * params::count, so an added row is checked without a change here. Lookup, defaults and choice
 * indices are tested first, then the trip from value to text and back, then the words the panel
 * prints. Only stages is picked by name, as the choice to feed with bad numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "parameters/ParameterTable.h"
#include "parameters/ValueText.h"

// The table's own rules, whatever rows it holds: a new row that breaks one fails here, before any
// host sees it. (What hosts see of today's rows is pinned in tests/support/ParameterTable.h.)
TEST (ParameterTable, EveryRowIsWholeAndRowsAreOnlyAppended)
{
    std::set<std::string> ids;
    // Carries the previous row's set from one pass to the next. Equal neighbours pass, so sets n,
    // n, n+1 are fine, while n, n+1, n fails at the third row.
    int lastSet = params::kFirstSet;

    for (int i = 0; i < params::count; ++i)
    {
        const auto index = (params::Index) i;
        const auto& row = params::row (index);
        SCOPED_TRACE (row.id);

        EXPECT_TRUE (ids.insert (row.id).second) << "ids are unique";
        EXPECT_EQ (params::find (row.id), index);
        EXPECT_EQ (std::string_view (row.id).find_first_not_of ("abcdefghijklmnopqrstuvwxyz_"), std::string_view::npos)
            << "an id is a lower-case word: an LV2 symbol and a preset file's attribute";
        EXPECT_FALSE (std::string_view (row.name).empty());
        EXPECT_FALSE (std::string_view (params::caption (index)).empty());

        EXPECT_GE (row.since, lastSet) << "a later parameter set never comes before an earlier one";
        lastSet = row.since;

        EXPECT_LT (row.min, row.max);
        EXPECT_GE (row.defaultValue, row.min);
        EXPECT_LE (row.defaultValue, row.max);
        // Steps are counted from the minimum, not from zero: a range from -24 in steps of 0.5 with
        // default 0 gives 48, a whole number. The tolerance is there because a step such as 0.1
        // has no exact binary form.
        const double steps = (row.defaultValue - row.min) / row.step;
        EXPECT_NEAR (steps, std::round (steps), 1e-3) << "the default sits on a step";

        switch (row.kind)
        {
            case params::Kind::choice:
                EXPECT_EQ (row.min, 0.0f);
                // Items are numbered from 0, so three choices need a maximum of 2.
                EXPECT_EQ (row.max, (float) row.choices.size() - 1.0f) << "one step per item";
                EXPECT_EQ (row.step, 1.0f);
                EXPECT_EQ (row.text, params::Text::plain);
                break;
            case params::Kind::toggle:
                EXPECT_EQ (row.min, 0.0f);
                EXPECT_EQ (row.max, 1.0f);
                EXPECT_TRUE (row.choices.empty());
                break;
            case params::Kind::number:
                EXPECT_GT (row.step, 0.0f);
                EXPECT_TRUE (row.choices.empty());
                EXPECT_NE (row.text, params::Text::plain) << "a number says how it reads";
                break;
        }
    }

    EXPECT_FALSE (params::find ("nothing"));
    EXPECT_FALSE (params::find (""));
}

TEST (ParameterTable, DefaultsAndChoiceIndicesComeFromTheRows)
{
    const auto values = params::defaults();
    for (int i = 0; i < params::count; ++i)
        EXPECT_EQ (values[(size_t) i], params::kRows[i].defaultValue) << params::kRows[i].id;

    // Whatever a corrupt host leaves, an index stays inside its list.
    for (const float plain : { -1.0f, 0.0f, 0.99f, 1.0f, 2.5f, 1e30f, NAN, INFINITY, -INFINITY })
    {
        auto v = params::defaults();
        // NAN fails every ordered comparison, and 1e30f and the infinities do not fit an int, so a
        // plain cast of them would be undefined. Starting from fresh defaults each time keeps one
        // bad value from reaching the next case.
        v[params::stages] = plain;
        const int index = params::choiceIndex (v, params::stages);
        EXPECT_GE (index, 0) << plain;
        EXPECT_LT (index, (int) params::row (params::stages).choices.size()) << plain;
    }
}

// A value shown as text reads back as a value that shows the same text; every item and switch
// reads back from its own words.
TEST (ParameterTable, TextsReadBackAsTheValuesTheyShow)
{
    for (int i = 0; i < params::count; ++i)
    {
        const auto index = (params::Index) i;
        const auto& row = params::row (index);
        SCOPED_TRACE (row.id);

        if (row.kind == params::Kind::number)
        {
            for (int k = 0; k <= 50; ++k)
            {
                // Takes 51 evenly spaced values, both ends included. Many may fall between two
                // steps, where the text rounds them, so the checks below compare with what was
                // read back and not with this value.
                const float value = row.min + (row.max - row.min) * (float) k / 50.0f;
                const auto text = params::toText (index, value);
                const auto read = params::fromText (index, text);
                ASSERT_TRUE (read.has_value()) << text;
                // One trip through text may round the value, but a second must not move it again,
                // or a setting would drift each time it is shown and retyped.
                EXPECT_EQ (params::fromText (index, params::toText (index, *read)), read) << text;
                EXPECT_EQ (params::fromText (index, text.toLowerCase()), read) << "letter case does not count";
            }
            // Text without a number gives no value at all, rather than a zero that would pass for
            // a setting.
            EXPECT_FALSE (params::fromText (index, "lots").has_value());
            EXPECT_FALSE (params::fromText (index, "").has_value());
        }
        else
        {
            // Counting to the maximum serves both kinds: a switch gives 0 and 1, a choice one
            // index per item.
            for (int item = 0; item <= (int) row.max; ++item)
            {
                const auto text = params::toText (index, (float) item);
                EXPECT_FALSE (text.isEmpty());
                EXPECT_EQ (params::fromText (index, text), (float) item) << text;
            }
        }
    }
}

TEST (ParameterTable, ThePanelsWordsForEveryItem)
{
    for (int i = 0; i < params::count; ++i)
    {
        const auto index = (params::Index) i;
        const auto& row = params::row (index);
        const auto captions = params::captions (index);
        // This has to stop the test on a mismatch, since the loop below uses a caption's index on
        // the row's choices. Numbers and switches have no choices, so they must have no captions
        // either.
        ASSERT_EQ (captions.size(), (int) row.choices.size()) << row.id;

        for (int item = 0; item < captions.size(); ++item)
        {
            EXPECT_EQ (captions[item], captions[item].toUpperCase()) << row.id << " keys are printed in capitals";
            EXPECT_FALSE (params::statusWord (index, item).isEmpty()) << row.id;
            // A null status means that the item has no word of its own for the status text, and
            // its caption is used.
            if (row.choices[(size_t) item].status == nullptr)
            {
                EXPECT_EQ (params::statusWord (index, item), captions[item]) << row.id;
            }
        }
    }
}
