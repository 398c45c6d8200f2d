#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/graphics/Rectangle.h"
#include "library/graphics/RectangleList.h"

namespace VOKA
{

class Component;

/** The process-wide source of screen geometry: the usable area of each
    monitor, the main monitor first. */
class Desktop : public DeletedAtShutdown
{
public:
    ~Desktop() override;

    /** Made on first use, deleted at shut-down. */
    static Desktop& getInstance();

    /** Every monitor's rectangle added into one list. */
    RectangleList getAllMonitorDisplayAreas() const;
    Rectangle getMainMonitorArea() const;
    /** Searching from the last monitor to the first, the first that holds the
        point; the main monitor's area when none does. */
    Rectangle getMonitorAreaContaining(int x, int y) const;

    /** The components on the desktop, in the order their windows were made. */
    int getNumComponents() const;
    Component* getComponent(int index) const;

private:
    Desktop() = default;
};

} // namespace VOKA
