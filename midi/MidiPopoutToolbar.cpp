/*
 * Builds and runs the pop-out panel of tool, lane and echo buttons beside a vertical keyboard, and
 * carries out the keyboard commands that do the same jobs. Clicks and commands meet in the same
 * static functions: tools go through setCurrentTool(), and lanes through setLaneType(), which
 * writes to the track and then has the row refresh its toolbar. The current toolbar and the
 * previous tool are file-wide state shared by all toolbars, so commands can work when no toolbar
 * exists. A repeating timer decides when a toolbar hides; show() and mouse movement restart it.
 */
#include "midi/MidiPopoutToolbar.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Path.h"
#include "library/gui/MouseEvent.h"
#include "library/gui/NativeWindowLayer.h"
#include "midi/KeyboardComp.h"
#include "midi/KeyboardResizerComp.h"
#include "midi/MidiClip.h"
#include "midi/MidiEditorTool.h"
#include "midi/MidiStrip.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "misc/UserSettings.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "ui/AcceleratorTable.h"
#include "ui/MainWindow.h"
#include "ui/StandardButton.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TrackClipHolder.h"
#include "ui/edit/TrackComponent.h"
#include "ui/edit/TrackComponentHolder.h"

#include <cmath>

using namespace VOKA;

namespace
{
constexpr int hideCheckIntervalMs = 300;
// A key released after 300 ms keeps its tool; one released after 800 ms gives back the previous
// tool.
constexpr int holdForReturnMs = 500;
constexpr int numToolSlots = 3; // select, pencil, eraser
// Lane types start at -1 for notes, but a menu result of 0 or less means nothing was chosen.
// Adding 2 makes notes item 1 and controller 0 item 2; showLaneMenu() takes the 2 off again.
constexpr int laneIdOffset = 2;

int previousToolIndex = -1;
// Not owned; the destructor clears it when it points to the toolbar being deleted.
MidiPopoutToolbar* currentToolbar = nullptr;

// These texts serve as keys: registration, the menu's shortcuts and laneCommand() use the same
// constants, and the buttons' help texts repeat the notes and echo ones between %% marks, so a
// change of wording must reach those too.
const char* const notesCommand = "switch to 'notes' mode in midi editor";
const char* const velocitiesCommand = "switch to 'velocities' mode in midi editor";
const char* const echoCommand = "mute/unmute midi note echo in the midi editor";

bool isGuideNoteEchoOn() { return UserSettings::getInstance()->getBool("playMidiGuideNotes", true); }

Colour buttonColour() { return SchemeColours::mainBackground.withAlpha(0.7f); }

// Our own small drawings for the buttons, fitted into each button's middle.
Path* makeIcon(const String& name)
{
    auto* p = new Path();
    if (name == "select")
    {
        p->startNewSubPath(0.0f, 0.0f);
        p->lineTo(0.0f, 14.0f);
        p->lineTo(4.0f, 10.5f);
        p->lineTo(7.0f, 16.0f);
        p->lineTo(9.5f, 15.0f);
        p->lineTo(6.5f, 9.5f);
        p->lineTo(11.0f, 9.5f);
        p->closeSubPath();
    }
    else if (name == "pencil")
    {
        p->addLineSegment(4.0f, 12.0f, 14.0f, 2.0f, 4.0f);
        p->addTriangle(0.0f, 16.0f, 1.2f, 11.0f, 5.0f, 14.8f);
    }
    else if (name == "eraser")
    {
        p->addTriangle(0.0f, 11.0f, 7.0f, 4.0f, 12.0f, 9.0f);
        p->addTriangle(0.0f, 11.0f, 12.0f, 9.0f, 5.0f, 16.0f);
        p->addLineSegment(7.0f, 4.0f, 11.0f, 0.0f, 6.0f);
    }
    else if (name == "notes")
    {
        p->addEllipse(0.0f, 11.0f, 7.0f, 5.0f);
        p->addLineSegment(6.4f, 13.0f, 6.4f, 0.0f, 1.4f);
        p->addLineSegment(6.4f, 0.5f, 11.0f, 4.0f, 1.4f);
    }
    else if (name == "controller")
    {
        p->addRectangle(0.0f, 9.0f, 3.0f, 7.0f);
        p->addRectangle(5.0f, 3.0f, 3.0f, 13.0f);
        p->addRectangle(10.0f, 7.0f, 3.0f, 9.0f);
        p->addRectangle(15.0f, 0.0f, 3.0f, 16.0f);
    }
    else
    {
        p->addRectangle(0.0f, 5.0f, 4.0f, 6.0f);
        p->startNewSubPath(4.0f, 5.0f);
        p->lineTo(10.0f, 0.0f);
        p->lineTo(10.0f, 16.0f);
        p->lineTo(4.0f, 11.0f);
        p->closeSubPath();
        p->addLineSegment(12.5f, 5.0f, 14.0f, 3.5f, 1.2f);
        p->addLineSegment(12.5f, 11.0f, 14.0f, 12.5f, 1.2f);
    }
    return p;
}

StandardButton* makeButton(const String& name, const char* helpText)
{
    // The name picks the drawing and is also what actionCallback() compares with to tell the
    // buttons apart.
    return new StandardButton(name, makeIcon(name), nullptr, buttonColour(), Colour(0xff000000u), helpText, 0.4f,
                              false);
}

void pickUpTool(const String& description, bool isKeyDown, int millisecondsHeld)
{
    const auto& tools = MidiPopoutToolbar::getTools();
    MidiEditorTool* tool = nullptr;
    if (description.startsWithIgnoreCase("pick up midi selection tool"))
        tool = tools.size() > 0 ? tools[0] : nullptr;
    else if (description.startsWithIgnoreCase("pick up midi pencil tool"))
        tool = tools.size() > 1 ? tools[1] : nullptr;
    else if (description.startsWithIgnoreCase("pick up midi eraser tool"))
        tool = tools.size() > 2 ? tools[2] : nullptr;
    if (tool == nullptr)
        return;

    // a tap keeps the tool; a key held while working lends it only while down
    if (isKeyDown)
        MidiPopoutToolbar::setCurrentTool(tool);
    else if (millisecondsHeld > holdForReturnMs)
        MidiPopoutToolbar::revertToPreviousTool();
}

TrackComponent* getLaneTarget()
{
    // A toolbar on record wins over the most recent strip, so a lane key acts on the row whose
    // toolbar was last painted or placed.
    if (currentToolbar != nullptr)
        return &currentToolbar->getOwner();
    auto* strip = MidiStrip::getMostRecentStrip(nullptr);
    return strip != nullptr ? strip->getTrackComponent() : nullptr;
}

void laneCommand(const String& description)
{
    if (auto* target = getLaneTarget())
        MidiPopoutToolbar::setLaneType(*target, description.startsWithIgnoreCase(velocitiesCommand)
                                                    ? MidiEditorTool::velocitiesLane
                                                    : MidiEditorTool::notesLane);
}

void toggleGuideNoteEcho()
{
    UserSettings::getInstance()->setBool("playMidiGuideNotes", !isGuideNoteEchoOn());
    if (currentToolbar != nullptr)
        currentToolbar->updateButtons();
}

void echoCommandFunction(const String&) { toggleGuideNoteEcho(); }

void toggleToolbarsCommand(const String&)
{
    auto* edit = mainWindow != nullptr && mainWindow->isEditScreenShowing() ? mainWindow->getCurrentEdit() : nullptr;
    // Only the edit's flag changes here; a toolbar still showing hides at a later timer tick.
    if (edit != nullptr)
        edit->setMidiPopupToolbarShown(!edit->isMidiPopupToolbarShown());
}
} // namespace

