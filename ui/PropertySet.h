#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/RefCountedArray.h"
#include "library/core/StringArray.h"
#include "library/graphics/Colour.h"
#include "model/AutomatableParameter.h"
#include "ui/PropertyComponent.h"

namespace VOKA
{
class Path;
}

using AutomatableParameterPtr = VOKA::ReferencePtr<AutomatableParameter>;

/** What a property panel shows for one selection: a name, the objects being
    edited and the rows, each placed in a cell range of the panel's grid.

    A value: copies share the rows (each holds a count). Model classes fill one
    only through the builder functions below.
*/
class PropertySet : public VOKA::ActionListenerList
{
public:
    PropertySet(const VOKA::String& name, const VOKA::Array<Selectable*>& items);
    PropertySet(const PropertySet& other);
    /** Takes the other's name and rows; keeps its own objects. */
    PropertySet& operator=(const PropertySet& other);
    ~PropertySet() override;

    void clear();

    VOKA::String getName() const { return name; }
    const VOKA::Array<Selectable*>& getItems() const { return items; }

    int getNumProperties() const { return components.size(); }
    /** Empty when out of range. */
    VOKA::String getPropertyName(int index) const;
    /** Null when out of range. */
    PropertyComponentPtr getProperty(int index) const;

    /** The bottom of the lowest row, in grid rows; 0 when empty. */
    int getNumRows() const;

    void addProperty(const PropertyComponentPtr& row, int x, int y, int width, int height);

private:
    VOKA::String name;
    VOKA::RefCountedArray<PropertyComponent> components;
    VOKA::Array<Selectable*> items;
};

//==============================================================================
// The row builders: each makes its row for the set's objects and adds it at
// the cell (x, y, width, height). Callers pass 0.054 as the usual label share.

void addStringProperty(PropertySet& set, const char* name, const char* helpText, int x, int y, int width, int height,
                       int multiLine, int readOnly, double labelProportion);

void addDurationProperty(PropertySet& set, const char* name, const char* helpText, int x, int y, int width, int height,
                         int isLength, int allowNegative);

void addChoiceProperty(PropertySet& set, const char* name, const VOKA::StringArray& choices, const char* helpText,
                       int x, int y, int width, int height, double labelProportion);

/** A key code of 0 gives the button no shortcut, whatever the modifiers. */
void addButtonProperty(PropertySet& set, const char* name, const char* helpText, const VOKA::Colour& buttonColour,
                       int x, int y, int width, int height, int shortcutKeyCode, int shortcutModifiers);

void addNumberProperty(PropertySet& set, const char* name, const char* helpText, int x, int y, int width, int height,
                       double minimum, double maximum, double interval, int editableText, int incrementButtons,
                       double labelProportion, int sendRelease, const AutomatableParameterPtr& parameter,
                       float textBoxProportion, double skew);

void addSliderProperty(PropertySet& set, const char* name, const char* helpText, int x, int y, int width, int height,
                       double minimum, const AutomatableParameterPtr& parameter, double maximum, double skew);

/** The shape, when given, is handed over to the row, which deletes it. */
void addToggleButtonProperty(PropertySet& set, const char* name, const char* helpText, const VOKA::Colour& buttonColour,
                             int x, int y, int width, int height, int litStyle, const VOKA::Path* shape,
                             const VOKA::Colour& foregroundColour, double sizeFactor);

void addFileProperty(PropertySet& set, const char* name, const char* helpText, int x, int y, int width, int height,
                     int editable, double labelProportion);

void addTextProperty(PropertySet& set, const char* name, const char* helpText, int x, int y, int width, int height,
                     int showLabel, const VOKA::Colour& backgroundColour, const VOKA::Colour& textColour);
