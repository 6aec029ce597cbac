#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

class TextLabel;

namespace Korvane::Pelmora {

// A runner gate showing the power it grants: "+5", "-3", "0".
class Gate : public Component {
public:
    int gatePower = 0;
    Ref<TextLabel> _gateText;
    bool isActive = true;

    void Start() override;

    // The text a gate of that power shows.
    static std::string PowerText(int power);
};

}  // namespace Korvane::Pelmora
