/*
 * Builds the transport bar, lays it out and keeps it in step with the transport, the edit and the
 * automation manager. Most presses arrive in actionCallback as a button's name, which runs an
 * accelerator command or flips a setting; back and forward report their down state to the wind
 * repeater instead. Lit states are polled: timerTick reads them afresh, and a change message only
 * brings the next tick forward. Cursor drags go from CursorComp to the transport, and the edit's
 * cursor notification sets the displayed time. The widgets must exist before the listeners and
 * timer start, since the callbacks use them unchecked.
 */
#include "ui/edit/TransportComponent.h"

#include "library/graphics/Colours.h"
#include "library/graphics/Font.h"
#include "library/graphics/Path.h"
#include "library/graphics/Typeface.h"
#include "library/gui/KeyPress.h"
#include "misc/ColourScheme.h"
#include "model/AutomationRecordManager.h"
#include "playback/RWFFButtonRepeater.h"
#include "playback/TransportControl.h"
#include "ui/AcceleratorTable.h"
#include "ui/edit/CpuMeter.h"
#include "ui/edit/MasterLevelHolder.h"
#include "ui/edit/TempoReadout.h"

#include <cmath>

using namespace VOKA;

namespace
{
// The shape helpers return a new Path that nothing here deletes; the result goes straight to a
// button's constructor or to setShape.
Path* triangle(float x1, float y1, float x2, float y2, float x3, float y3)
{
    auto* p = new Path();
    p->addTriangle(x1, y1, x2, y2, x3, y3);
    return p;
}

Path* playShape() { return triangle(0, 0, 0, 100, 100, 50); }

Path* squareShape()
{
    auto* p = new Path();
    p->addRectangle(0, 0, 100, 100);
    return p;
}

Path* circleShape()
{
    auto* p = new Path();
    p->addEllipse(0, 0, 100, 100);
    return p;
}

// A bold italic "A" cut out of a square, with the mode's own mark beside it.
Path* letterFrame()
{
    // The coordinates are small units of their own, not the 0 to 100 of the other shapes;
    // readShape and writeShape place their marks in the same units.
    auto* p = new Path();
    const Font font(14.0f, Font::bold | Font::italic);
    // Without a typeface or an outline for the letter, the frame is still built, as a plain filled
    // square.
    if (auto* typeface = font.getTypeface())
        if (const auto* outline = typeface->getOutlineForGlyph('A'))
        {
            Path letter(*outline);
            letter.scaleToFit(0, 0, 13, 13, true);
            p->addPath(letter, AffineTransform());
        }
    // The square runs from -6 to 18 both ways, so it surrounds the 13 by 13 letter box with 6
    // units to spare at the left and top and 5 at the right and bottom.
    p->addRectangle(-6, -6, 24, 24);
    // Even-odd filling makes the cut-out: a point inside the letter lies in two outlines and stays
    // empty, a point in the square alone is filled. With non-zero winding the letter could vanish
    // into the square.
    p->setNonZeroWinding(false);
    return p;
}

Path* readShape()
{
    auto* p = letterFrame();
    // The mark starts at x 26, 8 units right of the square's edge at 18, so the even-odd rule
    // leaves it solid. Its height, -3 to 15, centres on 6 like the square's.
    p->addTriangle(26, -3, 41, 6, 26, 15);
    return p;
}

Path* writeShape()
{
    auto* p = letterFrame();
    p->addEllipse(26, -3, 18, 18);
    return p;
}

// Two triangles tip to base, pointing left for direction -1 and right for 1. With -1 they span 0
// to -200, and the bar from -210 to -200 touches the outer tip; the bar's place is fixed, so it
// suits only the leftward shape.
Path* windShape(float direction, bool withBar)
{
    auto* p = new Path();
    p->addTriangle(0, 0, 0, 100, direction * 100, 50);
    p->addTriangle(direction * 100, 0, direction * 100, 100, direction * 200, 50);
    if (withBar)
        p->addRectangle(-210, 0, 10, 100);
    return p;
}

// Takes no shapes, only text. That text is also the name that getButton looks up and
// actionCallback compares with, so changing it means changing the branch there too.
std::unique_ptr<StandardButton> toggle(const char* text, const char* help)
{
    return std::make_unique<StandardButton>(text, nullptr, nullptr, Colour(0x00000000), Colour(0xFF000000), help, 0.4f,
                                            true);
}

// The description is the lookup key, so it must match the table's wording exactly; the same phrase
// stands between the %% marks of the button's help text. Without a table the press does nothing,
// and the command's result is ignored.
void runCommand(const char* description)
{
    if (auto* table = AcceleratorTable::getInstance())
        (void) table->invokeCommand(description);
}

int roundToInt(double v) { return (int) std::lround(v); }
} // namespace

