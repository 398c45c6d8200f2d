#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "model/Selectable.h"

/** The class of tempo changes in a selection, named "Tempo". It has no
    property rows yet. */
class TempoSettingSelectableClass : public SelectableClass, public VOKA::DeletedAtShutdown
{
public:
    /** Made on first use, deleted at shut-down. */
    static TempoSettingSelectableClass* getInstance();
    ~TempoSettingSelectableClass() override;

    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

private:
    TempoSettingSelectableClass();
};
