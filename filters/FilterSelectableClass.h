#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "model/Selectable.h"

/** The selectable class every filter type's class builds on: the common
    "enabled" and "delete" rows, deletion, copying, mixed selections of
    different filter types and moving between the filters of the tracks.
    Each type has one singleton of a subclass, deleted at shut-down. */
class AudioFilterBaseSelectableClass : public SelectableClass, public VOKA::DeletedAtShutdown
{
public:
    explicit AudioFilterBaseSelectableClass(const VOKA::String& displayName);
    ~AudioFilterBaseSelectableClass() override;

    /** The class of the kinds that keep their element as read. */
    static AudioFilterBaseSelectableClass* getPlainInstance();

    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;
    void setPropertyValue(const VOKA::Array<Selectable*>& items, const VOKA::String& name,
                          const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::Array<Selectable*>& items, const VOKA::String& name) override;
    /** The filters in edit order, each a whole FILTER with "id" and "name". */
    void copyToClipboard(const VOKA::Array<Selectable*>& items, VOKA::Array<VOKA::XmlElement*>& out) override;
    void deleteItems(const VOKA::Array<Selectable*>& items, bool partOfCut) override;
    bool canShareSelectionWith(SelectableClass* other) override;
    /** 0-3 move between the tracks' filters; 6 selects all of their tracks' filters. */
    void selectAdjacent(const VOKA::Array<Selectable*>& items, int direction, bool addToSelection) override;

    /** True for fewer than two items or items all of the first one's type. */
    static bool allItemsOfSameType(const VOKA::Array<Selectable*>& items);
};

/** Level meter filters: a delete button and, for one meter, a big meter
    along the bottom. A meter cannot be switched off, so no "enabled" row. */
class LevelMeterClass : public AudioFilterBaseSelectableClass
{
public:
    static LevelMeterClass* getInstance();
    ~LevelMeterClass() override;

    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

private:
    LevelMeterClass() : AudioFilterBaseSelectableClass("Level Meter") {}
};

/** Volume and pan filters. Several selected together move by the same
    number of decibels (and the same pan offset) from where each stood when
    the selection last changed, so their differences are kept. */
class VolumeClass : public AudioFilterBaseSelectableClass
{
public:
    static VolumeClass* getInstance();
    ~VolumeClass() override;

    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;
    void setPropertyValue(const VOKA::Array<Selectable*>& items, const VOKA::String& name,
                          const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::Array<Selectable*>& items, const VOKA::String& name) override;

    /** A volume filter was selected or deselected: the next edit retakes the snapshots. */
    void markSelectionChanged() noexcept { selectionChanged = 1; }

private:
    VolumeClass() : AudioFilterBaseSelectableClass("Volume control") {}

    int selectionChanged = 1;
    VOKA::Array<float> volumeSnapshot, panSnapshot;
};

/** Resonant filters, which keep their settings as read. */
class ResonantFilterClass : public AudioFilterBaseSelectableClass
{
public:
    static ResonantFilterClass* getInstance();
    ~ResonantFilterClass() override;

private:
    ResonantFilterClass() : AudioFilterBaseSelectableClass("Resonant Filter") {}
};
