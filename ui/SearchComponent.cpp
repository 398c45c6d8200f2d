/*
 * Builds the search panel and turns its buttons and the Return key into background searches. Both
 * routes end in actionCallback(), which tells the buttons apart by name and puts together the
 * query text and the title. startSearch() then makes the query, saves the projects and hands a
 * SearchTask to the main window. Whether the category button is visible decides both the row
 * layout and the height of the panel.
 */
#include "ui/SearchComponent.h"

#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "misc/ColourScheme.h"
#include "model/CategoryTreeManager.h"
#include "model/ProjectManager.h"
#include "model/SearchOperation.h"
#include "ui/MainWindow.h"
#include "ui/ProjectPanel.h"
#include "ui/SearchTask.h"
#include "ui/StandardButton.h"

using namespace VOKA;

SearchComponent::SearchComponent() : Component("search")
{
    keywordsBox = new TextEditor("keywords");
    keywordsBox->setColours(Colours::black, Colours::white.withAlpha(0.5f), SchemeColours::textHighlight);
    keywordsBox->setMultiLine(false);
    keywordsBox->setSelectAllWhenFocused(true);
    keywordsBox->setInputRestrictions(100, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -+\"");
    keywordsBox->addListener(this);
    addVisibleChild(keywordsBox);

    selectProjectsButton = new StandardButton("select projects<p>", SchemeColours::actionButton,
                                              "choose which projects to look in when searching$searchprojectbutton");
    addVisibleChild(selectProjectsButton);

    categoryButton = new StandardButton("search category<p>", SchemeColours::actionButton,
                                        "searches for the keywords in a category$searchcategorybutton");
    addChildComponent(categoryButton);
    // This has to run before the search button is made, because that button's label depends on the
    // category button's visibility. The resized() it triggers finds searchButton still null and
    // returns early.
    updateCategoryButton();

    searchButton =
        new StandardButton(categoryButton->isVisible() ? "search all" : "search", SchemeColours::actionButton,
                           "searches for the keywords in all selected projects$searchstartbutton");
    addVisibleChild(searchButton);

    // The button names double as the messages that actionCallback() compares, so the three names
    // must differ.
    for (auto* b : { searchButton, selectProjectsButton, categoryButton })
        b->addActionListener(this);
    setOpaque(true);
}

SearchComponent::~SearchComponent()
{
    // Listeners are detached while the children still exist; after deleteAllChildren() these
    // pointers dangle.
    keywordsBox->removeListener(this);
    for (auto* b : { searchButton, selectProjectsButton, categoryButton })
        b->removeActionListener(this);
    deleteAllChildren();
}

void SearchComponent::updateCategoryButton()
{
    categoryButton->setVisible(CategoryTreeManager::getInstance()->getNumCategories() > 0);
    resized();
}

void SearchComponent::setSizeForHeight(int width, int height)
{
    // For a height of 1000 this gives 210 with the category button and 160 without.
    // updateCategoryButton() only lays the rows out again, so a change of visibility reaches the
    // height when this is next called.
    setSize(width, (int) (height * (categoryButton->isVisible() ? 0.21 : 0.16)));
}

void SearchComponent::resized()
{
    const bool withCategory = categoryButton != nullptr && categoryButton->isVisible();
    const float r = withCategory ? 0.2f : 0.25f;
    // Rows are fractions of the height. With the category button r is 0.2, the buttons start at
    // 0.5 and the category row fills 0.7 to 0.9; without it r is 0.25 and the button row runs from
    // 0.625 to 0.875.
    const float y2 = withCategory ? 1.0f - r * 2.5f : 1.0f - r * 1.5f;
    if (keywordsBox == nullptr || searchButton == nullptr)
        return;
    keywordsBox->setBoundsRelative(0.05f, r, 0.9f, r);
    // The font size follows the height of the box, so the bounds must be set first.
    keywordsBox->setFont(Font(keywordsBox->getHeight() * 0.7f, 0));
    searchButton->setBoundsRelative(0.65f, y2, 0.3f, r);
    selectProjectsButton->setBoundsRelative(0.05f, y2, 0.55f, r);
    categoryButton->setBoundsRelative(0.05f, y2 + r, 0.55f, r);
}

void SearchComponent::paint(GraphicsContext& g)
{
    g.fillAll(SchemeColours::searchPanelBackground);
    // At a height of 110 the font is 15 high and the label's y lies 6 pixels above the box.
    const float fontHeight = getHeight() * 15.0f / 110.0f;
    g.setColour(SchemeColours::searchPanelText);
    g.setFont(Font(fontHeight, Font::italic));
    g.drawSingleLineText("search keywords:", keywordsBox->getX(), keywordsBox->getY() - (int) (fontHeight * 0.4f));
    g.setColour(SchemeColours::searchPanelOutline);
    g.drawRect(0, 0, getWidth(), getHeight(), 1);
}

void SearchComponent::textEditorReturnKeyPressed(TextEditor&) { actionCallback(searchButton->getName()); }

void SearchComponent::startSearch(const String& queryText, const String& title)
{
    // Without a query nothing else happens: no project is saved and the media list is left alone.
    SearchOperation* query = createSearchOperation(queryText);
    if (query == nullptr)
        return;

    // The task reads the projects' keyword indexes as saved: every edit made
    // here so far is saved first, on this thread, before the task starts.
    ProjectManager::getInstance()->saveAllProjects();

    if (mainWindow == nullptr)
    {
        // No task will take the query on this path, so it is deleted here.
        delete query;
        return;
    }
    mainWindow->refreshMediaList(true);
    // The task now owns the query and holds its own copies of the title and the excluded ids, so
    // choosing other projects later does not affect a search already running.
    mainWindow->runTask(new SearchTask(query, title, excludedProjectIds), false);
}

void SearchComponent::actionCallback(const String& message)
{
    const String text(keywordsBox->getText().trim());

    if (message == searchButton->getName())
    {
        startSearch(text, "Search Results for " + text.withQuotes('"'));
    }
    else if (message == categoryButton->getName())
    {
        String displayName;
        const String label(CategoryTreeManager::getInstance()->chooseCategoryFromMenu(displayName));
        // An empty label means no category was chosen, so no search starts.
        if (label.isEmpty())
            return;
        String title("Search results for ");
        if (text.isNotEmpty())
            title << text.withQuotes('"') << " in category ";
        else
            title << "category ";
        title << displayName.withQuotes('"');
        // With no keywords the query is just a blank and the label, which searches by category
        // alone. For the keyword dog and the display name Animals the title reads: Search results
        // for "dog" in category "Animals".
        startSearch(text + " " + label, title);
    }
    else if (message == selectProjectsButton->getName())
    {
        // the panel writes the unticked projects back here when it goes
        ProjectPanel selector(this, excludedProjectIds);
        // The selector lives on the stack, so the loop must end before it goes; the new exclusions
        // count from the next search on.
        selector.runModalLoop();
    }
}
