/*
 * Collects the rows of a property panel for one selection and works out how many grid rows they
 * take. Each builder function makes a row for the objects the set was constructed with, then
 * passes it to addProperty, which stores the cell range in the row and the row in the set. Rows
 * are reference counted, so copies of a set share the same row objects, including their grid
 * positions.
 */
#include "ui/PropertySet.h"

#include "library/graphics/Colours.h"
#include "model/AutomatableParameter.h"
#include "ui/NumberPropertyRows.h"
#include "ui/PropertyRows.h"

#include <algorithm>

using namespace VOKA;

// The objects are held as plain pointers that nothing here deletes. They must be known now, since
// the builders read them for every row and no later call replaces them.
PropertySet::PropertySet(const String& setName, const Array<Selectable*>& objects) : name(setName), items(objects) {}

// The base is default-constructed, so listeners registered on the other set are not carried over
// to the copy.
PropertySet::PropertySet(const PropertySet& other)
    : ActionListenerList(), name(other.name), components(other.components), items(other.items)
{}

PropertySet& PropertySet::operator=(const PropertySet& other)
{
    // Without this test, assigning a set to itself would clear the very rows it is about to copy.
    if (this != &other)
    {
        clear();
        name = other.name;
        // These rows were built for the other set's objects; rows added later through the builders
        // use this set's own.
        components = other.components;
    }

    return *this;
}

PropertySet::~PropertySet() { clear(); }

// Gives up this set's counts only: a row lives on while a copy of the set or a
// PropertyComponentPtr still holds it.
void PropertySet::clear() { components.clear(); }

String PropertySet::getPropertyName(int index) const
{
    PropertyComponent* row = components[index];
    return row != nullptr ? row->getName() : String();
}

PropertyComponentPtr PropertySet::getProperty(int index) const { return PropertyComponentPtr(components[index]); }

int PropertySet::getNumRows() const
{
    int rows = 0;
    for (int i = 0; i < components.size(); ++i)
        if (PropertyComponent* row = components[i])
            rows = std::max(rows, row->getGridY() + row->getGridHeight());
    return rows;
}

void PropertySet::addProperty(const PropertyComponentPtr& row, int x, int y, int width, int height)
{
    if (row == nullptr)
        return;

    // The position belongs to the row, not the set, so adding a shared row again with other cells
    // moves it in each set that holds it.
    row->setGridPosition(x, y, width, height);
    components.add(row.get());
}

//==============================================================================
void addStringProperty(PropertySet& set, const char* name, const char* helpText, int x, int y, int width, int height,
                       int multiLine, int readOnly, double labelProportion)
{
    // The local pointer holds a count until the set has taken its own, so the row outlives this
    // function.
    const PropertyComponentPtr row(
        new StringPropertyComponent(name, helpText, set.getItems(), multiLine, readOnly, labelProportion));
    set.addProperty(row, x, y, width, height);
}

void addDurationProperty(PropertySet& set, const char* name, const char* helpText, int x, int y, int width, int height,
                         int isLength, int allowNegative)
{
    const PropertyComponentPtr row(
        new DurationPropertyComponent(name, helpText, set.getItems(), isLength, allowNegative));
    set.addProperty(row, x, y, width, height);
}

void addChoiceProperty(PropertySet& set, const char* name, const StringArray& choices, const char* helpText, int x,
                       int y, int width, int height, double labelProportion)
{
    // The row's value is the chosen text, not its index, so rewording a choice changes what gets
    // written to the objects.
    const PropertyComponentPtr row(
        new ChoicePropertyComponent(name, helpText, set.getItems(), choices, labelProportion));
    set.addProperty(row, x, y, width, height);
}

void addButtonProperty(PropertySet& set, const char* name, const char* helpText, const Colour& buttonColour, int x,
                       int y, int width, int height, int shortcutKeyCode, int shortcutModifiers)
{
    // The trailing arguments make a plain push button: no toggle, no lit style, no shape, size
    // factor 0.4.
    const PropertyComponentPtr row(new ButtonPropertyComponent(name, helpText, set.getItems(), buttonColour,
                                                               Colours::black, shortcutKeyCode, shortcutModifiers, 0, 0,
                                                               nullptr, 0.4));
    set.addProperty(row, x, y, width, height);
}

void addNumberProperty(PropertySet& set, const char* name, const char* helpText, int x, int y, int width, int height,
                       double minimum, double maximum, double interval, int editableText, int incrementButtons,
                       double labelProportion, int sendRelease, const AutomatableParameterPtr& parameter,
                       float textBoxProportion, double skew)
{
    const PropertyComponentPtr row(new NumberPropertyComponent(
        name, helpText, set.getItems(), minimum, maximum, interval, editableText, incrementButtons, labelProportion,
        sendRelease, parameter, textBoxProportion, skew));
    set.addProperty(row, x, y, width, height);
}

void addSliderProperty(PropertySet& set, const char* name, const char* helpText, int x, int y, int width, int height,
                       double minimum, const AutomatableParameterPtr& parameter, double maximum, double skew)
{
    // The maximum comes after the parameter and next to the skew; both are doubles, so swapping
    // them would still compile.
    const PropertyComponentPtr row(
        new SliderPropertyComponent(name, helpText, set.getItems(), minimum, parameter, maximum, skew));
    set.addProperty(row, x, y, width, height);
}

void addToggleButtonProperty(PropertySet& set, const char* name, const char* helpText, const Colour& buttonColour,
                             int x, int y, int width, int height, int litStyle, const Path* shape,
                             const Colour& foregroundColour, double sizeFactor)
{
    // The two zeros mean no shortcut and the 1 makes it a toggle. The button takes over the shape,
    // so callers must pass one they neither delete nor share with another row.
    const PropertyComponentPtr row(new ButtonPropertyComponent(name, helpText, set.getItems(), buttonColour,
                                                               foregroundColour, 0, 0, 1, litStyle, shape, sizeFactor));
    set.addProperty(row, x, y, width, height);
}

void addFileProperty(PropertySet& set, const char* name, const char* helpText, int x, int y, int width, int height,
                     int editable, double labelProportion)
{
    // An editable of 0 makes the row's text box read-only.
    const PropertyComponentPtr row(
        new FilePropertyComponent(name, helpText, set.getItems(), editable, labelProportion));
    set.addProperty(row, x, y, width, height);
}

void addTextProperty(PropertySet& set, const char* name, const char* helpText, int x, int y, int width, int height,
                     int showLabel, const Colour& backgroundColour, const Colour& textColour)
{
    const PropertyComponentPtr row(
        new TextPropertyComponent(name, helpText, set.getItems(), showLabel, backgroundColour, textColour));
    set.addProperty(row, x, y, width, height);
}
