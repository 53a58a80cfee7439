/*
 * Turns the latency samples of several runs into figures and one PNG of cumulative curves. Two
 * runs of one subject are first merged with `add`; `percentile` then gives figures both to the
 * printed tables and to the plot's legend. `draw` makes one panel for each distinct place, stacked
 * downwards, with one curve per series measured there. It renders off screen through the library,
 * so on Linux it needs an X display while it runs, and it throws if the font, the canvas or the
 * file fails.
 */
#include "latencyPlot.hpp"

#include "sfmlCompat.hpp"
#include "support/fixtures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace latencyPlot {

// Samples are pooled, so percentiles taken afterwards cover both runs.
void Series::add(const Series& more)
{
    latencyMs.insert(latencyMs.end(), more.latencyMs.begin(), more.latencyMs.end());
    pollMs.insert(pollMs.end(), more.pollMs.begin(), more.pollMs.end());
    missed += more.missed;
    // The mean gives both sides equal weight, so it suits merging two runs; adding a third would
    // count that one as half.
    framesPerSecond = (framesPerSecond + more.framesPerSecond) / 2;
    // A negative value means the window never went direct. One such run marks the whole series so;
    // otherwise the later of the two times stands.
    directAfterS = directAfterS < 0 || more.directAfterS < 0 ? -1 : std::max(directAfterS, more.directAfterS);
}

// Takes a copy, so the caller's samples keep their order. An empty list gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank, without interpolation: 100 values at p = 99 give 98.01, so index 98, the
    // second largest. With 50 values it is 48.51, so index 49, the largest.
    const auto at = static_cast<size_t>(std::lround(p / 100 * static_cast<double>(values.size() - 1)));
    return values[std::min(at, values.size() - 1)];
}

namespace {

// In pixels; the last four are a panel's margins, and the wide right one holds the legend. The
// plot itself is left with 730 x 224.
constexpr unsigned panelWidth = 1100, panelHeight = 300, left = 70, right = 300, top = 36, bottom = 40;

const sf::Color colours[] = {sf::Color(230, 60, 50), sf::Color(240, 170, 40), sf::Color(60, 140, 230),
                             sf::Color(90, 190, 90), sf::Color(170, 110, 210)};

std::string fontFile()
{
    const char* const dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    return std::filesystem::exists(dejaVu) ? dejaVu : support::stagedFont().string();
}

void label(sf::RenderTarget& target, const sf::Font& font, const std::string& text, float x, float y, unsigned size,
           sf::Color colour = sf::Color(220, 220, 220))
{
    sf::Text shown = sfmlCompat::makeText(font, text.c_str(), size);
    shown.setFillColor(colour);
    shown.setPosition(sf::Vector2f(x, y));
    target.draw(shown);
}

void line(sf::RenderTarget& target, sf::Vector2f from, sf::Vector2f to, sf::Color colour)
{
    const sf::Vertex points[] = {sf::Vertex(from, colour), sf::Vertex(to, colour)};
    target.draw(points, 2, sf::PrimitiveType::Lines);
}

} // namespace

