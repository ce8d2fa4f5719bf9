// Ring sectors (the calibration board) drawn as triangles by SDL's own geometry call on a
// software renderer over the canvas.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "config/CLogs.h"
#include "screen/CScreen.h"

void CScreen::DrawRingSector(double cx, double cy, double outer, double thickness, double fromDeg,
                             double toDeg, Rgb color) {
    if (outer <= 0 || thickness <= 0 || toDeg <= fromDeg) return;
    const double inner = std::max(0.0, outer - thickness);
    RendererPtr renderer(SDL_CreateSoftwareRenderer(canvas_));
    if (!renderer) {
        Logs.Log("WARNING", fmt::format("Unable to draw on the canvas : {}", SDL_GetError()));
        return;
    }
    SDL_SetRenderDrawBlendMode(renderer.get(), SDL_BLENDMODE_NONE);
    Damage(static_cast<int>(std::floor(cx - outer)) - 1, static_cast<int>(std::floor(cy - outer)) - 1,
           static_cast<int>(std::ceil(2 * outer)) + 3, static_cast<int>(std::ceil(2 * outer)) + 3);

    // Straight edges short enough (about 3 pixels along the outer edge) to look round.
    const double span = (toDeg - fromDeg) * std::numbers::pi / 180;
    const int steps = std::max(2, static_cast<int>(std::ceil(span * outer / 3)));
    const SDL_Color c{color.r, color.g, color.b, 255};
    std::vector<SDL_Vertex> vertices;
    vertices.reserve(2 * static_cast<std::size_t>(steps + 1));
    for (int i = 0; i <= steps; ++i) {
        const double a = (fromDeg + (toDeg - fromDeg) * i / steps) * std::numbers::pi / 180;
        // Screen y grows downwards; angles grow counter-clockwise.
        const float dx = static_cast<float>(std::cos(a)), dy = static_cast<float>(-std::sin(a));
        vertices.push_back(
            {{static_cast<float>(cx + inner * dx), static_cast<float>(cy + inner * dy)}, c, {0, 0}});
        vertices.push_back(
            {{static_cast<float>(cx + outer * dx), static_cast<float>(cy + outer * dy)}, c, {0, 0}});
    }
    std::vector<int> indices;
    indices.reserve(6 * static_cast<std::size_t>(steps));
    for (int i = 0; i < steps; ++i) {
        const int in0 = 2 * i, out0 = in0 + 1, in1 = in0 + 2, out1 = in0 + 3;
        indices.insert(indices.end(), {in0, out0, out1});
        // A sector that reaches the centre has no inner edge: its second triangles would be empty.
        if (inner > 0) indices.insert(indices.end(), {in0, out1, in1});
    }
    SDL_RenderGeometry(renderer.get(), nullptr, vertices.data(), static_cast<int>(vertices.size()),
                       indices.data(), static_cast<int>(indices.size()));
    SDL_RenderFlush(renderer.get());
}
