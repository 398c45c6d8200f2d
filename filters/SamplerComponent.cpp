/*
 * Edits the sounds of one sampler through a list, buttons, knobs, a keyboard with range and root
 * markers, and a waveform. The sampler holds the data: button and knob callbacks write to it, and
 * refresh copies the selected sound's state back into the controls. A change of list selection
 * also leads to refresh, and the refreshing flag keeps that from recursing and keeps knob updates
 * from being written back. Adding and renaming run modal loops during which this component may be
 * deleted, so they check a ComponentHandle before touching members again.
 */
#include "filters/SamplerComponent.h"

#include "filters/SamplerFilter.h"
#include "library/audio/MidiMessage.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/FileChooser.h"
#include "library/gui/KeyPress.h"
#include "misc/AppSettings.h"
#include "misc/ColourScheme.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "model/Project.h"
#include "ui/FilePreviewComponent.h"
#include "ui/MainWindow.h"
#include "wave/WaveOverview.h"

#include <cmath>

using namespace VOKA;

namespace
{
const int warningIcon = 2;

String noteName(int note) { return MidiMessage::getMidiNoteName(note, true, true, 6 - getMiddleCOctave()); }

/** The path with as much of its start replaced by "..." as it takes to fit. */
String fitPathToWidth(const String& path, const Font& font, int width)
{
    if (font.getStringWidth(path) <= width)
        return path;
    // Drops one more leading character per try, so the end of the path, with the file name,
    // survives longest: "/a/kick.wav" becomes "...a/kick.wav", then ".../kick.wav".
    for (int start = 1; start < path.length(); ++start)
    {
        const String shortened = "..." + path.substring(start);
        if (font.getStringWidth(shortened) <= width)
            return shortened;
    }
    // Reached when even one character after the dots is too wide, which includes a zero or
    // negative width.
    return "...";
}

const char* const addingSamplesText = "To add samples to this sampler, you can:\n\n"
                                      " - click the 'add' button on the left;\n"
                                      " - copy-and-paste sections of clips from the edit or project;\n"
                                      " - drag-and-drop audio files onto the sampler from your file manager";
} // namespace

// An empty selection, or a first item that isn't a SamplerFilter, leaves sampler null. The
// keyboard, range, root and waveform parts then stay null too, and the other methods rely on that
// pairing.
SamplerComponent::SamplerComponent(const Array<Selectable*>& items)
    : PropertyComponent("Brevalune Sampler", "Brevalune's sample-playback soft-synth$brevalunesampler", items),
      sampler(items.isEmpty() ? nullptr : dynamic_cast<SamplerFilter*>(items.getFirst()))
{
    list = std::make_unique<SimpleListBox>("lb", this);
    list->setRowHeight(16);
    list->setBackgroundColour(SchemeColours::mainBackground.blendedOver(Colour(0xffffffff).withAlpha(0.6f)));
    addChildComponent(list.get());
    list->setVisible(true);

    // The button text is also the string that getButton and actionCallback compare against, so a
    // label has to change in all three places.
    auto makeButton = [this](std::unique_ptr<StandardButton>& b, const char* text, const char* help) {
        b = std::make_unique<StandardButton>(text, SchemeColours::actionButton, help);
        b->addActionListener(this);
        addChildComponent(b.get());
        b->setVisible(true);
    };
    makeButton(addButton, "add..", "adds a new sample to the sampler");
    makeButton(removeButton, "remove", "removes the selected sample");
    makeButton(renameButton, "rename", "renames the selected sample");
    removeButton->setActive(false);
    renameButton->setActive(false);

    if (sampler != nullptr)
    {
        // Created before the range and root parts, which take a reference to it.
        keyboard = std::make_unique<SamplerKeyboardComp>(*sampler);
        addChildComponent(keyboard.get());
        keyboard->setVisible(true);
        range = std::make_unique<RangeSelectionComp>(*sampler, *keyboard);
        addChildComponent(range.get());
        range->setVisible(true);
        root = std::make_unique<RootNoteComp>(*sampler, *keyboard);
        addChildComponent(root.get());
        root->setVisible(true);
        waveform = std::make_unique<SamplerWaveformComp>(*sampler);
        addChildComponent(waveform.get());
        waveform->setVisible(true);
    }

    // Unlike the buttons above, the knobs and the ignore release button aren't made visible here;
    // refresh shows them once a sound is selected.
    vol = std::make_unique<VolKnob>();
    pan = std::make_unique<PanKnob>();
    for (CircularKnob* k : { (CircularKnob*) vol.get(), (CircularKnob*) pan.get() })
    {
        k->addListener(this);
        addChildComponent(k);
    }
    ignoreRelease = std::make_unique<StandardButton>("ignore release", SchemeColours::actionButton,
                                                     "plays the whole sample whatever the length of the note");
    ignoreRelease->addActionListener(this);
    addChildComponent(ignoreRelease.get());
}

