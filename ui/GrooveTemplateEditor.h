#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/SimpleListBoxModel.h"
#include "library/gui/ViewportComponent.h"
#include "model/GrooveTemplate.h"
#include "ui/PropertyComponent.h"
#include "ui/StandardDialogueBox.h"

#include <vector>

namespace VOKA
{
class ComboBox;
class File;
class ViewportContainer;
} // namespace VOKA

/** Runs the "Groove Templates" dialogue modally and deletes it afterwards. */
void showGrooveTemplateEditor();

//==============================================================================
/** One slot of the edited template: drag up for later, down for earlier. */
class GrooveLevelAdjuster : public VOKA::Component
{
public:
    GrooveLevelAdjuster(GrooveTemplate* editedTemplate, int slot, int row);
    ~GrooveLevelAdjuster() override;

    int getSlot() const noexcept { return slot; }
    int getCentreY() const noexcept { return centreY; }
    /** The shown percentage ("+66%", "-5%"), empty for no shift. */
    static VOKA::String getShiftText(float shift);
    int getHalfRange() const noexcept { return halfRange; }

    void resized() override;
    void paint(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;

private:
    GrooveTemplate* editedTemplate;
    int slot, row;
    float shiftAtMouseDown = 0.0f;
    int centreY = 0, halfRange = 1;
};

/** The scrolled row of level controls for the template being edited, which
    it holds as a copy; the manager gets it back only through setTemplate. */
class GrooveEditorComp : public VOKA::ViewportComponent
{
public:
    GrooveEditorComp();
    ~GrooveEditorComp() override;

    int getRow() const noexcept { return row; }
    GrooveTemplate& getEditedTemplate() noexcept { return editedTemplate; }
    void setRowAndTemplate(int newRow, const GrooveTemplate& t);

    void resized() override;
    void parentSizeChanged() override { resized(); }
    void visibleAreaChanged(int, int, int, int) override {}

private:
    int row = -1;
    GrooveTemplate editedTemplate;
    bool layingOut = false;
};

/** The drop-downs' colours: the scheme's drop-down colour, lightened. */
class GrooveDropDownLookAndFeel : public VOKA::LookAndFeel
{
public:
    void getComboBoxColours(VOKA::Colour& backgroundColour, VOKA::Colour& textColour, VOKA::Colour& outlineColour,
                            VOKA::Colour& buttonDownColour, VOKA::Colour& listBackgroundColour,
                            VOKA::Colour& listTextColour, VOKA::Colour& listHighlightColour) override;
};

/** The header with the template's name and its two drop-downs ("b1" the
    pattern length, "b2" the note length) above the level controls. */
class GrooveEditorCompHolder : public PropertyComponent, public VOKA::ActionListener
{
public:
    GrooveEditorCompHolder();
    ~GrooveEditorCompHolder() override;

    void showTemplate(int row);

    GrooveEditorComp* getEditor() const noexcept { return editor; }
    VOKA::ComboBox* getPatternLengthBox() const noexcept { return b1; }
    VOKA::ComboBox* getNoteLengthBox() const noexcept { return b2; }
    VOKA::ViewportContainer* getViewport() const noexcept { return viewport; }

    void resized() override;
    void paint(VOKA::GraphicsContext& g) override;
    void actionCallback(const VOKA::String& message) override;

private:
    VOKA::ViewportContainer* viewport = nullptr;
    GrooveEditorComp* editor = nullptr;
    int headerHeight = 32;
    VOKA::ComboBox* b1 = nullptr;
    VOKA::ComboBox* b2 = nullptr;
    GrooveDropDownLookAndFeel dropDownLook;
};

/** The list of the manager's templates. */
class AvailableGroovesList : public PropertyComponent, public VOKA::SimpleListBoxModel, public Refreshable
{
public:
    AvailableGroovesList();
    ~AvailableGroovesList() override;

    VOKA::SimpleListBox* getList() const noexcept { return list; }

    int getNumRows() override;
    void paintListBoxItem(int row, VOKA::GraphicsContext& g, int width, int height, bool isSelected) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void refresh() override;

    void resized() override;
    void paint(VOKA::GraphicsContext& g) override;

private:
    VOKA::SimpleListBox* list = nullptr;
};

//==============================================================================
/** The "Groove Templates" dialogue: lists, creates, renames, resets,
    deletes, imports and exports the manager's templates. */
class GrooveTemplateEditor : public StandardDialogueBox
{
public:
    GrooveTemplateEditor();
    ~GrooveTemplateEditor() override;

    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    AvailableGroovesList* getGroovesList() const noexcept { return groovesList; }
    GrooveEditorCompHolder* getHolder() const noexcept { return holder; }

    /** Groove files larger than this are refused unread. */
    static constexpr VOKA::int64 maxFileBytes = 1024 * 1024;
    /** Templates past this many in one file are dropped (and logged). */
    static constexpr int maxTemplatesPerFile = 1024;

    /** The templates of a groove file, each held to the setters' limits;
        false for a file that is too large, unreadable or whose document is
        not a "GROOVETEMPLATES" element. */
    static bool readGrooveFile(const VOKA::File& file, std::vector<GrooveTemplate>& result);

    void importTemplates();
    void exportTemplate(int row);

private:
    VOKA::ReferencePtr<AvailableGroovesList> groovesList;
    VOKA::ReferencePtr<GrooveEditorCompHolder> holder;

    int getSelectedRow() const;
    void appendAndSelect(const GrooveTemplate& t);
};
