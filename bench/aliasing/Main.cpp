// tavro-aliasing: how much of the saturating loop's output is aliasing, at each quality.
//
// Renders a 7211 Hz sine at -6 dBFS through PhaserProcessor at 48 kHz (mix 100, depth 0, rate 0.02)
// and prints, per setting and quality, the power of everything that is not a harmonic relative to the
// whole output. --plot FILE also draws the spectra at Standard and 4x into a PNG.

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

#include "support/Aliasing.h"

namespace
{
// Indexed by the quality number that aliasing::render and aliasing::measure take, so the order
// must match the parameter's choices.
constexpr const char* kQualityNames[] = { "Standard", "2x", "4x" };

// Hands back the exit status, so main can report and leave in one statement.
int fail (const juce::String& message)
{
    std::cerr << "tavro-aliasing: " << message << std::endl;
    return 1;
}

// Bin powers to dB relative to the strongest bin, floored at -160 dB.
std::vector<float> toDb (const std::vector<double>& power)
{
    // The peak is read through the iterator max_element returns, so the spectrum must not be
    // empty.
    const double peak = *std::max_element (power.begin(), power.end());
    std::vector<float> db (power.size());
    // These are powers, hence 10 log10 and not 20: a bin at a millionth of the peak comes out at
    // -60 dB.
    for (size_t k = 0; k < power.size(); ++k)
        db[k] = (float) std::max (-160.0, 10.0 * std::log10 (std::max (power[k], 1e-30) / peak));
    return db;
}

// One panel: the spectrum from 0 to 24 kHz, 0 to -160 dB, with the harmonics marked.
void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<float>& db,
                const juce::String& title, juce::Colour colour)
{
    // The margins hold the labels: dB figures on the left, kHz below, the title above. An area of
    // 1180 x 360 leaves a plot of 1108 x 296.
    const auto plot =
        area.withTrimmedLeft (56).withTrimmedBottom (34).withTrimmedTop (30).withTrimmedRight (16);
    g.setColour (juce::Colour (0xff15121c));
    g.fillRect (plot);

    // Both maps are linear and do not clip: 12 kHz lands halfway across, and -40 dB a quarter of
    // the way down. Levels must already lie between -160 and 0, as toDb's floor and its scaling to
    // the peak arrange.
    auto xOf = [&] (double hz) { return plot.getX() + (float) (hz / 24000.0) * plot.getWidth(); };
    auto yOf = [&] (double v) { return plot.getY() + (float) (-v / 160.0) * plot.getHeight(); };

    g.setFont (juce::FontOptions (13.0f));
    for (int v = 0; v >= -160; v -= 20)
    {
        g.setColour (juce::Colour (0xff34303f));
        g.drawHorizontalLine ((int) yOf (v), plot.getX(), plot.getRight());
        g.setColour (juce::Colours::lightgrey);
        g.drawText (juce::String (v), juce::Rectangle<float> (area.getX(), yOf (v) - 8, 50, 16),
                    juce::Justification::centredRight);
    }
    for (int khz = 0; khz <= 24; khz += 4)
    {
        g.setColour (juce::Colour (0xff34303f));
        g.drawVerticalLine ((int) xOf (khz * 1000.0), plot.getY(), plot.getBottom());
        g.setColour (juce::Colours::lightgrey);
        g.drawText (juce::String (khz) + " kHz",
                    juce::Rectangle<float> (xOf (khz * 1000.0) - 30, plot.getBottom() + 4, 60, 16),
                    juce::Justification::centred);
    }

    // The spectrum, one vertical stroke per pixel column at the column's loudest bin.
    juce::Path trace;
    // Converts frequency to a bin index. On a plot 1108 pixels wide, each column covers about 21.7
    // Hz.
    const double binHz = aliasing::kRate / aliasing::kFftSize;
    for (int x = 0; x < (int) plot.getWidth(); ++x)
    {
        // The start is rounded down and the end goes one bin further, so a column narrower than a
        // bin still gets one to draw. Neighbours may share a bin, which does no harm to a maximum.
        // The limit at db.size() keeps the last column inside the vector.
        const auto from = (size_t) (x * 24000.0 / plot.getWidth() / binHz);
        const auto to = std::min (db.size(), (size_t) ((x + 1) * 24000.0 / plot.getWidth() / binHz) + 1);
        // Starts at the same floor as toDb, so a column without bins sits on the bottom edge.
        // Taking the maximum rather than the mean keeps a narrow spectral line at its full height.
        float loudest = -160.0f;
        for (size_t k = from; k < to; ++k)
            loudest = std::max (loudest, db[k]);
        const float px = plot.getX() + (float) x, py = yOf (loudest);
        if (x == 0)
            trace.startNewSubPath (px, py);
        else
            trace.lineTo (px, py);
    }
    g.setColour (colour);
    g.strokePath (trace, juce::PathStrokeType (1.2f));

    g.setColour (juce::Colours::white);
    g.setFont (juce::FontOptions (15.0f, juce::Font::bold));
    g.drawText (title, area.withHeight (26).withTrimmedLeft (56), juce::Justification::centredLeft);
}

