/*
 * Shows a still notice during an installation: paint scales the program's mark into the upper part
 * of the window and centres one line of text in a strip at the bottom, working both out from the
 * current size.
 */
#include "ui/SetupWindow.h"

#include "library/graphics/GraphicsContext.h"
#include "misc/BrevaluneApp.h"
#include "ui/MainWindow.h"

#include <algorithm>

using namespace VOKA;

SetupWindow::SetupWindow() : Component("Brevalune Installer") {}

SetupWindow::~SetupWindow() { removeFromDesktop(); }

void SetupWindow::closeRequested() { setVisible(false); }

String SetupWindow::getMessageText()
{
    return "Installing Brevalune Version " + BrevaluneApp::getVersionText() + "...";
}

void SetupWindow::paint(GraphicsContext& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(Colour(0xfff2f2f2));

    // the mark, fitted into the space above the text strip
    const Path logo(MainWindow::getLogoShape());
    float px, py, pw, ph;
    logo.getBounds(px, py, pw, ph);
    const float boxX = w * 0.1f, boxY = 20.0f, boxW = w * 0.8f, boxH = h - 40.0f - 20.0f - boxY;
    if (pw > 0.0f && ph > 0.0f && boxW > 0.0f && boxH > 0.0f)
    {
        // The smaller ratio keeps the whole mark in its box: a 100 x 50 shape in a 240 x 100 box
        // gets min(2.4, 2.0) = 2, with 20 pixels spare on either side. Scaling moves the shape's
        // corner to px * scale, so the offsets subtract that.
        const float scale = std::min(boxW / pw, boxH / ph);
        const float dx = boxX + (boxW - pw * scale) * 0.5f - px * scale;
        const float dy = boxY + (boxH - ph * scale) * 0.5f - py * scale;
        g.setColour(Colour(0xff999999));
        g.fillPath(logo, AffineTransform::identity.scaled(scale, scale).translated(dx, dy));
    }

    g.setColour(Colour(0xff000000));
    g.setFont(15.0f, Font::plain);
    g.drawText(getMessageText(), 0, h - 40, w, 30, Justification::centred, true);
}
