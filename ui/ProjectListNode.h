#pragma once

#include "library/gui/TreeViewNode.h"
#include "model/Project.h"
#include "model/Selectable.h"

class ProjectFolder;

/** One node of the project tree: the hidden root (neither folder nor
    project), a folder of the project manager's lists, or one project.

    A node is its own selectable class: selecting a folder or the root shows
    the two buttons that load and create projects. */
class ProjectListNode : public VOKA::TreeViewNode, public Selectable, public SelectableClass, public SelectableListener
{
public:
    /** Give a folder, a project, or neither for the root. */
    ProjectListNode(ProjectFolder* folder, const ProjectPtr& project, const VOKA::String& name);
    ~ProjectListNode() override;

    bool isRoot() const noexcept { return folder == nullptr && project == nullptr; }
    bool isFolder() const noexcept { return folder != nullptr; }
    bool isProject() const noexcept { return project != nullptr; }
    /** The folder, or null when the project manager no longer lists it. */
    ProjectFolder* getFolder() const;
    const ProjectPtr& getProject() const noexcept { return project; }
    const VOKA::String& getName() const noexcept { return name; }
    /** The library folder or one inside it. */
    bool isInLibrary() const;
    VOKA::String getTipText() const;

    /** The row's context menu, and what its choice does. */
    void showPopupMenu();

    //==============================================================================
    VOKA::Component* createItemComponent(int width, int rowHeight) override;
    int getNumSubItems() override;
    VOKA::TreeViewNode* createSubItem(int index) override;

    void selectableObjectChanged(Selectable* object) override;
    void selectableObjectAboutToBeDeleted(Selectable* object) override;
    SelectableClass* getSelectableClass() override { return this; }
    VOKA::String getSelectableDescription() override { return "list of open projects"; }
    void selectionStatusChanged(bool) override {}
    using SelectableClass::getPropertyValue;
    using SelectableClass::setPropertyValue;
    void setPropertyValue(const VOKA::String& propertyName, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& propertyName) override;
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

private:
    ProjectFolder* folder;
    ProjectPtr project;
    VOKA::String name;

    static int idForName(const VOKA::String& name);
};
