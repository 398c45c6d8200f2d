#pragma once

#include "library/core/StringArray.h"
#include "library/core/Time.h"

/** How an item's material came to be: a short list of lines, each starting
    with a tag ("imported from:", "live:", "rendered:", "subsection:",
    "compressed:", "from cd:"). Stored in one text, the lines joined by "#". */
class MediaHistory : public VOKA::StringArray
{
public:
    MediaHistory() = default;
    /** The lines of a stored history; runs of "#" give no empty lines. */
    explicit MediaHistory(const VOKA::String& storedForm);

    /** The lines joined by "#". */
    VOKA::String toString() const;

    int getNumLines() const noexcept { return size(); }
    /** The raw line, or with readable on the form shown to the user; the
        empty text outside the list. */
    VOKA::String getLine(int index, bool readable) const;

    /** "imported from: " + the text as given. */
    void addImportedFrom(const VOKA::String& text);
    /** "live: user=<name> time=yyyy/m/d h:mm" at that local time. */
    void addLiveRecording(const VOKA::Time& time);
    /** "rendered: edit=" + the edit's name, trimmed, without "#" and "|". */
    void addRendered(const VOKA::String& editName);
    /** "subsection: <start> to <end>", seconds within the source. */
    void addSubsection(double start, double end);
    /** "compressed: <format> at <ratio>:1", with " (lossless)" when lossless. */
    void addCompressed(const VOKA::String& format, int ratio, bool lossless);
    /** "from cd: <disc>(<id>)/<track>/i<index>"; no parenthesis for id 0. */
    void addFromCDIndex(int discId, const VOKA::String& discName, int track, int index);
    /** "from cd: <disc>(<id>)/<track>[/<start>[/<end>]]". */
    void addFromCD(int discId, const VOKA::String& discName, int track, double start, double end);

    /** Reads the fields of a "from cd:" line; missing fields read as 0. */
    static void parseFromCD(const VOKA::String& line, int& track, double& start, double& end, int& index);
};
