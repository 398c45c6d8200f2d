#pragma once

#include "library/core/AsyncUpdater.h"
#include "library/gui/Component.h"

class Edit;
class VolumeAndPanFilter;

/** The transport controls at the bottom right of the edit screen. So far an
    empty panel; its buttons run the command table's transport commands once
    the edit window is built. */
class TransportComponent : public VOKA::Component, private VOKA::AsyncUpdater
{
public:
    explicit TransportComponent(Edit& edit);
    ~TransportComponent() override;

    Edit& getEdit() const noexcept { return edit; }

    void paint(VOKA::GraphicsContext& g) override;

    /** The master volume and pan of the edit shown. */
    VolumeAndPanFilter* getMasterVolumeFilter() const noexcept;
    /** The master level or pan moved: the display catches up a little later.
        Message thread only. */
    void masterLevelChanged();
    int getNumMasterLevelChanges() const noexcept { return numMasterLevelChanges; }

private:
    int numMasterLevelChanges = 0;
    void asyncUpdateCallback() override { repaint(); }

    Edit& edit;
};
