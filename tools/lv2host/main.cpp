// tavro-lv2host: renders a WAV file through an installed LV2 plug-in and times its run() calls.
//
// A deliberately small lilv host, independent of JUCE, so that the tests and the benchmarks see the
// built LV2 bundle the way a plain LV2 host does: parameters arrive as patch:Set messages on the
// control atom port, control ports take plain values, and nothing but the bundle's own TTL says
// what the plug-in is.

#include <lilv/lilv.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/urid/urid.h>
#include <serd/serd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/WavFiles.h"

namespace
{
// lv2:isSideChain, which older LV2 headers do not name.
const char* const kIsSideChain = LV2_CORE_PREFIX "isSideChain";

const char* const kUsage =
    "usage: tavro-lv2host [-b BLOCK] [-n PASSES] [-c SYMBOL VALUE]... [-p PARAM VALUE]... [-k KEY.wav [-K "
    "FRAME]]\n"
    "                     [-s STATE.ttl] [-S STATE.ttl] [-o OUT.wav] IN.wav URI\n"
    "       tavro-lv2host -l URI\n"
    "  -b  frames per run() call (default 512)\n"
    "  -n  passes over the whole input with one instance; the fastest counts (default 1)\n"
    "  -c  a control input port, by symbol, as a plain value\n"
    "  -p  a patch parameter (IRI or the part after its last ':', '/' or '#'), as a plain value,\n"
    "      sent once as patch:Set before the first block\n"
    "  -k  KEY into the side-chain inputs (lv2:isSideChain), which are otherwise left unconnected; a\n"
    "      mono KEY feeds the first of them only\n"
    "  -K  unconnect the side-chain inputs from this frame on, as a host unrouting them mid-stream\n"
    "  -s  restore this saved state (Turtle, as -S writes it) before the first block; a file that is no\n"
    "      whole state of the plug-in is refused\n"
    "  -S  save the plug-in's state (Turtle) after the last pass\n"
    "  -o  the output of the last pass as a 32-bit float WAV\n"
    "  -l  list the plug-in's control ports and patch parameters\n"
    "The plug-in is looked up in LV2_PATH (or lilv's default path).\n";

// Exit codes: 1 bad arguments or files, 2 the plug-in cannot be hosted here.
[[noreturn]] void fail (int code, const std::string& message)
{
    std::fprintf (stderr, "tavro-lv2host: %s\n", message.c_str());
    std::exit (code);
}

// strtod has to use up the text to its end, which refuses an empty argument and "3dB", and the
// result has to be finite, which refuses "nan" and "inf". The caller's variable is written either
// way.
bool parseNumber (const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod (text, &end);
    return end != text && *end == '\0' && std::isfinite (value);
}

// Gives each URI a number for the whole run. The forge, the plug-in and the state functions have
// to share one such map, since a number has a meaning only within the map that issued it. Entries
// are never removed, so a number once given stays valid.
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    // Indexed by URID. The empty entry takes up index 0, which LV2 reserves as "no URID", so the
    // first mapped URI gets 1.
    std::vector<std::string> uris { "" };

    LV2_URID map (const char* uri)
    {
        const auto it = ids.find (uri);
        if (it != ids.end())
            return it->second;
        // Appended first, so that the new index is size - 1: with the placeholder alone in the
        // vector, the size becomes 2 and the number 1.
        uris.emplace_back (uri);
        return ids[uri] = (LV2_URID) (uris.size() - 1);
    }

    static LV2_URID mapCallback (LV2_URID_Map_Handle h, const char* uri)
    {
        return static_cast<UridMap*> (h)->map (uri);
    }

    // The reverse lookup, by index. A number beyond the table gives null, which is how LV2 reports
    // an unknown URID.
    static const char* unmapCallback (LV2_URID_Unmap_Handle h, LV2_URID id)
    {
        auto* self = static_cast<UridMap*> (h);
        return id < self->uris.size() ? self->uris[id].c_str() : nullptr;
    }
};

// Owns a lilv node and frees it at the end of its scope. Copying is disabled, because two owners
// would free the node twice. The conversion lets it stand wherever lilv takes a const node.
struct Node
{
    LilvNode* node;
    explicit Node (LilvNode* n)
        : node (n)
    {
    }
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    operator const LilvNode*() const { return node; }
};

struct Parameter
{
    std::string iri, shortName;
    LV2_URID urid = 0, range = 0;
    // NAN stands for a value the plug-in's data does not give. Comparisons with NAN are false, so
    // in main's range check a missing bound does not limit anything.
    double minimum = NAN, maximum = NAN, fallback = NAN;
};

// Cuts after the last separator: "urn:plug#gain" gives "gain". A text without a separator comes
// back whole, and one that ends in a separator gives an empty name.
std::string shortNameOf (const std::string& iri)
{
    const auto cut = iri.find_last_of (":/#");
    return cut == std::string::npos ? iri : iri.substr (cut + 1);
}

// The number a subject has for a predicate, from a float or an integer node. A missing value or
// one of another type gives NAN. lilv hands out a node of its own here, so it is freed after the
// number is read.
double numberOf (LilvWorld* world, const LilvNode* subject, const char* predicate)
{
    Node p (lilv_new_uri (world, predicate));
    LilvNode* value = lilv_world_get (world, subject, p, nullptr);
    const double result = value != nullptr && lilv_node_is_float (value) ? lilv_node_as_float (value)
                          : value != nullptr && lilv_node_is_int (value) ? (double) lilv_node_as_int (value)
                                                                         : NAN;
    lilv_node_free (value);
    return result;
}

