#pragma once

#include "ui/PropertyComponent.h"

class MediaObject;

/** The preview row of an audio or MIDI item on the projects screen. So far
    a placeholder that holds the row's place; playing, the waveform and the
    marked range come with the projects-screen panels. */
class MediaPreviewComponent : public PropertyComponent
{
public:
    explicit MediaPreviewComponent(const VOKA::Array<Selectable*>& items);
    ~MediaPreviewComponent() override;

    void paint(VOKA::GraphicsContext& g) override;

    /** Starts the first preview panel playing from its start; nothing while
        no panel exists. */
    static void playFirstPreview() {}

    /** The range marked on the item in the first preview, when it shows that
        item and has a range; false while no preview exists. */
    static bool getPreviewSelection(const MediaObject* item, double& start, double& end);
};