//==============================================================================
TransportButton::~TransportButton()
{
    // held while the bar goes (a screen key): the cursor must stop winding
    if (isDown())
        tellRepeater(false);
}

// Runs on any change of state, so the repeater may be told the same value twice in a row. The base
// class goes first, then the current down state is passed on.
void TransportButton::buttonStateChanged()
{
    StandardButton::buttonStateChanged();
    tellRepeater(isDown());
}

// The direction hangs on the name alone: "back" rewinds, and any other name counts as fast
// forward.
void TransportButton::tellRepeater(bool down) const
{
    if (getName() == "back")
        RWFFButtonRepeater::setRewindButtonDown(down);
    else
        RWFFButtonRepeater::setFastForwardButtonDown(down);
}

//==============================================================================
CursorComp::CursorComp(Edit& e) : TimeCodeComponent("", &e, false, false, Colours::white) { setFontBold(true); }

// The flag is set only between dragStarted and dragEnded, so a display destroyed at rest leaves
// the transport's dragging state alone.
CursorComp::~CursorComp()
{
    // gone mid-drag (a screen key): the transport hears the drag's end
    if (dragging)
        if (auto* transport = TransportControl::getInstanceIfExists())
            transport->setUserDragging(false);
}

void CursorComp::dragStarted()
{
    dragging = true;
    if (auto* transport = TransportControl::getInstance())
        transport->setUserDragging(true);
}

void CursorComp::valueChanged()
{
    if (auto* transport = TransportControl::getInstance())
        transport->setCursorPosition(getTime(), false, false);
}

// The drag is closed before the last position is sent, so the transport receives that final time
// as an ordinary move and not as one more step of the drag.
void CursorComp::dragEnded()
{
    dragging = false;
    if (auto* transport = TransportControl::getInstance())
    {
        transport->setUserDragging(false);
        transport->setCursorPosition(getTime(), false, false);
    }
}