// Finds the parameters through the patch:writable statements about the plug-in, then looks up type
// and range for each. The result is sorted by IRI, so the listing does not depend on the order in
// which lilv finds them.
std::vector<Parameter> writableParameters (LilvWorld* world, const LilvPlugin* plugin, UridMap& urids)
{
    std::vector<Parameter> result;
    Node writable (lilv_new_uri (world, LV2_PATCH__writable));
    Node range (lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#range"));
    LilvNodes* nodes = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable, nullptr);
    LILV_FOREACH (nodes, i, nodes)
    {
        const LilvNode* iri = lilv_nodes_get (nodes, i);
        if (! lilv_node_is_uri (iri))
            continue;
        Parameter p;
        p.iri = lilv_node_as_uri (iri);
        p.shortName = shortNameOf (p.iri);
        p.urid = urids.map (p.iri.c_str());
        LilvNode* r = lilv_world_get (world, iri, range, nullptr);
        // The declared type decides later which atom patchMessages writes. A parameter without a
        // usable rdfs:range is taken as a float.
        p.range = urids.map (r != nullptr && lilv_node_is_uri (r) ? lilv_node_as_uri (r) : LV2_ATOM__Float);
        lilv_node_free (r);
        p.minimum = numberOf (world, iri, LV2_CORE__minimum);
        p.maximum = numberOf (world, iri, LV2_CORE__maximum);
        p.fallback = numberOf (world, iri, LV2_CORE__default);
        result.push_back (p);
    }
    lilv_nodes_free (nodes);
    std::sort (result.begin(), result.end(), [] (const auto& a, const auto& b) { return a.iri < b.iri; });
    return result;
}

// A full IRI returns at once, while a short name is searched to the end to find out whether a
// second parameter shares it. The reference points into the vector passed in, so that vector must
// outlive it and stay unchanged.
const Parameter& findParameter (const std::vector<Parameter>& params, const std::string& name)
{
    const Parameter* found = nullptr;
    for (const auto& p : params)
    {
        if (p.iri == name)
            return p;
        if (p.shortName == name)
        {
            if (found != nullptr)
                fail (1, "parameter '" + name + "' is ambiguous: give its full IRI");
            found = &p;
        }
    }
    if (found == nullptr)
        fail (1, "the plug-in has no writable parameter '" + name + "' (see -l)");
    return *found;
}

enum class PortKind
{
    audioIn,
    audioOut,
    controlIn,
    controlOut,
    atomIn,
    atomOut,
    cv,
    unused
};

// One port with its storage; kind decides which member is in use. Audio and CV ports fill samples,
// atom ports fill atoms, and control ports use value. The plug-in is given the addresses of these
// buffers, so they must not be resized once connected.
struct Port
{
    PortKind kind = PortKind::unused;
    std::string symbol;
    float value = 0.0f;
    // Set when the port's lv2:designation is lv2:control; main prefers such a port for the
    // parameter messages.
    bool isControlAtom = false;
    std::vector<float> samples;   // audio and CV ports
    std::vector<uint64_t> atoms;  // atom ports (8-byte aligned)
};

using Input = wavfiles::Audio;

// Places no upper limit on the channels here, because main compares them with the plug-in's audio
// inputs.
Input readWav (const std::string& path)
{
    std::string error;
    auto audio = wavfiles::read (path, error);
    if (! audio.has_value())
        fail (1, error);
    return std::move (*audio);
}

void writeWav (const std::string& path, const std::vector<std::vector<float>>& channels, double rate)
{
    if (std::string error; ! wavfiles::write (path, channels, rate, error))
        fail (1, error);
}

std::string formatValue (double v)
{
    char text[64];
    std::snprintf (text, sizeof text, "%g", v);
    return text;
}

// Works from the plug-in's data alone, without an instance. Audio ports and control inputs are
// shown; control outputs, CV and atom ports are passed over, and the patch parameters follow.
void listPlugin (LilvWorld* world, const LilvPlugin* plugin, UridMap& urids)
{
    LilvNode* name = lilv_plugin_get_name (plugin);
    std::printf ("%s\n  name: %s\n", lilv_node_as_uri (lilv_plugin_get_uri (plugin)),
                 name != nullptr ? lilv_node_as_string (name) : "?");
    lilv_node_free (name);
    Node control (lilv_new_uri (world, LV2_CORE__ControlPort));
    Node input (lilv_new_uri (world, LV2_CORE__InputPort));
    Node audio (lilv_new_uri (world, LV2_CORE__AudioPort));
    Node sideChain (lilv_new_uri (world, kIsSideChain));
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        if (lilv_port_is_a (plugin, port, audio))
        {
            std::printf ("  audio %s %s%s\n", lilv_port_is_a (plugin, port, input) ? "in" : "out",
                         lilv_node_as_string (lilv_port_get_symbol (plugin, port)),
                         lilv_port_has_property (plugin, port, sideChain) ? " (side chain)" : "");
            continue;
        }
        if (! lilv_port_is_a (plugin, port, control) || ! lilv_port_is_a (plugin, port, input))
            continue;
        // lilv fills in each of the three only if the port declares it, so a missing one stays
        // null and is shown as "?".
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range (plugin, port, &def, &min, &max);
        std::printf ("  control %s: %s .. %s, default %s\n",
                     lilv_node_as_string (lilv_port_get_symbol (plugin, port)),
                     min ? lilv_node_as_string (min) : "?", max ? lilv_node_as_string (max) : "?",
                     def ? lilv_node_as_string (def) : "?");
        lilv_node_free (def);
        lilv_node_free (min);
        lilv_node_free (max);
    }
    for (const auto& p : writableParameters (world, plugin, urids))
        std::printf ("  parameter %s (%s): %s .. %s, default %s\n", p.shortName.c_str(), p.iri.c_str(),
                     formatValue (p.minimum).c_str(), formatValue (p.maximum).c_str(),
                     formatValue (p.fallback).c_str());
}

