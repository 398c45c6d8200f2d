#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/ChangeBroadcaster.h"
#include "library/core/Timer.h"
#include "library/gui/ColourSelector.h"
#include "library/gui/Component.h"
#include "library/gui/SimpleListBoxModel.h"

class StandardButton;

/** The window content in which the user changes the scheme colours one by
    one: the list of colours, a colour selector for the chosen one and buttons
    to load, save and restore whole schemes. A change reaches the scheme 300 ms
    after the selector last moved; the scheme is stored in the user settings
    when the editor closes. */
class ColourEditor : public VOKA::Component,
                     public VOKA::SimpleListBoxModel,
                     public VOKA::ChangeListener,
                     public VOKA::ActionListener,
                     public VOKA::Timer
{
public:
    ColourEditor();
    ~ColourEditor() override;

    /** The editor that is open, or null. */
    static ColourEditor* getOpenEditor() noexcept;

    VOKA::SimpleListBox& getList() noexcept { return *list; }
    VOKA::ColourSelector& getSelector() noexcept { return *selector; }
    StandardButton& getLoadButton() noexcept { return *loadButton; }
    StandardButton& getSaveButton() noexcept { return *saveButton; }
    StandardButton& getRestoreButton() noexcept { return *restoreButton; }
    int getCurrentIndex() const noexcept { return currentIndex; }

    /** How a colour's name appears in the list: "vst window title bar text". */
    static VOKA::String getDisplayName(const VOKA::String& schemeName);

    void resized() override;
    void changeCallback(void* source) override;
    void actionCallback(const VOKA::String& message) override;
    void timerTick() override;

    int getNumRows() override;
    void paintListBoxItem(int row, VOKA::GraphicsContext& g, int width, int height, bool isSelected) override;
    void listBoxItemClicked(int row, const VOKA::MouseEvent& e) override;
    void listBoxItemDoubleClicked(int row, const VOKA::MouseEvent& e) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void deleteKeyPressed(int lastRowSelected) override;
    void returnKeyPressed(int lastRowSelected) override;

private:
    VOKA::SimpleListBox* list;
    VOKA::ColourSelector* selector;
    int currentIndex = -1;
    StandardButton* loadButton;
    StandardButton* saveButton;
    StandardButton* restoreButton;

    void loadSchemeFile();
    void saveSchemeFile();
    void askToRestoreDefaults();

    ColourEditor(const ColourEditor&) = delete;
    ColourEditor& operator=(const ColourEditor&) = delete;
};

/** Opens the colour editor in its own window; does nothing while one is open. */
void showColourEditor();

/** Closes the open colour editor, if any, storing the scheme in the user
    settings as closing its window does: quitting calls it before the settings
    are written for the last time, so an edit made just before is kept. */
void closeColourEditor();
