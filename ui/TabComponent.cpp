#include "ui/TabComponent.h"

#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/MouseEvent.h"
#include "library/gui/NativeDesktopWindow.h"
#include "misc/ColourScheme.h"
#include "ui/MainWindow.h"

using namespace VOKA;

namespace
{
const int buttonSize = 20;
const int buttonGap = 4;
const float tabFontHeight = 14.0f;

/** Tab names end in "^" for the fixed screens; the mark is not shown. */
String shownName(const String& name) { return name.endsWithChar('^') ? name.substring(0, name.length() - 1) : name; }
} // namespace

TabComponent::TabComponent() : Component("tabs") { setOpaque(true); }

TabComponent::~TabComponent() = default;

void TabComponent::clearTabs()
{
    tabNames.clear();
    currentTab = -1;
    repaint();
}

void TabComponent::addTab(const String& name)
{
    tabNames.add(name);
    repaint();
}

void TabComponent::setCurrentTab(const String& name)
{
    currentTab = tabNames.indexOf(name);
    repaint();
}

String TabComponent::getCurrentTabName() const { return currentTab >= 0 ? tabNames[currentTab] : String(); }

int TabComponent::getTabWidth(int index) const
{
    const Font font(tabFontHeight, Font::bold);
    return std::max(90, font.getStringWidth(shownName(tabNames[index])) + 30);
}

Rectangle TabComponent::getTabArea(int index) const
{
    int x = 6;
    for (int i = 0; i < index; ++i)
        x += getTabWidth(i) + 2;
    return Rectangle(x, 3, getTabWidth(index), getHeight() - 3);
}

Rectangle TabComponent::getButtonArea(ButtonKind kind) const
{
    int slot = 0;
    switch (kind)
    {
        case ButtonKind::exit: slot = 1; break;
        case ButtonKind::minimise: slot = 2; break;
        case ButtonKind::resizeMode: slot = 3; break;
        case ButtonKind::none: return Rectangle();
    }
    const int x = getWidth() - slot * (buttonSize + buttonGap);
    return Rectangle(x, (getHeight() - buttonSize) / 2, buttonSize, buttonSize);
}

int TabComponent::getTabAt(int x, int y) const
{
    for (int i = 0; i < tabNames.size(); ++i)
        if (getTabArea(i).contains(x, y))
            return i;
    return -1;
}

TabComponent::ButtonKind TabComponent::getButtonAt(int x, int y) const
{
    for (auto kind : { ButtonKind::exit, ButtonKind::minimise, ButtonKind::resizeMode })
        if (getButtonArea(kind).contains(x, y))
            return kind;
    return ButtonKind::none;
}

void TabComponent::clickTab(int index)
{
    if (index < 0 || index >= tabNames.size() || mainWindow == nullptr)
        return;
    // copied: the main window rebuilds the tabs while it switches screens
    const String name(tabNames[index]);
    mainWindow->tabSelected(name);
}

void TabComponent::clickButton(ButtonKind kind)
{
    if (mainWindow == nullptr)
        return;

    switch (kind)
    {
        case ButtonKind::exit: mainWindow->requestQuit(); break;
        case ButtonKind::minimise: mainWindow->setMinimised(true); break;
        case ButtonKind::resizeMode: mainWindow->setResizeable(!mainWindow->isResizeable()); break;
        case ButtonKind::none: break;
    }
}

void TabComponent::mouseDown(const MouseEvent& e)
{
    const int tab = getTabAt(e.x, e.y);
    if (tab >= 0)
        clickTab(tab);
    else
        clickButton(getButtonAt(e.x, e.y));
}

void TabComponent::paint(GraphicsContext& g)
{
    g.fillAll(SchemeColours::tabAreaBackground);

    g.setColour(SchemeColours::mainBackground);
    g.fillRect(0, getHeight() - 2, getWidth(), 2);

    g.setFont(Font(tabFontHeight, Font::bold));
    for (int i = 0; i < tabNames.size(); ++i)
    {
        const Rectangle r = getTabArea(i);
        const bool selected = (i == currentTab);
        g.setColour(selected ? SchemeColours::mainBackground : SchemeColours::mainBackground.darker(0.25f));
        g.fillRoundedRectangle((float) r.getX(), (float) r.getY(), (float) r.getWidth(), (float) r.getHeight() + 6.0f,
                               5.0f);
        g.setColour(selected ? SchemeColours::menuText : SchemeColours::menuText.withAlpha(0.6f));
        g.drawText(shownName(tabNames[i]), r.getX() + 6, r.getY(), r.getWidth() - 12, r.getHeight(),
                   Justification::centred, true);
    }

    for (auto kind : { ButtonKind::resizeMode, ButtonKind::minimise, ButtonKind::exit })
    {
        const Rectangle r = getButtonArea(kind);
        g.setColour(kind == ButtonKind::exit ? SchemeColours::deleteButton : SchemeColours::lightBlueButton);
        g.fillEllipse((float) r.getX(), (float) r.getY(), (float) r.getWidth(), (float) r.getHeight());
        g.setColour(SchemeColours::buttonText);
        const float cx = r.getX() + r.getWidth() * 0.5f, cy = r.getY() + r.getHeight() * 0.5f;
        if (kind == ButtonKind::exit)
        {
            g.drawLine(cx - 4, cy - 4, cx + 4, cy + 4, 2.0f);
            g.drawLine(cx - 4, cy + 4, cx + 4, cy - 4, 2.0f);
        }
        else if (kind == ButtonKind::minimise)
            g.drawLine(cx - 5, cy + 3, cx + 5, cy + 3, 2.0f);
        else
            g.drawRect((int) cx - 5, (int) cy - 4, 10, 8, 2);
    }
}
