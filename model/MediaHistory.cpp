/*
 * Builds and reads back the tagged text lines that record where an item's material came from. Each
 * add function appends one line to the inherited string list, toString joins the list into one
 * text, and the constructor splits such a text again. Stored lines keep plain numbers, which
 * getLine turns into times and words only when asked for the readable form. For a CD line it goes
 * through parseFromCD, so that function and the two that write CD lines must agree on the order of
 * the fields.
 */
#include "model/MediaHistory.h"

#include "misc/Utilities.h"

using VOKA::String;

namespace
{
// the characters that would break a CD line's fields or the stored form
String cleanDiscName(const String& name) { return name.trim().removeChars("/\\{}#"); }

// The name is cleaned first because the first slash ends the disc part when the line is read back:
// "A/B" with id 0 gives "from cd: AB".
String discPrefix(int discId, const String& discName)
{
    String s("from cd: ");
    s << cleanDiscName(discName);
    if (discId != 0)
        s << "(" << String::toHex(discId) << ")";
    return s;
}

String timeText(double seconds) { return secondsToTimeString(seconds, 1000, false); }
} // namespace

MediaHistory::MediaHistory(const String& storedForm)
{
    tokenise(storedForm.toCString(), "#", "");
    removeBlank(false);
}

String MediaHistory::toString() const { return join("#"); }

String MediaHistory::getLine(int index, bool readable) const
{
    if (index < 0 || index >= size())
        return String();

    const String& line = (*this)[index];
    if (!readable)
        return line;

    if (line.startsWith("subsection:"))
    {
        // The tag "subsection:" is 11 characters long, so "subsection: 3 to 8" leaves "3 to 8",
        // giving start 3 and end 8.
        const String rest(line.substring(11).trim());
        const double start = rest.beforeFirstOccurrence("to", false, false).trim().toDouble();
        const double end = rest.afterFirstOccurrence("to", false, true).trim().toDouble();
        return "subsection: " + timeText(start) + " to " + timeText(end);
    }

    if (line.startsWith("from cd:"))
    {
        int track = 0, cdIndex = 0;
        double start = 0.0, end = 0.0;
        parseFromCD(line, track, start, end, cdIndex);

        String s(line.beforeFirstOccurrence("/", false, false));
        s << " track " << track;
        // Two zero times mean that the line names a whole track or an index: "from cd: Blue/3/i2"
        // reads as "from cd: Blue track 3 index 2".
        if (start == 0.0 && end == 0.0)
        {
            if (cdIndex > 0)
                s << " index " << cdIndex;
        }
        else
        {
            s << ", " << timeText(start) << " to " << timeText(end);
        }
        return s;
    }

    return line;
}

void MediaHistory::addImportedFrom(const String& text) { add("imported from: " + text); }

void MediaHistory::addLiveRecording(const VOKA::Time& time)
{
    add("live: user=" + getUserName()
        + String::format(" time=%d/%d/%d %d:%02d", time.getYear(), time.getMonth() + 1, time.getDayOfMonth(),
                         time.getHours(), time.getMinutes()));
}

// A "#" in the name would split this line in two when the stored text is read.
void MediaHistory::addRendered(const String& editName) { add("rendered: edit=" + editName.removeChars("#|").trim()); }

void MediaHistory::addSubsection(double start, double end)
{
    add("subsection: " + String(start, 0) + " to " + String(end, 0));
}

void MediaHistory::addCompressed(const String& format, int ratio, bool lossless)
{
    String s("compressed: ");
    s << format << " at " << ratio << ":1";
    if (lossless)
        s << " (lossless)";
    add(s);
}

void MediaHistory::addFromCDIndex(int discId, const String& discName, int track, int index)
{
    String s(discPrefix(discId, discName));
    // The "i" lets parseFromCD tell an index from a start time in the same position.
    s << "/" << track << "/i" << index;
    add(s);
}

void MediaHistory::addFromCD(int discId, const String& discName, int track, double start, double end)
{
    String s(discPrefix(discId, discName));
    s << "/" << track;
    // Fields are read by position, so an end is written only after a start, even a start of 0.
    // With start and end both 2 only the start is written, and the end reads back as 0.
    if (start > 0.0 || end > start)
    {
        s << "/" << String(start, 5);
        if (end > start)
            s << "/" << String(end, 5);
    }
    add(s);
}

void MediaHistory::parseFromCD(const String& line, int& track, double& start, double& end, int& index)
{
    VOKA::StringArray tokens;
    tokens.tokenise(line.toCString(), "/", "");
    // Lines may stop early, so a position past the last token gives the empty text instead of
    // being looked up.
    const auto token = [&](int i) { return i < tokens.size() ? tokens[i] : String(); };

    track = token(1).toInt();
    const String third(token(2));
    if (third.startsWith("i"))
    {
        start = end = 0.0;
        index = third.substring(1).toInt();
    }
    else
    {
        start = third.toDouble();
        end = token(3).toDouble();
        index = 0;
    }
}
