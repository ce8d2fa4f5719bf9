#include "app/Startup.h"

#include "core/Exit.h"

int RunOndrel(int /*argc*/, char** /*argv*/) {
    try {
        return 0;
    } catch (const ExitRequest& e) {
        return e.Status();
    }
}
