#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/core/StringArray.h"
#include "library/gui/DragAndDropContainer.h"
#include "library/gui/ListBox.h"
#include "ui/PropertyComponent.h"
#include "ui/TopicalTipComponent.h"

/** The list of the clipboard's entries, one row each; it follows the clipboard
    as it changes. Media items dragged from the media list and dropped here
    go onto the clipboard. */
class ClipboardContentsComponent : public VOKA::ListBox,
                                   public VOKA::ChangeListener,
                                   public VOKA::DragAndDropTarget,
                                   public TopicalTipComponent
{
public:
    ClipboardContentsComponent();
    ~ClipboardContentsComponent() override;

    VOKA::Component* createRowComponent() override;
    void updateRowComponent(VOKA::Component* rowComponent, int row, bool isSelected) override;
    int getNumRows() override;

    void changeCallback(void* objectThatHasChanged) override;
    VOKA::String getTipText() override;
    void paintAfterChildren(VOKA::GraphicsContext& g) override;

    void itemDragEnter(const VOKA::String& description, VOKA::Component* source, int x, int y) override;
    void itemDragExit(const VOKA::String& description, VOKA::Component* source) override;
    void itemDropped(const VOKA::String& description, VOKA::Component* source, int x, int y) override;
    bool isMediaDragOver() const noexcept { return mediaDragOver; }

    /** The entries' names as the rows show them. */
    VOKA::StringArray getEntryTexts() const;

private:
    bool mediaDragOver = false;
};

/** The clipboard's one row in the property panel: the list beside a label. */
class ClipboardContentsPropertyComponent : public PropertyComponent
{
public:
    ClipboardContentsPropertyComponent();
    ~ClipboardContentsPropertyComponent() override;

    ClipboardContentsComponent* getList() const noexcept { return list; }

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

private:
    ClipboardContentsComponent* list;
};
