// The default key map, and the user's changes to it kept in the user
// setting "keyMappings".

#include "ui/AcceleratorTable.h"

#include "library/core/XmlElement.h"
#include "misc/UserSettings.h"

#include <memory>

using namespace VOKA;

namespace
{

// Short names for the modifier flags, so that a table row reads as one key press. A row with 0 in
// that place is the key pressed on its own.
const int shift = ModifierKeys::shiftModifier;
const int alt = ModifierKeys::altModifier;
const int command = ModifierKeys::commandModifier;

// One row of the default key map. The description does more than label the row: it becomes the
// text of the command, and saveKeyMappings writes command texts as the "action" of a stored
// shortcut. Rewording a description here therefore leaves settings stored earlier with the old
// wording, which no longer equals the new text.
struct DefaultBinding
{
    // Flags joined in one int, 0 for none; they are passed on unchanged to addKeyMapping and to
    // ModifierKeys.
    int modifiers;
    int keyCode;
    const char* description;
};

// Letters by their lower-case codes; key presses compare them ignoring case.
const DefaultBinding bindingsBeforeDigits[] = {
    { command, 'x', "cut" },
    { command, 'c', "copy" },
    { command, 'v', "paste" },
    { command, 'i', "paste inserting" },
    { command, 'b', "copy and paste selected clips directly into current edit" },
    { 0, KeyPress::deleteKey, "delete" },
    { 0, KeyPress::backspaceKey, "delete" },
    { command, 'm', "delete the selected clips and their source audio files" },
    { command, 'z', "undo" },
    { command, 'y', "redo" },
    { command, 'a', "select all" },
    { command, 'd', "deselect all" },
    { command, 'p', "lock/unlock the properties panel" },
    { 0, KeyPress::F1Key + 10, "enable/disable the popup help" },
    { 0, KeyPress::F12Key, "show the Brevalune help documentation" },
    { 0, KeyPress::escapeKey, "flip between edit/project screens" },
    { command, KeyPress::tabKey, "flip between edit/project screens" },
    { 0, KeyPress::F1Key, "go to project screen" },
    { 0, KeyPress::F1Key + 1, "go to settings screen" },
    { 0, KeyPress::F1Key + 2, "go to edit screen" },
    { command, 's', "save the current edit" },
    { command, 'q', "quit the application" },
    { 0, KeyPress::spaceKey, "start/stop playing" },
    { 0, 0x30000, "start/stop playing" },
    { 0, 0x30001, "start/stop playing" },
    { 0, 'r', "record" },
    { command, 'r', "abort current recording and discard anything recorded" },
    { 0, KeyPress::homeKey, "move cursor to start of marked clips or edit" },
    { 0, KeyPress::endKey, "move cursor to end of marked clips or edit" },
    { command, KeyPress::homeKey, "scroll up to top of tracks" },
    { command, KeyPress::endKey, "scroll down to bottom of tracks" },
    { 0, 'i', "mark in" },
    { 0, 'o', "mark out" },
    { 0, 'm', "put the markers around the currently selected clips" },
    { 0, '/', "split selected clips at cursor" },
    { 0, KeyPress::upKey, "zoom in" },
    { 0, KeyPress::downKey, "zoom out" },
    { 0, KeyPress::F1Key + 3, "zoom to show the selected clips" },
    { 0, KeyPress::F1Key + 4, "zoom out to fit the entire edit on-screen" },
    { 0, KeyPress::F1Key + 5, "zoom in to show a few seconds around the cursor" },
    { 0, KeyPress::F1Key + 6, "zoom in to show the marked region" },
    { 0, KeyPress::F1Key + 7, "rescale all tracks to fit on-screen" },
    { 0, KeyPress::F1Key + 8, "set all tracks to the default track height" },
    { 0, 'z', "expand or contract the current track height" },
    { 0, 'l', "turn looping on/off" },
    { 0, 'q', "turn snapping on/off" },
    { 0, 'c', "turn click track on/off" },
    { 0, 'p', "turn punch-in on/off" },
    { 0, 't', "toggle timecode between bars/seconds" },
    { 0, 'u', "punch out of automation record mode" },
    { command, 'u', "punch out of automation record mode, clearing any subsequent curve data" },
    { 0, 'y', "toggle automation write mode" },
    { 0, KeyPress::pageUpKey, "jump backwards to next cut point" },
    { 0, 0x30003, "jump backwards to next cut point" },
    { 0, KeyPress::pageDownKey, "jump forwards to next cut point" },
    { 0, 0x30002, "jump forwards to next cut point" },
    { 0, 'j', "move start of selected clips to the cursor position" },
    { 0, 'k', "move end of selected clips to the cursor position" },
};

// Kept apart from the first table so that forEachDefaultBinding can place the computed digit
// bindings between the two. The same letter may occur in both tables as long as the modifiers
// differ: command with 'x' cuts, while plain 'x' crossfades.
const DefaultBinding bindingsAfterDigits[] = {
    { command, KeyPress::leftKey, "nudge selected clips left" },
    { command, KeyPress::rightKey, "nudge selected clips right" },
    { command, KeyPress::upKey, "nudge selected clips up" },
    { command, KeyPress::downKey, "nudge selected clips down" },
    { alt, KeyPress::leftKey, "select the item to the left of the current selection" },
    { alt, KeyPress::rightKey, "select the item to the right of the current selection" },
    { alt, KeyPress::upKey, "select the item above the current selection" },
    { alt, KeyPress::downKey, "select the item below the current selection" },
    { alt, KeyPress::homeKey, "select the item at the top of the current selection" },
    { alt, KeyPress::endKey, "select the item at the bottom of the current selection" },
    { 0, 's', "pick up midi selection tool" },
    { 0, 'd', "pick up midi pencil tool" },
    { 0, 'e', "pick up midi eraser tool" },
    { 0, 'n', "switch to 'notes' mode in midi editor" },
    { 0, 'v', "switch to 'velocities' mode in midi editor" },
    { 0, 'w', "mute/unmute midi note echo in the midi editor" },
    { command, 'h', "show/hide the midi pop-up toolbar" },
    { 0, '[', "jump to the mark in point" },
    { 0, ']', "jump to the mark out point" },
    { 0, 'x', "auto-crossfade selected clips" },
    { 0, 'b', "move selected clips to back of z-order" },
    { command, 'k', "clear marked region of selected clips" },
    { command, 'l', "delete marked region of selected clips and move up selected" },
    { command, 'j', "delete marked region of selected clips and move up all on track" },
    { 0, 'a', "import an audio or midi file" },
    { 0, 'g', "insert a new midi clip into the selected track" },
    { command, 't', "insert a new track into the edit" },
    { command, 'e', "insert a tempo change at the current cursor position" },
    { command, 'w', "launch an external wave editor for the selected clip" },
    { command, 'g', "show or hide the rack filters" },
    { 0, 'f', "enable/disable selected filters" },
};

/** Every default binding in order, digits included. */
template<typename Function>
void forEachDefaultBinding(Function&& function)
{
    // The String made from the description lives just for the call, so a callback that wants to
    // keep the text has to copy it.
    for (const auto& b : bindingsBeforeDigits)
        function(b.modifiers, b.keyCode, String(b.description));

    // Adds three bindings for each digit, thirty in all. For digit 3 the key code is '0' + 3, the
    // character '3': with command it gives "set marker (3)", alone or with shift it gives "jump to
    // marker (3)".
    for (int digit = 0; digit <= 9; ++digit)
    {
        // Made a String first so that the + in the calls below joins text; adding the bare int to
        // a literal would move the pointer instead.
        const String number(digit);
        function(command, '0' + digit, "set marker (" + number + ")");
        function(0, '0' + digit, "jump to marker (" + number + ")");
        function(shift, '0' + digit, "jump to marker (" + number + ")");
    }

    for (const auto& b : bindingsAfterDigits)
        function(b.modifiers, b.keyCode, String(b.description));
}

} // namespace

