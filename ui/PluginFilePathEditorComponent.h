#pragma once

#include "ui/FilePathEditorComponent.h"
#include "ui/TopicalTipComponent.h"

/** The folders searched for VST plug-ins, as edited on the plug-in settings. */
class PluginFilePathEditorComponent : public FilePathEditorComponent, public TopicalTipComponent
{
public:
    PluginFilePathEditorComponent() = default;
    ~PluginFilePathEditorComponent() override = default;

    VOKA::String getTipText() override { return "the list of paths to search for VST plugins$vstpath"; }
};