struct Options
{
    int block = 512, passes = 1;
    bool list = false;
    std::vector<std::pair<std::string, double>> controls, params;
    std::string output, input, uri, key, stateIn, stateOut;
    // -1 means the key stays connected throughout; 0 is a real frame and unconnects it from the
    // very start.
    long unrouteKeyAt = -1;
};

Options parseArguments (int argc, char** argv)
{
    Options o;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        // Has to run before argv is advanced: the last valid index is argc - 1, so an option as
        // the last argument fails when it asks for even one value.
        const auto need = [&] (int n)
        {
            if (i + n >= argc)
                fail (1, a + " needs " + std::to_string (n) + " value(s)\n" + kUsage);
        };
        double v = 0.0;
        if (a == "-h" || a == "--help")
        {
            std::fputs (kUsage, stdout);
            std::exit (0);
        }
        else if (a == "-b" || a == "-n")
        {
            need (1);
            // The bounds and the floor test make the cast to int exact. -b and -n share the same
            // limits.
            if (! parseNumber (argv[++i], v) || v < 1 || v > 65536 || v != std::floor (v))
                fail (1, a + " takes a whole number from 1 to 65536, not '" + argv[i] + "'");
            (a == "-b" ? o.block : o.passes) = (int) v;
        }
        else if (a == "-c" || a == "-p")
        {
            need (2);
            // The value after the name is read as a number straight away, so a negative one such
            // as -12 is not taken for an option.
            const std::string key = argv[++i];
            if (! parseNumber (argv[++i], v))
                fail (1, a + " " + key + ": '" + argv[i] + "' is not a number");
            (a == "-c" ? o.controls : o.params).emplace_back (key, v);
        }
        else if (a == "-o" || a == "-s" || a == "-S")
        {
            need (1);
            (a == "-o" ? o.output : a == "-s" ? o.stateIn : o.stateOut) = argv[++i];
        }
        else if (a == "-k")
        {
            need (1);
            o.key = argv[++i];
        }
        else if (a == "-K")
        {
            need (1);
            if (! parseNumber (argv[++i], v) || v < 0 || v != std::floor (v))
                fail (1, "-K takes a frame number, not '" + std::string (argv[i]) + "'");
            o.unrouteKeyAt = (long) v;
        }
        else if (a == "-l")
            o.list = true;
        else if (a.size() > 1 && a[0] == '-')
            fail (1, "unknown option " + a + "\n" + kUsage);
        else
            positional.push_back (a);
    }
    if (o.list && positional.size() == 1)
        o.uri = positional[0];
    else if (! o.list && positional.size() == 2)
    {
        o.input = positional[0];
        o.uri = positional[1];
    }
    else
        fail (1, std::string ("wrong number of arguments\n") + kUsage);
    if (! o.output.empty() && (o.output == o.input || o.output == o.key))
        fail (1, "the output would overwrite the input '" + o.output + "'");
    // Tested after the loop, so that -K may stand before -k on the command line.
    if (o.unrouteKeyAt >= 0 && o.key.empty())
        fail (1, "-K needs a key (-k)");
    return o;
}

// The patch:Set messages, one per parameter, as the body of an atom:Sequence at frame 0.
std::vector<uint8_t> patchMessages (const std::vector<std::pair<const Parameter*, double>>& values,
                                    UridMap& urids)
{
    // Room for the sequence head and its messages. A message takes 72 bytes: 8 for its time, 16
    // for the object's head and 24 for each of its two properties. 128 per message therefore
    // leaves a margin, and the forge, which writes into a fixed buffer, does not run out.
    std::vector<uint8_t> buffer (256 + 128 * values.size());
    LV2_URID_Map map { &urids, UridMap::mapCallback };
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &map);
    lv2_atom_forge_set_buffer (&forge, buffer.data(), buffer.size());
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    for (const auto& [p, value] : values)
    {
        LV2_Atom_Forge_Frame object;
        // All events sit at frame 0, so the plug-in meets them in command-line order, and a
        // parameter given twice ends at its later value.
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, p->urid);
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
        // The atom has to be of the type the parameter declares. Integers are rounded, not cut, so
        // 2.6 is sent as 3, and for a boolean any value but 0 is true. A range outside these five
        // types ends the run.
        if (p->range == urids.map (LV2_ATOM__Double))
            lv2_atom_forge_double (&forge, value);
        else if (p->range == urids.map (LV2_ATOM__Int))
            lv2_atom_forge_int (&forge, (int32_t) std::lround (value));
        else if (p->range == urids.map (LV2_ATOM__Long))
            lv2_atom_forge_long (&forge, (int64_t) std::llround (value));
        else if (p->range == urids.map (LV2_ATOM__Bool))
            lv2_atom_forge_bool (&forge, value != 0.0);
        else if (p->range == urids.map (LV2_ATOM__Float))
            lv2_atom_forge_float (&forge, (float) value);
        else
            fail (1, "parameter '" + p->shortName + "' is not numeric");
        // The forge keeps its open frames as a stack and adds what is written to the size of each,
        // so the object has to be closed before the next event starts and the sequence last.
        lv2_atom_forge_pop (&forge, &object);
    }
    lv2_atom_forge_pop (&forge, &sequence);
    // The sequence's own size field is complete now, so the buffer is cut to the 8-byte atom head
    // plus the body. With no parameters 16 bytes remain, a valid empty sequence.
    const auto* atom = reinterpret_cast<const LV2_Atom*> (buffer.data());
    buffer.resize (sizeof (LV2_Atom) + atom->size);
    return buffer;
}