// Rebuilds the table in memory from the defaults. Nothing in this method writes the user setting,
// so stored changes remain there until saveKeyMappings runs.
void AcceleratorTable::resetToDefaultKeyMappings()
{
    // Emptied before the defaults go in, so that keys the user added or changed don't survive the
    // reset.
    keyMappings.clear(true);
    forEachDefaultBinding([this](int modifiers, int keyCode, const String& description) {
        // The last argument is true for a default binding; loadKeyMappings passes false for the
        // user's own. saveKeyMappings later tells the two apart by comparing a mapping's current
        // and default descriptions.
        addKeyMapping(modifiers, keyCode, description, true);
    });
}

// Builds the table in two layers: the defaults, then the stored differences on top. Without
// settings, or without a stored "keyMappings" value, the defaults stand as they are.
void AcceleratorTable::loadKeyMappings()
{
    // Has to come first: the setting holds differences from the defaults, not a full map, and a
    // reset after the loop would wipe out what was just loaded.
    resetToDefaultKeyMappings();

    auto* settings = UserSettings::getInstance();
    if (settings == nullptr)
        return;

    // The unique_ptr owns the parsed tree and frees it on return, so the element pointers in the
    // loop must not be kept.
    const std::unique_ptr<XmlElement> stored(settings->getXml("keyMappings"));
    if (stored == nullptr)
        return;

    // Entries are applied in stored order, so for two entries with the same key the later one is
    // applied on top of the earlier. Elements with another tag are passed over.
    for (auto* e = stored->getFirstChild(); e != nullptr; e = e->getNextSibling())
    {
        if (!e->getTagName().equalsIgnoreCase("SHORTCUT"))
            continue;

        const KeyPress key = KeyPress::fromDescription(e->getAttribute("key", ""));
        // A missing "action" attribute reads as an empty text and so has the same effect as a
        // stored removal.
        addKeyMapping(key.getModifiers().getRawFlags(), key.getKeyCode(), e->getAttribute("action", ""), false);
    }
}