// Detaches the children while the unique_ptr members still own them, since those members are
// destroyed only after this body has run.
SamplerComponent::~SamplerComponent()
{
    vol->removeListener(this);
    pan->removeListener(this);
    while (getNumChildComponents() > 0)
        removeChildComponent(getChildComponent(0));
}

StandardButton& SamplerComponent::getButton(const String& name) noexcept
{
    if (name == "add..")
        return *addButton;
    if (name == "remove")
        return *removeButton;
    if (name == "rename")
        return *renameButton;
    // Any name not matched above ends here, so a misspelt one gives the ignore release button
    // rather than an error.
    return *ignoreRelease;
}

// Returns -1 for no sampler, no selection or a row past the last sound. A result of 0 or more
// therefore also proves that sampler isn't null, which callers use without testing it again.
int SamplerComponent::getSelectedSound() const
{
    const int row = list->getLastRowSelected();
    return sampler != nullptr && row >= 0 && row < sampler->getNumSounds() ? row : -1;
}

void SamplerComponent::selectSound(int index) { list->selectRow(index, false, true); }

void SamplerComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int listWidth = fractionOfWidth(0.25f);
    list->setBounds(0, 0, listWidth, h - 25);
    // The remove button takes the rounding remainder: a list 100 wide gives add and rename 33 each
    // and remove the 34 between them.
    const int buttonY = list->getBottom() + 3, third = listWidth / 3;
    addButton->setBounds(0, buttonY, third, 22);
    renameButton->setBounds(listWidth - third, buttonY, third, 22);
    removeButton->setBounds(addButton->getRight(), buttonY, renameButton->getX() - addButton->getRight(), 22);

    if (keyboard != nullptr)
    {
        // At a height of 350 the keyboard starts at about 150 and the waveform fills about 240 to
        // 300.
        keyboard->setBounds(fractionOfWidth(0.26f), fractionOfHeight(0.42857143f), fractionOfWidth(0.74f),
                            fractionOfHeight(0.24f));
        waveform->setBounds(keyboard->getX(), fractionOfHeight(0.6857143f), keyboard->getWidth(),
                            fractionOfHeight(0.17142858f));
    }
    // Knob width follows the height, not the width. The knobs are laid out from the right edge:
    // volume, then pan, then the ignore release button.
    const int knobWidth = fractionOfHeight(0.2314286f);
    vol->setBounds(w - knobWidth, 0, knobWidth, fractionOfHeight(0.3f));
    pan->setBounds(vol->getX() - vol->getWidth(), vol->getY(), vol->getWidth(), vol->getHeight());
    ignoreRelease->setBounds(pan->getX() - fractionOfWidth(0.13f), pan->getBottom() - fractionOfHeight(0.17142858f),
                             fractionOfWidth(0.12f), fractionOfHeight(0.09428571f));
    // The root part is handed the component's size in refresh, so a new size has to be passed on
    // from here.
    refresh();
}

void SamplerComponent::refresh()
{
    // updateContent and the knob setters below may call back into this component; the flag turns
    // such nested calls into no-ops.
    if (sampler == nullptr || refreshing)
        return;
    refreshing = true;

    list->updateContent();
    const int numSounds = sampler->getNumSounds();
    // Read after updateContent, so a selection the list changed there is picked up even though its
    // nested refresh was ignored.
    int row = getSelectedSound();

    // Runs before the early return below, and with row -1 too, so both parts also learn that
    // nothing is selected.
    range->showSound(row);
    root->showSound(row, getWidth(), getHeight());

    if (numSounds > 0 && row < 0)
    {
        // selecting runs this again, which shows the sound
        refreshing = false;
        // With the flag still set, the nested call would return at its guard and nothing would be
        // shown. This also covers removal of the last sound: a stale row 2 of two remaining sounds
        // counts as no selection, and row 0 is chosen.
        selectSound(0);
        return;
    }

    const bool valid = row >= 0;
    vol->setVisible(valid);
    pan->setVisible(valid);
    ignoreRelease->setVisible(valid);
    removeButton->setActive(valid);
    renameButton->setActive(valid);
    if (valid)
    {
        // changeCallback ignores notifications while refreshing is set, so loading a sound's
        // values into the knobs doesn't write them back to the sampler.
        vol->setValue(sampler->getSoundGainDb(row));
        pan->setValue(sampler->getSoundPan(row));
        ignoreRelease->setLit(sampler->isSoundOpenEnded(row));
    }

    ReferencePtr<WaveOverview> overview;
    if (valid)
    {
        const auto file = sampler->getSoundAudioFile(row);
        if (file.getFile().existsAsFile())
            overview = WaveOverview::getOrCreateOverviewFor(file);
    }
    // The last argument is true when a sound is selected but its file doesn't exist or gave no
    // overview. With no sounds it is false, as there is nothing to be missing.
    waveform->setSound(row, overview, overview == nullptr && numSounds > 0);
    waveform->repaint();
    repaint();
    refreshing = false;
}

