#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "model/Selectable.h"
#include "model/TempoSequence.h"

/** The class of tempo changes in a selection, named "Tempo": builds the tempo
    panel and deletes, selects and shows settings. Every operation works on
    the settings among the items, ordered by start time. */
class TempoSettingSelectableClass : public SelectableClass, public VOKA::DeletedAtShutdown
{
public:
    /** Made on first use, deleted at shut-down. */
    static TempoSettingSelectableClass* getInstance();
    ~TempoSettingSelectableClass() override;

    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;
    void setPropertyValue(const VOKA::Array<Selectable*>& items, const VOKA::String& name,
                          const VOKA::String& value) override;
    void deleteItems(const VOKA::Array<Selectable*>& items, bool partOfCut) override;
    /** 2 and 3: the setting before or after; 4 and 5: every one before or
        after, nearest first. */
    void selectAdjacent(const VOKA::Array<Selectable*>& items, int direction, bool addToSelection) override;
    void scrollToShow(const VOKA::Array<Selectable*>& items) override;

    /** The settings among the items, by start time (equal times in the
        order met). */
    static VOKA::Array<TempoSetting*> getOrderedSettings(const VOKA::Array<Selectable*>& items);

private:
    TempoSettingSelectableClass();
};
