#pragma once

#include "model/Selectable.h"
#include "ui/TopicalTipComponent.h"
#include "ui/edit/FilterConnectorComponent.h"
#include "ui/edit/StandardFilterDrawComponent.h"

class Edit;
class Track;

/** The box at the end of a track's filter area: its upper half mutes the
    track, its lower half solos it. A plain click on "S" makes the track the
    only soloed one; with shift, command or alt it toggles the track's solo
    alone. A red cross shows when the track is not heard. */
class MuteSoloComponent : public StandardFilterDrawComponent, public TopicalTipComponent
{
public:
    MuteSoloComponent(Edit* edit, int trackIndex);
    ~MuteSoloComponent() override;

    VOKA::String getTipText() override;
    void resized() override;
    void paint(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;

    const VOKA::Path& getMutePath() const noexcept { return mutePath; }
    const VOKA::Path& getSoloPath() const noexcept { return soloPath; }

private:
    Edit* edit;
    int trackIndex;
    VOKA::Path mutePath, soloPath, inaudibleCross;
    float soloTextArea[4] {}, muteTextArea[4] {};

    Track* getTrack() const;
};

/** A drop slot of a track's filter area, before a filter box or after the
    last: a filter dropped here goes to `position` in the track's list, as
    one undo step, and a VST synthesizer that may not be heard, or that has
    filters before it, is pointed out in a bubble. */
class OutputConnectorComponent : public FilterConnectorComponent
{
public:
    OutputConnectorComponent(Edit* edit, int trackIndex, int position);
    ~OutputConnectorComponent() override;

    void itemDropped(const VOKA::String& description, VOKA::Component* source, int x, int y) override;
    void moveFilterHere(FilterDragSource* source) override;
    void insertFilterHere(AudioFilter& filter) override;
    void checkSynthWarnings();

    int getPosition() const noexcept { return position; }

private:
    Edit* edit;
    int trackIndex;
    int position;
    // While a drop is delivered: the track the slot stood for at its start.
    SelectableHandle trackAtDrop;
    bool dropping = false;

    Track* getTrack() const;
};
