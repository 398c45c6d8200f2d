#pragma once

#include "filters/AudioFilter.h"
#include "library/core/StringArray.h"
#include "library/gui/Component.h"
#include "playback/SampleBuffer.h"

#include <vector>

/** Routes the channels entering it to a stereo output ("patchbay") through a
    list of connections, each from an input channel to an output channel with
    its own gain. Always on; never on a clip. */
class PatchBayFilter : public AudioFilter
{
public:
    struct Connection
    {
        int srcChan = 0, dstChan = 0;
        float gainDb = 0.0f;
    };

    PatchBayFilter();
    ~PatchBayFilter() override;

    VOKA::String getName() const override { return "Patch Bay Filter"; }
    VOKA::String getSelectableDescription() override { return "Patch Bay Filter"; }
    SelectableClass* getSelectableClass() override;
    void setEnabled(bool) override {}
    bool canBeAddedToClip() override { return false; }
    int getNumOutputChannelsGivenInputs(int) override { return 2; }
    VOKA::Component* createFilterComponent() override;

    /** An existing pair keeps its gain. */
    void addConnection(int srcChan, int dstChan, float gainDb);
    /** The last connection of the pair, if any. */
    void removeConnection(int srcChan, int dstChan);
    void setConnectionGain(int index, float gainDb);
    /** Takes the connection out without telling anyone: the wiring editor
        does so while an end is dragged and tells at the drop. */
    void detachConnection(int index);
    int getNumConnections() const;
    Connection getConnection(int index) const;

    /** Named after the neighbours in the chain; "Left" and "Right" where there
        is none, or where asking would come back here. */
    void getChannelNames(VOKA::StringArray* inputNames, VOKA::StringArray* outputNames) override;

    void setPropertyValue(const VOKA::String&, const VOKA::String&) override {}
    VOKA::String getPropertyValue(const VOKA::String& name) override { return name == "enabled" ? "1" : name; }

    void initialise(double sampleRate, int blockSize) override;
    void deinitialise() override;
    void applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                       double midiTimeOffset, double editTime) override;

    VOKA::XmlElement* createXml() const override;
    void restoreFromXml(const VOKA::XmlElement* state) override;

private:
    std::vector<Connection> connections;
    int askingNeighbours = 0;
    VOKA::Mutex lock;
    SampleBuffer work { 2, 0 };          // sized once in initialise: nothing is allocated per block
    SampleBuffer stereoScratch { 2, 0 }; // takes the place of a mono buffer that has no room for a second channel
    int workSize = 0;

    void makeStereo(SampleBuffer& buffer) noexcept;

    AudioFilter* neighbour(int offset) const;
};

/** What the wiring editor answers the overlay: whether an arrow lies under a point. */
class PatchBayConnectionLookup
{
public:
    virtual int findConnectionAt(int x, int y) = 0; // -1 for none

protected:
    ~PatchBayConnectionLookup() = default;
};

/** The transparent layer of the wiring editor that draws the connection
    arrows: it takes clicks on arrows only, so every other click reaches the
    editor's own controls beneath it. */
class PatchBayEditorArrowOverlayComp : public VOKA::Component
{
public:
    explicit PatchBayEditorArrowOverlayComp(PatchBayConnectionLookup& editorLookup) : lookup(editorLookup) {}
    bool hitTest(int x, int y) override;
    // clicks on arrows are the editor's: it lies under the overlay at the same place
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;

private:
    PatchBayConnectionLookup& lookup;
    bool answering = false;
};
