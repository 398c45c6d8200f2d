/*
 * Shows one node of the project tree as a row and receives the mouse, drag and command events that
 * concern its project. The tree view passes a selection on by posting the row a command, so what
 * the selection does is left to handleCommand and not settled in the view. The row keeps its
 * press, drag and drop state in flags that last from one event to the next.
 */
#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/graphics/Font.h"
#include "library/gui/Component.h"
#include "library/gui/DragAndDropContainer.h"
#include "model/Project.h"
#include "ui/TopicalTipComponent.h"

class ProjectListNode;

/** The component of one row of the project tree: an icon and the node's
    name, shortened from the left when the tree is too narrow. A project row
    is dragged to move its project and takes dropped media files. */
class ProjectListTreeComponent : public VOKA::Component,
                                 public VOKA::ChangeListener,
                                 public TopicalTipComponent,
                                 public VOKA::DragAndDropTarget
{
public:
    ProjectListTreeComponent(const ProjectPtr& project, const VOKA::String& name, const VOKA::String& tipText,
                             ProjectListNode* node, int width, int rowHeight);
    ~ProjectListTreeComponent() override;

    enum Commands
    {
        /* The ids must stay distinct, as handleCommand gets nothing but the number.
           ProjectTreeView::selectedRowsChanged posts selectFromTreeCommand, and holds it back
           while the tree is following the project manager. */
        selectCommand = 12345,
        selectAndShowMenuCommand = 12346,
        selectFromTreeCommand = 12347
    };

    /* Returned by reference, so the string lives no longer than the row; copy it before doing
       anything that may rebuild the tree. */
    const VOKA::String& getText() const noexcept { return text; }
    int getTextExtent() const noexcept { return textExtent; }
    ProjectListNode* getNode() const noexcept { return node; }
    const ProjectPtr& getProject() const noexcept { return project; }
    bool isDropAbove() const noexcept { return dropAbove; }
    bool isDropBelow() const noexcept { return dropBelow; }

    void paint(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void handleCommand(int commandId) override;
    bool filesDropped(const VOKA::StringArray& files, int x, int y) override;
    VOKA::String getTipText() override { return tipText; }
    void changeCallback(void* objectThatHasChanged) override;

    void itemDragEnter(const VOKA::String& description, VOKA::Component* source, int x, int y) override;
    void itemDragMove(const VOKA::String& description, VOKA::Component* source, int x, int y) override;
    void itemDragExit(const VOKA::String& description, VOKA::Component* source) override;
    void itemDropped(const VOKA::String& description, VOKA::Component* source, int x, int y) override;

private:
    ProjectPtr project;
    VOKA::Font font;
    VOKA::String text, tipText;
    /* A plain pointer that does not keep the node alive; it must not be followed once the node is
       gone. */
    ProjectListNode* node;
    bool dropAbove = false, dropBelow = false, dragStarted = false, pressedOnText = false;
    int textExtent = 0;

    bool isThisRowSelected() const;
    void paintIcon(VOKA::GraphicsContext& g, int x, int y, int size) const;
};
