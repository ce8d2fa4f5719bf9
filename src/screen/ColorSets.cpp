/*
 * Builds the three colour sets as ordered tables from role to colour, and answers lookups by set
 * name or by a role's position. ColorSets builds the map of sets once, on its first call.
 * FindColorSet searches that map by name. ColorAt walks one set's roles in their listed order
 * until it reaches the k-th.
 */
#include "screen/ColorSets.h"

namespace {

using C = std::optional<Rgb>;
// Marks a role that has no colour: that panel is left unfilled.
constexpr std::nullopt_t none = std::nullopt;

// The light set: the text role "white" is dark and the panel role "black" is light. Only bg-global
// is unfilled, so the background picture shows behind the board.
RoleColors Clear() {
    return {
        {"green", Rgb{112, 156, 118}},
        {"red", Rgb{189, 108, 109}},
        {"blue", Rgb{107, 134, 176}},
        {"yellow", Rgb{224, 196, 119}},
        {"purple", Rgb{140, 108, 161}},
        {"orange", Rgb{205, 144, 110}},
        {"grey", Rgb{213, 206, 186}},
        {"green2", Rgb{198, 212, 143}},
        {"yellow2", Rgb{248, 244, 172}},
        {"blue2", Rgb{155, 197, 187}},
        {"red2", Rgb{150, 41, 41}},
        {"grey2", Rgb{119, 119, 118}},
        {"white", Rgb{0, 0, 0}},
        {"black", Rgb{255, 255, 255}},
        {"bg-global", C(none)},
        {"bg-round-nb", Rgb{255, 255, 255}},
        {"bg-round-nb-header", Rgb{107, 134, 176}},
        {"bg-logo", Rgb{255, 255, 255}},
        {"bg-darts-nb", Rgb{255, 255, 255}},
        {"bg-darts-nb-header", Rgb{107, 134, 176}},
        {"bg-optionslist-header", Rgb{107, 134, 176}},
        {"bg-optionslist", Rgb{255, 255, 255}},
    };
}

// The dark set keeps the same roles as the light set, with light text on dark panels.
RoleColors Dark() {
    return {
        {"green", Rgb{153, 181, 41}},
        {"red", Rgb{168, 79, 30}},
        {"blue", Rgb{51, 81, 127}},
        {"yellow", Rgb{170, 172, 0}},
        {"purple", Rgb{90, 58, 110}},
        {"orange", Rgb{202, 151, 12}},
        {"grey", Rgb{160, 160, 160}},
        {"green2", Rgb{63, 105, 69}},
        {"yellow2", Rgb{168, 145, 82}},
        {"blue2", Rgb{69, 151, 131}},
        {"red2", Rgb{109, 11, 11}},
        {"grey2", Rgb{74, 74, 74}},
        {"white", Rgb{255, 255, 255}},
        {"black", Rgb{0, 0, 0}},
        {"bg-global", C(none)},
        {"bg-round-nb", Rgb{0, 0, 0}},
        {"bg-round-nb-header", Rgb{51, 81, 127}},
        {"bg-logo", Rgb{0, 0, 0}},
        {"bg-darts-nb", Rgb{0, 0, 0}},
        {"bg-darts-nb-header", Rgb{51, 81, 127}},
        {"bg-optionslist", Rgb{0, 0, 0}},
        {"bg-optionslist-header", Rgb{51, 81, 127}},
    };
}

// Here bg-global has a colour, so DrawBoard skips the background picture, and every panel role is
// unfilled. Black is listed before white, and ColorAt counts positions in this listed order.
RoleColors Greyscale() {
    return {
        {"green", Rgb{112, 156, 118}},      {"red", Rgb{189, 108, 109}},     {"blue", Rgb{0, 0, 0}},
        {"yellow", Rgb{224, 196, 119}},     {"purple", Rgb{140, 108, 161}},  {"orange", Rgb{205, 144, 110}},
        {"grey", Rgb{160, 160, 160}},       {"green2", Rgb{255, 0, 255}},    {"yellow2", Rgb{248, 244, 172}},
        {"blue2", Rgb{155, 197, 187}},      {"red2", Rgb{150, 41, 41}},      {"grey2", Rgb{119, 119, 118}},
        {"black", Rgb{102, 102, 102}},      {"white", Rgb{192, 192, 192}},   {"bg-global", Rgb{0, 0, 0}},
        {"bg-round-nb", C(none)},           {"bg-round-nb-header", C(none)}, {"bg-logo", C(none)},
        {"bg-darts-nb", C(none)},           {"bg-darts-nb-header", C(none)}, {"bg-optionslist", C(none)},
        {"bg-optionslist-header", C(none)},
    };
}

}  // namespace

const OrderedMap<RoleColors>& ColorSets() {
    // This is a function-local static, so it is built on the first call and shared by every later
    // call. The order of the sets is clear, dark, greyscale.
    static const OrderedMap<RoleColors> sets{
        {"clear", Clear()}, {"dark", Dark()}, {"greyscale", Greyscale()}};
    return sets;
}

const RoleColors* FindColorSet(const std::string& name) {
    return ColorSets().Find(name);
}

std::optional<Rgb> ColorAt(const RoleColors& set, std::size_t k) {
    std::size_t i = 0;
    // This is a linear walk, so position k costs k steps. For example, in Clear, k = 2 gives blue,
    // and k = 14 (bg-global) gives none. Any k of 22 or more runs past the end and also gives
    // none.
    for (const auto& [role, colour] : set) {
        if (i++ == k) return colour;
    }
    return std::nullopt;
}
