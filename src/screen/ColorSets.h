#pragma once
// The three colour sets as data. A set maps a role (a use, not a colour: `white` is the
// text colour, `black` the panel colour) to a colour, or to none for panels left
// unfilled. The order of the roles is part of the data: players take the colours of
// the set in that order, and team stripes pick colours by position.
#include <optional>
#include <string>

#include "core/Color.h"
#include "core/OrderedMap.h"

using RoleColors = OrderedMap<std::optional<Rgb>>;

// "clear", "dark", "greyscale", in that order.
const OrderedMap<RoleColors>& ColorSets();
// The set of that name, or null.
const RoleColors* FindColorSet(const std::string& name);
// The colour at position k of the set's role order (none for an unfilled role or past the end).
std::optional<Rgb> ColorAt(const RoleColors& set, std::size_t k);
