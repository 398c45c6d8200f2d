#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/gui/Component.h"

class StandardButton;
class FilterTree;

/** The filter chooser: a window of its own over the shared tree of filter
    types. A click on a type closes it with that type's unique id and the
    result 1; a key or a click outside closes it with none and 0. The tree
    outlives the popup, so folders stay as the user left them. */
class FilterPopup : public VOKA::Component, public VOKA::ActionListener
{
public:
    /** Made on first use. */
    static FilterPopup* getInstance();
    /** The popup being shown, or null; never makes one. */
    static FilterPopup* getInstanceIfExists();

    FilterPopup();
    ~FilterPopup() override;

    const VOKA::String& getChosenTypeId() const noexcept { return chosenTypeId; }
    /** A row's choice: the id, then the modal result, then hidden. */
    void choose(const VOKA::String& uniqueId);

    /** The shared tree, null until the first popup. */
    static FilterTree* getTree() noexcept;
    /** The shared tree is being deleted (at shut-down). */
    static void forgetTree(FilterTree* tree) noexcept;
    /** True while every branch is opened by default. */
    static bool areBranchesOpenByDefault() noexcept;

    StandardButton* getBranchButton() const noexcept { return branchButton; }

    void paint(VOKA::GraphicsContext& g) override;
    void keyPressed(const VOKA::KeyPress& key) override;
    void resized() override;
    void modalInputBlocked() override;
    /** Closes with no choice, as a click outside does; the chooser's caller
        deletes it. A choice already made stays. */
    void closeRequested() override;
    void actionCallback(const VOKA::String& message) override;

private:
    StandardButton* branchButton = nullptr;
    int bottomHeight = 28;
    VOKA::String chosenTypeId;

    void closeWithoutChoice();
};
