#pragma once

#include "library/core/Array.h"
#include "library/gui/Component.h"
#include "model/Selectable.h"
#include "ui/PropertyComponent.h"

/** The drop-down box that picks, for every selected MIDI clip at once,
    either the clip's quantisation type or its groove template. It shows the
    clips' common value, or "(mixed)" when they differ; items that are not
    MIDI clips take no part. */
class QuantisationChooserComponent : public VOKA::Component, public Refreshable
{
public:
    QuantisationChooserComponent(const VOKA::Array<Selectable*>& items, int grooveMode);
    ~QuantisationChooserComponent() override;

    const VOKA::String& getShownText() const noexcept { return shownText; }
    bool isGrooveMode() const noexcept { return grooveMode != 0; }

    void refresh() override;
    /** A type name or a template name (empty: no groove) for every clip, as
        one undo step. */
    void applyChoice(const VOKA::String& value);

    void mouseDown(const VOKA::MouseEvent& e) override;
    void paint(VOKA::GraphicsContext& g) override;
    void keyPressed(const VOKA::KeyPress& key) override;
    void focusGained() override { repaint(); }
    void focusLost() override { repaint(); }

    /** The menu a click opens, acted on at once. */
    void showMenu();

private:
    // A locked panel may outlive a clip (an undone insertion frees it): a
    // dead one is passed over.
    VOKA::Array<SelectableHandle> items;
    VOKA::String shownText;
    int grooveMode;
};