//==============================================================================
MidiPopoutToolbar::MidiPopoutToolbar(TrackComponent& t) : Component("midi toolbar"), owner(t)
{
    keyboard = new KeyboardComp(owner);
    addChildComponent(keyboard);
    keyboard->setVisible(true);

    // Buttons are added in getTools() order because actionCallback() uses a button's index to find
    // its tool.
    for (auto* tool : getTools())
    {
        auto* b = makeButton(tool->getName(), tool->getTipText().toCString());
        b->addActionListener(this);
        addChildComponent(b);
        toolButtons.add(b);
    }

    notesButton = makeButton("notes", "sets the midi strip to note-editing mode %%switch to 'notes' mode in midi "
                                      "editor%%$midinotemodebutton");
    controllerButton =
        makeButton("controller", "sets the midi strip to a controller-editing mode$midicontrollermodebutton");
    controllerButton->setTriggeredOnMouseDown(true);
    muteButton = makeButton("mute", "if this is enabled, notes are played when they're being edited %%mute/unmute "
                                    "midi note echo in the midi editor%%$midicontrollermutebutton");
    for (auto* b : { notesButton, controllerButton, muteButton })
    {
        b->addActionListener(this);
        addChildComponent(b);
    }

    topResizer = new KeyboardResizerComp(*keyboard, true);
    bottomResizer = new KeyboardResizerComp(*keyboard, false);
    addChildComponent(topResizer);
    addChildComponent(bottomResizer);
    topResizer->setVisible(true);
    bottomResizer->setVisible(true);

    // moving over any child counts as staying
    addMouseListener(this, true);
    updateButtons();
    startTimer(hideCheckIntervalMs);
}

