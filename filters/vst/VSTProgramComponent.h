#pragma once

#include "ui/PropertyComponent.h"

class VSTPlugin;

/** The box showing the plug-in's current program ("3 - Strings"): a click
    opens the program menu (choose, or rename the current one), the cursor
    keys step through the programs. */
class VSTProgramComponent : public VOKA::Component, public Refreshable
{
public:
    explicit VSTProgramComponent(VSTPlugin* filter);
    ~VSTProgramComponent() override;

    void refresh() override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void paint(VOKA::GraphicsContext& g) override;
    void keyPressed(const VOKA::KeyPress& key) override;
    void focusGained() override { repaint(); }
    void focusLost() override { repaint(); }

    const VOKA::String& getText() const noexcept { return text; }

    /** Asks for a new name of the current program and sends it when it is a real change. */
    void renameCurrentProgram();

    static constexpr int renameItemId = 99999;

private:
    VSTPlugin* filter;
    VOKA::String text;
};

/** The "program" row. */
class VSTProgramHolder : public LabeledPropertyComponent
{
public:
    VSTProgramHolder(VSTPlugin* filter, const VOKA::Array<Selectable*>& items);
    VOKA::String getTipText() override;
    VSTProgramComponent* getProgramComponent() const noexcept { return static_cast<VSTProgramComponent*>(getEditor()); }
};
