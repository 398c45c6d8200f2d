#include "library/gui/LookAndFeel.h"

namespace VOKA
{

LookAndFeel::LookAndFeel() = default;
LookAndFeel::~LookAndFeel() = default;

LookAndFeel& LookAndFeel::getDefault()
{
    static LookAndFeel defaultLook;
    return defaultLook;
}

} // namespace VOKA