MidiPopoutToolbar::~MidiPopoutToolbar()
{
    // Stopped first so that no tick runs on a half-destroyed toolbar. hide() then needs the
    // owner's track to silence guide notes, so the toolbar must go before its row does.
    stopTimer();
    hide();
    removeMouseListener(this);
    if (currentToolbar == this)
        currentToolbar = nullptr;
    // The keyboard, resizers and buttons are held as plain pointers and owned through the child
    // list.
    deleteAllChildren();
}

//==============================================================================
const Array<MidiEditorTool*>& MidiPopoutToolbar::getTools()
{
    // Built once and kept for the whole run, so the tools must outlive any use of this array.
    // pickUpTool() relies on the order: selection 0, pencil 1, eraser 2.
    static const Array<MidiEditorTool*> tools = [] {
        Array<MidiEditorTool*> a;
        a.add(MidiSelectionTool::getInstance());
        a.add(MidiPencilTool::getInstance());
        a.add(MidiEraserTool::getInstance());
        return a;
    }();
    return tools;
}

MidiEditorTool* MidiPopoutToolbar::getCurrentTool() { return MidiStrip::getCurrentTool(); }

MidiEditorTool* MidiPopoutToolbar::getPreviousTool()
{
    const auto& tools = getTools();
    return previousToolIndex >= 0 && previousToolIndex < tools.size() ? tools[previousToolIndex] : nullptr;
}

void MidiPopoutToolbar::setCurrentTool(MidiEditorTool* tool)
{
    const auto& tools = getTools();
    // Taken before the switch, while the strip class still holds the old tool.
    previousToolIndex = tools.indexOf(MidiStrip::getCurrentTool());
    MidiStrip::setCurrentTool(tools.contains(tool) ? tool : nullptr);
    if (currentToolbar != nullptr)
    {
        currentToolbar->updateButtons();
        if (auto* strip = MidiStrip::getMostRecentStrip(currentToolbar->owner.getTrack()))
            strip->updateMouseCursor(true);
    }
}

void MidiPopoutToolbar::revertToPreviousTool()
{
    // Goes through setCurrentTool(), so the two tools swap: after select, pencil and a revert,
    // select is current and pencil is previous, and a second revert brings the pencil back.
    if (auto* previous = getPreviousTool())
        setCurrentTool(previous);
}

bool MidiPopoutToolbar::isMidiPopupOnLeft()
{
    // read afresh: the settings page and a test's own home may change it
    auto* settings = UserSettings::getInstance();
    return settings == nullptr || settings->getBool("midiPopupOnLeft", true);
}

void MidiPopoutToolbar::setMidiPopupOnLeft(bool onLeft)
{
    if (auto* settings = UserSettings::getInstance())
        settings->setBool("midiPopupOnLeft", onLeft);
}

