#pragma once

#include "library/core/Array.h"

class Selectable;

// Taking clips and parts of clips out of the edit, reached from the clip
// panel's "delete region<p>" and "delete<p>" buttons and from key commands.

void showDeleteRegionMenu(const VOKA::Array<Selectable*>& items);
/** Runs on the main window's selection and the current edit's marked region. */
void deleteMarkedRegionOfSelectedClips(bool closeGap, bool closeGapOnWholeTracks);
/** The key commands' names for the two ways of cutting out the marked
    region: from the selected clips (closing the gap behind the selected ones,
    or behind everything on their tracks), or from whole tracks. */
void removeMarkedRegionFromClips(bool closeGap, bool allOnTrack);
void removeMarkedRegionFromTracks(bool selectedTracksOnly, bool closeGap);
void showDeleteMenu(const VOKA::Array<Selectable*>& items);
/** Removes the clips and, after asking, the source files of the audio ones;
    a file still used by a clip of any open edit is kept and named. */
void deleteClipsAndSourceFiles(const VOKA::Array<Selectable*>& items);
