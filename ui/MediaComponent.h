#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/core/Time.h"
#include "library/graphics/Font.h"
#include "library/gui/Component.h"
#include "library/gui/DragAndDropContainer.h"
#include "model/Project.h"
#include "ui/DragSourceInterfaces.h"
#include "ui/TopicalTipComponent.h"

class MediaListComponent;

/** One row of the media list: an item's name, description, project, type and
    length. It selects rows, opens its item on a double click, drags the
    selected items out of the list as "media clip", and takes a row dropped
    on it to move that row's item within the shown project. */
class MediaComponent : public VOKA::Component,
                       public VOKA::ChangeListener,
                       public SelectableListener,
                       public ClipboardDragSource,
                       public EditTabDragSource,
                       public VOKA::DragAndDropTarget,
                       public TopicalTipComponent
{
public:
    explicit MediaComponent(MediaListComponent* owner);
    ~MediaComponent() override;

    /** A null item shows "<< clip not found >>". */
    void setItem(MediaObject* item, int row, bool rowSelected);

    MediaObject* getItem() const noexcept { return item.get(); }
    int getRow() const noexcept { return row; }
    bool isRowSelected() const noexcept { return rowSelected; }
    VOKA::String getNameText() const { return name; }
    VOKA::String getDescriptionText() const { return description; }
    VOKA::String getProjectNameText() const { return projectName; }
    VOKA::String getTypeText() const { return type; }
    VOKA::String getLengthText() const { return lengthText; }
    bool isDropHighlighted() const noexcept { return dropHighlight; }
    bool isDropAbove() const noexcept { return dropAbove; }

    static constexpr int doubleClickMs = 1500;
    static constexpr int doubleClickMaxMove = 5;
    static constexpr int dragStartDistance = 3;

    //==============================================================================
    void copyItemsToClipboard() override;
    void droppedOnEditTab() override;

    void changeCallback(void* objectThatHasChanged) override;
    void selectableObjectChanged(Selectable* object) override;
    void selectableObjectAboutToBeDeleted(Selectable* object) override;

    void itemDragEnter(const VOKA::String& description, VOKA::Component* source, int x, int y) override;
    void itemDragMove(const VOKA::String& description, VOKA::Component* source, int x, int y) override;
    void itemDragExit(const VOKA::String& description, VOKA::Component* source) override;
    void itemDropped(const VOKA::String& description, VOKA::Component* source, int x, int y) override;

    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void paint(VOKA::GraphicsContext& g) override;
    VOKA::String getTipText() override;

private:
    MediaListComponent* owner;
    MediaObjectPtr item;
    bool rowSelected = false;
    int row = -1;
    VOKA::String name, description, type, projectName, lengthText;
    VOKA::Font font;
    ProjectPtr project;
    VOKA::Image* icon = nullptr;
    bool dropHighlight = false, dropAbove = false;
    VOKA::Time lastMouseUpTime;

    bool acceptsDrag(const VOKA::String& description) const;
    bool isPastTheLastRow() const;
    void listenTo(const ProjectPtr& newProject);
    /** The items of the owner's selected rows that still exist. */
    VOKA::Array<Selectable*> getSelectedItems(VOKA::RefCountedArray<MediaObject>& keepAlive) const;
};