MidiPopoutToolbar* MidiPopoutToolbar::getCurrentToolbar() { return currentToolbar; }

void MidiPopoutToolbar::removeAllPopups()
{
    auto* stripWindow = mainWindow != nullptr ? mainWindow->getStripWindow() : nullptr;
    auto* holder = stripWindow != nullptr ? stripWindow->getTrackComponentHolder() : nullptr;
    if (holder == nullptr)
        return;
    // The cast skips children that are not rows. Counting down keeps the indexes still to visit
    // valid if dropping a toolbar takes a child out of the holder.
    for (int i = holder->getNumChildComponents(); --i >= 0;)
        if (auto* row = dynamic_cast<TrackComponent*>(holder->getChildComponent(i)))
            row->hideMidiToolbar();
}

void MidiPopoutToolbar::setLaneType(TrackComponent& row, int laneType)
{
    auto* track = row.getTrack();
    if (track == nullptr)
        return;
    track->setMidiStripMode(laneType);
    if (auto* holder = row.getClipHolder())
        holder->repaint();
    row.refreshMidiToolbar();
}

void MidiPopoutToolbar::registerCommands()
{
    auto* table = AcceleratorTable::getInstance();
    if (table == nullptr)
        return;

    // Key-state commands report both press and release, with the time held, which pickUpTool()
    // needs to tell a tap from a hold.
    table->addKeyStateCommand("pick up midi selection tool", pickUpTool, 0);
    table->addKeyStateCommand("pick up midi pencil tool", pickUpTool, 0);
    table->addKeyStateCommand("pick up midi eraser tool", pickUpTool, 0);
    table->addCommand(notesCommand, laneCommand, 0);
    table->addCommand(velocitiesCommand, laneCommand, 0);
    table->addCommand(echoCommand, echoCommandFunction, 0);
    table->addCommand("show/hide the midi pop-up toolbar", toggleToolbarsCommand, 0);

    // the editor starts with the selection tool in hand
    if (MidiStrip::getCurrentTool() == nullptr)
        MidiStrip::setCurrentTool(getTools()[0]);
}

//==============================================================================
int MidiPopoutToolbar::getGuideChannel() const
{
    auto* strip = MidiStrip::getMostRecentStrip(owner.getTrack());
    // Falls back to channel 1 when no strip is found for the track.
    return strip != nullptr ? strip->getMidiClip().getMidiChannel() : 1;
}

void MidiPopoutToolbar::show()
{
    setVisible(true);
    // Restarting gives the mouse a full 300 ms to get over the row or toolbar before the next
    // check.
    startTimer(hideCheckIntervalMs);
}

void MidiPopoutToolbar::hide()
{
    // The timer keeps running after a hide, so later ticks come back here and must not stop the
    // preview notes again.
    if (!isVisible())
        return;
    if (auto* track = owner.getTrack())
        track->stopPreviewNotes(getGuideChannel());
    setVisible(false);
}

void MidiPopoutToolbar::refresh()
{
    updateButtons();
    repaintKeyboardArea();
}

void MidiPopoutToolbar::repaintKeyboardArea() { repaint(); }

void MidiPopoutToolbar::setHighlightedNotes(const Array<int>& notes, const Array<int>& velocities, int labelY,
                                            const String& label)
{
    // Sizes are compared first so that std::equal() never reads past the end of the cached notes.
    // Velocities and label play no part: the same notes with new velocities count as no change.
    const bool same = notes.size() == cachedHighlightedNotes.size()
                      && std::equal(notes.begin(), notes.end(), cachedHighlightedNotes.begin());
    if (same)
        return;
    keyboard->setHighlightedNotes(notes, velocities, labelY, label);
    cachedHighlightedNotes = notes;
    keyboard->repaint();
}

void MidiPopoutToolbar::clearHighlightedNotes() { setHighlightedNotes(Array<int>(), Array<int>(), -1, {}); }

