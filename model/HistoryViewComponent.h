#pragma once

#include "library/graphics/Font.h"
#include "library/core/ActionBroadcaster.h"
#include "library/gui/Component.h"
#include "library/gui/SimpleListBoxModel.h"
#include "model/MediaHistory.h"
#include "model/MediaObject.h"

class StandardButton;

/** The modal window that lists one item's history and can clear it. It works
    on its own copy of the history, read when it opens. */
class HistoryViewComponent : public VOKA::Component, public VOKA::SimpleListBoxModel, public VOKA::ActionListener
{
public:
    explicit HistoryViewComponent(const MediaObjectPtr& item);
    ~HistoryViewComponent() override;

    void resized() override;
    void paint(VOKA::GraphicsContext& g) override;

    int getNumRows() override;
    void paintListBoxItem(int row, VOKA::GraphicsContext& g, int width, int height, bool isSelected) override;
    void actionCallback(const VOKA::String& message) override;

    /** Asks, then empties the history and removes it from the item (which a
        read-only project keeps). */
    void clearHistory();

    VOKA::SimpleListBox* getListBox() const noexcept { return listBox; }
    StandardButton* getClearButton() const noexcept { return clearButton; }
    StandardButton* getOkButton() const noexcept { return okButton; }

private:
    MediaObjectPtr item;
    MediaHistory history;
    StandardButton* clearButton = nullptr;
    StandardButton* okButton = nullptr;
    VOKA::SimpleListBox* listBox = nullptr;
    VOKA::Font font { 13.0f, 0 };

    void updateContent();
};
