#pragma once

#include "library/core/Array.h"
#include "library/core/XmlElement.h"

class Selectable;
class Clip;

/** Operations on a selection of clips as a whole. Items that are not clips
    are passed over. */
namespace ClipEditing
{
/** The related-clips menu; shift or command replaces the selection. */
void selectRelatedClips(const VOKA::Array<Selectable*>& items);

/** Splits every selected clip around the time as one undo step, selecting
    the right-hand parts; a bubble when there is nothing to split. */
void splitClipsAt(double time, const VOKA::Array<Selectable*>& items);

/** Appends at most one CLIPSET of the clips' parts within the range. */
void createClipSetXml(const VOKA::Array<Selectable*>& items, VOKA::Array<VOKA::XmlElement*>& out, double rangeStart,
                      double rangeEnd);

/** The marked region's part of the clips, onto the cleared clipboard. */
void copyMarkedSectionToClipboard(const VOKA::Array<Selectable*>& items);

void showNeighboursMenu(const VOKA::Array<Selectable*>& items);

/** 1: back to the previous clip's end; 2: on to the next clip's start;
    3 and 4: the group's start or end to the cursor. One undo step. */
void moveSelectedClips(const VOKA::Array<Selectable*>& items, int mode);

/** Sets the edit's tempo so that the clip, or the marked region, spans a
    whole number of beats or bars. */
void showAutoTempoMenu(Clip& clip);
} // namespace ClipEditing
