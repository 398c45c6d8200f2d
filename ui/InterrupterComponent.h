#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/String.h"
#include "library/core/Timer.h"
#include "library/gui/Component.h"

#include <memory>

class StandardButton;

/** The filled part of the progress bar: its width is the progress. */
class ProgressBlockComp : public VOKA::Component
{
public:
    ProgressBlockComp();
    ~ProgressBlockComp() override;

    void paint(VOKA::GraphicsContext& g) override;
};

/** Covers the main window while a modal task runs: dims everything under
    it, shows the running task's name and progress, and offers a cancel
    button that stops the task. Mouse clicks and dropped files land here and
    go no further. */
class InterrupterComponent : public VOKA::Component, public VOKA::Timer, public VOKA::ActionListener
{
public:
    explicit InterrupterComponent(bool canCancel);
    ~InterrupterComponent() override;

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;
    /** Swallowed: a drop must not start work under a running task. */
    bool filesDropped(const VOKA::StringArray& files, int x, int y) override;
    /** The cancel button. */
    void actionCallback(const VOKA::String& message) override;
    /** Reads the running task's name and progress. */
    void timerTick() override;

    float getProgress() const noexcept { return progress; }
    const VOKA::String& getTaskName() const noexcept { return taskName; }
    StandardButton* getCancelButton() const noexcept { return cancelButton.get(); }
    ProgressBlockComp* getProgressBlock() const noexcept { return progressBlock.get(); }
    VOKA::Rectangle getTextBox() const;
    VOKA::Rectangle getProgressBarBox() const;

    static constexpr int tickIntervalMs = 150;
    static constexpr int barHeight = 23;

private:
    bool canCancel;
    float progress = 0.0f;
    VOKA::String taskName;
    std::unique_ptr<StandardButton> cancelButton;
    std::unique_ptr<ProgressBlockComp> progressBlock;
    int textX = 0, textY = 0, textW = 0, textH = 0;
    int barX = 0, barY = 0, barW = 0;

    void placeProgressBlock();

    InterrupterComponent(const InterrupterComponent&) = delete;
    InterrupterComponent& operator=(const InterrupterComponent&) = delete;
};
