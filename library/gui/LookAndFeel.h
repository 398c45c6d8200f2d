#pragma once

namespace VOKA
{

/** How widgets draw and measure themselves. Components hold look-and-feels
    by plain pointer and never own them. */
class LookAndFeel
{
public:
    LookAndFeel();
    virtual ~LookAndFeel();

    LookAndFeel(const LookAndFeel&) = delete;
    LookAndFeel& operator=(const LookAndFeel&) = delete;

    /** The shared default, used where no component up to the root has one set. */
    static LookAndFeel& getDefault();
};

} // namespace VOKA
