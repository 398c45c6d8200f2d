#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <map>

namespace testsupport
{

/** Types key syms that the keyboard map has no key for, as xdotool does:
    each sym gets a spare key code of its own, kept until the end so that a
    program reading its key presses late still finds the sym there; the
    codes are emptied again on destruction. */
class SpareKeys
{
public:
    explicit SpareKeys(Display* d) : dpy(d) {}
    ~SpareKeys()
    {
        KeySym none[2] = { NoSymbol, NoSymbol };
        for (const auto& [sym, code] : codes)
            XChangeKeyboardMapping(dpy, code, 2, none, 1);
        XSync(dpy, False);
    }

    SpareKeys(const SpareKeys&) = delete;
    SpareKeys& operator=(const SpareKeys&) = delete;

    /** Presses and releases a key giving the sym; false when no key code is spare. */
    bool type(KeySym sym)
    {
        const KeyCode code = codeFor(sym);
        if (code == 0)
            return false;
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        XSync(dpy, False);
        return true;
    }

private:
    Display* dpy;
    std::map<KeySym, KeyCode> codes;

    KeyCode codeFor(KeySym sym)
    {
        if (auto found = codes.find(sym); found != codes.end())
            return found->second;
        int first = 0, last = 0, perCode = 0;
        XDisplayKeycodes(dpy, &first, &last);
        KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(first), last - first + 1, &perCode);
        if (map == nullptr)
            return 0;
        KeyCode spare = 0;
        // the highest key code without any sym
        for (int code = last; code >= first && spare == 0; --code)
        {
            bool empty = true;
            for (int i = 0; i < perCode; ++i)
                empty = empty && map[(code - first) * perCode + i] == NoSymbol;
            if (empty)
                spare = static_cast<KeyCode>(code);
        }
        XFree(map);
        if (spare == 0)
            return 0;
        KeySym syms[2] = { sym, sym };
        XChangeKeyboardMapping(dpy, spare, 2, syms, 1);
        XSync(dpy, False);
        codes[sym] = spare;
        return spare;
    }
};

} // namespace testsupport