void MidiPopoutToolbar::updateButtons()
{
    auto* current = getCurrentTool();
    for (auto* b : toolButtons)
        b->setLit(current != nullptr && b->getName() == current->getName());
    auto* track = owner.getTrack();
    const int lane = track != nullptr ? track->getMidiStripMode() : MidiEditorTool::notesLane;
    // The notes lane is -1; velocities, sysex and controllers are all 0 or more and share the
    // controller button.
    notesButton->setLit(lane < 0);
    controllerButton->setLit(lane >= 0);
    muteButton->setLit(isGuideNoteEchoOn());
}

//==============================================================================
void MidiPopoutToolbar::paint(GraphicsContext&)
{
    // the buttons and the keyboard draw themselves; the gaps let the rows show through
    currentToolbar = this;
    if (owner.getWidth() <= 0 || owner.getParentComponent() == nullptr || !owner.isVisible())
        hide();
}

void MidiPopoutToolbar::resized()
{
    const int w = getWidth(), h = getHeight();
    const int kw = (int) std::lround(0.55 * w);
    const int kx = w - kw;
    keyboard->setBounds(kx, 20, kw, h - 40);
    topResizer->setBounds(kx, 0, kw, 20);
    bottomResizer->setBounds(kx, h - 20, kw, 20);

    // The side of a button is limited by the height and by the room left of the keyboard. At 100
    // by 400, kw = 55 and kx = 45, so b = min(49, 41) = 41 and x = 2.
    const int b = std::min((h - 4) / 8, w - kw - 4);
    const int x = (kx - b) / 2;
    // Centres a column of six buttons and 40 pixels of gaps: 4 after each tool, 10 more before the
    // notes button, then 4 and 14. With b = 41 that makes 286, so in a height of 400 it runs from
    // 57 to 343.
    int y = (h - 6 * b - 40) / 2;
    for (int i = 0; i < numToolSlots; ++i)
    {
        if (i < toolButtons.size())
            toolButtons[i]->setBounds(x, y, b, b);
        y += b + 4;
    }
    y += 10;
    notesButton->setBounds(x, y, b, b);
    controllerButton->setBounds(x, notesButton->getBottom() + 4, b, b);
    muteButton->setBounds(x, controllerButton->getBottom() + 14, b, b);
}

void MidiPopoutToolbar::ancestorsChanged()
{
    // Without a parent the toolbar is not on show, so it must not become the current one.
    if (getParentComponent() == nullptr)
        return;
    // the tool is the application's: a new toolbar only shows it, so a tool
    // key held while toolbars come and go still returns to the one before
    if (currentToolbar != nullptr && currentToolbar != this)
        currentToolbar->startTimer(hideCheckIntervalMs);
    currentToolbar = this;
    updateButtons();
}

void MidiPopoutToolbar::lookChanged()
{
    for (auto* b : { notesButton, controllerButton, muteButton })
        b->setColours(buttonColour(), Colour(0xff000000u));
}

// Each move starts the wait again, so the hide check runs only once the mouse has been still over
// the toolbar for 300 ms, or has left it.
void MidiPopoutToolbar::mouseMove(const MouseEvent&) { startTimer(hideCheckIntervalMs); }

// Left empty so that the base class's wheel handling does not run for the toolbar.
void MidiPopoutToolbar::mouseWheelMove(const MouseEvent&, float) {}

//==============================================================================
void MidiPopoutToolbar::actionCallback(const String& message)
{
    if (message == "notes")
    {
        setLaneType(owner, MidiEditorTool::notesLane);
    }
    else if (message == controllerButton->getName())
    {
        showLaneMenu();
    }
    else if (message == muteButton->getName())
    {
        toggleGuideNoteEcho();
    }
    else
    {
        for (int i = toolButtons.size(); --i >= 0;)
            if (toolButtons[i]->getName() == message)
            {
                setCurrentTool(getTools()[i]);
                break;
            }
    }
}

