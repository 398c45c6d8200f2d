#pragma once

#include "filters/AudioFilter.h"
#include "library/gui/TreeViewNode.h"

#include <memory>
#include <vector>

/** A kind of filter the user can insert: a built-in type, a rack of the
    current edit or a plug-in. A node of the filter chooser's tree. */
class FilterType : public VOKA::TreeViewNode
{
public:
    FilterType(const VOKA::String& uniqueId, const VOKA::String& name, const VOKA::String& typeId, bool isSynth,
               bool isPlugin);
    FilterType(const FilterType& other);

    VOKA::Component* createItemComponent(int width, int height) override;
    int getNumSubItems() override { return 0; }
    VOKA::TreeViewNode* createSubItem(int) override { return nullptr; }

    /** A new filter of the type, from state when given (its id kept unless a
        track, clip or edit carries it); null for a type nothing makes. */
    AudioFilterPtr createFilter(const VOKA::XmlElement* state, Edit* edit) const;

    const VOKA::String uniqueId, name, typeId;
    const bool isSynth, isPlugin;
};

/** A folder of filter types and further folders. */
class FilterSubset : public VOKA::TreeViewNode
{
public:
    explicit FilterSubset(const VOKA::String& name);
    FilterSubset(const FilterSubset& other);

    VOKA::Component* createItemComponent(int width, int height) override;
    int getNumSubItems() override { return (int) (types.size() + folders.size()); }
    VOKA::TreeViewNode* createSubItem(int index) override;

    /** The last type (then folder, from the last) whose type id matches the
        element's "type", ignoring case; null when none does. */
    AudioFilterPtr createFilterFromXml(const VOKA::XmlElement& state, Edit* edit) const;
    AudioFilterPtr createFilterFromUniqueId(const VOKA::String& uniqueId, Edit* edit) const;
    int getTotalNumTypes() const;

    std::vector<std::unique_ptr<FilterType>> types;
    std::vector<std::unique_ptr<FilterSubset>> folders;
    VOKA::String name;
};