void draw(const std::vector<Series>& all, const std::filesystem::path& file)
{
    std::vector<std::string> places;
    double longest = 10;
    for (const Series& s : all)
    {
        if (std::find(places.begin(), places.end(), s.where) == places.end())
            places.push_back(s.where);
        if (!s.latencyMs.empty())
            longest = std::max(longest, *std::max_element(s.latencyMs.begin(), s.latencyMs.end()));
    }
    // A log scale from 1 ms: the uncomposited runs take a few milliseconds,
    // the composited ones up to hundreds.
    double scaleMs = 10;
    // Stops at the first step that holds the longest sample: 130 ms gives 200. Beyond 1000 the
    // scale stays at 1000.
    for (const double step : {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0})
        if (scaleMs < longest)
            scaleMs = step;

    sf::Font font;
    if (!sfmlCompat::loadFont(font, fontFile().c_str()))
        throw std::runtime_error("no font to label the plot with");
    sf::RenderTexture canvas;
    // With no series there is still one panel's height, as a canvas cannot be 0 high.
    const unsigned height = panelHeight * static_cast<unsigned>(std::max<size_t>(places.size(), 1));
    if (!sfmlCompat::createRenderTexture(canvas, panelWidth, height))
        throw std::runtime_error("cannot make the plot's canvas");
    canvas.clear(sf::Color(24, 24, 28));

    const float plotWidth = panelWidth - left - right, plotHeight = panelHeight - top - bottom;
    for (size_t p = 0; p < places.size(); ++p)
    {
        const float y0 = static_cast<float>(p * panelHeight);
        const auto px = [&](double ms) {
            // On a scale to 100 ms, 10 ms lands halfway, at 70 + 365 = 435. Clamping keeps samples
            // under 1 ms on the left edge, where the logarithm would go negative, and those past
            // the scale on the right edge.
            return left + static_cast<float>(std::log(std::clamp(ms, 1.0, scaleMs)) / std::log(scaleMs)) * plotWidth;
        };
        // Screen y grows downwards, so share 1 is at the panel's top margin and share 0 at its
        // bottom one.
        const auto py = [&](double share) { return y0 + top + plotHeight * static_cast<float>(1 - share); };
        label(canvas, font, places[p] == "bare" ? "bare X (no window manager)" : places[p], left, y0 + 6, 18);
        label(canvas, font, "p50 | p99, ms", panelWidth - right + 46.f, y0 + 12, 13);
        for (const double ms : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0})
        {
            if (ms > scaleMs)
                break;
            line(canvas, {px(ms), py(0)}, {px(ms), py(1)}, sf::Color(60, 60, 66));
            char text[16];
            std::snprintf(text, sizeof text, "%.0f", ms);
            label(canvas, font, text, px(ms) - 8, py(0) + 4, 13);
        }
        for (const double share : {0.0, 0.25, 0.5, 0.75, 0.9, 1.0})
        {
            line(canvas, {px(1), py(share)}, {px(scaleMs), py(share)}, sf::Color(60, 60, 66));
            char text[16];
            std::snprintf(text, sizeof text, "%g%%", share * 100);
            label(canvas, font, text, 14, py(share) - 9, 13);
        }
        label(canvas, font, "ms from the pointer's move to the Adept on screen (log scale)", left + plotWidth / 2 - 190,
              py(0) + 20, 13);

        int shown = 0;
        for (const Series& s : all)
        {
            if (s.where != places[p])
                continue;
            // Chosen by the order within the panel, so a subject keeps its colour across panels
            // only while each place lists its subjects in the same order.
            const sf::Color colour = colours[static_cast<size_t>(shown) % std::size(colours)];
            std::vector<double> sorted = s.latencyMs;
            std::sort(sorted.begin(), sorted.end());
            // Lost moves count in the total, so 98 seen and 2 lost end the curve at 98%. The
            // legend's percentiles leave them out.
            const double total = static_cast<double>(sorted.size() + static_cast<size_t>(s.missed));
            sf::VertexArray curve(sf::PrimitiveType::LineStrip);
            curve.append(sf::Vertex(sf::Vector2f(px(1), py(0)), colour));
            // Two points per sample make a staircase: across at the old share, then up by one
            // sample's share. Without samples the loop never divides by a total of 0.
            for (size_t i = 0; i < sorted.size(); ++i)
            {
                curve.append(sf::Vertex(sf::Vector2f(px(sorted[i]), py(static_cast<double>(i) / total)), colour));
                curve.append(sf::Vertex(sf::Vector2f(px(sorted[i]), py(static_cast<double>(i + 1) / total)), colour));
            }
            canvas.draw(curve);
            const float legendY = y0 + top + 22.f * static_cast<float>(shown);
            line(canvas, {panelWidth - right + 14.f, legendY + 9}, {panelWidth - right + 40.f, legendY + 9}, colour);
            char figures[64];
            std::snprintf(figures, sizeof figures, "  %.1f | %.1f", percentile(s.latencyMs, 50),
                          percentile(s.latencyMs, 99));
            label(canvas, font, s.subject + figures, panelWidth - right + 46.f, legendY, 14, colour);
            ++shown;
        }
    }
    // Must come before the texture is read, as it completes the drawing.
    canvas.display();
    if (!canvas.getTexture().copyToImage().saveToFile(file.string()))
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace latencyPlot
