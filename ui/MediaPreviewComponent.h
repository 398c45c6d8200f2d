#pragma once

/** The media preview panels of the projects screen. So far only the entry
    point that opening an audio or MIDI item calls; the panels come with the
    projects screen. */
class MediaPreviewComponent
{
public:
    /** Starts the first preview panel playing from its start; nothing while
        no panel exists. */
    static void playFirstPreview() {}
};
