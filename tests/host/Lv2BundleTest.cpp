// What an LV2 host reads from the generated bundle: choices as enumerations with their items, units
// with the numbers, and presets marked as the plug-in's own.

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/ParameterTable.h"

namespace
{
constexpr const char* kRdfs = "http://www.w3.org/2000/01/rdf-schema#";
constexpr const char* kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// Each test gets a fresh lilv world with the bundle loaded. Nodes made by uri() are collected and
// freed in TearDown, which runs before the world member is destroyed; they must not outlive it.
class Bundle : public testing::Test
{
protected:
    void SetUp() override
    {
        // lilv wants a bundle's URI to end in a slash, otherwise files named relative to it
        // resolve against the parent directory.
        auto* bundle =
            lilv_new_file_uri (world.get(), nullptr, (std::string (TAVRO_LV2_BUNDLE) + "/").c_str());
        lilv_world_load_bundle (world.get(), bundle);
        lilv_node_free (bundle);
        // Loading the bundle reads only its manifest; without this step the queries about
        // parameters would find nothing.
        lilv_world_load_resource (world.get(), uri (TAVRO_LV2_URI));  // dsp.ttl, through rdfs:seeAlso
    }

    void TearDown() override
    {
        for (auto* n : nodes)
            lilv_node_free (n);
    }

    // The fixture owns the node: callers may use it until TearDown but must not free it. Growing
    // the vector moves only the pointers, so nodes handed out earlier stay valid.
    const LilvNode* uri (const std::string& text)
    {
        nodes.push_back (lilv_new_uri (world.get(), text.c_str()));
        return nodes.back();
    }

    const LilvNode* parameter (const char* id) { return uri (std::string (TAVRO_LV2_URI) + ":" + id); }

    // Collects the objects of all triples with this subject and predicate, URIs and literals
    // alike, as strings. They are copies, so the lilv collection can be freed before returning. No
    // match gives an empty vector, which the units test relies on.
    std::vector<std::string> objects (const LilvNode* subject, const std::string& predicate)
    {
        std::vector<std::string> result;
        auto* found = lilv_world_find_nodes (world.get(), subject, uri (predicate), nullptr);
        // "nodes" here is the collection type that the macro pastes into lilv's function names,
        // not the fixture's member.
        LILV_FOREACH (nodes, i, found)
        {
            const auto* n = lilv_nodes_get (found, i);
            result.push_back (lilv_node_is_uri (n) ? lilv_node_as_uri (n) : lilv_node_as_string (n));
        }
        lilv_nodes_free (found);
        return result;
    }

    // The object is looked up as a URI, so this cannot find a literal such as a label; objects()
    // is there for those.
    bool has (const LilvNode* subject, const std::string& predicate, const std::string& object)
    {
        return lilv_world_ask (world.get(), subject, uri (predicate), uri (object));
    }

    std::unique_ptr<LilvWorld, decltype (&lilv_world_free)> world { lilv_world_new(), &lilv_world_free };
    std::vector<LilvNode*> nodes;
};
}  // namespace

TEST_F (Bundle, ChoicesAreEnumerationsOfTheirItemsAndTogglesAreToggled)
{
    for (const auto& e : expected::kParameters)
    {
        const auto* p = parameter (e.id);
        const bool isChoice = e.kind == expected::Kind::choice;
        // Toggles are expected to be enumerations as well as choices; only plain numbers are not.
        // The toggled property below then tells the two apart.
        EXPECT_EQ (has (p, LV2_CORE__portProperty, LV2_CORE__enumeration), e.kind != expected::Kind::number)
            << e.id;
        EXPECT_EQ (has (p, LV2_CORE__portProperty, LV2_CORE__toggled), e.kind == expected::Kind::toggle)
            << e.id;

        if (! isChoice)
            continue;

        // Each item a scale point at its index, the value the host sends to choose it.
        std::map<int, std::string> points;
        auto* found = lilv_world_find_nodes (world.get(), p, uri (LV2_CORE__scalePoint), nullptr);
        LILV_FOREACH (nodes, i, found)
        {
            const auto* point = lilv_nodes_get (found, i);
            // lilv_world_get returns a new node that the caller owns, unlike uri(), so label and
            // value are freed in every pass, found or not.
            auto* label = lilv_world_get (world.get(), point, uri (std::string (kRdfs) + "label"), nullptr);
            auto* value = lilv_world_get (world.get(), point, uri (std::string (kRdf) + "value"), nullptr);
            // Keyed by value because the points come in no promised order. Two points with the
            // same value would share one entry and show up as a wrong size below.
            if (label != nullptr && value != nullptr)
                points[(int) lilv_node_as_float (value)] = lilv_node_as_string (label);
            lilv_node_free (label);
            lilv_node_free (value);
        }
        lilv_nodes_free (found);

        // The size must be checked first: points[i] inserts an empty string for a missing index.
        // With three items and keys 1, 2, 3 the size fits, but points[0] is then empty and fails
        // against the first item.
        ASSERT_EQ (points.size(), e.items.size()) << e.id;
        for (size_t i = 0; i < e.items.size(); ++i)
            EXPECT_EQ (points[(int) i], e.items[i]) << e.id << " item " << i;
    }
}