String SamplerComponent::getInfoText() const
{
    const int row = getSelectedSound();
    if (row < 0)
        return addingSamplesText;
    // Must stay the same as the font in paint, or the path would be measured at one size and drawn
    // at another.
    Font font(getHeight() * 0.08f, Font::plain);
    font.setHorizontalScale(0.9f);
    // Only the path is fitted, to the space between the list and the pan knob. The 12 matches the
    // text's left edge in paint.
    const int room = pan->getX() - (list->getRight() + 12);
    return fitPathToWidth(sampler->getSoundAudioFile(row).getFile().fullPath, font, room)
           + "\nKey range:  " + noteName(sampler->getSoundMinNote(row)) + " to "
           + noteName(sampler->getSoundMaxNote(row)) + "\nRoot note:  " + noteName(sampler->getSoundKeyNote(row));
}

void SamplerComponent::paint(GraphicsContext& g)
{
    Font font(getHeight() * 0.08f, Font::plain);
    font.setHorizontalScale(0.9f);
    g.setFont(font);
    g.setColour(Colour(0xff000000));
    const int x = list->getRight() + 12;
    g.drawMultiLineText(getInfoText(), x, 1, getWidth() - x);

    if (sampler == nullptr || keyboard == nullptr)
        return;
    // the other sounds' ranges, faintly
    const int selected = getSelectedSound();
    const float ky = (float) keyboard->getY();
    g.setColour(Colour(0xffffffff).withAlpha(0.25f));
    // Leaves out the selected sound, whose range the range part is given in refresh.
    for (int i = sampler->getNumSounds(); --i >= 0;)
    {
        if (i == selected)
            continue;
        const float lx = (float) keyboard->getKeyCentreX(sampler->getSoundMinNote(i));
        const float hx = (float) keyboard->getKeyCentreX(sampler->getSoundMaxNote(i));
        // With the keyboard's top at 150, the arrows run from 119.5 down to 151 and the bar lies
        // at 118. Its ends reach 2 past the arrow centres, half the line thickness, so the corners
        // close.
        g.drawArrow(lx, 0.8f * ky - 0.5f, lx, ky + 1.0f, 4.0f, 12.0f, 12.0f);
        g.drawArrow(hx, 0.8f * ky - 0.5f, hx, ky + 1.0f, 4.0f, 12.0f, 12.0f);
        g.drawLine(lx - 2.0f, 0.8f * ky - 2.0f, hx + 2.0f, 0.8f * ky - 2.0f, 4.0f);
    }
}

//==============================================================================
int SamplerComponent::getNumRows() { return sampler != nullptr ? sampler->getNumSounds() : 0; }

void SamplerComponent::paintListBoxItem(int row, GraphicsContext& g, int width, int height, bool isSelected)
{
    if (sampler == nullptr)
        return;
    if (isSelected)
    {
        g.setColour(SchemeColours::textHighlight);
        g.fillRect(0, 0, width, height);
    }
    g.setColour(Colour(0xff000000));
    g.setFont(14.0f, Font::plain);
    // Rows count from 0 but are shown from 1, so row 0 reads "1. " and the name.
    g.drawText(String(row + 1) + ". " + sampler->getSoundName(row), 4, 0, width - 8, height,
               Justification(Justification::centredLeft), true);
}

void SamplerComponent::selectedRowsChanged(int) { refresh(); }

// Clicks the remove button instead of calling removeSound, so the key and the mouse share one path
// through actionCallback.
void SamplerComponent::deleteKeyPressed(int)
{
    // the list takes its keys before the command table, which holds them back mid-drag
    if (!Component::isMouseButtonDownAnywhere())
        removeButton->triggerClick();
}

