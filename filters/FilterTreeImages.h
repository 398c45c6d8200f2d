#pragma once

/** The filter chooser's row pictures (PNG): a built-in filter (15 x 17), a
    plug-in (20 x 16), the ReWire word (59 x 13) and a folder (20 x 20); and
    the synth marker (24 x 14) the main window holds. */
extern const unsigned char builtInFilterPng[];
extern const int builtInFilterPngSize;
extern const unsigned char pluginFilterPng[];
extern const int pluginFilterPngSize;
extern const unsigned char reWireLogoPng[];
extern const int reWireLogoPngSize;
extern const unsigned char filterFolderPng[];
extern const int filterFolderPngSize;
extern const unsigned char synthMarkerPng[];
extern const int synthMarkerPngSize;
