#pragma once
// SilentHost: a screen that shows and plays nothing, so benchmarks time the rules alone.
#include <string>
#include <vector>

#include "core/IGameHost.h"

class SilentHost : public IGameHost {
  public:
    bool PlaySound(const std::string&) override { return true; }
    void Sound4Touch(const std::string&) override {}
    void InfoMessage(const std::vector<std::string>&, int, const std::string&, const std::string&,
                     const std::string&) override {}
    void Pause(int) override {}
    void SetTeaming(bool on) override { teaming = on; }
    bool Teaming() const override { return teaming; }
    bool teaming = false;
};