//==============================================================================
TransportComponent::TransportComponent(Edit& e) : Component("transport"), edit(e)
{
    const Colour body(SchemeColours::playButtons);
    const Colour wind(Colour(0xFF000000).withAlpha(0.7f));

    cursorDisplay = std::make_unique<CursorComp>(edit);
    playButton = std::make_unique<StandardButton>("play", playShape(), nullptr, body, Colour(0xFF006400),
                                                  "start playing %%start/stop playing%%$playbutton", 0.4f, false);
    recordButton =
        std::make_unique<StandardButton>("record", circleShape(), nullptr, body, Colour(0xFFFF0000).withAlpha(0.6f),
                                         "start recording %%record%%$recordbutton", 0.4f, false);
    abortButton = std::make_unique<StandardButton>(
        "abort", nullptr, nullptr, body, Colour(0xFFFF0000),
        "aborts the current recording and deletes all files recorded so far %%abort current recording and discard "
        "anything recorded%%$abortrecording",
        0.4f, false);
    abortRestartButton = std::make_unique<StandardButton>(
        "abort & restart", nullptr, nullptr, body, Colour(0xFFFF0000),
        "aborts the current recording, deletes all files, and restarts%%abort current recording, discard anything "
        "recorded, and restart%%$restartrecording",
        0.4f, false);
    readButton = std::make_unique<StandardButton>(
        "read", readShape(), nullptr, body, Colour(0xFF008000).withAlpha(0.7f),
        "automation 'read' mode (whether automated parameters are played back)$automationread", 0.4f, false);
    writeButton =
        std::make_unique<StandardButton>("write", writeShape(), nullptr, body, Colour(0xFFFF0000).withAlpha(0.5f),
                                         "automation 'write' mode (whether parameter movements are "
                                         "recorded) %%toggle between automation modes%%$automationwrite",
                                         0.4f, false);
    rewindButton = std::make_unique<StandardButton>(
        "rewind", windShape(-1.0f, true), nullptr, body, wind,
        "rewind to the start of the edit %%move cursor to start of marked clips or edit%%", 0.4f, false);
    backButton = std::make_unique<TransportButton>("back", windShape(-1.0f, false), nullptr, body, wind,
                                                   "move back through the edit [cursor left]", 0.4f, false);
    forwardButton = std::make_unique<TransportButton>("forward", windShape(1.0f, false), nullptr, body, wind,
                                                      "move forward through the edit [cursor right]", 0.4f, false);
    loopButton = toggle("loop", "toggle looping of playback %%turn looping on/off%%$looptogglebutton");
    punchButton = toggle(
        "punch",
        "toggles recording punch in/out based on mark in/out positions %%turn punch-in on/off%%$punchtogglebutton");
    clickButton = toggle("click", "turns the click track on/off %%turn click track on/off%%$clicktogglebutton");
    snapButton = toggle("snap", "turns snapping on/off when dragging clips %%turn snapping on/off%%$snaptogglebutton");
    etoeButton = toggle("e-to-e", "enables end-to-end playing when stopped$etoeinstop");
    scrollButton = toggle("scroll", "whether the display should continuously scroll when playing$scrolltogglebutton");
    masterLevelHolder = std::make_unique<MasterLevelHolder>();
    cpuMeter = std::make_unique<CpuMeter>();
    tempoReadout = std::make_unique<TempoReadout>(edit);

    addVisibleChild(cursorDisplay.get());
    // The casts give the braced list a single element type; with TransportButton pointers mixed
    // in, its type could not be deduced.
    for (auto* b : { playButton.get(), recordButton.get(), abortButton.get(), abortRestartButton.get(),
                     readButton.get(), writeButton.get(), rewindButton.get(), (StandardButton*) backButton.get(),
                     (StandardButton*) forwardButton.get(), loopButton.get(), punchButton.get(), clickButton.get(),
                     snapButton.get(), etoeButton.get(), scrollButton.get() })
        addVisibleChild(b);
    addVisibleChild(masterLevelHolder.get());
    addVisibleChild(cpuMeter.get());
    addVisibleChild(tempoReadout.get());

    // back and forward are left out on purpose: they work while held, through buttonStateChanged,
    // and actionCallback has no branch for them.
    for (auto* b : { playButton.get(), recordButton.get(), abortButton.get(), abortRestartButton.get(),
                     readButton.get(), writeButton.get(), rewindButton.get(), loopButton.get(), punchButton.get(),
                     clickButton.get(), snapButton.get(), etoeButton.get(), scrollButton.get() })
        b->addActionListener(this);

    // Each arrow key is registered both plain and with shift, so holding shift does not stop the
    // key from winding.
    backButton->addShortcut(KeyPress::leftKey, 0);
    backButton->addShortcut(KeyPress::leftKey, ModifierKeys::shiftModifier);
    forwardButton->addShortcut(KeyPress::rightKey, 0);
    forwardButton->addShortcut(KeyPress::rightKey, ModifierKeys::shiftModifier);

    edit.addEditListener(this, true);
    startTimer(refreshMs);
    // The first refresh runs at once, so the lit states and the choice between wind and abort
    // buttons are right from the start and not 250 ms later.
    timerTick();
    if (auto* transport = TransportControl::getInstance())
        transport->addListener(this);
}

TransportComponent::~TransportComponent()
{
    // The timer and both registrations end while the buttons still exist, because members are
    // destroyed only after this body; a late tick or notification would otherwise reach deleted
    // widgets.
    stopTimer();
    if (auto* transport = TransportControl::getInstanceIfExists())
        transport->removeListener(this);
    edit.removeEditListener(this);
}

// Searches by name and also finds buttons that are hidden at the moment, such as "abort" while
// nothing records. An unknown text gives null.
StandardButton* TransportComponent::getButton(const String& text) const
{
    for (auto* b : { playButton.get(), recordButton.get(), abortButton.get(), abortRestartButton.get(),
                     readButton.get(), writeButton.get(), rewindButton.get(), (StandardButton*) backButton.get(),
                     (StandardButton*) forwardButton.get(), loopButton.get(), punchButton.get(), clickButton.get(),
                     snapButton.get(), etoeButton.get(), scrollButton.get() })
        if (b->getName() == text)
            return b;
    return nullptr;
}

VolumeAndPanFilter* TransportComponent::getMasterVolumeFilter() const noexcept { return edit.getMasterVolume(); }