// Draws one setting at quality 0 and at quality 2. Each spectrum is scaled to its own strongest
// bin, so the panels compare what lies below the peak, not absolute level.
bool plotSpectra (const juce::File& file)
{
    const auto& setting = aliasing::kSettings[1];
    const auto standard = toDb (aliasing::powerSpectrum (aliasing::render (setting, 0)));
    const auto fourTimes = toDb (aliasing::powerSpectrum (aliasing::render (setting, 2)));

    juce::Image image (juce::Image::RGB, 1200, 760, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff0c0a10));
    const auto top = juce::Rectangle<float> (0, 0, 1200, 380), bottom = top.translated (0, 380);
    drawPanel (g, top.reduced (10), standard,
               "Standard, 7211 Hz at -6 dBFS, " + juce::String (setting.name) + " (dB, 48 kHz)",
               juce::Colour (0xffe0a04a));
    drawPanel (g, bottom.reduced (10), fourTimes, "4x, the same input and settings",
               juce::Colour (0xff7fd4c1));

    // A FileOutputStream on an existing file writes at its end, so an old plot has to go first or
    // the new PNG would follow its bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
}  // namespace

int main (int argc, char* argv[])
{
    // Keeps JUCE's message manager alive for everything below, so it has to be declared before any
    // processor, font or image is made.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::File plot;
    bool compareFilters = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // The file name is consumed here by the increment. A --plot in last place has no name to
        // take and falls through to the usage error. A relative name is resolved against the
        // working directory.
        if (arg == "--plot" && i + 1 < argc)
            plot = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--filters")
            compareFilters = true;
        else
            return fail ("unknown argument '" + arg +
                         "' (usage: tavro-aliasing [--filters] [--plot FILE.png])");
    }

    // Checked before the measurements, so a mistyped folder is reported at once and not after all
    // the rendering.
    if (plot != juce::File() && ! plot.getParentDirectory().isDirectory())
        return fail ("no such folder for the plot: " + plot.getParentDirectory().getFullPathName());

    std::cout << "aliasing + noise, 7211 Hz at -6 dBFS, 48 kHz, relative to the whole output (dB)\n";
    std::vector<std::pair<const char*, Oversampler::Filter>> filters { { "IIR", Oversampler::Filter::polyphaseIir } };
    if (compareFilters)
        filters.emplace_back ("FIR", Oversampler::Filter::linearPhaseFir);

    for (const auto& setting : aliasing::kSettings)
    {
        std::cout << "  " << setting.name << ":";
        // Standard gets a single figure, under the IIR entry. With --filters a row therefore reads
        // Standard, 2x IIR, 2x FIR, 4x IIR, 4x FIR.
        for (int quality = 0; quality < 3; ++quality)
            for (const auto& [name, filter] : filters)
                if (quality > 0 || filter == Oversampler::Filter::polyphaseIir)
                    std::cout << "  " << kQualityNames[quality]
                              << (quality > 0 && compareFilters ? juce::String (" ") + name : "") << " "
                              << juce::String (aliasing::measure (setting, quality, filter), 1);
        std::cout << "\n";
    }

    if (compareFilters)
    {
        std::cout << "latency (samples at 48 kHz):";
        for (const auto& [name, filter] : filters)
            for (int quality = 1; quality < 3; ++quality)
            {
                // A fresh processor for each pair, with filter and quality set before
                // prepareToPlay and the latency read after it.
                PhaserProcessor p;
                p.useOversamplingFilter (filter);
                // The parameter takes a normalised value: of three choices, 2x is 1 / 2 = 0.5 and
                // 4x is 2 / 2 = 1.
                p.parameters[params::quality].setValueNotifyingHost (quality / 2.0f);
                p.prepareToPlay (48000.0, 512);
                std::cout << "  " << kQualityNames[quality] << " " << name << " " << p.getLatencySamples();
            }
        std::cout << "\n";
    }

    if (plot != juce::File())
    {
        // The figures are already printed by now, so a plot that cannot be written costs only the
        // picture and the exit status.
        if (! plotSpectra (plot))
            return fail ("cannot write " + plot.getFullPathName());
        std::cout << "spectra written to " << plot.getFullPathName() << "\n";
    }
    return 0;
}
