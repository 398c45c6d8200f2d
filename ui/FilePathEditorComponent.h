#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/ChangeBroadcaster.h"
#include "library/core/FileSearchPath.h"
#include "library/gui/Component.h"
#include "library/gui/SimpleListBoxModel.h"

#include <memory>

class StandardButton;

/** Edits an ordered list of folders: a list with one folder per row and four
    buttons to add, remove and move them. Every change is broadcast; owners
    store the list where it belongs. */
class FilePathEditorComponent : public VOKA::Component,
                                public VOKA::ChangeBroadcaster,
                                public VOKA::SimpleListBoxModel,
                                public VOKA::ActionListener
{
public:
    FilePathEditorComponent();
    ~FilePathEditorComponent() override;

    /** A list with the same text form changes nothing and broadcasts nothing. */
    void setPaths(const VOKA::FileSearchPath& newPaths);
    VOKA::FileSearchPath getPaths() const { return paths; }

    int getNumRows() override;
    void paintListBoxItem(int row, VOKA::GraphicsContext& g, int width, int height, bool isSelected) override;
    void listBoxItemClicked(int, const VOKA::MouseEvent&) override {}
    void listBoxItemDoubleClicked(int row, const VOKA::MouseEvent&) override;
    void selectedRowsChanged(int) override {}
    /** The delete key removes nothing. */
    void deleteKeyPressed(int) override {}
    /** Replaces the row with a folder the user chooses. */
    void returnKeyPressed(int row) override;
    void actionCallback(const VOKA::String& buttonText) override;

    VOKA::SimpleListBox* getListBox() const noexcept { return pathListBox.get(); }
    /** "add path...", "remove path", "move up" or "move down"; null otherwise. */
    StandardButton* findButton(const VOKA::String& text) const;

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

private:
    VOKA::FileSearchPath paths;
    std::unique_ptr<VOKA::SimpleListBox> pathListBox;
    std::unique_ptr<StandardButton> addButton, removeButton, upButton, downButton;

    void changed();
};
