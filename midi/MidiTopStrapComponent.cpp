/*
 * Paints the band that names the parent strip's edit lane and turns a press on it into a selection
 * of the clip. The lane is asked of the strip at each paint and no copy is kept here, so a lane
 * change shows only once the band is repainted.
 */
#include "midi/MidiTopStrapComponent.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/gui/MouseEvent.h"
#include "midi/MidiClip.h"
#include "midi/MidiEditorTool.h"
#include "midi/MidiStrip.h"
#include "model/Edit.h"
#include "ui/MainWindow.h"

using namespace VOKA;

MidiTopStrapComponent::MidiTopStrapComponent(MidiClip& c)
    : clip(c), backgroundColour(c.getColour().brighter(0.4f).withSaturation(0.06f))
{
    setName("midi strip strap");
}

MidiTopStrapComponent::~MidiTopStrapComponent() = default;

String MidiTopStrapComponent::getLaneText(int laneType)
{
    String name;
    if (laneType == MidiEditorTool::notesLane)
        name = "notes";
    else if (laneType == MidiEditorTool::sysexLane)
        name = "sysex events"; // what the toolbar's lane menu calls it
    else
    {
        // The "(coarse)" marker is cut from the controller's name. A type left with no name is
        // shown by its number, so an unnamed type 20 gives "edit mode: controller 20".
        name = MidiList::getControllerTypeName(laneType).replaceAll("(coarse)", "", true).trim();
        if (name.isEmpty())
            name = "controller " + String(laneType);
    }
    return "edit mode: " + name;
}

void MidiTopStrapComponent::paint(GraphicsContext& g)
{
    g.fillAll(backgroundColour);
    g.setColour(backgroundColour.blackOrWhiteContrast());
    g.setFont(0.9f * getHeight(), 0);
    // Without a strip as its parent the band still paints, naming the notes lane.
    auto* strip = dynamic_cast<MidiStrip*>(getParentComponent());
    const int lane = strip != nullptr ? strip->getEditLaneType() : MidiEditorTool::notesLane;
    g.drawText(getLaneText(lane), 4, 0, getWidth() - 4, getHeight(), Justification(Justification::centredLeft), true);
}

void MidiTopStrapComponent::mouseDown(const MouseEvent& e)
{
    if (mainWindow != nullptr)
        mainWindow->selectWithModifiers(&clip, e.mods.getRawFlags());
    if (auto* edit = clip.getEdit())
        edit->consumePendingClick();
}