// Control input ports by symbol, as lilv's state functions ask for and give them.
struct PortValues
{
    // Points at main's ports, so a restored value lands directly in the float that the plug-in's
    // control port is connected to.
    std::vector<Port>* ports;
    LV2_URID floatType;

    // Called once per saved port value. A symbol that names no control input, or a value that is
    // not a float, is ignored and leaves the port as it was. As main applies -c before it
    // restores, a value in the state replaces one from -c.
    static void set (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto* values = static_cast<PortValues*> (self);
        for (auto& port : *values->ports)
            if (port.symbol == symbol && port.kind == PortKind::controlIn && type == values->floatType &&
                size == sizeof (float))
                std::memcpy (&port.value, value, sizeof (float));
    }

    // Hands lilv a pointer to the port's current value instead of a copy, so the ports have to
    // stay in place while the state is built. Null tells lilv there is no such control input.
    static const void* get (const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto* values = static_cast<PortValues*> (self);
        for (auto& port : *values->ports)
            if (port.symbol == symbol && port.kind == PortKind::controlIn)
            {
                *size = sizeof (float);
                *type = values->floatType;
                return &port.value;
            }
        return nullptr;
    }
};

// Why a text is no saved state of the plug-in lilv can restore, or nothing when it is one. lilv
// 0.24 reads a document that describes no preset through a null node and crashes, and one cut
// short it reads as far as it can, printing the parser's errors, and restores what it found: so
// the whole text must parse (with the prefixes lilv declares for a state) and describe a
// pset:Preset that lv2:appliesTo the plug-in, before lilv sees it.
std::string whyNotAState (const std::string& text, const std::string& pluginUri)
{
    // What the parser's callbacks gather. Turtle may state a subject's type and its plug-in in
    // either order, so both are only collected here and compared after the whole text is read.
    struct Check
    {
        SerdEnv* env = nullptr;
        std::string error;
        std::vector<std::string> presets;
        std::multimap<std::string, std::string> appliesTo;

        // Turns a node into its full text, so that a prefixed name and the same IRI written out
        // compare equal. Blank nodes keep their label behind "_:", which keeps them apart from
        // IRIs, and a node that cannot be expanded gives an empty text.
        std::string name (const SerdNode* node) const
        {
            if (node->type == SERD_BLANK)
                return "_:" + std::string ((const char*) node->buf, node->n_bytes);
            SerdNode full = serd_env_expand_node (env, node);
            std::string result (full.buf != nullptr ? (const char*) full.buf : "", full.n_bytes);
            serd_node_free (&full);
            return result;
        }
    } check;

    SerdNode base = SERD_NODE_NULL;
    check.env = serd_env_new (&base);
    for (const auto& [prefix, uri] :
         { std::pair ("atom", LV2_ATOM_PREFIX), std::pair ("lv2", LV2_CORE_PREFIX),
           std::pair ("pset", LV2_PRESETS_PREFIX),
           std::pair ("rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"),
           std::pair ("rdfs", "http://www.w3.org/2000/01/rdf-schema#"), std::pair ("state", LV2_STATE_PREFIX),
           std::pair ("xsd", "http://www.w3.org/2001/XMLSchema#") })
        serd_env_set_prefix_from_strings (check.env, (const uint8_t*) prefix, (const uint8_t*) uri);

    // Follows the base and prefix declarations in the text itself, so that names after them expand
    // correctly. These lambdas capture nothing, because serd takes plain C function pointers; the
    // Check reaches them through self.
    const auto onBase = [] (void* self, const SerdNode* uri)
    { return serd_env_set_base_uri (static_cast<Check*> (self)->env, uri); };
    const auto onPrefix = [] (void* self, const SerdNode* name, const SerdNode* uri)
    { return serd_env_set_prefix (static_cast<Check*> (self)->env, name, uri); };
    // Records two kinds of statement, a subject being a pset:Preset and a subject applying to a
    // plug-in. The others are parsed but not kept.
    const auto onStatement = [] (void* self, SerdStatementFlags, const SerdNode*, const SerdNode* subject,
                                 const SerdNode* predicate, const SerdNode* object, const SerdNode*,
                                 const SerdNode*)
    {
        auto& c = *static_cast<Check*> (self);
        const auto p = c.name (predicate);
        if (p == "http://www.w3.org/1999/02/22-rdf-syntax-ns#type" && c.name (object) == LV2_PRESETS__Preset)
            c.presets.push_back (c.name (subject));
        else if (p == LV2_CORE__appliesTo)
            c.appliesTo.emplace (c.name (subject), c.name (object));
        return SERD_SUCCESS;
    };
    const auto onError = [] (void* self, const SerdError* e)
    {
        auto& c = *static_cast<Check*> (self);
        // Only the first error is kept, as the later ones are often consequences of it.
        if (c.error.empty())
        {
            char message[256] = {};
            va_list args;
            // serd passes a pointer to its own argument list, so the text is formatted from a copy
            // and the original stays usable. A message longer than 255 characters is cut.
            va_copy (args, *e->args);
            std::vsnprintf (message, sizeof (message), e->fmt, args);
            va_end (args);
            std::string said (message);
            // Trailing line ends and spaces go, since the message is put between parentheses.
            while (! said.empty() && (said.back() == '\n' || said.back() == ' '))
                said.pop_back();
            c.error = "line " + std::to_string (e->line) + ": " + said;
        }
        return SERD_SUCCESS;
    };

    SerdReader* reader =
        serd_reader_new (SERD_TURTLE, &check, nullptr, onBase, onPrefix, onStatement, nullptr);
    // With this sink, errors come to onError instead of being printed by serd, so the reason can
    // be part of this program's own message.
    serd_reader_set_error_sink (reader, onError, &check);
    const auto status = serd_reader_read_string (reader, (const uint8_t*) text.c_str());
    serd_reader_free (reader);
    serd_env_free (check.env);

    // SERD_FAILURE is serd's non-fatal status, so by itself it does not refuse the text. A
    // reported error does, whatever the status.
    if (! check.error.empty() || (status != SERD_SUCCESS && status != SERD_FAILURE))
        return "is not whole Turtle (" +
               (check.error.empty() ? std::string ("it cannot be read") : check.error) + ")";
    if (check.presets.empty())
        return "holds no LV2 state (no pset:Preset)";
    // One document may hold several presets, and a preset may apply to several plug-ins, hence the
    // multimap. A single match is enough for the text to be accepted.
    for (const auto& preset : check.presets)
        for (auto [it, end] = check.appliesTo.equal_range (preset); it != end; ++it)
            if (it->second == pluginUri)
                return {};
    return "holds no state of <" + pluginUri + "> (no pset:Preset with lv2:appliesTo it)";
}