void MidiPopoutToolbar::showLaneMenu()
{
    auto* track = owner.getTrack();
    if (track == nullptr)
        return;
    const int current = track->getMidiStripMode();
    auto* strip = MidiStrip::getMostRecentStrip(track);
    // Without a strip there is no list, and every coloured item shows as having no events.
    const MidiList* list = strip != nullptr ? &strip->getMidiList() : nullptr;

    const Colour hasEvents(0, 100, 0), noEvents(139, 0, 0);
    auto laneColour = [&](int type) {
        bool found = false;
        if (list != nullptr)
            found =
                type == MidiEditorTool::sysexLane ? list->getNumSysexEvents() > 0 : list->containsControllerType(type);
        return found ? hasEvents : noEvents;
    };
    auto addControllerItem = [&](PopupMenu& menu, int type, bool inSubMenu) {
        String name = MidiList::getControllerTypeName(type);
        if (name.isEmpty())
            name = "(unnamed)";
        // Controller 7 in the submenu reads as "7 - " and its name; in the short list the number
        // and any "(coarse)" are left out.
        name = inSubMenu ? String(type) + " - " + name : name.replaceAll("(coarse)", "", false);
        menu.addColouredItem(type + laneIdOffset, name.trim(), laneColour(type), true, current == type);
    };

    StandardPopupMenu menu;
    addMenuItemWithShortcut(menu, "notes", MidiEditorTool::notesLane + laneIdOffset, notesCommand, true, nullptr,
                            current == MidiEditorTool::notesLane);
    addMenuItemWithShortcut(menu, "note velocities", MidiEditorTool::velocitiesLane + laneIdOffset, velocitiesCommand,
                            true, nullptr, current == MidiEditorTool::velocitiesLane);
    menu.addColouredItem(MidiEditorTool::sysexLane + laneIdOffset, "sysex events",
                         laneColour(MidiEditorTool::sysexLane), true, current == MidiEditorTool::sysexLane);
    menu.addSeparator();
    // The first two values lie above 127, so the submenu below does not offer them; the other
    // eight appear in both places with the same item id.
    for (int type : { 0x1001, 0x1005, 1, 7, 10, 8, 2, 4, 11, 64 })
        addControllerItem(menu, type, false);
    menu.addSeparator();
    PopupMenu controllers;
    for (int type = 0; type < 128; ++type)
        addControllerItem(controllers, type, true);
    menu.addSubMenu("controllers", controllers);

    // The track may hide (delete) its toolbar while the menu's loop runs; the
    // choice then goes with it.
    const ComponentHandle<MidiPopoutToolbar> self(this);
    const int choice = menu.show();
    if (!self || choice <= 0)
        return;
    // Choice 1 gives lane -1, the notes; choice 9 gives controller 7.
    setLaneType(owner, choice - laneIdOffset);
    // Asked again because setLaneType() has the row refresh its toolbar, which may have deleted
    // this one.
    if (self)
        resized();
}

bool MidiPopoutToolbar::isMouseOverTrackOrToolbar()
{
    int sx = 0, sy = 0;
    NativeWindowLayer::getMousePosition(sx, sy);
    const int tx = sx - getScreenX(), ty = sy - getScreenY();
    const int ox = sx - owner.getScreenX(), oy = sy - owner.getScreenY();
    // Covers the toolbar's left edge to the row's right edge, at the row's height. With the
    // toolbar at screen x 200 and the row from 150 to 950, a pointer at 180 has tx = -20 and does
    // not count, while one at 500 does.
    if (tx >= 0 && oy >= 0 && ox < owner.getWidth() && oy < owner.getHeight())
        return true;
    return tx >= 0 && ty >= 0 && tx < getWidth() && ty < getHeight();
}

void MidiPopoutToolbar::timerTick()
{
    auto* edit = owner.getTrack() != nullptr ? owner.getTrack()->getEdit() : nullptr;
    // Checked before the drag test, so turning toolbars off works even while a mouse button is
    // down.
    if (edit != nullptr && !edit->isMidiPopupToolbarShown())
    {
        hide();
        return;
    }
    // never during a drag or under a modal window
    if (Component::getModalComponent() != nullptr || Component::isMouseButtonDownAnywhere())
        return;

    // Being over the row is not enough: without a strip for the track the toolbar hides as well.
    if (!(isMouseOverTrackOrToolbar() && MidiStrip::getMostRecentStrip(owner.getTrack()) != nullptr))
        hide();
}
