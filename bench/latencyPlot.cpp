#include "latencyPlot.hpp"

#include "sfmlCompat.hpp"
#include "support/fixtures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace latencyPlot {

void Series::add(const Series& more)
{
    latencyMs.insert(latencyMs.end(), more.latencyMs.begin(), more.latencyMs.end());
    pollMs.insert(pollMs.end(), more.pollMs.begin(), more.pollMs.end());
    missed += more.missed;
    framesPerSecond = (framesPerSecond + more.framesPerSecond) / 2;
    directAfterS = directAfterS < 0 || more.directAfterS < 0 ? -1 : std::max(directAfterS, more.directAfterS);
}

namespace {

constexpr unsigned panelWidth = 1000, panelHeight = 260, left = 70, right = 230, top = 36, bottom = 40;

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
    const double scaleMs = std::ceil(std::min(longest, 100.0) / 10) * 10;   // a few stragglers past 100 ms leave the frame

    sf::Font font;
    if (!sfmlCompat::loadFont(font, fontFile().c_str()))
        throw std::runtime_error("no font to label the plot with");
    sf::RenderTexture canvas;
    const unsigned height = panelHeight * static_cast<unsigned>(std::max<size_t>(places.size(), 1));
    if (!sfmlCompat::createRenderTexture(canvas, panelWidth, height))
        throw std::runtime_error("cannot make the plot's canvas");
    canvas.clear(sf::Color(24, 24, 28));

    const float plotWidth = panelWidth - left - right, plotHeight = panelHeight - top - bottom;
    for (size_t p = 0; p < places.size(); ++p)
    {
        const float y0 = static_cast<float>(p * panelHeight);
        const auto px = [&](double ms) { return left + static_cast<float>(std::min(ms, scaleMs) / scaleMs) * plotWidth; };
        const auto py = [&](double share) { return y0 + top + plotHeight * static_cast<float>(1 - share); };
        label(canvas, font, places[p] == "bare" ? "bare X (no window manager)" : places[p], left, y0 + 6, 18);
        for (double ms = 0; ms <= scaleMs + 1e-9; ms += scaleMs / 10)
        {
            line(canvas, {px(ms), py(0)}, {px(ms), py(1)}, sf::Color(60, 60, 66));
            char text[16];
            std::snprintf(text, sizeof text, "%.0f", ms);
            label(canvas, font, text, px(ms) - 8, py(0) + 4, 13);
        }
        for (const double share : {0.0, 0.5, 0.9, 0.99, 1.0})
        {
            line(canvas, {px(0), py(share)}, {px(scaleMs), py(share)}, sf::Color(60, 60, 66));
            char text[16];
            std::snprintf(text, sizeof text, "%g%%", share * 100);
            label(canvas, font, text, 14, py(share) - 9, 13);
        }
        label(canvas, font, "ms from the pointer's move to the Adept on screen", px(scaleMs / 2) - 160, py(0) + 20, 13);

        int shown = 0;
        for (const Series& s : all)
        {
            if (s.where != places[p])
                continue;
            const sf::Color colour = colours[static_cast<size_t>(shown) % std::size(colours)];
            std::vector<double> sorted = s.latencyMs;
            std::sort(sorted.begin(), sorted.end());
            const double total = static_cast<double>(sorted.size() + static_cast<size_t>(s.missed));
            sf::VertexArray curve(sf::PrimitiveType::LineStrip);
            curve.append(sf::Vertex(sf::Vector2f(px(0), py(0)), colour));
            for (size_t i = 0; i < sorted.size(); ++i)
            {
                curve.append(sf::Vertex(sf::Vector2f(px(sorted[i]), py(static_cast<double>(i) / total)), colour));
                curve.append(sf::Vertex(sf::Vector2f(px(sorted[i]), py(static_cast<double>(i + 1) / total)), colour));
            }
            canvas.draw(curve);
            const float legendY = y0 + top + 22.f * static_cast<float>(shown);
            line(canvas, {panelWidth - right + 14.f, legendY + 9}, {panelWidth - right + 40.f, legendY + 9}, colour);
            label(canvas, font, s.subject, panelWidth - right + 46.f, legendY, 14, colour);
            ++shown;
        }
    }
    canvas.display();
    if (!canvas.getTexture().copyToImage().saveToFile(file.string()))
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace latencyPlot