// Stores what differs from the defaults, in two passes: first the mappings whose command changed
// or was added, then the default keys that have no mapping any more. The setting is replaced even
// when there is nothing to list, which clears the changes of an earlier save.
void AcceleratorTable::saveKeyMappings()
{
    XmlElement root("KEYSHORTCUTS");

    for (int i = 0; i < keyMappings.size(); ++i)
    {
        const auto* mapping = keyMappings[i];
        // A key still on its default command needs no entry, since loading starts from the
        // defaults. If plain 'r' still means "record" it is skipped; if it now means "undo", an
        // entry with the action "undo" is written.
        if (mapping->commandDescription == mapping->defaultCommandDescription)
            continue;

        auto* e = new XmlElement("SHORTCUT");
        e->setAttribute("key", mapping->keyPress.getTextDescription());
        e->setAttribute("action", mapping->commandDescription);
        root.appendChild(e);
    }

    // A default key the user unbound has no mapping left to save: it is
    // written with an empty action, which the loader takes as "unbound", so
    // the removal survives the next start.
    forEachDefaultBinding([this, &root](int modifiers, int keyCode, const String&) {
        // A key that still has a mapping is either unchanged or was written by the pass above, so
        // it is no removal.
        const KeyPress key(keyCode, ModifierKeys(modifiers));
        if (findKeyMapping(key, false) != nullptr)
            return;

        const String text = key.getTextDescription();
        // The loader gets the key back from this text alone. If the text parsed to a different
        // key, the empty action would unbind that one at the next start.
        if (text.isEmpty() || !(KeyPress::fromDescription(text) == key))
            return; // a key without a readable name cannot be stored

        // An entry with this key text may already be there. A second one with an empty action
        // would be applied after it on loading and take the binding away again.
        for (auto* e = root.getFirstChild(); e != nullptr; e = e->getNextSibling())
            if (e->getAttribute("key", "") == text)
                return;

        auto* e = new XmlElement("SHORTCUT");
        e->setAttribute("key", text);
        e->setAttribute("action", "");
        root.appendChild(e);
    });

    // Without a settings object nothing is stored, but the help page is still rewritten from the
    // mappings in memory.
    if (auto* settings = UserSettings::getInstance())
        settings->setXml("keyMappings", root);

    (void) writeShortcutKeysPage();
}
