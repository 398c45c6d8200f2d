#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/Array.h"
#include "library/gui/Component.h"
#include "library/gui/TextEditor.h"
#include "ui/TopicalTipComponent.h"

class StandardButton;

/** The search panel below the project list: a box for keywords, a search
    button, the project selector's button and, when categories exist, the
    category search. Searches run in the background as a SearchTask. */
class SearchComponent : public VOKA::Component,
                        public VOKA::ActionListener,
                        public TopicalTipComponent,
                        public VOKA::TextEditorListener
{
public:
    SearchComponent();
    ~SearchComponent() override;

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

    VOKA::String getTipText() override { return "$searchstartbutton"; }
    void actionCallback(const VOKA::String& message) override;
    void textEditorTextChanged(VOKA::TextEditor&) override {}
    void textEditorReturnKeyPressed(VOKA::TextEditor&) override;
    void textEditorEscapeKeyPressed(VOKA::TextEditor&) override {}

    /** Shows the category button exactly when the category tree has a category. */
    void updateCategoryButton();
    /** width by 0.21 (with the category button) or 0.16 of the height. */
    void setSizeForHeight(int width, int height);

    VOKA::TextEditor* getKeywordsBox() const noexcept { return keywordsBox; }
    StandardButton* getSearchButton() const noexcept { return searchButton; }
    StandardButton* getSelectProjectsButton() const noexcept { return selectProjectsButton; }
    StandardButton* getCategoryButton() const noexcept { return categoryButton; }

    const VOKA::Array<int>& getExcludedProjectIds() const noexcept { return excludedProjectIds; }
    void setExcludedProjectIds(const VOKA::Array<int>& ids) { excludedProjectIds = ids; }

private:
    VOKA::TextEditor* keywordsBox = nullptr;
    StandardButton* searchButton = nullptr;
    StandardButton* selectProjectsButton = nullptr;
    StandardButton* categoryButton = nullptr;
    VOKA::Array<int> excludedProjectIds;

    /** Saves every project, then starts the query in the background. */
    void startSearch(const VOKA::String& queryText, const VOKA::String& title);
};