// lilv crashes on a relative folder in LV2_PATH, so every entry is made absolute first.
void makeLv2PathAbsolute()
{
    // Has to run before lilv loads its world, which is when the variable is read. If it is unset,
    // it stays unset and lilv uses its default path.
    const char* path = std::getenv ("LV2_PATH");
    if (path == nullptr)
        return;
    std::string result, entry;
    std::string rest = path;
    char* cwd = ::getcwd (nullptr, 0);
    if (cwd == nullptr)
        fail (1, "cannot read the current folder");
    // Splits at the colons and drops empty entries: in the folder /work, "build::/opt/lv2" becomes
    // "/work/build:/opt/lv2". Without a further colon, find gives npos, which min turns into the
    // end of the text; start then moves past the size and ends the loop.
    for (size_t start = 0; start <= rest.size();)
    {
        const auto end = std::min (rest.find (':', start), rest.size());
        entry = rest.substr (start, end - start);
        if (! entry.empty())
            result +=
                (result.empty() ? "" : ":") + (entry[0] == '/' ? entry : std::string (cwd) + "/" + entry);
        start = end + 1;
    }
    // getcwd allocated this buffer itself, as it was given a null one, so it is released with
    // free.
    std::free (cwd);
    ::setenv ("LV2_PATH", result.c_str(), 1);
}
}  // namespace

