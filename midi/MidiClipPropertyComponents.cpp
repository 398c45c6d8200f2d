/*
 * Builds two kinds of property row for selected clips: a labelled quantisation chooser, and a line
 * of text with the program in force at the cursor. The text row listens to the edit of one
 * selected clip from construction to destruction. Cursor moves and edit changes both end in
 * updateFor, which works out the text and stores it in shownText; paint just draws what is stored.
 */
#include "midi/MidiClipPropertyComponents.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "midi/MidiClip.h"
#include "misc/ColourScheme.h"
#include "model/QuantisationChooserComponent.h"

#include <algorithm>

using namespace VOKA;

QuantisationChooserHolder::QuantisationChooserHolder(const String& name, const String& helpText,
                                                     const Array<Selectable*>& items, int grooveMode)
    : LabeledPropertyComponent(name, helpText, items)
{
    setEditor(new QuantisationChooserComponent(items, grooveMode));
}

QuantisationChooserHolder::~QuantisationChooserHolder() = default;

//==============================================================================
MidiCurrentProgramComp::MidiCurrentProgramComp(const Array<Selectable*>& items)
    : PropertyComponent("currentProg", "shows the program number in the selected clips at the current cursor position",
                        items)
{
    // The search runs from the end and stops at the first MIDI clip, so one edit serves the whole
    // row. Without a MIDI clip, edit stays null and the row is never registered as a listener.
    for (int i = items.size(); --i >= 0;)
    {
        if (auto* clip = dynamic_cast<MidiClip*>(items[i]))
        {
            edit = clip->getEdit();
            break;
        }
    }
    if (edit != nullptr)
    {
        edit->addListener(this);
        edit->addEditListener(this, true);
    }
}

MidiCurrentProgramComp::~MidiCurrentProgramComp()
{
    if (edit != nullptr)
    {
        edit->removeEditListener(this);
        edit->removeListener(this);
    }
}

void MidiCurrentProgramComp::selectableObjectAboutToBeDeleted(Selectable* object)
{
    // With edit null, the destructor and editChanged leave the deleted object alone.
    if (object == edit)
        edit = nullptr;
    else
        PropertyComponent::selectableObjectAboutToBeDeleted(object);
}

void MidiCurrentProgramComp::cursorPositionChanged(double cursorPosition) { updateFor(cursorPosition); }

void MidiCurrentProgramComp::editChanged()
{
    if (edit != nullptr)
        updateFor(edit->getCursorPosition());
}

void MidiCurrentProgramComp::updateFor(double t)
{
    String text;
    const auto& items = getItems();
    for (int i = items.size(); --i >= 0;)
    {
        auto* clip = dynamic_cast<MidiClip*>(items[i]);
        // The end is exclusive: a clip at 4 s lasting 2 s covers 4 up to but not including 6, so a
        // clip starting at 6 takes over there.
        if (clip == nullptr || t < clip->getStart() || t >= clip->getStart() + clip->getLength())
            continue;
        if (auto* event = clip->getMidiList().getControllerEventAt(clip->timeToContentBeat(t), 0x1001))
        {
            text = "(program number at cursor: " + MidiList::getControllerEventDescription(*event, clip) + ")";
            break;
        }
    }

    // The cursor moves far more often than the program changes, so an unchanged text costs no
    // repaint.
    if (text != shownText)
    {
        shownText = text;
        repaint();
    }
}

void MidiCurrentProgramComp::paint(GraphicsContext& g)
{
    // The text takes 60% of the row's height up to 15: a row 20 high gets 12, and from 25 upwards
    // it stays 15.
    Font f(std::min(15.0f, 0.6f * getHeight()), 0);
    g.setFont(f);
    g.setColour(SchemeColours::valueEntryBoxText);
    g.drawTextFitted(shownText, 4, 0, std::max(0, getWidth() - 4), getHeight(),
                     Justification(Justification::centredLeft), 1, 0.7f);
}