Selectable* TransportComponent::getMasterLevelSelectable() const noexcept
{
    return masterLevelHolder != nullptr ? masterLevelHolder->getSelectable() : nullptr;
}

void TransportComponent::masterLevelChanged()
{
    ++numMasterLevelChanges;
    postUpdate();
}

// The second half of masterLevelChanged: the repaint happens here, when the posted message is
// handled, and not in the caller that moved the level.
void TransportComponent::asyncUpdateCallback()
{
    if (masterLevelHolder != nullptr)
        masterLevelHolder->repaintVolume();
}

//==============================================================================
void TransportComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    // Places a component by fractions of the bar's size, rounding each edge and extent separately.
    const auto relative = [W, H](Component& c, double x, double y, double w, double h) {
        c.setBounds(roundToInt(x * W), roundToInt(y * H), roundToInt(w * W), roundToInt(h * H));
    };

    relative(*tempoReadout, 0, 0.04, 0.4, 0.07);
    relative(*cursorDisplay, 0.42, 0.02, 0.56, 0.11);

    // From here each row hangs on the one above. In a bar of 300 by 400 the cursor display ends at
    // 52, so y1 is 60; the buttons are 99 wide and 52 high, and y2 becomes 60 + 52 + 5 = 117.
    const int y1 = cursorDisplay->getBottom() + 8;
    const int third = roundToInt(0.33 * W);
    const int half = third / 2;
    const int bh = roundToInt(0.13 * H);
    readButton->setBounds(0, y1, half, bh);
    writeButton->setBounds(half, y1, half, bh);
    playButton->setBounds(third, y1, third, bh);
    recordButton->setBounds(2 * third, y1, third, bh);

    const int y2 = y1 + recordButton->getHeight() + 5;
    rewindButton->setBounds(0, y2, third, bh);
    backButton->setBounds(third, y2, third, bh);
    forwardButton->setBounds(2 * third, y2, third, bh);
    // The abort pair shares its row with the three wind buttons. They overlap by design, and
    // timerTick shows one set or the other.
    abortButton->setBounds(0, y2, roundToInt(0.5 * W), bh);
    abortRestartButton->setBounds(roundToInt(0.5 * W), y2, roundToInt(0.5 * W), bh);

    const int tw = roundToInt(0.22 * W);
    const int th = roundToInt(0.7 * rewindButton->getHeight());
    // The toggles form two columns of three, each placed from the bounds of one set before it, so
    // the order of these calls matters. At 300 by 400 loop sits at y 204, click at 246 and e-to-e
    // at 288.
    loopButton->setBounds(rewindButton->getX(), roundToInt(0.51 * H), tw, th);
    punchButton->setBounds(loopButton->getRight() + 4, loopButton->getY(), tw, th);
    clickButton->setBounds(loopButton->getX(), punchButton->getBottom() + 6, tw, th);
    snapButton->setBounds(punchButton->getX(), clickButton->getY(), tw, th);
    etoeButton->setBounds(loopButton->getX(), snapButton->getBottom() + 6, tw, th);
    scrollButton->setBounds(punchButton->getX(), etoeButton->getY(), tw, th);

    relative(*masterLevelHolder, 0.5, 0.48, 0.48, 0.5);

    // Spans both toggle columns, from the left edge of rewind to the right edge of punch.
    cpuMeter->setBounds(rewindButton->getX(), roundToInt(0.89 * H), punchButton->getRight() - rewindButton->getX(),
                        roundToInt(0.06 * H));
}

//==============================================================================
void TransportComponent::cursorPositionChanged(double time) { cursorDisplay->setTime(time, false); }

void TransportComponent::editChanged()
{
    // undo, redo or a paste may have changed the tempo under a cursor that stayed put
    cursorDisplay->refreshSubPartTexts();
    cursorDisplay->repaint();
}

// Does not touch the buttons inside the notification but shortens the timer to 1 ms; timerTick
// then does the refresh and restores the normal interval.
void TransportComponent::changeCallback(void*) { startTimer(1); }

