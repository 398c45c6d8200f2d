#include "ui/MediaListComponent.h"

#include "library/graphics/GraphicsContext.h"
#include "library/gui/KeyPress.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "model/MediaObject.h"
#include "model/ProjectManager.h"
#include "ui/MainWindow.h"

using namespace VOKA;

MediaListComponent::MediaListComponent() : Component("media list") { setAcceptsKeyboardFocus(true); }

MediaListComponent::~MediaListComponent() = default;

void MediaListComponent::clear(bool)
{
    {
        const ScopedLock sl(lock);
        items.clear();
        title = String();
        project = nullptr;
        selectedRow = -1;
    }
    repaint();
}

void MediaListComponent::showItems(const Array<MediaId>& ids, bool selectFirst, const String& newTitle,
                                   const ProjectPtr& newProject)
{
    bool wasEmpty;
    {
        const ScopedLock sl(lock);
        wasEmpty = items.size() == 0;
        if (newProject.get() != project.get())
            project = newProject;
        title = newTitle;
        for (const auto& id : ids)
            items.add(id);
    }

    if (selectFirst && wasEmpty && getNumItems() > 0)
        selectRow(0);
    repaint();
}

void MediaListComponent::selectItem(const MediaId& id)
{
    int row = -1;
    {
        const ScopedLock sl(lock);
        for (int i = 0; i < items.size(); ++i)
            if (items[i] == id)
                row = i;
    }
    if (row >= 0)
        selectRow(row);
}

bool MediaListComponent::isShowingProject(const Project* p) const
{
    const ScopedLock sl(lock);
    return p != nullptr && project.get() == p;
}

int MediaListComponent::getNumItems() const
{
    const ScopedLock sl(lock);
    return items.size();
}

MediaId MediaListComponent::getItem(int row) const
{
    const ScopedLock sl(lock);
    return row >= 0 && row < items.size() ? items[row] : MediaId();
}

int MediaListComponent::getSelectedRow() const
{
    const ScopedLock sl(lock);
    return selectedRow;
}

String MediaListComponent::getTitle() const
{
    const ScopedLock sl(lock);
    return title;
}

void MediaListComponent::selectRow(int row)
{
    {
        const ScopedLock sl(lock);
        selectedRow = (row >= 0 && row < items.size()) ? row : -1;
    }

    if (mainWindow != nullptr)
    {
        auto item = ProjectManager::getInstance()->findMediaObject(getItem(row));
        if (item != nullptr)
            mainWindow->select(item.get(), false);
    }
    repaint();
}

void MediaListComponent::addDroppedFiles(const StringArray& files)
{
    ProjectPtr target;
    {
        const ScopedLock sl(lock);
        target = project;
    }

    if (target == nullptr)
    {
        if (mainWindow != nullptr)
            mainWindow->showErrorBubble(
                "Before drag-and-dropping audio files, select a project to which they should be added.");
        return;
    }

    RefCountedArray<MediaObject> added;
    target->importFiles(files, added);

    Array<MediaId> ids;
    for (int i = 0; i < added.size(); ++i)
        ids.add(added[i]->getMediaId());
    showItems(ids, false, getTitle(), target);
}

void MediaListComponent::openSelectedItem()
{
    auto item = ProjectManager::getInstance()->findMediaObject(getItem(getSelectedRow()));
    if (item != nullptr)
        item->openForEditing();
}

void MediaListComponent::mouseDown(const MouseEvent& e)
{
    if (e.y >= headerHeight)
        selectRow((e.y - headerHeight) / rowHeight);
}

void MediaListComponent::mouseDoubleClick(const MouseEvent& e)
{
    if (e.y >= headerHeight)
        openSelectedItem();
}

void MediaListComponent::keyPressed(const KeyPress& key)
{
    if (key.getKeyCode() == KeyPress::returnKey)
        openSelectedItem();
    else
        Component::keyPressed(key);
}

void MediaListComponent::paint(GraphicsContext& g)
{
    g.setColour(SchemeColours::mediaListBackground);
    g.fillRoundedRectangle(0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 6.0f);

    g.setColour(SchemeColours::mediaListHeaderBackground);
    g.fillRect(0, 0, getWidth(), headerHeight);
    g.setColour(SchemeColours::mediaListHeaderText);
    g.setFont(14.0f, Font::bold);
    const String shownTitle = getTitle();
    g.drawText(shownTitle.isEmpty() ? String("(no project selected)") : shownTitle, 8, 0, getWidth() - 16, headerHeight,
               Justification::centredLeft, true);

    auto* manager = ProjectManager::getInstance();
    g.setFont(13.0f, 0);
    const int n = getNumItems();
    const int selected = getSelectedRow();
    for (int row = 0; row < n; ++row)
    {
        const int y = headerHeight + row * rowHeight;
        if (y > getHeight())
            break;
        if (row == selected)
        {
            g.setColour(SchemeColours::mediaListHighlight);
            g.fillRect(0, y, getWidth(), rowHeight);
        }
        auto item = manager != nullptr ? manager->findMediaObject(getItem(row)) : MediaObjectPtr();
        const String type = item != nullptr ? item->getType() : String();
        g.setColour(type == "edit"   ? SchemeColours::mediaListEditText
                    : type == "midi" ? SchemeColours::mediaListMidiText
                                     : SchemeColours::mediaListWaveText);
        g.drawText(item != nullptr ? item->getName() : String("(missing item)"), 8, y, getWidth() - 16, rowHeight,
                   Justification::centredLeft, true);
        g.setColour(SchemeColours::mediaListOutline);
        g.drawHorizontalLine(y + rowHeight - 1, 0.0f, (float) getWidth());
    }
}
