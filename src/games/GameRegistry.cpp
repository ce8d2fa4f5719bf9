/*
 * Gathers every game's module into one list that is built once and sorted by name, and finds a
 * module by its name.
 */
#include "core/GameModule.h"

#include <algorithm>

// One line per module: each game's source defines its Module().
#include "games/321_Zlip.h"
#include "games/Cricket.h"
#include "games/Ho_One.h"
#include "games/Kapital.h"
#include "games/Killer.h"
#include "games/Kinito.h"
#include "games/Practice.h"
#include "games/Sample_game.h"
#include "games/Shanghai.h"

const std::vector<const GameModule*>& GameModules() {
    // The lambda runs only on the first call, so every caller shares this one list; sorting by
    // each module's name field fixes the list's order regardless of the include order.
    static const std::vector<const GameModule*> modules = [] {
        std::vector<const GameModule*> m{
            &Zlip321::Module(),
            &Cricket::Module(),
            &Ho_One::Module(),
            &Kapital::Module(),
            &Killer::Module(),
            &Kinito::Module(),
            &Practice::Module(),
            &Sample_game::Module(),
            &Shanghai::Module(),
        };
        std::sort(m.begin(), m.end(), [](const GameModule* a, const GameModule* b) { return a->name < b->name; });
        return m;
    }();
    return modules;
}

// Scans the sorted list for an exact, case-sensitive name match and returns nullptr when no module
// has that name.
const GameModule* FindGameModule(const std::string& name) {
    for (const GameModule* m : GameModules())
        if (m->name == name) return m;
    return nullptr;
}