void TransportComponent::timerTick()
{
    // Needed because changeCallback may have set the interval to 1 ms; without this the refresh
    // would go on at that rate.
    startTimer(refreshMs);

    auto* transport = TransportControl::getInstance();
    const bool recording = transport != nullptr && transport->isRecording();
    // Recording takes precedence: when the transport reports both, only the record button is lit
    // and turned into a square, and play keeps its triangle.
    const bool playing = transport != nullptr && transport->isPlaying() && !recording;

    // New shapes are allocated only when a state flips, not on each of the four ticks a second.
    // Both flags start false, which matches the triangle and circle given in the constructor, so
    // an idle first tick changes nothing here.
    if (playing != shownAsPlaying || recording != shownAsRecording)
    {
        shownAsPlaying = playing;
        shownAsRecording = recording;
        playButton->setLit(playing);
        recordButton->setLit(recording);
        playButton->setShape(playing ? squareShape() : playShape());
        recordButton->setShape(recording ? squareShape() : circleShape());
    }

    // Exactly one of the two sets in the shared row is visible, chosen by the recording state.
    abortButton->setVisible(recording);
    abortRestartButton->setVisible(recording);
    rewindButton->setVisible(!recording);
    backButton->setVisible(!recording);
    forwardButton->setVisible(!recording);

    auto* automation = AutomationRecordManager::getInstance();
    loopButton->setLit(edit.isLoopPlayback());
    punchButton->setLit(edit.isRecordPunchInOut());
    clickButton->setLit(edit.isClickTrackActive());
    snapButton->setLit(edit.isSnapToTimecode());
    etoeButton->setLit(transport != nullptr && transport->isPlayInStop());
    scrollButton->setLit(edit.isScrollWhenPlaying());
    readButton->setLit(automation->isReadingAutomation());
    writeButton->setLit(automation->isWritingAutomation());
    // Flashes only while automation is really being recorded, not whenever write mode is on; an
    // interval of 0 is passed otherwise.
    writeButton->setFlashing(automation->isRecordingAnything() ? writeFlashMs : 0);
}

void TransportComponent::actionCallback(const String& message)
{
    auto* transport = TransportControl::getInstance();
    auto* automation = AutomationRecordManager::getInstance();
    // Used by loop, punch and click, which end a running recording before their setting flips.
    // snap, e-to-e and scroll change without touching the recording.
    const auto stopRecordingFirst = [transport] {
        if (transport != nullptr && transport->isRecording())
            transport->stopRecording();
    };

    if (message == "play")
        runCommand("start/stop playing");
    else if (message == "read")
    {
        automation->setReadEnabled(!automation->isReadingAutomation());
        // Refreshes straight away so that the press shows without waiting for the next tick;
        // write, e-to-e and scroll do the same.
        timerTick();
    }
    else if (message == "write")
    {
        // While automation is being recorded, a press punches out and leaves the write setting
        // alone here; only a press with nothing recording toggles the mode.
        if (automation->isRecordingAnything())
            automation->punchOut(false);
        else
            automation->setWriteEnabled(!automation->isWritingAutomation());
        timerTick();
    }
    else if (message == "record")
        runCommand("record");
    else if (message == "abort")
        runCommand("abort current recording and discard anything recorded");
    else if (message == "abort & restart")
        runCommand("abort current recording, discard anything recorded, and restart");
    else if (message == "rewind")
        runCommand("move cursor to start of marked clips or edit");
    else if (message == "loop")
    {
        stopRecordingFirst();
        edit.setLoopPlayback(!edit.isLoopPlayback());
        // The light is read back from the edit and not assumed from the toggle, so it shows the
        // value the edit holds after the call.
        loopButton->setLit(edit.isLoopPlayback());
    }
    else if (message == "punch")
    {
        stopRecordingFirst();
        edit.setRecordPunchInOut(!edit.isRecordPunchInOut());
        punchButton->setLit(edit.isRecordPunchInOut());
    }
    else if (message == "click")
    {
        stopRecordingFirst();
        edit.setClickTrackActive(!edit.isClickTrackActive());
        clickButton->setLit(edit.isClickTrackActive());
    }
    else if (message == "snap")
    {
        edit.setSnapToTimecode(!edit.isSnapToTimecode());
        snapButton->setLit(edit.isSnapToTimecode());
    }
    else if (message == "e-to-e")
    {
        // Without a transport there is nothing to toggle, and the refresh below shows the button
        // unlit.
        if (transport != nullptr)
            transport->setPlayInStop(!transport->isPlayInStop());
        timerTick();
    }
    else if (message == "scroll")
    {
        edit.setScrollWhenPlaying(!edit.isScrollWhenPlaying());
        timerTick();
    }
}
