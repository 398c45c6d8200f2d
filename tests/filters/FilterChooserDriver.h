// Answers the filter chooser from inside its modal loop, as a user would.
#pragma once

#include "filters/FilterPopup.h"
#include "filters/FilterTree.h"
#include "filters/FilterTreeComponent.h"
#include "filters/FilterTypes.h"
#include "library/gui/KeyPress.h"
#include "tests/support/EventSynthesiser.h"

#include <gtest/gtest.h>

#include <functional>

namespace filtertest
{
/** The row of the open chooser that shows the type with that unique id (or
    the folder with that name); null when no such row is on screen. */
inline FilterTreeComponent* findChooserRow(const VOKA::String& uniqueIdOrFolder)
{
    auto* tree = FilterPopup::getTree();
    if (tree == nullptr)
        return nullptr;
    for (int row = 0; row < tree->getNumRows(); ++row)
        if (auto* c = dynamic_cast<FilterTreeComponent*>(tree->getItemComponentForRow(row)))
            if (c->getType() != nullptr ? c->getType()->uniqueId == uniqueIdOrFolder : c->getText() == uniqueIdOrFolder)
                return c;
    return nullptr;
}

/** Made before the chooser opens: once it is open, runs the action, which
    must close it (by default a click on the row of the type with that unique
    id; for an empty id, or a type not on screen, Escape). */
class FilterChooserDriver : public VOKA::Component
{
public:
    FilterChooserDriver(testsupport::EventSynthesiser& synthesiser, const VOKA::String& id)
        : input(synthesiser), uniqueId(id)
    {
        postCommand(1);
    }

    FilterChooserDriver(testsupport::EventSynthesiser& synthesiser, std::function<void(FilterPopup&)> what)
        : input(synthesiser), action(std::move(what))
    {
        postCommand(1);
    }

    bool ranInsideTheChooser = false;

    void handleCommand(int) override
    {
        auto* popup = FilterPopup::getInstanceIfExists();
        if (popup == nullptr || !popup->isCurrentlyModal())
        {
            if (++waits < 50)
                postCommand(1);
            return;
        }
        ranInsideTheChooser = true;
        if (action)
        {
            action(*popup);
            // a test that left it open would wait for ever
            if (popup->isCurrentlyModal())
            {
                ADD_FAILURE() << "the filter chooser stayed open";
                popup->keyPressed(VOKA::KeyPress(VOKA::KeyPress::escapeKey, VOKA::ModifierKeys()));
            }
            return;
        }
        if (auto* row = uniqueId.isNotEmpty() ? findChooserRow(uniqueId) : nullptr)
            input.click(*row, 6, row->getHeight() / 2);
        else
            input.keyPress(VOKA::KeyPress::escapeKey);
    }

private:
    testsupport::EventSynthesiser& input;
    VOKA::String uniqueId;
    std::function<void(FilterPopup&)> action;
    int waits = 0;
};
} // namespace filtertest