TEST_F (Bundle, NumbersCarryTheirUnits)
{
    // Maps the label in the parameter table to the unit's URI. A parameter whose label is not
    // listed here must carry no unit at all, so a new kind of unit needs an entry.
    const std::map<std::string, std::string> unitFor {
        { "Hz", LV2_UNITS__hz }, { "%", LV2_UNITS__pc }, { "dB", LV2_UNITS__db }, { "deg", LV2_UNITS__degree }
    };

    for (const auto& e : expected::kParameters)
    {
        const auto units = objects (parameter (e.id), LV2_UNITS__unit);
        const auto it = unitFor.find (e.label);

        // Comparing whole vectors also rejects a second unit on the same parameter.
        if (it == unitFor.end())
            EXPECT_TRUE (units.empty()) << e.id;
        else
            EXPECT_EQ (units, std::vector<std::string> { it->second }) << e.id;
    }
}

// Ardour takes a preset with a comment for the plug-in's own (read-only), one without for the user's.
TEST_F (Bundle, FactoryPresetsAreMarkedAsThePluginsOwn)
{
    // The null subject is a wildcard: this finds every preset in the loaded world, and the loop
    // keeps those that apply to this plug-in.
    auto* presets = lilv_world_find_nodes (world.get(), nullptr, uri (std::string (kRdf) + "type"),
                                           uri (LV2_PRESETS__Preset));
    ASSERT_NE (presets, nullptr);

    int count = 0;
    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        if (! has (preset, LV2_CORE__appliesTo, TAVRO_LV2_URI))
            continue;
        ++count;
        EXPECT_EQ (objects (preset, std::string (kRdfs) + "label").size(), 1u) << lilv_node_as_uri (preset);
        EXPECT_EQ (objects (preset, std::string (kRdfs) + "comment").size(), 1u) << lilv_node_as_uri (preset);
    }
    lilv_nodes_free (presets);

    // An exact count, to be changed together with the set of factory presets.
    EXPECT_EQ (count, 20);
}

// The key's ports: a group of their own, a side chain of the main input, which hosts may leave
// unconnected; the main ports are neither.
TEST_F (Bundle, TheKeyIsASideChainOfTheMainInput)
{
    // The plug-in belongs to the world and is not freed here; the same goes for the ports taken
    // from it below.
    const auto* plugin =
        lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uri (TAVRO_LV2_URI));
    ASSERT_NE (plugin, nullptr);
    const std::string pg = "http://lv2plug.in/ns/ext/port-groups#";
    const auto mainGroup = objects (uri (TAVRO_LV2_URI), pg + "mainInput");
    ASSERT_EQ (mainGroup.size(), 1u);

    std::vector<std::string> keyGroups;
    for (const auto* symbol : { "audio_in_1", "audio_in_2", "audio_in_3", "audio_in_4" })
    {
        auto* symbolNode = lilv_new_string (world.get(), symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbolNode);
        lilv_node_free (symbolNode);
        ASSERT_NE (port, nullptr) << symbol;

        // The names differ only in their last digit, so string order is enough: "audio_in_2" sorts
        // before "audio_in_3", "audio_in_4" after it. A two-digit number would break this, as
        // "audio_in_10" also sorts before "audio_in_3".
        const bool isKey = std::string (symbol) >= "audio_in_3";
        // Comparing with isKey checks both directions: the key ports must have the property and
        // the main ports must not.
        EXPECT_EQ (lilv_port_has_property (plugin, port, uri (LV2_CORE_PREFIX "isSideChain")), isKey)
            << symbol;
        EXPECT_EQ (lilv_port_has_property (plugin, port, uri (LV2_CORE__connectionOptional)), isKey)
            << symbol;

        auto* group = lilv_port_get (plugin, port, uri (pg + "group"));
        ASSERT_NE (group, nullptr) << symbol;
        // True for the main ports, false for the key's: a key port placed in the main input's
        // group fails here.
        EXPECT_EQ (std::string (lilv_node_as_uri (group)) == mainGroup[0], ! isKey) << symbol;
        if (isKey)
            keyGroups.push_back (lilv_node_as_uri (group));
        lilv_node_free (group);
    }

    ASSERT_EQ (keyGroups.size(), 2u);
    EXPECT_EQ (keyGroups[0], keyGroups[1]) << "one group for both sides";
    // The link goes from the key's group to the main input's group, and it must be the only one.
    EXPECT_EQ (objects (uri (keyGroups[0]), pg + "sideChainOf"), std::vector<std::string> { mainGroup[0] });
    EXPECT_EQ (objects (uri (keyGroups[0]), LV2_CORE__name), std::vector<std::string> { "Key" });
}