//==============================================================================
void SamplerComponent::actionCallback(const String& message)
{
    if (sampler == nullptr)
        return;
    // May be -1. Adding works without a selection, while the other actions do nothing to the
    // sampler in that case.
    const int row = getSelectedSound();
    if (message == "add..")
        addSoundFromChooser();
    else if (message == "remove")
    {
        if (row >= 0)
            sampler->removeSound(row);
        refresh();
    }
    else if (message == "rename")
        renameSelected();
    else if (message == "ignore release" && row >= 0)
    {
        // The new state goes to the sampler first; refresh then reads it back to light the button.
        sampler->setSoundOpenEnded(row, !sampler->isSoundOpenEnded(row));
        refresh();
    }
}

void SamplerComponent::changeCallback(void* source)
{
    const int row = getSelectedSound();
    if (row < 0 || refreshing)
        return;
    // The sampler sets gain and pan together, so the knob that didn't move contributes its stored
    // value. Comparing with the stored value also skips writes that would change nothing.
    const float gain = sampler->getSoundGainDb(row), panning = sampler->getSoundPan(row);
    if (source == vol.get() && vol->getValue() != gain)
        sampler->setSoundGainAndPan(row, vol->getValue(), panning);
    else if (source == pan.get() && pan->getValue() != panning)
        sampler->setSoundGainAndPan(row, gain, pan->getValue());
}

void SamplerComponent::addSoundFromChooser()
{
    FileChooser chooser("Load audio file into sampler", getLastPath("lastSamplerDir"), "*");
    FilePreviewComponent preview;
    // The chooser runs its own event loop, in which this component can be deleted; isAlive is
    // tested before any member is used.
    const ComponentHandle<> self(this);
    if (!chooser.browseForFileToOpen(&preview) || !self.isAlive())
        return;
    const File file(chooser.getResult());
    // Other file types are dropped without a message, and the remembered folder stays as it was.
    if (!isWavOrAiffFile(file))
        return;
    // Stored before the import, so the folder is remembered even if the import fails.
    setLastPath("lastSamplerDir", file);
    importFile(file);
}

void SamplerComponent::renameSelected()
{
    const int row = getSelectedSound();
    if (row < 0)
        return;
    AlertWindow alert("Rename sample", "Enter a new name for this sample:", 0);
    alert.addTextEditor("nm", sampler->getSoundName(row));
    alert.addButton("ok", 1, KeyPress(KeyPress::returnKey, ModifierKeys()));
    alert.addButton("cancel", 0, KeyPress(KeyPress::escapeKey, ModifierKeys()));
    const ComponentHandle<> self(this);
    // The sampler's sounds may have changed while the dialog was open, so the row is checked
    // against the current count before it is used.
    if (alert.runModal() != 1 || !self.isAlive() || sampler == nullptr || row >= sampler->getNumSounds())
        return;
    sampler->setSoundName(row, alert.getTextEditorContents("nm").trim());
    refresh();
}

// Brings the file into the edit's project, then adds the resulting media item to the sampler and
// selects it. Returns true only if a sound was added; without a sampler, an open edit or an
// existing file it returns false with no message.
bool SamplerComponent::importFile(const File& file)
{
    Edit* edit = mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr;
    if (sampler == nullptr || edit == nullptr || !file.existsAsFile())
        return false;

    auto project = edit->getProject();
    MediaObjectPtr item;
    const ComponentHandle<> self(this);
    if (project != nullptr)
    {
        // the import may ask questions, in loops of their own
        File toImport(file);
        bool copyWithoutAsking = false;
        item = project->importFile(toImport, false, copyWithoutAsking);
    }
    // Has to come before the failure message and everything below, as the import may have outlived
    // this component.
    if (!self.isAlive())
        return false;
    // Covers both an edit without a project and an import that gave no item.
    if (item == nullptr)
    {
        AlertWindow::showMessageBox(warningIcon, "Sampler", "Couldn't import this audio file", "ok");
        return false;
    }

    // An empty string means success; otherwise it is the text shown to the user.
    const String error = sampler->addSound(item->getMediaId(), item->getName(), 0.0, 0.0, 0.0);
    if (error.isNotEmpty())
    {
        mainWindow->showBubbleMessageAtCentre(this, error);
        return false;
    }
    // The list must know about the new row before it can be selected. The new sound is taken to be
    // the last one, and selecting it triggers the refresh.
    list->updateContent();
    selectSound(sampler->getNumSounds() - 1);
    return true;
}

bool SamplerComponent::filesDropped(const StringArray& files, int, int)
{
    // Goes from last to first and stops at the first failure, so one bad file doesn't bring a
    // message for each of the rest. For a, b, c the order is c, b, a; if b fails, c stays and a
    // isn't tried. Stopping also matters when importFile returns false because this component is
    // gone.
    for (int i = files.size(); --i >= 0;)
        if (!importFile(File(files[i])))
            break;
    return true;
}
