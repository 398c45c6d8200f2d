#pragma once

#include "filters/SamplerEditorControls.h"
#include "library/core/ActionBroadcaster.h"
#include "library/core/ChangeBroadcaster.h"
#include "library/gui/SimpleListBoxModel.h"
#include "ui/PropertyComponent.h"

#include <memory>

class SamplerFilter;

/** The sampler's whole editor in the properties area: the list of its
    sounds, a keyboard with the selected sound's key range and root note, its
    waveform with draggable ends, its gain and pan, and how to add sounds
    when there are none. Everything it changes goes to the sampler. */
class SamplerComponent : public PropertyComponent,
                         public VOKA::SimpleListBoxModel,
                         public VOKA::ActionListener,
                         public VOKA::ChangeListener
{
public:
    explicit SamplerComponent(const VOKA::Array<Selectable*>& items);
    ~SamplerComponent() override;

    SamplerFilter* getSampler() const noexcept { return sampler; }
    /** The selected sound, -1 when none. */
    int getSelectedSound() const;
    void selectSound(int index);

    /** Adds the file's project item as a new sound; false, having told the user, when it can't. */
    bool importFile(const VOKA::File& file);

    /** The text shown right of the list. */
    VOKA::String getInfoText() const;

    VOKA::SimpleListBox& getList() noexcept { return *list; }
    SamplerKeyboardComp& getKeyboard() noexcept { return *keyboard; }
    RangeSelectionComp& getRangeMarker() noexcept { return *range; }
    RootNoteComp& getRootMarker() noexcept { return *root; }
    StandardButton& getButton(const VOKA::String& name) noexcept;
    VolKnob& getVolKnob() noexcept { return *vol; }
    PanKnob& getPanKnob() noexcept { return *pan; }
    SamplerWaveformComp& getWaveform() noexcept { return *waveform; }

    void refresh() override;
    void resized() override;
    void paint(VOKA::GraphicsContext& g) override;
    bool filesDropped(const VOKA::StringArray& files, int x, int y) override;

    // the list
    int getNumRows() override;
    void paintListBoxItem(int row, VOKA::GraphicsContext& g, int width, int height, bool isSelected) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void deleteKeyPressed(int lastRowSelected) override;

    void actionCallback(const VOKA::String& message) override;
    void changeCallback(void* objectThatHasChanged) override;

private:
    SamplerFilter* sampler;
    std::unique_ptr<VOKA::SimpleListBox> list;
    std::unique_ptr<SamplerKeyboardComp> keyboard;
    std::unique_ptr<RangeSelectionComp> range;
    std::unique_ptr<RootNoteComp> root;
    std::unique_ptr<StandardButton> addButton, removeButton, renameButton;
    std::unique_ptr<VolKnob> vol;
    std::unique_ptr<PanKnob> pan;
    std::unique_ptr<SamplerWaveformComp> waveform;
    std::unique_ptr<StandardButton> ignoreRelease;
    bool refreshing = false;

    void addSoundFromChooser();
    void renameSelected();
};
