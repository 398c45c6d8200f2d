#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/core/StringArray.h"
#include "library/gui/ListBox.h"
#include "ui/PropertyComponent.h"
#include "ui/TopicalTipComponent.h"

/** The list of the clipboard's entries, one row each; it follows the clipboard
    as it changes. */
class ClipboardContentsComponent : public VOKA::ListBox, public VOKA::ChangeListener, public TopicalTipComponent
{
public:
    ClipboardContentsComponent();
    ~ClipboardContentsComponent() override;

    VOKA::Component* createRowComponent() override;
    void updateRowComponent(VOKA::Component* rowComponent, int row, bool isSelected) override;
    int getNumRows() override;

    void changeCallback(void* objectThatHasChanged) override;
    VOKA::String getTipText() override;

    /** The entries' names as the rows show them. */
    VOKA::StringArray getEntryTexts() const;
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
