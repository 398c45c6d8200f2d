#include "wave/WaveAudioClip.h"

#include "library/core/UndoManager.h"
#include "misc/ColourScheme.h"
#include "model/Edit.h"
#include "wave/WaveClipCommands.h"
#include "wave/WaveSelectableClass.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
double readFinite(const XmlElement& e, const char* name, double defaultValue)
{
    const double v = e.getAttributeDouble(name, defaultValue);
    return std::isfinite(v) ? v : defaultValue;
}

/** The wave attributes in the order they are written. */
const char* const waveAttributeOrder[] = { "gain",     "pan",         "fadeIn",     "fadeInType",
                                           "fadeOut",  "fadeOutType", "loopStart",  "loopLength",
                                           "channels", "timeStretch", "stretchMode" };
} // namespace

WaveAudioClip::WaveAudioClip(const MediaId& id) : KeptStateClip(id, SchemeColours::audioStrip) { setFilterListOwner(); }

WaveAudioClip::~WaveAudioClip() { filters.clear(); }

void WaveAudioClip::setFilterListOwner()
{
    auto* t = getTrack();
    filters.setOwner(t != nullptr ? t->getEdit() : nullptr, t, this);
}

void WaveAudioClip::setTrack(Track* newTrack)
{
    KeptStateClip::setTrack(newTrack);
    setFilterListOwner();
}

void WaveAudioClip::getFilters(Array<AudioFilter*>& result) const
{
    for (int i = 0; i < filters.size(); ++i)
        result.add(filters.getFilter(i));
}

void WaveAudioClip::removeFilter(AudioFilter* f)
{
    if (f != nullptr && filters.indexOf(f) >= 0)
        filters.removeFilter(f, true);
}

Colour WaveAudioClip::getDefaultColour() const { return SchemeColours::audioStrip; }

bool WaveAudioClip::isInterpretedAttribute(const String& attributeName) const
{
    for (auto* own : { "fadeIn", "fadeInType", "fadeOut", "fadeOutType", "loopStart", "loopLength" })
        if (attributeName == own)
            return true;
    return false;
}

//==============================================================================
void WaveAudioClip::restoreTypeSpecificState(const XmlElement& e)
{
    KeptStateClip::restoreTypeSpecificState(e);

    // a negative fade is never written, and read as one it would let the
    // other fade outgrow the clip when the two are fitted
    fadeIn = std::max(0.0, readFinite(e, "fadeIn", 0.0));
    fadeInType = e.getAttributeInt("fadeInType", linearFade);
    fadeOut = std::max(0.0, readFinite(e, "fadeOut", 0.0));
    fadeOutType = e.getAttributeInt("fadeOutType", linearFade);
    fitFadesToLength();

    loopStart = readFinite(e, "loopStart", 0.0);
    loopLength = readFinite(e, "loopLength", 0.0);

    setFilterListOwner();
    filters.clear();
    filters.restoreFromXml(e);
}

XmlElement* WaveAudioClip::createXml()
{
    auto* e = Clip::createXml();

    for (auto* name : waveAttributeOrder)
    {
        const String n(name);
        if (n == "fadeIn" && fadeIn > 0.0)
            e->setAttribute(name, fadeIn);
        else if (n == "fadeInType" && fadeInType != linearFade)
            e->setAttribute(name, fadeInType);
        else if (n == "fadeOut" && fadeOut > 0.0)
            e->setAttribute(name, fadeOut);
        else if (n == "fadeOutType" && fadeOutType != linearFade)
            e->setAttribute(name, fadeOutType);
        else if (n == "loopStart" && loopStart > 0.0)
            e->setAttribute(name, loopStart);
        else if (n == "loopLength" && loopLength > 0.0)
            e->setAttribute(name, loopLength);
        else if (!isInterpretedAttribute(n))
            writeKeptAttribute(*e, name);
    }

    writeKeptState(*e);
    filters.addToXml(*e);
    return e;
}

//==============================================================================
double WaveAudioClip::getFadeIn() const
{
    const double total = fadeIn + fadeOut;
    const double len = std::max(0.0, getLength());
    return total > len && total > 0.0 ? fadeIn * len / total : fadeIn;
}

double WaveAudioClip::getFadeOut() const
{
    const double total = fadeIn + fadeOut;
    const double len = std::max(0.0, getLength());
    return total > len && total > 0.0 ? fadeOut * len / total : fadeOut;
}

void WaveAudioClip::fitFadesToLength()
{
    const double total = fadeIn + fadeOut;
    const double len = std::max(0.0, getLength());
    if (total > len && total > 0.0)
    {
        fadeIn *= len / total;
        fadeOut *= len / total;
    }
}

bool WaveAudioClip::setFadeIn(double seconds)
{
    const double newIn = std::clamp(seconds, 0.0, std::max(0.0, getLength()));
    if (newIn == fadeIn || getEdit() == nullptr)
        return false;

    const double newOut = fadeOut < 0.0 ? 0.0 : std::min(fadeOut, getLength() - newIn);
    performFadeChange(newIn, newOut, fadeInType, fadeOutType);
    return true;
}

bool WaveAudioClip::setFadeOut(double seconds)
{
    const double newOut = std::clamp(seconds, 0.0, std::max(0.0, getLength()));
    if (newOut == fadeOut || getEdit() == nullptr)
        return false;

    const double newIn = fadeIn < 0.0 ? 0.0 : std::min(fadeIn, getLength() - newOut);
    performFadeChange(newIn, newOut, fadeInType, fadeOutType);
    return true;
}

void WaveAudioClip::setFadeInType(int type)
{
    if (type == fadeInType)
        changed();
    else
        performFadeChange(fadeIn, fadeOut, type, fadeOutType);
}

void WaveAudioClip::setFadeOutType(int type)
{
    if (type == fadeOutType)
        changed();
    else
        performFadeChange(fadeIn, fadeOut, fadeInType, type);
}

void WaveAudioClip::performFadeChange(double newFadeIn, double newFadeOut, int newFadeInType, int newFadeOutType)
{
    if (auto* edit = getEdit())
        edit->getUndoManager().perform(
            new SetFadeInOutCommand(getMediaId(), newFadeIn, newFadeOut, newFadeInType, newFadeOutType));
}

void WaveAudioClip::setFadesDirectly(double newFadeIn, double newFadeOut, int newFadeInType, int newFadeOutType)
{
    fadeIn = newFadeIn;
    fadeOut = newFadeOut;
    fadeInType = newFadeInType;
    fadeOutType = newFadeOutType;
    fitFadesToLength();

    if (getTrack() != nullptr)
    {
        changed();
        if (auto* edit = getEdit())
            edit->triggerPlaybackRebuild();
    }
}

//==============================================================================
void WaveAudioClip::addSourceSections(Array<MediaId>& ids, Array<double>& starts, Array<double>& lengths)
{
    ids.add(getSourceId());
    if (loopLength == 0.0)
    {
        starts.add(getOffset() * getSpeed());
        lengths.add(getLength() * getSpeed());
    }
    else
    {
        starts.add(loopStart * getSpeed());
        lengths.add(loopLength * getSpeed());
    }
}

void WaveAudioClip::moveContentBy(int /*sectionIndex*/, const MediaId& newSource, double newStartInOldSource)
{
    setSourceId(newSource);

    const double shift = newStartInOldSource / getSpeed();
    if (loopLength == 0.0)
        setOffset(getOffset() - shift, false);
    else
        loopStart -= shift;
}

SelectableClass* WaveAudioClip::getSelectableClass() { return WaveSelectableClass::getInstance(); }