// Arguments, input files, ports, values and the saved state are checked before the plug-in is
// instantiated, so a refused request does not get as far as an instance. Then follow connecting,
// restoring, activating and the timed passes, and after them the state, the summary and the WAV.
int main (int argc, char** argv)
{
    const Options opt = parseArguments (argc, argv);
    makeLv2PathAbsolute();

    // Declared first, so that it outlives every node made from it.
    const std::unique_ptr<LilvWorld, void (*) (LilvWorld*)> worldOwner (lilv_world_new(), lilv_world_free);
    LilvWorld* world = worldOwner.get();
    lilv_world_load_all (world);
    Node uriNode (lilv_new_uri (world, opt.uri.c_str()));
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    if (plugin == nullptr)
        fail (2, "no LV2 plug-in <" + opt.uri + "> in LV2_PATH");
    if (! lilv_plugin_verify (plugin))
        fail (2, "<" + opt.uri + "> fails lilv's verification");

    // The one map for this run; its address goes into the features and into the lilv state calls,
    // so it has to live until the instance is freed.
    UridMap urids;
    if (opt.list)
    {
        listPlugin (world, plugin, urids);
        return 0;
    }

    Input in = readWav (opt.input);
    Input key;
    if (! opt.key.empty())
    {
        key = readWav (opt.key);
        if (key.rate != in.rate)
            fail (1, "'" + opt.key + "' is at " + formatValue (key.rate) + " Hz and '" + opt.input + "' at " +
                         formatValue (in.rate) + " Hz: the key needs the input's sample rate");
    }
    const int block = opt.block;

    // Features: URIDs, the block-length options JUCE's wrapper insists on, and bounded blocks.
    LV2_URID_Map map { &urids, UridMap::mapCallback };
    LV2_URID_Unmap unmap { &urids, UridMap::unmapCallback };
    // The last block, and one cut short by -K, can be of any length down to a single frame, so the
    // minimum is 1 and the maximum is the block size.
    const int32_t minBlock = 1, maxBlock = block, sequenceSize = 65536;
    const float rate = (float) in.rate;
    const LV2_URID intType = urids.map (LV2_ATOM__Int), floatType = urids.map (LV2_ATOM__Float);
    // The entries point at the local values above, which therefore have to outlive the instance.
    // The all-zero entry ends the list for the plug-in.
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType,
          &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType,
          &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType,
          &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType,
          &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &map }, unmapFeature { LV2_URID__unmap, &unmap },
        optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) },
        boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // Ends with null, as LV2 expects. The same list is used for instantiating and for restoring
    // and saving the state.
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    // Features a plug-in may require here. The last three carry no data and are therefore absent
    // from the list passed on. inPlaceBroken can be accepted because each audio port has a buffer
    // of its own, so input and output do not overlap.
    const std::vector<std::string> supported { LV2_URID__map,          LV2_URID__unmap,
                                               LV2_OPTIONS__options,   LV2_BUF_SIZE__boundedBlockLength,
                                               LV2_CORE__isLive,       LV2_CORE__inPlaceBroken,
                                               LV2_CORE__hardRTCapable };
    LilvNodes* required = lilv_plugin_get_required_features (plugin);
    LILV_FOREACH (nodes, i, required)
    {
        const std::string f = lilv_node_as_uri (lilv_nodes_get (required, i));
        if (std::find (supported.begin(), supported.end(), f) == supported.end())
            fail (2, "the plug-in needs the feature <" + f + ">, which this host does not offer");
    }
    lilv_nodes_free (required);

    // Ports.
    Node audioClass (lilv_new_uri (world, LV2_CORE__AudioPort)),
        controlClass (lilv_new_uri (world, LV2_CORE__ControlPort)),
        cvClass (lilv_new_uri (world, LV2_CORE__CVPort)),
        atomClass (lilv_new_uri (world, LV2_ATOM__AtomPort)),
        inputClass (lilv_new_uri (world, LV2_CORE__InputPort)),
        optional (lilv_new_uri (world, LV2_CORE__connectionOptional)),
        minimumSize (lilv_new_uri (world, LV2_RESIZE_PORT__minimumSize)),
        designation (lilv_new_uri (world, LV2_CORE__designation)),
        controlDesignation (lilv_new_uri (world, LV2_CORE__control)),
        sideChain (lilv_new_uri (world, kIsSideChain));

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    // Sized once and not resized later, since portValues and the connected plug-in hold pointers
    // into it.
    std::vector<Port> ports (numPorts);
    // Port indices by role, in the plug-in's order. The place in audioIns or audioOuts is the
    // channel number of the input file or the result.
    std::vector<size_t> audioIns, audioOuts, atomIns, atomOuts, keyIns;
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* lp = lilv_plugin_get_port_by_index (plugin, i);
        Port& port = ports[i];
        port.symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, lp));
        const bool isInput = lilv_port_is_a (plugin, lp, inputClass);
        if (lilv_port_is_a (plugin, lp, audioClass))
        {
            port.kind = isInput ? PortKind::audioIn : PortKind::audioOut;
            port.samples.assign ((size_t) block, 0.0f);
            // Side-chain inputs are kept out of audioIns, so they neither count as input channels
            // nor receive the input's audio.
            const bool isKey = isInput && lilv_port_has_property (plugin, lp, sideChain);
            (isKey ? keyIns : isInput ? audioIns : audioOuts).push_back (i);
        }
        else if (lilv_port_is_a (plugin, lp, controlClass) || lilv_port_is_a (plugin, lp, cvClass))
        {
            LilvNode *def = nullptr, *min = nullptr;
            lilv_port_get_range (plugin, lp, &def, &min, nullptr);
            // A port starts at its default, failing that at its minimum, failing that at 0.
            // Control ports then keep this value unless -c or a state changes it, and a CV port
            // gets it across its whole buffer.
            port.value = def != nullptr   ? lilv_node_as_float (def)
                         : min != nullptr ? lilv_node_as_float (min)
                                          : 0.0f;
            lilv_node_free (def);
            lilv_node_free (min);
            const bool cv = lilv_port_is_a (plugin, lp, cvClass);
            port.kind = cv ? PortKind::cv : isInput ? PortKind::controlIn : PortKind::controlOut;
            if (cv)
                port.samples.assign ((size_t) block, port.value);
        }
        else if (lilv_port_is_a (plugin, lp, atomClass))
        {
            port.kind = isInput ? PortKind::atomIn : PortKind::atomOut;
            // At least 8192 bytes; a larger rsz:minimumSize raises it.
            size_t bytes = 8192;
            if (LilvNodes* sizes = lilv_port_get_value (plugin, lp, minimumSize))
            {
                bytes = std::max (bytes, (size_t) lilv_node_as_int (lilv_nodes_get_first (sizes)));
                lilv_nodes_free (sizes);
            }
            // Counted in 8-byte words, rounded up, with 8 words to spare. Without parameters this
            // is 8199 / 8 = 1024, plus 8, so 1032 words. Each -p adds 256 bytes, more than its
            // message takes, so the copy of the messages before the first run() fits.
            port.atoms.assign ((bytes + 64 * opt.params.size() * 4 + 7) / 8 + 8, 0);
            if (LilvNodes* d = lilv_port_get_value (plugin, lp, designation))
            {
                port.isControlAtom = lilv_nodes_contains (d, controlDesignation);
                lilv_nodes_free (d);
            }
            (isInput ? atomIns : atomOuts).push_back (i);
        }
        else if (! lilv_port_has_property (plugin, lp, optional))
            fail (2, "port '" + port.symbol + "' is of a type this host does not support");
    }
    if (audioIns.empty() || audioOuts.empty())
        fail (2, "the plug-in has no audio input or no audio output");
    // A mono file is played into each main input. Otherwise the counts must be equal, as nothing
    // here mixes or drops channels.
    if (in.channels != 1 && in.channels != (int) audioIns.size())
        fail (1, "'" + opt.input + "' has " + std::to_string (in.channels) + " channels; the plug-in takes " +
                     std::to_string (audioIns.size()));
    // A key may have fewer channels than the side chain, which leaves the remaining inputs
    // unconnected, but not more, since the surplus would go unheard.
    if (! opt.key.empty() && (keyIns.empty() || key.channels > (int) keyIns.size()))
        fail (1, "'" + opt.key + "' has " + std::to_string (key.channels) +
                     " channels; the plug-in's side chain takes " + std::to_string (keyIns.size()));

    for (const auto& control : opt.controls)
    {
        const auto& symbol = control.first;
        const auto value = control.second;
        // Looks among the control inputs alone, so the symbol of an output or an audio port is
        // reported as missing.
        auto it = std::find_if (ports.begin(), ports.end(),
                                [&] (const Port& p)
                                { return p.symbol == symbol && p.kind == PortKind::controlIn; });
        if (it == ports.end())
            fail (1, "the plug-in has no control input '" + symbol + "' (see -l)");
        it->value = (float) value;
    }

    // paramValues keeps pointers into this vector, which is why it is const and lives as long as
    // they do.
    const auto parameters = writableParameters (world, plugin, urids);
    std::vector<std::pair<const Parameter*, double>> paramValues;
    for (const auto& [name, value] : opt.params)
    {
        const Parameter& p = findParameter (parameters, name);
        if (value < p.minimum || value > p.maximum)
            fail (1, "parameter '" + p.shortName + "' takes " + formatValue (p.minimum) + " .. " +
                         formatValue (p.maximum) + ", not " + formatValue (value));
        paramValues.emplace_back (&p, value);
    }
    // Starts with the first atom input and lets a port designated as lv2:control replace it.
    // SIZE_MAX means there is none, which matters only if there are parameters to send.
    size_t controlAtomIn = atomIns.empty() ? SIZE_MAX : atomIns[0];
    for (auto i : atomIns)
        if (ports[i].isControlAtom)
            controlAtomIn = i;
    if (! paramValues.empty() && controlAtomIn == SIZE_MAX)
        fail (2, "the plug-in has no atom input for patch:Set");
    const auto messages = patchMessages (paramValues, urids);

    // A saved state to restore, read before anything runs.
    PortValues portValues { &ports, floatType };
    std::unique_ptr<LilvState, void (*) (LilvState*)> restoring (nullptr, lilv_state_free);
    if (! opt.stateIn.empty())
    {
        std::ifstream file (opt.stateIn, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        // A file that could not be opened has failed without reaching its end and is refused here.
        // An empty file passes this test and is refused by whyNotAState.
        if (! file.good() && ! file.eof())
            fail (1, "cannot read '" + opt.stateIn + "'");
        if (const auto why = whyNotAState (text.str(), opt.uri); ! why.empty())
            fail (1, "'" + opt.stateIn + "' " + why);
        // Only parsed here; the restore has to wait until there is an instance and its ports are
        // connected.
        restoring.reset (lilv_state_new_from_string (world, &map, text.str().c_str()));
        if (restoring == nullptr)
            fail (1, "'" + opt.stateIn + "' is not an LV2 state");
    }

    LilvInstance* instance = lilv_plugin_instantiate (plugin, in.rate, features);
    if (instance == nullptr)
        fail (2, "the plug-in failed to instantiate");
    // A side-chain input gets the key's channel of the same number; without one it stays unconnected.
    const auto keyChannelOf = [&] (uint32_t port)
    {
        const auto it = std::find (keyIns.begin(), keyIns.end(), (size_t) port);
        return it == keyIns.end() ? -1 : (int) (it - keyIns.begin());
    };
    // Connects the side-chain inputs that have a channel in the key and sets the rest to null,
    // LV2's way of leaving a port unconnected. With a mono key and two inputs, the first gets the
    // key and the second null. It is called again at the start of each pass and, with false, at
    // the frame of -K.
    auto connectKey = [&] (bool routed)
    {
        for (size_t k = 0; k < keyIns.size(); ++k)
            lilv_instance_connect_port (instance, (uint32_t) keyIns[k],
                                        routed && (int) k < key.channels ? ports[keyIns[k]].samples.data()
                                                                         : nullptr);
    };
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        Port& p = ports[i];
        // Picks the storage by what the port filled: samples, then atoms, then the single value.
        // An optional port of an unsupported type has none of these in use and is connected to
        // null.
        void* where = ! p.samples.empty()          ? (void*) p.samples.data()
                      : ! p.atoms.empty()          ? (void*) p.atoms.data()
                      : p.kind == PortKind::unused ? nullptr
                                                   : (void*) &p.value;
        // Side-chain inputs are left to connectKey, which decides between buffer and null.
        if (keyChannelOf (i) < 0)
            lilv_instance_connect_port (instance, i, where);
    }
    connectKey (! opt.key.empty());

    const LV2_URID sequenceType = urids.map (LV2_ATOM__Sequence), chunkType = urids.map (LV2_ATOM__Chunk);
    std::vector<std::vector<float>> out (audioOuts.size(), std::vector<float> ((size_t) in.frames));
    // True only until the first block of the first pass has been prepared, so further passes do
    // not send the parameters again.
    bool messagesPending = ! paramValues.empty();
    double best = INFINITY;

    // Comes after the ports are connected and before the activation. The -p messages arrive with
    // the first run() and are thus applied on top of the restored state.
    if (restoring != nullptr)
        lilv_state_restore (restoring.get(), instance, PortValues::set, &portValues, 0, features);

    lilv_instance_activate (instance);
    // The instance is not reset between passes, so what it holds at the end of one, such as a
    // decaying tail, carries over into the next. The result buffers are overwritten each time,
    // which leaves the last pass in them.
    for (int pass = 0; pass < opt.passes; ++pass)
    {
        std::chrono::steady_clock::duration spent {};
        // Undoes the unrouting that -K did in the pass before.
        connectKey (! opt.key.empty());
        for (int start = 0, n = 0; start < in.frames; start += n)
        {
            // A block ends where the key is unrouted, so that it goes at exactly that frame.
            n = std::min (block, in.frames - start);
            // With blocks of 512 and -K 700, the blocks are 0 to 511, then 188 frames from 512 to
            // 699, and the next starts at 700. The equality test below depends on this cut, since
            // otherwise no block would start exactly at that frame.
            if (opt.unrouteKeyAt > start)
                n = (int) std::min ((long) n, opt.unrouteKeyAt - start);
            if (opt.unrouteKeyAt == start)
                connectKey (false);

            for (size_t k = 0; k < audioIns.size(); ++k)
            {
                const auto& src = in.data[in.channels == 1 ? 0 : k];
                std::copy_n (src.begin() + start, n, ports[audioIns[k]].samples.begin());
            }
            for (int k = 0; k < std::min (key.channels, (int) keyIns.size()); ++k)
            {
                // Silence after the key's end.
                auto& to = ports[keyIns[(size_t) k]].samples;
                const auto& src = key.data[(size_t) k];
                // The samples the key still has for this block. Once the block starts at or past
                // the key's end the count is 0, and the copy is skipped so that no iterator beyond
                // the data is formed.
                const int have = std::clamp (key.frames - start, 0, n);
                if (have > 0)
                    std::copy_n (src.begin() + start, have, to.begin());
                std::fill (to.begin() + have, to.begin() + n, 0.0f);
            }
            for (auto i : atomIns)
            {
                // Input sequences are written anew for each block. If the first block's messages
                // stayed in the buffer, the plug-in would receive them again with every run().
                auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (ports[i].atoms.data());
                if (i == controlAtomIn && messagesPending)
                    std::memcpy (seq, messages.data(), messages.size());
                else
                {
                    // The size counts the body alone, without any event, so this is an empty
                    // sequence; the time unit 0 stands for frames.
                    seq->atom = { sizeof (LV2_Atom_Sequence_Body), sequenceType };
                    seq->body = { 0, 0 };
                }
            }
            messagesPending = false;
            for (auto i : atomOuts)
            {
                // Before run(), an output atom port tells the plug-in its capacity: a Chunk with
                // the bytes available after the 8-byte head, so 8248 for a port of 1032 words. The
                // plug-in overwrites this with its output, so it has to be set again for each
                // block.
                auto* atom = reinterpret_cast<LV2_Atom*> (ports[i].atoms.data());
                *atom = { (uint32_t) (ports[i].atoms.size() * 8 - sizeof (LV2_Atom)), chunkType };
            }

            // Only run() lies between the two readings, so filling and copying the buffers does
            // not count. The clock is a steady one and cannot jump back when the system time is
            // set.
            const auto before = std::chrono::steady_clock::now();
            lilv_instance_run (instance, (uint32_t) n);
            spent += std::chrono::steady_clock::now() - before;

            for (size_t k = 0; k < audioOuts.size(); ++k)
                std::copy_n (ports[audioOuts[k]].samples.begin(), n, out[k].begin() + start);
        }
        // The fastest pass is the one least disturbed by other work on the machine, so it is the
        // figure the summary reports.
        best = std::min (best, std::chrono::duration<double> (spent).count());
        std::printf ("pass %d: %.6f s\n", pass + 1, std::chrono::duration<double> (spent).count());
    }
    lilv_instance_deactivate (instance);

    if (! opt.stateOut.empty())
    {
        // Taken after deactivation but before the instance is freed, as lilv asks the plug-in
        // itself for its state. Control inputs are added through PortValues::get.
        LilvState* state = lilv_state_new_from_instance (plugin, instance, &map, nullptr, nullptr, nullptr,
                                                         nullptr, PortValues::get, &portValues,
                                                         LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
        // A failed state and a failed conversion both end as a null text and share one message.
        // The text is a separate allocation, so the state can be freed before the text is written,
        // and the text itself is released with lilv_free.
        char* text = state != nullptr
                         ? lilv_state_to_string (world, &map, &unmap, state, "urn:tavro:state", nullptr)
                         : nullptr;
        lilv_state_free (state);
        if (text == nullptr)
            fail (2, "the plug-in's state cannot be saved");
        std::ofstream file (opt.stateOut, std::ios::binary);
        file << text;
        lilv_free (text);
        if (! file.good())
            fail (1, "cannot write '" + opt.stateOut + "'");
    }
    lilv_instance_free (instance);

    double peak = 0.0, squares = 0.0;
    long nonFinite = 0;
    for (const auto& ch : out)
        for (float s : ch)
        {
            // NaN and infinite samples are counted apart and left out of peak and RMS, because a
            // single one would make the RMS useless. The RMS still divides by all samples.
            if (! std::isfinite (s))
            {
                ++nonFinite;
                continue;
            }
            peak = std::max (peak, (double) std::fabs (s));
            squares += (double) s * s;
        }
    // The larger side counts, so a plug-in with one input and two outputs is charged with two
    // channels.
    const double channels = (double) std::max (audioIns.size(), audioOuts.size());
    const double seconds = in.frames / in.rate;

    std::string sent;
    for (const auto& [p, value] : paramValues)
        sent += (sent.empty() ? "" : ",") + p->shortName + "=" + formatValue (value);
    std::string controls;
    for (const auto& [symbol, value] : opt.controls)
        controls += (controls.empty() ? "" : ",") + symbol + "=" + formatValue (value);
    if (! paramValues.empty())
        std::printf ("patch:Set sent before the first block: %s\n", sent.c_str());

    // The speed figures come from the fastest pass. For 10 s of stereo at 48 kHz in 0.05 s,
    // realtime is 10 / 0.05 = 200, and the cost is 1e9 * 0.05 / (480000 * 2), about 52.083 ns per
    // sample and channel. Peak and RMS describe the last pass, which need not be the fastest.
    std::printf (
        "summary: uri=%s params=%s controls=%s channels=%d block=%d passes=%d audio_s=%.3f best_s=%.6f "
        "realtime=%.1f ns_per_sample_ch=%.3f out_peak=%.6f out_rms=%.6f out_nonfinite=%ld\n",
        opt.uri.c_str(), sent.empty() ? "default" : sent.c_str(),
        controls.empty() ? "default" : controls.c_str(), (int) channels, block, opt.passes, seconds, best,
        seconds / best, 1e9 * best / ((double) in.frames * channels), peak,
        std::sqrt (squares / std::max (1.0, (double) in.frames * (double) out.size())), nonFinite);

    if (! opt.output.empty())
        writeWav (opt.output, out, in.rate);
    return 0;
}
